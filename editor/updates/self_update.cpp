/*
 * Decides whether the running copy can be replaced, names the folder for its replacement and
 * launches another program detached, turning each launch failure into a sentence.
 */
#include "self_update.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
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
    // Root is refused even for a program it owns, and a user is refused somebody else's program
    // even in a writable folder. On systems other than Unix the folder check alone decides.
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

QString startDetachedProgram(const QString& program, const QStringList& arguments)
{
    const QFileInfo info(program);
    const QString shown = QDir::toNativeSeparators(program);
    if (!info.exists())
        return QStringLiteral("The updater %1 is missing: reinstall the editor.").arg(shown);
    if (!info.isFile())
        return QStringLiteral("%1 is not a program file.").arg(shown);
    if (!info.isExecutable())
        return QStringLiteral("The updater %1 may not be run: it is not executable.").arg(shown);
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (process.startDetached())
        return {};
    // Both values go into one arg() call, so a "%2" inside the path is not taken for a
    // placeholder.
    return QStringLiteral("The system did not start %1 (%2).").arg(shown, process.errorString());
}
