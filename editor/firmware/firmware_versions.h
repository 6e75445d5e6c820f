#pragma once

#include <array>
#include <cstdint>

// The firmware numbers of the images built into the editor; image Firmware_k
// carries number k. The last one is the firmware the editor requires.
inline constexpr std::array<std::uint32_t, 5> firmwareVersions{1, 2, 3, 4, 5};
inline constexpr std::uint32_t REQUIRED_FIRMWARE = firmwareVersions.back();
