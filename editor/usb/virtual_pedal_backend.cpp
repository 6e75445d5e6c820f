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
    return m_open.remove(handle) ? Ft::Ok : Ft::InvalidHandle;
}

FtStatus VirtualPedalBackend::setBaudRate(Handle handle, std::uint32_t)
{
    return check(handle);
}

FtStatus VirtualPedalBackend::setDataCharacteristics(Handle handle, std::uint8_t, std::uint8_t,
                                                     std::uint8_t)
{
    return check(handle);
}

FtStatus VirtualPedalBackend::purge(Handle handle, std::uint32_t mask)
{
    if (FtStatus status = check(handle))
        return status;
    if (mask & Ft::PurgeRx)
        m_pedal->read(m_pedal->available());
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
    return Ft::Ok;
}

FtStatus VirtualPedalBackend::write(Handle handle, const char* buffer, std::uint32_t count,
                                    std::uint32_t& written)
{
    if (FtStatus status = check(handle))
        return status;
    m_pedal->hostWrite(QByteArray(buffer, count));
    written = count;
    return Ft::Ok;
}
