#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

// A second-order peaking equaliser (the Audio EQ Cookbook's peakingEQ)
// centred on a musical note, at the pedal's 48 kHz, as Q23 fixed-point words
// ready to paste into the DSP source: five coefficients, four hex bytes each.
namespace Coefficients {

constexpr int ReferenceNote = 12; // "A2", 110 Hz
constexpr double SampleRate = 48000.0;

// The 48 notes from A1 to G#5, sharps only, the octave number rising at C.
QStringList noteNames();
// 110 Hz × 2^(offset / 12), offset counted in semitones from A2.
double NoteFrequency(int noteOffset);
// c1..c3 = b0..b2 / a0; c4, c5 = −a1 / a0, −a2 / a0.
std::array<double, 5> peakingCoefficients(double frequency, double q, double boostDb);
// A coefficient × 2^23, rounded half to even, as a 32-bit two's-complement word.
std::uint32_t q23(double coefficient);
// The filter's gain at `frequency`, in dB, from the five coefficients.
double magnitudeDb(const std::array<double, 5>& c, double frequency);
// The six log lines: the header, then one line of four quoted bytes per coefficient.
QStringList GenerateCoefficientTable(const QString& noteName, double frequency, double q,
                                     double boostDb);

} // namespace Coefficients
