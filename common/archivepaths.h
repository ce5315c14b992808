#pragma once

#include <QString>

// Splits a path that may run into an archive: returns the part up to the first component that is
// an existing regular file (the archive) and puts what follows it into innerPath. When no
// component is such a file, the whole path is returned and innerPath is empty.
QString splitArchivePath(const QString &path, QString &innerPath);
