#pragma once

#include <QString>

#include <functional>

// The advisory lock that an update of an existing archive holds from the reading of the archive to
// the commit of its new content: a second update of the same archive, in this process or another,
// waits until the first has put its result in place and then reads that result. The lock is taken
// on the archive file itself; since the commit puts a new file under the archive's name, a lock that
// was granted on a file the name no longer stands for is given up and taken again on the new one.
class ArchiveUpdateLock
{
public:
    ArchiveUpdateLock() = default;
    ~ArchiveUpdateLock();
    ArchiveUpdateLock(const ArchiveUpdateLock &) = delete;
    ArchiveUpdateLock &operator=(const ArchiveUpdateLock &) = delete;

    // Waits for the lock of the regular file at path, asking cancelled between tries. True when the
    // lock is held, or when there is no regular file to lock (a new archive); false when the wait
    // was cancelled.
    bool acquire(const QString &path, const std::function<bool()> &cancelled);
    // A lock is held (the archive existed when it was taken).
    bool held() const { return fd >= 0; }
    void release();

private:
    int fd = -1;
};
