/*
 * Serves the library's reads from a local file, a row of volumes or a file reached through
 * FileClient. Read copies from the read-ahead buffer while the position lies inside it; otherwise
 * prepareAccess must run first, since readVolume relies on the open volume and on
 * positionInVolume, and then the bytes are read straight into the caller's memory or the buffer is
 * refilled. The buffer is keyed by the logical position across volumes, so a Seek does not
 * invalidate it, but closing the file does. The property calls ask the open descriptor where there
 * is one and otherwise go by name or by size alone.
 */
#include "instream.h"

#include "fileattributes.h"
#include "fileclient.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// Splits the 64-bit count into the two halves of a FILETIME: 0x100000002 gives low 2 and high 1.
void toFileTime(std::uint64_t ticks, FILETIME *out)
{
    if (!out)
        return;
    out->dwLowDateTime = std::uint32_t(ticks);
    out->dwHighDateTime = std::uint32_t(ticks >> 32);
}

// The administrator program serves at most this much per request.
constexpr qint64 remoteBlock = 16 << 20;

} // namespace

InStream::InStream(const IFileArchiveCallbacksHandler *owner, const QString &path, bool multiVolumeRequested)
    : StreamBase(owner, path, multiVolumeRequested, true, -1)
{
}

qint64 InStream::readVolume(char *data, qint64 count)
{
    if (volumeRemote) {
        // What the server reports as remaining holds for this position only; a seek makes it stale.
        remaining = noRemainingLimit;
        qint64 done = 0;
        // A 40 MiB request goes out as blocks of 16, 16 and 8 MiB, and stops early once the server
        // reports that nothing remains.
        while (done < count && remaining > 0) {
            qint64 left = 0;
            const qint64 n = FileClient::readShared(volumeName, data + done, positionInVolume + done,
                                                    std::min(count - done, remoteBlock), left);
            if (n <= 0) {
                remaining = left;
                break;
            }
            remaining = left;
            done += n;
        }
        return done;
    }
    // The size seen at the open is where reading stops: a read at or past it would only find the end.
    if (openedFileSize >= 0) {
        // With a size of 1000 and a position of 900, a request for 4096 bytes shrinks to 100. A
        // position of 1200 would give -200, which the lower bound turns into 0, the end of the
        // file.
        count = std::min(count, std::max<qint64>(openedFileSize - positionInVolume, 0));
        if (count == 0)
            return 0;
    }
    for (;;) {
        // pread takes its offset from positionInVolume and leaves the descriptor's own offset
        // alone. It may return fewer bytes than asked; Read then goes round again for the rest.
        const ssize_t n = ::pread(fd, data, size_t(count), off_t(positionInVolume));
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

HRESULT InStream::Read(void *data, std::uint32_t size, std::uint32_t *processedSize) noexcept
{
    if (processedSize)
        *processedSize = 0;
    if (size == 0)
        return S_OK;
    char *out = static_cast<char *>(data);
    qint64 wanted = size;
    qint64 done = 0;
    while (wanted > 0) {
        // Served from the read-ahead buffer.
        if (bufferLength > 0 && position >= bufferStart && position < bufferStart + bufferLength) {
            // If the buffer holds [0, 4096) and the position is 100, a read of 5000 takes 3996
            // bytes here. The next round finds position 4096 outside the range and refills for the
            // other 1004.
            const qint64 n = std::min(wanted, bufferStart + bufferLength - position);
            std::memcpy(out + done, buffer.get() + (position - bufferStart), size_t(n));
            done += n;
            wanted -= n;
            position += n;
            continue;
        }
        const qint64 left = prepareAccess();
        if (left < 0) {
            // Past the last volume of a row: the end, not a failure.
            if (multiVolume && errno == ENOENT && volumeIndex < 0 && position > 0)
                break;
            // Bytes copied in earlier rounds are still reported, although the call as a whole
            // fails.
            if (processedSize)
                *processedSize = std::uint32_t(done);
            return E_FAIL;
        }
        if (wanted >= directReadSize) {
            // Cutting the request at left keeps it inside the open volume; what lies beyond is
            // fetched by a later round, after prepareAccess has run again.
            const qint64 n = readVolume(out + done, std::min(wanted, left));
            if (n < 0) {
                if (processedSize)
                    *processedSize = std::uint32_t(done);
                return E_FAIL;
            }
            if (n == 0)
                break;
            done += n;
            wanted -= n;
            position += n;
            continue;
        }
        if (!buffer) {
            // A small file needs no more than its own size.
            qint64 capacity = readAheadSize;
            if (!multiVolume && openedFileSize >= 0)
                capacity = std::max<qint64>(std::min(capacity, openedFileSize), 4096);
            buffer.reset(new (std::nothrow) char[size_t(capacity)]);
            if (!buffer)
                return E_OUTOFMEMORY;
            bufferCapacity = capacity;
        }
        // The range is emptied before its bytes are overwritten, so a failed or empty read leaves
        // no range that claims stale data. bufferLength is set only after the read has succeeded.
        bufferStart = position;
        bufferLength = 0;
        const qint64 n = readVolume(buffer.get(), std::min(bufferCapacity, left));
        if (n < 0) {
            if (processedSize)
                *processedSize = std::uint32_t(done);
            return E_FAIL;
        }
        if (n == 0)
            break;
        bufferLength = n;
    }
    if (processedSize)
        *processedSize = std::uint32_t(done);
    return S_OK;
}

HRESULT InStream::Seek(std::int64_t offset, std::uint32_t seekOrigin, std::uint64_t *newPosition) noexcept
{
    // The buffer stays: a seek inside it is served from it.
    return seekTo(offset, seekOrigin, newPosition);
}

HRESULT InStream::GetSize(std::uint64_t *sizeOut) noexcept
{
    if (!sizeOut)
        return E_POINTER;
    const qint64 total = size();
    if (total < 0) {
        *sizeOut = 0;
        return E_FAIL;
    }
    *sizeOut = std::uint64_t(total);
    return S_OK;
}

// Each output pointer may be null. On failure none of them is written, because the values are
// gathered in a local structure first.
HRESULT InStream::GetProps(std::uint64_t *sizeOut, FILETIME *cTime, FILETIME *aTime, FILETIME *mTime,
                           std::uint32_t *attrib) noexcept
{
    CStreamFileProps props;
    const HRESULT result = GetProps2(&props);
    if (result != S_OK)
        return result;
    if (sizeOut)
        *sizeOut = props.Size;
    if (cTime)
        *cTime = props.CTime;
    if (aTime)
        *aTime = props.ATime;
    if (mTime)
        *mTime = props.MTime;
    if (attrib)
        *attrib = props.Attrib;
    return S_OK;
}

HRESULT InStream::GetProps2(CStreamFileProps *props) noexcept
{
    if (!props)
        return E_POINTER;
    std::memset(props, 0, sizeof *props);
    FileStatus status;
    // An open local file is asked through its descriptor, so the answer belongs to the file being
    // read even if its name now leads elsewhere. Before a volume has a name, the stream's own path
    // is used.
    const bool known = (fd >= 0 && !volumeRemote)
                           ? statDescriptor(fd, status)
                           : statFile(volumeName.isEmpty() ? path : volumeName, status);
    if (!known) {
        // Reached through the administrator program: its size is all we know.
        const qint64 total = size();
        if (total < 0)
            return E_FAIL;
        props->Size = std::uint64_t(total);
        return S_OK;
    }
    props->Size = status.size;
    props->Attrib = status.attributes;
    toFileTime(status.creationTime, &props->CTime);
    toFileTime(status.accessTime, &props->ATime);
    toFileTime(status.modificationTime, &props->MTime);
    return S_OK;
}

bool InStream::closeFile(bool synchronous)
{
    // Forces the next Read to go back to the file instead of answering from bytes gathered before
    // the close.
    bufferLength = 0;
    return StreamBase::closeFile(synchronous);
}
