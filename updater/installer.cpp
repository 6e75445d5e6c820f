#include "installer.h"

#include <QFile>

QString backupPath(const QString& target)
{
    return target + QStringLiteral(".previous");
}

InstallResult installRelease(const QString& download, const QString& target,
                             const std::function<bool(const QString&)>& start)
{
    InstallResult result;
    QFile::setPermissions(download, QFile::permissions(download) | QFile::ExeOwner |
                                        QFile::ExeGroup | QFile::ExeOther);
    const QString backup = backupPath(target);
    result.targetWasMissing = !QFile::exists(target);
    if (!result.targetWasMissing) {
        QFile::remove(backup);
        if (!QFile::rename(target, backup)) {
            result.error = QStringLiteral("the installed program could not be set aside");
            return result;
        }
    }
    auto restore = [&](const QString& why) {
        QFile::remove(target);
        if (!result.targetWasMissing)
            QFile::rename(backup, target);
        result.error = why + QStringLiteral("; the previous program was put back");
        return result;
    };
    if (!QFile::rename(download, target))
        return restore(QStringLiteral("the new program could not be moved into place"));
    if (!start(target))
        return restore(QStringLiteral("the new program did not start"));
    result.installed = true;
    return result;
}
