#include "staging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifdef Q_OS_UNIX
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
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n <= 0)
            break;
        written += n;
    }
    const bool ok = written == bytes.size() && ::fchmod(fd, 0755) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        ::unlink(name.constData());
        error = QStringLiteral("%1 could not be written").arg(shown(path));
    }
    return ok;
}

std::optional<QByteArray> readOwnFile(const QString& path, qint64 limit, QString& error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info
    {
    };
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        info.st_size > limit) {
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

bool isOwnRegularFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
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
