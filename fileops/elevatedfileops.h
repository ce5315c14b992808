#pragma once

#include <QString>

// File functions for operations that may need administrator rights. When file operations run elevated
// (elevated mode is on, or the user answered "as administrator" for this item) each goes through a
// temporary FileClient to the administrator program; otherwise it runs its local twin.

bool isElevatedOperation();

bool elevatedCreateFile(const QString &path);
// Locally all missing levels; elevated only the last one (its parent must exist).
bool elevatedMkpath(const QString &path);
bool elevatedRemovePath(const QString &path, bool toRecycleBin);
// Paths that name the same existing file: true, nothing done. A missing source: false, errno ENOENT,
// the destination untouched. Locally one rename(2) over the destination (errno kept for the caller);
// elevated a rename that never replaces an existing destination.
bool elevatedReplaceFile(const QString &source, const QString &destination);
