#pragma once

#include <QString>

// Where a new name is to be used: a file or folder on disk, or an entry inside an archive.
enum class FileNameUse
{
    Folder,
    ArchiveEntry
};

// A name that a rename or a new folder may take as it stands. Every use refuses an empty name, "."
// and "..", and a name that holds "/" or NUL: each would land somewhere else than beside the old name.
// An archive entry also refuses \ * : ? " < > |, so that it keeps its name when it is extracted on any
// system; on disk these are ordinary name characters here.
bool isValidFileName(const QString &name, FileNameUse use);
