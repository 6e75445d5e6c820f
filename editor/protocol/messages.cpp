#include "messages.h"

#include "enter_bootloader_pattern.h"
#include "hex_text.h"
#include "shell/exchange_guard.h"
#include "usb/usb_link.h"

#include <algorithm>
#include <cstring>

using namespace std::chrono_literals;

namespace PedalMessages {

namespace {

QString byteHex(unsigned value)
{
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

QString wordHex(std::uint32_t value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

PedalMessage message(Code code, const QString& rest, PedalMessage::Purge purge = {},
                     std::chrono::milliseconds pause = 0ms)
{
    const QString hex = byteHex(code) + rest;
    return {hex, int(hex.size() / 2), purge, pause};
}

} // namespace

PedalMessage parameter(const QString& address, std::uint32_t value, bool pot)
{
    return message(ParameterCode, address.toUpper() + wordHex(value), PedalMessage::Purge::None,
                   pot ? 1ms : 0ms);
}

PedalMessage settingsRequest(int numParameters)
{
    return message(SettingsRequestCode, byteHex(unsigned(numParameters)),
                   PedalMessage::Purge::Transmit, 200ms);
}

PedalMessage storeSettings(int numParameters)
{
    return message(StoreSettingsCode, byteHex(unsigned(numParameters)),
                   PedalMessage::Purge::Transmit, 100ms);
}

PedalMessage assignments(const QList<std::uint8_t>& parameterCodes,
                         const QList<std::uint8_t>& ledCodes, std::uint8_t bypassCode,
                         std::uint8_t presetCode)
{
    QString rest;
    for (int i = 0; i < AssignmentSlots; ++i)
        rest += byteHex(i < parameterCodes.size() ? parameterCodes[i] : NoAssignment);
    for (int i = 0; i < ReadbackSlots; ++i)
        rest += byteHex(i < ledCodes.size() ? ledCodes[i] : NoAssignment);
    rest += byteHex(bypassCode) + byteHex(presetCode);
    return message(AssignmentCode, rest, PedalMessage::Purge::None, 100ms);
}

PedalMessage enterBootloader()
{
    QString rest;
    for (std::uint8_t b : EnterBootloaderPattern)
        rest += byteHex(b);
    return message(EnterBootloaderCode, rest, PedalMessage::Purge::None, 100ms);
}

PedalMessage effectQuery()
{
    return message(EffectQueryCode, QStringLiteral("00"), PedalMessage::Purge::Transmit, 100ms);
}

PedalMessage midiChannel(int channel)
{
    return message(MidiChannelCode, byteHex(unsigned(channel)));
}

PedalMessage reverse(bool reversed, int parameterIndex)
{
    return message(ReverseCode, (reversed ? QStringLiteral("01") : QStringLiteral("FF")) +
                                    byteHex(unsigned(parameterIndex)));
}

PedalMessage live(bool on)
{
    return message(LiveCode, on ? QStringLiteral("0100") : QStringLiteral("0000"));
}

PedalMessage eepromErase(std::uint8_t i2cAddress)
{
    return message(EepromEraseCode, byteHex(i2cAddress) + QStringLiteral("000000"),
                   PedalMessage::Purge::Transmit, 100ms);
}

PedalMessage eepromDump(std::uint8_t i2cAddress)
{
    return message(EepromDumpCode, byteHex(i2cAddress) + QStringLiteral("00000000"),
                   PedalMessage::Purge::None, 4000ms);
}

PedalMessage bypass(bool on)
{
    return message(BypassCode, on ? QStringLiteral("01") : QStringLiteral("00"));
}

QString uploadCode(bool bankMode, int bank)
{
    return bankMode ? byteHex(unsigned(0x0E + std::clamp(bank, 0, 2))) : QStringLiteral("00");
}

} // namespace PedalMessages

void sendHexMessage(UsbLink& link, const QString& hex, int length)
{
    const QByteArray bytes = hexToBytes(hex, length);
    std::memcpy(link.txBuffer.data(), bytes.constData(), size_t(bytes.size()));
    link.UsbWrite(std::uint32_t(std::max(length, 0)));
}

void sendPedalMessage(UsbLink& link, ExchangeGuard& guard, const PedalMessage& message)
{
    if (message.purgeBefore == PedalMessage::Purge::Transmit)
        link.UsbPurgeTransmit();
    else if (message.purgeBefore == PedalMessage::Purge::Receive)
        link.UsbPurgeReceive();
    sendHexMessage(link, message.hex, message.length);
    if (message.pauseAfter > 0ms)
        guard.pause(message.pauseAfter);
}
