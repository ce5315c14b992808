#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <vector>

class QFile;
class QzJobHooks;

// Memory and byte access of a handle. The defaults are the C library's allocator and the handle's
// own file access; tests replace them to provoke allocation and read failures.
using QzAllocFunc = void *(*)(void *opaque, size_t count, size_t size);
using QzFreeFunc = void (*)(void *opaque, void *address);
using QzReallocFunc = void *(*)(void *opaque, void *address, size_t count, size_t size);
using QzReadFunc = quint64 (*)(void *opaque, quint64 offset, void *data, quint64 n);
using QzWriteFunc = quint64 (*)(void *opaque, quint64 offset, const void *data, quint64 n);

enum QzMode
{
    QzModeNone = 0,
    QzModeReading = 1,
    QzModeWriting = 2,
    QzModeFinalized = 3
};

constexpr int QzVolumeSlots = 1003;
// Room for the longest name a reader accepts (2,004 bytes) as UTF-16 units.
constexpr int QzNameBufferUnits = 1002;

// The central directory and the open volume files of a handle. Plain data, so that it can come
// from the handle's allocator.
struct QzDirectoryState
{
    uchar *directory;
    quint64 directorySize;
    quint64 directoryCapacity;
    quint64 *recordOffsets;
    quint64 recordCount;
    quint64 recordCapacity;
    QFile *volumes[QzVolumeSlots];
    int highestSlot;
};

// Why the last extraction through the handle failed.
enum class QzExtractFailure
{
    None,
    Header, // the entry's record or local header, its flags or method, or data beyond the end
    Data,   // inflate, size or CRC: a damaged entry or a wrong password
    Target, // the target could not be opened or written, or was refused
    Cancel  // the job was cancelled during the entry
};

// Why the last add or copy through the handle failed, for the job's error report.
enum class QzAddFailure
{
    None,
    Refused,       // a stored name of 1,000 units or more, or an entry or size limit
    Write,         // writing the archive failed (a short write, or past the last volume)
    Cancel,        // the job was cancelled
    Copy,          // an entry to copy could not be read from its archive
    EncryptedBelow // an encrypted entry would have to move below its offset, breaking its cipher
};

struct QzDeflater;
struct QzInflater;

// The entry being written, or the one opened for reading.
struct QzCurrentEntry
{
    quint32 index = 0;
    ushort name[QzNameBufferUnits] = {}; // UTF-16 with terminator
    int nameBytes = 0;
    quint64 uncompressedSize = 0;
    quint64 compressedSize = 0;
    quint32 crc = 0;
    quint64 writeOffset = 0;
    uchar localHeader[38] = {};
    quint64 localHeaderOffset = 0;
    quint16 method = 0;
    quint64 deflateOutputOffset = 0;
    quint64 deflateCount = 0;
    quint32 externalAttributes = 0;
    qint64 time = 0;
    bool hasTime = false;
    bool encrypted = false;
    bool open = false;
    // The handle's compressor takes the data; or the caller hands it over compressed.
    bool deflating = false;
    bool compressedByCaller = false;
};

// An archive handle: reading (listing and extraction), writing a new archive, or appending.
// Everything a handle needs lives in it, buffers included, so handles in different threads never
// share state.
struct QzArchive
{
    QzArchive();
    ~QzArchive();
    QzArchive(const QzArchive &) = delete;
    QzArchive &operator=(const QzArchive &) = delete;

    quint64 archiveSize = 0;
    quint64 bytesWritten = 0;
    quint64 centralDirOffset = 0;
    quint32 entryCount = 0;
    int mode = QzModeNone;
    int lastError = 0;
    quint64 alignment = 0;

    QzAllocFunc alloc = nullptr;
    QzFreeFunc release = nullptr;
    QzReallocFunc reallocate = nullptr;
    void *allocOpaque = nullptr;
    QzReadFunc read = nullptr;
    QzWriteFunc write = nullptr;
    void *ioOpaque = nullptr;
    QzDirectoryState *state = nullptr;

    qint64 volumeSize = -1;
    QString path;
    QString password;
    bool cipherActive = false;
    int level = 0;

    QzCurrentEntry entry;
    QzDeflater *deflater = nullptr;
    QzInflater *inflater = nullptr;
    // A writer made from a reader writes into the existing archive, which it must never remove.
    bool appending = false;

    // Why the last operation failed, beyond its plain answer.
    QzExtractFailure extractFailure = QzExtractFailure::None;
    QzAddFailure addFailure = QzAddFailure::None;
    // The last qzAddFile could not read its source and stored an entry without data.
    bool sourceUnreadable = false;

    // Derived from `password` by qzSetPassword and qzOpen.
    QByteArray cipherKey;
    // Working buffers: a copy of data being enciphered, entry copies, extraction input and output.
    std::vector<uchar> cipherBuffer;
    std::vector<uchar> copyBuffer;
    std::vector<uchar> inputBuffer;
    std::vector<uchar> outputBuffer;
    std::vector<uchar> deflateBuffer;
};

// A new handle, with its defaults; released with qzClose.
//   level: below 0 means 6; low 4 bits above 10 are refused.
//   mode: 'r' read, 'w' write a new archive, 'a' append to an existing one.
//   volumeSize: bytes per volume for 'w', -1 (or anything up to 0) for one file.
// A null answer leaves the reason in *error when given (the numbers of QzError).
QzArchive *qzOpen(const QString &path, int level, char mode, qint64 volumeSize, const QString &password,
                  int *error = nullptr);
// Finalises a writing handle, ends its reader or writer and releases it. False when finalising
// failed. A null handle is ignored (true).
bool qzClose(QzArchive *handle);
void qzSetPassword(QzArchive *handle, const QString &password);
int qzEntriesTotal(const QzArchive *handle);

// Entries of a reading handle.
int qzEntryOpenByIndex(QzArchive *handle, int index);
const ushort *qzEntryName(const QzArchive *handle);
int qzEntryIsDir(const QzArchive *handle);
bool qzEntryIsEncrypted(const QzArchive *handle);
// The entry is a symbolic link: its data is the link's target text.
bool qzEntryIsLink(const QzArchive *handle);
quint64 qzEntrySize(const QzArchive *handle);
qint64 qzEntryTime(const QzArchive *handle);
// Writing handle: finishes the current entry; reading handle: only clears the entry's time.
int qzEntryClose(QzArchive *handle);
// Extracts the current entry of a reading handle into `path`. Answers 0 (done), QzTargetSkip,
// E_ABORT (cancelled at the conflict question) or -1 (failed; the handle's extractFailure says
// why, and no target of this extraction is left).
int qzEntryExtractToFile(QzArchive *handle, const QString &path, QzJobHooks *hooks);
// The current entry's data into memory (a link's target text): 0, or -1 as above.
int qzEntryExtractToMemory(QzArchive *handle, QByteArray &data);
