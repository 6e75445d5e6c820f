#pragma once

#include "device_monitor.h"

#include <QFileSystemWatcher>
#include <QStringList>

// Ports named by a path that comes and goes: the link korvo-pedal-sim keeps
// to its pseudo-terminal while it runs, or a port given by hand. The folders
// that hold them are watched (inotify on Linux), not polled.
class LinkFileMonitor : public DeviceMonitor
{
public:
    explicit LinkFileMonitor(QStringList paths);

    bool start(std::function<void()> changed, QString& problem) override;

private:
    QStringList m_paths;
    QFileSystemWatcher m_watcher;
};
