/*
 * Drives FileArchive as the worker of a job and checks starting, job hand-over, progress values,
 * pausing, cancelling, error texts, passwords and the questions that hold the worker up. Where
 * answers are needed, a ScriptedResponder gives them in the test's thread while WorkerRunner makes
 * the calls in the worker's thread. Conflict choices and silent mode belong to the whole process,
 * so init resets both before each row. The order of the slots matters for the last one, which
 * searches the log that the password cases have filled.
 */
#include "appstate.h"
#include "archivejobrunner.h"
#include "codeclibrary.h"
#include "conflictchoices.h"
#include "filearchive.h"
#include "logwriter.h"
#include "passwordcache.h"
#include "scriptedresponder.h"
#include "workerrunner.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

using Answer = ScriptedResponder::Answer;

namespace {

// Does not fit in 32 bits: 5368709127 cut to 32 bits would come back as 1073741831, so a narrowed
// value is noticed.
const quint64 fiveGiBAndSome = 5ull * 1024 * 1024 * 1024 + 7;

// Only the exact value "1" counts; an unset variable or any other text means that logging is off.
bool loggingOn()
{
    return qgetenv("TomlivarLog") == "1";
}

// Every password the password cases use; none of them may reach the log.
QStringList passwordsUsed()
{
    // Has to be kept in step with the rows of passwords_data: a password used there and missing
    // here would not be searched for in the log.
    return {QStringLiteral("secret"), QString::fromUtf8("pässwörd😀"), QString::fromUtf8("cached-π-word"),
            QStringLiteral("fresh-answer"), QStringLiteral("job-given")};
}

// Reads a string of the library's and frees it with the library's own function.
QString takeString(BSTR text)
{
    // A null string and an empty one both come back as an empty QString, so callers that care
    // about the difference test the pointer first.
    if (!text)
        return QString();
    // The text is copied before the library's string is freed, and the pointer must not be used
    // after this function.
    const QString result = QString::fromWCharArray(text);
    CodecLibrary::instance().freeString(text);
    return result;
}

} // namespace

// Qt Test runs the slots in the order in which they are declared, which keeps passwordsNeverLogged
// behind the password cases.
class FileArchiveTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void emptyJob();
    void heldStart_data();
    void heldStart();
    void unbuiltJobsFail_data();
    void unbuiltJobsFail();
    void jobHandOver();
    void progressOperations_data();
    void progressOperations();
    void pause_data();
    void pause();
    void errorTexts_data();
    void errorTexts();
    void silentMode();
    void passwords_data();
    void passwords();
    void blockingQuestion();
    void questionsWithoutReceiver();
    void responderAnswers_data();
    void responderAnswers();
    void cancelDuringQuestion();
    void emitProgressRepeatsWhilePaused();
    void passwordsNeverLogged();

private:
    // Holds the small archive files of the password rows and is removed with the test object.
    QTemporaryDir folder;
};

void FileArchiveTest::initTestCase()
{
    QVERIFY(folder.isValid());
    // Installed before the library is loaded and before any other slot runs, so that the log
    // covers all the password cases.
    if (loggingOn())
        installLogHandler(QStringLiteral("tst_filearchive.log"));
    // The library has to be loaded first, because the strings that the password calls return are
    // freed through it.
    QVERIFY2(CodecLibrary::instance().load(), qPrintable(CodecLibrary::instance().errorString()));
}

// Runs before every row. The silent rows of unbuiltJobsFail leave silent mode on, and without this
// reset it would hide the error texts of later tests.
void FileArchiveTest::init()
{
    resetFileDecisions();
    setSilentMode(false);
}

// A worker with neither extract nor compress parameters has nothing to do and must end without a
// question or a failure.
void FileArchiveTest::emptyJob()
{
    ScriptedResponder responder;
    CProgressInfo info;
    FileArchive worker(&info);
    responder.attach(&worker);
    WorkerRunner runner(&worker, &responder);
    // Without a dialog to wait for, the job starts at once.
    QVERIFY(runner.run());
    QVERIFY(responder.calls().isEmpty());
    QVERIFY(responder.failures().isEmpty());
    QVERIFY(!worker.hasFailed());
}

void FileArchiveTest::heldStart_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::newRow("released") << false;
    QTest::newRow("runner stopped") << true;
}

