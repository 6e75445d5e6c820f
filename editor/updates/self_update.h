#pragma once

#include <QString>
#include <QStringList>

// Whether the editor at `programFile` may replace itself: only a copy the user
// installed (its folder writable, the program the user's own), and never
// with administrator rights. A package-managed editor (in /usr/bin, say) is
// updated by its package manager instead.
bool mayUpdateItself(const QString& programFile);

// Where the updater stages a release: a folder of the user's cache that the
// updater keeps closed to everybody else.
QString updateStagingFolder();

// Starts `program` with `arguments` on its own, as the user, and returns at
// once: empty when it started, else why not, as a sentence for the user (the
// program is missing, not a file, not executable, or what the system said).
QString startDetachedProgram(const QString& program, const QStringList& arguments);
