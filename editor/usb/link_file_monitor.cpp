/*
 * Watches the folders around the given paths, because a port's link may not exist yet when
 * watching starts.
 */
#include "link_file_monitor.h"

#include <QDir>
#include <QFileInfo>

LinkFileMonitor::LinkFileMonitor(QStringList paths) : m_paths(std::move(paths)) {}

bool LinkFileMonitor::start(std::function<void()> changed, QString& problem)
{
    QStringList folders;
    for (const QString& path : std::as_const(m_paths)) {
        const QString folder = QFileInfo(path).absolutePath();
        // Ports that share a folder need one watch; a folder missing now is not watched later.
        if (!folders.contains(folder) && QDir(folder).exists())
            folders.append(folder);
    }
    if (folders.isEmpty())
        return true; // nothing to watch: no folder that could hold a port
    const QStringList refused = m_watcher.addPaths(folders);
    if (!refused.isEmpty())
        problem = QStringLiteral("cannot watch ") + refused.join(QStringLiteral(", "));
    // Connected even after a partial refusal, so the accepted folders still report.
    QObject::connect(&m_watcher, &QFileSystemWatcher::directoryChanged,
                     [changed = std::move(changed)] { changed(); });
    return refused.isEmpty();
}