// A job held at its start does not begin, however long its thread runs, until every hold is
// released; a runner that stops lets it through, cancelled.
void FileArchiveTest::heldStart()
{
    QFETCH(bool, stopped);
    CProgressInfo info;
    FileArchive worker(&info);
    ArchiveJobRunner runner(&worker);
    // Both flags are written in the job's thread and read here, hence atomic. The cancel state is
    // stored before began, so whoever sees began also sees the right cancel state.
    std::atomic<bool> began{false};
    std::atomic<bool> cancelledAtStart{false};
    // Two holds are taken to show that they are counted and that one release does not cancel both.
    runner.holdStart();
    runner.holdStart();
    runner.startJob([&] {
        cancelledAtStart = info.cancel.load();
        began = true;
    });
    // The thread is already running while the job is held, so the hold delays the work and not the
    // thread.
    QVERIFY(runner.jobThread()->isRunning());
    // qWait also processes events, so a start that was merely queued would have its chance to
    // happen here.
    QTest::qWait(50);
    QVERIFY(!began);
    runner.releaseStart();
    QTest::qWait(50);
    QVERIFY(!began);
    if (stopped) {
        // One hold is still in place. The stop has to let the job through anyway, and the job must
        // find the cancel flag set when it begins.
        QVERIFY(runner.stop(true));
        QVERIFY(began);
        QVERIFY(cancelledAtStart);
        resetFileDecisions();
    } else {
        runner.releaseStart();
        // With the second release the job begins by itself and is not cancelled.
        QVERIFY(WorkerRunner::spinUntil([&began] { return began.load(); }, 20000));
        QVERIFY(!cancelledAtStart);
    }
}

void FileArchiveTest::unbuiltJobsFail_data()
{
    QTest::addColumn<bool>("extract");
    QTest::addColumn<bool>("silent");
    QTest::newRow("extraction") << true << false;
    QTest::newRow("compression") << false << false;
    // Silent mode hides error texts, never the failure.
    QTest::newRow("extraction, silent") << true << true;
    QTest::newRow("compression, silent") << false << true;
}

// A job that is asked for and not done must not pass for a success.
void FileArchiveTest::unbuiltJobsFail()
{
    QFETCH(bool, extract);
    QFETCH(bool, silent);
    setSilentMode(silent);
    ScriptedResponder responder;
    CProgressInfo info;
    FileArchive worker(&info);
    // No file is created at this path, and the job gets nothing but the path.
    const QString archive = folder.filePath(QStringLiteral("job.7z"));
    if (extract) {
        ExtractParams job;
        job.archivePath = archive;
        worker.setExtractParams(job);
    } else {
        CompressParams job;
        job.archivePath = archive;
        worker.setCompressParams(job);
    }
    responder.attach(&worker);
    WorkerRunner runner(&worker, &responder);
    // A true result says only that the run came to its end. Whether the job succeeded is told by
    // hasFailed.
    QVERIFY(runner.run());
    QVERIFY(worker.hasFailed());
    QVERIFY(responder.failures().isEmpty());
}

// A worker holds one job at a time: setting one kind of parameters puts the other kind back to its
// defaults.
void FileArchiveTest::jobHandOver()
{
    FileArchive worker(nullptr);
    // Reads through a const reference, so the checks cannot change the worker's parameters.
    const FileArchive &view = worker;

    CompressParams compress;
    compress.archivePath = QStringLiteral("/x/c.7z");
    // Level 9 and path mode 0 differ from the defaults 5 and 2, which the checks below expect
    // after each switch, so a value that was not reset is visible.
    compress.level = 9;
    ExtractParams extract;
    extract.archivePath = QStringLiteral("/x/e.7z");
    extract.pathMode = 0;

    worker.setCompressParams(compress);
    QCOMPARE(view.compressParams().archivePath, compress.archivePath);
    QCOMPARE(view.compressParams().level, 9);
    worker.setExtractParams(extract);
    QCOMPARE(view.extractParams().archivePath, extract.archivePath);
    QCOMPARE(view.extractParams().pathMode, 0);
    // Setting the extract job must have emptied the compress job, or the worker would hold two
    // jobs at once.
    QVERIFY(view.compressParams().archivePath.isEmpty());
    QCOMPARE(view.compressParams().level, 5);

    worker.setCompressParams(compress);
    QCOMPARE(view.compressParams().archivePath, compress.archivePath);
    QVERIFY(view.extractParams().archivePath.isEmpty());
    QCOMPARE(view.extractParams().pathMode, 2);
}

