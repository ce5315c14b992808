/*
 * Guards the current file name with a mutex, since two threads share the QString.
 */
#include "cprogressinfo.h"

#include <QMutexLocker>

QString CProgressInfo::currentFile() const
{
    QMutexLocker locker(&currentFileLock);
    return currentFileText;
}

void CProgressInfo::setCurrentFile(const QString &path)
{
    QMutexLocker locker(&currentFileLock);
    currentFileText = path;
}
