#pragma once

#include "jobstartgate.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <type_traits>

class FileArchive;

// Owns the worker thread of one archive job: the worker is moved into it and the thread's start runs
// the job. The worker's questions and error texts reach their answers, in the thread that made the
// runner (the GUI thread), through blocking queued connections, so that the worker waits until the
// answer is there; the end of the job arrives through a queued one. Tearing down never blocks that
// thread, since the worker may sit in a question only it can answer: the job is cancelled, questions
// that arrive meanwhile are answered as cancelled, and events are served until the thread has ended.
class ArchiveJobRunner : public QObject
{
    Q_OBJECT

public:
    // A receiver's member function; the receiver's type is never deduced from it, so that it may be
    // null.
    template <class Receiver, class... Arguments>
    using Slot = void (std::common_type_t<Receiver>::*)(Arguments...);

    // What answers the worker's signals. An empty member stays unconnected, so that the worker
    // treats that question as one nobody can answer.
    struct Answers
    {
        std::function<void(const QString &path, const QDateTime &entryTime)> fileExists;
        std::function<void(const QString &path)> cannotAccessFile;
        std::function<void(QString &password, bool &cancelled)> password;
        std::function<void(const QString &text)> error;
        std::function<void()> finished;
    };

    // The answers of a receiver's functions, in the order of Answers; a null one leaves its member
    // empty.
    template <class Receiver>
    static Answers answersBy(Receiver *receiver, Slot<Receiver, QString, QDateTime> fileExists,
                             Slot<Receiver, QString> cannotAccessFile,
                             Slot<Receiver, QString &, bool &> password, Slot<Receiver, QString> error,
                             Slot<Receiver> finished);

    // Only the connections, for answers that live apart from a runner; they end with context.
    static void connectAnswers(FileArchive *worker, QObject *context, const Answers &answers);

    // Without a worker, the thread exists and never starts until setWorker gives one.
    explicit ArchiveJobRunner(FileArchive *worker = nullptr);
    // Tears down as stop(true) does.
    ~ArchiveJobRunner() override;
    ArchiveJobRunner(const ArchiveJobRunner &) = delete;
    ArchiveJobRunner &operator=(const ArchiveJobRunner &) = delete;

    // The job's worker, once, before answerWith and the start.
    void setWorker(FileArchive *worker);
    // Connects the answers; once the runner is stopping, it answers the questions itself, as
    // cancelled, and drops error texts.
    void answerWith(const Answers &answers);
    // Moves the worker into the thread (once) and starts the thread's event loop, without a job.
    void startThread();
    // Starts the job: when the thread starts, it runs job, or the worker's process() without one,
    // as soon as no hold keeps it at the start. A thread that runs already does not start again.
    void startJob(const std::function<void()> &job = {});
    // Keeps the job at its start until as many releases came; a stop lets it through.
    void holdStart();
    void releaseStart();
    // The worker has reported its end and asks nothing more: its thread ends, waited for up to
    // waitMs.
    void finishThread(int waitMs);
    // Ends a running thread as described above; with cancelJob, the job is cancelled first through
    // its progress record and the cancel answer for all, which the caller resets. False when the
    // thread was not running.
    bool stop(bool cancelJob);

    QThread *jobThread();

private:
    void moveWorker();

    FileArchive *worker;
    QThread workerThread;
    JobStartGate startGate;
    bool moved = false;
    bool stopping = false;
};

template <class Receiver>
ArchiveJobRunner::Answers ArchiveJobRunner::answersBy(Receiver *receiver,
                                                      Slot<Receiver, QString, QDateTime> fileExists,
                                                      Slot<Receiver, QString> cannotAccessFile,
                                                      Slot<Receiver, QString &, bool &> password,
                                                      Slot<Receiver, QString> error, Slot<Receiver> finished)
{
    Answers answers;
    if (fileExists)
        answers.fileExists = [=](const QString &path, const QDateTime &time) {
            (receiver->*fileExists)(path, time);
        };
    if (cannotAccessFile)
        answers.cannotAccessFile = [=](const QString &path) { (receiver->*cannotAccessFile)(path); };
    if (password)
        answers.password = [=](QString &text, bool &cancelled) { (receiver->*password)(text, cancelled); };
    if (error)
        answers.error = [=](const QString &text) { (receiver->*error)(text); };
    if (finished)
        answers.finished = [=] { (receiver->*finished)(); };
    return answers;
}
