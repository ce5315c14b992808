/*
 * Opens a "qz" archive for reading, loads its central directory into memory and extracts single
 * entries from it. Opening sets up the state, finds the one file or the volumes, then checks the
 * directory once, so that later lookups need only an index check. Archive bytes arrive through the
 * handle's read callback, normally qzReadArchive, which maps logical offsets to volumes.
 * Extraction passes each piece through the CRC and on to a target file or a byte array. The
 * inflater, buffers and open volumes are kept on the handle between entries, and qzReaderEnd must
 * come before the handle is opened again.
 */
#include "qzreader.h"

#include "qzformat.h"
#include "qzhandlestate.h"
#include "qzjobhooks.h"

#include "comtypes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace {

// Reported as the room left when there are no volumes, so that the size of the request alone
// decides how much is read.
constexpr quint64 UnsplitBytesLeft = 1000000000000000ull; // 10^15
// A 32-bit size field filled with ones; the directory check exempts sizes with this value from its
// comparisons.
constexpr quint64 SizeMarker = 0xFFFFFFFFull;
constexpr size_t InputPieceSize = 65536;
constexpr size_t OutputBufferSize = 256 * 1024;

// Sets the error and returns false, so that a check can fail in one statement.
bool failOpen(QzArchive *handle, int error)
{
    handle->lastError = error;
    return false;
}

// A run of (2-byte id, 2-byte length, data) fields that fills the extra field exactly.
bool wellFormedExtra(const uchar *extra, quint32 length)
{
    // Position never passes length, so the unsigned subtractions cannot wrap. With length 12, a
    // field with 8 data bytes ends at 12 and passes; with length 14, two stray bytes remain and it
    // fails.
    quint32 position = 0;
    while (length - position >= 4) {
        const quint32 fieldLength = qzReadLe16(extra + position + 2);
        if (fieldLength > length - position - 4)
            return false;
        position += 4 + fieldLength;
    }
    return position == length;
}

// The gate for every lookup by index: null unless the handle is reading and the index lies below
// both counts. The pointer leads into the state's directory and dies with qzReaderEnd.
const uchar *centralRecord(const QzArchive *handle, quint32 index)
{
    if (!handle || handle->mode != QzModeReading || !handle->state || index >= handle->entryCount ||
        index >= handle->state->recordCount)
        return nullptr;
    return handle->state->directory + handle->state->recordOffsets[index];
}

// Gives -1 for a missing path or a folder, which keeps "not there" apart from an empty file of
// size 0.
qint64 fileSize(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : -1;
}

} // namespace

// The inflater of a reading handle, made at its first entry and reset for each one after.
struct QzInflater
{
    // Zero-filled because inflateInit2 reads the allocator hooks and the input fields; null hooks
    // select zlib's own allocator.
    z_stream stream = {};
};

// Does nothing without an inflater, so it serves both the closing of the handle and the
// replacement of a stream that would not reset.
void qzReleaseInflater(QzArchive *handle)
{
    if (!handle->inflater)
        return;
    inflateEnd(&handle->inflater->stream);
    delete handle->inflater;
    handle->inflater = nullptr;
}

namespace {

// Calls queued to the extracting thread run between pieces, at most every few milliseconds: looking
// for them after every piece of many small entries costs more than the entries.
void serveEvents()
{
    // Each extracting thread keeps its own timer. It starts out invalid, so a thread's first call
    // processes events at once.
    static thread_local QElapsedTimer sinceLast;
    if (!QCoreApplication::instance())
        return;
    if (sinceLast.isValid() && sinceLast.elapsed() < 10)
        return;
    QCoreApplication::processEvents();
    // Started after the events have run, so the 10 ms count from the end of their handling and
    // slow handlers do not trigger another round at once.
    sinceLast.start();
}

// Ready for a new entry, with nothing left of the last one's input.
z_stream *readyInflater(QzArchive *handle)
{
    if (handle->inflater) {
        z_stream &stream = handle->inflater->stream;
        if (inflateReset(&stream) == Z_OK) {
            // inflateReset leaves the input fields alone. Bytes left over from the last entry
            // would keep avail_in above zero, and the new entry's first read would be skipped.
            stream.next_in = nullptr;
            stream.avail_in = 0;
            return &stream;
        }
        qzReleaseInflater(handle);
    }
    QzInflater *inflater = new QzInflater;
    // Negative window bits select raw Deflate, without a zlib header or checksum, and a 32 KiB
    // window; the entry's own CRC does the checking.
    if (inflateInit2(&inflater->stream, -15) != Z_OK) {
        delete inflater;
        return nullptr;
    }
    handle->inflater = inflater;
    return &inflater->stream;
}

} // namespace

