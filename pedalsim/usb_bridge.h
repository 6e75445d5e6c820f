#pragma once

#include <QByteArray>

#include <chrono>
#include <deque>
#include <optional>

// The pedal's FT230X USB bridge as the host sees it. The bytes the pedal puts
// on its serial line reach the chip one by one at the line's speed, gather
// in its buffer and leave for the host in USB packets of at most 62 bytes:
// as soon as 62 have gathered, otherwise at the next expiry of the latency
// timer, which runs whether data came or not. So a message longer than a
// packet, or one that straddles an expiry, reaches the host in pieces, and
// messages sent close together reach it in one.
//
// Without a latency (a bridge that is not modelled) every byte is the
// host's as soon as it has arrived.
class UsbBridge
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr qsizetype PacketPayload = 62;

    // The timer starts when the bridge is powered at `epoch`.
    explicit UsbBridge(Clock::time_point epoch = {}) : m_epoch(epoch) {}

    void setLatency(std::chrono::microseconds latency) { m_latency = latency; }
    std::chrono::microseconds latency() const { return m_latency; }

    // A byte that has crossed the serial line at `arrival`; bytes come in
    // the order they arrive.
    void push(char byte, Clock::time_point arrival) { m_chip.push_back({byte, arrival}); }

    // What the host can read by `now`.
    qsizetype available(Clock::time_point now);
    QByteArray read(qsizetype maximum, Clock::time_point now);
    // When the next packet leaves, if any bytes are on their way.
    std::optional<Clock::time_point> nextPacket() const;

    // The sender stopped at `at`: bytes that would have arrived later never come.
    void dropArrivingAfter(Clock::time_point at);
    // Unplugged: the chip loses power and all it held.
    void reset(Clock::time_point epoch);

private:
    struct Byte
    {
        char value;
        Clock::time_point arrival;
    };
    // Hands over every packet that has left by `now`.
    void deliver(Clock::time_point now);

    Clock::time_point m_epoch;
    std::chrono::microseconds m_latency{0};
    std::deque<Byte> m_chip;
    QByteArray m_host;
};
