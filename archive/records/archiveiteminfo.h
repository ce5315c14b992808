#pragma once

#include <QDateTime>
#include <QString>

// One entry of an archive's item list.
struct ArchiveItemInfo
{
    // The entry's path inside the archive: "/" between components, no leading "/", no trailing "/".
    QString path;
    // Not filled by the listing; the archive model keeps a row's full path here.
    QString fullPath;
    // In an update: the file that replaces the entry.
    QString sourcePath;
    // Uncompressed size; 0 when unknown.
    quint64 size = 0;
    // Local time; invalid when unknown.
    QDateTime modified;
    // Carried by copies, read by nothing.
    QDateTime unusedTime;
    // The entry's index in the archive: the codec library's item index or the "qz" entry number.
    int index = 0;
    bool isDir = false;
    // The entry's attributes carry the hidden bit.
    bool hidden = false;
    // Carried by copies, read by nothing.
    bool unusedFlag = false;
    // In an update: the entry's new full path when it gets a new name.
    QString newName;
    // Carried by copies, read by nothing.
    int unusedNumber = 0;
    // In an update: the entry is replaced by sourcePath.
    bool replace = false;
};
