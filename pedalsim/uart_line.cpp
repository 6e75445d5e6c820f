#include "uart_line.h"

#include <QRegularExpression>

#include <vector>

// The model follows the wire bit by bit. The sender puts each byte on the line
// as a frame: a start bit (0), the data bits least significant first, the
// parity bit if any, and the stop bits (1); the bytes of one write follow each
// other without a gap, and the line idles at 1 around them. The receiver waits
// for a falling edge, takes it as a start bit, and samples the middle of each
// of its own bits from there at its own baud rate: the data bits, its parity
// bit, its first stop bit. A stop bit read as 0 is a framing error, a parity
// bit that does not match a parity error: the frame is dropped, as the pedal's
// firmware drops a byte its UART flags. Then it looks for the next edge.
//
// So at equal baud rates: 8E1 into an 8N1 receiver puts the parity bit where
// the stop bit is expected: a byte whose even-parity bit is 0 is lost, the
// others arrive intact. 8N1 into an 8E1 receiver reads the sender's stop bit
// as parity and the next byte's start bit as stop: most bytes of a write are
// lost or turned into others. Another baud rate samples the wrong bits of
// almost every frame.

namespace {

bool parityBit(std::uint8_t data, int dataBits, char parity)
{
    int ones = 0;
    for (int i = 0; i < dataBits; ++i)
        ones += (data >> i) & 1;
    switch (parity) {
    case 'E': return ones % 2 == 1;
    case 'O': return ones % 2 == 0;
    case 'M': return true;
    default: return false; // 'S'
    }
}

std::vector<bool> frames(const QByteArray& bytes, const LineSettings& line)
{
    std::vector<bool> bits;
    for (const char c : bytes) {
        const auto byte = std::uint8_t(c);
        bits.push_back(false);
        for (int i = 0; i < line.dataBits; ++i)
            bits.push_back((byte >> i) & 1);
        if (line.parity != 'N')
            bits.push_back(parityBit(byte, line.dataBits, line.parity));
        for (int i = 0; i < line.stopBits; ++i)
            bits.push_back(true);
    }
    return bits;
}

} // namespace

QString lineText(const LineSettings& line)
{
    return QStringLiteral("%1 %2%3%4")
        .arg(line.baud)
        .arg(line.dataBits)
        .arg(QLatin1Char(line.parity))
        .arg(line.stopBits);
}

std::optional<LineSettings> parseLineText(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d+)\\s+([5-8])([NEOMS])([12])\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const uint baud = match.captured(1).toUInt(&ok);
    if (!ok || baud == 0)
        return std::nullopt;
    return LineSettings{baud, match.captured(2).toInt(), match.captured(3).toUpper()[0].toLatin1(),
                        match.captured(4).toInt()};
}

UartReception receiveOverLine(const QByteArray& bytes, const LineSettings& sent,
                              const LineSettings& listening)
{
    if (sent == listening)
        return {bytes, 0};
    const std::vector<bool> wire = frames(bytes, sent);
    const auto level = [&](long long i) {
        return i < 0 || i >= (long long)wire.size() || wire[size_t(i)];
    };
    // The receiver's bit in the sender's bit times.
    const double ratio = double(sent.baud) / double(listening.baud);
    const int frameBits = 1 + listening.dataBits + (listening.parity != 'N' ? 1 : 0);

    UartReception reception;
    long long at = 0;
    while (at < (long long)wire.size()) {
        if (level(at) || !level(at - 1)) { // no falling edge here
            ++at;
            continue;
        }
        const auto sample = [&](int bit) { return level(at + (long long)((bit + 0.5) * ratio)); };
        if (sample(0)) { // a glitch, not a start bit
            ++at;
            continue;
        }
        std::uint8_t data = 0;
        for (int i = 0; i < listening.dataBits; ++i)
            data |= std::uint8_t(sample(1 + i)) << i;
        const bool parityOk =
            listening.parity == 'N' ||
            sample(1 + listening.dataBits) == parityBit(data, listening.dataBits, listening.parity);
        const bool stopOk = sample(frameBits);
        if (parityOk && stopOk)
            reception.bytes.append(char(data));
        else
            ++reception.lost;
        // The next edge is looked for from the middle of the stop bit on.
        at += (long long)((frameBits + 0.5) * ratio) + 1;
    }
    return reception;
}
