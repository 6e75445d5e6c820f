#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// A configuration file: the settings of the effect the pedal holds, as
// fixed-width upper-case hex lines: effect number (4), effect version (2),
// parameter count N (2), N value words (8, the value shifted left by 13), N
// assignment codes (2), N reverse flags ("1"/"0"), R LED codes (2).
struct Configuration
{
    std::uint32_t effectNumber = 0;
    std::uint32_t effectVersion = 0;
    QList<std::uint32_t> words;
    QList<std::uint8_t> assignments;
    // '1' reversed, '0' normal; any other character leaves the flag as it is.
    QList<QChar> reverse;
    QList<std::uint32_t> leds;
};

// The file's text: lines ended by CR alone (the writer adds the byte-order mark).
QString configurationText(const Configuration& configuration);

// The lines of a configuration file's bytes. The editor writes UTF-8 after a
// byte-order mark, so they are read as UTF-8, the mark dropped; lines end at
// CR LF, CR or LF, and the last one needs no line end.
QStringList configurationFileLines(const QByteArray& bytes);

// The bytes of 1 to 4 bytes of hex text in reverse order (characters 7-8,
// 5-6, 3-4, 1-2); missing pairs are empty.
QString SwapHexBytes(const QString& hex);

// The header of a configuration text (lines ended by CR, LF or CR LF).
struct ConfigurationHeader
{
    QString effectNumber, effectVersion, parameterCount; // the fields as written
};
struct ConfigurationError
{
    int line = 0; // 1-based
    QString reason;
};
std::optional<ConfigurationHeader> readConfigurationHeader(const QString& text,
                                                           ConfigurationError& error);
// The whole file for an effect of `parameters` parameters and `readbacks`
// read-backs, every field checked before anything is used.
std::optional<Configuration> readConfiguration(const QString& text, int parameters, int readbacks,
                                               ConfigurationError& error);
