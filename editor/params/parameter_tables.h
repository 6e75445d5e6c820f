#pragma once

#include "library/descriptor.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

struct PedalMessage;

// What the editor knows of the pedal's running effect for the whole run: its
// descriptor, the values read from the pedal or set since, the assignments,
// reverse flags and LED codes. Every read, save, load and send works on these;
// the parameter panel only shows them (and the preview of another effect shows
// none of them), so they stay right while the panel is closed or previewing.
struct ParameterTables
{
    static constexpr std::uint8_t None = 255;
    // Codes the panel's selectors offer: KI..EXP for a parameter, SX..GREEN for an LED.
    static constexpr std::uint32_t ParameterCodes = 12;
    static constexpr std::uint32_t LedCodes = 4;
    // The codes by the names the pedal's controls and LEDs bear.
    static inline const QStringList ParameterCodeNames{"KI", "KII", "KIII", "KIV", "KV",  "B1",
                                                       "B2", "B3",  "FS",   "FL",  "RMT", "EXP"};
    static inline const QStringList LedCodeNames{"SX", "DX", "RED", "GREEN"};
    static constexpr std::uint8_t Footswitch = 8;      // FS
    static constexpr std::uint8_t FootswitchLong = 9;  // FL

    // The running effect, by its catalogue name, and its descriptor.
    QString effect;
    ControlDescriptor descriptor;
    // 0..1023 (1024 for a switch that is on), one per parameter once known.
    QList<int> parameterValues;
    std::array<std::uint8_t, ParameterSlots> buttonStates{};
    std::array<std::uint32_t, ParameterSlots> parameterAssignments = filled<ParameterSlots>(None);
    std::array<std::uint8_t, ParameterSlots> reverseFlags{};
    std::array<std::uint32_t, ReadbackSlots> readbackAssignments = filled<ReadbackSlots>(None);
    std::uint8_t bypassAssignment = None;
    std::uint8_t presetAssignment = None;
    // Set only while a change reported by the pedal is being shown.
    bool applyingPedalChange = false;

    int numParameters() const { return descriptor.numParameters; }
    int numReadbacks() const { return descriptor.numReadbacks; }
    // Whether the pedal's values are known (read back, or loaded from a file).
    bool hasSettings() const
    {
        return numParameters() > 0 && parameterValues.size() == numParameters();
    }

    // The pedal runs `name` now. Another effect than before starts with
    // nothing known; the same one keeps what is known of it.
    void adoptEffect(const QString& name, const ControlDescriptor& effectDescriptor);
    // No effect the editor could show runs on the pedal.
    void forgetEffect() { adoptEffect({}, {}); }

    // The pedal's settings block of this effect taken in: values, then
    // assignments, bypass and preset functions and LEDs (codes no selector
    // offers count as none), then reverse flags (any value other than 1 or
    // 255 leaves a flag as it was). False when the block is too short.
    bool update_FXParameters(const QByteArray& block);
    bool receive_assignments_from_device(const QByteArray& block);
    bool receive_reverse_data_from_device(const QByteArray& block);

    // In bank mode the footswitch's short press toggles bypass and its long
    // press selects the bank, whatever the pedal reported.
    void takeBankModeFunctions()
    {
        bypassAssignment = Footswitch;
        presetAssignment = FootswitchLong;
    }

    // A control moved on the pedal (a parameter-change message): the tables
    // take its value. Nothing when the message names no parameter of the
    // effect, a value off the scale (said in `ignored`), or a source that moves
    // no parameter.
    struct PedalChange
    {
        int index = 0;
        int value = 0;
        bool knob = false; // a knob or the expression pedal; else a switching control
    };
    std::optional<PedalChange> takePedalChange(const QByteArray& bytes, QString* ignored = nullptr);
    // The word parameter `index` sends for `value`, as its control would.
    std::uint32_t parameterWord(int index, int value) const;
    bool isPot(int index) const { return index < descriptor.numPots; }

    // What the Assign command sends: the codes (255 for none and for every slot
    // past the effect's parameters and read-backs), bypass and preset functions.
    PedalMessage assignmentMessage() const;
    // The assignments as the pedal holds them (just read back, or just sent);
    // true while a choice made since has not been sent with Assign.
    void rememberAssignmentsOnPedal();
    bool hasUnsentAssignments() const;

private:
    template <size_t N> static constexpr std::array<std::uint32_t, N> filled(std::uint32_t value)
    {
        std::array<std::uint32_t, N> a{};
        a.fill(value);
        return a;
    }
    void clearSettings();

    QString m_assignmentsOnPedal; // the assignment message the pedal holds
};
