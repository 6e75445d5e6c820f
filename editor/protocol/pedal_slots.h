#pragma once

// The pedal keeps room for this many parameters and read-backs of every
// effect, whatever the effect uses: its messages and settings block have a
// field for each slot.
inline constexpr int ParameterSlots = 16;
inline constexpr int ReadbackSlots = 4;
