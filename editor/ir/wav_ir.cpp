/*
 * Turns the bytes of a WAV file into the hex words an impulse-response slot holds, and splices
 * such words into an image. irSlotFor finds the slot, its sample count tells decodeImpulseResponse
 * how much to take, and mergeImpulseResponse needs words made for that same slot. libsndfile does
 * the decoding, reading the bytes in memory through the callbacks below. The header fields for the
 * trace are picked out separately and do not influence the decoded samples.
 */
#include "wav_ir.h"

#include "protocol/hex_text.h"

#include <QScopeGuard>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Each row gives the effect name, the number of samples and the byte offset. A sample takes four
// bytes, so 703 samples from byte 362 fill bytes 362 to 3173.
constexpr IrSlot Slots[] = {
    {"IR Loader + EQ", 882, 230},
    {"Tolvane + IR Loader", 703, 362},
    {"Plimt + IR Loader", 703, 370},
    {"Basic IR Loader", 912, 230},
};

// Starts at the highest byte and shifts down to the lowest: 80 BB 00 00 gives 0x0000BB80, which is
// 48000. Without the quint8 cast a byte from 0x80 up could be sign-extended and set all the higher
// bits. The caller must make sure that at + width lies within the bytes.
quint32 little(const QByteArray& bytes, qsizetype at, int width)
{
    quint32 value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | quint8(bytes[at + i]);
    return value;
}

// The header's fields for the trace, from the file's own chunks.
QStringList headerLines(const QByteArray& file)
{
    QStringList lines;
    if (file.size() < 12)
        return lines;
    lines << QStringLiteral("ID: ") + QString::fromLatin1(file.left(4));
    lines << QStringLiteral("chunk size: %1").arg(little(file, 4, 4));
    // The search begins after the 12 bytes of the RIFF header. The fields read below end 24 bytes
    // after the start of the chunk: 8 for its ID and size, 16 for the format itself. A shorter
    // file yields only the lines gathered so far.
    const qsizetype fmt = file.indexOf("fmt ", 12);
    if (fmt < 0 || fmt + 24 > file.size())
        return lines;
    lines << QStringLiteral("Subchunk ID: fmt ");
    lines << QStringLiteral("Subchink size: %1").arg(little(file, fmt + 4, 4));
    lines << QStringLiteral("Audio format: %1").arg(little(file, fmt + 8, 2));
    lines << QStringLiteral("Num_of_channels: %1").arg(little(file, fmt + 10, 2));
    lines << QStringLiteral("Sample_Rate: %1").arg(little(file, fmt + 12, 4));
    lines << QStringLiteral("Byte_Rate: %1").arg(little(file, fmt + 16, 4));
    lines << QStringLiteral("Block align: %1").arg(little(file, fmt + 20, 2));
    lines << QStringLiteral("Bits_per_sample: %1").arg(little(file, fmt + 22, 2));
    const qsizetype data = file.indexOf("data", fmt + 8);
    if (data >= 0 && data + 8 <= file.size())
        lines << QStringLiteral("subchunk2size: %1").arg(little(file, data + 4, 4));
    return lines;
}

// libsndfile reads from memory through these.
struct Memory
{
    // A reference, not a copy: the file's bytes must stay alive and unchanged until the sound is
    // closed.
    const QByteArray& bytes;
    sf_count_t at = 0;
};
sf_count_t length(void* user)
{
    return static_cast<Memory*>(user)->bytes.size();
}
sf_count_t seek(sf_count_t offset, int whence, void* user)
{
    auto* m = static_cast<Memory*>(user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->at : m->bytes.size();
    // Clamping keeps the position between 0 and the size, which read() relies on to stay inside
    // the bytes.
    m->at = std::clamp<sf_count_t>(base + offset, 0, m->bytes.size());
    return m->at;
}
sf_count_t read(void* target, sf_count_t count, void* user)
{
    auto* m = static_cast<Memory*>(user);
    // Near the end fewer bytes are returned than asked for, and at the end 0, which tells
    // libsndfile that the data is over.
    const sf_count_t n = std::min<sf_count_t>(count, m->bytes.size() - m->at);
    std::memcpy(target, m->bytes.constData() + m->at, size_t(n));
    m->at += n;
    return n;
}
sf_count_t write(const void*, sf_count_t, void*)
{
    return 0;
}
sf_count_t tell(void* user)
{
    return static_cast<Memory*>(user)->at;
}

} // namespace

// The name must match exactly, including case. An empty result means that the effect has no slot
// in the table.
std::optional<IrSlot> irSlotFor(const QString& effectName)
{
    for (const IrSlot& slot : Slots) {
        if (effectName == QLatin1String(slot.effectName))
            return slot;
    }
    return std::nullopt;
}

