#include "virtual_pedal_backend.h"

// Until the pedal model is wired in, the virtual pedal takes every byte and
// stays silent, as a pedal would that ignores what it receives.

FtStatus VirtualPedalBackend::listDevices(QList<UsbDeviceInfo>& devices)
{
    devices = {{SerialNumber, Description}};
    return Ft::Ok;
}

FtStatus VirtualPedalBackend::open(const QByteArray& serialNumber, Handle& handle)
{
    if (serialNumber != SerialNumber)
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
    return m_open.contains(handle) ? Ft::Ok : Ft::InvalidHandle;
}

FtStatus VirtualPedalBackend::setDataCharacteristics(Handle handle, std::uint8_t, std::uint8_t,
                                                     std::uint8_t)
{
    return m_open.contains(handle) ? Ft::Ok : Ft::InvalidHandle;
}

FtStatus VirtualPedalBackend::purge(Handle handle, std::uint32_t)
{
    return m_open.contains(handle) ? Ft::Ok : Ft::InvalidHandle;
}

FtStatus VirtualPedalBackend::queueStatus(Handle handle, std::uint32_t& queued)
{
    if (!m_open.contains(handle))
        return Ft::InvalidHandle;
    queued = 0;
    return Ft::Ok;
}

FtStatus VirtualPedalBackend::read(Handle handle, char*, std::uint32_t, std::uint32_t& got)
{
    if (!m_open.contains(handle))
        return Ft::InvalidHandle;
    got = 0;
    return Ft::Ok;
}

FtStatus VirtualPedalBackend::write(Handle handle, const char*, std::uint32_t count,
                                    std::uint32_t& written)
{
    if (!m_open.contains(handle))
        return Ft::InvalidHandle;
    written = count;
    return Ft::Ok;
}
