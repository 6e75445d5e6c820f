#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// Messages, images and stored values travel as upper-case hex text, two digits
// per byte, the form the debug log shows.

// Converts pairs of hex digits (either case) into bytes, stopping after `count`
// bytes or at the first pair that is not two hex digits.
QByteArray hexToBytes(const QString& text, int count);
// Two upper-case hex digits per byte.
QString bytesToHex(const QByteArray& bytes);
// `value` as upper-case hex digits, padded with zeros to `digits`.
QString hexNumber(std::uint32_t value, int digits);
// One byte as two upper-case hex digits.
inline QString hexByte(std::uint8_t value)
{
    return hexNumber(value, 2);
}

// A byte string of half the text's length, filled pair by pair as far as the
// text holds pairs of hex digits (either case); the rest stays zero.
QByteArray Hex2String(const QString& hex);
// A hex number as configuration files write it: blanks and control characters
// around it are dropped; "$" or "0x" may lead. Up to eight digits, taken as a
// 32-bit two's-complement value. Nothing when the text is no hex number.
std::optional<std::int32_t> HexToInt(const QString& text);