// Takes only an idle handle: one with a state or a mode already set is refused, which would
// otherwise lose the old state. When the state cannot be allocated, the mode goes back to none and
// the handle can be tried again.
bool qzReaderInitInternal(QzArchive *handle)
{
    if (!handle || handle->state || handle->mode != QzModeNone)
        return false;
    qzInstallDefaultAllocators(handle);
    handle->mode = QzModeReading;
    handle->archiveSize = 0;
    handle->centralDirOffset = 0;
    handle->entryCount = 0;
    handle->lastError = QzErrorNone;
    if (!qzAllocateState(handle)) {
        handle->mode = QzModeNone;
        return false;
    }
    return true;
}

// On failure the handle is closed again and lastError holds the reason. A volumeSize above zero
// set beforehand forces reading as volumes; otherwise the form is found from the files present.
bool qzReaderInitFile(QzArchive *handle, const QString &path, int flags)
{
    if (!qzReaderInitInternal(handle))
        return false;
    handle->path = path;

    // An archive that exists only as volumes is read as such; its volume size is that of the
    // first volume.
    if (handle->volumeSize <= 0) {
        handle->volumeSize = -1;
        if (fileSize(path) < 0 && fileSize(qzVolumeName(path, 1)) >= 0)
            handle->volumeSize = fileSize(qzVolumeName(path, 1));
        // A first volume of zero bytes is refused here, since a volumeSize of 0 would be taken
        // further down for an archive in one file.
        if (handle->volumeSize == 0) {
            qzReaderEnd(handle);
            return failOpen(handle, QzErrorNotAnArchive);
        }
    }

    // A split archive is its volumes alone, a one-file archive its own file alone: a stale file
    // beside the other form must not join in.
    quint64 size = 0;
    if (handle->volumeSize > 0) {
        // Volumes are counted from 1 up to the first missing number. With 1, 2 and 4 present, only
        // the first two add to the size.
        for (int number = 1; number <= QzMaxVolumes; ++number) {
            const qint64 volume = fileSize(qzVolumeName(path, number));
            if (volume < 0)
                break;
            size += static_cast<quint64>(volume);
        }
    } else {
        size = static_cast<quint64>(qMax<qint64>(fileSize(path), 0));
    }
    handle->archiveSize = size;

    quint64 offsetInVolume = 0;
    quint64 bytesLeft = 0;
    // Opening the first volume early tells an unreadable archive from a malformed one. The file
    // stays in its slot and is used again by the reads that follow.
    QFile *first = qzVolumeFile(handle, 0, QIODevice::ReadOnly, offsetInVolume, bytesLeft);
    if (!first || !first->isOpen()) {
        qzReaderEnd(handle);
        // A total too small for an end record means this was no archive; otherwise the data is
        // there but could not be opened.
        return failOpen(handle, size < QzEndRecordSize ? QzErrorNotAnArchive : QzErrorRead);
    }
    handle->read = qzReadArchive;
    // qzReadArchive casts the opaque pointer back to a handle, so the two are set together.
    handle->ioOpaque = handle;

    if (!qzReaderReadCentralDir(handle, flags)) {
        // Kept across the closing of the handle, so the caller sees why the directory was refused.
        const int error = handle->lastError;
        qzReaderEnd(handle);
        handle->lastError = error;
        return false;
    }
    return true;
}

