/*
 * Writes new archives, adds to existing ones and rebuilds an archive with entries dropped or
 * replaced. A rebuild runs in two steps: qzRemoveEntries copies the kept entries into a temporary
 * archive, then qzCreateOrAppend appends the replacement sources to that copy. The result is
 * handed back as a path, and an empty path means failure. Putting the copy in the old archive's
 * place is not done here.
 */
#include "qzjobs.h"

#include "archiveiteminfo.h"
#include "archivepaths.h"
#include "cprogressinfo.h"
#include "filearchive.h"
#include "localfileops.h"
#include "pathutils.h"
#include "qzarchive.h"
#include "qzentrycopy.h"
#include "qzparalleladder.h"
#include "qzworkerhooks.h"
#include "qzwriter.h"
#include "updatelist.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

} // namespace

bool qzCreateOrAppend(const QString &archivePath, const CompressParams &params, FileArchive *owner,
                      QzWorkerHooks *hooks)
{
    QzWorkerHooks ownHooks(owner);
    if (!hooks)
        hooks = &ownHooks;
    if (CProgressInfo *progress = owner ? owner->progressRecord() : nullptr) {
        progress->operation = ArchiveOperationCompressing;
        progress->total = params.totalSize();
    }
    const auto report = [owner](int code, const QStringList &arguments) {
        if (owner)
            owner->reportError(code, arguments);
    };

    // Decided once, before qzOpen can create anything, because the failure handling below needs it
    // again: only a new archive may be discarded. The volume size likewise applies only to a new
    // archive.
    const bool append = somethingAt(archivePath);
    QzArchive *handle =
        qzOpen(archivePath, 6, append ? 'a' : 'w', append ? -1 : params.volumeSize, params.password);
    if (!handle) {
        if (append)
            report(ArchiveErrorFormatNotSupported, {});
        else
            report(ArchiveErrorCannotCreateFile, {archivePath});
        return false;
    }

    // Stored names are cut from the front of absolute, clean paths: a relative source (a task run in
    // its own folder) names its entries as its absolute path would, and no name holds "." or "..".
    // Links are kept as they are written.
    QString base = params.baseFolder;
    // The stored name drops base.length() characters, so the final slash counts: base "/a/b/"
    // turns "/a/b/c.txt" into "c.txt", while "/a/b" would leave "/c.txt". Cleaning may strip that
    // slash, so it is put back. An empty base stays empty and cuts nothing.
    if (!base.isEmpty()) {
        const bool slash = base.endsWith(QLatin1Char('/'));
        base = cleanAbsolutePath(base);
        if (slash && !base.endsWith(QLatin1Char('/')))
            base += QLatin1Char('/');
    }

    QStringList paths;
    paths.reserve(params.files.size());
    for (const QString &file : params.files) {
        QString path = cleanAbsolutePath(file);
        if (file.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        // qzAddFile recognises a folder by its trailing slash, so a folder given without one gets
        // it here.
        if (!path.endsWith(QLatin1Char('/')) && isRealFolder(path))
            path += QLatin1Char('/');
        // Exactly one path is added per source, so an index into paths also fits params.files,
        // from which afterEach takes the caller's own spelling for its reports.
        paths.append(path);
    }
    // What follows each file's add, in the files' order, whichever way they are compressed.
    bool added = true;
    const auto afterEach = [&](int index, bool fileAdded) {
        const QString &file = params.files.at(index);
        if (!fileAdded) {
            switch (handle->addFailure) {
            case QzAddFailure::Refused:
                report(ArchiveErrorCannotCreateFile, {file});
                break;
            // A cancel is not reported as an error, but it still clears added, so the archive is
            // not finalised.
            case QzAddFailure::Cancel:
                break;
            default:
                report(ArchiveErrorCannotCreateFile, {archivePath});
                break;
            }
            added = false;
            return false;
        }
        // An unreadable source does not stop the run: the job is marked failed, yet the remaining
        // files are added and the function can still return true.
        if (handle->sourceUnreadable) {
            report(ArchiveErrorCannotOpenFile, {file});
            if (owner)
                owner->markJobFailed();
        }
        return true;
    };
    // One thread writes the bytes the program has always written; more compress side by side.
    const int threads = params.threads();
    if (threads > 1) {
        QzParallelAdder adder(handle, hooks, threads);
        adder.add(paths, base, params.archiveFolder, afterEach);
    } else {
        for (int i = 0; i < paths.size(); ++i) {
            if (!afterEach(i, qzAddFile(handle, paths.at(i), base, params.archiveFolder, hooks)))
                break;
        }
    }

    // After a failed add the finalising is skipped, and nothing more is reported because afterEach
    // has already dealt with it.
    const bool finalised = added && qzWriterFinalize(handle);
    if (added && !finalised)
        report(ArchiveErrorCannotCreateFile, {archivePath});
    if (!finalised && !append) {
        // A new archive that is not complete is no archive: its file or volumes go.
        qzWriterDiscard(handle);
        delete handle;
        return false;
    }
    // A failed append also comes through here, so a close error is reported only when all went
    // well before it.
    if (!qzClose(handle)) {
        if (finalised)
            report(ArchiveErrorCannotCreateFile, {archivePath});
        return false;
    }
    return finalised;
}

QString qzRemoveEntries(const QString &archivePath, const QList<ArchiveItemInfo> &items,
                        QzCopyOutcome *outcome)
{
    // With nothing to copy, the given path itself goes back, and qzUpdateArchive then creates a
    // new archive there.
    if (!somethingAt(archivePath))
        return archivePath;
    const QString target = archiveFileTarget(archivePath);
    const QString newPath = createTemporaryArchive(target);
    QVector<QzKeptEntry> kept;
    kept.reserve(items.size());
    for (const ArchiveItemInfo &item : items) {
        // A replaced item is left out because its new content is added later from sourcePath; a
        // negative index names no entry to copy. Of indexes 0, 1 (replace) and 2, entries 0 and 2
        // are kept.
        if (item.replace || item.index < 0)
            continue;
        QzKeptEntry entry;
        entry.index = quint32(item.index);
        entry.newName = item.newName;
        entry.isDir = item.isDir;
        kept.append(entry);
    }
    if (!qzCopyKeptEntries(target, newPath, kept, outcome)) {
        // Nothing half-made stays beside the archive.
        QFile::remove(newPath);
        return QString();
    }
    return newPath;
}

QString qzUpdateArchive(CompressParams &params, const QList<ArchiveItemInfo> &items, FileArchive *owner,
                        QzWorkerHooks *hooks)
{
    QzCopyOutcome outcome;
    const QString newPath = qzRemoveEntries(params.archivePath, items, &outcome);
    if (newPath.isEmpty()) {
        if (owner) {
            const QString temporary =
                uniqueFileName(archiveFileTarget(params.archivePath), QStringLiteral("_tmp%1"), false);
            if (outcome.failure == QzCopyFailure::Copy || outcome.failure == QzCopyFailure::EncryptedBelow)
                owner->reportError(ArchiveErrorUnpackerInternal, {outcome.entryName});
            else if (outcome.failure == QzCopyFailure::Open && outcome.openError != 0)
                owner->reportError(ArchiveErrorCannotOpenFile, {params.archivePath});
            else
                owner->reportError(ArchiveErrorCannotCreateFile, {temporary});
        }
        return QString();
    }
    // This extends the caller's own params, and only after the copy has succeeded.
    for (const ArchiveItemInfo &item : items) {
        if (item.replace)
            params.files.append(item.sourcePath);
    }
    if (!params.files.isEmpty() && !qzCreateOrAppend(newPath, params, owner, hooks)) {
        // Equal paths mean no temporary copy was made, so there is none to remove.
        if (newPath != params.archivePath)
            QFile::remove(newPath);
        return QString();
    }
    return newPath;
}
