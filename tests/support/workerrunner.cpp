#include "workerrunner.h"

#include "filearchive.h"
#include "scriptedresponder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMetaObject>

#include <atomic>
#include <memory>

WorkerRunner::WorkerRunner(FileArchive *archive, ScriptedResponder *answers)
    : worker(archive), responder(answers)
{
    workerThread.setObjectName(QStringLiteral("worker"));
}

WorkerRunner::~WorkerRunner()
{
    stop();
}

void WorkerRunner::moveWorker()
{
    if (moved)
        return;
    worker->moveToThread(&workerThread);
    moved = true;
}

void WorkerRunner::start()
{
    moveWorker();
    if (workerThread.isRunning())
        return;
    startMs = QDateTime::currentMSecsSinceEpoch();
    workerThread.start();
}

bool WorkerRunner::run(int timeoutMs)
{
    moveWorker();
    QObject::connect(&workerThread, &QThread::started, worker, &FileArchive::process);
    start();
    return spinUntil([this] { return responder->isFinished(); }, timeoutMs);
}

void WorkerRunner::post(const std::function<void()> &function)
{
    start();
    QMetaObject::invokeMethod(worker, function, Qt::QueuedConnection);
}

bool WorkerRunner::runInWorker(const std::function<void()> &function, int timeoutMs)
{
    // Shared, so that a call that outlives the time limit still has somewhere to report to.
    auto done = std::make_shared<std::atomic<bool>>(false);
    post([function, done] {
        function();
        *done = true;
    });
    return spinUntil([done] { return done->load(); }, timeoutMs);
}

bool WorkerRunner::spinUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    QCoreApplication::processEvents();
    return true;
}

QThread *WorkerRunner::thread()
{
    return &workerThread;
}

qint64 WorkerRunner::startedAtMs() const
{
    return startMs;
}

void WorkerRunner::stop()
{
    if (!workerThread.isRunning())
        return;
    workerThread.quit();
    // A worker still inside a question waits for this thread: keep answering until the thread has
    // ended, and join it only then. A worker that never ends is caught by the test function's time
    // limit.
    while (!workerThread.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    workerThread.wait();
}