// Reads the end record, then the whole directory, and walks it once to note where each record
// starts. It works through the handle's read callback and needs archiveSize set. Arrays are stored
// in the state as soon as they exist, so that after a failure the closing of the handle frees
// them.
bool qzReaderReadCentralDir(QzArchive *handle, int)
{
    if (!handle || handle->mode != QzModeReading || !handle->state || !handle->read)
        return false;
    const quint64 size = handle->archiveSize;
    if (size < QzEndRecordSize)
        return failOpen(handle, QzErrorNotAnArchive);

    uchar end[QzEndRecordSize];
    // The end record is looked for at one place only, the last bytes of the archive; anything
    // appended after it makes the signature check fail.
    if (handle->read(handle->ioOpaque, size - QzEndRecordSize, end, QzEndRecordSize) != QzEndRecordSize)
        return failOpen(handle, QzErrorRead);
    if (qzReadLe32(end) != QzEndSignature)
        return failOpen(handle, QzErrorNotAnArchive);

    const quint16 thisDisk = qzReadLe16(end + QzEndThisDisk);
    const quint16 directoryDisk = qzReadLe16(end + QzEndDirectoryDisk);
    const quint32 entriesOnDisk = qzReadLe16(end + QzEndEntriesOnDisk);
    // The counts are 16-bit fields, so an archive lists at most 65535 entries and the products
    // below stay small.
    const quint32 entries = qzReadLe16(end + QzEndEntriesTotal);
    const quint64 directorySize = qzReadLe32(end + QzEndDirectorySize);
    const quint64 directoryOffset = qzReadLe64(end + QzEndDirectoryOffset);
    if (entriesOnDisk != entries)
        return failOpen(handle, QzErrorMultiDisk);
    // Both disk numbers must be 0 or both must be 1; a mixed pair is refused.
    if (!((thisDisk == 0 && directoryDisk == 0) || (thisDisk == 1 && directoryDisk == 1)))
        return failOpen(handle, QzErrorMultiDisk);
    // Compared without sums, which wrap on hostile 64-bit fields.
    if (directorySize < quint64(QzCentralHeaderSize) * entries || directoryOffset > size ||
        directorySize > size - directoryOffset)
        return failOpen(handle, QzErrorInvalidHeader);

    QzDirectoryState *state = handle->state;
    if (directorySize > 0) {
        state->directory = static_cast<uchar *>(handle->alloc(handle->allocOpaque, directorySize, 1));
        if (!state->directory)
            return failOpen(handle, QzErrorAllocation);
        state->directoryCapacity = directorySize;
    }
    if (entries > 0) {
        state->recordOffsets =
            static_cast<quint64 *>(handle->alloc(handle->allocOpaque, entries, sizeof(quint64)));
        if (!state->recordOffsets)
            return failOpen(handle, QzErrorAllocation);
        // The capacity is recorded with the array, because the reserve functions grow from it.
        state->recordCapacity = entries;
    }
    if (directorySize > 0 &&
        handle->read(handle->ioOpaque, directoryOffset, state->directory, directorySize) != directorySize)
        return failOpen(handle, QzErrorRead);

    quint64 position = 0;
    for (quint32 i = 0; i < entries; ++i) {
        // Position never exceeds directorySize, so the difference cannot wrap. This check comes
        // before the fixed fields are read; the one on recordBytes then covers the variable part.
        if (directorySize - position < QzCentralHeaderSize)
            return failOpen(handle, QzErrorInvalidHeader);
        const uchar *record = state->directory + position;
        if (qzReadLe32(record) != QzCentralSignature)
            return failOpen(handle, QzErrorInvalidHeader);

        const quint64 compressed = qzReadLe64(record + QzCentralCompressed);
        const quint64 uncompressed = qzReadLe64(record + QzCentralUncompressed);
        if (compressed != SizeMarker && uncompressed != SizeMarker) {
            // Four bytes are read from the method field on, so the equal-size rule applies only
            // when the method and the two bytes after it are all zero.
            const bool noMethodAndTime = qzReadLe32(record + QzCentralMethod) == 0;
            if ((noMethodAndTime && compressed != uncompressed) || (uncompressed != 0 && compressed == 0))
                return failOpen(handle, QzErrorInvalidHeader);
        }
        const quint16 disk = qzReadLe16(record + QzCentralDisk);
        // With thisDisk 0 a record may name disk 0 or 1; with thisDisk 1 it may name only 1.
        if (disk == 0xFFFF || (disk != thisDisk && disk != 1))
            return failOpen(handle, QzErrorMultiDisk);
        const quint64 localOffset = qzReadLe64(record + QzCentralLocalOffset) & 0xFFFFFFFFull;
        // The first half proves that the local header fits, which keeps the subtraction in the
        // second half from wrapping.
        if (compressed != SizeMarker &&
            (localOffset + QzLocalHeaderSize > size || compressed > size - localOffset - QzLocalHeaderSize))
            return failOpen(handle, QzErrorInvalidHeader);
        if (qzReadLe16(record + QzCentralFlags) & QzFlagStrongEncryption)
            return failOpen(handle, QzErrorUnsupportedEncryption);

        const quint32 nameBytes = qzReadLe16(record + QzCentralNameLength);
        const quint32 extraBytes = qzReadLe16(record + QzCentralExtraLength);
        const quint32 commentBytes = qzReadLe16(record + QzCentralCommentLength);
        // Summed in 64 bits: three lengths of up to 65535 each plus the fixed header.
        const quint64 recordBytes = quint64(QzCentralHeaderSize) + nameBytes + extraBytes + commentBytes;
        if (recordBytes > directorySize - position)
            return failOpen(handle, QzErrorInvalidHeader);
        // The extra field is checked only when a size or the offset holds the marker; other
        // records may carry one of any form.
        if (extraBytes > 0 &&
            (compressed == SizeMarker || uncompressed == SizeMarker || localOffset == SizeMarker) &&
            !wellFormedExtra(record + QzCentralHeaderSize + nameBytes, extraBytes))
            return failOpen(handle, QzErrorInvalidHeader);

        state->recordOffsets[i] = position;
        position += recordBytes;
    }
    state->directorySize = directorySize;
    // Set only after every record has passed. Until then recordCount is 0 and centralRecord gives
    // out nothing from a half-checked directory.
    state->recordCount = entries;
    handle->entryCount = entries;
    handle->centralDirOffset = directoryOffset;
    return true;
}

