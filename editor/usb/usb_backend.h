#pragma once

#include "ft_status.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

// One FTDI device as the bus lists it.
struct UsbDeviceInfo
{
    QByteArray serialNumber;
    QByteArray description;
};

// What the link layer needs from a USB-serial driver. A backend hands out its
// own handles; a handle that was closed, or never opened, is answered with
// Ft::InvalidHandle. Every call returns at once: nothing here waits for data.
class UsbBackend
{
public:
    using Handle = std::uint32_t;

    virtual ~UsbBackend() = default;

    virtual FtStatus listDevices(QList<UsbDeviceInfo>& devices) = 0;
    virtual FtStatus open(const QByteArray& serialNumber, Handle& handle) = 0;
    virtual FtStatus close(Handle handle) = 0;
    virtual FtStatus setBaudRate(Handle handle, std::uint32_t baudRate) = 0;
    virtual FtStatus setDataCharacteristics(Handle handle, std::uint8_t wordLength,
                                            std::uint8_t stopBits, std::uint8_t parity) = 0;
    virtual FtStatus purge(Handle handle, std::uint32_t mask) = 0;
    virtual FtStatus queueStatus(Handle handle, std::uint32_t& queued) = 0;
    virtual FtStatus read(Handle handle, char* buffer, std::uint32_t count, std::uint32_t& got) = 0;
    virtual FtStatus write(Handle handle, const char* buffer, std::uint32_t count,
                           std::uint32_t& written) = 0;

    // Blocks until bytes are queued on the handle or `longest` has passed
    // (D2XX: an event notification). Backends that cannot be woken sleep.
    virtual void waitForData(Handle, std::chrono::microseconds longest)
    {
        std::this_thread::sleep_for(std::min(longest, std::chrono::microseconds(200)));
    }

    // How long the bridge may hold received bytes back before it sends them
    // on (FT_SetLatencyTimer, 1 to 255 ms). A backend that cannot set it
    // keeps what the device does.
    virtual FtStatus setLatencyTimer(Handle, std::uint8_t /*ms*/) { return Ft::Ok; }

    // `arrived` is called from the event loop when bytes come in on the
    // handle or the device goes away, until the handle is closed (D2XX: an
    // event notification). It may be called when nothing new is there. A
    // backend that cannot tell never calls it: its users look by themselves.
    virtual void setNotification(Handle, std::function<void()> /*arrived*/) {}

    // `changed` is called from the event loop whenever devices may have come
    // or gone (D2XX has no such call: here udev's monitor and a watch on the
    // named ports' folders), never by polling. A backend that cannot tell
    // never calls it. Problems go to the debug log through `problem`.
    virtual void watchDevices(std::function<void()> /*changed*/,
                              const std::function<void(const QString&)>& /*problem*/)
    {
    }

    // The file of the device's serial port, where it has one.
    virtual QString portPath(const QByteArray& /*serialNumber*/) const { return {}; }

    // Why the last open failed, when the user can do something about it
    // (missing access rights, a port held by another program). Empty otherwise.
    virtual QString lastOpenProblem() const { return {}; }
};
