#pragma once

#include "pedal_slots.h"

#include <QByteArray>

#include <cstdint>

// Where each field of the pedal's settings block stands, for an effect with
// N parameters: N 32-bit values, then 16 assignment codes, the bypass and
// preset-change codes, 4 LED codes, 16 reverse flags, mode, bank or preset
// number, and MIDI channel.
class SettingsBlockLayout
{
public:
    explicit constexpr SettingsBlockLayout(int numParameters) : m_n(numParameters) {}

    constexpr int value(int parameter) const { return 4 * parameter; }
    constexpr int assignments() const { return 4 * m_n; }
    constexpr int bypassAssignment() const { return assignments() + ParameterSlots; }
    constexpr int presetAssignment() const { return bypassAssignment() + 1; }
    constexpr int leds() const { return presetAssignment() + 1; }
    constexpr int reverseFlags() const { return leds() + ReadbackSlots; }
    constexpr int mode() const { return reverseFlags() + ParameterSlots; }
    constexpr int bankOrPreset() const { return mode() + 1; }
    constexpr int midiChannel() const { return bankOrPreset() + 1; }
    constexpr int size() const { return midiChannel() + 1; }

    // The 32-bit word of a parameter, most significant byte first.
    std::uint32_t valueWord(const QByteArray& block, int parameter) const
    {
        std::uint32_t word = 0;
        for (int i = 0; i < 4; ++i)
            word = word << 8 | std::uint8_t(block[value(parameter) + i]);
        return word;
    }

private:
    int m_n;
};

// The settings reply: decimal numbers of one to three digits, each ended by
// CR LF. Every CR ends a number whose digits stand after the preceding CR or
// LF; its value modulo 256 is the next byte. What follows the last CR is
// ignored. A number that is not one to three digits makes the reply malformed.
struct SettingsReply
{
    QByteArray bytes;
    bool malformed = false;
};
SettingsReply parseSettingsReply(const QByteArray& received);
// How much of `bytes`, read up to the quiet after a settings reply, is the
// reply, however many numbers it has: up to its last line end, and never
// into a binary message. What follows (a notice, a knob turned) is another
// message.
qsizetype settingsReplyLength(const QByteArray& bytes);
