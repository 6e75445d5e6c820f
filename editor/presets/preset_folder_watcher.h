#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>

// Tells once when anything changes in some folders: a file added, removed,
// renamed or rewritten (a regular file: what a link leads to is not
// watched). A burst of changes (a save writes a temporary file, then renames
// it) comes out as one `changed`. A folder that does not exist yet is watched
// through its parent until it appears.
class PresetFolderWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds Settle{150};

    explicit PresetFolderWatcher(QObject* parent = nullptr);

    void watch(const QStringList& folders);
    // Watches the files now in the folders too (call after each re-scan).
    void refresh();

signals:
    void changed();

private:
    QStringList m_folders;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
};
