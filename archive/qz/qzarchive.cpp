/*
 * Implements the handle interface of the archive on top of a reader and a writer that keep their
 * state in the handle. Opening fills in a new handle and gives it to the reader, the writer or,
 * for appending, first one and then the other; a failed step deletes it. Entries are read in two
 * steps: opening one by index copies its directory data into the handle, and later queries and
 * extractions work on that current entry. Closing finalises a writing handle before it is deleted.
 */
#include "qzarchive.h"

#include "qzformat.h"
#include "qzhandlestate.h"
#include "qzjobhooks.h"
#include "qzreader.h"
#include "qzwriter.h"

#include "comtypes.h"
#include "filetimes.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

QzArchive::QzArchive() = default;

QzArchive::~QzArchive()
{
    // A handle dropped without qzClose still closes its files.
    qzReleaseDeflater(this);
    qzReleaseInflater(this);
    if (state) {
        qzInstallDefaultAllocators(this);
        qzReleaseState(this);
    }
}

namespace {

QzArchive *refuse(QzArchive *handle, int *error, int number)
{
    // Number 0 stands for the error the reader or writer left in the handle, which has to be read
    // before the handle is deleted.
    if (error)
        *error = number ? number : handle->lastError;
    delete handle;
    return nullptr;
}

} // namespace

QzArchive *qzOpen(const QString &path, int level, char mode, qint64 volumeSize, const QString &password,
                  int *error)
{
    if (error)
        *error = QzErrorNone;
    QzArchive *handle = new QzArchive;
    if (level < 0)
        level = 6;
    // Only the low four bits are limited: 0x1A passes with 10, 0x1B is refused with 11.
    if ((level & 0xF) > 10)
        return refuse(handle, error, 0);
    handle->volumeSize = volumeSize > 0 ? volumeSize : -1;
    handle->level = level;
    qzSetPassword(handle, password);

    switch (mode) {
    case 'a':
        // Appending never splits: the archive's own file is rewritten from its directory on.
        handle->volumeSize = -1;
        if (!qzReaderInitFile(handle, path))
            return refuse(handle, error, 0);
        if (!qzWriterInitFromReader(handle, path)) {
            // The reader part is already set up at this point, so it is ended before the handle
            // goes.
            qzReaderEnd(handle);
            return refuse(handle, error, 0);
        }
        return handle;
    case 'r': {
        QString readPath = path;
        if (readPath.endsWith(QLatin1String(".001"))) {
            const QFileInfo first(readPath);
            if (!first.isFile())
                return refuse(handle, error, QzErrorRead);
            if (first.size() == 0)
                return refuse(handle, error, QzErrorNotAnArchive);
            // The first volume's length is taken as the size of a volume: an a.qz.001 of 1,000
            // bytes gives volumeSize 1000 and the path a.qz.
            handle->volumeSize = first.size();
            readPath.chop(4);
        }
        if (!qzReaderInitFile(handle, readPath))
            return refuse(handle, error, 0);
        return handle;
    }
    case 'w':
        if (!qzWriterInitFile(handle, path, 0))
            return refuse(handle, error, 0);
        return handle;
    default:
        return refuse(handle, error, 0);
    }
}

bool qzClose(QzArchive *handle)
{
    if (!handle)
        return true;
    bool ok = true;
    if (handle->mode == QzModeWriting)
        ok = qzWriterFinalize(handle);
    // The mode is read again here, after finalising. The writer's end stands left of the &&, so it
    // runs even when finalising has failed.
    if (handle->mode == QzModeReading)
        qzReaderEnd(handle);
    else
        ok = qzWriterEnd(handle) && ok;
    delete handle;
    return ok;
}

void qzSetPassword(QzArchive *handle, const QString &password)
{
    if (!handle)
        return;
    // Password and key change together, since the key is derived from the password.
    handle->password = password;
    handle->cipherKey = qzCipherKey(password);
}

int qzEntriesTotal(const QzArchive *handle)
{
    return handle ? static_cast<int>(handle->entryCount) : -1;
}

