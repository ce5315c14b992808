#pragma once

#include <QDateTime>
#include <QString>

// Answers of QzJobHooks::settleExistingTarget; the same values as the extraction conflict
// resolver's, so that a job can pass its answers through unchanged.
constexpr int QzTargetProceed = 0xFFF;
constexpr int QzTargetSkip = 0xFF0;

// What the "qz" reader and writer ask of the job that runs them: the conflict question for a
// target, the check that a target lies where it may be written, progress and cancel. The job's
// worker implements it; without hooks (a null pointer) targets are written over, nothing is
// reported and nothing cancels.
class QzJobHooks
{
public:
    virtual ~QzJobHooks();

    // Called before an entry's target is first opened. The target may be changed to another name
    // (a free one chosen by the user's answer). Answers QzTargetProceed, QzTargetSkip or E_ABORT.
    virtual int settleExistingTarget(QString &target, const QDateTime &entryTime);

    // The final target, after settleExistingTarget; false refuses to write it (the entry fails).
    virtual bool acceptsTarget(const QString &target);

    // `bytes` more bytes of the current entry were written to its target. False cancels the entry.
    virtual bool extractProgress(qint64 bytes);

    // A piece of `bytes` source bytes of `file` was compressed; `packedBytes` counts everything the
    // archive handle has written so far. False (a cancel, or a pause that ended by cancel) stops
    // the add.
    virtual bool compressProgress(qint64 bytes, const QString &file, quint64 packedBytes);
};
