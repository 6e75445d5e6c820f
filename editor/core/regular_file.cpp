#include "regular_file.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

bool openBuiltIn(QFile& file, const QString& path, QString* error)
{
    file.setFileName(path);
    if (file.open(QIODevice::ReadOnly))
        return true;
    *error = file.errorString();
    return false;
}

} // namespace

#ifdef Q_OS_UNIX

namespace {

QString notRegular(const QString& path, mode_t mode)
{
    const QString kind = S_ISFIFO(mode)                   ? QStringLiteral("a named pipe")
                         : S_ISCHR(mode) || S_ISBLK(mode) ? QStringLiteral("a device")
                         : S_ISSOCK(mode)                 ? QStringLiteral("a socket")
                         : S_ISDIR(mode)                  ? QStringLiteral("a folder")
                                                          : QStringLiteral("a special file");
    return QStringLiteral("%1 is %2, not a regular file").arg(shown(path), kind);
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

bool openRegularFile(QFile& file, const QString& path, QString* error)
{
    if (path.startsWith(QLatin1Char(':')))
        return openBuiltIn(file, path, error);
    const QByteArray name = QFile::encodeName(path);
    // The entry first, through any link: only a regular file is opened at all.
    struct stat entry
    {
    };
    if (::stat(name.constData(), &entry) != 0) {
        *error = systemError(errno);
        return false;
    }
    if (!S_ISREG(entry.st_mode)) {
        *error = notRegular(path, entry.st_mode);
        return false;
    }
    // Should the entry have been swapped for a pipe since, O_NONBLOCK keeps
    // the open from waiting, and the check of what was opened refuses it.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = systemError(errno);
        return false;
    }
    struct stat opened
    {
    };
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        *error = notRegular(path, opened.st_mode);
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.setFileName(path);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *error = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

#else

// Without POSIX file types: what is not a plain file is not opened.
bool openRegularFile(QFile& file, const QString& path, QString* error)
{
    const QFileInfo info(path);
    if (!path.startsWith(QLatin1Char(':')) && info.exists() && !info.isFile()) {
        *error = QStringLiteral("%1 is not a regular file").arg(shown(path));
        return false;
    }
    return openBuiltIn(file, path, error);
}

#endif
