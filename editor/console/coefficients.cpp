/*
 * Turns a note, a Q and a boost into peaking filter coefficients and prints them as hex bytes.
 * GenerateCoefficientTable() runs peakingCoefficients(), then q23() on each value, then splits the
 * words into bytes. magnitudeDb() takes the same five values, unrounded and with the same signs.
 * The functions share no state.
 */
#include "coefficients.h"

#include "protocol/hex_text.h"

#include <QLocale>

#include <cmath>
#include <complex>
#include <numbers>

namespace Coefficients {

QStringList noteNames()
{
    static const char* const names[] = {"A",  "A#", "B", "C",  "C#", "D",
                                        "D#", "E",  "F", "F#", "G",  "G#"};
    QStringList notes;
    // Index 0 is A1, index 3 is C2 and index 12 is A2, which is ReferenceNote. Only the plain "C"
    // raises the octave, not "C#".
    int octave = 1;
    for (int i = 0; i < 48; ++i) {
        const QString name = QString::fromLatin1(names[i % 12]);
        if (name == QLatin1String("C"))
            ++octave;
        notes << name + QString::number(octave);
    }
    return notes;
}

double NoteFrequency(int noteOffset)
{
    // An offset of -12 gives 55 Hz, A1.
    return 110.0 * std::pow(2.0, noteOffset / 12.0);
}

std::array<double, 5> peakingCoefficients(double frequency, double q, double boostDb)
{
    // Divided by 40, not 20, because the gain at the centre is a squared: +6 dB gives a = 1.413
    // and a gain of 1.995.
    const double a = std::pow(10.0, boostDb / 40.0);
    const double w0 = frequency * 2.0 * std::numbers::pi / SampleRate;
    // q must not be zero.
    const double alpha = std::sin(w0) / (2.0 * q);
    const double a0 = 1.0 + alpha / a;
    const double g = std::pow(10.0, 0.0 / 20.0) / a0; // output gain 0 dB
    return {(1.0 + alpha * a) * g, -2.0 * std::cos(w0) * g, (1.0 - alpha * a) * g,
            2.0 * std::cos(w0) / a0, -(1.0 - alpha / a) / a0};
}

std::uint32_t q23(double coefficient)
{
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    return std::uint32_t(std::int64_t(std::nearbyint(coefficient * 8388608.0)));
}

double magnitudeDb(const std::array<double, 5>& c, double frequency)
{
    // H(z) = (c1 + c2 z^-1 + c3 z^-2) / (1 - c4 z^-1 - c5 z^-2): c4, c5 carry inverted signs.
    const std::complex<double> z1 =
        std::polar(1.0, -2.0 * std::numbers::pi * frequency / SampleRate);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> h = (c[0] + c[1] * z1 + c[2] * z2) / (1.0 - c[3] * z1 - c[4] * z2);
    return 20.0 * std::log10(std::abs(h));
}

QStringList GenerateCoefficientTable(const QString& noteName, double frequency, double q,
                                     double boostDb)
{
    // Plain numbers: the locale's decimal separator, but never its group separator.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QStringList lines;
    // The sign shows only in the word: -3 is written as 3db_cut, and 0 counts as boost.
    lines << noteName + QStringLiteral("_") + locale.toString(std::fabs(boostDb), 'g', 15) +
                 QStringLiteral("db_") +
                 (boostDb < 0 ? QStringLiteral("cut") : QStringLiteral("boost")) +
                 QStringLiteral("_Q") + locale.toString(q, 'g', 15) +
                 QStringLiteral(" : array[0..19] of string =");
    const auto c = peakingCoefficients(frequency, q, boostDb);
    for (int i = 0; i < 5; ++i) {
        // Bytes are taken from the left, most significant first.
        const QString word = hexNumber(q23(c[size_t(i)]), 8);
        QString line = i == 0 ? QStringLiteral("(") : QString();
        for (int b = 0; b < 4; ++b) {
            line += QLatin1Char('\'') + word.mid(2 * b, 2) + QLatin1Char('\'');
            line += (i == 4 && b == 3) ? QStringLiteral(");") : QStringLiteral(", ");
        }
        lines << line;
    }
    return lines;
}

} // namespace Coefficients
