/*
 * Turns copy and move calls into numbered requests, hands them to a worker thread and turns the
 * worker's reports into signals. A folder is listed in full beforehand, giving one request per
 * entry, linked by child ids. m_requests holds what is not yet reported as ended; when it runs
 * empty, the batch is over and done() is emitted. Reports are drained in the copier's own thread,
 * by a short timer or at the worker's call, and they move the state between Idle, Busy and
 * WaitingForDecision. Decisions are passed on only in that last state.
 */
#include "qtfilecopier.h"

#include "directorylisting.h"
#include "pathutils.h"
#include "qtcopythread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QPointer>

#include <sys/stat.h>

namespace {

// The worker's reports are taken this often while a batch runs.
constexpr int drainIntervalMs = 5;

// Looks at the entry itself, so a link is seen as a link. On failure info must not be used.
bool lstatPath(const QString &path, struct stat &info)
{
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Uses stat, so a link to a folder counts as a folder and a broken link does not.
bool isExistingDirectory(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "/a/b" gives "b" and a name without a slash is returned whole. A trailing slash would give an
// empty name, so paths are cleaned before they come here.
QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// A real folder, or with FollowLinks also a link to one.
bool isDirectorySource(const QString &source, int options)
{
    struct stat info;
    if (!lstatPath(source, info))
        return false;
    if (S_ISDIR(info.st_mode))
        return true;
    return (options & QtFileCopier::FollowLinks) && S_ISLNK(info.st_mode) && isExistingDirectory(source);
}

} // namespace

// Two timers share the work: every 200 ms one asks the worker for a progress figure, while the
// faster one fetches reports. eventsPending() is emitted in the worker's thread with its mutex
// held, so the connection is queued to run the slot in this thread.
QtFileCopier::QtFileCopier(QObject *parent)
    : QObject(parent), m_worker(new QtCopyThread(this)), m_progressTimer(this), m_drainTimer(this)
{
    m_progressTimer.setObjectName(QStringLiteral("progressTimer"));
    m_progressTimer.setInterval(200);
    connect(&m_progressTimer, &QTimer::timeout, this, &QtFileCopier::progressRequest);
    m_drainTimer.setInterval(drainIntervalMs);
    connect(&m_drainTimer, &QTimer::timeout, this, &QtFileCopier::drainWorkerEvents);
    connect(m_worker, &QtCopyThread::eventsPending, this, &QtFileCopier::drainWorkerEvents,
            Qt::QueuedConnection);
}

// The worker sees the copier go (destroyed), finishes what is queued without asking, and ends.
QtFileCopier::~QtFileCopier() = default;

// A move with one of these options is not refused: the option is dropped with a warning and the
// move goes on.
int QtFileCopier::withoutMoveOptions(int options)
{
    if (options & MakeLinks) {
        qWarning("QtFileCopier: cannot move with MakeLinks option specified, option cleared.");
        options &= ~MakeLinks;
    }
    if (options & FollowLinks) {
        qWarning("QtFileCopier: cannot move with FollowLinks option specified, option cleared.");
        options &= ~FollowLinks;
    }
    return options;
}

// Returns -1 for a folder, which needs copyDirectory(). The state leaves Idle only when the first
// Started report is drained, so several calls in a row without returning to the event loop join
// one batch.
int QtFileCopier::copy(const QString &source, const QString &destination, int options)
{
    if (m_state != Idle || isDirectorySource(source, options))
        return -1;
    return addRequest(source, destination, options, false);
}

QList<int> QtFileCopier::copyDirectory(const QString &source, const QString &destination, int options)
{
    if (m_state != Idle)
        return {};
    return addDirectoryRequests(source, destination, options, false);
}

int QtFileCopier::move(const QString &source, const QString &destination, int options)
{
    options = withoutMoveOptions(options);
    if (isDirectorySource(source, options))
        return -1;
    return addRequest(source, destination, options, true);
}

QList<int> QtFileCopier::moveDirectory(const QString &source, const QString &destination, int options)
{
    return addDirectoryRequests(source, destination, withoutMoveOptions(options), true);
}

CopyRequest QtFileCopier::makeRequest(const QString &source, const QString &destination, int options,
                                      bool move, bool directory, bool mayNameFolder) const
{
    CopyRequest request;
    // A trailing "/" would make every later lstat of the source follow a link.
    request.source = QDir::cleanPath(source);
    request.destination = cleanAbsolutePath(destination);
    // Copying "/a/x.txt" to an existing folder "/b" gives "/b/x.txt"; if "/b" does not exist, it
    // is itself the new file's path.
    if (mayNameFolder && isExistingDirectory(request.destination))
        request.destination = joinPath(request.destination, fileNameOf(request.source));
    request.move = move;
    request.directory = directory;
    request.options = options;
    return request;
}

// Has to run before the new requests are inserted, because an empty m_requests is the sign that no
// batch is under way.
void QtFileCopier::beginBatchIfIdle()
{
    if (m_requests.isEmpty())
        m_worker->beginBatch();
}

// The requests are queued at once, but the wake-up goes through the event loop. Reports come that
// way too, so the caller has its ids before started() is emitted for them.
void QtFileCopier::handOver(const QMap<int, CopyRequest> &requests)
{
    m_worker->copy(requests);
    QTimer::singleShot(0, m_worker, &QtCopyThread::restart);
    // While a question is open the drain timer stays off; decide() turns it on again.
    if (!m_drainTimer.isActive() && m_state != WaitingForDecision)
        m_drainTimer.start();
}

int QtFileCopier::addRequest(const QString &source, const QString &destination, int options, bool move)
{
    beginBatchIfIdle();
    const int id = m_nextId++;
    const CopyRequest request = makeRequest(source, destination, options, move, false, true);
    m_requests.insert(id, request);
    handOver({{id, request}});
    return id;
}

QList<int> QtFileCopier::addDirectoryRequests(const QString &source, const QString &destination, int options,
                                              bool move)
{
    const QString from = cleanAbsolutePath(source);
    QString to = cleanAbsolutePath(destination);
    if (!isExistingDirectory(from))
        return {};
    // Done once for the top folder only; the entries below get their destinations by joining names
    // to it.
    if (isExistingDirectory(to))
        to = joinPath(to, fileNameOf(from));
    beginBatchIfIdle();

    QMap<int, CopyRequest> tree;
    struct stat info;
    if (lstatPath(from, info) && S_ISLNK(info.st_mode) && !(options & (FollowLinks | MakeLinks))) {
        // A link to a folder is copied as the link it is.
        const int id = m_nextId++;
        // The destination already includes the name, so it must not be extended again: with "/b/l"
        // an existing folder, the link would otherwise land at "/b/l/l".
        tree.insert(id, makeRequest(from, to, options, move, false, false));
    } else {
        QList<QPair<quint64, quint64>> path;
        collectDirectoryRequests(from, to, options, move, tree, path);
    }
    for (auto it = tree.constBegin(); it != tree.constEnd(); ++it)
        m_requests.insert(it.key(), it.value());
    handOver(tree);
    // Keys come in ascending order, so the top folder's id is first in the list.
    return tree.keys();
}

// Numbers a tree so that a folder's id is lower than those of its contents, and the worker, which
// takes the lowest id, meets the folder first. Below a folder come subfolders, then links, then
// files. Folder d with subfolder s (holding f), link l and file g gives d=1, s=2, f=3, l=4, g=5,
// and d's children are 2, 4, 5.
void QtFileCopier::collectDirectoryRequests(const QString &source, const QString &destination, int options,
                                            bool move, QMap<int, CopyRequest> &tree,
                                            QList<QPair<quint64, quint64>> &path)
{
    const int rootId = m_nextId++;
    CopyRequest root;
    root.source = source;
    root.destination = destination;
    root.move = move;
    root.directory = true;
    root.options = options;

    const bool follow = options & FollowLinks;
    struct stat info;
    const bool isLink = lstatPath(source, info) && S_ISLNK(info.st_mode);
    // A folder that is to become a link is one request without children, so nothing below it is
    // listed.
    if ((isLink && !follow) || (options & MakeLinks)) {
        tree.insert(rootId, root);
        return;
    }
    QVector<DirectoryEntry> entries;
    if (!listDirectory(source, entries, false)) {
        // A folder that cannot be listed keeps its request, marked, and the rest of the tree is
        // still collected.
        root.unlisted = true;
        tree.insert(rootId, root);
        return;
    }
    // With FollowLinks a link may lead back to a folder that is being listed: it stays a link.
    if (follow && ::stat(QFile::encodeName(source).constData(), &info) == 0)
        path.append({quint64(info.st_dev), quint64(info.st_ino)});

    // Takes the next id and records it in the folder's child list, so the order of calls is the
    // order of the children.
    auto fileRequest = [&](const DirectoryEntry &entry, int entryOptions) {
        const int id = m_nextId++;
        CopyRequest request;
        request.source = joinPath(source, entry.name);
        request.destination = joinPath(destination, entry.name);
        request.move = move;
        request.options = entryOptions;
        tree.insert(id, request);
        root.childIds.append(id);
    };

    // Holds pointers into entries, which therefore must not change or detach until the links are
    // handled; qAsConst in the loops prevents a detach.
    QVector<QPair<const DirectoryEntry *, int>> links;
    for (const DirectoryEntry &entry : qAsConst(entries)) {
        bool isFolder = entry.isDirectory();
        if (entry.isLink()) {
            // A link to a file, a broken link, or any link without FollowLinks goes on with its
            // options unchanged.
            if (!follow || ::stat(QFile::encodeName(joinPath(source, entry.name)).constData(), &info) != 0 ||
                !S_ISDIR(info.st_mode)) {
                links.append({&entry, options});
                continue;
            }
            // path holds the device and inode of the folders on the way down, not of all folders
            // seen. A link back to one of them would recurse without end, so its request loses
            // FollowLinks; a link to some other folder is followed, even if that folder is also
            // copied elsewhere.
            if (path.contains({quint64(info.st_dev), quint64(info.st_ino)})) {
                links.append({&entry, options & ~FollowLinks});
                continue;
            }
            isFolder = true;
        }
        if (isFolder) {
            // The recursive call takes m_nextId as its first step, so this is the subfolder's id.
            // No other id may be taken in between.
            root.childIds.append(m_nextId);
            collectDirectoryRequests(joinPath(source, entry.name), joinPath(destination, entry.name), options,
                                     move, tree, path);
        }
    }
    for (const auto &link : qAsConst(links))
        fileRequest(*link.first, link.second);
    for (const DirectoryEntry &entry : qAsConst(entries)) {
        if (!entry.isDirectory() && !entry.isLink())
            fileRequest(entry, options);
    }
    if (follow && !path.isEmpty())
        path.removeLast();
    // Inserted last, when the child list is complete; the map sorts by id, so the folder still
    // comes first.
    tree.insert(rootId, root);
}

void QtFileCopier::startQueued()
{
    handOver(m_requests);
}

QString QtFileCopier::sourceFilePath(int id) const
{
    return m_requests.value(id).source;
}

QString QtFileCopier::destinationFilePath(int id) const
{
    return m_requests.value(id).destination;
}

int QtFileCopier::progressInterval() const
{
    return m_progressTimer.interval();
}

void QtFileCopier::setProgressInterval(int ms)
{
    m_progressTimer.setInterval(ms);
}

bool QtFileCopier::autoReset() const
{
    return m_autoReset;
}

// The value is kept here as well, so that reading it does not need the worker's mutex.
void QtFileCopier::setAutoReset(bool on)
{
    m_autoReset = on;
    m_worker->setAutoReset(on);
}

// The state is set before the signal, so a slot that asks for it sees the new one.
void QtFileCopier::enterState(E_State state)
{
    m_state = state;
    emit stateChanged(state);
}

void QtFileCopier::drainWorkerEvents()
{
    // A slot on one of the signals may run a nested event loop (a question) that drains again: both
    // take the reports one at a time from the worker, so their order holds.
    const QPointer<QtFileCopier> self(this);
    CopyEvent event;
    while (m_worker->takeEvent(event)) {
        switch (event.kind) {
        case CopyEvent::Started:
            copyStarted(event.id);
            break;
        case CopyEvent::Progress:
            emit dataTransferProgress(event.id, event.progress);
            break;
        case CopyEvent::Finished:
            copyFinished(event.id, event.flag);
            break;
        case CopyEvent::Error:
            copyError(event.id, Error(event.error), event.flag);
            break;
        case CopyEvent::Canceled:
            copyCanceled();
            break;
        case CopyEvent::Renamed: {
            // Keeps destinationFilePath() true to where the data really goes; a request already
            // removed is passed over.
            const auto it = m_requests.find(event.id);
            if (it != m_requests.end())
                it->destination = event.path;
            break;
        }
        }
        // A slot may have deleted the copier, and then not even m_worker may be read.
        if (!self)
            return;
    }
}

void QtFileCopier::copyStarted(int id)
{
    if (m_state != Busy) {
        m_progressTimer.start();
        // Only the first start of a batch clears the error mark; going on after a question keeps
        // it for done().
        if (m_state == Idle)
            m_errorSeen = false;
        enterState(Busy);
    }
    emit started(id);
}

// With stopped false this only passes the error on. With stopped true the worker sleeps, so the
// timers rest, and the state changes before the signal so that a slot can answer directly with
// skip() or retry().
void QtFileCopier::copyError(int id, QtFileCopier::Error error, bool stopped)
{
    if (stopped && m_state != WaitingForDecision) {
        m_progressTimer.stop();
        m_drainTimer.stop();
        enterState(WaitingForDecision);
    }
    const QPointer<QtFileCopier> self(this);
    emit this->error(id, error, stopped);
    // A question that nobody can answer would hold the worker for good: the batch ends as cancelled.
    if (self && stopped && !isSignalConnected(QMetaMethod::fromSignal(&QtFileCopier::error))) {
        // cancelAll() only sets marks and does not wake a worker that waits for an answer; skip()
        // does. In this order the woken worker already finds the cancel.
        cancelAll();
        skip();
    }
}

void QtFileCopier::copyFinished(int id, bool error)
{
    const QPointer<QtFileCopier> self(this);
    // Emitted before the entry is removed, so a slot can still ask for the request's paths.
    emit finished(id, error);
    if (!self)
        return;
    if (error) {
        m_errorSeen = true;
        // A descendant that gets no Finished of its own would keep m_requests from running empty,
        // and done() would not come. This precedes the removal of the folder, whose entry holds
        // the child ids.
        removeRequestTree(id);
    }
    m_requests.remove(id);
    if (m_requests.isEmpty()) {
        if (m_state != Idle) {
            m_progressTimer.stop();
            m_drainTimer.stop();
            // Idle comes before done(), so a slot on done() can start the next copy(), which is
            // refused in other states.
            enterState(Idle);
        }
        emit done(m_errorSeen);
    }
}

void QtFileCopier::copyCanceled()
{
    // Cleared before the signal: a slot on canceled() finds no paths any more, and requests it
    // adds begin a new batch.
    m_requests.clear();
    const QPointer<QtFileCopier> self(this);
    emit canceled();
    if (!self)
        return;
    if (m_state != Idle) {
        m_progressTimer.stop();
        m_drainTimer.stop();
        enterState(Idle);
    }
    // A cancelled batch reports no error, even if a request failed earlier in it.
    emit done(false);
}

void QtFileCopier::removeRequestTree(int id)
{
    const QList<int> children = m_requests.value(id).childIds;
    for (const int child : children) {
        removeRequestTree(child);
        m_requests.remove(child);
    }
}

// Asks only while Busy; the next chunk copied then sends one figure, so progress signals keep to
// the timer's pace.
void QtFileCopier::progressRequest()
{
    if (m_state == Busy)
        m_worker->progress();
}

// Common part of the decision slots: an answer without an open question is dropped. Otherwise the
// worker is woken and both timers that copyError() stopped run again.
void QtFileCopier::decide(void (QtCopyThread::*change)())
{
    if (m_state != WaitingForDecision)
        return;
    (m_worker->*change)();
    if (m_state != Busy) {
        m_progressTimer.start();
        m_drainTimer.start();
        enterState(Busy);
    }
}

// The state and m_requests stay as they are until the worker's report is drained.
void QtFileCopier::cancelAll()
{
    m_worker->cancel();
}

void QtFileCopier::cancel(int id)
{
    m_worker->cancel(id);
}

void QtFileCopier::skip()
{
    decide(&QtCopyThread::skip);
}

void QtFileCopier::skipAll()
{
    decide(&QtCopyThread::skipAll);
}

void QtFileCopier::retry()
{
    decide(&QtCopyThread::retry);
}

void QtFileCopier::overwrite()
{
    decide(&QtCopyThread::overwrite);
}

void QtFileCopier::overwriteAll()
{
    decide(&QtCopyThread::overwriteAll);
}

void QtFileCopier::rename()
{
    decide(&QtCopyThread::rename);
}

void QtFileCopier::renameAll()
{
    decide(&QtCopyThread::renameAll);
}

// With auto reset off, skipped errors and the overwrite-all answer last from batch to batch until
// they are reset by such a call.
void QtFileCopier::reset()
{
    m_worker->resetSkip();
    m_worker->resetOverwrite();
}

void QtFileCopier::resetSkip()
{
    m_worker->resetSkip();
}

void QtFileCopier::resetOverwrite()
{
    m_worker->resetOverwrite();
}
