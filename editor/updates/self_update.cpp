#include "self_update.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

bool mayUpdateItself(const QString& programFile)
{
    const QFileInfo program(programFile);
    if (!QFileInfo(program.absolutePath()).isWritable())
        return false;
#ifdef Q_OS_UNIX
    if (::geteuid() == 0 || program.ownerId() != ::geteuid())
        return false;
#endif
    return true;
}

QString updateStagingFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("update"));
}