// Decodes one record into stat, which stays untouched when the index or the handle is not valid.
// The sizes come from the directory, not from the local header.
bool qzReaderFileStat(const QzArchive *handle, quint32 index, QzStat &stat)
{
    const uchar *record = centralRecord(handle, index);
    if (!record)
        return false;
    stat.index = index;
    stat.recordOffset = handle->state->recordOffsets[index];
    stat.versionMadeBy = qzReadLe16(record + QzCentralVersion);
    stat.encrypted = qzReadLe16(record + QzCentralEncrypted);
    stat.flags = qzReadLe16(record + QzCentralFlags);
    stat.method = qzReadLe16(record + QzCentralMethod);
    stat.time = qzDosToTime(qzReadLe16(record + QzCentralTime), qzReadLe16(record + QzCentralDate));
    stat.crc = qzReadLe32(record + QzCentralCrc);
    stat.compressedSize = qzReadLe64(record + QzCentralCompressed);
    stat.uncompressedSize = qzReadLe64(record + QzCentralUncompressed);
    stat.internalAttributes = qzReadLe16(record + QzCentralInternalAttributes);
    stat.externalAttributes = qzReadLe32(record + QzCentralExternalAttributes);
    stat.localHeaderOffset = qzReadLe64(record + QzCentralLocalOffset) & 0xFFFFFFFFull;
    stat.nameBytes = qzReadLe16(record + QzCentralNameLength);
    stat.name = qzDecodeName(record + QzCentralHeaderSize, static_cast<size_t>(stat.nameBytes));
    return true;
}

QString qzReaderEntryName(const QzArchive *handle, quint32 index)
{
    const uchar *record = centralRecord(handle, index);
    if (!record)
        return QString();
    return qzDecodeName(record + QzCentralHeaderSize, qzReadLe16(record + QzCentralNameLength));
}

