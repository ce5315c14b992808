#pragma once

#include "ifilearchivecallbackshandler.h"

#include <QDateTime>
#include <QString>

class FileArchive;

// Both functions answer ConflictProceed, ConflictSkip (declared with the callbacks' interface, whose
// settleExistingTarget is this resolution) or E_ABORT (the user cancelled: stop the extraction).

// Decides what an extraction does with an entry whose target exists, from the answers in
// ConflictChoices, asking the user through the worker when they do not settle it. target may be
// changed to a free name. Runs in the job's thread.
int resolveExtractConflict(FileArchive *worker, QString &target, const QDateTime &modifiedTime);

// The rename-existing mode alone: moves an existing file at target aside to a free name, asking
// about access when that fails.
int renameExistingTarget(FileArchive *worker, const QString &target);
