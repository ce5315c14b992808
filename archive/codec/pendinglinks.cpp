/*
 * Keeps the symbolic links of an extraction and makes them at its end, if they stay below the
 * destination. setDestination must come first, because without a destination add refuses each
 * link. add judges the target by its text alone; create then resolves it against the disk with
 * leadsOut, makes it, and checks again once the others stand. Refused links are reported by item
 * name, and the kept list is emptied at the end.
 */
#include "pendinglinks.h"

#include "filetimes.h"
#include "pathutils.h"
#include "safetargetpath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The symbolic links followed on one way before it counts as a loop, as the system counts them.
constexpr int maxLinksFollowed = 40;

// Drops empty and "." parts but keeps "..": "a//./../b" gives a, .. and b.
QList<QByteArray> partsOf(const QByteArray &path)
{
    QList<QByteArray> parts;
    for (const QByteArray &part : path.split('/')) {
        if (!part.isEmpty() && part != ".")
            parts.append(part);
    }
    return parts;
}

QByteArray joined(const QByteArray &root, const QList<QByteArray> &parts)
{
    QByteArray path = root;
    for (const QByteArray &part : parts)
        path += '/' + part;
    return path;
}

} // namespace

void PendingLinks::setDestination(const QString &destination_)
{
    destination = cleanAbsolutePath(destination_);
}

// The path is cleaned before it is compared, so with the destination /out, "/out/a/../b" gives
// just b. The destination itself also gives an empty list.
QStringList PendingLinks::partsBelow(const QString &path) const
{
    const QString clean = QDir::cleanPath(path);
    if (destination.isEmpty() || clean == destination || !isPathUnder(clean, destination))
        return QStringList();
    return QDir(destination).relativeFilePath(clean).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

bool PendingLinks::add(const QString &path, const QByteArray &target, const QString &itemName,
                       const PROPVARIANT &accessTime, const PROPVARIANT &modificationTime)
{
    if (target.isEmpty() || target.size() > maxTargetSize || target.contains('\0') || target.startsWith('/'))
        return false;
    QStringList folder = partsBelow(path);
    if (folder.isEmpty())
        return false;
    folder.removeLast();
    // By its text alone: each ".." must find a folder of the destination to climb out of.
    int depth = folder.size();
    // For a link at a/l the depth starts at 1. The target "../x" goes to 0 and back to 1 and is
    // kept; "../../x" reaches -1 and is refused.
    for (const QByteArray &part : target.split('/')) {
        if (part == "..") {
            if (--depth < 0)
                return false;
        } else if (!part.isEmpty() && part != ".") {
            ++depth;
        }
    }
    Link link;
    link.path = QDir::cleanPath(path);
    link.target = target;
    link.itemName = itemName;
    // Only a FILETIME is kept. Such a value holds no pointer, so the plain copy in the list has
    // nothing to free.
    link.accessTime = accessTime.vt == VT_FILETIME ? accessTime : PROPVARIANT{};
    link.modificationTime = modificationTime.vt == VT_FILETIME ? modificationTime : PROPVARIANT{};
    links.append(link);
    return true;
}

// Walks the target one part at a time: where is the folder reached so far below the destination,
// ahead the parts still to go. Climbing with where empty means leaving. Doubtful cases, such as a
// loop or an unreadable link, count as leading out.
bool PendingLinks::leadsOut(const QString &path, const QByteArray &target) const
{
    if (target.startsWith('/'))
        return true;
    const QStringList below = partsBelow(path);
    if (below.isEmpty())
        return true;
    const QByteArray root = QFile::encodeName(destination);
    QList<QByteArray> where;
    for (int i = 0; i + 1 < below.size(); ++i)
        where.append(QFile::encodeName(below.at(i)));
    QList<QByteArray> ahead = partsOf(target);
    int followed = 0;
    while (!ahead.isEmpty()) {
        const QByteArray part = ahead.takeFirst();
        if (part == "..") {
            if (where.isEmpty())
                return true;
            where.removeLast();
            continue;
        }
        where.append(part);
        // Every folder before this part is a real one by now: only the part itself may be a link.
        const QByteArray current = joined(root, where);
        struct stat info;
        // A part that does not exist yet is taken as a plain name and the walk goes on.
        if (::lstat(current.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            continue;
        if (++followed > maxLinksFollowed)
            return true;
        // readlink cuts a long target without an error. The one spare byte makes such a cut show
        // as a length above maxTargetSize.
        QByteArray next(maxTargetSize + 1, Qt::Uninitialized);
        const ssize_t length = ::readlink(current.constData(), next.data(), size_t(next.size()));
        if (length <= 0 || length > maxTargetSize)
            return true;
        next.truncate(int(length));
        if (next.startsWith('/'))
            return true;
        where.removeLast();
        // The link's own name was dropped because its target starts from the folder that holds it.
        // If l points to "p/q" and r was still ahead, the walk goes on with p, q, r.
        ahead = partsOf(next) + ahead;
    }
    return false;
}

bool PendingLinks::make(const Link &link) const
{
    const QStringList parts = partsBelow(link.path);
    if (parts.isEmpty())
        return false;
    // The destination itself may be reached through a link; the folders below it may not, as
    // O_NOFOLLOW makes openat fail on one. Each step starts from the descriptor of the folder
    // before, so a renamed path cannot divert it.
    int folder = ::open(QFile::encodeName(destination).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; folder >= 0 && i + 1 < parts.size(); ++i) {
        const int inner = ::openat(folder, QFile::encodeName(parts.at(i)).constData(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(folder);
        folder = inner;
    }
    if (folder < 0)
        return false;
    const QByteArray name = QFile::encodeName(parts.last());
    struct stat info;
    bool made = true;
    // symlinkat fails when the name is taken, so an existing file or link is removed first. A
    // folder makes the call fail instead.
    if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        made = !S_ISDIR(info.st_mode) && ::unlinkat(folder, name.constData(), 0) == 0;
    made = made && ::symlinkat(link.target.constData(), folder, name.constData()) == 0;
    ::close(folder);
    // The result is not looked at: a link whose times could not be set still counts as made.
    if (made)
        setFileTimes(link.path, PROPVARIANT{}, link.accessTime, link.modificationTime);
    return made;
}

QStringList PendingLinks::create(QStringList *made)
{
    QStringList refused;
    QList<Link> standing;
    for (const Link &link : qAsConst(links)) {
        if (leadsOut(link.path, link.target) || !make(link))
            refused << link.itemName;
        else
            standing << link;
    }
    // A link made later may have turned the way of an earlier one out of the destination.
    for (const Link &link : qAsConst(standing)) {
        // Say l points to "d/.." at the top of the destination, and d is missing: it stays inside.
        // Once d is made, pointing to ".", the same way climbs from the destination itself, and l
        // is removed.
        if (leadsOut(link.path, link.target)) {
            ::unlink(QFile::encodeName(link.path).constData());
            refused << link.itemName;
        } else if (made) {
            made->append(link.path);
        }
    }
    links.clear();
    return refused;
}
