/*
 * Puts a numbered gate in front of the real removal: the worker counts each attempt, sleeps on a
 * wait condition if that number is held, runs the base removal and logs the result. One mutex
 * guards the counters, the log and the end record, which the worker writes while the test thread
 * reads them. Holds must be set before the attempts they name begin, since the choice is looked up
 * once, at the start of an attempt.
 */
#include "gatedfiledeleter.h"

#include "appstate.h"
#include "conflictchoices.h"
#include "deleteprogress.h"
#include "elevatedfileops.h"

#include <QDir>
#include <QMutexLocker>
#include <QTest>

GatedFileDeleter::GatedFileDeleter(const QStringList &paths, bool toRecycleBin, DeleteProgress *progress)
    : FileDeleter(paths, toRecycleBin, progress), record(progress)
{
    // Connected before anyone else, so that it sees the answers before a receiver resets them.
    connect(this, &FileDeleter::finished, this, &GatedFileDeleter::recordEnd, Qt::DirectConnection);
}

void GatedFileDeleter::hold(const QList<int> &attemptNumbers)
{
    QMutexLocker locker(&lock);
    for (int n : attemptNumbers)
        held.insert(n);
}

void GatedFileDeleter::holdAll()
{
    QMutexLocker locker(&lock);
    holdEvery = true;
}

void GatedFileDeleter::release()
{
    QMutexLocker locker(&lock);
    ++releases;
    released.wakeAll();
}

bool GatedFileDeleter::waitForAttempt(int n, int timeoutMs) const
{
    return QTest::qWaitFor(
        [this, n] {
            QMutexLocker locker(&lock);
            return begun >= n;
        },
        timeoutMs);
}

bool GatedFileDeleter::isHolding() const
{
    QMutexLocker locker(&lock);
    return waiting;
}

QList<GatedFileDeleter::Attempt> GatedFileDeleter::attempts() const
{
    QMutexLocker locker(&lock);
    return made;
}

QStringList GatedFileDeleter::attemptLog(const QString &base) const
{
    QStringList log;
    // attempts() takes the mutex itself and returns a copy; the mutex is not recursive, so it must
    // not be held here.
    for (const Attempt &attempt : attempts())
        log << QDir(base).relativeFilePath(attempt.path) + QLatin1Char(':') + QLatin1Char(attempt.road);
    return log;
}

int GatedFileDeleter::attemptsOn(const QString &path) const
{
    int n = 0;
    for (const Attempt &attempt : attempts())
        n += attempt.path == path ? 1 : 0;
    return n;
}

GatedFileDeleter::End GatedFileDeleter::end() const
{
    QMutexLocker locker(&lock);
    return ending;
}

bool GatedFileDeleter::removePath(const QString &path, bool toRecycleBin)
{
    {
        QMutexLocker locker(&lock);
        const int number = ++begun;
        if (holdEvery || held.contains(number)) {
            const int hold = ++holdsBegun;
            waiting = true;
            // Releases are counted, not flagged: with attempts 2 and 5 held, attempt 5 is hold 2
            // and goes on once releases reaches 2. The loop also absorbs spurious wakeups.
            while (releases < hold)
                released.wait(&lock);
            waiting = false;
        }
    }
    Attempt attempt;
    attempt.path = path;
    if (isElevatedMode())
        attempt.road = 'E';
    else if (isElevatedOperation())
        attempt.road = 'A';
    // Runs without the mutex, so the test can query the state during a slow removal.
    attempt.removed = FileDeleter::removePath(path, toRecycleBin);
    QMutexLocker locker(&lock);
    made.append(attempt);
    return attempt.removed;
}

void GatedFileDeleter::recordEnd()
{
    QMutexLocker locker(&lock);
    ending.seen = true;
    ending.count = record->count;
    ending.cancelChosen = ConflictChoices::cancel.chosen;
    ending.cancelForAll = ConflictChoices::cancel.forAll;
    ending.elevatedMode = isElevatedMode();
}