// Either sign makes a folder: the attribute bit or a name ending in "/". The bit is tested first
// because it needs no name decoding. An invalid index also gives false.
bool qzReaderIsDirectory(const QzArchive *handle, quint32 index)
{
    const uchar *record = centralRecord(handle, index);
    if (!record)
        return false;
    if (qzReadLe32(record + QzCentralExternalAttributes) & QzAttributeFolder)
        return true;
    const QString name = qzDecodeName(record + QzCentralHeaderSize, qzReadLe16(record + QzCentralNameLength));
    return name.endsWith(QLatin1Char('/'));
}

// Frees what reading built up and returns the handle to the idle mode that a new opening requires.
// It leaves lastError alone, so the opening code can report a reason afterwards. A second call
// finds no state and returns false.
bool qzReaderEnd(QzArchive *handle)
{
    if (!handle || handle->mode != QzModeReading || !handle->state)
        return false;
    qzReleaseInflater(handle);
    qzReleaseState(handle);
    handle->mode = QzModeNone;
    handle->read = nullptr;
    return true;
}

// Maps a logical offset to a file and a position in it, opening the file on first use. With
// volumes of 1000 bytes, offset 2500 gives slot 2, the volume numbered 3, offsetInVolume 500 and
// bytesLeft 500. The state owns the returned file, so callers must not delete it.
QFile *qzVolumeFile(QzArchive *handle, quint64 offset, QIODevice::OpenMode openMode, quint64 &offsetInVolume,
                    quint64 &bytesLeft)
{
    if (!handle || !handle->state)
        return nullptr;
    int slot = 0;
    QString name;
    // An archive in one file uses slot 0, and the offset passes through unchanged.
    if (handle->volumeSize <= 0) {
        offsetInVolume = offset;
        bytesLeft = UnsplitBytesLeft;
        name = handle->path;
    } else {
        const quint64 volumeSize = static_cast<quint64>(handle->volumeSize);
        const quint64 number = offset / volumeSize;
        // Volume names have three digits; a write that reaches the 1,000th volume stays short.
        if (number >= quint64(QzMaxVolumes))
            return nullptr;
        slot = static_cast<int>(number);
        offsetInVolume = offset % volumeSize;
        bytesLeft = volumeSize - offsetInVolume;
        name = qzVolumeName(handle->path, slot + 1);
    }
    QzDirectoryState *state = handle->state;
    if (!state->volumes[slot]) {
        QFile *file = new QFile(name);
        // A failed open is not reported here: the closed file still takes its slot, so callers
        // must test isOpen and no later call tries again. The mode counts only for the call that
        // first opens the slot.
        file->open(openMode | QIODevice::Unbuffered);
        state->volumes[slot] = file;
        state->highestSlot = qMax(state->highestSlot, slot);
    }
    return state->volumes[slot];
}

// Returns the number of bytes read, which is short after an error or at the end of the data;
// callers compare it with n. A read may cross volumes: 300 bytes at offset 900 with volumes of
// 1000 take 100 from the first and 200 from the second.
quint64 qzReadArchive(void *opaque, quint64 offset, void *data, quint64 n)
{
    QzArchive *handle = static_cast<QzArchive *>(opaque);
    // File positions are signed 64-bit values, so a larger offset would turn negative in the casts
    // below.
    if (n == 0 || offset > quint64(std::numeric_limits<qint64>::max()))
        return 0;
    uchar *out = static_cast<uchar *>(data);
    quint64 total = 0;
    while (total < n) {
        quint64 offsetInVolume = 0;
        quint64 bytesLeft = 0;
        QFile *file = qzVolumeFile(handle, offset + total, QIODevice::ReadOnly, offsetInVolume, bytesLeft);
        if (!file || !file->isOpen() || offsetInVolume > quint64(std::numeric_limits<qint64>::max()))
            break;
        const quint64 wanted = qMin(n - total, bytesLeft);
        // By position: no seek between a header and its data.
        const ssize_t got = ::pread(file->handle(), out + total, size_t(wanted), off_t(offsetInVolume));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        total += static_cast<quint64>(got);
    }
    // Deciphered once, after the whole read, so a byte on either side of a volume end is keyed by
    // its own logical offset exactly once.
    if (handle->cipherActive)
        qzApplyCipher(handle->cipherKey, offset, out, static_cast<size_t>(total));
    return total;
}

