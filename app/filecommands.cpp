/*
 * Judges file commands before they run and touches nothing on disk beyond looking at it. The
 * functions keep no state between calls and depend on no call order. The transfer check compares
 * paths both as written and with links resolved, while the rename check compares the identity of
 * directory entries. Paths inside an archive are judged as text alone. An empty result means "no
 * objection" from the transfer check, but "not usable" from the archive path builder.
 */
#include "filecommands.h"

#include "filenames.h"
#include "localfileops.h"
#include "networkpaths.h"
#include "pathutils.h"
#include "safetargetpath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// Looks at the entry itself and does not follow a link, so a dangling link counts as present. info
// is filled only when the result is true.
bool lstatPath(const QString &path, struct stat &info)
{
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// An empty path matches nothing, not even another empty one: canonicalFilePath() gives "" for what
// does not exist, and two such answers must not pass for one folder.
bool samePath(const QString &a, const QString &b)
{
    return !a.isEmpty() && a.compare(b, pathCaseSensitivity) == 0;
}

// An absolute clean path with its links resolved as far as it exists: the canonical path of its
// nearest existing folder, then the parts that do not exist yet.
QString resolvedPath(const QString &path)
{
    QString existing = path;
    QString tail;
    // Moves missing parts from existing to tail. For /home/u/new/sub with only /home/u there, tail
    // grows from "sub" to "new/sub"; if /home/u links to /data/u, the result is /data/u/new/sub.
    while (!QFileInfo(existing).isDir()) {
        const QFileInfo info(existing);
        const QString up = info.path();
        // A path that is its own parent cannot get shorter, and the loop would never end on it.
        if (up == existing)
            return path;
        tail = tail.isEmpty() ? info.fileName() : info.fileName() + QLatin1Char('/') + tail;
        existing = up;
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return path;
    return tail.isEmpty() ? canonical : QDir::cleanPath(canonical + QLatin1Char('/') + tail);
}

} // namespace

QString absoluteTransferDestination(const QString &destination)
{
    // transferRefusal relies on "" coming back as "" to recognise a missing destination.
    if (destination.isEmpty())
        return destination;
    return cleanAbsolutePath(destination);
}

QString transferRefusal(const QStringList &sources, const QString &destination)
{
    const QString intoItself = QCoreApplication::translate(
        "MainWindow", "Source and its subsidiary folders cannot be destination folders.");
    const QString target = absoluteTransferDestination(destination);
    // No destination at all is the copy's own error to report.
    if (target.isEmpty())
        return QString();
    const QString resolvedTarget = resolvedPath(target);
    for (const QString &source : sources) {
        QString shown = source;
        normalizePath(shown);
        const QString path = cleanAbsolutePath(shown);
        const QFileInfo info(path);
        // A root has no file name, so the name comparison further down cannot judge it.
        if (info.isRoot()) {
            // Every destination lies on the only root there is.
            if (samePath(path, target) || isAncestorDirectory(path, target))
                return intoItself;
            continue;
        }
        const bool folder = isRealFolder(path);
        const QString name = info.fileName();

        // With source /a/b and target /a the copy would land on /a/b, the source itself. cleanPath
        // also removes the double slash that a target of "/" produces.
        bool onItself = samePath(QDir::cleanPath(target + QLatin1Char('/') + name), path);
        // The folder that receives the copy is the source's own folder, reached through a link.
        if (!onItself)
            onItself = samePath(resolvedTarget, QFileInfo(info.path()).canonicalFilePath());
        // Only a real folder can have the destination inside it; a file is finished with the two
        // checks above.
        if (!onItself && folder) {
            onItself = samePath(target, path) || samePath(resolvedTarget, info.canonicalFilePath()) ||
                       isAncestorDirectory(path, target);
        }
        if (onItself) {
            return folder ? intoItself
                          : QCoreApplication::translate("MainWindow",
                                                        "Source and destination files are the same. %1")
                                .arg(shown);
        }
    }
    return QString();
}

QString deleteQuestionText(int rowCount, const QString &singleName)
{
    const QString what =
        rowCount == 1 ? singleName : QCoreApplication::translate("MainWindow", "%1 item(s)").arg(rowCount);
    return QCoreApplication::translate("MainWindow", "Are you sure you want to delete ") + what +
           QStringLiteral(" ?");
}

QString proposedArchiveFolderName(const std::function<bool(const QString &)> &isTaken)
{
    const QString base = QCoreApplication::translate("MainWindow", "New folder");
    QString proposal = base;
    // Each pass tests the proposal of the pass before. With "New folder" and "New folder (1)"
    // taken, the third pass finds "New folder (2)" free and stops.
    for (int i = 1; i <= 999; ++i) {
        if (!isTaken(proposal))
            break;
        proposal = base + QStringLiteral(" (") + QString::number(i) + QLatin1Char(')');
    }
    return proposal;
}

QString newArchiveFolderPath(const QString &currentFolder, const QString &name)
{
    if (!isValidFileName(name, FileNameUse::ArchiveEntry))
        return QString();
    // The folder's names come from the archive: each must be one plain name.
    if (!currentFolder.isEmpty()) {
        // split() keeps empty parts, so a doubled or trailing slash sends an empty name through
        // the check too.
        const QStringList parts = currentFolder.split(QLatin1Char('/'));
        for (const QString &part : parts) {
            if (!isValidFileName(part, FileNameUse::Folder))
                return QString();
        }
    }
    const QString inner = currentFolder.isEmpty() ? name : currentFolder + QLatin1Char('/') + name;
    // This prefix serves the check alone; the returned path does not carry it.
    const QString stagingRoot = QStringLiteral("a");
    if (!isPathUnder(stagingRoot + QLatin1Char('/') + inner, stagingRoot))
        return QString();
    return inner;
}

bool isRenameRefused(const QString &path, const QString &newPath)
{
    const QFileInfo newInfo(newPath);
    if (newInfo.path() != QFileInfo(path).path())
        return true;
    if (!isValidFileName(newInfo.fileName(), FileNameUse::Folder))
        return true;
    struct stat there;
    if (!lstatPath(newPath, there))
        return false;
    // The same entry under another spelling; another hard link of one file is another name.
    struct stat item;
    // On a volume that ignores case, "a.txt" to "A.TXT" finds the same device and inode with one
    // link, so it is allowed. Folders skip the link count, since their subfolders can raise it.
    const bool sameEntry = lstatPath(path, item) && item.st_dev == there.st_dev &&
                           item.st_ino == there.st_ino && (S_ISDIR(item.st_mode) || item.st_nlink == 1);
    return !sameEntry;
}

QString shownNewName(const QString &path, const QString &newPath)
{
    // Cutting off the folder keeps separators typed into the name: with /d/a.txt and /d/x/y the
    // box shows "x/y", where fileName() would give only "y".
    QString shown = newPath.mid(QFileInfo(path).path().size());
    removeLeadingSeparator(shown);
    return shown;
}
