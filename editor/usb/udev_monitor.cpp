#include "udev_monitor.h"

#include <QSocketNotifier>

#include <libudev.h>

#include <cstring>

UdevMonitor::UdevMonitor() = default;

UdevMonitor::~UdevMonitor()
{
    m_notifier.reset();
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

bool UdevMonitor::start(std::function<void()> changed, QString& problem)
{
    m_changed = std::move(changed);
    m_udev = udev_new();
    if (!m_udev) {
        problem = QStringLiteral("udev is not available");
        return false;
    }
    // Events as udev passes them on, after its rules ran: the port's name
    // and rights are in place when the editor hears of it.
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "tty", nullptr) < 0 ||
        udev_monitor_enable_receiving(m_monitor) < 0) {
        problem = QStringLiteral("udev's device monitor cannot be opened");
        return false;
    }
    m_notifier =
        std::make_unique<QSocketNotifier>(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { takeEvents(); });
    return true;
}

void UdevMonitor::takeEvents()
{
    // The socket does not block: every event waiting is taken, then one call.
    bool cameOrWent = false;
    while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
        const char* action = udev_device_get_action(device);
        if (action && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0))
            cameOrWent = true;
        udev_device_unref(device);
    }
    if (cameOrWent && m_changed)
        m_changed();
}
