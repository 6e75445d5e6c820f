#pragma once

#include <QString>

#include <optional>

// The order of release versions, shared by the editor's version check and the
// updater so that both agree on what is newer. A version is decimal numbers
// separated by single points ("1.8", "1.10", "0.1.0"); they are compared
// number by number from the left, and a part one version lacks counts as 0,
// so 1.8 and 1.8.0 are the same release and 1.10 comes after 1.9.9.
// Numbers of any length compare exactly.

// Negative, zero or positive as `a` is older than, the same as or newer than
// `b`; nothing when either is not a version (surrounding blanks are allowed).
std::optional<int> compareVersions(const QString& a, const QString& b);

// True when `text` is a version in the sense above.
bool isVersion(const QString& text);
