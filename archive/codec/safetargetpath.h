#pragma once

#include <QString>
#include <QStringList>

// Names from archives are never trusted. Every extraction target is built here, for the codec
// library's road and the "qz" road alike.

// The parts of an item path as they may be written: split on "/" and "\", every ":" replaced by
// "_" (so no drive prefix survives), empty and "." parts dropped, which also drops a leading "/".
// A ".." part, or a NUL character, refuses the whole path: refused is set and the list is empty.
QStringList cleanItemPathParts(const QString &itemPath, bool *refused = nullptr);

// The destination joined with the cleaned parts of itemPath, checked to lie under the destination
// (or to be the destination itself, for a path with no parts left, such as "."). Empty when the
// path is refused or the destination is empty. Relative destinations are taken from the working
// directory.
QString safeTargetPath(const QString &destination, const QString &itemPath);
// The same for parts already cleaned (and perhaps shortened) by the caller.
QString safeTargetPathFromParts(const QString &destination, const QStringList &parts);

// Whether path is the folder base or lies below it, by whole components.
bool isPathUnder(const QString &path, const QString &base);