// Runs each of the three progress calls with and without a progress record, and with and without a
// cancel set beforehand.
void FileArchiveTest::progressOperations_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("withRecord");
    QTest::addColumn<bool>("cancelPreset");
    QTest::addColumn<HRESULT>("expected");

    for (const char *operation : {"setTotal", "setCompleted", "setPackedCompleted"}) {
        const QString name = QString::fromLatin1(operation);
        // Without a record there is nowhere to store a value or to read a cancel from, so the
        // calls succeed in both of these rows.
        QTest::newRow(qPrintable(name + " without record")) << name << false << false << S_OK;
        QTest::newRow(qPrintable(name + " without record, cancel")) << name << false << true << S_OK;
        QTest::newRow(qPrintable(name + " with record")) << name << true << false << S_OK;
        // A cancelled job answers differently by call: setPackedCompleted returns E_ABORT, the
        // other two return E_FAIL.
        QTest::newRow(qPrintable(name + " cancelled"))
            << name << true << true << (name == QLatin1String("setPackedCompleted") ? E_ABORT : E_FAIL);
    }
}

void FileArchiveTest::progressOperations()
{
    QFETCH(QString, operation);
    QFETCH(bool, withRecord);
    QFETCH(bool, cancelPreset);
    QFETCH(HRESULT, expected);

    CProgressInfo info;
    info.cancel = cancelPreset;
    ScriptedResponder responder;
    // Without a record the worker never gets to see info, so info must keep its initial values,
    // and its cancel flag has no effect.
    FileArchive worker(withRecord ? &info : nullptr);
    responder.attach(&worker);
    WorkerRunner runner(&worker, &responder);

    // A value that is none of the expected codes, so a call that was never made cannot pass for a
    // success.
    HRESULT result = 12345;
    QVERIFY(runner.runInWorker([&] {
        const std::uint64_t value = fiveGiBAndSome;
        if (operation == QLatin1String("setTotal"))
            result = worker.setTotal(value);
        else if (operation == QLatin1String("setCompleted"))
            result = worker.setCompleted(&value);
        else
            result = worker.setPackedCompleted(&value);
    }));
    QCOMPARE(result, expected);

    // The same value is expected in the cancelled rows: the number is stored even when the call
    // then reports the cancel.
    const quint64 stored = withRecord ? fiveGiBAndSome : 0;
    // Each call may change its own field only, so the other two have to stay at 0.
    QCOMPARE(info.total.load(), operation == QLatin1String("setTotal") ? stored : 0);
    QCOMPARE(info.completed.load(), operation == QLatin1String("setCompleted") ? stored : 0);
    QCOMPARE(info.packedCompleted.load(), operation == QLatin1String("setPackedCompleted") ? stored : 0);
    // The operation is 2 once the record is used by a worker and keeps its initial 6 when the
    // worker has none.
    QCOMPARE(int(info.operation.load()), withRecord ? 2 : 6);
    // The calls read the cancel flag and must not set or clear it.
    QCOMPARE(info.cancel.load(), cancelPreset);
    QVERIFY(responder.calls().isEmpty());
}

void FileArchiveTest::pause_data()
{
    QTest::addColumn<bool>("cancelInAction");
    QTest::addColumn<HRESULT>("expected");
    QTest::newRow("cancel from the responder's action") << true << E_FAIL;
    QTest::newRow("pause cleared") << false << S_OK;
}

// A paused worker stays inside setCompleted until the pause ends or the job is cancelled, and
// meanwhile it still handles other work queued for its thread.
void FileArchiveTest::pause()
{
    QFETCH(bool, cancelInAction);
    QFETCH(HRESULT, expected);

    CProgressInfo info;
    // Set before the call, so the very first report runs into the pause.
    info.pause = true;
    ScriptedResponder responder;
    FileArchive worker(&info);
    responder.attach(&worker);
    WorkerRunner runner(&worker, &responder);

    std::atomic<bool> returned{false};
    std::atomic<int> result{12345};
    std::atomic<qint64> returnedAt{0};
    // post returns at once, unlike runInWorker, which would wait for a call that cannot return
    // yet.
    runner.post([&] {
        const std::uint64_t value = 42;
        result = worker.setCompleted(&value);
        // Taken in the worker's thread, so the time does not include the polling of the test's
        // thread.
        returnedAt = QDateTime::currentMSecsSinceEpoch();
        returned = true;
    });
    // The call must still be waiting after 300 milliseconds, which shows that the pause really
    // holds it.
    QVERIFY(!WorkerRunner::spinUntil([&] { return returned.load(); }, 300));
    // The value is stored before the wait begins, so the progress shown during a pause is up to
    // date.
    QCOMPARE(info.completed.load(), quint64(42));

    // Queued behind the paused call, so it can only run inside the wait.
    std::atomic<bool> queuedRan{false};
    // In the cancel row the flag is set while the queued question is being answered, and the pause
    // itself is left on.
    responder.expect(Answer::Skip, [&] {
        if (cancelInAction)
            info.cancel = true;
    });
    runner.post([&] {
        queuedRan = true;
        worker.notifyCannotAccessFile(QStringLiteral("/queued"));
    });
    // The queued call ran and its question arrived although the first call has not returned, so
    // the wait keeps the thread's events going.
    QVERIFY(WorkerRunner::spinUntil([&] { return queuedRan && responder.questionCount() == 1; }, 5000));
    QVERIFY(!returned);

    const qint64 releasedAt = QDateTime::currentMSecsSinceEpoch();
    // Only this row clears the pause. In the other one, cancel alone has to end the wait.
    if (!cancelInAction)
        info.pause = false;
    QVERIFY(WorkerRunner::spinUntil([&] { return returned.load(); }, 1000));
    QCOMPARE(HRESULT(result.load()), expected);
    // The worker has to notice the release within a second.
    QVERIFY(returnedAt - releasedAt < 1000);
    QVERIFY(responder.failures().isEmpty());
}