int qzEntryOpenByIndex(QzArchive *handle, int index)
{
    if (!handle || handle->mode != QzModeReading || index < 0)
        return -1;
    QzStat stat;
    if (!qzReaderFileStat(handle, static_cast<quint32>(index), stat))
        return -1;
    if (stat.nameBytes > QzMaxReadNameBytes)
        return -1;
    QzCurrentEntry &entry = handle->entry;
    // The refusals above come before this reset, so after them the previously opened entry is
    // still the current one.
    entry = QzCurrentEntry();
    entry.index = stat.index;
    // At most 1,001 units are copied, which leaves the last of the 1,002 places for the
    // terminator.
    const int units = qMin(stat.name.size(), QzNameBufferUnits - 1);
    std::memcpy(entry.name, stat.name.utf16(), sizeof(ushort) * static_cast<size_t>(units));
    entry.name[units] = 0;
    entry.nameBytes = stat.nameBytes;
    entry.uncompressedSize = stat.uncompressedSize;
    entry.compressedSize = stat.compressedSize;
    entry.crc = stat.crc;
    entry.localHeaderOffset = stat.localHeaderOffset;
    entry.method = stat.method;
    entry.externalAttributes = stat.externalAttributes;
    entry.time = stat.time;
    entry.hasTime = true;
    entry.encrypted = stat.encrypted != 0;
    entry.open = true;
    return 0;
}

const ushort *qzEntryName(const QzArchive *handle)
{
    return handle ? handle->entry.name : nullptr;
}

int qzEntryIsDir(const QzArchive *handle)
{
    if (!handle)
        return -1;
    // Answered by the reader from the entry's index, not from the copied fields.
    return qzReaderIsDirectory(handle, handle->entry.index) ? 1 : 0;
}

bool qzEntryIsEncrypted(const QzArchive *handle)
{
    return handle && handle->entry.encrypted;
}

bool qzEntryIsLink(const QzArchive *handle)
{
    return handle && qzAttributesMarkLink(handle->entry.externalAttributes);
}

quint64 qzEntrySize(const QzArchive *handle)
{
    return handle ? handle->entry.uncompressedSize : 0;
}

qint64 qzEntryTime(const QzArchive *handle)
{
    return handle ? handle->entry.time : -1;
}

int qzEntryExtractToFile(QzArchive *handle, const QString &path, QzJobHooks *hooks)
{
    if (!handle || handle->mode != QzModeReading || !handle->entry.open ||
        qzReaderIsDirectory(handle, handle->entry.index))
        return -1;
    QString written;
    switch (qzReaderExtractEntry(handle, handle->entry.index, qzWriteTarget, path, 0, hooks, &written)) {
    case QzExtractResult::Done:
        // On the file actually written (closed by now): the entry may have gone to a free name,
        // and the user's existing file keeps its own time.
        if (!written.isEmpty() && handle->entry.hasTime) {
            // An instant: no local time is needed to set it.
            const QDateTime time = QDateTime::fromSecsSinceEpoch(handle->entry.time, Qt::UTC);
            setFileTimes(written, time, time, time);
        }
        return 0;
    case QzExtractResult::Skipped:
        return QzTargetSkip;
    case QzExtractResult::Cancelled:
        return E_ABORT;
    case QzExtractResult::Failed:
        break;
    }
    return -1;
}

int qzEntryExtractToMemory(QzArchive *handle, QByteArray &data)
{
    if (!handle || handle->mode != QzModeReading || !handle->entry.open ||
        qzReaderIsDirectory(handle, handle->entry.index))
        return -1;
    // No target callback, path or hooks are passed: the data goes to the byte array, and a skipped
    // or cancelled result counts as failure too.
    const QzExtractResult result =
        qzReaderExtractEntry(handle, handle->entry.index, nullptr, QString(), 0, nullptr, nullptr, &data);
    return result == QzExtractResult::Done ? 0 : -1;
}
