#include "qzroad.h"

#include "archivepaths.h"
#include "conflictchoices.h"
#include "filearchive.h"
#include "filetimes.h"
#include "localfileops.h"
#include "pathutils.h"
#include "pendinglinks.h"
#include "qzarchive.h"
#include "qzformat.h"
#include "qzjobs.h"
#include "qzreader.h"
#include "qzworkerhooks.h"
#include "safetargetpath.h"

#include <QDir>
#include <QFileInfo>
#include <QPair>

#include <algorithm>

#include <sys/stat.h>

namespace {

// The path under which an entry is listed: repeated "/" collapsed, no leading and no trailing "/".
// Archives of other installations may hold "docs//x" or "/a/".
QString listedName(const QString &stored, bool *endedWithSlash = nullptr)
{
    QString name;
    name.reserve(stored.size());
    for (const QChar c : stored) {
        if (c == QLatin1Char('/') && (name.isEmpty() || name.endsWith(QLatin1Char('/'))))
            continue;
        name.append(c);
    }
    const bool slash = name.endsWith(QLatin1Char('/'));
    if (slash)
        name.chop(1);
    if (endedWithSlash)
        *endedWithSlash = slash || (stored.endsWith(QLatin1Char('/')) && name.isEmpty());
    return name;
}

// The name relative to the job's base folder, by whole leading components; a name outside it stays.
QString relativeToBase(const QString &name, const QString &base)
{
    if (base.isEmpty())
        return name;
    if (name == base)
        return QString();
    if (name.startsWith(base) && name.at(base.size()) == QLatin1Char('/'))
        return name.mid(base.size() + 1);
    return name;
}

QDateTime secondsToDateTime(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds);
}

} // namespace

bool QzRoad::list(const QString &path)
{
    return readQzItems(path);
}

void QzRoad::extract(const ExtractParams &job)
{
    extractOwnFormat(job);
}

void QzRoad::compress(CompressParams &job)
{
    compressOwnFormat(job);
}

bool QzRoad::readQzItems(const QString &path)
{
    if (!somethingAt(path))
        return false;
    worker.items.clear();
    if (!path.isEmpty())
        worker.archivePath = path;
    if (worker.archivePath.isEmpty() || !somethingAt(worker.archivePath)) {
        worker.reportError(ArchiveErrorFormatNotSupported, {});
        return false;
    }
    // Names are never enciphered: no password is needed to list.
    QzArchive *handle = qzOpen(worker.archivePath, 0, 'r', -1, QString());
    const int total = qzEntriesTotal(handle);
    for (int i = 0; i < total; ++i) {
        ArchiveItemInfo item;
        item.index = i;
        QString stored;
        if (qzEntryOpenByIndex(handle, i) == 0) {
            stored = QString::fromUtf16(qzEntryName(handle));
            item.isDir = qzEntryIsDir(handle) == 1;
            item.size = qzEntrySize(handle);
            item.modified = secondsToDateTime(qzEntryTime(handle));
            qzEntryClose(handle);
        } else {
            // A name too long to open the entry by is still listed, from its own central record.
            QzStat stat;
            if (!qzReaderFileStat(handle, static_cast<quint32>(i), stat))
                continue;
            stored = stat.name;
            item.isDir = qzReaderIsDirectory(handle, static_cast<quint32>(i));
            item.size = stat.uncompressedSize;
            item.modified = secondsToDateTime(stat.time);
        }
        bool slash = false;
        item.path = listedName(stored, &slash);
        if (slash)
            item.isDir = true;
        // As in the other listings, an entry without a path is left out; its index stays in the rest.
        if (item.path.isEmpty())
            continue;
        worker.items.append(item);
    }
    qzClose(handle);
    return true;
}

