#pragma once

#include "pedal_protocol.h"

#include <QByteArray>

#include <array>
#include <cstdint>

// One stored effect with its settings: the preset slot, or one of the banks.
struct EffectSlot
{
    std::uint8_t effectNumber = 0; // 0: empty
    std::uint8_t effectVersion = 0;
    QByteArray image;
    int numParameters = 0;
    std::array<std::uint32_t, PedalProtocol::MaxParameters> parameterWords{};
    std::array<std::uint8_t, PedalProtocol::MaxParameters> assignments{};
    std::array<std::uint8_t, PedalProtocol::MaxReadbacks> ledCodes{};
    std::array<std::uint8_t, PedalProtocol::MaxParameters> reverse{};
    std::uint8_t bypassAssignment = PedalProtocol::NoAssignment;
    std::uint8_t presetAssignment = PedalProtocol::NoAssignment;

    EffectSlot() { clearSettings(); }
    void clearSettings()
    {
        parameterWords.fill(0);
        assignments.fill(PedalProtocol::NoAssignment);
        ledCodes.fill(PedalProtocol::NoAssignment);
        reverse.fill(PedalProtocol::NotReversed);
        bypassAssignment = PedalProtocol::NoAssignment;
        presetAssignment = PedalProtocol::NoAssignment;
    }
    bool empty() const { return effectNumber == 0; }
    // The pedal address of parameter i, from the image's address table.
    std::uint16_t parameterAddress(int i) const
    {
        const int at = PedalProtocol::ImageAddressTableOffset + 2 * i;
        return std::uint16_t(std::uint8_t(image[at]) << 8 | std::uint8_t(image[at + 1]));
    }
};

// Everything the pedal keeps: its effects and settings, its working state and
// its two settings EEPROMs. The firmware version lives in the flash.
struct PedalState
{
    static constexpr int PresetSlot = 0;           // slots 1..3 are the banks
    static constexpr int SettingsRecordSize = 128; // per slot in EEPROM 0x50

    std::array<EffectSlot, 4> effects;
    bool bankMode = false;
    std::uint8_t bank = 0; // 0..2 for Bank I..III
    std::uint8_t presetNumber = 0;
    std::uint8_t midiChannel = 0; // 0 OMNI, 1..16
    bool live = false;
    bool bypass = false;
    QByteArray eeprom50 = QByteArray(PedalProtocol::EepromSize, char(0xFF));
    QByteArray eeprom51 = QByteArray(PedalProtocol::EepromSize, char(0xFF));

    int activeSlotIndex() const { return bankMode ? 1 + bank : PresetSlot; }
    EffectSlot& active() { return effects[size_t(activeSlotIndex())]; }
    const EffectSlot& active() const { return effects[size_t(activeSlotIndex())]; }
};