void FileArchiveTest::errorTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");

    // The index is the error code. The empty first entry stands for code 0, so that code 1 finds
    // "No files to pack".
    const QStringList texts = {
        QString(),
        QStringLiteral("No files to pack"),
        QStringLiteral("No archive name is stated"),
        QStringLiteral("Cannot create directory"),
        QStringLiteral("Cannot create archiving object"),
        QStringLiteral("Cannot extract archive. Format is not supported"),
        QStringLiteral("Cannot create file %1"),
        QStringLiteral("Cannot rename file %1 to %2"),
        QStringLiteral("Cannot remove file %1"),
        QStringLiteral("Cannot open file %1"),
        QStringLiteral("Internal error of unpacker %1"),
        QStringLiteral("Cannot create folder %1"),
        QStringLiteral("Cannot determine the parameters for archiving"),
        QStringLiteral("Error: filename of archive is the same as one of the files for packing %1"),
        QStringLiteral("Error: cannot add to multi-volume archive %1"),
        QStringLiteral("Adding itself or its parent directory to the archive is not allowed"),
    };
    // Without arguments the placeholders stay as they are, so code 6 gives "Cannot create file
    // %1".
    for (int code = 1; code <= 15; ++code)
        QTest::newRow(qPrintable(QStringLiteral("code %1").arg(code)))
            << code << QStringList() << texts.at(code);

    const QString dir = QStringLiteral("/data/in");
    // Both arguments must be filled in at once. Filled in one after the other, the %2 inside the
    // first path would be replaced by the second path as well.
    QTest::newRow("rename with %2 in the first path")
        << 7 << QStringList{dir + "/50%2.7z", dir + "/b.7z"}
        << QStringLiteral("Cannot rename file /data/in/50%2.7z to /data/in/b.7z");
    // The same rule with a single argument: the %1 inside the file name is text and must not be
    // filled in again.
    QTest::newRow("one argument holding %1")
        << 9 << QStringList{QStringLiteral("a%1b")} << QStringLiteral("Cannot open file a%1b");
    QTest::newRow("one placeholder") << 6 << QStringList{QStringLiteral("/x/y.zip")}
                                     << QStringLiteral("Cannot create file /x/y.zip");
    // An argument for which the text has no placeholder is dropped.
    QTest::newRow("arguments for a text without placeholders")
        << 3 << QStringList{QStringLiteral("/x")} << QStringLiteral("Cannot create directory");
}

// Sends one error through the worker and checks the text that reaches the receiver.
void FileArchiveTest::errorTexts()
{
    QFETCH(int, code);
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);

    // Code 0 means no error and has an empty text.
    QCOMPARE(FileArchive::errorText(0), QString());

    ScriptedResponder responder;
    FileArchive worker(nullptr);
    responder.attach(&worker);
    WorkerRunner runner(&worker, &responder);
    QVERIFY(runner.runInWorker([&] { worker.reportError(code, arguments); }));
    QCOMPARE(responder.errorTexts(), QStringList{expected});
    QCOMPARE(responder.calls().size(), 1);
    // The worker reports from its own thread, and the receiver has to handle the report in another
    // one.
    QVERIFY(responder.calls().first().thread != runner.thread());
    // Reporting a text does not mark the job as failed; the two are kept apart.
    QVERIFY(!worker.hasFailed());
}

void FileArchiveTest::silentMode()
{
    ScriptedResponder responder;
    FileArchive worker(nullptr);
    responder.attach(&worker);
    WorkerRunner runner(&worker, &responder);
    setSilentMode(true);
    QVERIFY(runner.runInWorker([&] {
        // Covers code 0 and all the texts, with two arguments so that the rename text can be
        // filled in completely.
        for (int code = 0; code <= 15; ++code)
            worker.reportError(code, {QStringLiteral("/a"), QStringLiteral("/b")});
    }));
    setSilentMode(false);
    QVERIFY(responder.calls().isEmpty());

    // The same worker still reports once silent mode is off: the test above could not pass by a
    // connection that never worked.
    QVERIFY(runner.runInWorker([&] { worker.reportError(2, {}); }));
    QCOMPARE(responder.errorTexts(), QStringList{QStringLiteral("No archive name is stated")});
}

