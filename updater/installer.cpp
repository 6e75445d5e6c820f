/*
 * Swaps the installed program for a new one and undoes the swap if the new one will not start.
 * installRelease first has keepBackup save an existing target under the backup name, then writes
 * the new bytes, then calls the caller's start function. An existing target is not touched until
 * its backup exists. After a successful start the backup stays in place until a later run replaces
 * it.
 */
#include "installer.h"

#include "staging.h"
#include "whole_file.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

bool exists(const QString& path)
{
    // QFileInfo::exists follows links, so a link to a missing file reads as absent; isSymLink
    // makes such a name count as taken.
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

// The installed program under a second name, without copying it where the
// file system allows.
bool keepBackup(const QString& target, const QString& backup)
{
    if (exists(backup) && (!Staging::isOwnRegularFile(backup) || !QFile::remove(backup)))
        return false;
#ifdef Q_OS_UNIX
    // A hard link fails if its name is taken, which is why an earlier backup is removed first.
    if (::link(QFile::encodeName(target).constData(), QFile::encodeName(backup).constData()) == 0)
        return true;
#endif
    // A copy, written whole: a cut-off copy would be put back as the editor
    // should the new one not start.
    QFile program(target);
    if (!program.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = program.readAll();
    QString error;
    // readAll returns what it got even when reading broke off, so the error state decides whether
    // the bytes are complete.
    return program.error() == QFileDevice::NoError &&
           WholeFile::write(backup, bytes, &error, program.permissions());
}

} // namespace

QString backupPath(const QString& target)
{
    return target + QStringLiteral(".previous");
}

InstallResult installRelease(const QByteArray& program, const QString& target,
                             const std::function<bool(const QString&)>& start)
{
    InstallResult result;
    const bool hadProgram = exists(target);
    if (hadProgram && !Staging::isOwnRegularFile(target)) {
        result.error = QStringLiteral("%1 is not a program file of yours").arg(target);
        return result;
    }
    const QString backup = backupPath(target);
    if (hadProgram && !keepBackup(target, backup)) {
        result.error = QStringLiteral("the installed program could not be kept as %1").arg(backup);
        return result;
    }

    // Written beside the target and renamed over it once every byte is on disk.
    QString error;
    if (!WholeFile::write(target, program, &error,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                              QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                              QFile::ExeOther)) {
        result.error = QStringLiteral("the new program could not be written: ") + error +
                       QStringLiteral("; the installed program is unchanged");
        return result;
    }
    if (!start(target)) {
        std::error_code failed;
        if (hadProgram)
            std::filesystem::rename(backup.toStdU16String(), target.toStdU16String(), failed);
        else
            QFile::remove(target);
        // `failed` also stays clear when no rename was tried, hence the test of hadProgram.
        result.error = hadProgram && !failed
                           ? QStringLiteral("the new program did not start; the previous program "
                                            "was put back")
                           : QStringLiteral("the new program did not start");
        return result;
    }
    result.installed = true;
    return result;
}
