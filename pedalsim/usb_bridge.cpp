/*
 * Moves bytes from a timed queue into a buffer the host can read, in packet-sized steps. Nothing
 * runs by itself: available and read first call deliver, which asks nextPacket for each departure
 * up to the given time. Arrival times must never decrease along the queue, since both ends of it
 * are trusted to be the earliest and the latest.
 */
#include "usb_bridge.h"

#include <algorithm>

std::optional<UsbBridge::Clock::time_point> UsbBridge::nextPacket() const
{
    if (m_chip.empty())
        return std::nullopt;
    const Clock::time_point first = m_chip.front().arrival;
    if (m_latency.count() <= 0)
        return first;
    // The first expiry of the timer after the first byte came in...
    const auto sinceEpoch = std::max(first - m_epoch, Clock::duration::zero());
    // With a 16 ms latency, a byte arriving 5 ms after the epoch leaves at 16 ms, and one arriving
    // exactly at 16 ms waits until 32 ms.
    const auto expiry = m_epoch + (sinceEpoch / m_latency + 1) * m_latency;
    // ...unless the packet fills up before.
    if (qsizetype(m_chip.size()) >= PacketPayload)
        return std::min(expiry, m_chip[size_t(PacketPayload - 1)].arrival);
    return expiry;
}

void UsbBridge::deliver(Clock::time_point now)
{
    for (auto leaves = nextPacket(); leaves && *leaves <= now; leaves = nextPacket()) {
        // Fixed before the loop, because popping shrinks the queue.
        const qsizetype limit = m_latency.count() > 0 ? PacketPayload : qsizetype(m_chip.size());
        for (qsizetype n = 0; n < limit && !m_chip.empty() && m_chip.front().arrival <= *leaves;
             ++n) {
            m_host += m_chip.front().value;
            m_chip.pop_front();
        }
    }
}

qsizetype UsbBridge::available(Clock::time_point now)
{
    deliver(now);
    return m_host.size();
}

QByteArray UsbBridge::read(qsizetype maximum, Clock::time_point now)
{
    deliver(now);
    const QByteArray out = m_host.left(maximum);
    m_host.remove(0, out.size());
    return out;
}

void UsbBridge::dropArrivingAfter(Clock::time_point at)
{
    while (!m_chip.empty() && m_chip.back().arrival > at)
        m_chip.pop_back();
}

void UsbBridge::reset(Clock::time_point epoch)
{
    m_epoch = epoch;
    m_chip.clear();
    m_host.clear();
}
