#include "elevatedfileops.h"

#include "appstate.h"
#include "conflictchoices.h"
#include "fileclient.h"
#include "localfileops.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <stdio.h>
#include <sys/stat.h>

bool isElevatedOperation()
{
    return isElevatedMode() || ConflictChoices::asAdministrator.chosen;
}

bool elevatedCreateFile(const QString &path)
{
    if (isElevatedOperation()) {
        FileClient client;
        return client.createFile(path);
    }
    return localCreateFile(path);
}

bool elevatedMkpath(const QString &path)
{
    if (isElevatedOperation()) {
        FileClient client;
        return client.makeDirectory(path);
    }
    return !path.isEmpty() && QDir().mkpath(path);
}

bool elevatedRemovePath(const QString &path, bool toRecycleBin)
{
    if (isElevatedOperation()) {
        FileClient client;
        return client.remove(path, toRecycleBin);
    }
    return localRemovePath(path, toRecycleBin);
}

bool elevatedReplaceFile(const QString &source, const QString &destination)
{
    // Only two resolvable names of one file count as equal; names that cannot be resolved (missing, or
    // out of the user's reach) are not "the same".
    const QString canonicalSource = QFileInfo(source).canonicalFilePath();
    if (!canonicalSource.isEmpty() && canonicalSource == QFileInfo(destination).canonicalFilePath())
        return true;
    if (isElevatedOperation()) {
        FileClient client;
        return client.renameFile(source, destination);
    }
    struct stat info;
    if (source.isEmpty() || ::lstat(QFile::encodeName(source).constData(), &info) != 0) {
        errno = ENOENT;
        return false;
    }
    if (destination.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    // One atomic step: the destination is either the old file or the new one, never lost.
    return ::rename(QFile::encodeName(source).constData(), QFile::encodeName(destination).constData()) == 0;
}