// Each row runs a sequence of steps on one worker in its thread:
//   "get"   cryptoGetTextPassword, result "S_OK:<text>" or "S_FALSE"
//   "get2"  cryptoGetTextPassword2, result "<defined>:<text>" ("0:<null>" for a null string)
//   "wrong" setWrongPassword(true); "right" setWrongPassword(false); results "-"
// Answers are "pw:<text>" or "cancel".
void FileArchiveTest::passwords_data()
{
    QTest::addColumn<QString>("jobPassword");
    QTest::addColumn<QString>("cachedPassword");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QString>("finalPassword");

    // The emoji lies outside the basic plane: two UTF-16 units in a QString but a single wchar_t
    // on Linux, so it tests the conversion in both directions.
    const QString astral = QString::fromUtf8("pässwörd😀");
    const QString cached = QString::fromUtf8("cached-π-word");

    QTest::newRow("job password") << astral << QString() << true << QStringList() << QStringList{"get"}
                                  << QStringList{"S_OK:" + astral} << 0 << false << astral;
    QTest::newRow("from the cache") << QString() << cached << true << QStringList() << QStringList{"get"}
                                    << QStringList{"S_OK:" + cached} << 0 << false << cached;
    // A password given with the job comes first, and the cached one is not used.
    QTest::newRow("job password before the cache")
        << QStringLiteral("job-given") << cached << true << QStringList() << QStringList{"get"}
        << QStringList{"S_OK:job-given"} << 0 << false << QStringLiteral("job-given");
    // The answer is kept: the second request returns it without a second question.
    QTest::newRow("asked") << QString() << QString() << true << QStringList{"pw:secret"}
                           << QStringList{"get", "get"} << QStringList{"S_OK:secret", "S_OK:secret"} << 1
                           << false << QStringLiteral("secret");
    QTest::newRow("asked, astral") << QString() << QString() << true << QStringList{"pw:" + astral}
                                   << QStringList{"get"} << QStringList{"S_OK:" + astral} << 1 << false
                                   << astral;
    // A cancelled question is remembered too. The second request gives S_FALSE at once, so one
    // question is counted for two requests, and the job has failed.
    QTest::newRow("cancelled") << QString() << QString() << true << QStringList{"cancel"}
                               << QStringList{"get", "get"} << QStringList{"S_FALSE", "S_FALSE"} << 1 << true
                               << QString();
    // After a wrong password the user has to be asked. Taking the cached one again would only
    // repeat the failure.
    QTest::newRow("cached, then wrong")
        << QString() << cached << true << QStringList{"pw:fresh-answer"} << QStringList{"get", "wrong", "get"}
        << QStringList{"S_OK:" + cached, "-", "S_OK:fresh-answer"} << 1 << false
        << QStringLiteral("fresh-answer");
    // The wrong password is dropped before the second question, so after the cancel no password is
    // left.
    QTest::newRow("asked, wrong, asked again")
        << QString() << QString() << true << QStringList{"pw:secret", "cancel"}
        << QStringList{"get", "wrong", "get"} << QStringList{"S_OK:secret", "-", "S_FALSE"} << 2 << true
        << QString();
    // With nobody to ask, the request ends like a cancelled one instead of waiting without end.
    QTest::newRow("no receiver") << QString() << QString() << false << QStringList() << QStringList{"get"}
                                 << QStringList{"S_FALSE"} << 0 << true << QString();
    // The second form of the request never asks: without a password it returns S_OK with defined 0
    // and a null string, and the job has not failed.
    QTest::newRow("get2 empty") << QString() << QString() << true << QStringList() << QStringList{"get2"}
                                << QStringList{"0:<null>"} << 0 << false << QString();
    QTest::newRow("get2 set") << astral << QString() << true << QStringList() << QStringList{"get2"}
                              << QStringList{"1:" + astral} << 0 << false << astral;
    QTest::newRow("wrong(false) keeps it")
        << QStringLiteral("job-given") << QString() << true << QStringList() << QStringList{"right", "get2"}
        << QStringList{"-", "1:job-given"} << 0 << false << QStringLiteral("job-given");
    // Clearing the password is not a failure in itself, so the failed column stays false.
    QTest::newRow("wrong(true) clears it")
        << QStringLiteral("job-given") << QString() << true << QStringList() << QStringList{"wrong", "get2"}
        << QStringList{"-", "0:<null>"} << 0 << false << QString();
}

