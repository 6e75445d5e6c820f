#include "whole_file.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}
#endif

// Makes the file's bytes durable: a file system that delays its writes (a
// network share, a disk that fails) reports its error here.
bool syncToDisk(QFileDevice& file, QString* error)
{
#ifdef Q_OS_UNIX
    // Where syncing is not supported there is nothing more to learn.
    if (::fsync(file.handle()) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
        *error = systemError(errno);
        return false;
    }
#else
    (void)file;
    (void)error;
#endif
    return true;
}

#ifdef Q_OS_UNIX
// Gives `from` the further name `to` unless something has that name: 0, or
// the system's error (EEXIST when the name is taken).
int linkIfFree(const QByteArray& from, const QByteArray& to, bool* moved)
{
    *moved = false;
    if (::link(from.constData(), to.constData()) == 0)
        return 0;
    if (errno == EEXIST)
        return EEXIST;
#ifdef RENAME_NOREPLACE
    // A file system without hard links (FAT on a memory stick) may still move
    // a file to a name only while the name is free.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        *moved = true;
        return 0;
    }
#endif
    return errno;
}

// The permissions an ordinary new file gets (0666 less the umask).
mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}
#endif

} // namespace

WholeFileWriter::WholeFileWriter(const QString& path) : m_file(path) {}

bool WholeFileWriter::fail(const QString& reason)
{
    m_failed = true;
    m_error = reason;
    if (m_file.isOpen())
        m_file.cancelWriting(); // the temporary file goes; the old one stays
    return false;
}

bool WholeFileWriter::open(std::optional<QFileDevice::Permissions> permissions)
{
    if (!m_file.open(QIODevice::WriteOnly))
        return fail(m_file.errorString());
    if (permissions && !m_file.setPermissions(*permissions))
        return fail(m_file.errorString());
    return true;
}

bool WholeFileWriter::append(const QByteArray& bytes)
{
    if (m_failed)
        return false;
    if (m_file.write(bytes) != bytes.size())
        return fail(m_file.errorString());
    return true;
}

bool WholeFileWriter::commit()
{
    if (m_failed)
        return false;
    if (!m_file.flush())
        return fail(m_file.errorString());
    QString reason;
    if (!syncToDisk(m_file, &reason))
        return fail(reason);
    if (!m_file.commit()) {
        m_failed = true;
        m_error = m_file.errorString();
        return false;
    }
    return true;
}

namespace WholeFile {

bool write(const QString& path, const QByteArray& bytes, QString* error,
           std::optional<QFileDevice::Permissions> permissions)
{
    WholeFileWriter file(path);
    if (file.open(permissions) && file.append(bytes) && file.commit())
        return true;
    *error = file.errorString();
    return false;
}

bool writeAll(QFileDevice& device, const QByteArray& bytes)
{
    return device.write(bytes) == bytes.size() && device.flush();
}

#ifdef Q_OS_UNIX

QString create(const std::function<QString(int attempt)>& nameAt, const QByteArray& bytes,
               QString* error)
{
    const QString first = nameAt(0);
    // Written in full under a name no reader takes for a file of its own, ...
    QTemporaryFile temp(QDir(QFileInfo(first).absolutePath()).filePath(".partial-XXXXXX"));
    if (!temp.open()) {
        *error = temp.errorString();
        return {};
    }
    if (::fchmod(temp.handle(), newFileMode()) != 0) {
        *error = systemError(errno);
        return {};
    }
    if (!writeAll(temp, bytes)) {
        *error = temp.errorString();
        return {};
    }
    if (!syncToDisk(temp, error))
        return {};
    // ... then given the first free name in one step.
    const QByteArray from = QFile::encodeName(temp.fileName());
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        const QString name = attempt == 0 ? first : nameAt(attempt);
        bool moved = false;
        const int failed = linkIfFree(from, QFile::encodeName(name), &moved);
        if (failed == EEXIST)
            continue;
        if (failed != 0) {
            *error = systemError(failed);
            return {};
        }
        temp.setAutoRemove(!moved);
        return name;
    }
    *error = QStringLiteral("no free name after %1 tries").arg(MaxAttempts);
    return {};
}

#else

// Without hard links: the name is still taken exclusively, then written.
QString create(const std::function<QString(int attempt)>& nameAt, const QByteArray& bytes,
               QString* error)
{
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        const QString name = nameAt(attempt);
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(name))
                continue;
            *error = file.errorString();
            return {};
        }
        if (!writeAll(file, bytes)) {
            *error = file.errorString();
            file.remove();
            return {};
        }
        return name;
    }
    *error = QStringLiteral("no free name after %1 tries").arg(MaxAttempts);
    return {};
}

#endif

} // namespace WholeFile
