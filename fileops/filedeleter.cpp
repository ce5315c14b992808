#include "filedeleter.h"

#include "appstate.h"
#include "conflictchoices.h"
#include "deleteprogress.h"
#include "elevatedfileops.h"

#include <QMetaMethod>

FileDeleter::FileDeleter(const QStringList &paths, bool toRecycleBin, DeleteProgress *progress)
    : paths(paths), toRecycleBin(toRecycleBin), progress(progress)
{
}

void FileDeleter::deletePaths()
{
    for (int i = 0; i < paths.size() && !isCancelled(); ++i) {
        resetItemDecisions();
        progress->setCurrentPath(paths.at(i));
        if (!handlePath(paths.at(i)))
            break;
        // Counted even when the cancel came during a successful attempt: the path was handled.
        progress->count = i + 1;
    }
    emit finished();
}

bool FileDeleter::removePath(const QString &path, bool toRecycleBin)
{
    return elevatedRemovePath(path, toRecycleBin);
}

bool FileDeleter::handlePath(const QString &path)
{
    for (;;) {
        // An elevation given for all holds for every later attempt of the job.
        if (isElevationChosenForAll() && !isElevatedMode())
            setElevatedMode(true);
        if (removePath(path, toRecycleBin) || ConflictChoices::skip.chosen)
            return true;
        // A failed attempt, elevated or not, is never retried without the user: the same failure
        // would come back on every turn.
        if (isCancelled())
            return false;
        ask(path);
        if (isCancelled())
            return false;
    }
}

// Nobody to answer means nobody to decide: the job ends as if the question had been closed.
void FileDeleter::ask(const QString &path)
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&FileDeleter::cannotAccessFile))) {
        ConflictChoices::cancel.set(true, true);
        return;
    }
    emit cannotAccessFile(path);
}

bool FileDeleter::isCancelled() const
{
    return ConflictChoices::cancel.chosen || progress->cancel;
}
