/*
 * Maps one logical position onto a plain file or a row of numbered volumes and keeps at most one
 * local descriptor open. A seek only changes position; prepareAccess later turns it into a volume
 * and an offset and calls openVolume when another volume is needed. volumesSeen remembers what was
 * opened before, so that a return to a volume does not truncate it. A failed write or a failed
 * close between volumes is kept in writeFailed until closeFile reports it.
 */
#include "streambase.h"

#include "appstate.h"
#include "codecinterfaces.h"
#include "fileclient.h"
#include "fileclosequeue.h"
#include "ifilearchivecallbackshandler.h"
#include "localfileops.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int maxVolumes = 9999;

qint64 localFileSize(const QString &name)
{
    struct stat info;
    // A folder, a device or a missing file gives -1, which size() takes as the end of a row of
    // volumes.
    if (::stat(QFile::encodeName(name).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return info.st_size;
}

} // namespace

StreamBase::StreamBase(const IFileArchiveCallbacksHandler *owner_, const QString &path_,
                       bool multiVolumeRequested_, bool readOnly_, qint64 volumeSize_)
    : volumeSize(volumeSize_), path(path_), owner(owner_), readOnly(readOnly_),
      multiVolumeRequested(multiVolumeRequested_)
{
    if (!multiVolumeRequested)
        return;
    // With a volume size given, path is already the base name, and no file is looked at.
    if (volumeSize > 0) {
        multiVolume = true;
    } else if (path.endsWith(QLatin1String(".001"))) {
        const QString first = path;
        // "x.7z.001" becomes the base "x.7z", and the first volume's size becomes the size by
        // which positions are divided.
        path.chop(4);
        volumeSize = isRemote() ? FileClient::sizeShared(first) : localFileSize(first);
        // An empty or missing first volume cannot map positions; the stream reads it as one file.
        if (volumeSize > 0)
            multiVolume = true;
        else {
            path = first;
            volumeSize = -1;
        }
    } else {
        volumeSize = -1;
    }
}

// Closing a file that was only read costs nothing worth a hand-over; a written one may take long.
void StreamBase::releaseDescriptor()
{
    if (fd < 0)
        return;
    if (readOnly)
        ::close(fd);
    else
        closeInBackground(fd);
    // The descriptor has been closed or handed over, so forgetting it here prevents a second close
    // of a number the system may have reused.
    fd = -1;
}

StreamBase::~StreamBase()
{
    // The result of a close is lost here; a caller that must know whether its output is complete
    // calls closeFile(true) first.
    releaseDescriptor();
}

QString StreamBase::volumeFileName(const QString &base, int number)
{
    // Number 7 gives ".007" and number 1000 gives ".1000": the width is a minimum.
    return base + QLatin1Char('.') + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
}

bool StreamBase::isRemote() const
{
    if (isElevatedMode())
        return true;
    // A row of volumes is listed by its first volume's name.
    return owner &&
           (owner->isElevatedPath(path) || (multiVolume && owner->isElevatedPath(volumeFileName(path, 1))));
}

qint64 StreamBase::size()
{
    const bool remote = isRemote();
    if (!multiVolume) {
        if (remote)
            return FileClient::sizeShared(path);
        // A file being read keeps the size it had when opened, while an output grows and is asked
        // anew through its descriptor.
        if (fd >= 0 && !volumeRemote) {
            if (readOnly)
                return openedFileSize;
            struct stat info;
            return ::fstat(fd, &info) == 0 ? qint64(info.st_size) : -1;
        }
        const qint64 onDisk = localFileSize(path);
        // An output not written yet is empty.
        return (onDisk < 0 && !readOnly) ? 0 : onDisk;
    }
    qint64 total = 0;
    for (int number = 1; number <= maxVolumes; ++number) {
        const QString name = volumeFileName(path, number);
        const qint64 part = remote ? FileClient::sizeShared(name) : localFileSize(name);
        // The first gap ends the row: with volumes 1, 2 and 4 present, the sizes of 1 and 2 are
        // added.
        if (part < 0)
            break;
        total += part;
    }
    return total;
}

int StreamBase::openDescriptor(const QString &name, bool truncate, struct stat *status)
{
    const QByteArray native = QFile::encodeName(name);
    if (readOnly)
        return openRegularFile(native, O_RDONLY, 0666, status);
    // Never through a link: an archive's names must not redirect our writes.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW;
    if (truncate)
        flags |= O_TRUNC;
    return openRegularFile(native, flags, 0666, status);
}

bool StreamBase::openVolume()
{
    // The caller sets volumeIndex first, as both the name and the truncation depend on it.
    volumeName = multiVolume ? volumeFileName(path, volumeIndex) : path;
    if (fd >= 0) {
        if (readOnly)
            ::close(fd);
        else if (::close(fd) != 0)
            writeFailed = true;
        fd = -1;
    }
    volumeRemote = isRemote();
    remaining = noRemainingLimit;
    // The first visit drops old contents. A later one, as when position returns from volume 2 to
    // volume 1, must keep what this stream wrote there.
    const bool truncate = !volumesSeen.contains(volumeIndex);
    if (volumeRemote) {
        // The administrator program opens per request; a first write truncates nothing there, so
        // the row is written whole by this stream.
        return true;
    }
    struct stat info;
    fd = openDescriptor(volumeName, truncate, &info);
    if (fd < 0)
        return false;
    if (readOnly) {
        openedFileSize = info.st_size;
    } else if (truncate) {
        createdFiles.append(volumeName);
    }
    return true;
}

qint64 StreamBase::prepareAccess()
{
    if (multiVolume) {
        // multiVolume is set only with a volumeSize above zero, so the division is defined. With
        // volumeSize 100, position 250 falls in volume 3 at offset 50, and 50 bytes are left
        // there.
        const int number = int(quint64(position) / quint64(volumeSize) + 1);
        if (number != volumeIndex || (fd < 0 && !volumeRemote)) {
            // Buffered output belongs to the volume still open, so it must be written before
            // openVolume replaces the descriptor.
            if (!beforeVolumeChange())
                return -1;
            volumeIndex = number;
            const bool opened = openVolume();
            if (!opened) {
                // No volume is open now; the reset makes the next access try again.
                volumeIndex = -1;
                return -1;
            }
            // Recorded after a successful open only, so a retry after a failure still truncates.
            volumesSeen.insert(number);
        }
        positionInVolume = qint64(quint64(position) % quint64(volumeSize));
        return qint64(number) * volumeSize - position;
    }
    if (fd < 0 && !volumeRemote) {
        // A single file uses index 0, which no numbered volume has, as those start at 1.
        volumeIndex = 0;
        if (!openVolume()) {
            volumeIndex = -1;
            return -1;
        }
        volumesSeen.insert(0);
    }
    positionInVolume = position;
    return std::numeric_limits<qint64>::max();
}

// Origin 0 counts from the start, 1 from the current position and 2 from the end. A target past
// the end is accepted, and on failure neither position nor newPosition changes.
HRESULT StreamBase::seekTo(std::int64_t offset, std::uint32_t origin, std::uint64_t *newPosition)
{
    qint64 base;
    switch (origin) {
    case 0:
        base = 0;
        break;
    case 1:
        base = position;
        break;
    case 2:
        base = size();
        if (base < 0)
            return E_FAIL;
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    const qint64 target = base + offset;
    if (target < 0)
        return HRESULT_NEGATIVE_SEEK;
    position = target;
    if (newPosition)
        *newPosition = std::uint64_t(position);
    return S_OK;
}

bool StreamBase::writeFully(const char *data, qint64 count, qint64 offset)
{
    while (count > 0) {
        // pwrite may take fewer bytes than offered, so data, count and offset move on together
        // until nothing is left.
        const ssize_t written = ::pwrite(fd, data, size_t(count), off_t(offset));
        if (written < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as failure too, or the loop could run forever.
        if (written <= 0) {
            writeFailed = true;
            return false;
        }
        data += written;
        count -= written;
        offset += written;
    }
    return true;
}

bool StreamBase::canFileBeOpened()
{
    const QString name = multiVolume ? volumeFileName(path, 1) : path;
    if (isRemote()) {
        FileClient client;
        return client.canFileBeOpened(name, readOnly);
    }
    // A file to read is opened for good by its test: the stream reads from that descriptor.
    if (readOnly) {
        if (fd >= 0)
            return true;
        // Position 0 makes prepareAccess open the first volume; the saved position is put back so
        // that the test does not move the stream.
        const qint64 savedPosition = position;
        position = 0;
        const bool opened = prepareAccess() >= 0;
        position = savedPosition;
        return opened;
    }
    return localCanFileBeOpened(name, false);
}

bool StreamBase::closeFile(bool synchronous)
{
    // Without a synchronous close, the answer covers only the failures known so far, not the close
    // still to come.
    bool ok = !writeFailed;
    if (fd >= 0) {
        if (synchronous) {
            if (::close(fd) != 0)
                ok = false;
            fd = -1;
        } else {
            releaseDescriptor();
        }
    }
    // volumesSeen is kept, so a file opened again after this is not truncated.
    volumeIndex = -1;
    volumeRemote = false;
    return ok;
}
