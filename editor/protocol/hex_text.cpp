/*
 * Converts between hex text and bytes or numbers. The byte conversions keep what they could read
 * before a bad pair, while HexToInt() rejects the whole text.
 */
#include "hex_text.h"

#include <algorithm>

namespace {
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}
} // namespace

// An odd last digit is ignored: "4B5" gives the single byte 0x4B.
QByteArray hexToBytes(const QString& text, int count)
{
    QByteArray bytes;
    bytes.reserve(count);
    for (qsizetype i = 0; bytes.size() < count && i + 1 < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            break;
        bytes.append(char(high << 4 | low));
    }
    return bytes;
}

QString bytesToHex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// `digits` is a minimum width: 0x1234 with 2 digits still gives "1234".
QString hexNumber(std::uint32_t value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// "41ZZ42" gives 41 00 00: conversion stops at "ZZ", and the later pair is not read.
QByteArray Hex2String(const QString& hex)
{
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
    // Checked before toUInt(), which would itself accept a sign or another "0x".
    const bool hexDigitsOnly = std::all_of(digits.cbegin(), digits.cend(), [](QChar c) {
        return c.isDigit() || (c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F'));
    });
    if (digits.isEmpty() || digits.size() > 8 || !hexDigitsOnly)
        return std::nullopt;
    bool ok = false;
    const std::uint32_t value = digits.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // Values from 80000000 up turn negative: "FFFFFFFF" gives -1.
    return std::int32_t(value);
}
