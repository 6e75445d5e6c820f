/*
 * Makes several backends look like one to the caller. open searches the backends in the order they
 * were added and, on success, records a route from a new outer handle to that backend and the
 * handle it gave. The calls that take a handle look up this route and pass the call on with the
 * inner handle; where they return a status, an unknown handle gives InvalidHandle. Listing,
 * watching and path lookup need no route and go through the backends directly.
 */
#include "combined_backend.h"

#include <algorithm>

FtStatus CombinedBackend::listDevices(QList<UsbDeviceInfo>& devices)
{
    // A backend whose listing fails is left out while the others still show, so the result is Ok
    // even when nothing could be listed.
    devices.clear();
    for (UsbBackend* backend : m_backends) {
        // A separate list per backend is needed because a backend may clear the list it is given,
        // as SerialPortBackend does; passing devices itself would lose the earlier entries.
        QList<UsbDeviceInfo> more;
        if (backend->listDevices(more) == Ft::Ok)
            devices += more;
    }
    return Ft::Ok;
}

FtStatus CombinedBackend::open(const QByteArray& serialNumber, Handle& handle)
{
    // Cleared first, so that the reason for an earlier failure is not reported for this attempt.
    m_lastOpenProblem.clear();
    for (UsbBackend* backend : m_backends) {
        QList<UsbDeviceInfo> devices;
        backend->listDevices(devices);
        const bool listed = std::any_of(devices.cbegin(), devices.cend(), [&](const auto& d) {
            return d.serialNumber == serialNumber;
        });
        if (!listed)
            continue;
        Handle inner = 0;
        const FtStatus status = backend->open(serialNumber, inner);
        // The first backend that lists the serial number decides the result: when its open fails,
        // later backends with the same number are not tried.
        if (status != Ft::Ok) {
            m_lastOpenProblem = backend->lastOpenProblem();
            return status;
        }
        // Inner handles can collide, since two backends may both count from 1, so callers get
        // numbers from this object's own counter.
        handle = m_nextHandle++;
        m_routes.insert(handle, {backend, inner});
        return Ft::Ok;
    }
    return Ft::DeviceNotFound;
}

const CombinedBackend::Route* CombinedBackend::route(Handle handle) const
{
    const auto it = m_routes.constFind(handle);
    // The pointer leads into m_routes and holds only until that table changes.
    return it == m_routes.cend() ? nullptr : &it.value();
}

FtStatus CombinedBackend::close(Handle handle)
{
    const Route* r = route(handle);
    if (!r)
        return Ft::InvalidHandle;
    // r points into m_routes, so the inner close must come before the route is removed.
    const FtStatus status = r->backend->close(r->inner);
    m_routes.remove(handle);
    return status;
}

FtStatus CombinedBackend::setBaudRate(Handle handle, std::uint32_t baudRate)
{
    const Route* r = route(handle);
    return r ? r->backend->setBaudRate(r->inner, baudRate) : Ft::InvalidHandle;
}

FtStatus CombinedBackend::setDataCharacteristics(Handle handle, std::uint8_t wordLength,
                                                 std::uint8_t stopBits, std::uint8_t parity)
{
    const Route* r = route(handle);
    return r ? r->backend->setDataCharacteristics(r->inner, wordLength, stopBits, parity)
             : Ft::InvalidHandle;
}

FtStatus CombinedBackend::purge(Handle handle, std::uint32_t mask)
{
    const Route* r = route(handle);
    return r ? r->backend->purge(r->inner, mask) : Ft::InvalidHandle;
}

FtStatus CombinedBackend::queueStatus(Handle handle, std::uint32_t& queued)
{
    const Route* r = route(handle);
    return r ? r->backend->queueStatus(r->inner, queued) : Ft::InvalidHandle;
}

void CombinedBackend::waitForData(Handle handle, std::chrono::microseconds longest)
{
    if (const Route* r = route(handle))
        r->backend->waitForData(r->inner, longest);
    else
        UsbBackend::waitForData(handle, longest);
}

FtStatus CombinedBackend::read(Handle handle, char* buffer, std::uint32_t count, std::uint32_t& got)
{
    const Route* r = route(handle);
    return r ? r->backend->read(r->inner, buffer, count, got) : Ft::InvalidHandle;
}

FtStatus CombinedBackend::write(Handle handle, const char* buffer, std::uint32_t count,
                                std::uint32_t& written)
{
    const Route* r = route(handle);
    return r ? r->backend->write(r->inner, buffer, count, written) : Ft::InvalidHandle;
}

FtStatus CombinedBackend::setLatencyTimer(Handle handle, std::uint8_t ms)
{
    const Route* r = route(handle);
    return r ? r->backend->setLatencyTimer(r->inner, ms) : Ft::InvalidHandle;
}

void CombinedBackend::watchDevices(std::function<void()> changed,
                                   const std::function<void(const QString&)>& problem)
{
    // The callback is copied for each backend, not moved, because all of them report through it.
    for (UsbBackend* backend : std::as_const(m_backends))
        backend->watchDevices(changed, problem);
}

void CombinedBackend::setNotification(Handle handle, std::function<void()> arrived)
{
    if (const Route* r = route(handle))
        r->backend->setNotification(r->inner, std::move(arrived));
}

QString CombinedBackend::portPath(const QByteArray& serialNumber) const
{
    for (const UsbBackend* backend : m_backends) {
        // An empty path means that this backend does not know the serial number, so the next one
        // is asked.
        const QString path = backend->portPath(serialNumber);
        if (!path.isEmpty())
            return path;
    }
    return {};
}
