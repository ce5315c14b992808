/*
 * Gathers the library's small writes in a buffer and puts them into the open volume, locally
 * through the descriptor or remotely through FileClient. Write asks prepareAccess for the room at
 * the current position, then either extends the buffer or flushes it and writes directly. The
 * buffer's offset counts within one volume, so it has to be flushed before the volume changes, the
 * position moves or the file closes. Failures recorded in writeFailed stay visible to later
 * flushes, up to the answer of closeFile.
 */
#include "outstream.h"

#include "fileattributes.h"
#include "fileclient.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr qint64 initialBufferSize = 64 << 10;
}

OutStream::OutStream(const IFileArchiveCallbacksHandler *owner, const QString &path,
                     bool multiVolumeRequested, qint64 volumeSize)
    : StreamBase(owner, path, multiVolumeRequested, false, multiVolumeRequested ? volumeSize : -1)
{
}

// The flush has to happen here: by the time the base destructor runs, the buffer no longer exists.
OutStream::~OutStream()
{
    // An abandoned stream still writes what it gathered; nobody reads the answer any more.
    flush();
}

bool OutStream::writeVolume(const char *data, qint64 count, qint64 offset)
{
    if (volumeRemote) {
        // A short remote write counts as a failure; the remainder is not sent again.
        const qint64 written = FileClient::writeShared(volumeName, data, offset, count);
        if (written != count) {
            writeFailed = true;
            return false;
        }
        return true;
    }
    if (fd < 0) {
        writeFailed = true;
        return false;
    }
    return writeFully(data, count, offset);
}

bool OutStream::flush()
{
    if (bufferLength == 0)
        return !writeFailed;
    // The length is zeroed before the write, so a failed block is not written a second time by a
    // later flush, such as the one in the destructor.
    const qint64 length = std::exchange(bufferLength, 0);
    return writeVolume(buffer.get(), length, bufferOffset);
}

bool OutStream::beforeVolumeChange()
{
    return flush();
}

HRESULT OutStream::Write(const void *data, std::uint32_t size, std::uint32_t *processedSize) noexcept
{
    if (processedSize)
        *processedSize = 0;
    const char *in = static_cast<const char *>(data);
    qint64 left = size;
    qint64 done = 0;
    while (left > 0) {
        const qint64 room = prepareAccess();
        if (room <= 0) {
            writeFailed = true;
            return E_FAIL;
        }
        // A write that is larger than the room left is split, and the rest goes through
        // prepareAccess again in the next round.
        const qint64 n = std::min(left, room);
        const bool joinsBuffer = bufferLength > 0 && bufferOffset + bufferLength == positionInVolume;
        if (n < directWriteSize) {
            // The buffer holds one unbroken range. Bytes that do not start exactly at its end, or
            // that would push it past bufferSize, need an empty buffer first.
            if (!joinsBuffer || bufferLength + n > bufferSize) {
                if (!flush())
                    return E_FAIL;
            }
            if (bufferLength + n > bufferCapacity) {
                // Grows from 64 KiB to 256 KiB to 1 MiB. The cap never cuts below what is needed,
                // since the flush above keeps bufferLength + n within bufferSize.
                const qint64 capacity = std::min(
                    bufferSize, std::max({bufferCapacity * 4, qint64(initialBufferSize), bufferLength + n}));
                std::unique_ptr<char[]> grown(new (std::nothrow) char[size_t(capacity)]);
                if (!grown)
                    return E_OUTOFMEMORY;
                if (bufferLength > 0)
                    std::memcpy(grown.get(), buffer.get(), size_t(bufferLength));
                buffer = std::move(grown);
                bufferCapacity = capacity;
            }
            if (bufferLength == 0)
                bufferOffset = positionInVolume;
            std::memcpy(buffer.get() + bufferLength, in + done, size_t(n));
            bufferLength += n;
        } else {
            // Older gathered bytes go out first; written afterwards, they could land on top of
            // these.
            if (!flush() || !writeVolume(in + done, n, positionInVolume))
                return E_FAIL;
        }
        done += n;
        left -= n;
        position += n;
        // Counts the bytes accepted so far, some of which may still be only in the buffer.
        if (processedSize)
            *processedSize = std::uint32_t(done);
    }
    return S_OK;
}

HRESULT OutStream::Seek(std::int64_t offset, std::uint32_t seekOrigin, std::uint64_t *newPosition) noexcept
{
    // Gathered bytes are written before the position moves elsewhere, and before a size is asked.
    if (bufferLength > 0 && !(seekOrigin == 1 && offset == 0) && !flush())
        return E_FAIL;
    return seekTo(offset, seekOrigin, newPosition);
}

HRESULT OutStream::SetSize(std::uint64_t) noexcept
{
    return S_OK;
}

bool OutStream::createExclusive()
{
    if (multiVolume || isRemote()) {
        errno = EINVAL;
        return false;
    }
    // O_EXCL makes the existence test and the creation one step, so nothing can appear at the path
    // between them.
    const int created = ::open(QFile::encodeName(path).constData(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (created < 0)
        return false;
    // A file opened earlier is given up only once the new one exists; a failed attempt leaves the
    // stream as it was.
    if (fd >= 0)
        ::close(fd);
    fd = created;
    volumeIndex = 0;
    volumeName = path;
    volumeRemote = false;
    volumesSeen.insert(0);
    createdFiles.append(path);
    return true;
}

bool OutStream::applyAttributes(std::uint32_t attributes)
{
    if (fd < 0 || volumeRemote)
        return false;
    std::uint32_t permissions = 0;
    const std::uint32_t assumed = 0666;
    if (attributes & attributeUnixExtension) {
        permissionsForAttributes(attributes, assumed, permissions);
    } else {
        struct stat info;
        if (::fstat(fd, &info) != 0)
            return false;
        // A false answer here means that the mode stays as it is, which counts as success.
        if (!permissionsForAttributes(attributes, info.st_mode, permissions))
            return true;
    }
    return ::fchmod(fd, mode_t(permissions)) == 0;
}

bool OutStream::closeFile(bool synchronous)
{
    // Flushing needs the file still open. Its result is kept apart so that the file is closed even
    // when the flush failed.
    const bool flushed = flush();
    if (!synchronous) {
        // Nobody reads this answer: the closing thread takes abandoned files only.
        StreamBase::closeFile(false);
        return flushed;
    }
    const bool closed = StreamBase::closeFile(true);
    return flushed && closed;
}
