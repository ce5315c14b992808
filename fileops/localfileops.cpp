#include "localfileops.h"

#include "pathutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool statPath(const QString &path, struct stat &info, bool followLinks)
{
    const QByteArray name = QFile::encodeName(path);
    return (followLinks ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info)) == 0;
}

// Creates the missing levels of a folder, each for its owner only.
bool makePrivatePath(const QString &folder)
{
    QStringList missing;
    QString level = QDir::cleanPath(folder);
    struct stat info;
    while (!statPath(level, info, true)) {
        missing.prepend(level);
        const QString parent = QFileInfo(level).path();
        if (parent == level)
            return false;
        level = parent;
    }
    for (const QString &path : missing) {
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return statPath(folder, info, true) && S_ISDIR(info.st_mode);
}

// The trash lives in the user's data folder. Without that folder Qt reports success yet moves the
// item into "files" and "info" below the working folder, so the folder is made first.
bool moveToTrash(const QString &absolute)
{
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataFolder.isEmpty() || !makePrivatePath(dataFolder))
        return false;
    return QFile::moveToTrash(absolute);
}

} // namespace

bool somethingAt(const QString &path)
{
    struct stat info;
    return statPath(path, info, false);
}

bool isRealFolder(const QString &path)
{
    struct stat info;
    return statPath(path, info, false) && S_ISDIR(info.st_mode);
}

int openRegularFile(const QString &path, int flags, int mode)
{
    if (path.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    const int fd = openRegularFile(QFile::encodeName(path), flags, mode, nullptr);
    if (fd >= 0) {
        const int current = ::fcntl(fd, F_GETFL);
        if (current >= 0)
            ::fcntl(fd, F_SETFL, current & ~O_NONBLOCK);
    }
    return fd;
}

int openRegularFile(const QByteArray &name, int flags, int mode, struct stat *opened)
{
    const int fd = ::open(name.constData(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    if (opened)
        *opened = info;
    return fd;
}

bool localCanFileBeOpened(const QString &path, bool readOnly)
{
    if (path.isEmpty())
        return false;
    const QString absolute = cleanAbsolutePath(path);
    const QString folder = QFileInfo(absolute).absolutePath();
    if (!QFileInfo::exists(folder) && !QDir().mkpath(folder))
        return false;
    struct stat info;
    // A missing file passes, because stat fails: the read-only open below then fails, while the
    // read-write one creates it.
    if (statPath(absolute, info, true) && !S_ISREG(info.st_mode))
        return false;
    const int fd = openRegularFile(absolute, readOnly ? O_RDONLY : (O_RDWR | O_CREAT));
    if (fd < 0)
        return false;
    ::close(fd);
    // The stream that asked creates the file itself; a 0-byte item is later made by localCreateFile.
    if (!readOnly)
        ::unlink(QFile::encodeName(absolute).constData());
    return true;
}

bool localCreateFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString absolute = cleanAbsolutePath(path);
    const int fd = openRegularFile(absolute, O_RDWR | O_CREAT);
    if (fd >= 0)
        ::close(fd);
    struct stat info;
    // The path's final state decides, so an existing regular file that cannot be opened read-write
    // still gives true.
    return statPath(absolute, info, true) && S_ISREG(info.st_mode);
}

bool localRemovePath(const QString &path, bool toRecycleBin)
{
    if (path.isEmpty())
        return false;
    const QString absolute = cleanAbsolutePath(path);
    struct stat info;
    if (!statPath(absolute, info, false))
        return false;
    if (toRecycleBin)
        return moveToTrash(absolute);
    // Only a real folder is removed recursively; a link to a folder is unlinked, its target untouched.
    if (S_ISDIR(info.st_mode))
        return QDir(absolute).removeRecursively();
    return ::unlink(QFile::encodeName(absolute).constData()) == 0;
}

bool renameWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: refuse any existing target.
    struct stat info;
    if (::lstat(target.constData(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(source.constData(), target.constData()) == 0;
}
