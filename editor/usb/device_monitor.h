#pragma once

#include <QString>

#include <functional>

// Tells when serial devices may have come or gone, so that the device list
// can follow them without being polled. What changed is not said: the
// caller lists the devices again.
class DeviceMonitor
{
public:
    virtual ~DeviceMonitor() = default;

    // From now on `changed` runs from the event loop after a device came or
    // went; it may run when nothing that is listed changed. Returns false
    // when the monitor cannot watch (the reason goes to `problem`).
    virtual bool start(std::function<void()> changed, QString& problem) = 0;
};
