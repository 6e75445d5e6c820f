#pragma once

#include <QFile>
#include <QString>

// Opens a file that a user or an archive may have placed (a preset, a
// backup, a configuration, a WAV or upload file, a settings file) only if it
// is a regular file, or a link to one. A named pipe, a device or a socket is
// refused at once: it is never opened, so the window cannot hang in open()
// waiting for a writer and no device sees an open it did not expect.
//
// On success `file` is open for reading. Otherwise `error` says why, to
// follow "Error loading file: " and the like ("... is a named pipe, not a
// regular file"). Built-in data (paths starting with ':') opens as usual.
bool openRegularFile(QFile& file, const QString& path, QString* error);
