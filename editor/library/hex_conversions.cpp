/*
 * Converts hex text in two ways: a whole string into bytes, and a single number into a signed
 * 32-bit value.
 */
#include "hex_conversions.h"

#include "protocol/hex_text.h"

#include <algorithm>

QByteArray Hex2String(const QString& hex)
{
    // The length is fixed first, and the converted bytes overwrite only the front. An odd last
    // digit gets no byte: "ABC" gives a length of one.
    QByteArray bytes(hex.size() / 2, '\0');
    const QByteArray converted = hexToBytes(hex, int(bytes.size()));
    bytes.replace(0, converted.size(), converted);
    return bytes;
}

std::optional<std::int32_t> HexToInt(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    QString digits = text.mid(begin, end - begin);
    if (digits.startsWith(QLatin1Char('$')))
        digits.remove(0, 1);
    else if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits.remove(0, 2);
    // The check comes before toUInt, which would itself accept a second prefix, as in "$0x12".
    const bool hexDigitsOnly = std::all_of(digits.cbegin(), digits.cend(), [](QChar c) {
        return c.isDigit() || (c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F'));
    });
    if (digits.isEmpty() || digits.size() > 8 || !hexDigitsOnly)
        return std::nullopt;
    bool ok = false;
    const std::uint32_t value = digits.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // Eight digits can set the sign bit: "$FFFFFFFE" gives -2.
    return std::int32_t(value);
}
