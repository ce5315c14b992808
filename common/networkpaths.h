#pragma once

#include <QString>

// How a path string is read. Posix: "/" separates and "\" is an ordinary name character; there are no
// drives and no network (UNC) paths. Windows: "\" and "/" separate, drives and UNC paths exist.
enum class PathStyle
{
    Posix,
    Windows
};
constexpr PathStyle nativePathStyle = PathStyle::Posix;

// Edits path in place. Posix: runs of "/" become one. Windows: a bare drive "C:" gains its "\",
// doubled backslashes collapse (not at the start of a UNC path), and "/" becomes "\".
void normalizePath(QString &path, PathStyle style = nativePathStyle);

// A network path, "\\server\share..." after normalizePath; never in the Posix style.
bool isUncPath(const QString &path, PathStyle style = nativePathStyle);

// The root of the volume that holds path without its trailing separator. Posix: the mount point
// ("/" gives "", "/proc/self" gives "/proc"); Windows: "C:" for a drive path, "\\server\share" for a
// UNC path.
QString driveRootOf(const QString &path, PathStyle style = nativePathStyle);

// Network shares cannot be connected here: logs the server of the path and does nothing more.
void connectNetworkServer(const QString &path);