void FileArchiveTest::passwords()
{
    QFETCH(QString, jobPassword);
    QFETCH(QString, cachedPassword);
    QFETCH(bool, connected);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, results);
    QFETCH(int, questions);
    QFETCH(bool, failed);
    QFETCH(QString, finalPassword);

    // A file of its own for each row, so that no row finds another's cache entry.
    const QString archive = folder.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') +
                                            QStringLiteral(".7z"));
    {
        // The block closes the file before the cache and the worker are given its path.
        QFile file(archive);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("7z");
    }
    // The cache is filled before the worker exists, as it would be by an earlier job on the same
    // archive.
    if (!cachedPassword.isEmpty())
        setPasswordInTheCache(archive, cachedPassword);

    ScriptedResponder responder;
    // An answer such as "pw:secret" loses its first three characters and becomes "secret".
    for (const QString &answer : answers) {
        if (answer == QLatin1String("cancel"))
            responder.expect(Answer::CancelPassword);
        else
            responder.expectPassword(answer.mid(3));
    }
    FileArchive worker(nullptr);
    worker.setArchivePath(archive);
    worker.setJobPassword(jobPassword);
    // The row without a receiver leaves the worker unconnected, and the runner still drives it.
    if (connected)
        responder.attach(&worker);
    WorkerRunner runner(&worker, &responder);

    QStringList seen;
    // All steps run in one go on the same worker, since the rows test what one request leaves
    // behind for the next.
    QVERIFY(runner.runInWorker([&] {
        for (const QString &step : steps) {
            if (step == QLatin1String("get")) {
                // Starts as null, so that a string handed out together with S_FALSE can be told
                // apart and is reported.
                BSTR text = nullptr;
                const HRESULT result = worker.cryptoGetTextPassword(&text);
                if (result == S_OK)
                    seen << QStringLiteral("S_OK:") + takeString(text);
                else if (result == S_FALSE)
                    seen << QStringLiteral("S_FALSE") + (text ? QStringLiteral(" with a string") : QString());
                else
                    seen << QString::number(result, 16);
            } else if (step == QLatin1String("get2")) {
                std::int32_t defined = -1;
                // Both outputs start with values that no row expects: defined is -1 and the
                // pointer is not null. A null string in the result therefore has to come from the
                // call.
                BSTR text = reinterpret_cast<BSTR>(&defined);
                const HRESULT result = worker.cryptoGetTextPassword2(&defined, &text);
                if (result != S_OK)
                    seen << QString::number(result, 16);
                else if (!text)
                    seen << QString::number(defined) + QStringLiteral(":<null>");
                else
                    seen << QString::number(defined) + QLatin1Char(':') + takeString(text);
            } else {
                // Every other step lands here: "wrong" passes true and "right" passes false.
                worker.setWrongPassword(step == QLatin1String("wrong"));
                seen << QStringLiteral("-");
            }
        }
    }));
    QCOMPARE(seen, results);
    // Counts only the password questions, which also catches one that was asked although the
    // answer was known.
    QCOMPARE(responder.calls(QStringLiteral("getPassword")).size(), questions);
    QCOMPARE(worker.hasFailed(), failed);
    QCOMPARE(worker.jobPassword(), finalPassword);
    QCOMPARE(worker.hasPassword(), !finalPassword.isEmpty());
    QCOMPARE(responder.pendingAnswers(), 0);
    QVERIFY2(responder.failures().isEmpty(), qPrintable(responder.failures().join("; ")));
    // No call may be handled in the worker's own thread, which is the one waiting for the answer.
    for (const ScriptedResponder::Call &call : responder.calls())
        QVERIFY(call.thread != runner.thread());
}

// Shows that notifyFileExists returns only after the receiver has answered.
void FileArchiveTest::blockingQuestion()
{
    ScriptedResponder responder;
    FileArchive worker(nullptr);
    responder.attach(&worker);
    WorkerRunner runner(&worker, &responder);

    // Written by the worker before and after the question, so its value tells how far the worker
    // has got.
    std::atomic<int> marker{0};
    int seenInAction = -1;
    QThread *actionThread = nullptr;
    responder.expect(Answer::Replace, [&] {
        // Gives a worker that does not wait enough time to set the marker to 2 before it is read.
        QThread::msleep(100);
        seenInAction = marker;
        actionThread = QThread::currentThread();
    });
    const QDateTime entryTime(QDate(2024, 3, 5), QTime(6, 7, 8));
    // The action runs in this same thread, so runInWorker has to keep handling events while it
    // waits, or the question would never be answered.
    QVERIFY(runner.runInWorker([&] {
        marker = 1;
        worker.notifyFileExists(QStringLiteral("/target/a.txt"), entryTime);
        marker = 2;
    }));
    QCOMPARE(seenInAction, 1);
    QCOMPARE(marker.load(), 2);
    QCOMPARE(actionThread, QThread::currentThread());
    QCOMPARE(responder.calls().size(), 1);
    QCOMPARE(responder.calls().first().signal, QStringLiteral("fileExists"));
    QCOMPARE(responder.calls().first().arguments,
             (QStringList{QStringLiteral("/target/a.txt"), entryTime.toString(Qt::ISODateWithMs)}));
    QCOMPARE(responder.calls().first().thread, QThread::currentThread());
    // Replace was given for this one file, so its flag for all files must stay off.
    QVERIFY(ConflictChoices::replace.chosen);
    QVERIFY(!ConflictChoices::replace.forAll);
}

