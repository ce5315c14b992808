#pragma once

#include "archiveiteminfo.h"
#include "compressparams.h"
#include "qzentrycopy.h"

#include <QList>
#include <QString>

class FileArchive;
class QzWorkerHooks;

// Adds the job's files, in order, to the "qz" archive at archivePath: a new archive (in volumes when
// the job has a volume size) or, when the file exists, an append to it, which never splits. Entries
// are always compressed at level 6. Errors are reported through the owner, and a source that cannot
// be read marks its job failed while its entry is kept without data. On a failure the answer is false,
// and a new archive leaves no file behind. Relative sources and base folder are taken from the current
// folder, and "." and ".." are resolved by text (links are not followed), before the names are cut.
bool qzCreateOrAppend(const QString &archivePath, const CompressParams &params, FileArchive *owner,
                      QzWorkerHooks *hooks);

// Copies the entries of `items` (the archive's entries that stay) whose replace flag is clear, in list
// order and under their new names, from the one-file archive at archivePath into a new "_tmp" file
// beside it; encrypted entries keep their offsets. The answer is the new file's path, archivePath
// itself when there is no archive yet, or "" on a failure, which leaves no new file behind.
QString qzRemoveEntries(const QString &archivePath, const QList<ArchiveItemInfo> &items,
                        QzCopyOutcome *outcome = nullptr);

// The update of an existing archive: the kept entries are copied into a new "_tmp" file, then the
// files of the job and the sources of replaced entries are added to it. The answer is the new file's
// path ("" on a failure, when no new file remains); the old archive is never written.
QString qzUpdateArchive(CompressParams &params, const QList<ArchiveItemInfo> &items, FileArchive *owner,
                        QzWorkerHooks *hooks);
