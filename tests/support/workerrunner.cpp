/*
 * Runs a worker's job or single functions in its own thread while the calling thread keeps its
 * event loop turning. run and runInWorker start the work, then wait in spinUntil, which serves the
 * worker's blocking questions between looks at the condition.
 */
#include "workerrunner.h"

#include "filearchive.h"
#include "scriptedresponder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>

#include <atomic>
#include <memory>

WorkerRunner::WorkerRunner(FileArchive *archive, ScriptedResponder *answers)
    : worker(archive), responder(answers), runner(archive)
{
    runner.jobThread()->setObjectName(QStringLiteral("worker"));
}

WorkerRunner::~WorkerRunner()
{
    runner.stop(false);
}

void WorkerRunner::start()
{
    runner.startThread();
}

bool WorkerRunner::run(int timeoutMs)
{
    runner.startJob();
    // If the responder already counts as finished, this returns at once, so clear it before
    // another run.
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
    // The condition is tested before the clock, so work that is done counts even past the limit.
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
    return runner.jobThread();
}
