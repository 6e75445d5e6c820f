#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The pedal's answer to the effect query: four lines ended by CR (an LF after
// a CR is skipped): a first line, then the effect number, the effect version
// and the firmware version in decimal.
struct EffectReply
{
    std::int32_t effectNumber = 0;
    std::int32_t effectVersion = 0;
    std::int32_t firmwareVersion = 0;
    // The pedal holds no effect ("255"/"255" or "0"/"0" as its first lines).
    bool empty = false;
};

// Nothing when the answer has fewer than four lines or a number that does
// not read as one.
std::optional<EffectReply> parseEffectReply(const QString& reply);
