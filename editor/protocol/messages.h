#pragma once

#include "pedal_slots.h"

#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>

class ExchangeGuard;
class UsbLink;

// The editor's commands to the pedal application. Each is built as the
// upper-case hex text that is traced and sent, with what the link must do
// around its write: a purge just before it and a pause after it.
struct PedalMessage
{
    enum class Purge { None, Transmit, Receive };

    QString hex;
    int length = 0; // bytes written, whatever the text converts to
    Purge purgeBefore = Purge::None;
    std::chrono::milliseconds pauseAfter{0};

    bool operator==(const PedalMessage&) const = default;
};

namespace PedalMessages {

// Codes of the editor's messages.
enum Code : std::uint8_t {
    ParameterCode = 0x01,
    SettingsRequestCode = 0x02,
    StoreSettingsCode = 0x03,
    AssignmentCode = 0x04,
    EnterBootloaderCode = 0x05,
    EffectQueryCode = 0x06,
    MidiChannelCode = 0x07,
    ReverseCode = 0x08,
    LiveCode = 0x0A,
    EepromEraseCode = 0x0B,
    EepromDumpCode = 0x0C,
    BypassCode = 0x0D,
};

constexpr std::uint8_t NoAssignment = 255;

// Values of the parameter message: the editor's scale shifted left by 13 bits.
constexpr std::uint32_t ValueShift = 13;
constexpr std::uint32_t potValue(int position)
{
    return std::uint32_t(position) << ValueShift;
}
constexpr std::uint32_t switchValue(bool on)
{
    return on ? 0x00800000u : 0u;
}
constexpr std::uint32_t multiSwitchValue(int index, int positions)
{
    return positions > 0 ? std::uint32_t(index * (1024 / positions)) << ValueShift : 0;
}

// `address` is the parameter's four hex digits from the effect image, as they
// stand there. Only a pot's message is followed by a 1 ms pause.
PedalMessage parameter(const QString& address, std::uint32_t value, bool pot);
PedalMessage settingsRequest(int numParameters);
PedalMessage storeSettings(int numParameters);
// Slots past the effect's parameters or read-backs hold 255.
PedalMessage assignments(const QList<std::uint8_t>& parameterCodes,
                         const QList<std::uint8_t>& ledCodes, std::uint8_t bypassCode,
                         std::uint8_t presetCode);
PedalMessage enterBootloader();
PedalMessage effectQuery();
// 0 for OMNI, 1..16 for that channel.
PedalMessage midiChannel(int channel);
PedalMessage reverse(bool reversed, int parameterIndex);
PedalMessage live(bool on);
PedalMessage eepromErase(std::uint8_t i2cAddress);
PedalMessage eepromDump(std::uint8_t i2cAddress);
// The 40 ms pause before an upload is the upload's own.
PedalMessage bypass(bool on);

// The first byte of an effect upload: 0x00 in preset mode, 0x0E..0x10 for
// Bank I..III in bank mode, as two hex digits.
QString uploadCode(bool bankMode, int bank);

} // namespace PedalMessages

// Purges as the message asks, converts its hex text into the start of the
// transmit buffer, writes exactly its length in one write and keeps its pause.
// False when nothing was written (see sendHexMessage).
bool sendPedalMessage(UsbLink& link, ExchangeGuard& guard, const PedalMessage& message);
// The conversion and write alone. A text that does not hold `length` bytes of
// hex is not sent at all: the write would carry, after the bytes it converted,
// whatever earlier messages left in the transmit buffer. False when nothing
// was written.
bool sendHexMessage(UsbLink& link, const QString& hex, int length);
