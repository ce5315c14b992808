/*
 * Edits the entry list of an archive update and does the file work around it: comparing times,
 * making the temporary archive and committing it. A removal erases entries from the list, while a
 * rename leaves each path alone and only fills in newName. The commit wrappers share one set of
 * replaceable functions, looked up at each call, and fall back to the elevated operations or
 * linkOrCopyFile for an empty member.
 */
#include "updatelist.h"

#include "archiveformats.h"
#include "archivepaths.h"
#include "elevatedfileops.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

CommitFileFunctions commitFunctions;
std::function<void(const QString &)> folderWalkHook;

// The whole content of the open file in into the new file out; false at the first failure.
bool copyContent(int in, int out)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        // A signal that interrupts the call before any data arrived is no failure, so the same
        // read is made again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        // The end of the input counts as success only once fsync reports the data stored, so a
        // late write error still fails the copy.
        if (got == 0)
            return ::fsync(out) == 0;
        // A write may take less than it was offered: if 40000 of 65536 bytes go out, the next turn
        // starts at buffer + 40000.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            done += put;
        }
    }
}

bool copyFile(const QByteArray &from, const QByteArray &to)
{
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    // Asked of the open descriptor rather than the path, so the type and mode belong to the very
    // file being read.
    struct stat info;
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        return false;
    }
    // O_EXCL makes a taken name fail here, so the unlink further down only ever follows a file
    // this call created. Mode 0600 keeps the content to its owner until the source's mode bits are
    // set after the last byte.
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool copied = copyContent(in, out) && ::fchmod(out, info.st_mode & 07777) == 0;
    // The close stands first so that it runs after a failed copy too; its own error also fails the
    // copy.
    copied = ::close(out) == 0 && copied;
    ::close(in);
    if (!copied)
        ::unlink(to.constData());
    return copied;
}

} // namespace

void removeDeletedEntries(QList<ArchiveItemInfo> &items, const QList<int> &deleteIndexes)
{
    if (deleteIndexes.isEmpty())
        return;
    const QSet<int> wanted(deleteIndexes.cbegin(), deleteIndexes.cend());
    QStringList folders;
    // The folder prefixes are gathered before anything is erased, because the removal test needs
    // the paths of entries that are themselves going. The slash keeps ab.txt when a is deleted: it
    // does not start with "a/".
    for (const ArchiveItemInfo &item : qAsConst(items)) {
        if (wanted.contains(item.index) && !item.path.isEmpty())
            folders.append(item.path + QLatin1Char('/'));
    }
    const auto removed = [&](const ArchiveItemInfo &item) {
        if (wanted.contains(item.index))
            return true;
        return std::any_of(folders.cbegin(), folders.cend(),
                           [&](const QString &folder) { return item.path.startsWith(folder); });
    };
    items.erase(std::remove_if(items.begin(), items.end(), removed), items.end());
}

void applyRenamedEntry(QList<ArchiveItemInfo> &items, qint64 renameIndex, const QString &newName)
{
    if (renameIndex < 0)
        return;
    const auto entry = std::find_if(items.cbegin(), items.cend(),
                                    [&](const ArchiveItemInfo &item) { return item.index == renameIndex; });
    if (entry == items.cend())
        return;
    // A copy of the path, since the loop below writes to the list that entry points into. Renaming
    // a/b to c gives newPath a/c, and a/b/x.txt becomes a/c plus "/x.txt".
    const QString oldPath = entry->path;
    QStringList parts = oldPath.split(QLatin1Char('/'));
    parts.last() = newName;
    const QString newPath = parts.join(QLatin1Char('/'));
    const QString oldFolder = oldPath + QLatin1Char('/');
    for (ArchiveItemInfo &item : items) {
        if (item.path == oldPath)
            item.newName = newPath;
        else if (item.path.startsWith(oldFolder))
            item.newName = newPath + item.path.mid(oldPath.size());
    }
}

bool isNewerThanEntry(const QDateTime &fileTime, const QDateTime &entryTime, int precisionSeconds)
{
    // An entry without a time counts as older than any file; a file without a time is not newer
    // than a dated entry.
    if (!entryTime.isValid())
        return true;
    if (!fileTime.isValid())
        return false;
    const qint64 step = qint64(qMax(1, precisionSeconds)) * 1000;
    // Floor division, also for times before 1970.
    const auto unit = [step](qint64 ms) { return ms >= 0 ? ms / step : -((-ms + step - 1) / step); };
    // With a step of 2000, a file at 5000 ms and an entry at 4000 ms both fall in unit 2, so the
    // file is not newer; at 6000 ms it is in unit 3.
    return unit(fileTime.toMSecsSinceEpoch()) > unit(entryTime.toMSecsSinceEpoch());
}

int entryTimePrecision(int formatId)
{
    return formatId == zipFormatId || formatId == qzFormatId ? 2 : 1;
}

QString archiveFileTarget(const QString &path)
{
    QString current = path;
    // A bounded walk: a loop of links ends here rather than never.
    for (int hop = 0; hop < 40; ++hop) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        const QString target = info.symLinkTarget();
        if (target.isEmpty())
            return current;
        current = target;
    }
    // After 40 links the path reached so far is returned, which may itself still be a link.
    return current;
}

QString createTemporaryArchive(const QString &target)
{
    for (;;) {
        const QString name = uniqueFileName(target, QStringLiteral("_tmp%1"), false);
        const int fd = ::open(QFile::encodeName(name).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        // Only a name taken since uniqueFileName looked is worth another round; any other error
        // would repeat forever.
        if (errno != EEXIST)
            return name;
    }
}

void setCommitFileFunctions(const CommitFileFunctions &functions)
{
    // Replaces all the members at once, so a default-constructed value restores the normal
    // operations.
    commitFunctions = functions;
}

bool commitReplaceFile(const QString &from, const QString &to)
{
    if (commitFunctions.replaceFile)
        return commitFunctions.replaceFile(from, to);
    return elevatedReplaceFile(from, to);
}

bool commitRemovePath(const QString &path)
{
    if (commitFunctions.removePath)
        return commitFunctions.removePath(path, false);
    return elevatedRemovePath(path, false);
}

bool commitLinkFile(const QString &from, const QString &to)
{
    if (commitFunctions.linkFile)
        return commitFunctions.linkFile(from, to);
    return linkOrCopyFile(from, to);
}

void notifyCommitStep(CommitStep step)
{
    if (commitFunctions.afterStep)
        commitFunctions.afterStep(step);
}

bool linkOrCopyFile(const QString &from, const QString &to)
{
    if (isElevatedOperation() || from.isEmpty() || to.isEmpty())
        return false;
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::link(source.constData(), target.constData()) == 0)
        return true;
    // A file system without hard links (or one that refuses them for this file) still takes a copy;
    // an access error or a taken name does not.
    if (errno != EPERM && errno != EXDEV && errno != EMLINK && errno != ENOTSUP && errno != ENOSYS)
        return false;
    return copyFile(source, target);
}

void setFolderWalkHook(const std::function<void(const QString &path)> &hook)
{
    folderWalkHook = hook;
}

void notifyFolderWalkHook(const QString &path)
{
    if (folderWalkHook)
        folderWalkHook(path);
}
