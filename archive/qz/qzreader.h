#pragma once

#include "qzarchive.h"

#include <QByteArray>
#include <QIODevice>

class QFile;
class QzJobHooks;

// One entry's properties, from its central record.
struct QzStat
{
    quint32 index = 0;
    quint64 recordOffset = 0;
    quint16 versionMadeBy = 0;
    quint16 encrypted = 0;
    quint16 flags = 0;
    quint16 method = 0;
    qint64 time = 0; // seconds since 1970, from the DOS fields read as local time
    quint32 crc = 0;
    quint64 compressedSize = 0;
    quint64 uncompressedSize = 0;
    quint16 internalAttributes = 0;
    quint32 externalAttributes = 0;
    quint64 localHeaderOffset = 0; // the low 32 bits of the stored field
    QString name;                  // as stored, read within its stored length
    int nameBytes = 0;             // the stored length
};

enum class QzExtractResult
{
    Done,
    Skipped,
    Cancelled,
    Failed
};

// Writes n bytes at `offset` of the target; answers the count written.
using QzTargetWriteFunc = quint64 (*)(QFile *file, quint64 offset, const void *data, quint64 n);

bool qzReaderInitInternal(QzArchive *handle);
bool qzReaderInitFile(QzArchive *handle, const QString &path, int flags = 0);
bool qzReaderReadCentralDir(QzArchive *handle, int flags = 0);
bool qzReaderFileStat(const QzArchive *handle, quint32 index, QzStat &stat);
bool qzReaderIsDirectory(const QzArchive *handle, quint32 index);
// The entry's name from its central record, whatever its length (listing needs names that
// qzEntryOpenByIndex refuses); empty for an index out of range.
QString qzReaderEntryName(const QzArchive *handle, quint32 index);
bool qzReaderEnd(QzArchive *handle);

// Extracts entry `index` to `target` through `write`. A target this call created or truncated is
// removed again when the extraction fails; `writtenPath` gets the path actually written (the
// hooks may have moved the entry to a free name). With `memory`, the data (a link's target text, of
// at most QzMaxLinkTarget bytes) goes there instead, and no target is asked for or opened.
QzExtractResult qzReaderExtractEntry(QzArchive *handle, quint32 index, QzTargetWriteFunc write,
                                     const QString &target, int flags, QzJobHooks *hooks,
                                     QString *writtenPath = nullptr, QByteArray *memory = nullptr);

// Settles and opens the target unless `file` is open already: 1 when it is open and ready, 0 when
// opening failed or the target was refused, QzTargetSkip or E_ABORT from the conflict question.
// `created` tells whether this call made or truncated a file.
int qzOpenExtractTarget(QString &path, QFile &file, QzJobHooks *hooks, qint64 time, bool &created);

// The handle's own read function: logical offsets across volumes, deciphered while cipherActive.
quint64 qzReadArchive(void *handle, quint64 offset, void *data, quint64 n);
quint64 qzWriteTarget(QFile *file, quint64 offset, const void *data, quint64 n);

// The volume file holding logical `offset`, opened on first use with `openMode`; null past the
// last volume slot. offsetInVolume and bytesLeft locate the offset in it.
QFile *qzVolumeFile(QzArchive *handle, quint64 offset, QIODevice::OpenMode openMode, quint64 &offsetInVolume,
                    quint64 &bytesLeft);
