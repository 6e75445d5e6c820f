#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Puts the checked release in place of the installed editor in one step, so
// that a crash at any moment leaves the old editor or the new one, never
// none: the old program is kept as a hard-linked backup, the new one is
// written beside it and renamed over it, then started; if the start fails,
// the backup is renamed back.
struct InstallResult
{
    bool installed = false;
    QString error;
};

InstallResult installRelease(const QByteArray& program, const QString& target,
                             const std::function<bool(const QString&)>& start);
QString backupPath(const QString& target);
