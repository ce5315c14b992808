#include "appstate.h"

#include "pathutils.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <link.h>
#include <stdio.h>
#include <unistd.h>

namespace {

struct StoredAppFilePath
{
    QMutex lock;
    QString path;
};

StoredAppFilePath &storedAppFilePath()
{
    static StoredAppFilePath stored;
    return stored;
}

std::atomic<bool> elevatedMode{false};
std::atomic<bool> silentMode{false};

// Its address lies in whichever module (program or loadable module) this file was linked into.
void moduleAnchor()
{
}

QString readSymbolicLink(const char *path)
{
    QByteArray text;
    return readLinkText(QByteArray(path), text) ? QFile::decodeName(text) : QString();
}

QString realProgramFile()
{
    return readSymbolicLink("/proc/self/exe");
}

QString resolvedRealPath(const char *path)
{
    char *resolved = ::realpath(path, nullptr);
    if (!resolved)
        return QString();
    const QString result = QFile::decodeName(resolved);
    std::free(resolved);
    return result;
}

// The file that the kernel has mapped at an address of this process, already absolute and with links
// resolved.
QString mappedFileAt(const void *address)
{
    FILE *maps = ::fopen("/proc/self/maps", "re");
    if (!maps)
        return QString();
    const auto target = reinterpret_cast<quintptr>(address);
    QString result;
    char *line = nullptr;
    std::size_t capacity = 0;
    while (::getline(&line, &capacity, maps) > 0) {
        unsigned long long start = 0;
        unsigned long long end = 0;
        int pathOffset = 0;
        if (std::sscanf(line, "%llx-%llx %*s %*s %*s %*s %n", &start, &end, &pathOffset) < 2 ||
            pathOffset <= 0)
            continue;
        if (target < start || target >= end)
            continue;
        QByteArray pathText(line + pathOffset);
        if (pathText.endsWith('\n'))
            pathText.chop(1);
        if (pathText.startsWith('/') && !pathText.endsWith(" (deleted)"))
            result = QFile::decodeName(pathText);
        break;
    }
    std::free(line);
    std::fclose(maps);
    return result;
}

} // namespace

QString appFilePath()
{
    StoredAppFilePath &stored = storedAppFilePath();
    QMutexLocker lock(&stored.lock);
    return stored.path;
}

void setAppFilePath(const QString &path)
{
    // The program's folder is where its companions are looked for, so a relative argv[0], a bare
    // name found on PATH or a link is turned into the real file.
    QString resolved;
    if (path.contains(QLatin1Char('/'))) {
        resolved = QFileInfo(path).canonicalFilePath();
    } else if (!path.isEmpty()) {
        const QString found = QStandardPaths::findExecutable(path);
        if (!found.isEmpty())
            resolved = QFileInfo(found).canonicalFilePath();
    }
    if (resolved.isEmpty() || !QFileInfo(resolved).isFile())
        resolved = realProgramFile();

    StoredAppFilePath &stored = storedAppFilePath();
    QMutexLocker lock(&stored.lock);
    stored.path = resolved;
}

QString moduleFilePath()
{
    void *const anchor = reinterpret_cast<void *>(&moduleAnchor);
    Dl_info info;
    struct link_map *map = nullptr;
    if (::dladdr1(anchor, &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP) == 0 || !map)
        return QString();
    // The main program's entry has no name.
    if (!map->l_name || map->l_name[0] == '\0')
        return realProgramFile();
    // A module opened by a relative path keeps that path, which stops naming it once the working
    // folder changes; the kernel's record of the mapping does not.
    if (map->l_name[0] != '/') {
        const QString mapped = mappedFileAt(anchor);
        if (!mapped.isEmpty())
            return mapped;
    }
    return resolvedRealPath(map->l_name);
}

bool isElevatedMode()
{
    return elevatedMode.load();
}

void setElevatedMode(bool on)
{
    elevatedMode.store(on);
}

bool isSilentMode()
{
    return silentMode.load();
}

void setSilentMode(bool on)
{
    silentMode.store(on);
}
