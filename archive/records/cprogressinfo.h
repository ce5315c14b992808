#pragma once

#include <QMutex>
#include <QString>
#include <QTime>

#include <atomic>

// What a job is doing, for the progress dialog's label.
enum E_ArchiveOperation
{
    ArchiveOperationNone = 0,
    ArchiveOperationUnused = 1,
    ArchiveOperationCompressing = 2,
    ArchiveOperationScanning = 3,
    ArchiveOperationScanningUnused = 4,
    ArchiveOperationExtracting = 5,
    ArchiveOperationIdle = 6
};

// The progress, cancel and pause record that a running job shares with its progress dialog. The job
// thread writes the counters, the current file and the operation; the GUI thread writes the times,
// cancel and pause, and polls the rest. Owned by whoever runs the job.
class CProgressInfo
{
public:
    CProgressInfo() = default;
    CProgressInfo(const CProgressInfo &) = delete;
    CProgressInfo &operator=(const CProgressInfo &) = delete;

    // GUI thread only.
    QTime startTime;
    int elapsedMs = 0;

    std::atomic<quint64> completed{0};
    std::atomic<quint64> total{0};
    std::atomic<quint64> packedCompleted{0};
    std::atomic<quint64> expectedSize{0};

    QString currentFile() const;
    void setCurrentFile(const QString &path);

    std::atomic<bool> cancel{false};
    std::atomic<bool> pause{false};
    std::atomic<E_ArchiveOperation> operation{ArchiveOperationIdle};

private:
    mutable QMutex currentFileLock;
    QString currentFileText;
};
