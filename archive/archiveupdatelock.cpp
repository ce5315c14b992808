#include "archiveupdatelock.h"

#include "systemutils.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int retryMs = 20;

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

ArchiveUpdateLock::~ArchiveUpdateLock()
{
    release();
}

void ArchiveUpdateLock::release()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool ArchiveUpdateLock::acquire(const QString &path, const std::function<bool()> &cancelled)
{
    release();
    const QByteArray name = QFile::encodeName(path);
    for (;;) {
        struct stat named;
        // Only a regular file is opened: opening a pipe for reading would wait for a writer.
        if (::stat(name.constData(), &named) != 0 || !S_ISREG(named.st_mode))
            return true;
        const int candidate = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (candidate < 0)
            return true; // unreadable: the job meets that itself
        while (::flock(candidate, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                // A file system without locks: the update goes on unguarded, as it would elsewhere.
                ::close(candidate);
                return true;
            }
            if (cancelled && cancelled()) {
                ::close(candidate);
                return false;
            }
            sleepMs(retryMs);
        }
        struct stat locked;
        struct stat now;
        if (::fstat(candidate, &locked) == 0 && ::stat(name.constData(), &now) == 0 &&
            sameFile(locked, now)) {
            fd = candidate;
            return true;
        }
        // The update that held the lock put a new archive under the name meanwhile.
        ::close(candidate);
    }
}
