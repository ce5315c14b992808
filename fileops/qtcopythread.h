#pragma once

#include "qtfilecopier.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

#include <atomic>
#include <memory>

// One report of the worker to its copier, passed on in the order made.
struct CopyEvent
{
    enum Kind
    {
        Started,
        Progress,
        Finished,
        Error,
        Canceled,
        // A rename decision gave the request another destination.
        Renamed,
    };

    CopyEvent(Kind kind = Started, int id = -1, qint64 progress = 0, int error = 0, bool flag = false,
              const QString &path = QString())
        : kind(kind), id(id), progress(progress), error(error), flag(flag), path(path)
    {
    }

    Kind kind;
    int id;
    qint64 progress;
    int error;
    // Finished: with an error. Error: the worker waits for a decision.
    bool flag;
    QString path;
};

// The worker of one QtFileCopier: carries its requests out one at a time, by a chain of handler nodes
// per attempt, and waits for a decision after a failure it cannot handle. It lives until its copier
// is destroyed, then works through what is still queued without asking and deletes itself.
//
// Its reports are collected under a short lock and taken by the copier, which drains them every few
// milliseconds and at once when eventsPending() arrives (before a question and at the end of a batch):
// one queued call per report would wake the copier's thread for every file.
class QtCopyThread : public QThread
{
    Q_OBJECT

public:
    struct Request : CopyRequest
    {
        Request() = default;
        explicit Request(const CopyRequest &request) : CopyRequest(request) {}
        // The request is to end as Canceled.
        bool canceled = false;
        // The user allowed replacing this request's destination.
        bool overwrite = false;
        // A move copied its data but could not remove the source: a retry repeats only the removal.
        bool sourceRemovalFailed = false;
    };

    // The worker's flags that a chain takes when it is built.
    struct Decisions
    {
        bool overwriteAll = false;
        bool rename = false;
        int renameId = -1;
        bool renameAll = false;
        // The first attempt at an entry of a folder that this batch has just made: nothing can be at
        // its destination yet, short of a race that the creation itself notices.
        bool inFreshFolder = false;
    };

    explicit QtCopyThread(QtFileCopier *copier);
    ~QtCopyThread() override;

    // The next report, if any.
    bool takeEvent(CopyEvent &event);

    // Used by the chain, in the worker thread.
    void handleRequest(int id);
    bool isCanceled(int id);
    // Removes the request's children, recursively, from the queue.
    void dropChildRequests(int id);
    bool sourceRemovalFailed(int id);
    void setSourceRemovalFailed(int id, bool failed);
    // Emits the bytes done; clears the progress flag.
    void reportProgress(int id, qint64 bytes);
    // The destination that a rename decision chose.
    void reportDestination(int id, const QString &destination);
    // Reports the request and its children, depth first, as done by a rename.
    void finishRenamedRequest(int id);
    // Takes the progress flag that the copier's timer sets.
    bool takeProgressRequest() { return progressRequested.exchange(0) != 0; }
    // isSameStorage for two holding folders, remembered for the batch.
    bool isSameStorageCached(const QString &source, const QString &destination);
    // The folders made by the folder requests being handled, innermost last.
    void enterFreshFolder(const QString &folder) { freshFolders.append(folder); }
    void leaveFreshFolder() { freshFolders.removeLast(); }
    // The worker's copy buffer (1 MiB, page-aligned).
    char *copyBuffer();
    static constexpr qint64 copyBufferSize = 1024 * 1024;

    // Used by the copier, in its thread: the flags of a batch end when another batch starts.
    void beginBatch();
    void setAutoReset(bool on);
    void resetOverwrite();
    void resetSkip();

public slots:
    // Starts the thread if it is not running, then wakes it.
    void restart();
    void copy(int id, const CopyRequest &request);
    void copy(const QMap<int, CopyRequest> &requests);
    void cancel();
    void cancel(int id);
    void skip();
    void skipAll();
    void retry();
    void overwrite();
    void overwriteAll();
    void rename();
    void renameAll();
    // The next chunk reports progress.
    void progress();

signals:
    // Reports are waiting that the copier should take now.
    void eventsPending();

protected:
    void run() override;

private slots:
    void copierDestroyed();

private:
    // Caller holds the mutex. With auto reset on, forgets the "all" answers and the skipped errors.
    void applyAutoReset();
    // Caller holds the mutex. Sets the flag on the request and, recursively, on its children.
    void markTree(int id, bool Request::*flag);
    void removeChildRequests(int id);
    void post(const CopyEvent &event);
    // A decision slot's common part: only while the worker waits for one.
    template <typename Change> void decide(Change change);

    QtFileCopier *m_copier;
    QMap<int, Request> queue;
    QMutex mutex;
    QWaitCondition newCopy;
    QWaitCondition interaction;
    bool waitingForInteraction = false;
    // Also read without the mutex, by post().
    std::atomic<bool> stop{false};
    bool skipAllRequest = false;
    QSet<int> skippedErrors;
    bool overwriteAllFlag = false;
    bool renameFlag = false;
    int renameId = -1;
    bool renameAllFlag = false;
    bool cancelAllFlag = false;
    int currentId = -1;
    std::atomic<int> progressRequested{0};
    bool autoResetFlag = true;

    // Reports not yet taken; their own lock, so the copier never waits for a chain.
    QMutex eventLock;
    QVector<CopyEvent> events;
    int eventsTaken = 0;

    // Worker thread only.
    QHash<QString, bool> sameStorage;
    QVector<QString> freshFolders;
    struct FreeBuffer
    {
        void operator()(char *buffer) const;
    };
    std::unique_ptr<char, FreeBuffer> buffer;
};