// Writes at a position and returns the count written, 0 on failure. Pieces come in order, so the
// file usually stands at the offset already and the seek is skipped.
quint64 qzWriteTarget(QFile *file, quint64 offset, const void *data, quint64 n)
{
    if (file->pos() != static_cast<qint64>(offset) && !file->seek(static_cast<qint64>(offset)))
        return 0;
    const qint64 written = file->write(static_cast<const char *>(data), static_cast<qint64>(n));
    return written > 0 ? static_cast<quint64>(written) : 0;
}

// Answers 1 with the file open, 0 for a failure, or passes on QzTargetSkip or E_ABORT. It is
// called for every piece, so an open file returns at once and the conflict question is asked once
// per entry. Both path and created tell the caller what to remove if the entry fails later.
int qzOpenExtractTarget(QString &path, QFile &file, QzJobHooks *hooks, qint64 time, bool &created)
{
    if (file.isOpen())
        return 1;
    // Where nothing is, there is nothing to settle: the exclusive creation makes the target in one
    // call, and a name that is taken meanwhile goes the long way below.
    if (!hooks || hooks->acceptsTarget(path)) {
        // O_EXCL makes the call fail with EEXIST for anything that bears the name, even a dangling
        // symbolic link. The process's umask reduces the 0666.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            file.setFileName(path);
            if (!file.open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
                ::close(fd);
                ::unlink(QFile::encodeName(path).constData());
                return 0;
            }
            created = true;
            return 1;
        }
        // Only a taken name is worth a question; a missing folder or a lack of permission would
        // fail again.
        if (errno != EEXIST)
            return 0;
    } else {
        return 0;
    }
    const int answer =
        hooks ? hooks->settleExistingTarget(path, QDateTime::fromSecsSinceEpoch(time)) : QzTargetProceed;
    if (answer == QzTargetSkip || answer == E_ABORT)
        return answer;
    if (answer != QzTargetProceed)
        return 0;
    // The answer may have changed the path, so the new name has to pass the check as well.
    if (hooks && !hooks->acceptsTarget(path))
        return 0;

    // Encoded only now, because settling may have changed the path.
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (::lstat(native.constData(), &info) == 0) {
        // Replacing a symbolic link replaces the link, never the file it points to.
        if (S_ISLNK(info.st_mode) && ::unlink(native.constData()) != 0)
            return 0;
        // The owner's write bit only: a replaced file must not become writable for others.
        if (S_ISREG(info.st_mode) && !(info.st_mode & S_IWUSR))
            ::chmod(native.constData(), (info.st_mode & 07777) | S_IWUSR);
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered))
        return 0;
    // Set for a replaced file too: its old content is gone after the truncation, so a failed entry
    // removes it.
    created = true;
    return 1;
}

