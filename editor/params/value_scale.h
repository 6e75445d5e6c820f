#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// The editor's scale of a parameter: 0..1023 for a pot, 0 or 1024 for a
// switch, position × (1024 div n) for a multi-switch of n positions. The
// pedal keeps it shifted left by 13 bits.
namespace ValueScale {

constexpr int SwitchOn = 1024;
constexpr int PotMaximum = 1023;
constexpr int Shift = 13;

// A track bar position as the pot's value: to the nearest integer, halves to even.
inline std::uint32_t potWord(double position)
{
    return std::uint32_t(std::nearbyint(position)) << Shift;
}
constexpr std::uint32_t switchWord(bool on)
{
    return on ? std::uint32_t(SwitchOn) << Shift : 0;
}
constexpr int multiSwitchStep(int positions)
{
    return positions > 0 ? 1024 / positions : 1;
}
constexpr std::uint32_t multiSwitchWord(int position, int positions)
{
    return std::uint32_t(position * multiSwitchStep(positions)) << Shift;
}
// The position a value selects; a value at the top of the scale stays on the
// last position, and nothing selects past it.
constexpr int multiSwitchPosition(int value, int positions)
{
    int position = value / multiSwitchStep(positions);
    if (position >= positions)
        position = position - 1;
    return std::clamp(position, 0, std::max(positions - 1, 0));
}
constexpr int fromWord(std::uint32_t word)
{
    return int(word >> Shift);
}

} // namespace ValueScale
