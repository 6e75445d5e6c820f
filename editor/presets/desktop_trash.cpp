#include "desktop_trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
constexpr auto OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Makes `path` and the folders above it that are missing, each for its owner only.
bool makeOwnerOnlyPath(const QString& path)
{
    const QFileInfo folder(path);
    if (folder.isDir())
        return true;
    if (folder.exists() || !makeOwnerOnlyPath(folder.absolutePath()))
        return false;
    return QDir().mkdir(path) && QFile::setPermissions(path, OwnerOnly);
}

// The user's home trash, as the desktop names it: the data home's Trash, with
// files/ and info/, readable by the user alone.
bool makeHomeTrash(QString* error)
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString trash = QDir(dataHome).filePath(QStringLiteral("Trash"));
    for (const QString& folder : {trash + QStringLiteral("/files"), trash + QStringLiteral("/info")}) {
        if (!makeOwnerOnlyPath(folder)) {
            *error = QStringLiteral("the trash folder %1 could not be made").arg(folder);
            return false;
        }
    }
    return true;
}

// Whether `moved` lies in a desktop trash: <trash>/files/<name> with its
// <trash>/info/<name>.trashinfo, the trash being the home trash ("Trash") or
// one at the top of another volume (".Trash-<uid>", ".Trash/<uid>").
bool isInTrash(const QString& moved)
{
    const QFileInfo file(moved);
    QDir trash = file.dir();
    if (trash.dirName() != QLatin1String("files") || !trash.cdUp())
        return false;
    const QString name = trash.dirName();
    QDir above = trash;
    const bool named = name == QLatin1String("Trash") || name.startsWith(QLatin1String(".Trash-")) ||
                       (above.cdUp() && above.dirName() == QLatin1String(".Trash"));
    return named && trash.exists(QStringLiteral("info/") + file.fileName() +
                                 QStringLiteral(".trashinfo"));
}

// Undoes a move that did not land in a trash; leaves no empty folders it made.
void putBack(const QString& moved, const QString& path)
{
    QFile::rename(moved, path);
    QDir misplaced = QFileInfo(moved).dir();
    if (misplaced.cdUp()) {
        QFile::remove(misplaced.filePath(QStringLiteral("info/") + QFileInfo(moved).fileName() +
                                         QStringLiteral(".trashinfo")));
        misplaced.rmdir(QStringLiteral("files"));
        misplaced.rmdir(QStringLiteral("info"));
    }
}
#endif

} // namespace

bool moveFileToTrash(const QString& path, QString* error)
{
    QString trashProblem;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The home trash is where every file goes that its own volume's trash
    // does not take; without it a file on another volume may still go.
    makeHomeTrash(&trashProblem);
#endif
    QFile file(path);
    if (!file.moveToTrash()) {
        *error = trashProblem.isEmpty() ? file.errorString() : trashProblem;
        return false;
    }
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (!isInTrash(file.fileName())) {
        putBack(file.fileName(), path);
        *error = trashProblem.isEmpty() ? QStringLiteral("no trash folder took it") : trashProblem;
        return false;
    }
#endif
    return true;
}
