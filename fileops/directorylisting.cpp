#include "directorylisting.h"

#include <QFile>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool DirectoryEntry::isDirectory() const
{
    return S_ISDIR(type);
}

bool DirectoryEntry::isLink() const
{
    return S_ISLNK(type);
}

namespace {

mode_t typeOf(unsigned char directoryType)
{
    switch (directoryType) {
    case DT_DIR:
        return S_IFDIR;
    case DT_LNK:
        return S_IFLNK;
    case DT_REG:
        return S_IFREG;
    case DT_FIFO:
        return S_IFIFO;
    case DT_SOCK:
        return S_IFSOCK;
    case DT_CHR:
        return S_IFCHR;
    case DT_BLK:
        return S_IFBLK;
    default:
        return 0;
    }
}

} // namespace

bool listDirectory(const QString &folder, QVector<DirectoryEntry> &entries, bool withSizes)
{
    entries.clear();
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR *directory = ::fdopendir(fd);
    if (!directory) {
        ::close(fd);
        return false;
    }
    while (const dirent *entry = ::readdir(directory)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        DirectoryEntry item;
        item.name = QFile::decodeName(name);
        item.type = typeOf(entry->d_type);
        // The file system may not give the type in the listing; a size always needs the inode.
        if (item.type == 0 || (withSizes && S_ISREG(item.type))) {
            struct stat info;
            if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
                item.type = info.st_mode & S_IFMT;
                if (withSizes && S_ISREG(info.st_mode))
                    item.size = info.st_size;
            }
        }
        entries.append(item);
    }
    ::closedir(directory);
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry &a, const DirectoryEntry &b) { return a.name < b.name; });
    return true;
}

QString joinPath(const QString &folder, const QString &name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}
