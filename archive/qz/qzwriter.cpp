/*
 * Builds an archive front to back: a local header, name and data for an entry go out through
 * handle->write, while its central record is gathered in memory in handle->state. An entry is
 * opened, fed and closed. archiveSize moves past it only once that has succeeded, so the bytes of
 * a failed entry are written over by whatever comes next. qzWriterFinalize then appends the
 * gathered directory and the end record and trims the volume files, and qzWriterEnd or
 * qzWriterDiscard releases the handle. The data path is qzAddFile, deflatePiece,
 * flushDeflateChunk, qzDeflateOutput, then qzWriteArchive, which enciphers, splits by volume and
 * writes by position.
 */
#include "qzwriter.h"

#include "qzformat.h"
#include "qzhandlestate.h"
#include "qzjobhooks.h"
#include "qzreader.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// The compressor of the entries a handle writes, made once and reset for each entry: its set-up
// allocates a few hundred kilobytes. Its output is gathered into large chunks, so that the
// unbuffered volume files see few writes.
struct QzDeflater
{
    // Zeroed so that zalloc, zfree and opaque are null when deflateInit2 reads them, which makes
    // zlib use its own allocator.
    z_stream stream = {};
    // The zlib level the stream was set up with; startDeflater compares it to decide between a
    // reset and a new set-up.
    int level = -1;
};

namespace {

// Upper bound of one read from a source file, and so also the interval at which progress is
// reported and a cancel can take effect.
constexpr size_t SourcePieceSize = 1000000;
// Size of deflateBuffer. startDeflater and flushDeflateChunk set avail_out to this same value, and
// the count of gathered bytes is derived from it, so the three must agree.
constexpr size_t DeflateChunkSize = 1 << 20;
constexpr size_t CopyPieceSize = 65536;
constexpr size_t ZeroBlockSize = 4096;

// Hands the chunk gathered so far to the archive and starts a new one.
bool flushDeflateChunk(QzArchive *handle)
{
    // The gathered count is what avail_out has lost: with 1,000,000 of 1,048,576 bytes still free,
    // 48,576 are written. An empty chunk writes nothing and still succeeds. next_out goes back to
    // the start only after a successful write, as the old bytes are lost from then on.
    QzDeflater *deflater = handle->deflater;
    const quint64 n = DeflateChunkSize - deflater->stream.avail_out;
    if (n > 0 && !qzDeflateOutput(handle->deflateBuffer.data(), n, handle))
        return false;
    deflater->stream.next_out = handle->deflateBuffer.data();
    deflater->stream.avail_out = static_cast<uInt>(DeflateChunkSize);
    return true;
}

// Runs one piece of raw data through the entry's deflate stream. Without `finish` it returns once
// the input is consumed, and compressed bytes may stay in the chunk or inside zlib. With `finish`
// it drains zlib to the stream's end and writes the last, usually partly filled, chunk. The piece
// length must fit zlib's uInt.
bool deflatePiece(QzArchive *handle, const uchar *data, size_t n, bool finish)
{
    z_stream &z = handle->deflater->stream;
    z.next_in = const_cast<Bytef *>(data);
    z.avail_in = static_cast<uInt>(n);
    for (;;) {
        const int status = deflate(&z, finish ? Z_FINISH : Z_NO_FLUSH);
        if (status == Z_STREAM_ERROR)
            return false;
        if (finish && status == Z_STREAM_END)
            return flushDeflateChunk(handle);
        // A full chunk is written and deflate called again even if the input is used up, because
        // zlib may still hold output that did not fit.
        if (z.avail_out == 0) {
            if (!flushDeflateChunk(handle))
                return false;
            continue;
        }
        // This test has to come before the one for Z_BUF_ERROR. When the chunk filled up exactly
        // as the input ran out, the next call may have nothing to do and answers Z_BUF_ERROR,
        // which here means the piece is done, not that it failed.
        if (!finish && z.avail_in == 0)
            return true;
        if (status == Z_BUF_ERROR)
            return false;
    }
}

// Closes the current entry without touching the archive. Sizes, CRC and name stay behind;
// openEntry replaces the whole entry before the next use.
void clearEntry(QzArchive *handle)
{
    handle->entry.open = false;
    handle->entry.deflating = false;
    handle->entry.compressedByCaller = false;
    handle->entry.hasTime = false;
    handle->entry.time = 0;
}

// The common way out of a failed entry: it records the reason, drops the entry and gives the -1
// that callers pass on. archiveSize is left alone, so the next entry starts where this one did.
// The handle must not be null.
int refuseEntry(QzArchive *handle, QzAddFailure why)
{
    handle->addFailure = why;
    clearEntry(handle);
    return -1;
}

} // namespace

// Can be called again or on a handle that never compressed; the pointer is cleared so that
// startDeflater makes a new compressor next time.
void qzReleaseDeflater(QzArchive *handle)
{
    if (!handle->deflater)
        return;
    deflateEnd(&handle->deflater->stream);
    delete handle->deflater;
    handle->deflater = nullptr;
}

// Needs an unused handle (no state, mode QzModeNone) whose write function is already set. The
// first entry goes at `reserveSize`, leaving the bytes before it to the caller; nothing is written
// here.
bool qzWriterInit(QzArchive *handle, quint64 reserveSize)
{
    if (!handle || handle->state || handle->mode != QzModeNone || !handle->write)
        return false;
    // Accepts 0 (no alignment) and powers of two: 16 & 15 is 0, but 12 & 11 is 8 and is refused.
    // qzWriterAlignmentPadding masks with alignment - 1 and relies on this.
    if (handle->alignment & (handle->alignment - 1))
        return false;
    qzInstallDefaultAllocators(handle);
    handle->archiveSize = reserveSize;
    handle->mode = QzModeWriting;
    handle->centralDirOffset = 0;
    handle->entryCount = 0;
    if (!qzAllocateState(handle)) {
        handle->mode = QzModeNone;
        return false;
    }
    return true;
}

