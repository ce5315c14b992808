#pragma once

#include "cprogressinfo.h"

#include <QString>

#include <functional>

// The figures that the archive progress dialog shows, and the step that moves them on from one
// refresh to the next. The step is a pure function, so the figures can be checked without a job.

// What a refresh reads of the job's record.
struct ProgressSnapshot
{
    quint64 completed = 0;
    quint64 total = 0;
    quint64 packedCompleted = 0;
    quint64 expectedSize = 0;
    E_ArchiveOperation operation = ArchiveOperationIdle;

    static ProgressSnapshot of(const CProgressInfo &info);
};

struct ProgressFigures
{
    // Time counted while the job ran unpaused, and that time at the last refresh during scanning.
    qint64 elapsedMs = 0;
    qint64 scanMs = 0;

    QString elapsed;
    QString remain;
    QString processed;
    QString total;
    QString compressed;
    QString expectedSize;
    QString speed;
    QString compressRate;

    // 0 while the job has not reported its first operation: the bar is busy.
    int barMaximum = 0;
    int barValue = 0;
};

// Moves the figures on by stepMs of job time. frozen (the job has finished or is paused) counts no
// time and leaves every figure but the bar as it was.
ProgressFigures nextProgressFigures(const ProgressFigures &previous, const ProgressSnapshot &snapshot,
                                    qint64 stepMs, bool frozen);

// "hh:mm:ss"; hours go on past a day, and a time beyond 99:59:59 shows as that.
QString progressDurationText(qint64 seconds);
// A size as the program writes it ("1.50 KB").
QString progressSizeText(quint64 bytes);

// The dialog's clock in milliseconds: a monotonic timer, replaceable for tests (an empty function
// restores it).
qint64 progressClockMs();
void setProgressClock(std::function<qint64()> clock);
