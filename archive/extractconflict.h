#pragma once

#include <QDateTime>
#include <QString>

class FileArchive;

// Results of the two conflict functions, beside E_ABORT (the user cancelled: stop the extraction).
// Write the target: it is free, may be written over, or was changed to a free name.
constexpr int ConflictProceed = 0xFFF;
// Leave this entry; the existing file is untouched.
constexpr int ConflictSkip = 0xFF0;

// Decides what an extraction does with an entry whose target exists, from the answers in
// ConflictChoices, asking the user through the worker when they do not settle it. target may be
// changed to a free name. Runs in the job's thread.
int resolveExtractConflict(FileArchive *worker, QString &target, const QDateTime &modifiedTime);

// The rename-existing mode alone: moves an existing file at target aside to a free name, asking
// about access when that fails.
int renameExistingTarget(FileArchive *worker, const QString &target);