bool qzWriterInitFile(QzArchive *handle, const QString &path, quint64 reserveSize)
{
    if (!handle)
        return false;
    // Set before qzWriterInit, which refuses a handle without a write function. ioOpaque must be
    // the handle itself, since qzWriteArchive casts it back.
    handle->write = qzWriteArchive;
    handle->ioOpaque = handle;
    handle->path = path;
    if (!qzWriterInit(handle, reserveSize))
        return false;
    quint64 offsetInVolume = 0;
    quint64 bytesLeft = 0;
    // Opens the first volume at once, so that a path that cannot be written fails here and not at
    // the first entry.
    QFile *first = qzVolumeFile(handle, 0, QIODevice::WriteOnly, offsetInVolume, bytesLeft);
    if (!first || !first->isOpen() || (reserveSize > 0 && !qzWriteZeros(handle, 0, reserveSize))) {
        qzWriterEnd(handle);
        return false;
    }
    return true;
}

// Turns a reading handle into a writing one that appends to the same archive. The central records
// already in memory are kept and new ones follow them. Apart from a null handle or one that is not
// reading, a refusal also ends the reader, so the caller must not go on using it.
bool qzWriterInitFromReader(QzArchive *handle, const QString &path)
{
    if (!handle || handle->mode != QzModeReading)
        return false;
    // Volumes are written only for new archives: rewriting the own file of a split archive would
    // mix two layouts.
    if (handle->entryCount >= QzMaxEntries || handle->archiveSize >= QzMaxAppendSize ||
        handle->volumeSize > 0) {
        qzReaderEnd(handle);
        return false;
    }
    // With the handle's own file functions, the file in slot 0 is replaced by one opened for
    // writing too. With functions supplied by the caller, nothing is reopened and a write function
    // has to be there already.
    if (handle->read == qzReadArchive) {
        if (handle->ioOpaque != handle) {
            qzReaderEnd(handle);
            return false;
        }
        handle->write = qzWriteArchive;
        QzDirectoryState *state = handle->state;
        delete state->volumes[0];
        state->volumes[0] = nullptr;
        // ReadWrite keeps the bytes: in Qt 5 WriteOnly would truncate.
        QFile *file = new QFile(path);
        state->volumes[0] = file;
        state->highestSlot = qMax(state->highestSlot, 0);
        if (!file->open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
            qzReaderEnd(handle);
            return false;
        }
        handle->path = path;
    } else if (!handle->write) {
        qzReaderEnd(handle);
        return false;
    }
    // New entries start where the old directory lay: with the directory at 4200 of a 5000-byte
    // archive, the next entry goes to 4200. The old directory on disk is overwritten from then on,
    // so the archive is whole again only after qzWriterFinalize. The offset must be read before it
    // is cleared below.
    handle->archiveSize = handle->centralDirOffset;
    handle->mode = QzModeWriting;
    handle->centralDirOffset = 0;
    // Tells qzWriterDiscard to leave the file in place, as it held entries before this handle
    // wrote to it.
    handle->appending = true;
    return true;
}

