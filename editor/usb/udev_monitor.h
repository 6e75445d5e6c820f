#pragma once

#include "device_monitor.h"

#include <memory>

class QSocketNotifier;
struct udev;
struct udev_monitor;

// USB serial ports (the tty devices a USB-serial bridge makes) as udev
// announces them: its monitor's socket wakes the event loop when one is
// added or removed, so nothing is polled.
class UdevMonitor : public DeviceMonitor
{
public:
    UdevMonitor();
    ~UdevMonitor() override;
    UdevMonitor(const UdevMonitor&) = delete;
    UdevMonitor& operator=(const UdevMonitor&) = delete;

    bool start(std::function<void()> changed, QString& problem) override;

private:
    void takeEvents();

    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_changed;
};
