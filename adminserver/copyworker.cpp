/*
 * Copies one regular file in blocks on the thread that runs the slot. Both paths are checked and
 * both files opened before a read and write loop moves the data and raises the byte count, which
 * another thread can poll through the atomics. Only a copy without errors passes on the source's
 * permission bits.
 */
#include "copyworker.h"

#include "localfileops.h"

#include <QDebug>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The error numbers of the copy engine.
enum CopyError
{
    // Also the initial value of m_status, so 0 means success only together with isDone().
    NoError = 0,
    CannotOpenSourceFile = 7,
    CannotOpenDestinationFile = 8,
    CannotRemoveDestinationFile = 9,
    CannotReadSourceFile = 11,
    CannotWriteDestinationFile = 12,
};

constexpr int chunkSize = 8192;

bool isAbsoluteName(const QString &path)
{
    return path.startsWith(QLatin1Char('/')) && !path.contains(QChar(0));
}

int openDestination(const QByteArray &name)
{
    return ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
}

} // namespace

void CopyWorker::copyFile(const QString &source, const QString &destination, bool shouldForce)
{
    qDebug() << "copyFile" << source << destination << shouldForce;
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(destination);
    struct stat sourceInfo;
    // A FIFO or device source would block the worker for good: only regular files are opened.
    if (!isAbsoluteName(source) || !isAbsoluteName(destination) ||
        ::stat(from.constData(), &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode)) {
        m_status = CannotOpenSourceFile;
        return;
    }
    const int in = openRegularFile(source, O_RDONLY);
    if (in < 0) {
        m_status = CannotOpenSourceFile;
        return;
    }
    // Truncating the destination would truncate the source when both name one file.
    struct stat destinationInfo;
    // Device and inode are compared instead of names, so a hard or symbolic link to the source is
    // caught too. A destination that does not exist yet fails stat and passes.
    if (::stat(to.constData(), &destinationInfo) == 0 && destinationInfo.st_dev == sourceInfo.st_dev &&
        destinationInfo.st_ino == sourceInfo.st_ino) {
        ::close(in);
        m_status = CannotOpenDestinationFile;
        return;
    }
    int out = openDestination(to);
    if (out < 0) {
        int error = CannotOpenDestinationFile;
        // Forcing helps with a file that cannot be opened for writing, such as a read-only one in
        // a writable folder: its name is removed and a new file made. A failed removal gives 9, a
        // failed second open 8.
        if (shouldForce) {
            if (::unlink(to.constData()) != 0) {
                error = CannotRemoveDestinationFile;
            } else {
                out = openDestination(to);
            }
        }
        if (out < 0) {
            ::close(in);
            m_status = error;
            return;
        }
    }

    int result = NoError;
    char buffer[chunkSize];
    for (;;) {
        // A file of 20000 bytes takes reads of 8192, 8192 and 3616 bytes, then one of 0 that ends
        // the loop.
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result = CannotReadSourceFile;
            break;
        }
        // Unbuffered: what write answers has reached the file.
        ssize_t written = 0;
        while (written < n) {
            const ssize_t w = ::write(out, buffer + written, static_cast<size_t>(n - written));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                break;
            written += w;
        }
        if (written < n) {
            result = CannotWriteDestinationFile;
            break;
        }
        m_bytesCopied += n;
    }
    ::close(in);
    // close can report a write error that the system held back until now; an earlier error keeps
    // its own number.
    if (::close(out) != 0 && result == NoError)
        result = CannotWriteDestinationFile;
    if (result == NoError) {
        ::chmod(to.constData(), sourceInfo.st_mode & 0777);
    } else {
        // A failed copy leaves no partial destination behind.
        ::unlink(to.constData());
    }
    m_status = result;
    m_done = true;
    emit finished();
}
