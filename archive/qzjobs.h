#pragma once

#include "compressparams.h"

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