void QzRoad::extractOwnFormat(const ExtractParams &job)
{
    // The conflict resolver protects the archive being read, and its volumes, by this path.
    worker.archivePath = job.archivePath;
    const QFileInfo archiveInfo(job.archivePath);
    QDateTime birth = archiveInfo.birthTime();
    if (!birth.isValid())
        birth = archiveInfo.lastModified();
    worker.archiveBirthTime = birth.toSecsSinceEpoch();

    QzArchive *handle = qzOpen(job.archivePath, 0, 'r', -1, worker.password);
    if (!handle) {
        worker.reportError(ArchiveErrorFormatNotSupported, {});
        worker.markJobFailed();
        return;
    }
    QList<int> indexes = job.itemIndexes;
    if (indexes.isEmpty()) {
        for (int i = 0; i < qzEntriesTotal(handle); ++i)
            indexes.append(i);
    }
    quint64 sum = 0;
    for (const int index : qAsConst(indexes)) {
        if (qzEntryOpenByIndex(handle, index) == 0) {
            sum += qzEntrySize(handle);
            qzEntryClose(handle);
        }
    }
    worker.ownFormatTotal = static_cast<qint64>(sum);
    if (worker.progressInfo) {
        worker.progressInfo->operation = ArchiveOperationExtracting;
        worker.progressInfo->total = sum;
        worker.progressInfo->completed = 0;
    }

    QString destination = job.destination;
    if (!job.subfolder.isEmpty())
        destination += QLatin1Char('/') + job.subfolder;
    // Made absolute once, not for every entry's target.
    if (!destination.isEmpty())
        destination = cleanAbsolutePath(destination);
    const QString base = listedName(job.baseFolder);
    QzWorkerHooks hooks(&worker);
    // Entries of one folder usually follow each other: once made, the folder is known to be there.
    QString knownFolder;
    const auto makeFolder = [&knownFolder](const QString &folder) {
        if (folder == knownFolder)
            return true;
        if (!QDir().mkpath(folder))
            return false;
        knownFolder = folder;
        return true;
    };
    // Links are made once every other entry is written, and folder times are set after that:
    // writing into a folder changes its time.
    PendingLinks links;
    links.setDestination(destination);
    QList<QPair<QString, qint64>> folders;
    quint64 done = 0;
    bool stop = false;

    for (int position = 0; position < indexes.size() && !stop; ++position) {
        const int index = indexes.at(position);
        resetItemDecisions();
        const QString name = listedName(qzReaderEntryName(handle, static_cast<quint32>(qMax(index, 0))));
        const auto failEntry = [&](int code, const QString &argument) {
            worker.reportError(code, {argument});
            worker.markJobFailed();
        };
        if (index < 0 || qzEntryOpenByIndex(handle, index) != 0) {
            failEntry(ArchiveErrorUnpackerInternal, name.isEmpty() ? QString::number(index) : name);
            continue;
        }
        const quint64 size = qzEntrySize(handle);
        const bool isDir = qzEntryIsDir(handle) == 1;
        if (worker.progressInfo)
            worker.progressInfo->setCurrentFile(name);

        const QString target = safeTargetPath(destination, relativeToBase(name, base));
        if (target.isEmpty()) {
            failEntry(ArchiveErrorUnpackerInternal, name);
        } else if (isDir) {
            if (QDir().mkpath(target))
                folders.append(qMakePair(target, qzEntryTime(handle)));
            else
                failEntry(ArchiveErrorCannotCreateFolder, target);
        } else if (!makeFolder(QFileInfo(target).path())) {
            failEntry(ArchiveErrorCannotCreateFolder, QFileInfo(target).path());
        } else if (isRealFolder(target)) {
            failEntry(ArchiveErrorUnpackerInternal, name);
        } else {
            // The password that just failed on this entry, when one did.
            bool failedOnce = false;
            QString failedPassword;
            for (;;) {
                if (qzEntryIsEncrypted(handle) && worker.password.isEmpty()) {
                    QString answer;
                    bool cancelled = false;
                    worker.requestPassword(answer, cancelled);
                    if (cancelled) {
                        worker.promptCancelled = true;
                        stop = true;
                        break;
                    }
                    // The same password again cannot read the entry: it is damaged.
                    if (failedOnce && answer == failedPassword) {
                        failEntry(ArchiveErrorUnpackerInternal, name);
                        break;
                    }
                    qzSetPassword(handle, worker.password);
                }
                hooks.beginEntry(done);
                const int answer = qzEntryIsLink(handle) ? extractLink(handle, target, name, hooks, links)
                                                         : qzEntryExtractToFile(handle, target, &hooks);
                if (answer == E_ABORT || (worker.progressInfo && worker.progressInfo->cancel)) {
                    worker.markJobFailed();
                    stop = true;
                    break;
                }
                if (answer == QzTargetSkip)
                    break;
                if (answer == 0) {
                    if (!hooks.acceptedTarget().isEmpty())
                        worker.rememberWrittenFile(hooks.acceptedTarget());
                    break;
                }
                if (handle->extractFailure == QzExtractFailure::Cancel) {
                    worker.markJobFailed();
                    stop = true;
                    break;
                }
                // Only bad data of an encrypted entry means a wrong password: ask again.
                if (handle->extractFailure == QzExtractFailure::Data && qzEntryIsEncrypted(handle)) {
                    failedOnce = true;
                    failedPassword = worker.password;
                    worker.setWrongPassword(true);
                    // This road asks again at the entry; the whole extraction is not repeated.
                    worker.retryWithNewPassword = false;
                    qzSetPassword(handle, QString());
                    continue;
                }
                failEntry(ArchiveErrorUnpackerInternal, name);
                break;
            }
        }
        qzEntryClose(handle);
        done += size;
        if (worker.progressInfo)
            worker.progressInfo->completed = done;
    }
    qzClose(handle);

    QStringList made;
    for (const QString &refused : links.create(&made))
        failLink(refused);
    for (const QString &link : qAsConst(made))
        worker.rememberWrittenFile(link);

    // Deeper folders first, so that setting a folder's time never touches its parent's.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const QPair<QString, qint64> &a, const QPair<QString, qint64> &b) {
                         return a.first.size() > b.first.size();
                     });
    const QDateTime birthTime = secondsToDateTime(worker.archiveBirthTime);
    for (const auto &folder : qAsConst(folders))
        setFileTimes(folder.first, birthTime, birthTime, secondsToDateTime(folder.second));
}