// Returns an empty text for widths other than 3 or 4 bytes; an incomplete sample at the end is
// ignored.
QString ConvertIrSamples(const QByteArray& samples, int bitsPerSample)
{
    const int width = bitsPerSample / 8;
    if (width != 3 && width != 4)
        return {};
    QString words;
    for (qsizetype at = 0; at + width <= samples.size(); at += width) {
        // The top three bytes of the sample, sign-extended; a fourth, lowest byte is dropped.
        const qsizetype top = at + width - 1;
        // Building the value in the upper 24 bits lets the shift back down copy the sign. The
        // 24-bit bytes 00 00 80 become 0x80000000 and then 0xFF800000; the 32-bit bytes 78 56 34
        // 12 become 0x12345600 and then 0x00123456.
        const qint32 value =
            qint32(quint32(quint8(samples[top])) << 24 | quint32(quint8(samples[top - 1])) << 16 |
                   quint32(quint8(samples[top - 2])) << 8) >>
            8;
        words += hexNumber(quint32(value), 8);
    }
    return words;
}

std::optional<ImpulseResponse> decodeImpulseResponse(const QByteArray& file, int samples,
                                                     QString& error)
{
    Memory memory{file};
    // The callbacks are matched by position, so they must stay in libsndfile's order: length,
    // seek, read, write, tell.
    SF_VIRTUAL_IO io{length, seek, read, write, tell};
    SF_INFO info{};
    SNDFILE* sound = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!sound) {
        // No handle exists after a failed open, so the null pointer asks libsndfile for the error
        // of that last attempt.
        error = QStringLiteral("it is not a WAV file the editor can read (%1)")
                    .arg(QString::fromLocal8Bit(sf_strerror(nullptr)));
        return std::nullopt;
    }
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    auto close = qScopeGuard([&] { sf_close(sound); });
    // libsndfile opens many other formats too, so a successful open does not yet prove a WAV file.
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) {
        error = QStringLiteral("it is not a WAV file");
        return std::nullopt;
    }
    // Values are counted over all channels: a stereo file of 441 frames is enough for 882 samples.
    if (info.frames * info.channels < samples) {
        error = QStringLiteral("it holds %1 samples, the effect takes %2")
                    .arg(info.frames * info.channels)
                    .arg(samples);
        return std::nullopt;
    }

    ImpulseResponse ir;
    ir.headerLog = headerLines(file);
    ir.sampleRate = info.samplerate;
    ir.channels = info.channels;
    const bool floating = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
    switch (subtype) {
    case SF_FORMAT_PCM_U8: ir.bitsPerSample = 8; break;
    case SF_FORMAT_PCM_16: ir.bitsPerSample = 16; break;
    case SF_FORMAT_PCM_24: ir.bitsPerSample = 24; break;
    case SF_FORMAT_DOUBLE: ir.bitsPerSample = 64; break;
    default: ir.bitsPerSample = 32; break;
    }

    // Whole frames are read; several channels make one interleaved stream.
    const sf_count_t frames = (samples + info.channels - 1) / info.channels;
    // A file cut short holds fewer samples than its header says: not silence.
    auto truncated = [&]() -> std::optional<ImpulseResponse> {
        error = QStringLiteral("it is cut short: it holds fewer samples than its header says");
        return std::nullopt;
    };
    if (floating) {
        // The buffer holds whole frames, which can be more than the slot needs: 703 samples of a
        // stereo file take 352 frames, 704 values, and the last one is not used.
        std::vector<double> values(size_t(frames * info.channels));
        if (sf_readf_double(sound, values.data(), frames) < frames)
            return truncated();
        for (int i = 0; i < samples; ++i) {
            // Floating-point samples run from -1.0 to 1.0, so 0.5 becomes 4194304. 1.0 would be
            // 8388608, one more than 24 bits hold, and is limited to 8388607.
            const double value = values[size_t(i)];
            // No number at all: the file is damaged, and no value stands for it.
            if (std::isnan(value)) {
                error = QStringLiteral("it is damaged: sample %1 is not a number").arg(i + 1);
                return std::nullopt;
            }
            // Clamped before rounding, so that a huge value or an infinity keeps its sign.
            ir.samples << qint32(std::lround(std::clamp(value * 8388608.0, -8388608.0, 8388607.0)));
        }
    } else {
        // Integer samples arrive left-justified in 32 bits: the upper 24 are the word.
        std::vector<int> values(size_t(frames * info.channels));
        if (sf_readf_int(sound, values.data(), frames) < frames)
            return truncated();
        for (int i = 0; i < samples; ++i)
            ir.samples << (values[size_t(i)] >> 8);
    }
    // The sample bytes as the file holds them, whatever their format.
    const qsizetype data = file.indexOf("data", 12);
    ir.rawSamples = file.mid(data + 8, qsizetype(samples) * ir.bitsPerSample / 8);
    // The cast keeps the two's-complement bits, so -1 is passed on as 0xFFFFFFFF.
    for (qint32 sample : ir.samples)
        ir.words += hexNumber(quint32(sample), 8);
    return ir;
}

// Offsets are in bytes, two hex characters each. For 882 samples at byte 230, the first 460
// characters stay, 7056 are replaced and the rest follows from character 7516. The image keeps its
// length only if it reaches the end of the slot and the words have exactly 8 characters per
// sample.
QString mergeImpulseResponse(const QString& imageHex, const IrSlot& slot, const QString& words)
{
    return imageHex.left(2 * slot.start) + words + imageHex.mid(2 * (slot.start + slot.length()));
}
