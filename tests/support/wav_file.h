/*
 * Builds a WAV file in memory for tests: wavFile() collects the fmt fields and then the chunks in
 * buffers of their own, because each size field has to be written before the bytes it counts.
 */
#pragma once

#include <QByteArray>

inline void put(QByteArray& bytes, quint32 value, int width)
{
    // Lowest byte first: 0xFFFE at width 2 becomes FE FF.
    for (int i = 0; i < width; ++i)
        bytes += char(value >> (8 * i) & 0xFF);
}

// A WAV file written here byte by byte, independent of the decoder under test.
inline QByteArray wavFile(int formatTag, int channels, int rate, int bits, const QByteArray& data,
                          bool listFirst = false, bool extensible = false)
{
    QByteArray fmt;
    put(fmt, extensible ? 0xFFFE : formatTag, 2);
    put(fmt, channels, 2);
    put(fmt, rate, 4);
    put(fmt, rate * channels * bits / 8, 4);
    put(fmt, channels * bits / 8, 2);
    put(fmt, bits, 2);
    if (extensible) {
        put(fmt, 22, 2);
        put(fmt, bits, 2);
        put(fmt, 0, 4);
        put(fmt, formatTag, 2);
        fmt += QByteArray::fromHex("000000001000800000AA00389B71");
    }
    QByteArray chunks;
    if (listFirst) {
        chunks += "LIST";
        // 12 counts INFO, ISFT and the zero length, 4 bytes each.
        put(chunks, 12, 4);
        chunks += "INFOISFT";
        put(chunks, 0, 4);
    }
    chunks += "fmt ";
    put(chunks, quint32(fmt.size()), 4);
    chunks += fmt;
    chunks += "data";
    put(chunks, quint32(data.size()), 4);
    chunks += data;
    QByteArray file = "RIFF";
    // The 4 counts "WAVE".
    put(file, quint32(4 + chunks.size()), 4);
    return file + "WAVE" + chunks;
}
