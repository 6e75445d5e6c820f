#include "staging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Staging {

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

#ifdef Q_OS_UNIX

namespace {

// Makes `folder` and each missing folder above it for the user alone, whatever
// the umask: a folder on the way left open to all could be swapped by another
// user. Folders that were there already are left as they are.
bool makeOwnFolders(const QString& folder)
{
    QStringList missing;
    for (QString at = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
         !QFileInfo::exists(at) && !QFileInfo(at).isSymLink();) {
        missing.prepend(at);
        const QString above = QFileInfo(at).absolutePath();
        if (above == at)
            break;
        at = above;
    }
    for (const QString& path : missing) {
        const QByteArray name = QFile::encodeName(path);
        // The umask can only take bits from 0700; chmod gives the user's back.
        if (::mkdir(name.constData(), 0700) != 0 || ::chmod(name.constData(), 0700) != 0)
            return false;
    }
    return true;
}

} // namespace

QString makePrivateFolder(const QString& folder)
{
    if (!makeOwnFolders(folder))
        return QStringLiteral("the folder %1 could not be made").arg(shown(folder));
    const QByteArray name = QFile::encodeName(folder);
    struct stat info
    {
    };
    if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a folder").arg(shown(folder));
    if (info.st_uid != ::geteuid())
        return QStringLiteral("the folder %1 belongs to another user").arg(shown(folder));
    if ((info.st_mode & 07777) != 0700 && ::chmod(name.constData(), 0700) != 0)
        return QStringLiteral("the folder %1 could not be closed to other users")
            .arg(shown(folder));
    return {};
}

QString prepareFolder(const QString& folder)
{
    if (!makeOwnFolders(folder))
        return QStringLiteral("the folder %1 could not be made").arg(shown(folder));
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a folder").arg(shown(folder));
    if (info.st_uid != ::geteuid())
        return QStringLiteral("the folder %1 belongs to another user").arg(shown(folder));
    if (info.st_mode & (S_IRWXG | S_IRWXO))
        return QStringLiteral("the folder %1 is open to other users").arg(shown(folder));
    return {};
}

bool isOwnRegularFile(const QString& path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_uid == ::geteuid();
}

bool writeNewFile(const QString& path, const QByteArray& bytes, QString& error)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info
    {
    };
    if (::lstat(name.constData(), &info) == 0) {
        if (!isOwnRegularFile(path) || ::unlink(name.constData()) != 0) {
            error = QStringLiteral("%1 is in the way and is not a file of yours").arg(shown(path));
            return false;
        }
    }
    // O_EXCL: a file or link that appears meanwhile makes this fail, never followed.
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0) {
        error = QStringLiteral("%1 could not be created").arg(shown(path));
        return false;
    }
    // What went wrong is said in the system's words ("No space left on device").
    int why = 0;
    for (qint64 written = 0; written < bytes.size() && !why;) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n > 0)
            written += n;
        else if (n == 0 || errno != EINTR)
            why = n == 0 ? ENOSPC : errno;
    }
    if (!why && (::fchmod(fd, 0755) != 0 || ::fsync(fd) != 0))
        why = errno;
    if (::close(fd) != 0 && !why)
        why = errno;
    if (why) {
        ::unlink(name.constData());
        error = QStringLiteral("%1 could not be written: %2")
                    .arg(shown(path), QString::fromLocal8Bit(std::strerror(why)));
    }
    return why == 0;
}

namespace {

// Opens `path` to read without following a link and without waiting on a
// named pipe; -1 unless it is a regular file of the user's. `info` receives
// what was opened.
int openOwnRegularFile(const QString& path, struct stat& info)
{
    // The entry first: anything but a regular file of the user's is not opened
    // at all. Should it be swapped meanwhile, the check of what was opened
    // refuses it, and O_NONBLOCK keeps the open itself from waiting.
    if (!isOwnRegularFile(path))
        return -1;
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

std::optional<QByteArray> readPrivateFile(const QString& path, qint64 limit)
{
    struct stat info
    {
    };
    const int fd = openOwnRegularFile(path, info);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    // Whatever others could have written there is not the user's word.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    return file.read(limit);
}

std::optional<QByteArray> readOwnFile(const QString& path, qint64 limit, QString& error)
{
    struct stat info
    {
    };
    const int fd = openOwnRegularFile(path, info);
    if (fd < 0 || info.st_size > limit) {
        if (fd >= 0)
            ::close(fd);
        error = QStringLiteral("%1 is not the file that was downloaded").arg(shown(path));
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error = QStringLiteral("%1 could not be read").arg(shown(path));
        return std::nullopt;
    }
    return file.read(limit + 1);
}

#else

// Without POSIX ownership the folder is trusted to be the user's profile.
QString prepareFolder(const QString& folder)
{
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink())
        return QStringLiteral("%1 is not a folder").arg(shown(folder));
    return {};
}

QString makePrivateFolder(const QString& folder)
{
    return prepareFolder(folder);
}

bool isOwnRegularFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

std::optional<QByteArray> readPrivateFile(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!isOwnRegularFile(path) || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.read(limit);
}

bool writeNewFile(const QString& path, const QByteArray& bytes, QString& error)
{
    if (QFileInfo(path).exists() && (!isOwnRegularFile(path) || !QFile::remove(path))) {
        error = QStringLiteral("%1 is in the way and is not a file of yours").arg(shown(path));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        file.write(bytes) != bytes.size()) {
        file.remove();
        error = QStringLiteral("%1 could not be written").arg(shown(path));
        return false;
    }
    return true;
}

std::optional<QByteArray> readOwnFile(const QString& path, qint64 limit, QString& error)
{
    QFile file(path);
    if (!isOwnRegularFile(path) || !file.open(QIODevice::ReadOnly) || file.size() > limit) {
        error = QStringLiteral("%1 is not the file that was downloaded").arg(shown(path));
        return std::nullopt;
    }
    return file.read(limit + 1);
}

#endif

} // namespace Staging