// Without a receiver nobody can answer, so both questions choose cancel for all and return. No
// runner is needed, and the calls are made directly in the test's thread.
void FileArchiveTest::questionsWithoutReceiver()
{
    FileArchive worker(nullptr);
    worker.notifyFileExists(QStringLiteral("/target/a.txt"), QDateTime::currentDateTime());
    QVERIFY(ConflictChoices::cancel.chosen);
    QVERIFY(ConflictChoices::cancel.forAll);

    // Without this reset the second pair of checks would pass on what the first question left
    // behind.
    resetFileDecisions();
    worker.notifyCannotAccessFile(QStringLiteral("/target/a.txt"));
    QVERIFY(ConflictChoices::cancel.chosen);
    QVERIFY(ConflictChoices::cancel.forAll);
}

// Each answer writes the one pair that its button writes in the conflict dialog; a question closed
// without a button, an unscripted one, and an answer the dialog does not offer choose cancel for all.
void FileArchiveTest::responderAnswers_data()
{
    QTest::addColumn<bool>("fileExistsQuestion");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("pair");
    QTest::addColumn<bool>("forAll");
    QTest::addColumn<bool>("failure");

    // The pair is an index for ConflictChoices::at. The failure field tells whether the responder
    // itself has to record a misuse of the script.
    const struct
    {
        const char *name;
        bool fileExists;
        Answer answer;
        int pair;
        bool forAll;
        bool failure;
    } rows[] = {
        {"Replace", true, Answer::Replace, ConflictChoices::Replace, false, false},
        {"Replace All", true, Answer::ReplaceAll, ConflictChoices::Replace, true, false},
        {"Rename", true, Answer::Rename, ConflictChoices::Rename, false, false},
        {"Rename All", true, Answer::RenameAll, ConflictChoices::Rename, true, false},
        {"Skip", true, Answer::Skip, ConflictChoices::Skip, false, false},
        {"Skip All", true, Answer::SkipAll, ConflictChoices::Skip, true, false},
        {"Close, file exists", true, Answer::Close, ConflictChoices::Cancel, true, false},
        {"Retry", false, Answer::Retry, ConflictChoices::Retry, false, false},
        {"Retry as administrator", false, Answer::RetryAsAdministrator, ConflictChoices::AsAdministrator,
         false, false},
        {"Retry as administrator for all", false, Answer::RetryAsAdministratorForAll,
         ConflictChoices::AsAdministrator, true, false},
        {"Skip, access", false, Answer::Skip, ConflictChoices::Skip, false, false},
        {"Skip All, access", false, Answer::SkipAll, ConflictChoices::Skip, true, false},
        {"Close, access", false, Answer::Close, ConflictChoices::Cancel, true, false},
        {"no Retry in the file-exists dialog", true, Answer::Retry, ConflictChoices::Cancel, true, true},
        {"no Replace in the access dialog", false, Answer::Replace, ConflictChoices::Cancel, true, true},
        {"a password for a file question", true, Answer::Password, ConflictChoices::Cancel, true, true},
    };
    // The answer travels as the text of its number, so that an empty text can stand for no
    // scripted answer in the two rows below.
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.fileExists << QString::number(int(row.answer)) << row.pair
                                << row.forAll << row.failure;
    QTest::newRow("unscripted file question")
        << true << QString() << int(ConflictChoices::Cancel) << true << true;
    QTest::newRow("unscripted access question")
        << false << QString() << int(ConflictChoices::Cancel) << true << true;
}

