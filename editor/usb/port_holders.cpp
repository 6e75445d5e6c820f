/*
 * Finds the other processes that have a port open by walking /proc and comparing the device number
 * behind each open descriptor with that of the port. For a pseudo-terminal, a process that also
 * holds the master end is left out. The result is a snapshot: processes may come and go during the
 * walk, and one that cannot be read is passed over. describeHolders turns the list into text for
 * the user.
 */
#include "port_holders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Gives an empty name when the process has ended since it was found. trimmed drops the newline
// that ends comm.
QString programName(const QString& pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.read(64)).trimmed();
}

// Whether the process holds the master of pseudo-terminal `index`.
bool holdsMasterOf(const QString& fdFolder, const QString& pid, int index)
{
    const QDir fds(fdFolder);
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        // The link target is /dev/ptmx whichever pair the master belongs to, so the pair's number
        // has to come from fdinfo.
        if (QFile::symLinkTarget(fds.filePath(fd)) != QLatin1String("/dev/ptmx"))
            continue;
        QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid, fd));
        if (!info.open(QIODevice::ReadOnly))
            continue;
        static const QRegularExpression ttyIndex(QStringLiteral("tty-index:\\s*(\\d+)"));
        const auto match = ttyIndex.match(QString::fromLatin1(info.read(4096)));
        // A line "tty-index: 3" matches index 3, which is the master of /dev/pts/3.
        if (match.hasMatch() && match.captured(1).toInt() == index)
            return true;
    }
    return false;
}

} // namespace

QList<PortHolder> portHolders(const QString& path)
{
    QList<PortHolder> holders;
#ifdef Q_OS_LINUX
    struct stat port {};
    // stat follows links, so a link to a terminal is judged by the terminal itself. An empty path,
    // a missing file or anything but a character device has no holders.
    if (path.isEmpty() || ::stat(path.toLocal8Bit().constData(), &port) != 0 ||
        !S_ISCHR(port.st_mode))
        return holders;
    // /dev/pts/N: the process at its master end is the far side.
    static const QRegularExpression ptsPath(QStringLiteral("^/dev/pts/(\\d+)$"));
    // Links are resolved first: one that leads to /dev/pts/3 gives 3, while /dev/ttyUSB0 gives -1
    // and skips the master check.
    const auto pts = ptsPath.match(QFileInfo(path).canonicalFilePath());
    const int ptsIndex = pts.hasMatch() ? pts.captured(1).toInt() : -1;
    const QString self = QString::number(::getpid());
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        // /proc also holds folders that are not processes, such as sys, and this program may have
        // the port open itself.
        if (!numeric || pid == self)
            continue;
        const QString fdFolder = QStringLiteral("/proc/%1/fd").arg(pid);
        const QDir fds(fdFolder);
        bool holds = false;
        for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            struct stat target {};
            // Device numbers are compared rather than paths, so a port opened under another name
            // is found too.
            if (::stat(fds.filePath(fd).toLocal8Bit().constData(), &target) == 0 &&
                S_ISCHR(target.st_mode) && target.st_rdev == port.st_rdev) {
                holds = true;
                break;
            }
        }
        if (!holds || (ptsIndex >= 0 && holdsMasterOf(fdFolder, pid, ptsIndex)))
            continue;
        // Reached once per process, however many of its descriptors lead to the port.
        holders.append({pid.toLongLong(), programName(pid)});
    }
#else
    Q_UNUSED(path)
#endif
    return holders;
}

QString describeHolders(const QList<PortHolder>& holders)
{
    QStringList names;
    for (const PortHolder& holder : holders)
        names << QStringLiteral("%1 (process %2)").arg(holder.program).arg(holder.pid);
    return names.join(QStringLiteral(", "));
}
