#pragma once

#include <QDateTime>
#include <QString>

class Resources;

// The automatic backups in their folder: the name a new one takes, which
// files are backups this editor wrote, and which of those go once there are
// more than the editor keeps. Every program that writes backups (the editor,
// the command line) goes through here, so two of them at once never share a
// name and never prune what the other just wrote.
class BackupFiles
{
public:
    BackupFiles(QString folder, const Resources& resources);

    // A file name of the form the backups have: "<effect> yyyy-MM-dd HH-mm-ss.txt",
    // with " (2)", " (3)", ... before ".txt" when that name was taken.
    static bool isBackupName(const QString& fileName);

    // Writes `text` (a configuration, as Save writes it) as a new backup of
    // `effect` made at `time`, under the first free name. The name is taken
    // exclusively and the file is never seen half written. Its path, or empty
    // with the reason in `error`.
    QString write(const QString& effect, const QDateTime& time, const QString& text,
                  QString* error) const;

    // True when `path` is a backup as this editor writes them: a name of the
    // backups' form, naming the effect whose whole configuration the file
    // holds, byte for byte as the editor writes it. Junk or a user's file
    // under such a name is not one.
    bool isOwnBackup(const QString& path) const;

    // Leaves at most `kept` backups this editor wrote: the oldest by the
    // files' own modification time go (the date in a name is only a name: a
    // clock set back or a copied folder must not make the newest one look
    // old). `newest`, the one just written, always stays, and so does every
    // file that is not a backup of the editor's.
    void prune(int kept, const QString& newest) const;

    QString folder() const { return m_folder; }

private:
    QString m_folder;
    const Resources& m_resources;
};
