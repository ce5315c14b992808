#pragma once

#include <QString>
#include <QVector>

#include <sys/types.h>

// One entry of a folder as the copy engine and its dialog see it: by lstat, links never followed.
struct DirectoryEntry
{
    QString name;
    // The file type bits of st_mode (S_IFDIR, S_IFLNK, S_IFREG, ...).
    mode_t type = 0;
    // For regular files, when sizes were asked for; 0 otherwise.
    qint64 size = 0;

    bool isDirectory() const;
    bool isLink() const;
};

// The entries of a folder, hidden ones included, "." and ".." not, sorted by name, in one pass over
// the folder. False, with no entries, when the folder cannot be listed.
bool listDirectory(const QString &folder, QVector<DirectoryEntry> &entries, bool withSizes);

// folder + "/" + name, without a doubled "/" after the root.
QString joinPath(const QString &folder, const QString &name);
