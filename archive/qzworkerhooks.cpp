/*
 * Ties the packing and unpacking of entries to a FileArchive worker: conflict answers become
 * target codes, and running byte counts go into the worker's progress record. beginEntry sets the
 * base count to which later extractProgress calls add, while the source count runs on until
 * resetSourceBytes. Without a worker, targets are accepted and the job goes on unreported.
 */
#include "qzworkerhooks.h"

#include "cprogressinfo.h"
#include "extractconflict.h"
#include "filearchive.h"

QzWorkerHooks::QzWorkerHooks(FileArchive *owner) : worker(owner)
{
}

int QzWorkerHooks::settleExistingTarget(QString &path, const QDateTime &entryTime)
{
    if (!worker)
        return QzTargetProceed;
    const int answer = resolveExtractConflict(worker, path, entryTime);
    if (answer == ConflictSkip)
        return QzTargetSkip;
    if (answer == ConflictProceed)
        return QzTargetProceed;
    // Answers other than skip and proceed reach the caller unchanged.
    return answer;
}

bool QzWorkerHooks::acceptsTarget(const QString &path)
{
    target = path;
    return true;
}

bool QzWorkerHooks::extractProgress(qint64 bytes)
{
    CProgressInfo *progress = worker ? worker->progressRecord() : nullptr;
    if (!progress)
        return true;
    // A negative count adds nothing: from 500, reports of 200 and -1 both leave 700.
    extracted += static_cast<quint64>(qMax<qint64>(bytes, 0));
    progress->operation = ArchiveOperationExtracting;
    progress->completed = extracted;
    // False tells the caller to stop; cancel is tested first, so a cancelled job does not enter
    // the wait.
    return !progress->cancel && worker->waitWhilePaused();
}

bool QzWorkerHooks::compressProgress(qint64 bytes, const QString &file, quint64 packedBytes)
{
    CProgressInfo *progress = worker ? worker->progressRecord() : nullptr;
    if (progress) {
        progress->operation = ArchiveOperationCompressing;
        progress->setCurrentFile(file);
        // A paused job holds its figures: the piece is counted only once the pause has ended, so a
        // pause pressed before the first report leaves the job at 0.
        if (progress->cancel || !worker->waitWhilePaused() || progress->cancel)
            return false;
    }
    sourceByteCount += static_cast<quint64>(qMax<qint64>(bytes, 0));
    if (!progress)
        return true;
    progress->completed = sourceByteCount;
    progress->packedCompleted = packedBytes;
    return true;
}

void QzWorkerHooks::beginEntry(quint64 completedBefore)
{
    extracted = completedBefore;
    // Emptied so that a skipped entry does not show its predecessor's target.
    target.clear();
}

QString QzWorkerHooks::acceptedTarget() const
{
    return target;
}

quint64 QzWorkerHooks::sourceBytes() const
{
    return sourceByteCount;
}

void QzWorkerHooks::resetSourceBytes()
{
    sourceByteCount = 0;
}