namespace {

// The handle's compressor at zlib's level for the handle's level (10, the strongest, is zlib's 9),
// ready for a new entry's data.
bool startDeflater(QzArchive *handle, int level)
{
    // Levels 9 and 10 both give 9 here and so share one compressor; a change from 9 to 5 ends the
    // old stream and sets up another.
    const int zlibLevel = qMin(level, 9);
    QzDeflater *deflater = handle->deflater;
    if (deflater && deflater->level == zlibLevel) {
        if (deflateReset(&deflater->stream) != Z_OK)
            return false;
    } else {
        qzReleaseDeflater(handle);
        deflater = new QzDeflater;
        // Negative window bits ask zlib for a raw deflate stream, without its header and checksum;
        // the CRC is kept in the archive's own headers. The new compressor is handed to the handle
        // only after this succeeds, so qzReleaseDeflater never meets a stream that was not set up.
        if (deflateInit2(&deflater->stream, zlibLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            delete deflater;
            return false;
        }
        deflater->level = zlibLevel;
        handle->deflater = deflater;
    }
    // Output starts at the front of deflateBuffer, which the caller must have sized to
    // DeflateChunkSize beforehand.
    deflater->stream.next_out = handle->deflateBuffer.data();
    deflater->stream.avail_out = static_cast<uInt>(DeflateChunkSize);
    return true;
}

// Starts an entry at the end of the archive: writes the padding, a blank local header and the
// name, then readies the data path. Returns 0, or -1 with the entry dropped. An entry still open
// is given up here, and its bytes are written over.
int openEntry(QzArchive *handle, const QString &name, qint64 mtime, bool compressedByCaller)
{
    if (!handle || name.isNull())
        return -1;
    handle->addFailure = QzAddFailure::None;
    // Two bytes per UTF-16 unit plus a terminating zero that counts as part of the stored name:
    // "ab" gives 6. The limit is tested before the name is copied into the entry.
    const int nameBytes = 2 * name.size() + 2;
    if (nameBytes > QzMaxReadNameBytes)
        return refuseEntry(handle, QzAddFailure::Refused);
    clearEntry(handle);
    QzCurrentEntry &entry = handle->entry;
    entry = QzCurrentEntry();
    std::memcpy(entry.name, name.utf16(), sizeof(ushort) * static_cast<size_t>(name.size()));
    entry.name[name.size()] = 0;
    entry.nameBytes = nameBytes;
    entry.index = handle->entryCount;
    // Both offsets start at the unpadded end and move together past the padding. From there
    // localHeaderOffset stays on the header, while writeOffset goes on to the data.
    entry.writeOffset = entry.localHeaderOffset = handle->archiveSize;

    if (handle->mode != QzModeWriting)
        return refuseEntry(handle, QzAddFailure::Refused);
    const quint64 padding = qzWriterAlignmentPadding(handle);
    // Room is checked for the padding, both headers and the name before anything is written. The
    // size of the data is not known yet and is not part of this sum.
    if (handle->entryCount >= QzMaxEntries ||
        handle->archiveSize + padding + quint64(nameBytes) + QzLocalHeaderSize + QzCentralHeaderSize >
            QzMaxArchiveSize)
        return refuseEntry(handle, QzAddFailure::Refused);

    // The header's place is reserved now and filled in once sizes and CRC are known; the name
    // follows it in the same write.
    if (!qzWriteZeros(handle, entry.writeOffset, padding))
        return refuseEntry(handle, QzAddFailure::Write);
    entry.localHeaderOffset += padding;
    entry.writeOffset += padding;
    const QByteArray reserved = QByteArray(QzLocalHeaderSize, '\0') + qzEncodeName(name);
    if (handle->write(handle->ioOpaque, entry.writeOffset, reserved.constData(), quint64(reserved.size())) !=
        quint64(reserved.size()))
        return refuseEntry(handle, QzAddFailure::Write);
    entry.writeOffset += quint64(reserved.size());

    // The level is held in the low four bits; 0 stores the data as it is.
    const int level = handle->level & 0xF;
    if (compressedByCaller) {
        // The caller supplies finished deflate data, so no buffer or compressor is prepared. The
        // output offset and count are still needed, as qzDeflateOutput advances them for both
        // kinds of entry.
        entry.compressedByCaller = true;
        entry.deflateOutputOffset = entry.writeOffset;
        entry.deflateCount = 0;
    } else if (level != 0) {
        try {
            handle->deflateBuffer.resize(DeflateChunkSize);
        } catch (const std::bad_alloc &) {
            return refuseEntry(handle, QzAddFailure::Write);
        }
        // zlib's own match tables stand for the level.
        if (!startDeflater(handle, level))
            return refuseEntry(handle, QzAddFailure::Write);
        entry.deflating = true;
        entry.deflateOutputOffset = entry.writeOffset;
        entry.deflateCount = 0;
    }
    entry.time = mtime != QzTimeNow ? mtime : QDateTime::currentSecsSinceEpoch();
    entry.hasTime = true;
    // Fixed at opening and used for the central record, while the local header looks at the
    // password when the entry is closed. The password must therefore not change in between, or the
    // two headers would disagree.
    entry.encrypted = !handle->password.isEmpty();
    entry.open = true;
    return 0;
}

// Writes the local header over its reserved place and the central record, once sizes and CRC are
// known.
int finishEntry(QzArchive *handle)
{
    QzCurrentEntry &entry = handle->entry;
    quint16 dosTime = 0;
    quint16 dosDate = 0;
    qzTimeToDos(entry.time, dosTime, dosDate);
    const quint16 nameBytes = static_cast<quint16>(entry.nameBytes);
    qzWriterBuildLocalHeader(handle, entry.localHeader, nameBytes, 0, entry.uncompressedSize,
                             entry.compressedSize, entry.crc, entry.method, 0, dosTime, dosDate);
    // Goes back to the place openEntry reserved. Only the fixed header is rewritten; the name
    // behind it is already there.
    if (handle->write(handle->ioOpaque, entry.localHeaderOffset, entry.localHeader, QzLocalHeaderSize) !=
        QzLocalHeaderSize)
        return refuseEntry(handle, QzAddFailure::Write);
    // The stored units are written out as little-endian bytes, including the terminating zero that
    // nameBytes counts.
    QByteArray name(nameBytes, '\0');
    for (int i = 0; i < nameBytes / 2; ++i)
        qzWriteLe16(reinterpret_cast<uchar *>(name.data()) + 2 * i, entry.name[i]);
    if (!qzWriterAddToCentralDir(handle, reinterpret_cast<const uchar *>(name.constData()), nameBytes,
                                 nullptr, 0, nullptr, 0, entry.uncompressedSize, entry.compressedSize,
                                 entry.crc, entry.method, 0, dosTime, dosDate, entry.localHeaderOffset,
                                 entry.externalAttributes, entry.encrypted))
        return refuseEntry(handle, QzAddFailure::Refused);
    // The entry counts from here on. Both values change only after the local header and the
    // central record have succeeded, which keeps entryCount in step with the records in memory.
    ++handle->entryCount;
    handle->archiveSize = entry.writeOffset;
    clearEntry(handle);
    return 0;
}

} // namespace

int qzEntryOpen(QzArchive *handle, const QString &name, qint64 mtime)
{
    return openEntry(handle, name, mtime, false);
}

// For callers that deflate the data themselves: open with this, pass the output to
// qzEntryWriteCompressed in order, and end with qzEntryCloseCompressed. Level 0 is refused because
// the entry will be marked as deflated.
int qzEntryOpenCompressed(QzArchive *handle, const QString &name, qint64 mtime)
{
    if (handle && (handle->level & 0xF) == 0)
        return refuseEntry(handle, QzAddFailure::Refused);
    return openEntry(handle, name, mtime, true);
}

// Appends one run of the caller's deflate output, enciphered in the same way as output made here.
// A failed write drops the entry; a call that does not fit the current state changes nothing.
bool qzEntryWriteCompressed(QzArchive *handle, const void *data, quint64 n)
{
    if (!handle || handle->mode != QzModeWriting || !handle->entry.open || !handle->entry.compressedByCaller)
        return false;
    if (n > 0 && !qzDeflateOutput(data, n, handle)) {
        refuseEntry(handle, QzAddFailure::Write);
        return false;
    }
    return true;
}

// The uncompressed size and CRC must come from the caller, because only compressed bytes passed
// through here. The compressed size is what qzDeflateOutput counted. Called for an entry opened
// with qzEntryOpen, it fails and drops that entry.
int qzEntryCloseCompressed(QzArchive *handle, quint64 uncompressedSize, quint32 crc)
{
    if (!handle)
        return -1;
    QzCurrentEntry &entry = handle->entry;
    if (handle->mode != QzModeWriting || !entry.open || !entry.compressedByCaller)
        return refuseEntry(handle, QzAddFailure::Refused);
    entry.uncompressedSize = uncompressedSize;
    entry.crc = crc;
    entry.compressedSize = entry.deflateCount;
    entry.writeOffset = entry.deflateOutputOffset;
    entry.method = QzMethodDeflate;
    return finishEntry(handle);
}

// Completes an entry opened with qzEntryOpen. On a reading handle it just forgets the entry's time
// and succeeds. An entry opened for compressed data is refused and dropped, since its size and CRC
// are unknown here.
int qzEntryClose(QzArchive *handle)
{
    if (!handle)
        return -1;
    if (handle->mode == QzModeReading) {
        handle->entry.hasTime = false;
        handle->entry.time = 0;
        return 0;
    }
    QzCurrentEntry &entry = handle->entry;
    if (handle->mode != QzModeWriting || !entry.open || entry.compressedByCaller)
        return refuseEntry(handle, QzAddFailure::Refused);

    // While deflating, writeOffset stays at the start of the data and only deflateOutputOffset
    // advances, so it is caught up here after the last chunk. An entry without data still gets a
    // short, empty deflate stream. For a stored entry the offset and size were advanced with each
    // piece.
    if (entry.deflating) {
        if (!deflatePiece(handle, nullptr, 0, true))
            return refuseEntry(handle, QzAddFailure::Write);
        entry.compressedSize = entry.deflateCount;
        entry.writeOffset = entry.deflateOutputOffset;
        entry.method = QzMethodDeflate;
    } else {
        entry.method = QzMethodStored;
    }
    return finishEntry(handle);
}

void qzEntryAbandon(QzArchive *handle, QzAddFailure why)
{
    if (handle)
        refuseEntry(handle, why);
}

// Takes just the length of `baseFolder`, so it must be a real prefix of `filePath`. For
// "/data/docs/a.txt", base "/data/docs" and archive folder "x/", the rest "/a.txt" becomes
// "x/a.txt". Without an archive folder the rest is returned unchanged, with a leading slash if the
// base did not end in one.
QString qzStoredName(const QString &filePath, const QString &baseFolder, const QString &archiveFolder)
{
    QString name = filePath.mid(baseFolder.size());
    if (archiveFolder.isEmpty())
        return name;
    // One separator between the archive folder and the name, so that the stored name matches the
    // one an update builds for the same file.
    QString folder = archiveFolder;
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    int start = 0;
    while (start < name.size() && name.at(start) == QLatin1Char('/'))
        ++start;
    return folder + QLatin1Char('/') + name.mid(start);
}

// Adds one file, folder or symbolic link as an entry. True means that the entry is in the archive,
// not that its source could be read: an unreadable source sets sourceUnreadable, and the entry is
// closed with the data read up to then. Callers have to look at both.
bool qzAddFile(QzArchive *handle, const QString &filePath, const QString &baseFolder,
               const QString &archiveFolder, QzJobHooks *hooks)
{
    if (!handle)
        return false;
    handle->addFailure = QzAddFailure::None;
    handle->sourceUnreadable = false;
    const QString name = qzStoredName(filePath, baseFolder, archiveFolder);
    if (name.size() > QzMaxNameUnits) {
        handle->addFailure = QzAddFailure::Refused;
        return false;
    }
    const QByteArray native = QFile::encodeName(filePath);
    struct stat info;
    // The entry itself: a symbolic link is stored as a link (its target text as the data, its mode in
    // the external attributes), never as what it points to.
    const bool known = ::lstat(native.constData(), &info) == 0;
    if (qzEntryOpen(handle, name, known ? qint64(info.st_mtime) : QzTimeNow) != 0)
        return false;

    QzCurrentEntry &entry = handle->entry;
    // One piece of the entry's data, compressed or stored; false when the add ends.
    const auto addPiece = [&](const uchar *piece, size_t n) {
        // Size and CRC cover the raw bytes, so they are taken before compression. Each failure
        // below has already dropped the entry, so the caller of this lambda returns at once and
        // does not close it.
        entry.uncompressedSize += n;
        entry.crc = qzCrc32(entry.crc, piece, n);
        if (entry.deflating) {
            if (!deflatePiece(handle, piece, n, false)) {
                refuseEntry(handle, QzAddFailure::Write);
                return false;
            }
        } else {
            if (handle->write(handle->ioOpaque, entry.writeOffset, piece, n) != n) {
                refuseEntry(handle, QzAddFailure::Write);
                return false;
            }
            entry.writeOffset += n;
            entry.compressedSize += n;
        }
        // Called after the piece was handed on, with its raw byte count. A false answer cancels
        // the add, and the entry leaves no record behind.
        if (hooks && !hooks->compressProgress(qint64(n), filePath, handle->bytesWritten)) {
            refuseEntry(handle, QzAddFailure::Cancel);
            return false;
        }
        return true;
    };
    const bool link = known && S_ISLNK(info.st_mode);
    // A trailing slash marks a folder even if lstat failed. Folders get no data and are not
    // reported as unreadable.
    const bool folder = !link && (filePath.endsWith(QLatin1Char('/')) || (known && S_ISDIR(info.st_mode)));
    // A pipe, socket or device is not opened: reading it could block the job for good.
    const bool special = known && !link && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
    if (link) {
        entry.externalAttributes = qzLinkAttributes(info.st_mode);
        // readlink cuts a long target without saying so. The one spare byte makes this visible: a
        // result of QzMaxLinkTarget + 1 means the target is too long, and it is not stored in
        // part.
        QByteArray target(QzMaxLinkTarget + 1, Qt::Uninitialized);
        const ssize_t length = ::readlink(native.constData(), target.data(), size_t(target.size()));
        if (length < 0 || length > QzMaxLinkTarget)
            handle->sourceUnreadable = true;
        else if (length > 0 && !addPiece(reinterpret_cast<const uchar *>(target.constData()), size_t(length)))
            return false;
    } else if (!folder) {
        QFile source(filePath);
        if (!special && source.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            try {
                handle->inputBuffer.resize(SourcePieceSize);
            } catch (const std::bad_alloc &) {
                refuseEntry(handle, QzAddFailure::Write);
                return false;
            }
            uchar *piece = handle->inputBuffer.data();
            for (;;) {
                const qint64 got = source.read(reinterpret_cast<char *>(piece), qint64(SourcePieceSize));
                // A read error ends the loop like the end of the file does, but leaves the mark
                // for the caller. Short reads are fine, as each piece is added with the length
                // actually read.
                if (got < 0)
                    handle->sourceUnreadable = true;
                if (got <= 0)
                    break;
                if (!addPiece(piece, static_cast<size_t>(got)))
                    return false;
            }
        } else {
            handle->sourceUnreadable = true;
        }
    }
    return qzEntryClose(handle) == 0;
}

// Copies an entry from one archive to another without inflating or deciphering it. addFailure is
// set ahead of each stage to the reason that stage would fail with, so the plain `return false`
// lines report correctly; it becomes None only at the end.
bool qzWriterAddFromReader(QzArchive *writer, QzArchive *reader, quint32 index, const QString &newName,
                           bool isDir)
{
    if (!writer)
        return false;
    writer->addFailure = QzAddFailure::Refused;
    if (!reader || writer->mode != QzModeWriting || reader->mode != QzModeReading ||
        index >= reader->entryCount || writer->entryCount >= QzMaxEntries)
        return false;
    quint64 padding = qzWriterAlignmentPadding(writer);
    if (writer->archiveSize + padding >= QzMaxAppendSize)
        return false;

    QzStat stat;
    if (!qzReaderFileStat(reader, index, stat))
        return false;
    QByteArray name;
    // A new name goes into the central record alone, because the local header and its name are
    // copied as they are. Without one, the name bytes are taken unconverted from the reader's
    // record.
    if (!newName.isEmpty()) {
        QString given = newName;
        if (isDir && !given.endsWith(QLatin1Char('/')))
            given += QLatin1Char('/');
        name = qzEncodeName(given);
    } else {
        const uchar *record = reader->state->directory + stat.recordOffset;
        name = QByteArray(reinterpret_cast<const char *>(record + QzCentralHeaderSize), stat.nameBytes);
    }
    // The name length is a 16-bit field in the header, and the cast further down would cut a
    // larger value.
    if (name.size() > 0xFFFF)
        return false;

    writer->addFailure = QzAddFailure::Copy;
    // The data must arrive as stored, still enciphered if it was, since it is written out without
    // passing through the cipher.
    reader->cipherActive = false;
    uchar local[QzLocalHeaderSize];
    if (reader->read(reader->ioOpaque, stat.localHeaderOffset, local, QzLocalHeaderSize) !=
            QzLocalHeaderSize ||
        qzReadLe32(local) != QzLocalSignature)
        return false;
    // Header, name, extra field and data in one run. The lengths come from the local header, whose
    // name and extra field may differ in length from those of the central record.
    const quint64 bodyBytes = quint64(QzLocalHeaderSize) + qzReadLe16(local + QzLocalNameLength) +
                              qzReadLe16(local + QzLocalExtraLength) + stat.compressedSize;
    quint64 descriptorBytes = 0;
    uchar descriptor[16];
    if (qzReadLe16(local + QzLocalFlags) & QzFlagDataDescriptor) {
        if (reader->read(reader->ioOpaque, stat.localHeaderOffset + bodyBytes, descriptor, 16) != 16)
            return false;
        // The descriptor's leading signature is optional: 16 bytes with it, 12 without. All 16 are
        // read to find out, but only the bytes that belong to it are copied.
        descriptorBytes = qzReadLe32(descriptor) == QzDescriptorSignature ? 16 : 12;
    }

    // The cipher is keyed by the absolute offset, so an encrypted entry stays where it is; kept
    // entries only ever move down, and zero padding before a local header is part of the layout.
    quint64 target = writer->archiveSize + padding;
    // With the writer at 900 and the entry at 1000, 100 zeros are written and the entry stays at
    // 1000. An entry at 800 would have to move up, its cipher would no longer fit, and
    // EncryptedBelow is reported. This padding replaces the one for alignment.
    if (stat.encrypted != 0) {
        if (stat.localHeaderOffset < target) {
            writer->addFailure = QzAddFailure::EncryptedBelow;
            return false;
        }
        padding = stat.localHeaderOffset - writer->archiveSize;
        target = stat.localHeaderOffset;
    }
    const quint64 newEnd = target + bodyBytes + descriptorBytes;
    if (newEnd > QzMaxArchiveSize) {
        writer->addFailure = QzAddFailure::Refused;
        return false;
    }
    writer->addFailure = QzAddFailure::Write;
    if (!qzWriteZeros(writer, writer->archiveSize, padding))
        return false;

    try {
        writer->copyBuffer.resize(CopyPieceSize);
    } catch (const std::bad_alloc &) {
        return false;
    }
    uchar *buffer = writer->copyBuffer.data();
    const bool cipherWas = writer->cipherActive;
    // Switched off so that bytes already enciphered are not enciphered a second time; both failure
    // exits of the loop restore it.
    writer->cipherActive = false;
    // Copies from front to back. If both handles work on the same file and the entry moves down, a
    // piece is then read before any write reaches it, even where the old and new places overlap.
    for (quint64 done = 0; done < bodyBytes;) {
        const quint64 piece = qMin<quint64>(bodyBytes - done, CopyPieceSize);
        if (reader->read(reader->ioOpaque, stat.localHeaderOffset + done, buffer, piece) != piece) {
            writer->addFailure = QzAddFailure::Copy;
            writer->cipherActive = cipherWas;
            return false;
        }
        if (writer->write(writer->ioOpaque, target + done, buffer, piece) != piece) {
            writer->cipherActive = cipherWas;
            return false;
        }
        done += piece;
    }
    writer->cipherActive = cipherWas;
    if (descriptorBytes > 0 &&
        writer->write(writer->ioOpaque, target + bodyBytes, descriptor, descriptorBytes) != descriptorBytes)
        return false;

    // The DOS fields are copied as stored: converting the time back could move it across a
    // daylight-saving change.
    const uchar *record = reader->state->directory + stat.recordOffset;
    writer->addFailure = QzAddFailure::Refused;
    if (!qzWriterAddToCentralDir(writer, reinterpret_cast<const uchar *>(name.constData()),
                                 static_cast<quint16>(name.size()), nullptr, 0, nullptr, 0,
                                 stat.uncompressedSize, stat.compressedSize, stat.crc, stat.method, 0,
                                 qzReadLe16(record + QzCentralTime), qzReadLe16(record + QzCentralDate),
                                 target, stat.externalAttributes, stat.encrypted != 0))
        return false;
    // As in finishEntry, the count and the end move last, so a copy that failed partway is simply
    // written over by the next entry.
    ++writer->entryCount;
    writer->archiveSize = newEnd;
    writer->addFailure = QzAddFailure::None;
    return true;
}

// Appends one record to the directory in memory; nothing reaches the file before qzWriterFinalize.
// `name`, `extra` and `comment` may be null if their length is 0. entryCount is left to the caller
// to raise.
bool qzWriterAddToCentralDir(QzArchive *handle, const uchar *name, quint16 nameBytes, const uchar *extra,
                             quint16 extraBytes, const uchar *comment, quint16 commentBytes, quint64 size,
                             quint64 compressedSize, quint32 crc, quint16 method, quint16 flags,
                             quint16 dosTime, quint16 dosDate, quint64 localHeaderOffset,
                             quint32 externalAttributes, bool encrypted)
{
    if (!handle || !handle->state)
        return false;
    QzDirectoryState *state = handle->state;
    const quint64 recordBytes = quint64(QzCentralHeaderSize) + nameBytes + extraBytes + commentBytes;
    if (state->directorySize + recordBytes > QzMaxArchiveSize)
        return false;
    // Both reservations come before any change, so a failure leaves the directory and its count as
    // they were. The record's address is worked out after them, from the buffer as it then stands.
    if (!qzReserveDirectory(handle, state->directorySize + recordBytes) ||
        !qzReserveRecordOffsets(handle, state->recordCount + 1))
        return false;
    uchar *record = state->directory + state->directorySize;
    qzWriterBuildCentralHeader(record, nameBytes, extraBytes, commentBytes, size, compressedSize, crc, method,
                               flags, dosTime, dosDate, localHeaderOffset, externalAttributes, encrypted);
    uchar *p = record + QzCentralHeaderSize;
    if (nameBytes)
        std::memcpy(p, name, nameBytes);
    p += nameBytes;
    if (extraBytes)
        std::memcpy(p, extra, extraBytes);
    p += extraBytes;
    if (commentBytes)
        std::memcpy(p, comment, commentBytes);
    // The start of the record is noted before the size grows: with 300 bytes held and a record of
    // 120, the offset is 300 and the size becomes 420.
    state->recordOffsets[state->recordCount++] = state->directorySize;
    state->directorySize += recordBytes;
    return true;
}

// Fills a header of QzLocalHeaderSize bytes in memory. `size` is the uncompressed size and stands
// next to `compressedSize` with the same type, so swapped arguments would compile. The encrypted
// mark comes from the handle's password at this moment.
void qzWriterBuildLocalHeader(const QzArchive *handle, uchar *header, quint16 nameBytes, quint16 extraBytes,
                              quint64 size, quint64 compressedSize, quint32 crc, quint16 method,
                              quint16 flags, quint16 dosTime, quint16 dosDate)
{
    std::memset(header, 0, QzLocalHeaderSize);
    qzWriteLe32(header, QzLocalSignature);
    qzWriteLe16(header + QzLocalEncrypted, handle && !handle->password.isEmpty() ? 1 : 0);
    qzWriteLe16(header + QzLocalFlags, flags);
    qzWriteLe16(header + QzLocalMethod, method);
    qzWriteLe16(header + QzLocalTime, dosTime);
    qzWriteLe16(header + QzLocalDate, dosDate);
    qzWriteLe32(header + QzLocalCrc, crc);
    qzWriteLe64(header + QzLocalCompressed, compressedSize);
    qzWriteLe64(header + QzLocalUncompressed, size);
    qzWriteLe16(header + QzLocalNameLength, nameBytes);
    qzWriteLe16(header + QzLocalExtraLength, extraBytes);
}

// Counterpart for the central record, covering the fixed part only; the variable fields follow it
// in the order name, extra field, comment. Here the encrypted mark is passed in, as a copied entry
// keeps its own state whatever the writer's password is.
void qzWriterBuildCentralHeader(uchar *header, quint16 nameBytes, quint16 extraBytes, quint16 commentBytes,
                                quint64 size, quint64 compressedSize, quint32 crc, quint16 method,
                                quint16 flags, quint16 dosTime, quint16 dosDate, quint64 localHeaderOffset,
                                quint32 externalAttributes, bool encrypted)
{
    // Fields not set below, such as the internal attributes, are stored as zero.
    std::memset(header, 0, QzCentralHeaderSize);
    qzWriteLe32(header, QzCentralSignature);
    qzWriteLe16(header + QzCentralVersion, QzVersionMadeBy);
    qzWriteLe16(header + QzCentralEncrypted, encrypted ? 1 : 0);
    qzWriteLe16(header + QzCentralFlags, flags);
    qzWriteLe16(header + QzCentralMethod, method);
    qzWriteLe16(header + QzCentralTime, dosTime);
    qzWriteLe16(header + QzCentralDate, dosDate);
    qzWriteLe32(header + QzCentralCrc, crc);
    qzWriteLe64(header + QzCentralCompressed, compressedSize);
    qzWriteLe64(header + QzCentralUncompressed, size);
    qzWriteLe16(header + QzCentralNameLength, nameBytes);
    qzWriteLe16(header + QzCentralExtraLength, extraBytes);
    qzWriteLe16(header + QzCentralCommentLength, commentBytes);
    qzWriteLe32(header + QzCentralExternalAttributes, externalAttributes);
    qzWriteLe64(header + QzCentralLocalOffset, localHeaderOffset);
}

// Bytes needed to bring archiveSize to the next multiple of the alignment: at 100 with alignment
// 16 the rest is 4 and the padding 12, giving 112. An end that is already aligned needs none.
quint64 qzWriterAlignmentPadding(const QzArchive *handle)
{
    if (!handle || handle->alignment == 0)
        return 0;
    const quint64 rest = handle->archiveSize & (handle->alignment - 1);
    return rest ? handle->alignment - rest : 0;
}

// Writes in blocks, so 10000 bytes go out as 4096, 4096 and 1808. A count of 0 succeeds without a
// write. archiveSize does not change; callers account for the bytes themselves.
bool qzWriteZeros(QzArchive *handle, quint64 offset, quint64 n)
{
    static const uchar zeros[ZeroBlockSize] = {};
    while (n > 0) {
        const quint64 piece = qMin<quint64>(n, ZeroBlockSize);
        if (handle->write(handle->ioOpaque, offset, zeros, piece) != piece)
            return false;
        offset += piece;
        n -= piece;
    }
    return true;
}

// Writes the directory and the end record, then cuts the files to length. Entries must be closed
// first: one still open has no record, and the directory is written over its bytes. After a
// failure the mode is still QzModeWriting, so the handle can be ended or discarded.
bool qzWriterFinalize(QzArchive *handle)
{
    if (!handle || handle->mode != QzModeWriting || !handle->state)
        return false;
    QzDirectoryState *state = handle->state;
    if (handle->entryCount > 0) {
        handle->centralDirOffset = handle->archiveSize;
        if (state->directorySize > 0 && handle->write(handle->ioOpaque, handle->archiveSize, state->directory,
                                                      state->directorySize) != state->directorySize)
            return false;
        handle->archiveSize += state->directorySize;
    } else {
        handle->centralDirOffset = 0;
    }
    uchar end[QzEndRecordSize] = {};
    qzWriteLe32(end, QzEndSignature);
    qzWriteLe16(end + QzEndEntriesOnDisk, static_cast<quint16>(handle->entryCount));
    qzWriteLe16(end + QzEndEntriesTotal, static_cast<quint16>(handle->entryCount));
    qzWriteLe32(end + QzEndDirectorySize,
                static_cast<quint32>(handle->entryCount > 0 ? state->directorySize : 0));
    qzWriteLe64(end + QzEndDirectoryOffset, handle->centralDirOffset);
    if (handle->write(handle->ioOpaque, handle->archiveSize, end, QzEndRecordSize) != QzEndRecordSize)
        return false;
    // Bytes of a failed entry may lie past the new end; the end record must be the last bytes.
    const quint64 archiveEnd = handle->archiveSize + QzEndRecordSize;
    const quint64 volumeSize = handle->volumeSize > 0 ? quint64(handle->volumeSize) : 0;
    // With volumes of 1000 bytes and an end at 2500, the last slot is 2499 / 1000 = 2 and holds
    // 2499 % 1000 + 1 = 500 bytes. The subtraction matters at a boundary: an end at 2000 gives
    // slot 1 with a full 1000 bytes, not an empty slot 2.
    const int lastSlot = volumeSize ? int((archiveEnd - 1) / volumeSize) : 0;
    for (int i = 0; i <= state->highestSlot && i < QzVolumeSlots; ++i) {
        QFile *file = state->volumes[i];
        if (!file || !file->isOpen())
            continue;
        // A failed entry may have opened volumes beyond the final end; they are removed so that no
        // stray volume follows the last one.
        if (i > lastSlot) {
            file->close();
            if (!file->remove())
                return false;
            continue;
        }
        const qint64 length = i < lastSlot
                                  ? qint64(volumeSize)
                                  : qint64(volumeSize ? (archiveEnd - 1) % volumeSize + 1 : archiveEnd);
        // Files are only ever shortened here. The size test leaves a file that is already short
        // enough alone.
        if (!file->flush() || (file->size() > length && !file->resize(length)))
            return false;
    }
    handle->archiveSize += QzEndRecordSize;
    handle->mode = QzModeFinalized;
    return true;
}

// Releases what the handle holds and makes it unused again. It does not write the directory, so
// without qzWriterFinalize before it the file has no end record. A reading handle is refused.
bool qzWriterEnd(QzArchive *handle)
{
    if (!handle || (handle->mode != QzModeWriting && handle->mode != QzModeFinalized) || !handle->state)
        return false;
    clearEntry(handle);
    qzReleaseDeflater(handle);
    qzReleaseState(handle);
    handle->mode = QzModeNone;
    return true;
}

// Gives up the archive and deletes the volume files this handle opened, except when appending,
// where the file stays but is not restored.
void qzWriterDiscard(QzArchive *handle)
{
    if (!handle || !handle->state)
        return;
    QStringList written;
    if (!handle->appending) {
        // The paths are collected while the state still holds the files; qzWriterEnd releases it,
        // and the files are deleted after that.
        const QzDirectoryState *state = handle->state;
        for (int i = 0; i <= state->highestSlot && i < QzVolumeSlots; ++i)
            if (state->volumes[i] && state->volumes[i]->isOpen())
                written << state->volumes[i]->fileName();
    }
    qzWriterEnd(handle);
    for (const QString &path : written)
        QFile::remove(path);
}

// The write function for a handle's own files. It answers the number of bytes written, and a short
// count is the sole sign of failure, so callers compare it with n. `offset` counts through all
// volumes as if they were one file.
quint64 qzWriteArchive(void *opaque, quint64 offset, const void *data, quint64 n)
{
    QzArchive *handle = static_cast<QzArchive *>(opaque);
    if (n == 0)
        return 0;
    const uchar *source = static_cast<const uchar *>(data);
    // Enciphered in a copy: the caller's bytes stay as they are.
    if (handle->cipherActive && !handle->cipherKey.isEmpty()) {
        try {
            handle->cipherBuffer.resize(static_cast<size_t>(n));
        } catch (const std::bad_alloc &) {
            return 0;
        }
        std::memcpy(handle->cipherBuffer.data(), source, static_cast<size_t>(n));
        // Keyed by the logical offset, not by the position within a volume, so where volumes split
        // has no effect on the cipher.
        qzApplyCipher(handle->cipherKey, offset, handle->cipherBuffer.data(), static_cast<size_t>(n));
        source = handle->cipherBuffer.data();
    }
    quint64 total = 0;
    while (total < n) {
        quint64 offsetInVolume = 0;
        quint64 bytesLeft = 0;
        QFile *file = qzVolumeFile(handle, offset + total, QIODevice::WriteOnly, offsetInVolume, bytesLeft);
        if (!file || !file->isOpen() || offsetInVolume > quint64(std::numeric_limits<qint64>::max()))
            break;
        // A write that crosses a boundary goes round the loop again: with volumes of 1000 bytes,
        // 100 bytes at offset 950 become 50 at the end of the first file and 50 at the start of
        // the second.
        const quint64 wanted = qMin(n - total, bytesLeft);
        // By position: the header written over its reserved place needs no seek there and back.
        const ssize_t written =
            ::pwrite(file->handle(), source + total, size_t(wanted), off_t(offsetInVolume));
        // An interrupted call wrote nothing and is repeated; any other error, or no progress at
        // all, ends the loop with a short count.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        total += static_cast<quint64>(written);
    }
    // Counts bytes handed to the files, including padding and headers written twice, so it can
    // exceed the size of the archive. qzAddFile passes it to the progress hook.
    handle->bytesWritten += total;
    return total;
}

// Appends compressed bytes to the current entry. The cipher is switched on just for this write, as
// the headers, names and padding written around it must stay readable without the key. Offset and
// count advance only after a full write.
bool qzDeflateOutput(const void *data, quint64 n, QzArchive *handle)
{
    handle->cipherActive = true;
    const quint64 written = handle->write(handle->ioOpaque, handle->entry.deflateOutputOffset, data, n);
    handle->cipherActive = false;
    if (written != n)
        return false;
    handle->entry.deflateOutputOffset += n;
    handle->entry.deflateCount += n;
    return true;
}
