/*
 * Composes the editor's commands to the pedal and writes them to the USB link. The builders are
 * pure: each puts a code byte in front of its fields as hex text and touches no device.
 * sendPedalMessage() then carries one message out in a fixed order, purge, write, pause, and
 * leaves the conversion and the write to sendHexMessage(). The editor state is looked at before
 * writing, so a pedal in its bootloader or in the middle of an image gets no bytes from here.
 */
#include "messages.h"

#include "enter_bootloader_pattern.h"
#include "hex_text.h"

#include "core/editor_state.h"
#include "core/exchange_guard.h"
#include "usb/usb_link.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace PedalMessages {

namespace {

PedalMessage message(Code code, const QString& rest, PedalMessage::Purge purge = {},
                     std::chrono::milliseconds pause = 0ms)
{
    // Two hex digits make a byte, so the length follows from the text: a parameter message is 2 +
    // 4 + 8 = 14 digits, hence 7 bytes.
    const QString hex = hexByte(code) + rest;
    return {hex, int(hex.size() / 2), purge, pause};
}

} // namespace

PedalMessage parameter(const QString& address, std::uint32_t value, bool pot)
{
    return message(ParameterCode, address.toUpper() + hexNumber(value, 8),
                   PedalMessage::Purge::None, pot ? 1ms : 0ms);
}

PedalMessage settingsRequest(int numParameters)
{
    return message(SettingsRequestCode, hexByte(std::uint8_t(numParameters)),
                   PedalMessage::Purge::Transmit, 200ms);
}

PedalMessage storeSettings(int numParameters)
{
    return message(StoreSettingsCode, hexByte(std::uint8_t(numParameters)),
                   PedalMessage::Purge::Transmit, 100ms);
}

PedalMessage assignments(const QList<std::uint8_t>& parameterCodes,
                         const QList<std::uint8_t>& ledCodes, std::uint8_t bypassCode,
                         std::uint8_t presetCode)
{
    QString rest;
    // Every slot is written, used or not, so the fields after it keep their place: 1 code + 16 + 4
    // + 2 = 23 bytes. Entries past the last slot are dropped.
    for (int i = 0; i < ParameterSlots; ++i)
        rest += hexByte(i < parameterCodes.size() ? parameterCodes[i] : NoAssignment);
    for (int i = 0; i < ReadbackSlots; ++i)
        rest += hexByte(i < ledCodes.size() ? ledCodes[i] : NoAssignment);
    rest += hexByte(bypassCode) + hexByte(presetCode);
    return message(AssignmentCode, rest, PedalMessage::Purge::None, 100ms);
}

PedalMessage enterBootloader()
{
    QString rest;
    for (std::uint8_t b : EnterBootloaderPattern)
        rest += hexByte(b);
    return message(EnterBootloaderCode, rest, PedalMessage::Purge::None, 100ms);
}

PedalMessage effectQuery()
{
    return message(EffectQueryCode, QStringLiteral("00"), PedalMessage::Purge::Transmit, 100ms);
}

PedalMessage midiChannel(int channel)
{
    return message(MidiChannelCode, hexByte(std::uint8_t(channel)));
}

PedalMessage reverse(bool reversed, int parameterIndex)
{
    // "Not reversed" is sent as FF, not as 00.
    return message(ReverseCode, (reversed ? QStringLiteral("01") : QStringLiteral("FF")) +
                                    hexByte(std::uint8_t(parameterIndex)));
}

PedalMessage live(bool on)
{
    return message(LiveCode, on ? QStringLiteral("0100") : QStringLiteral("0000"));
}

PedalMessage eepromErase(std::uint8_t i2cAddress)
{
    return message(EepromEraseCode, hexByte(i2cAddress) + QStringLiteral("000000"),
                   PedalMessage::Purge::Transmit, 100ms);
}

PedalMessage eepromDump(std::uint8_t i2cAddress)
{
    return message(EepromDumpCode, hexByte(i2cAddress) + QStringLiteral("00000000"),
                   PedalMessage::Purge::None, 4000ms);
}

PedalMessage bypass(bool on)
{
    return message(BypassCode, on ? QStringLiteral("01") : QStringLiteral("00"));
}

QString uploadCode(bool bankMode, int bank)
{
    // The bank is ignored in preset mode. In bank mode it is held to 0..2 first: bank 1 gives
    // "0F", and a bank of 7 gives "10" like bank 2.
    return bankMode ? hexByte(std::uint8_t(0x0E + std::clamp(bank, 0, 2))) : QStringLiteral("00");
}

} // namespace PedalMessages

namespace {
// A pedal in its bootloader would take the bytes for bootloader commands, and
// one taking an image would take them for more of the image.
bool pedalTakesMessages(const EditorState& state)
{
    return !state.pedalInBootloader && !state.pedalTakingImage;
}
} // namespace

bool sendHexMessage(UsbLink& link, const QString& hex, int length)
{
    if (!pedalTakesMessages(link.state()))
        return false;
    const QByteArray bytes = hexToBytes(hex, length);
    if (bytes.size() != std::max(length, 0))
        return false;
    // UsbWrite() is given only a count and sends from the transmit buffer, so the bytes must be
    // loaded first.
    link.loadTransmitBuffer(bytes);
    link.UsbWrite(std::uint32_t(bytes.size()));
    return true;
}

bool sendPedalMessage(UsbLink& link, ExchangeGuard& guard, const PedalMessage& message)
{
    // Nor is anything purged: that would cut the image on its way.
    if (link.state().pedalTakingImage)
        return false;
    // The purge has to come before the write, or it could drop the message itself.
    if (message.purgeBefore == PedalMessage::Purge::Transmit)
        link.UsbPurgeTransmit();
    else if (message.purgeBefore == PedalMessage::Purge::Receive)
        link.UsbPurgeReceive();
    // A refused write does not end the function: the pause below is still kept, and the caller
    // learns of the refusal from the result.
    const bool sent = sendHexMessage(link, message.hex, message.length);
    if (message.pauseAfter > 0ms)
        guard.pause(message.pauseAfter);
    return sent;
}
