#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include <atomic>

// The record that a FileDeleter shares with its progress dialog. The worker writes count and the
// current path; the dialog polls them and sets cancel when the user interrupts the job.
class DeleteProgress
{
public:
    DeleteProgress() = default;
    DeleteProgress(const DeleteProgress &) = delete;
    DeleteProgress &operator=(const DeleteProgress &) = delete;

    // Paths handled so far, deleted or skipped.
    std::atomic<int> count{0};
    std::atomic<bool> cancel{false};

    // A copy: the worker may change the path at any time.
    QString currentPath() const
    {
        QMutexLocker locker(&currentPathLock);
        return currentPathText;
    }

    void setCurrentPath(const QString &path)
    {
        QMutexLocker locker(&currentPathLock);
        currentPathText = path;
    }

private:
    mutable QMutex currentPathLock;
    QString currentPathText;
};
