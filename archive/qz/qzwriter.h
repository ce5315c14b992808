#pragma once

#include "qzarchive.h"

#include <limits>

class QzJobHooks;

bool qzWriterInit(QzArchive *handle, quint64 reserveSize);
// A new archive at `path`: its own file, or path.001... when the handle has a volume size.
bool qzWriterInitFile(QzArchive *handle, const QString &path, quint64 reserveSize);
// Turns a reading handle on an existing one-file archive into a writing one: new entries go where
// the old central directory began, and the old records stay in front of the new ones.
bool qzWriterInitFromReader(QzArchive *handle, const QString &path);

// For qzEntryOpen: the entry takes the current time.
constexpr qint64 QzTimeNow = std::numeric_limits<qint64>::min();

// Starts an entry of a writing handle: -1 when the handle is not writing, the name is too long,
// or an entry or size limit is reached (addFailure Refused), or its header cannot be written.
int qzEntryOpen(QzArchive *handle, const QString &name, qint64 mtime = QzTimeNow);
// An entry whose raw Deflate data the caller compresses itself (a handle of level 0 refuses it):
// the data goes in by qzEntryWriteCompressed, enciphered as the writer's own would be, and
// qzEntryCloseCompressed finishes the entry with the size and CRC of the uncompressed data.
int qzEntryOpenCompressed(QzArchive *handle, const QString &name, qint64 mtime);
bool qzEntryWriteCompressed(QzArchive *handle, const void *data, quint64 n);
int qzEntryCloseCompressed(QzArchive *handle, quint64 uncompressedSize, quint32 crc);
// Gives up the open entry of a writing handle, for the reason given: it stays out of the central
// directory, as a failed qzAddFile leaves it.
void qzEntryAbandon(QzArchive *handle, QzAddFailure why);

// Adds the file or folder (a path ending in "/") at `filePath`, stored as its path without the
// first baseFolder.length() characters, under `archiveFolder` when that is not empty. False when
// the add was refused or failed (the handle's addFailure says why); a source that cannot be read
// gives an entry without data and true, with sourceUnreadable set.
bool qzAddFile(QzArchive *handle, const QString &filePath, const QString &baseFolder,
               const QString &archiveFolder, QzJobHooks *hooks);
// The name qzAddFile stores for these arguments.
QString qzStoredName(const QString &filePath, const QString &baseFolder, const QString &archiveFolder);

// Copies entry `index` of `reader` unchanged into the archive being written, with `newName` in
// its central record when not empty. An encrypted entry keeps its offset (its cipher is keyed by
// it): zero bytes are written up to it, and an entry that lies below the write position is refused
// with addFailure EncryptedBelow.
bool qzWriterAddFromReader(QzArchive *writer, QzArchive *reader, quint32 index, const QString &newName,
                           bool isDir);

bool qzWriterAddToCentralDir(QzArchive *handle, const uchar *name, quint16 nameBytes, const uchar *extra,
                             quint16 extraBytes, const uchar *comment, quint16 commentBytes, quint64 size,
                             quint64 compressedSize, quint32 crc, quint16 method, quint16 flags,
                             quint16 dosTime, quint16 dosDate, quint64 localHeaderOffset,
                             quint32 externalAttributes, bool encrypted);
void qzWriterBuildLocalHeader(const QzArchive *handle, uchar *header, quint16 nameBytes, quint16 extraBytes,
                              quint64 size, quint64 compressedSize, quint32 crc, quint16 method,
                              quint16 flags, quint16 dosTime, quint16 dosDate);
void qzWriterBuildCentralHeader(uchar *header, quint16 nameBytes, quint16 extraBytes, quint16 commentBytes,
                                quint64 size, quint64 compressedSize, quint32 crc, quint16 method,
                                quint16 flags, quint16 dosTime, quint16 dosDate, quint64 localHeaderOffset,
                                quint32 externalAttributes, bool encrypted);
quint64 qzWriterAlignmentPadding(const QzArchive *handle);
bool qzWriteZeros(QzArchive *handle, quint64 offset, quint64 n);
bool qzWriterFinalize(QzArchive *handle);
bool qzWriterEnd(QzArchive *handle);
// Ends the writer and removes every file it wrote: the archive's own file or its volumes. A
// writer that appends to an existing archive removes nothing.
void qzWriterDiscard(QzArchive *handle);

// The handle's own write function: logical offsets across volumes, enciphered (in a copy) while
// cipherActive.
quint64 qzWriteArchive(void *handle, quint64 offset, const void *data, quint64 n);
bool qzDeflateOutput(const void *data, quint64 n, QzArchive *handle);
