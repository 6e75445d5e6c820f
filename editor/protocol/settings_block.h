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
// ignored, and so are blank lines after the last number. A number that is
// not one to three digits, or a blank line between numbers, makes the reply
// malformed.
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

// A settings reply is far shorter (16 parameters make 105 numbers of at most
// five characters each): text that runs on longer is no reply.
constexpr qsizetype MaxSettingsReplyLength = 4096;
// Where a settings reply being read has ended before the line goes quiet:
// where a binary message (a knob turned) follows its lines, since the pedal
// sends each message whole, or at MaxSettingsReplyLength. 0 while only the
// quiet after it can tell.
qsizetype settingsReplyEnd(const QByteArray& bytes);

// The reply's first number is the high byte of parameter 0's word, which is
// 0 for every value on the editor's scale (at most 1024, shifted left by 13).
// A notice or status text that the pedal wrote just ahead of its reply stands
// glued in front of that number ("01" and "0" as "010"). How many bytes at
// the start of `bytes` are such messages, for an effect of `numParameters`
// parameters (0: none; without parameters, only a first line that is no
// number of the reply's form gives any away).
qsizetype messagesBeforeSettingsReply(const QByteArray& bytes, int numParameters);
