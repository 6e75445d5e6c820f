#pragma once

#include "library/descriptor.h"

#include <QList>

#include <array>
#include <cstdint>

// What the editor keeps of the running effect's parameters for the whole run:
// the descriptor of the panel built last, the values read from the pedal,
// the assignments, reverse flags and LED codes. The panel's controls come and
// go; these tables stay.
struct ParameterTables
{
    static constexpr std::uint8_t None = 255;

    ControlDescriptor descriptor;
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

private:
    template <size_t N> static constexpr std::array<std::uint32_t, N> filled(std::uint32_t value)
    {
        std::array<std::uint32_t, N> a{};
        a.fill(value);
        return a;
    }
};
