/*
 * Translates between Unix file metadata and the library's attribute word and 100 ns times. The
 * three stat functions differ only in how they name the file; each runs statx with the same mask
 * and passes the result to one shared fill step, so a path and a descriptor yield equal values. In
 * the other direction, setFileAttributes has permissionsForAttributes work out the mode bits
 * before it calls chmod.
 */
#include "fileattributes.h"

#include "filetimes.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr std::uint64_t ticksPerSecond = 10000000;
constexpr std::int64_t secondsFrom1601To1970 = std::int64_t(fileTimeOfUnixEpoch / ticksPerSecond);

// Times before 1601 become 0, since the unsigned result cannot hold them. Nanoseconds are cut to
// whole ticks: 250 ns adds 2.
std::uint64_t toFileTime(std::int64_t seconds, std::uint32_t nanoseconds)
{
    const std::int64_t since1601 = seconds + secondsFrom1601To1970;
    if (since1601 < 0)
        return 0;
    return std::uint64_t(since1601) * ticksPerSecond + nanoseconds / 100;
}

void fillFromStatx(const struct statx &info, FileStatus &status)
{
    status.size = info.stx_size;
    status.mode = info.stx_mode;
    status.isDir = S_ISDIR(info.stx_mode);
    status.isLink = S_ISLNK(info.stx_mode);
    if (status.isDir)
        status.size = 0;
    status.attributes = attributesFromMode(info.stx_mode);
    status.accessTime = toFileTime(info.stx_atime.tv_sec, info.stx_atime.tv_nsec);
    status.modificationTime = toFileTime(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
    // A file system may leave the birth time out; stx_btime counts only when its bit is set in the
    // returned mask.
    status.creationTime = (info.stx_mask & STATX_BTIME)
                              ? toFileTime(info.stx_btime.tv_sec, info.stx_btime.tv_nsec)
                              : status.modificationTime;
}

constexpr unsigned int wanted = STATX_BASIC_STATS | STATX_BTIME;

} // namespace

std::uint32_t attributesFromMode(std::uint32_t mode)
{
    // A regular file with mode 0100644 (0x81A4) gives 0x81A48020.
    std::uint32_t attributes = attributeUnixExtension | (mode << 16);
    attributes |= S_ISDIR(mode) ? attributeDirectory : attributeArchive;
    if (!(mode & S_IWUSR))
        attributes |= attributeReadOnly;
    return attributes;
}

bool statFile(const QString &path, FileStatus &status)
{
    if (path.isEmpty())
        return false;
    struct statx info;
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, wanted, &info) != 0)
        return false;
    fillFromStatx(info, status);
    return true;
}

bool statEntry(const QString &path, FileStatus &status)
{
    if (path.isEmpty())
        return false;
    struct statx info;
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, wanted, &info) != 0)
        return false;
    fillFromStatx(info, status);
    return true;
}

bool attributesMarkLink(std::uint32_t attributes)
{
    return (attributes & attributeUnixExtension) && S_ISLNK(mode_t(attributes >> 16));
}

bool statDescriptor(int fd, FileStatus &status)
{
    struct statx info;
    // With AT_EMPTY_PATH the empty name makes statx describe fd itself.
    if (::statx(fd, "", AT_EMPTY_PATH, wanted, &info) != 0)
        return false;
    fillFromStatx(info, status);
    return true;
}

bool setFileAttributes(const QString &path, std::uint32_t attributes)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    // lstat, because chmod follows links and would change the target's mode.
    if (path.isEmpty() || ::lstat(name.constData(), &info) != 0)
        return false;
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        return false;
    std::uint32_t mode = 0;
    // No change requested counts as success, and the mode stays as it is.
    if (!permissionsForAttributes(attributes, info.st_mode, mode))
        return true;
    // fchmodat cannot refuse links itself; the lstat above already did.
    return ::chmod(name.constData(), mode_t(mode)) == 0;
}

// The Unix mode wins over the read-only bit. Read-only alone turns 0664 into 0444; on false,
// permissions is left untouched.
bool permissionsForAttributes(std::uint32_t attributes, std::uint32_t current, std::uint32_t &permissions)
{
    if (attributes & attributeUnixExtension)
        permissions = (attributes >> 16) & 0777;
    else if (attributes & attributeReadOnly)
        permissions = current & 0777 & ~std::uint32_t(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        return false;
    return true;
}
