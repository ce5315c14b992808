#pragma once

#include "archivejobrunner.h"

#include <QThread>

#include <functional>

class FileArchive;
class ScriptedResponder;

// Runs a FileArchive in a worker thread of its own, through the job runner of the progress dialog,
// while the test's GUI thread serves its questions (the responder attaches itself). The GUI thread
// only ever waits by spinning its event loop, so a blocking question from the worker is always
// answered; the thread is joined only when nothing can be asked any more, and the job is not
// cancelled for it.
class WorkerRunner
{
public:
    WorkerRunner(FileArchive *worker, ScriptedResponder *responder);
    ~WorkerRunner();
    WorkerRunner(const WorkerRunner &) = delete;
    WorkerRunner &operator=(const WorkerRunner &) = delete;

    // Moves the worker into the thread and starts the thread's event loop, without a job.
    void start();
    // Starts the job as the progress dialog does (the thread's start runs process()) and spins the
    // GUI loop until the responder has seen finished. False on the time limit.
    bool run(int timeoutMs = 20000);
    // Runs function in the worker's thread, the thread started if needed, and spins the GUI loop
    // until it has returned. False on the time limit.
    bool runInWorker(const std::function<void()> &function, int timeoutMs = 20000);
    // Queues function to the worker's thread and returns at once.
    void post(const std::function<void()> &function);

    // Spins the GUI loop until condition holds; false on the time limit.
    static bool spinUntil(const std::function<bool()> &condition, int timeoutMs);

    QThread *thread();

private:
    FileArchive *worker;
    ScriptedResponder *responder;
    ArchiveJobRunner runner;
};
