/*
 * Carries out queued copy and move requests one at a time in a worker thread, lowest id first, and
 * collects reports for the copier to take. The copier's thread fills the queue and wakes the
 * worker; run() passes ids to handleRequest(), which repeats the handler chain until the request
 * is settled or given up. After a failure that needs an answer, the worker sleeps until a decision
 * slot changes what the next attempt reads. The mutex guards the queue and the decisions, a second
 * lock the reports; where both are held, the mutex is taken first.
 */
#include "qtcopythread.h"

#include "copyhandlerchain.h"
#include "pathutils.h"
#include "qtcopythread_p.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutexLocker>

#include <cstdlib>

#include <sys/stat.h>

namespace {

std::shared_ptr<CopyStepHook> &copyStepHook()
{
    static std::shared_ptr<CopyStepHook> hook;
    return hook;
}

// Cuts at the last slash: "/a/b" gives "/a", while "/a", with its slash at 0, gives "/" instead of
// an empty text.
QString holdingFolder(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

void setCopyStepHook(CopyStepHook hook)
{
    std::atomic_store(&copyStepHook(), hook ? std::make_shared<CopyStepHook>(std::move(hook))
                                            : std::shared_ptr<CopyStepHook>());
}

void runCopyStepHook(int id, qint64 done)
{
    // The loaded pointer keeps the hook alive during the call, even if another thread replaces it
    // meanwhile.
    if (const std::shared_ptr<CopyStepHook> hook = std::atomic_load(&copyStepHook()))
        (*hook)(id, done);
}

// Memory from aligned_alloc has to go back through free, not delete.
void QtCopyThread::FreeBuffer::operator()(char *memory) const
{
    std::free(memory);
}

// The parent is the application, not the copier, so the worker can outlive the copier and finish
// its queue. The direct connection runs copierDestroyed() at once, within the copier's
// destruction.
QtCopyThread::QtCopyThread(QtFileCopier *copier) : QThread(QCoreApplication::instance()), m_copier(copier)
{
    qRegisterMetaType<QtFileCopier::Error>("QtFileCopier::Error");
    qRegisterMetaType<CopyRequest>("CopyRequest");
    connect(copier, &QObject::destroyed, this, &QtCopyThread::copierDestroyed, Qt::DirectConnection);
}

// Both conditions are woken because the worker may sleep on either. The lock ends before wait(),
// since run() needs the mutex to leave its loop.
QtCopyThread::~QtCopyThread()
{
    {
        QMutexLocker locker(&mutex);
        stop = true;
        newCopy.wakeAll();
        interaction.wakeAll();
    }
    wait();
}

// Some callers hold the mutex, which is not recursive, so this must not lock it; stop is atomic
// for that reason.
void QtCopyThread::post(const CopyEvent &event)
{
    // Nobody takes reports once the copier is gone.
    if (stop)
        return;
    QMutexLocker locker(&eventLock);
    events.append(event);
}

// Moves an index instead of removing from the front, so a take shifts nothing. After the third of
// three reports the index equals the size, and both go back to zero.
bool QtCopyThread::takeEvent(CopyEvent &event)
{
    QMutexLocker locker(&eventLock);
    if (eventsTaken >= events.size())
        return false;
    event = events.at(eventsTaken++);
    if (eventsTaken == events.size()) {
        events.clear();
        eventsTaken = 0;
    }
    return true;
}

// Looks at stop only when the queue is empty, so work already queued is still carried out before
// the thread ends.
void QtCopyThread::run()
{
    QMutexLocker locker(&mutex);
    for (;;) {
        if (!queue.isEmpty()) {
            if (cancelAllFlag) {
                queue.clear();
                cancelAllFlag = false;
                // One Canceled report stands for all requests dropped here; they get no Finished
                // of their own. The copier's slot is connected as queued, so emitting with the
                // mutex held does not run it here.
                post({CopyEvent::Canceled});
                emit eventsPending();
                continue;
            }
            const int id = queue.firstKey();
            locker.unlock();
            handleRequest(id);
            locker.relock();
            continue;
        }
        if (stop)
            break;
        progressRequested = 0;
        // A cancel that came in while the last request was ending must not hit the next batch.
        cancelAllFlag = false;
        sameStorage.clear();
        // The end of a batch reaches the copier at once.
        emit eventsPending();
        while (queue.isEmpty() && !stop)
            newCopy.wait(&mutex);
        applyAutoReset();
    }
    locker.unlock();
    deleteLater();
}

// Can be entered again for a child while its folder is being handled, so currentId is saved and
// put back: a later decision about the folder then reaches the folder, not its last child.
void QtCopyThread::handleRequest(int id)
{
    int savedId;
    {
        QMutexLocker locker(&mutex);
        // After a cancel of everything the request stays queued; run() clears it on its next
        // round.
        if (cancelAllFlag || !queue.contains(id))
            return;
        savedId = currentId;
        currentId = id;
    }
    post({CopyEvent::Started, id});

    int error = QtFileCopier::NoError;
    for (int attempt = 0;; ++attempt) {
        Request request;
        Decisions decisions;
        {
            QMutexLocker locker(&mutex);
            request = queue.value(id);
            decisions.overwriteAll = overwriteAllFlag;
            decisions.rename = renameFlag;
            decisions.renameId = renameId;
            decisions.renameAll = renameAllFlag;
        }
        // One lookup less per file: most of a copied tree lands in folders that the copy made.
        decisions.inFreshFolder = attempt == 0 && !freshFolders.isEmpty() &&
                                  holdingFolder(request.destination) == freshFolders.constLast();
        const bool handled = runCopyChain(this, id, request, decisions, error);
        if (handled || (request.options & QtFileCopier::NoInteraction)) {
            if (error != QtFileCopier::NoError)
                post({CopyEvent::Error, id, 0, error, false});
            break;
        }
        QMutexLocker locker(&mutex);
        // An error the user chose to skip for good ends the request without another question; only
        // Finished, with its error flag, tells of it.
        if (stop || skippedErrors.contains(error))
            break;
        post({CopyEvent::Error, id, 0, error, true});
        waitingForInteraction = true;
        emit eventsPending();
        // Waiting releases the mutex, which lets a decision slot in, and the loop absorbs stray
        // wake-ups. If stop ends the wait, one more attempt follows, and a further failure leaves
        // at the check above.
        while (waitingForInteraction && !stop)
            interaction.wait(&mutex);
        waitingForInteraction = false;
        // The slot does not know the error code, so skipAll() leaves a flag and the worker adds
        // the code here.
        if (skipAllRequest) {
            skipAllRequest = false;
            skippedErrors.insert(error);
        }
    }
    post({CopyEvent::Finished, id, 0, 0, error != QtFileCopier::NoError});
    QMutexLocker locker(&mutex);
    currentId = savedId;
    queue.remove(id);
}

// An id no longer queued ends the descent, so its children are not visited.
void QtCopyThread::markTree(int id, bool Request::*flag)
{
    const auto it = queue.find(id);
    if (it == queue.end())
        return;
    (*it).*flag = true;
    const QList<int> children = it->childIds;
    for (const int child : children)
        markTree(child, flag);
}

// Takes out the descendants, deepest first, but leaves the request itself, whose entry holds the
// child list.
void QtCopyThread::removeChildRequests(int id)
{
    const QList<int> children = queue.value(id).childIds;
    for (const int child : children) {
        removeChildRequests(child);
        queue.remove(child);
    }
}

void QtCopyThread::dropChildRequests(int id)
{
    QMutexLocker locker(&mutex);
    removeChildRequests(id);
}

bool QtCopyThread::isCanceled(int id)
{
    QMutexLocker locker(&mutex);
    if (cancelAllFlag)
        return true;
    const auto it = queue.constFind(id);
    return it != queue.constEnd() && it->canceled;
}

bool QtCopyThread::sourceRemovalFailed(int id)
{
    QMutexLocker locker(&mutex);
    const auto it = queue.constFind(id);
    return it != queue.constEnd() && it->sourceRemovalFailed;
}

void QtCopyThread::setSourceRemovalFailed(int id, bool failed)
{
    QMutexLocker locker(&mutex);
    const auto it = queue.find(id);
    if (it != queue.end())
        it->sourceRemovalFailed = failed;
}

void QtCopyThread::reportProgress(int id, qint64 bytes)
{
    progressRequested = 0;
    post({CopyEvent::Progress, id, bytes});
}

void QtCopyThread::reportDestination(int id, const QString &destination)
{
    post({CopyEvent::Renamed, id, 0, 0, false, destination});
}

// Works on a copy of the request, so the mutex is free during lstat and the reports. The size is
// read at the destination, where the file now is; folders and links count as 0 bytes.
void QtCopyThread::finishRenamedRequest(int id)
{
    Request request;
    {
        QMutexLocker locker(&mutex);
        const auto it = queue.constFind(id);
        if (it == queue.constEnd())
            return;
        request = *it;
    }
    post({CopyEvent::Started, id});
    qint64 size = 0;
    struct stat info;
    if (!request.directory && ::lstat(QFile::encodeName(request.destination).constData(), &info) == 0 &&
        S_ISREG(info.st_mode))
        size = info.st_size;
    post({CopyEvent::Progress, id, size});
    post({CopyEvent::Finished, id, 0, 0, false});
    {
        QMutexLocker locker(&mutex);
        queue.remove(id);
    }
    for (const int child : qAsConst(request.childIds))
        finishRenamedRequest(child);
}

bool QtCopyThread::isSameStorageCached(const QString &source, const QString &destination)
{
    // A NUL cannot occur in a path, so two different folder pairs cannot give the same key. A
    // thousand files from one folder to another need one real check.
    const QString key = holdingFolder(source) + QChar(0) + holdingFolder(destination);
    const auto it = sameStorage.constFind(key);
    if (it != sameStorage.constEnd())
        return *it;
    const bool same = isSameStorage(source, destination);
    sameStorage.insert(key, same);
    return same;
}

void QtCopyThread::applyAutoReset()
{
    if (autoResetFlag) {
        overwriteAllFlag = false;
        renameAllFlag = false;
        skippedErrors.clear();
    }
}

// Allocated on first use and kept for later files. aligned_alloc wants a size that is a multiple
// of the alignment: 1 MiB is 256 times 4096.
char *QtCopyThread::copyBuffer()
{
    // Aligned: a buffer that starts off a page boundary halves the speed of large reads and writes.
    if (!buffer)
        buffer.reset(static_cast<char *>(std::aligned_alloc(4096, copyBufferSize)));
    return buffer.get();
}

void QtCopyThread::beginBatch()
{
    QMutexLocker locker(&mutex);
    applyAutoReset();
    // A cancel given while nothing was queued has nothing left to cancel.
    cancelAllFlag = false;
}

void QtCopyThread::setAutoReset(bool on)
{
    QMutexLocker locker(&mutex);
    autoResetFlag = on;
}

void QtCopyThread::resetOverwrite()
{
    QMutexLocker locker(&mutex);
    overwriteAllFlag = false;
}

void QtCopyThread::resetSkip()
{
    QMutexLocker locker(&mutex);
    skippedErrors.clear();
}

// The copy() slots only insert, so a sleeping worker notices new requests through this call. A
// thread just started checks the queue before it sleeps and needs no wake-up.
void QtCopyThread::restart()
{
    if (!isRunning())
        start(QThread::InheritPriority);
    QMutexLocker locker(&mutex);
    newCopy.wakeAll();
}

void QtCopyThread::copy(int id, const CopyRequest &request)
{
    QMutexLocker locker(&mutex);
    queue.insert(id, Request(request));
}

void QtCopyThread::copy(const QMap<int, CopyRequest> &requests)
{
    QMutexLocker locker(&mutex);
    for (auto it = requests.constBegin(); it != requests.constEnd(); ++it)
        queue.insert(it.key(), Request(it.value()));
}

void QtCopyThread::cancel()
{
    QMutexLocker locker(&mutex);
    for (Request &request : queue)
        request.canceled = true;
    cancelAllFlag = true;
}

void QtCopyThread::cancel(int id)
{
    QMutexLocker locker(&mutex);
    markTree(id, &Request::canceled);
}

// Ignores an answer that comes when no question is open, such as a second click. The change runs
// with the mutex held, as markTree() requires.
template <typename Change> void QtCopyThread::decide(Change change)
{
    QMutexLocker locker(&mutex);
    if (!waitingForInteraction)
        return;
    change();
    waitingForInteraction = false;
    interaction.wakeAll();
}

// The worker wakes for one more attempt, whose copy of the request now has canceled set.
void QtCopyThread::skip()
{
    decide([this] { markTree(currentId, &Request::canceled); });
}

void QtCopyThread::skipAll()
{
    decide([this] {
        markTree(currentId, &Request::canceled);
        skipAllRequest = true;
    });
}

// Changes nothing: waking the worker is enough for another attempt.
void QtCopyThread::retry()
{
    decide([] {});
}

void QtCopyThread::overwrite()
{
    decide([this] { markTree(currentId, &Request::overwrite); });
}

void QtCopyThread::overwriteAll()
{
    decide([this] { overwriteAllFlag = true; });
}

// The id ties the answer to the request that asked.
void QtCopyThread::rename()
{
    decide([this] {
        renameFlag = true;
        renameId = currentId;
    });
}

void QtCopyThread::renameAll()
{
    decide([this] { renameAllFlag = true; });
}

void QtCopyThread::progress()
{
    progressRequested = 1;
}

void QtCopyThread::copierDestroyed()
{
    QMutexLocker locker(&mutex);
    stop = true;
    newCopy.wakeAll();
    interaction.wakeAll();
    // A thread that never started has no run() to delete the object, so that is done here, or the
    // thread is started for the remaining work.
    if (!isRunning()) {
        // Work queued before the thread ever ran is still carried out.
        if (queue.isEmpty())
            deleteLater();
        else
            start(QThread::InheritPriority);
    }
}
