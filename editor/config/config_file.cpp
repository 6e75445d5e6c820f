/*
 * Converts between a Configuration and its text of one field per line. Reading first brings the
 * line ends to one form, then takes the fields in order through field(), which checks width and
 * digits and records the line and reason of the first fault. Writing is stricter than reading: it
 * produces one exact form, while the reader accepts several line ends and lower-case digits, so
 * text that was read need not come back identical.
 */
#include "config_file.h"

#include "protocol/hex_text.h"

#include <QStringList>

#include <algorithm>

namespace {

// CR LF is replaced first; the other way round, each would become two line ends and leave an empty
// line between fields. Only one empty last line is dropped, so "a\r\r" gives "a" and an empty
// line.
QStringList linesOf(const QString& text)
{
    QString normal = text;
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = normal.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Needed before toUInt(), which would also take "0x", a sign or surrounding spaces. The empty test
// is separate because all_of holds for an empty range.
bool isHex(const QString& field)
{
    return !field.isEmpty() && std::all_of(field.cbegin(), field.cend(), [](QChar c) {
        return c.isDigit() || (c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F'));
    });
}

// The field of line `index` (0-based) as a hex number of exactly `width` digits.
std::optional<std::uint32_t> field(const QStringList& lines, int index, int width,
                                   ConfigurationError& error)
{
    if (index >= lines.size()) {
        error = {index + 1, QStringLiteral("the file ends before this line")};
        return std::nullopt;
    }
    const QString& text = lines[index];
    if (text.size() != width || !isHex(text)) {
        error = {index + 1,
                 QStringLiteral("\"%1\" is not a %2-digit hex number").arg(text).arg(width)};
        return std::nullopt;
    }
    // The callers ask for at most 8 digits, so the number fits in 32 bits.
    return text.toUInt(nullptr, 16);
}

} // namespace

QStringList configurationFileLines(const QByteArray& bytes)
{
    static const QByteArray ByteOrderMark = "\xEF\xBB\xBF";
    const QString text =
        QString::fromUtf8(bytes.startsWith(ByteOrderMark) ? bytes.mid(ByteOrderMark.size()) : bytes);
    return linesOf(text);
}

// The count line is taken from `words`, so `assignments` and `reverse` must have the same length
// for the text to be readable again.
QString configurationText(const Configuration& c)
{
    QStringList lines{hexNumber(c.effectNumber, 4), hexNumber(c.effectVersion, 2),
                      hexNumber(std::uint32_t(c.words.size()), 2)};
    for (std::uint32_t word : c.words)
        lines << hexNumber(word, 8);
    for (std::uint8_t code : c.assignments)
        lines << hexByte(code);
    for (QChar flag : c.reverse)
        lines << QString(flag);
    for (std::uint32_t led : c.leds)
        lines << hexNumber(led, 2);
    return lines.join(QLatin1Char('\r')) + QLatin1Char('\r');
}

// "12345678" gives "78563412" and "1234" gives "3412", since mid() past the end is empty.
QString SwapHexBytes(const QString& hex)
{
    return hex.mid(6, 2) + hex.mid(4, 2) + hex.mid(2, 2) + hex.mid(0, 2);
}

// Checks only the first three lines, so the effect can be identified before its parameter count is
// known, which readConfiguration() needs.
std::optional<ConfigurationHeader> readConfigurationHeader(const QString& text,
                                                           ConfigurationError& error)
{
    const QStringList lines = linesOf(text);
    if (!field(lines, 0, 4, error) || !field(lines, 1, 2, error) || !field(lines, 2, 2, error))
        return std::nullopt;
    return ConfigurationHeader{lines[0], lines[1], lines[2]};
}

// With 2 parameters and 1 read-back the lines, from 0, are: header 0 to 2, words 3 and 4,
// assignments 5 and 6, flags 7 and 8, LED 9. Lines after that are not looked at.
std::optional<Configuration> readConfiguration(const QString& text, int parameters, int readbacks,
                                               ConfigurationError& error)
{
    const QStringList lines = linesOf(text);
    Configuration c;
    const auto number = field(lines, 0, 4, error);
    // Read only if the number was good; otherwise a second fault would overwrite the first in
    // `error`.
    const auto version = number ? field(lines, 1, 2, error) : std::nullopt;
    // The count is checked for its form only; `parameters` decides how many lines are read.
    if (!version || !field(lines, 2, 2, error))
        return std::nullopt;
    c.effectNumber = *number;
    c.effectVersion = *version;
    int line = 3;
    for (int i = 0; i < parameters; ++i, ++line) {
        const auto word = field(lines, line, 8, error);
        if (!word)
            return std::nullopt;
        c.words << *word;
    }
    for (int i = 0; i < parameters; ++i, ++line) {
        const auto code = field(lines, line, 2, error);
        if (!code)
            return std::nullopt;
        c.assignments << std::uint8_t(*code);
    }
    for (int i = 0; i < parameters; ++i, ++line) {
        // Any single character passes, and is kept as it stands.
        if (line >= lines.size() || lines[line].size() != 1) {
            error = {line + 1, line >= lines.size()
                                   ? QStringLiteral("the file ends before this line")
                                   : QStringLiteral("a reverse flag is one character")};
            return std::nullopt;
        }
        c.reverse << lines[line][0];
    }
    for (int j = 0; j < readbacks; ++j, ++line) {
        const auto led = field(lines, line, 2, error);
        if (!led)
            return std::nullopt;
        c.leds << *led;
    }
    return c;
}
