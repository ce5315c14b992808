/*
 * Runs one archive job in its own thread and answers the worker's questions in the runner's
 * thread. answerWith wraps the given answers so that they look at the stopping flag first, then
 * connects them; startJob moves the worker over, hooks the job to the thread's start and starts
 * it. stop sets the flag, cancels, opens the start gate and serves events until the thread has
 * ended. The flag is read and written in the runner's thread, because the wrapped answers run
 * there too.
 */
#include "archivejobrunner.h"

#include "conflictchoices.h"
#include "cprogressinfo.h"
#include "filearchive.h"

#include <QCoreApplication>

void ArchiveJobRunner::connectAnswers(FileArchive *worker, QObject *context, const Answers &answers)
{
    if (answers.fileExists)
        connect(worker, &FileArchive::fileExists, context, answers.fileExists, Qt::BlockingQueuedConnection);
    if (answers.error)
        connect(worker, &FileArchive::progressError, context, answers.error, Qt::BlockingQueuedConnection);
    if (answers.password)
        connect(worker, &FileArchive::getPassword, context, answers.password, Qt::BlockingQueuedConnection);
    // Queued, not blocking: a handler that waits for the thread to end would otherwise wait for a
    // worker that is itself waiting for the handler.
    if (answers.finished)
        connect(worker, &FileArchive::finished, context, answers.finished, Qt::QueuedConnection);
    if (answers.cannotAccessFile)
        connect(worker, &FileArchive::cannotAccessFile, context, answers.cannotAccessFile,
                Qt::BlockingQueuedConnection);
}

ArchiveJobRunner::ArchiveJobRunner(FileArchive *archive) : worker(archive)
{
}

void ArchiveJobRunner::setWorker(FileArchive *archive)
{
    worker = archive;
}

ArchiveJobRunner::~ArchiveJobRunner()
{
    stop(true);
}

void ArchiveJobRunner::answerWith(const Answers &answers)
{
    // A copy, in which just the members that are set get a wrapper; empty ones stay empty and so
    // unconnected. finished is passed on as it is, so it can still arrive while stop serves
    // events.
    Answers guarded = answers;
    const auto cancelForAll = [] { ConflictChoices::cancel.set(true, true); };
    if (answers.fileExists) {
        guarded.fileExists = [this, cancelForAll, answer = answers.fileExists](const QString &path,
                                                                               const QDateTime &entryTime) {
            if (stopping)
                cancelForAll();
            else
                answer(path, entryTime);
        };
    }
    if (answers.cannotAccessFile) {
        guarded.cannotAccessFile = [this, cancelForAll,
                                    answer = answers.cannotAccessFile](const QString &path) {
            if (stopping)
                cancelForAll();
            else
                answer(path);
        };
    }
    if (answers.password) {
        guarded.password = [this, answer = answers.password](QString &password, bool &cancelled) {
            if (stopping) {
                password.clear();
                cancelled = true;
            } else {
                answer(password, cancelled);
            }
        };
    }
    if (answers.error) {
        guarded.error = [this, answer = answers.error](const QString &text) {
            // An error text needs no answer, so a dropped one simply returns, and that lets the
            // blocked worker go on.
            if (!stopping)
                answer(text);
        };
    }
    connectAnswers(worker, this, guarded);
}

void ArchiveJobRunner::moveWorker()
{
    if (moved)
        return;
    worker->moveToThread(&workerThread);
    moved = true;
}

void ArchiveJobRunner::startThread()
{
    moveWorker();
    if (!workerThread.isRunning())
        workerThread.start(QThread::InheritPriority);
}

void ArchiveJobRunner::startJob(const std::function<void()> &job)
{
    moveWorker();
    FileArchive *archive = worker;
    JobStartGate *gate = &startGate;
    // The worker is the context object, so after the move this runs in the worker thread, and a
    // wait at the gate does not hold up the caller. The pointers are copied: a later setWorker
    // does not change which archive this job processes.
    connect(&workerThread, &QThread::started, worker, [archive, job, gate] {
        gate->wait();
        if (job)
            job();
        else
            archive->process();
    });
    startThread();
}

void ArchiveJobRunner::holdStart()
{
    startGate.hold();
}

void ArchiveJobRunner::releaseStart()
{
    startGate.release();
}

void ArchiveJobRunner::finishThread(int waitMs)
{
    // No events are served during this wait, so a worker blocked in a question would sit there
    // until waitMs has passed. That is why its end must have been reported first.
    workerThread.quit();
    workerThread.wait(static_cast<unsigned long>(waitMs));
}

bool ArchiveJobRunner::stop(bool cancelJob)
{
    if (!workerThread.isRunning())
        return false;
    // Set before anything else, so that a question already queued is answered as cancelled once
    // events are served below.
    stopping = true;
    if (cancelJob) {
        if (CProgressInfo *progress = worker ? worker->progressRecord() : nullptr) {
            // The cancel goes in before the pause is lifted, so a job that leaves its pause finds
            // the cancel already set.
            progress->cancel = true;
            progress->pause = false;
        }
        ConflictChoices::cancel.set(true, true);
    }
    // A job held at its start begins now, and meets the cancel at once.
    startGate.openForGood();
    workerThread.quit();
    // A loop the worker enters after the first quit ends too.
    while (!workerThread.wait(10)) {
        // Delivers the worker's blocking questions to the wrapped answers. A plain wait would
        // deadlock here, with each thread waiting for the other; instead the loop alternates up to
        // 10 ms of waiting with up to 10 ms of events.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        workerThread.quit();
    }
    stopping = false;
    return true;
}

QThread *ArchiveJobRunner::jobThread()
{
    return &workerThread;
}
