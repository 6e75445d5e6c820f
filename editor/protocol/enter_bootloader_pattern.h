#pragma once

#include <array>
#include <cstdint>

// The seven bytes after code 0x05 that make the pedal's application start its
// bootloader ("KVBOOT!"). The firmware expects exactly these; the virtual
// pedal takes them from here too, so the two cannot drift apart.
inline constexpr std::array<std::uint8_t, 7> EnterBootloaderPattern{0x4B, 0x56, 0x42, 0x4F,
                                                                    0x4F, 0x54, 0x21};
