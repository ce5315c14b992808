#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

// File names compare with regard to case on this platform.
constexpr Qt::CaseSensitivity pathCaseSensitivity = Qt::CaseSensitive;

// Remove one "/" or "\" at the start or the end of a non-empty path, in place.
void removeLeadingSeparator(QString &path);
void removeTrailingSeparator(QString &path);

// Listing hidden items sets the Hidden flag and clears Dirs; not listing them does the opposite.
void applyHiddenItemsFilter(QDir::Filters &filters, bool showHidden);

// The text of a symbolic link, whatever its length, as it stands (a relative link stays relative);
// false when path is no link or cannot be read.
bool readLinkText(const QByteArray &path, QByteArray &text);

// Absolute, with "." and ".." resolved and no trailing "/" (which would make lstat follow a link).
QString cleanAbsolutePath(const QString &path);

// Whether folder, an existing folder, holds path at any depth (path itself is not compared). Links
// do not hide the relation: the canonical paths are compared as well, with the nearest existing
// folder of path standing in for the part that does not exist yet.
bool isAncestorDirectory(const QString &folder, const QString &path);

// The current user may read path (and walk it, for a folder), access control lists included.
bool isReadablePath(const QString &path);

// The folders that hold the two paths lie on the same mounted file system. A path with nothing
// where its folder should be lies on none.
bool isSameStorage(const QString &pathA, const QString &pathB);

// Creates the folder part of path with its missing parents and returns it.
QString createParentPath(const QString &path);

// The lines of a text file without their ends; empty when it cannot be opened.
QStringList readTextLines(const QString &path);

// The size of a file in the program's units ("1.50 KB"), by the default locale.
QString formattedFileSize(const QString &path);
QString formattedSize(qint64 bytes);
// Turns the locale's unit names ("bytes", "KiB", "MiB", "GiB") into the program's translated ones.
void localizeSizeUnits(QString &text);
