#include "preset_folder_watcher.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

PresetFolderWatcher::PresetFolderWatcher(QObject* parent) : QObject(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(Settle);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle,
            qOverload<>(&QTimer::start));
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(&m_settle, &QTimer::timeout, this, [this] {
        refresh();
        emit changed();
    });
}

void PresetFolderWatcher::watch(const QStringList& folders)
{
    m_folders = folders;
    refresh();
}

void PresetFolderWatcher::refresh()
{
    // The watcher drops what was removed; what is there now is watched anew.
    QStringList paths;
    for (const QString& folder : m_folders) {
        const QDir dir(folder);
        if (dir.exists()) {
            paths << dir.absolutePath();
            // Regular files only: a link would have the watch follow it to a
            // device or a file elsewhere, and every write to /dev/null by any
            // program would rebuild the list. Links come and go with the folder.
            for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
                if (file.isFile() && !file.isSymLink())
                    paths << file.absoluteFilePath();
            }
        } else if (QDir parent = QFileInfo(dir.absolutePath()).dir(); parent.exists()) {
            paths << parent.absolutePath();
        }
    }
    const QSet<QString> wanted(paths.cbegin(), paths.cend());
    const QStringList watched = m_watcher.files() + m_watcher.directories();
    QStringList stale;
    for (const QString& path : watched)
        if (!wanted.contains(path))
            stale << path;
    if (!stale.isEmpty())
        m_watcher.removePaths(stale);
    const QSet<QString> kept(watched.cbegin(), watched.cend());
    QStringList fresh;
    for (const QString& path : wanted)
        if (!kept.contains(path))
            fresh << path;
    if (!fresh.isEmpty())
        m_watcher.addPaths(fresh);
}
