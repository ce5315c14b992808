/*
 * Turns successive snapshots of a job's counters into the texts and bar position of a progress
 * display. Each refresh passes the previous figures back in, so elapsed time adds up and a text
 * that is not recomputed carries over. Speed is the average since scanning ended, and the
 * remaining time follows from it. The clock stays outside the step, which only receives a time
 * difference.
 */
#include "progressfigures.h"

#include "pathutils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// 359999 seconds, the largest time that fits two-digit hours.
constexpr qint64 longestShownSeconds = 99 * 3600 + 59 * 60 + 59;
// The forecast from the ratio needs this much job time first: early ratios mislead.
constexpr qint64 forecastAfterMs = 10000;

std::function<qint64()> &replacedClock()
{
    static std::function<qint64()> clock;
    return clock;
}

QString dash()
{
    return QStringLiteral("-");
}

} // namespace

ProgressSnapshot ProgressSnapshot::of(const CProgressInfo &info)
{
    ProgressSnapshot snapshot;
    snapshot.completed = info.completed;
    snapshot.total = info.total;
    snapshot.packedCompleted = info.packedCompleted;
    snapshot.expectedSize = info.expectedSize;
    snapshot.operation = info.operation;
    return snapshot;
}

QString progressDurationText(qint64 seconds)
{
    // 3725 gives 01:02:05: 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5. A negative time shows
    // as 00:00:00.
    seconds = qBound<qint64>(0, seconds, longestShownSeconds);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString progressSizeText(quint64 bytes)
{
    // The formatter takes a signed number, so a larger count is capped first; otherwise it would
    // turn negative.
    QString text =
        QLocale().formattedDataSize(qint64(qMin<quint64>(bytes, quint64(std::numeric_limits<qint64>::max()))),
                                    2, QLocale::DataSizeIecFormat);
    localizeSizeUnits(text);
    return text;
}

ProgressFigures nextProgressFigures(const ProgressFigures &previous, const ProgressSnapshot &snapshot,
                                    qint64 stepMs, bool frozen)
{
    ProgressFigures figures = previous;
    if (!frozen) {
        // A negative step counts as zero, so elapsed time never runs backwards.
        figures.elapsedMs += qMax<qint64>(0, stepMs);
        if (snapshot.operation == ArchiveOperationScanning)
            figures.scanMs = figures.elapsedMs;
        figures.elapsed = progressDurationText(figures.elapsedMs / 1000);

        if (snapshot.operation == ArchiveOperationScanning) {
            figures.speed = figures.expectedSize = figures.compressRate = figures.compressed =
                figures.processed = figures.total = figures.remain = dash();
        } else {
            figures.total = progressSizeText(snapshot.total);
            figures.processed = progressSizeText(snapshot.completed);

            // Measured from the end of scanning, which moves no data.
            const qint64 measuredMs = figures.elapsedMs - figures.scanMs;
            // With 12000 ms elapsed, 2000 ms of them scanning, and 52428800 bytes done, this is
            // 52428800 * 1000 / 10000 = 5242880 bytes per second.
            const double speed = figures.elapsedMs == 0 || measuredMs <= 0
                                     ? 0.0
                                     : double(snapshot.completed) * 1000.0 / double(measuredMs);
            // 9.0e18 lies just below the largest qint64, which keeps the conversion from double
            // defined.
            QString speedText =
                QLocale().formattedDataSize(qint64(std::min(speed, 9.0e18)), 2, QLocale::DataSizeIecFormat) +
                QCoreApplication::translate("ArchiveProgressDlg", "/s");
            localizeSizeUnits(speedText);
            figures.speed = speedText;

            // The second test keeps the unsigned subtraction below from wrapping. When either test
            // fails, the previous remaining time stays.
            if (speed > 0 && snapshot.total >= snapshot.completed) {
                // A tiny speed gives an absurd number of seconds: bound it before it becomes a time.
                const double seconds = double(snapshot.total - snapshot.completed) / speed;
                figures.remain = progressDurationText(
                    seconds >= double(longestShownSeconds) ? longestShownSeconds : qint64(seconds));
            }

            figures.compressed = progressSizeText(snapshot.packedCompleted);

            const bool hasRatio = snapshot.packedCompleted > 0 && snapshot.completed > 0;
            const double ratio =
                hasRatio ? double(snapshot.packedCompleted) / double(snapshot.completed) : 0.0;
            figures.compressRate =
                hasRatio ? QString::number(qRound64(ratio * 100.0)) + QLatin1Char('%') : dash();

            // Without a reported size, a total of 1000 bytes at a ratio of 0.4 forecasts 400.
            // Until a forecast is allowed, the earlier text stays.
            if (snapshot.expectedSize != 0)
                figures.expectedSize = progressSizeText(snapshot.expectedSize);
            else if (figures.elapsedMs > forecastAfterMs && ratio > 0)
                figures.expectedSize = progressSizeText(quint64(double(snapshot.total) * ratio));
        }
    }

    // The bar is updated even when frozen, so a finished job can still reach its last position.
    if (figures.barMaximum == 0 && snapshot.operation != ArchiveOperationNone)
        figures.barMaximum = 100;
    if (snapshot.total != 0) {
        const double percent = double(snapshot.completed) * 100.0 / double(snapshot.total);
        figures.barValue = int(std::min(percent, 100.0));
    }
    return figures;
}

qint64 progressClockMs()
{
    if (const std::function<qint64()> &clock = replacedClock())
        return clock();
    static QElapsedTimer timer;
    // Started by the first call, so readings count from then; only differences between them carry
    // meaning.
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

void setProgressClock(std::function<qint64()> clock)
{
    replacedClock() = std::move(clock);
}
