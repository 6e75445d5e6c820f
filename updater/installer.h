#pragma once

#include <QString>

#include <functional>

// Puts the downloaded program in place of the installed one without ever
// leaving the user without an editor: the old program is kept as a backup,
// the new one is renamed into place and started; if the rename or the start
// fails, the backup is put back.
struct InstallResult
{
    bool installed = false;
    bool targetWasMissing = false;
    QString error;
};

InstallResult installRelease(const QString& download, const QString& target,
                             const std::function<bool(const QString&)>& start);
QString backupPath(const QString& target);
