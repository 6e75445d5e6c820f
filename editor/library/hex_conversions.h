#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// A byte string of half the text's length, filled pair by pair as far as the
// text holds pairs of hex digits (either case); the rest stays zero.
QByteArray Hex2String(const QString& hex);
// A hex number as configuration files write it: blanks and control characters
// around it are dropped; "$" or "0x" may lead. Up to eight digits, taken as a
// 32-bit two's-complement value. Nothing when the text is no hex number.
std::optional<std::int32_t> HexToInt(const QString& text);
