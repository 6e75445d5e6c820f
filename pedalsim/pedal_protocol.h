#pragma once

#include "editor/protocol/enter_bootloader_pattern.h"

#include <array>
#include <cstdint>

// The pedal application's side of the link protocol: what each command code
// is and how long its message is. Messages carry no framing: the pedal knows
// where one ends from its code (and an effect upload from its length field).
namespace PedalProtocol {

enum Code : std::uint8_t {
    UploadPreset = 0x00,
    ParameterValue = 0x01,
    SettingsRequest = 0x02,
    StoreSettings = 0x03,
    Assignments = 0x04,
    EnterBootloader = 0x05,
    EffectQuery = 0x06,
    MidiChannel = 0x07,
    Reverse = 0x08,
    Live = 0x0A,
    EepromErase = 0x0B,
    EepromDump = 0x0C,
    Bypass = 0x0D,
    UploadBank1 = 0x0E,
    UploadBank2 = 0x0F,
    UploadBank3 = 0x10,
};

// Length of every fixed-size command, code byte included; 0 for codes that
// are no command (an upload's length comes from its header).
constexpr int messageLength(std::uint8_t code)
{
    switch (code) {
    case ParameterValue: return 7;
    case SettingsRequest: return 2;
    case StoreSettings: return 2;
    case Assignments: return 23;
    case EnterBootloader: return 8;
    case EffectQuery: return 2;
    case MidiChannel: return 2;
    case Reverse: return 3;
    case Live: return 3;
    case EepromErase: return 5;
    case EepromDump: return 6;
    case Bypass: return 2;
    default: return 0;
    }
}

constexpr bool isUpload(std::uint8_t code)
{
    return code == UploadPreset || code == UploadBank1 || code == UploadBank2 ||
           code == UploadBank3;
}

// The seven bytes after code 0x05 that start the bootloader are the ones the
// editor sends; any other pattern is ignored.
using ::EnterBootloaderPattern;

// Messages the pedal starts with these bytes.
constexpr std::uint8_t ParameterChangeCode = 0xAA;
constexpr std::uint8_t EepromDumpCode = 0xAB;

// Effect image header.
constexpr int ImageLengthOffset = 1;
constexpr int ImageAddressTableOffset = 3;
constexpr int ImageEffectNumberOffset = 126;
constexpr int ImageParameterCountOffset = 127;
constexpr int ImageHeaderSize = 128;
constexpr int MaxParameters = 16;
constexpr int MaxReadbacks = 4;
// The largest image the pedal takes, and the largest a bank slot holds.
constexpr int MaxImageSize = 9472;
constexpr int MaxBankImageSize = 5440;

// The two settings EEPROMs on the pedal's I2C bus.
constexpr std::uint8_t EepromSettingsAddress = 0x50;
constexpr std::uint8_t EepromEffectsAddress = 0x51;
constexpr int EepromSize = 16384;

constexpr std::uint8_t NoAssignment = 255;
// Assignment codes: 0..11 the pedal's controls, of which 8..10 its switches
// (footswitch short and long press, remote); LED codes 0..3, and 4 for none
// as the editor's "--" sends it.
constexpr std::uint8_t MaxControlCode = 11;
constexpr std::uint8_t FirstSwitchCode = 8;
constexpr std::uint8_t MaxSwitchCode = 10;
constexpr std::uint8_t NoLedCode = 4;
constexpr std::uint8_t Reversed = 1;
constexpr std::uint8_t NotReversed = 255;

} // namespace PedalProtocol
