#pragma once

#include <QString>

// Moves a file to the desktop's trash, and only there. Qt's own move takes
// the user's trash folder for granted on freedesktop systems: for a user
// without a data folder (~/.local/share) it put the trash's files/ and info/
// into the working folder and reported success. So the home trash is made
// first where it is missing, and where the file went is checked.
//
// Returns whether the file is in the trash; otherwise it stays where it
// was and `error` says why.
bool moveFileToTrash(const QString& path, QString* error);
