#include "virtual_pedal_backend.h"

#include "catalogue.h"
#include "virtual_pedal.h"

#include <algorithm>
#include <cstring>

namespace {
// The virtual pedal starts with the catalogue's first effect stored.
PedalOptions defaultOptions()
{
    PedalOptions options;
    options.image = catalogueImage(options.effectNumber).value_or(QByteArray());
    return options;
}
} // namespace

VirtualPedalBackend::VirtualPedalBackend() : VirtualPedalBackend(defaultOptions()) {}

VirtualPedalBackend::VirtualPedalBackend(const PedalOptions& options)
    : m_pedal(std::make_unique<VirtualPedal>(options))
{
    m_due.setSingleShot(true);
    m_due.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_due, &QTimer::timeout, [this] { notifyHost(); });
    m_pedal->onOutput = [this] { armNotification(); };
}

void VirtualPedalBackend::armNotification()
{
    if (m_notifications.isEmpty())
        return;
    if (!m_pedal->connected()) {
        m_due.start(0);
        return;
    }
    const auto next = m_pedal->nextEvent();
    if (!next)
        return;
    // Rounded down: a timer fires in whole milliseconds. Woken early, the
    // backend finds nothing due yet and looks again until it is.
    const auto wait =
        std::chrono::floor<std::chrono::milliseconds>(*next - VirtualPedal::Clock::now());
    m_due.start(std::max(wait, std::chrono::milliseconds(0)));
}

void VirtualPedalBackend::notifyHost()
{
    if (m_pedal->connected() && m_pedal->available() == 0) {
        armNotification(); // woken early
        return;
    }
    for (const auto& arrived : std::as_const(m_notifications))
        arrived();
}

VirtualPedalBackend::~VirtualPedalBackend() = default;

FtStatus VirtualPedalBackend::check(Handle handle) const
{
    if (!m_open.contains(handle))
        return Ft::InvalidHandle;
    return m_pedal->connected() ? Ft::Ok : Ft::IoError;
}

FtStatus VirtualPedalBackend::listDevices(QList<UsbDeviceInfo>& devices)
{
    devices.clear();
    if (m_pedal->connected())
        devices.append(UsbDeviceInfo{SerialNumber, Description});
    return Ft::Ok;
}

FtStatus VirtualPedalBackend::open(const QByteArray& serialNumber, Handle& handle)
{
    if (serialNumber != SerialNumber || !m_pedal->connected())
        return Ft::DeviceNotFound;
    handle = m_nextHandle++;
    m_open.insert(handle);
    return Ft::Ok;
}

FtStatus VirtualPedalBackend::close(Handle handle)
{
    m_notifications.remove(handle);
    return m_open.remove(handle) ? Ft::Ok : Ft::InvalidHandle;
}

FtStatus VirtualPedalBackend::setLatencyTimer(Handle handle, std::uint8_t ms)
{
    if (FtStatus status = check(handle))
        return status;
    if (ms == 0)
        return Ft::InvalidParameter;
    m_pedal->setLatencyTimer(std::chrono::milliseconds(ms));
    return Ft::Ok;
}

void VirtualPedalBackend::setNotification(Handle handle, std::function<void()> arrived)
{
    if (!m_open.contains(handle))
        return;
    m_notifications.insert(handle, std::move(arrived));
    armNotification();
}

// The pedal's UART sees the line the editor sets on its bridge: bytes sent at
// another one reach it garbled, as they would on the real pedal.
FtStatus VirtualPedalBackend::setBaudRate(Handle handle, std::uint32_t baudRate)
{
    if (FtStatus status = check(handle))
        return status;
    if (baudRate == 0)
        return Ft::InvalidBaudRate;
    m_pedal->setBaudRate(baudRate);
    return Ft::Ok;
}

FtStatus VirtualPedalBackend::setDataCharacteristics(Handle handle, std::uint8_t wordLength,
                                                     std::uint8_t stopBits, std::uint8_t parity)
{
    if (FtStatus status = check(handle))
        return status;
    // Indexed by the parity codes Ft::ParityNone .. Ft::ParitySpace.
    static constexpr char Parities[] = {'N', 'O', 'E', 'M', 'S'};
    if ((wordLength != Ft::Bits7 && wordLength != Ft::Bits8) ||
        (stopBits != Ft::StopBits1 && stopBits != Ft::StopBits2) || parity >= sizeof Parities)
        return Ft::InvalidParameter;
    m_pedal->setDataCharacteristics(wordLength, Parities[parity],
                                    stopBits == Ft::StopBits2 ? 2 : 1);
    return Ft::Ok;
}

FtStatus VirtualPedalBackend::purge(Handle handle, std::uint32_t mask)
{
    if (FtStatus status = check(handle))
        return status;
    if (mask & Ft::PurgeRx)
        m_pedal->read(m_pedal->available());
    // What the bridge has not yet put on the wire is lost, as on the chip.
    if (mask & Ft::PurgeTx)
        m_pedal->purgeHostTransmit();
    return Ft::Ok;
}

FtStatus VirtualPedalBackend::queueStatus(Handle handle, std::uint32_t& queued)
{
    if (FtStatus status = check(handle))
        return status;
    queued = std::uint32_t(m_pedal->available());
    return Ft::Ok;
}

FtStatus VirtualPedalBackend::read(Handle handle, char* buffer, std::uint32_t count,
                                   std::uint32_t& got)
{
    if (FtStatus status = check(handle))
        return status;
    const QByteArray bytes = m_pedal->read(count);
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    got = std::uint32_t(bytes.size());
    armNotification(); // for what is still on its way
    return Ft::Ok;
}

FtStatus VirtualPedalBackend::write(Handle handle, const char* buffer, std::uint32_t count,
                                    std::uint32_t& written)
{
    if (FtStatus status = check(handle))
        return status;
    // Taken into the bridge's buffer at once; the pedal has it only once it
    // has crossed the line (see VirtualPedal::hostWrite).
    m_pedal->hostWrite(QByteArray(buffer, count));
    written = count;
    return Ft::Ok;
}
