/*
 * A backend built out of other backends, which it points to but does not own. They are added
 * first; after that the object is used through the plain UsbBackend interface, with handles that
 * have a meaning only here.
 */
#pragma once

#include "usb_backend.h"

#include <QHash>
#include <QList>

// Lists the devices of several backends as one bus (real ports first, then the
// virtual pedal) and routes each handle to the backend that opened it.
class CombinedBackend : public UsbBackend
{
public:
    // Keeps the address only, so the backend must outlive its use here. The order of the calls is
    // the order of listing and of the search in open. watchDevices reaches just the backends added
    // before it.
    void add(UsbBackend& backend) { m_backends.append(&backend); }

    FtStatus listDevices(QList<UsbDeviceInfo>& devices) override;
    FtStatus open(const QByteArray& serialNumber, Handle& handle) override;
    FtStatus close(Handle handle) override;
    FtStatus setBaudRate(Handle handle, std::uint32_t baudRate) override;
    FtStatus setDataCharacteristics(Handle handle, std::uint8_t wordLength, std::uint8_t stopBits,
                                    std::uint8_t parity) override;
    FtStatus purge(Handle handle, std::uint32_t mask) override;
    FtStatus queueStatus(Handle handle, std::uint32_t& queued) override;
    void waitForData(Handle handle, std::chrono::microseconds longest) override;
    FtStatus read(Handle handle, char* buffer, std::uint32_t count, std::uint32_t& got) override;
    FtStatus write(Handle handle, const char* buffer, std::uint32_t count,
                   std::uint32_t& written) override;
    FtStatus setLatencyTimer(Handle handle, std::uint8_t ms) override;
    void setNotification(Handle handle, std::function<void()> arrived) override;
    void watchDevices(std::function<void()> changed,
                      const std::function<void(const QString&)>& problem) override;
    QString lastOpenProblem() const override { return m_lastOpenProblem; }
    QString portPath(const QByteArray& serialNumber) const override;

private:
    // Where an outer handle leads: inner is in the numbering of backend and means nothing to the
    // other backends.
    struct Route
    {
        UsbBackend* backend;
        Handle inner;
    };
    const Route* route(Handle handle) const;

    QList<UsbBackend*> m_backends;
    QHash<Handle, Route> m_routes;
    // Goes up by one with each successful open: 0x00C0FF01, then 0x00C0FF02. close does not give
    // numbers back.
    Handle m_nextHandle = 0x00C0FF01;
    QString m_lastOpenProblem;
};
