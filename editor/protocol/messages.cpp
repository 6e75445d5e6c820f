#include "messages.h"

#include "hex_text.h"
#include "usb/usb_link.h"

#include <algorithm>
#include <cstring>

QString liveMessage(bool on)
{
    return on ? QStringLiteral("0A0100") : QStringLiteral("0A0000");
}

void sendHexMessage(UsbLink& link, const QString& hex, int length)
{
    // Bytes the text does not cover keep what the buffer held: the write
    // length is the message's length whatever the text converted.
    const QByteArray bytes = hexToBytes(hex, length);
    std::memcpy(link.txBuffer.data(), bytes.constData(), size_t(bytes.size()));
    link.UsbWrite(std::uint32_t(std::max(length, 0)));
}
