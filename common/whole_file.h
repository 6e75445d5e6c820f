#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QSaveFile>
#include <QString>

#include <functional>
#include <optional>

// Files written whole or not at all, for the editor and the updater alike.
//
// The bytes go to a temporary file beside the target. Only once every byte
// has reached the file system (each write, the flush of Qt's buffer and the
// sync checked: a buffered write that hits a full disk fails only at the
// flush, and QSaveFile::commit() alone does not see that) does the file take
// the target's name. A failed write leaves the old file as it was and says
// why, in the system's words ("No space left on device").

// One file written in pieces: append() them, then commit().
class WholeFileWriter
{
public:
    explicit WholeFileWriter(const QString& path);

    // `permissions` are the new file's; without them an existing file's are
    // kept and a new file gets the usual ones.
    bool open(std::optional<QFileDevice::Permissions> permissions = std::nullopt);
    bool append(const QByteArray& bytes);
    // Puts the file in place; false, with the old file untouched, when any
    // step since open() failed.
    bool commit();
    // Why the last step failed.
    QString errorString() const { return m_error; }

private:
    bool fail(const QString& reason);

    QSaveFile m_file;
    QString m_error;
    bool m_failed = false;
};

namespace WholeFile {

// Replaces `path` with `bytes`; false, with the reason in `error`, when the
// write failed and the old file stayed.
bool write(const QString& path, const QByteArray& bytes, QString* error,
           std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// Writes `bytes` through `device` and flushes its buffer: true only when
// every byte reached the file.
bool writeAll(QFileDevice& device, const QByteArray& bytes);

// Creates a new file holding `bytes` at the first of nameAt(0), nameAt(1),
// ... that is free at the moment the finished file is linked there. It never
// replaces a file (another writer racing for the same name gets the next
// one), and nobody sees it half written. The path taken, or empty with the
// reason in `error`. All names lie in one folder.
QString create(const std::function<QString(int attempt)>& nameAt, const QByteArray& bytes,
               QString* error);

// How many names create() tries before it gives up.
constexpr int MaxAttempts = 1000;

} // namespace WholeFile
