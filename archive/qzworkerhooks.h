#pragma once

#include "qzjobhooks.h"

#include <QString>
#include <QtGlobal>

class FileArchive;

// Attaches a "qz" reader or writer to the job of a worker: existing targets are settled by the
// worker's conflict questions, progress goes to its progress record, and its cancel and pause are
// honoured. One object serves one job; it holds the job's counts, so jobs in different threads share
// nothing.
class QzWorkerHooks : public QzJobHooks
{
public:
    explicit QzWorkerHooks(FileArchive *worker);

    int settleExistingTarget(QString &target, const QDateTime &entryTime) override;
    bool acceptsTarget(const QString &target) override;
    bool extractProgress(qint64 bytes) override;
    bool compressProgress(qint64 bytes, const QString &file, quint64 packedBytes) override;

    // Extraction: the progress count before the next entry, and the target that entry was last
    // written to (after a conflict answer moved it, the new name).
    void beginEntry(quint64 completedBefore);
    QString acceptedTarget() const;

    // The source bytes read by all adds of the job.
    quint64 sourceBytes() const;
    void resetSourceBytes();

private:
    FileArchive *worker;
    quint64 extracted = 0;
    quint64 sourceByteCount = 0;
    QString target;
};