int QzRoad::extractLink(QzArchive *handle, const QString &target, const QString &name, QzWorkerHooks &hooks,
                        PendingLinks &links)
{
    QString path = target;
    if (somethingAt(path)) {
        const int answer = hooks.settleExistingTarget(path, secondsToDateTime(qzEntryTime(handle)));
        if (answer != QzTargetProceed)
            return answer;
    }
    QByteArray text;
    if (qzEntryExtractToMemory(handle, text) != 0)
        return -1;
    PROPVARIANT time{};
    dateTimeToPropVariant(secondsToDateTime(qzEntryTime(handle)), time);
    if (!links.add(path, text, name, time, time))
        failLink(name);
    return 0;
}

void QzRoad::failLink(const QString &name)
{
    worker.reportError(ArchiveErrorCannotCreateFile, {name});
    worker.markJobFailed();
}

bool QzRoad::fitsEntryLimit(qint64 count)
{
    if (count <= qint64(QzMaxEntries))
        return true;
    // Checked before anything is written: the writer would refuse the entry past the limit, and the
    // job would seem to blame that source.
    worker.reportError(ArchiveErrorTooManyQzEntries, {QString::number(QzMaxEntries)});
    worker.markJobFailed();
    return false;
}

void QzRoad::compressOwnFormat(CompressParams &job)
{
    const auto refuse = [&](int code, const QStringList &arguments) {
        worker.reportError(code, arguments);
        worker.markJobFailed();
    };
    const bool exists = somethingAt(job.archivePath);
    const bool splitExists = somethingAt(qzVolumeName(job.archivePath, 1));
    const bool split = job.volumeSize > 0;
    // Volumes are only for new archives, and a split archive is never updated: its volumes would be
    // mixed with new ones or truncated.
    if ((exists && isVolumeSuffix(job.archivePath)) || (!exists && splitExists) || (exists && split) ||
        (split && splitExists)) {
        refuse(ArchiveErrorMultiVolumeArchive, {job.archivePath});
        return;
    }
    if (exists) {
        QzArchive *probe = qzOpen(job.archivePath, 0, 'r', -1, QString());
        if (!probe) {
            refuse(ArchiveErrorFormatNotSupported, {});
            return;
        }
        qzClose(probe);
    }
    readQzItems(job.archivePath);
    if (exists) {
        // The new content is built under a "_tmp" name and only then takes the old archive's place.
        int count = 0;
        if (!worker.buildUpdateList(job, count))
            return;
        if (!fitsEntryLimit(count)) {
            worker.archivePath = job.archivePath;
            return;
        }
        QzWorkerHooks hooks(&worker);
        const QString written = qzUpdateArchive(job, worker.items, &worker, &hooks);
        // A failed update removed what it made itself; the name chosen before may be another's.
        worker.archivePath = written.isEmpty() ? job.archivePath : written;
        worker.commitTempArchive(job,
                                 !written.isEmpty() && !(worker.progressInfo && worker.progressInfo->cancel));
        return;
    }
    // A new archive is written in place under its own name.
    job.files = job.sources;
    if (!fitsEntryLimit(job.files.size()))
        return;
    QzWorkerHooks hooks(&worker);
    if (!qzCreateOrAppend(job.archivePath, job, &worker, &hooks))
        worker.markJobFailed();
}
