#pragma once

#include "archiveformat.h"

#include <QString>
#include <QStringList>

// Splits a path that may run into an archive: returns the part up to the first component that is
// an existing regular file (the archive) and puts what follows it into innerPath. When no
// component is such a file, the whole path is returned and innerPath is empty.
QString splitArchivePath(const QString &path, QString &innerPath);

// The codec library lies beside the running module (links followed). Asked afresh on every call, so
// a library that appears while the program runs is seen at once.
bool isCodecLibraryAvailable();

// The format of a file, by its first bytes and then by its suffix. Only regular files take part:
// anything else (a FIFO, a socket, a device, a folder) and a file that cannot be read give false.
// Without the codec library only the program's own format is considered.
bool detectArchiveFormat(const QString &path, ArchiveFormat &out);
// Whether path is an archive of a format the program can handle now. Without the codec library only
// the suffix "qz" counts (exactly, without opening the file).
bool isArchive(const QString &path);
// As isArchive; out receives the record when detection ran and is left alone otherwise.
bool isArchiveWithFormat(const QString &path, ArchiveFormat &out);

// The folder to extract an archive into: the archive's folder, or a folder named after the archive
// (numbered when it exists and "AppendNumberToDirectory" is on).
QString suggestExtractDirectory(const QString &archivePath, bool ownFolder);
// The path of a new archive, without its extension, for the given sources in targetFolder.
QString suggestArchiveBaseName(const QStringList &sources, const QString &targetFolder);
// A free variant of path: the pattern ("_%1", "_tmp%1", "_backup%1", " (%1)") with %1 = 1, 2, ...
// inserted before the suffix. With onlyIfExists a free path comes back unchanged. Anything at a
// name, a dangling link included, makes it taken.
QString uniqueFileName(const QString &path, const QString &pattern, bool onlyIfExists);
// path without its last suffix (completeBaseName) or without everything after the first dot.
QString pathWithoutExtension(const QString &path, bool completeBaseName);
// path without a suffix that is the extension of any known format.
QString removeArchiveExtension(const QString &path);
// The part of the file name after its last dot.
QString fileSuffix(const QString &path);
// The suffix is exactly three decimal digits, as the volumes of a split archive have.
bool isVolumeSuffix(const QString &path);
