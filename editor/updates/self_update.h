#pragma once

#include <QString>

// Whether the editor at `programFile` may replace itself: only a copy the user
// installed (its folder writable, the program the user's own), and never
// with administrator rights. A package-managed editor (in /usr/bin, say) is
// updated by its package manager instead.
bool mayUpdateItself(const QString& programFile);

// Where the updater stages a release: a folder of the user's cache that the
// updater keeps closed to everybody else.
QString updateStagingFolder();