void FileArchiveTest::responderAnswers()
{
    QFETCH(bool, fileExistsQuestion);
    QFETCH(QString, answer);
    QFETCH(int, pair);
    QFETCH(bool, forAll);
    QFETCH(bool, failure);

    ScriptedResponder responder;
    // An empty text scripts nothing, so the question finds no answer waiting.
    if (!answer.isEmpty())
        responder.expect(Answer(answer.toInt()));
    FileArchive worker(nullptr);
    responder.attach(&worker);
    WorkerRunner runner(&worker, &responder);
    QVERIFY(runner.runInWorker([&] {
        if (fileExistsQuestion)
            worker.notifyFileExists(QStringLiteral("/t/a.txt"), QDateTime::currentDateTime());
        else
            worker.notifyCannotAccessFile(QStringLiteral("/t/a.txt"));
    }));
    // Goes through all the pairs and not just the expected one, so an answer that also sets a
    // second pair, or the flag for all of another pair, is found.
    for (int i = 0; i < ConflictChoices::Count; ++i) {
        QCOMPARE(ConflictChoices::at(i).chosen.load(), i == pair);
        QCOMPARE(ConflictChoices::at(i).forAll.load(), i == pair && forAll);
    }
    // The misuse must be recorded as well as answered, or a faulty script would look like a user's
    // cancel.
    QCOMPARE(responder.failures().isEmpty(), !failure);
    QCOMPARE(responder.questionCount(), 1);
}

// The answer arrives, and the next progress report ends the job.
void FileArchiveTest::cancelDuringQuestion()
{
    CProgressInfo info;
    ScriptedResponder responder;
    // The cancel arrives while the question is open, but the answer given is still Skip.
    responder.expect(Answer::Skip, [&] { info.cancel = true; });
    FileArchive worker(&info);
    responder.attach(&worker);
    WorkerRunner runner(&worker, &responder);
    HRESULT before = 12345;
    HRESULT after = 12345;
    QVERIFY(runner.runInWorker([&] {
        const std::uint64_t value = 1;
        // This first report must succeed, which shows that the later failure comes from the cancel
        // during the question.
        before = worker.setCompleted(&value);
        worker.notifyFileExists(QStringLiteral("/t/a.txt"), QDateTime::currentDateTime());
        after = worker.setCompleted(&value);
    }));
    QCOMPARE(before, S_OK);
    QCOMPARE(after, E_FAIL);
    QVERIFY(worker.isCancelled());
    // The answer is still recorded although the job was cancelled in the meantime.
    QVERIFY(ConflictChoices::skip.chosen);
}

// Calls emitProgress directly in the test's thread, so the connected function runs before each
// emission returns and can set the pause flag that the worker then reads.
void FileArchiveTest::emitProgressRepeatsWhilePaused()
{
    CProgressInfo info;
    FileArchive worker(&info);
    int emissions = 0;
    bool cancelSeen = false;
    // The context object of the connection. The connection ends when it goes out of scope.
    QObject receiver;
    QObject::connect(
        &worker, &FileArchive::progress, &receiver,
        [&](E_ArchiveOperation operation, CProgressInfo *progressInfo, bool *doCancel, bool *doPause) {
            ++emissions;
            QCOMPARE(int(operation), 3);
            QCOMPARE(progressInfo, &info);
            // The flag was set to true by the caller, so the receiver has to be shown the current
            // state and not a cleared one.
            cancelSeen = *doCancel;
            // Paused for the first two reports.
            *doPause = emissions < 3;
        });
    bool cancel = true;
    QElapsedTimer timer;
    timer.start();
    worker.emitProgress(ArchiveOperationScanning, &info, &cancel);
    // Reports 1 and 2 ask for a pause and report 3 does not, so the call returns after the third.
    QCOMPARE(emissions, 3);
    QVERIFY(cancelSeen);
    // Two pauses lie between the three reports, which makes at least 600 milliseconds in total.
    QVERIFY(timer.elapsed() >= 600);
}

// Searches the whole log for each password used by the password cases.
void FileArchiveTest::passwordsNeverLogged()
{
    // Without logging there is no log to read, and a pass would prove nothing.
    if (!loggingOn())
        QSKIP("needs TomlivarLog=1: the run registered as filearchive_log checks the log");
    QFile log(logFilePath());
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(logFilePath()));
    const QByteArray content = log.readAll();
    // The password cases did run with logging on.
    QVERIFY(content.contains("getPasswordFromCache"));
    // Shows that the calls which handle passwords were logged at all. Without this, a log that
    // lacks them would pass the search below.
    QVERIFY(content.contains("setPasswordInTheCache"));
    // The search compares UTF-8 bytes, so the passwords with letters outside ASCII are found only
    // in a log written in that encoding.
    for (const QString &password : passwordsUsed())
        QVERIFY2(!content.contains(password.toUtf8()), qPrintable(password));
}

QTEST_GUILESS_MAIN(FileArchiveTest)
#include "tst_filearchive.moc"
