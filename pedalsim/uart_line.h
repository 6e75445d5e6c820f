#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// How a serial line is set: baud rate and frame (data bits, parity, stop bits).
struct LineSettings
{
    std::uint32_t baud = 115200;
    int dataBits = 8;
    char parity = 'N'; // N none, E even, O odd, M mark, S space
    int stopBits = 1;

    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// "115200 8N1"
QString lineText(const LineSettings& line);
// Reads "115200 8E1" (baud rate, then data bits, parity letter and stop bits).
std::optional<LineSettings> parseLineText(const QString& text);

// What a UART set to `listening` makes of bytes another UART sent at `sent`.
struct UartReception
{
    QByteArray bytes; // what it received
    int lost = 0;     // frames dropped for a framing or parity error
};
UartReception receiveOverLine(const QByteArray& bytes, const LineSettings& sent,
                              const LineSettings& listening);
