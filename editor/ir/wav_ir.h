#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Where an impulse-response effect keeps its response: a run of 32-bit words
// in its image, one per sample, each a sign-extended 24-bit value.
struct IrSlot
{
    const char* effectName;
    int samples;
    int start; // byte offset in the image
    int length() const { return 4 * samples; }
};

std::optional<IrSlot> irSlotFor(const QString& effectName);

// The words of 24- or 32-bit little-endian integer samples, as hex text: a
// 24-bit sample keeps its value, a 32-bit one its upper 24 bits.
QString ConvertIrSamples(const QByteArray& samples, int bitsPerSample);

// A WAV file's response, decoded for one slot.
struct ImpulseResponse
{
    QStringList headerLog; // the header fields as the file states them
    int sampleRate = 0;
    int bitsPerSample = 0;
    int channels = 0;
    QByteArray rawSamples; // the first samples' bytes as the file holds them
    QList<qint32> samples; // the slot's samples on the 24-bit scale
    QString words;         // the slot's words as hex text
};

// Decodes the first `samples` samples of a WAV file (any common variant: 16,
// 24 or 32-bit integer, 32 or 64-bit float, extensible, extra chunks; several
// channels are taken as one interleaved stream). Nothing, with the reason in
// `error`, for a file that is no WAV or holds too few samples.
std::optional<ImpulseResponse> decodeImpulseResponse(const QByteArray& file, int samples,
                                                     QString& error);

// The image's hex text with the words in the slot; its length stays.
QString mergeImpulseResponse(const QString& imageHex, const IrSlot& slot, const QString& words);
