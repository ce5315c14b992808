#pragma once

#include "comtypes.h"

#include <QSet>
#include <QString>

#include <cstdint>

struct stat;

class IFileArchiveCallbacksHandler;

// One logical stream over a single file or a row of numbered volumes (path.001, path.002, ...),
// reached directly or through the administrator program. The file is a plain descriptor used by
// position (pread/pwrite): the library makes, uses and releases these streams on its own threads,
// and a seek costs nothing. A volume is opened at the first access that needs it, never by a seek.
class StreamBase
{
public:
    // No limit on what the administrator program reports as remaining.
    static constexpr qint64 noRemainingLimit = 10000000000000000LL;

    StreamBase(const IFileArchiveCallbacksHandler *owner, const QString &path, bool multiVolumeRequested,
               bool readOnly, qint64 volumeSize);
    virtual ~StreamBase();
    StreamBase(const StreamBase &) = delete;
    StreamBase &operator=(const StreamBase &) = delete;

    // The first volume, or the file, can be opened as this stream would open it.
    virtual bool canFileBeOpened();
    // Closes the open file: synchronous, now, answering whether everything written and the close
    // succeeded; otherwise a written file goes to the closing thread, a read one is closed now.
    virtual bool closeFile(bool synchronous);

    bool isRemote() const;
    // The whole logical stream's size; -1 when it cannot be known.
    qint64 size();

    QString streamPath() const { return path; }
    qint64 streamVolumeSize() const { return volumeSize; }
    bool isMultiVolume() const { return multiVolume; }
    qint64 currentPosition() const { return position; }

    // The volume's file name: the base, a point and the number in at least three digits.
    static QString volumeFileName(const QString &base, int number);

protected:
    // Opens the volume under position when it is not the open one; bytes left in that volume
    // (max for one file), or -1 when it cannot be opened (errno kept).
    qint64 prepareAccess();
    bool openVolume();
    // HRESULT of a Seek with the library's origins; only position moves.
    HRESULT seekTo(std::int64_t offset, std::uint32_t origin, std::uint64_t *newPosition);
    // Opens name as this stream opens its files, its stats into status; -1 with errno on failure.
    int openDescriptor(const QString &name, bool truncate, struct stat *status);
    // Called before a volume change; false when the output buffer could not be written.
    virtual bool beforeVolumeChange() { return true; }
    // Writes the open descriptor's whole range; false on a failure or a write that makes no progress.
    bool writeFully(const char *data, qint64 count, qint64 offset);
    // Lets go of the open file without waiting for a written one's close.
    void releaseDescriptor();

    qint64 volumeSize;
    qint64 position = 0;
    QString path;
    const IFileArchiveCallbacksHandler *owner;
    qint64 remaining = noRemainingLimit;
    int fd = -1;
    qint64 positionInVolume = 0;
    QString volumeName;
    QSet<int> volumesSeen;
    int volumeIndex = -1;
    bool readOnly;
    bool multiVolume = false;
    bool multiVolumeRequested;
    // The open volume goes through the administrator program.
    bool volumeRemote = false;
    // Size of the open local file when it was opened (read-only streams).
    qint64 openedFileSize = -1;
    // Files this stream created or truncated, in order.
    QStringList createdFiles;
    bool writeFailed = false;
};
