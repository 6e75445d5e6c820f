#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The folder a release waits in between its check and its installation.
// Only the user may write there, so nobody else can plant a file or a link
// at the staging path or swap the file after it was checked.
namespace Staging {

// Creates `folder` (mode 0700) if it is missing, and checks it: a folder, not
// a link, the user's own and closed to everybody else. An error text, or
// nothing when the folder is fit.
QString prepareFolder(const QString& folder);

// Makes `folder` the user's alone (mode 0700) whatever the umask: creates it
// and any missing folder above it so, and closes an existing one of the
// user's to others. An error text, or nothing when the folder is fit; a link,
// a file or another user's folder in its place is refused.
QString makePrivateFolder(const QString& folder);

// True when `path` is a regular file of the user's (not a link to one).
bool isOwnRegularFile(const QString& path);

// The bytes of `path`, up to `limit`, when it is a regular file of the user's
// that nobody else may write; nothing otherwise. A link, a named pipe or a
// device there is never followed or opened to read, so nothing waits on it.
std::optional<QByteArray> readPrivateFile(const QString& path, qint64 limit);

// Writes `bytes` to `path` as a new file of mode 0755. An earlier file of the
// user's is removed first; anything else there (a link, a folder, another
// user's file) is refused and left alone.
bool writeNewFile(const QString& path, const QByteArray& bytes, QString& error);

// The staged file's bytes, read without following a link, if it is a regular
// file of the user's of at most `limit` bytes.
std::optional<QByteArray> readOwnFile(const QString& path, qint64 limit, QString& error);

} // namespace Staging