// Extracts one entry to a file, or into memory when that is given. The target is opened only once
// the first bytes are ready, so an entry with a bad header or unreadable data leaves an existing
// file alone. Sizes and CRC are compared with the directory's at the end, and a failure after the
// opening removes the target.
QzExtractResult qzReaderExtractEntry(QzArchive *handle, quint32 index, QzTargetWriteFunc write,
                                     const QString &target, int, QzJobHooks *hooks, QString *writtenPath,
                                     QByteArray *memory)
{
    if (writtenPath)
        writtenPath->clear();
    if (!handle)
        return QzExtractResult::Failed;
    handle->extractFailure = QzExtractFailure::None;

    QFile file;
    QString path = target;
    bool created = false;
    const auto fail = [&](QzExtractFailure why) {
        // Failures can leave from the middle of a read, and a cipher left on would garble the next
        // header read through this handle.
        handle->cipherActive = false;
        if (file.isOpen())
            file.close();
        // A truncated file would look extracted; what this call created or emptied goes again.
        if (created)
            QFile::remove(path);
        handle->extractFailure = why;
        return QzExtractResult::Failed;
    };
    // Turns an answer other than 1 into a result. Skip and abort come before anything is created,
    // so they need no cleaning up; everything else counts as a failed target.
    const auto settled = [&](int answer) {
        if (answer == QzTargetSkip)
            return QzExtractResult::Skipped;
        if (answer == E_ABORT)
            return QzExtractResult::Cancelled;
        return fail(QzExtractFailure::Target);
    };

    QzStat stat;
    if (!qzReaderFileStat(handle, index, stat))
        return fail(QzExtractFailure::Header);
    if (memory)
        memory->clear();
    // The next bytes of the entry at `at` into the target, opened at the first of them, or into
    // memory: 1 when they are there, else the target's answer (-1 for a failed write).
    const auto deliver = [&](quint64 at, const uchar *data, quint64 n) {
        if (memory) {
            memory->append(reinterpret_cast<const char *>(data), int(n));
            return 1;
        }
        const int answer = qzOpenExtractTarget(path, file, hooks, stat.time, created);
        if (answer != 1)
            return answer;
        // A short write, as on a full disk, becomes -1, which none of the opening's own answers
        // uses here.
        return write(&file, at, data, n) == n ? 1 : -1;
    };
    const auto undelivered = [&](int answer) {
        return answer == -1 ? fail(QzExtractFailure::Target) : settled(answer);
    };
    // Folders succeed without anything being created, and writtenPath stays empty.
    if (qzReaderIsDirectory(handle, index))
        return QzExtractResult::Done;
    if ((stat.flags & (QzFlagEncryptedZip | QzFlagPatched)) ||
        (stat.method != QzMethodStored && stat.method != QzMethodDeflate))
        return fail(QzExtractFailure::Header);

    uchar local[QzLocalHeaderSize];
    if (handle->read(handle->ioOpaque, stat.localHeaderOffset, local, QzLocalHeaderSize) !=
            QzLocalHeaderSize ||
        qzReadLe32(local) != QzLocalSignature)
        return fail(QzExtractFailure::Header);
    // The lengths come from the local header, since its name and extra field may differ in length
    // from the directory's; using those would miss the start of the data.
    const quint64 dataOffset = stat.localHeaderOffset + QzLocalHeaderSize +
                               qzReadLe16(local + QzLocalNameLength) + qzReadLe16(local + QzLocalExtraLength);
    // Checked again because the local lengths were unknown when the directory was read, and sizes
    // with the marker value skipped the check there.
    if (dataOffset > handle->archiveSize || stat.compressedSize > handle->archiveSize - dataOffset)
        return fail(QzExtractFailure::Header);

    // The data of an entry written with a password is enciphered; a plain entry is read as it is,
    // even when the handle holds a password for another entry.
    const bool decipher = stat.encrypted != 0 && !handle->cipherKey.isEmpty();

    // Memory takes a link's target text, which has a bound.
    if (memory && stat.uncompressedSize > quint64(QzMaxLinkTarget))
        return fail(QzExtractFailure::Target);
    // An entry without bytes never reaches deliver, so its empty file has to be made here.
    if (stat.uncompressedSize == 0 && !memory) {
        const int answer = qzOpenExtractTarget(path, file, hooks, stat.time, created);
        if (answer != 1)
            return settled(answer);
    }

    // An entry of 200 bytes gets a buffer of 1200. One of 100000 gets 66536 and is read in two
    // pieces, 66536 and 33464.
    const size_t inputSize = static_cast<size_t>(qMin<quint64>(stat.compressedSize, InputPieceSize)) + 1000;
    try {
        handle->inputBuffer.resize(inputSize);
        if (stat.method == QzMethodDeflate)
            handle->outputBuffer.resize(OutputBufferSize);
    } catch (const std::bad_alloc &) {
        return fail(QzExtractFailure::Data);
    }
    uchar *input = handle->inputBuffer.data();

    quint64 total = 0;
    quint32 crc = 0;
    quint64 readOffset = dataOffset;
    quint64 remaining = stat.compressedSize;

    if (stat.method == QzMethodDeflate && stat.compressedSize > 0) {
        z_stream *stream = readyInflater(handle);
        if (!stream)
            return fail(QzExtractFailure::Data);
        z_stream &z = *stream;
        uchar *output = handle->outputBuffer.data();
        bool ended = false;
        while (!ended) {
            // Refilled only when the inflater has used up its input, because the read overwrites
            // the buffer that next_in points into.
            if (z.avail_in == 0 && remaining > 0) {
                const quint64 piece = qMin<quint64>(remaining, inputSize);
                // Switched on for this one read only, so headers and plain entries read through
                // the same handle stay as they are.
                handle->cipherActive = decipher;
                const quint64 got = handle->read(handle->ioOpaque, readOffset, input, piece);
                handle->cipherActive = false;
                if (got != piece)
                    return fail(QzExtractFailure::Data);
                readOffset += piece;
                remaining -= piece;
                z.next_in = input;
                z.avail_in = static_cast<uInt>(piece);
            }
            // Remembered to notice a pass that neither takes input nor gives output.
            const uInt inputBefore = z.avail_in;
            z.next_out = output;
            z.avail_out = static_cast<uInt>(OutputBufferSize);
            const int status = inflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR only means that no progress was possible this time; the checks at the
            // end of the loop decide whether that is final.
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                return fail(QzExtractFailure::Data);
            const quint64 produced = OutputBufferSize - z.avail_out;
            if (produced > 0) {
                // Checked before delivery, so a stream that expands beyond its stated size never
                // writes more than that size. Total never exceeds it, so the difference cannot
                // wrap.
                if (produced > stat.uncompressedSize - total)
                    return fail(QzExtractFailure::Data);
                const int answer = deliver(total, output, produced);
                if (answer != 1)
                    return undelivered(answer);
                total += produced;
                crc = qzCrc32(crc, output, static_cast<size_t>(produced));
                if (hooks && !hooks->extractProgress(static_cast<qint64>(produced)))
                    return fail(QzExtractFailure::Cancel);
                // Runs after the piece is delivered and counted, so a queued cancel can take
                // effect at the next progress call.
                serveEvents();
            }
            ended = status == Z_STREAM_END;
            // A stream cut short inside its compressed size, or one that stops moving, fails
            // instead of looping.
            if (!ended && z.avail_out != 0 && z.avail_in == 0 && remaining == 0)
                return fail(QzExtractFailure::Data);
            if (!ended && produced == 0 && z.avail_in == inputBefore && inputBefore != 0)
                return fail(QzExtractFailure::Data);
        }
    } else if (stat.method == QzMethodStored) {
        // Stored data is its own output: each piece is read, checked against the stated size,
        // added to the CRC and delivered straight from the input buffer.
        while (remaining > 0) {
            const quint64 piece = qMin<quint64>(remaining, inputSize);
            if (handle->read(handle->ioOpaque, readOffset, input, piece) != piece)
                return fail(QzExtractFailure::Data);
            if (piece > stat.uncompressedSize - total)
                return fail(QzExtractFailure::Data);
            crc = qzCrc32(crc, input, static_cast<size_t>(piece));
            const int answer = deliver(total, input, piece);
            if (answer != 1)
                return undelivered(answer);
            readOffset += piece;
            remaining -= piece;
            total += piece;
        }
    }

    // Catches data that ended early as well as damaged data. For an entry without bytes both
    // running values are still 0, so its stored CRC must be 0 too.
    if (total != stat.uncompressedSize || crc != stat.crc)
        return fail(QzExtractFailure::Data);
    if (file.isOpen())
        file.close();
    // Reports the final name, which settling may have changed; after extraction into memory it
    // stays empty.
    if (writtenPath && created)
        *writtenPath = path;
    return QzExtractResult::Done;
}
