// The update list and the commit of an updated archive.

#include "filearchive.h"

#include "appstate.h"
#include "archiveformats.h"
#include "archivepaths.h"
#include "conflictchoices.h"
#include "elevatedfileops.h"
#include "localfileops.h"
#include "updatelist.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

bool FileArchive::buildUpdateList(CompressParams &job, int &count)
{
    count = 0;
    if (job.volumeSize > 0) {
        // Volumes of a temporary name could never be committed in the old archive's place.
        reportError(ArchiveErrorMultiVolumeArchive, {job.archivePath});
        markJobFailed();
        return false;
    }
    archivePath = uniqueFileName(archiveFileTarget(job.archivePath), QStringLiteral("_tmp%1"), false);
    job.files.append(job.sources);

    if (job.addIntoFolder) {
        const int precision = entryTimePrecision(job.formatIndex == qzFormatId ? qzFormatId : int(format.id));
        for (int i = job.files.size() - 1; i >= 0; --i) {
            const QString file = job.files.at(i);
            const QString name = storedItemName(job, file);
            for (ArchiveItemInfo &item : items) {
                if (item.path != name)
                    continue;
                item.sourcePath = file;
                item.replace = job.updateMode == CompressParams::AddAndReplace ||
                               isNewerThanEntry(QFileInfo(file).lastModified(), item.modified, precision);
                job.files.removeAt(i);
                break;
            }
        }
    }

    removeDeletedEntries(items, job.deleteIndexes);
    applyRenamedEntry(items, job.renameIndex, job.newName);

    count = items.size();
    if (job.updateMode != CompressParams::Refresh && job.updateMode != CompressParams::Synchronize)
        count += job.files.size();
    return true;
}

QString FileArchive::nameInArchive(const QString &source, const QString &archiveFolder) const
{
    CompressParams naming = compressJob;
    naming.archiveFolder = archiveFolder;
    return storedItemName(naming, source);
}

bool FileArchive::renameWithRetry(const QString &from, const QString &to)
{
    return retryFileStep(to, [&] { return commitReplaceFile(from, to); });
}

bool FileArchive::retryFileStep(const QString &askedAbout, const std::function<bool()> &step)
{
    for (;;) {
        const bool elevated = isElevatedMode();
        if (step())
            return true;
        // Elevation chosen for all earns one elevated attempt; when that fails too, the user decides.
        if (isElevationChosenForAll() && !elevated) {
            setElevatedMode(true);
            continue;
        }
        notifyCannotAccessFile(askedAbout);
        if (ConflictChoices::cancel.chosen || ConflictChoices::skip.chosen)
            return false;
        if (ConflictChoices::asAdministrator.chosen)
            setElevatedMode(true);
    }
}

namespace {

// The new archive takes over the old one's mode bits and, where the owner may, its group.
void copyPermissions(const QString &from, const QString &to)
{
    struct stat old;
    if (::stat(QFile::encodeName(from).constData(), &old) != 0)
        return;
    const QByteArray target = QFile::encodeName(to);
    ::chmod(target.constData(), old.st_mode & 07777);
    if (::chown(target.constData(), uid_t(-1), old.st_gid) != 0) {
        // Not a member of the old group: the new archive keeps the user's own.
    }
}

} // namespace

bool FileArchive::commitTempArchive(const CompressParams &job, bool written)
{
    // A job that failed on the way (a source it could not read) never puts its result in place.
    written = written && !jobFailed;
    const QString target = archiveFileTarget(job.archivePath);
    const QString temporary = archivePath;
    const bool updated = !temporary.isEmpty() && temporary != job.archivePath && temporary != target;
    if (!updated) {
        // A new archive was written in place; its writer removes what a failed write left.
        if (!written)
            markJobFailed();
        return written;
    }
    archivePath = job.archivePath;
    if (!written) {
        // Only the job's own temporary file goes; the old archive was never touched.
        if (QFileInfo::exists(temporary) || QFileInfo(temporary).isSymLink())
            commitRemovePath(temporary);
        markJobFailed();
        return false;
    }

    copyPermissions(target, temporary);
    const QString backup = uniqueFileName(target, QStringLiteral("_backup%1"), false);
    // The old archive keeps its name until the new one takes it in one rename, which replaces it
    // atomically: at every instant the name holds the whole old archive or the whole new one. The
    // backup name meanwhile is a second link to the old archive (or a copy of it).
    const bool backupBeside = commitLinkFile(target, backup);
    // Where no second name can be made here (a folder out of this user's reach, whose administrator
    // program never renames over a file, or no room for a copy), the archive moves to the backup name.
    if (!backupBeside && !renameWithRetry(target, backup)) {
        reportError(ArchiveErrorCannotRenameFile, {target, backup});
        commitRemovePath(temporary);
        markJobFailed();
        return false;
    }
    notifyCommitStep(CommitStep::BackupMade);
    const bool replaced = retryFileStep(target, [&] {
        // The administrator program's rename never replaces: with the old archive safe under the
        // backup name, its own name is freed first.
        if (backupBeside && isElevatedOperation() && somethingAt(target) && !commitRemovePath(target))
            return false;
        return commitReplaceFile(temporary, target);
    });
    if (!replaced) {
        // The old archive goes back under its own name (where it is not there still); the new one
        // is given up.
        if (somethingAt(target) || commitReplaceFile(backup, target)) {
            reportError(ArchiveErrorCannotRenameFile, {temporary, target});
            commitRemovePath(temporary);
            if (backupBeside)
                commitRemovePath(backup);
        } else {
            reportError(ArchiveErrorCannotRenameFile, {backup, target});
        }
        markJobFailed();
        return false;
    }
    notifyCommitStep(CommitStep::ArchiveReplaced);
    if (!commitRemovePath(backup))
        reportError(ArchiveErrorCannotRemoveFile, {backup});
    return true;
}
