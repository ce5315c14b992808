/*
 * Runs resolveExtractConflict against real files in a temporary folder and checks what it decides
 * when the target path is already taken. A test sets up a case folder, scripts a ScriptedResponder
 * with answers, presets one entry of ConflictChoices and lets WorkerRunner make the call in the
 * worker's thread. The result code, the target path changed in place, the questions asked and the
 * bytes left on disk are then compared. The choices are shared by the whole process, so they are
 * reset around each row and have to be preset after that reset. The cases need the 7z and tar
 * programs, and the locked-folder cases also need root and chattr.
 */
#include "administratorlauncher.h"
#include "administratorport.h"
#include "appstate.h"
#include "comtypes.h"
#include "conflictchoices.h"
#include "extractconflict.h"
#include "filearchive.h"
#include "scriptedresponder.h"
#include "workerrunner.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using Answer = ScriptedResponder::Answer;

namespace {

// Marks the user's file by its content, so that a test can tell where the file ended up after a
// rename.
const QByteArray existingBytes = "the user's own file\n";

// lstat does not follow links, so a dangling link counts as something here, where
// QFileInfo::exists would report nothing. Any lstat error counts as nothing at the path.
bool somethingAt(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// A file that cannot be opened gives the same empty array as an empty file. Comparing with
// existingBytes still catches a missing file, because those bytes are not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Creates the file or truncates an existing one, and treats a short write as a failure. The QFile
// closes on return, so the next step finds the complete file.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// True only when the program started, ended by itself within 60 seconds and returned 0. A program
// that is not installed gives false as well, because waitForFinished fails when nothing was
// started.
bool run(const QString &program, const QStringList &arguments, const QString &folder = QString())
{
    QProcess process;
    // An empty folder leaves the program in the test's own working directory.
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// The immutable flag on a folder stops entries from being added, renamed or removed in it, even
// for root, whom ordinary permission bits would not hold back. Files inside stay readable.
bool setImmutable(const QString &path, bool on)
{
    return run(QStringLiteral("chattr"), {on ? QStringLiteral("+i") : QStringLiteral("-i"), path});
}

// Turns the text of a data row into an answer, so that the rows read like the buttons of the
// dialog.
Answer answerNamed(const QString &name)
{
    static const QHash<QString, Answer> answers = {
        {"Replace", Answer::Replace},
        {"Replace All", Answer::ReplaceAll},
        {"Rename", Answer::Rename},
        {"Rename All", Answer::RenameAll},
        {"Skip", Answer::Skip},
        {"Skip All", Answer::SkipAll},
        {"Retry", Answer::Retry},
        {"Retry as administrator", Answer::RetryAsAdministrator},
        {"Retry as administrator for all", Answer::RetryAsAdministratorForAll},
        {"Close", Answer::Close},
    };
    // A name that is not in the table becomes Close, so the spelling in a data row has to match a
    // key exactly.
    return answers.value(name, Answer::Close);
}

// Gives results as words, so that a failed comparison says "skip" instead of a number. Any other
// code is shown in hexadecimal.
QString resultName(int result)
{
    if (result == ConflictProceed)
        return QStringLiteral("proceed");
    if (result == ConflictSkip)
        return QStringLiteral("skip");
    if (result == E_ABORT)
        return QStringLiteral("abort");
    return QString::number(result, 16);
}

} // namespace

// Qt Test calls init before and cleanup after every data row, not just once for a test function,
// so each row works in a folder of its own.
class ExtractConflictTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void conflicts_data();
    void conflicts();
    void singleSkipAsksAgain_data();
    void singleSkipAsksAgain();
    void immutableFolder_data();
    void immutableFolder();
    void elevationFailsToo();

private:
    // Builds the destination: the job's archive x.7z.001 with its volumes, the inner archive being
    // read and the target state; returns the target path.
    QString prepare(const QString &state);
    QHash<QString, QByteArray> archiveDigests() const;
    QStringList questionsOf(const ScriptedResponder &responder) const;
    int resolveInWorker(FileArchive &worker, ScriptedResponder &responder, QString &target);

    // Holds the case folders of all rows and is removed together with the test object.
    QTemporaryDir root;
    QString dest;
    // Folders that cleanup has to unlock. A test adds a folder before setting the flag, so that a
    // check failing right afterwards cannot leave it locked.
    QStringList lockedFolders;
    // The modification time passed for the archive entry. It is fixed so that questionsOf can
    // check that the fileExists question carries the same time.
    const QDateTime entryTime = QDateTime(QDate(2023, 4, 5), QTime(6, 7, 8));
};

void ExtractConflictTest::initTestCase()
{
    QVERIFY(root.isValid());
}

void ExtractConflictTest::init()
{
    resetFileDecisions();
    // Counts on across all rows of all tests, giving case1, case2 and so on, so that no row sees
    // the files of an earlier one.
    static int caseNumber = 0;
    dest = root.filePath(QStringLiteral("case%1").arg(++caseNumber));
    QVERIFY(QDir().mkpath(dest));
}

void ExtractConflictTest::cleanup()
{
    // An immutable folder left behind would stop the temporary folder's removal.
    for (const QString &folder : lockedFolders)
        setImmutable(folder, false);
    // The list outlives the row. Without this, later rows would run chattr again on folders that
    // are already unlocked.
    lockedFolders.clear();
    resetFileDecisions();
}

// Builds the same archives for every state, then adds what the state asks for. An empty return
// value means that a step failed, and callers must check it before using the path.
QString ExtractConflictTest::prepare(const QString &state)
{
    const QString payload = dest + QStringLiteral("/payload.bin");
    QByteArray bytes;
    // Fills the payload with a fixed byte pattern: i = 1 gives 7919 % 251 = 138 and i = 2 gives
    // 15838 % 251 = 25.
    for (int i = 0; i < 3000; ++i)
        bytes.append(char((i * 7919) % 251));
    // With -mx0 the data is stored uncompressed, so 3000 bytes in volumes of 1024 need at least
    // three of them. The payload is removed last because both programs read it.
    if (!writeFile(payload, bytes) ||
        !run(QStringLiteral("7z"), {"a", "-t7z", "-mx0", "-v1k", "x.7z", "payload.bin"}, dest) ||
        !run(QStringLiteral("tar"), {"cf", "inner.tar", "payload.bin"}, dest) || !QFile::remove(payload))
        return QString();
    // The "volume" state and the digest count rely on a second volume, so a run of 7z that did not
    // split the archive ends here.
    if (!QFileInfo::exists(dest + "/x.7z.002"))
        return QString();

    const QString target = dest + QStringLiteral("/a.txt");
    // For these three states the target is one of the job's own archive files, which exists
    // already.
    if (state == QLatin1String("archive"))
        return dest + QStringLiteral("/x.7z.001");
    if (state == QLatin1String("volume"))
        return dest + QStringLiteral("/x.7z.002");
    if (state == QLatin1String("inner"))
        return dest + QStringLiteral("/inner.tar");
    // Both states look the same on disk. The difference comes later, when conflicts() tells the
    // worker that it wrote the file itself.
    if (state == QLatin1String("file") || state == QLatin1String("written"))
        return writeFile(target, existingBytes) ? target : QString();
    if (state == QLatin1String("file and a_1")) {
        if (!writeFile(target, existingBytes) || !writeFile(dest + "/a_1.txt", "taken\n"))
            return QString();
        return target;
    }
    if (state == QLatin1String("folder"))
        return QDir().mkdir(target) ? target : QString();
    if (state == QLatin1String("tar.gz file")) {
        const QString compound = dest + QStringLiteral("/a.tar.gz");
        return writeFile(compound, existingBytes) ? compound : QString();
    }
    // The link is relative and names nothing in the case folder, so it exists while its
    // destination does not.
    if (state == QLatin1String("dangling link"))
        return ::symlink("nowhere", QFile::encodeName(target).constData()) == 0 ? target : QString();
    return target; // absent
}

// Maps file names to content hashes, so a changed, removed or renamed archive makes two results
// differ.
QHash<QString, QByteArray> ExtractConflictTest::archiveDigests() const
{
    QHash<QString, QByteArray> result;
    // The second pattern also matches a name such as inner_1.tar, so an extra copy would show up
    // as a new key.
    for (const QString &name : QDir(dest).entryList({"x.7z.*", "inner*.tar"}, QDir::Files))
        result.insert(name, QCryptographicHash::hash(readAll(dest + '/' + name), QCryptographicHash::Sha256));
    return result;
}

// Shortens the recorded calls to texts such as "fileExists:a.txt", without the folder that changes
// from row to row. Progress errors are left out, because they are reports and not questions.
QStringList ExtractConflictTest::questionsOf(const ScriptedResponder &responder) const
{
    QStringList result;
    for (const ScriptedResponder::Call &call : responder.calls()) {
        if (call.signal == QLatin1String("progressError"))
            continue;
        result << call.signal + QLatin1Char(':') + QFileInfo(call.arguments.value(0)).fileName();
        // A wrong time adds an entry that no row expects, so the comparison of the questions fails
        // and shows the time received.
        if (call.signal == QLatin1String("fileExists") &&
            call.arguments.value(1) != entryTime.toString(Qt::ISODateWithMs))
            result << QStringLiteral("wrong time ") + call.arguments.value(1);
    }
    return result;
}

// Makes the call in the worker's thread and returns its result, or -2 when the run did not
// complete. The target is passed by reference, so the caller sees the name that was chosen.
int ExtractConflictTest::resolveInWorker(FileArchive &worker, ScriptedResponder &responder, QString &target)
{
    Q_UNUSED(responder);
    int result = -1;
    WorkerRunner runner(&worker, &responder);
    const bool done =
        runner.runInWorker([&] { result = resolveExtractConflict(&worker, target, entryTime); });
    return done ? result : -2;
}

void ExtractConflictTest::conflicts_data()
{
    // As the rows show, for an existing file mode 0 asks, 1 keeps the name and writes over it, 2
    // skips the entry, 3 gives the new file a free name, and 4 moves the existing file to a free
    // name.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("finalTarget");
    // Where the existing file's bytes are afterwards; "" when there is no such file.
    QTest::addColumn<QString>("existingAt");
    QTest::addColumn<QStringList>("questions");

    const QStringList none;
    for (int mode = 0; mode <= 4; ++mode) {
        const QString m = QStringLiteral("mode %1, ").arg(mode);
        QTest::newRow(qPrintable(m + "absent")) << mode << "absent" << none << "proceed"
                                                << "a.txt"
                                                << "" << none;
        // A file that this job wrote earlier is no conflict: even mode 2 proceeds and mode 0 asks
        // nothing.
        QTest::newRow(qPrintable(m + "written by the job")) << mode << "written" << none << "proceed"
                                                            << "a.txt"
                                                            << "a.txt" << none;
        // The job's own archive files must survive, so even mode 1, which otherwise replaces,
        // moves the new file to a free name, and mode 0 does so without a question.
        for (const char *state : {"archive", "volume", "inner"}) {
            const QString name = QString::fromLatin1(state);
            const QString original = name == "archive"  ? "x.7z.001"
                                     : name == "volume" ? "x.7z.002"
                                                        : "inner.tar";
            // The number goes before the last extension: x.7z.001 becomes x.7z_1.001 and inner.tar
            // becomes inner_1.tar.
            const QString freeName = name == "archive"  ? "x.7z_1.001"
                                     : name == "volume" ? "x.7z_1.002"
                                                        : "inner_1.tar";
            // Skipping leaves the target path as it was, so mode 2 expects the original name. The
            // existing-file column stays empty because the digests cover these files.
            QTest::newRow(qPrintable(m + "the " + name))
                << mode << name << none << (mode == 2 ? "skip" : "proceed")
                << (mode == 2 ? original : freeName) << "" << none;
        }
    }

    QTest::newRow("mode 1, file") << 1 << "file" << none << "proceed"
                                  << "a.txt"
                                  << "a.txt" << none;
    QTest::newRow("mode 2, file") << 2 << "file" << none << "skip"
                                  << "a.txt"
                                  << "a.txt" << none;
    QTest::newRow("mode 3, file") << 3 << "file" << none << "proceed"
                                  << "a_1.txt"
                                  << "a.txt" << none;
    // With a_1.txt taken, the search for a free name goes on to a_2.txt.
    QTest::newRow("mode 3, file and a_1.txt") << 3 << "file and a_1" << none << "proceed"
                                              << "a_2.txt"
                                              << "a.txt" << none;
    // Here the target keeps its name and the user's file is the one that moves, from a.txt to
    // a_1.txt.
    QTest::newRow("mode 4, file") << 4 << "file" << none << "proceed"
                                  << "a.txt"
                                  << "a_1.txt" << none;

    QTest::newRow("mode 0, file, Replace") << 0 << "file" << QStringList{"Replace"} << "proceed"
                                           << "a.txt"
                                           << "a.txt" << QStringList{"fileExists:a.txt"};
    QTest::newRow("mode 0, file, Rename") << 0 << "file" << QStringList{"Rename"} << "proceed"
                                          << "a_1.txt"
                                          << "a.txt" << QStringList{"fileExists:a.txt"};
    QTest::newRow("mode 0, file, Skip") << 0 << "file" << QStringList{"Skip"} << "skip"
                                        << "a.txt"
                                        << "a.txt" << QStringList{"fileExists:a.txt"};
    // Close gives abort, unlike Skip, and it also leaves the path and the file as they were.
    QTest::newRow("mode 0, file, Close") << 0 << "file" << QStringList{"Close"} << "abort"
                                         << "a.txt"
                                         << "a.txt" << QStringList{"fileExists:a.txt"};

    // A folder is never moved aside; where no answer for all settles it, the user is asked.
    QTest::newRow("mode 0, folder") << 0 << "folder" << QStringList{"Skip"} << "skip"
                                    << "a.txt"
                                    << "" << QStringList{"fileExists:a.txt"};
    // The call proceeds with the unchanged path and leaves the folder standing, as the check at
    // the end of conflicts() confirms.
    QTest::newRow("mode 1, folder") << 1 << "folder" << none << "proceed"
                                    << "a.txt"
                                    << "" << none;
    QTest::newRow("mode 2, folder") << 2 << "folder" << none << "skip"
                                    << "a.txt"
                                    << "" << none;
    QTest::newRow("mode 3, folder") << 3 << "folder" << none << "proceed"
                                    << "a_1.txt"
                                    << "" << none;
    QTest::newRow("mode 4, folder") << 4 << "folder" << QStringList{"Skip"} << "skip"
                                    << "a.txt"
                                    << "" << QStringList{"fileExists:a.txt"};

    // A dangling link is something at the target.
    QTest::newRow("mode 0, dangling link") << 0 << "dangling link" << QStringList{"Skip"} << "skip"
                                           << "a.txt"
                                           << "" << QStringList{"fileExists:a.txt"};
    QTest::newRow("mode 2, dangling link") << 2 << "dangling link" << none << "skip"
                                           << "a.txt"
                                           << "" << none;
    QTest::newRow("mode 3, dangling link") << 3 << "dangling link" << none << "proceed"
                                           << "a_1.txt"
                                           << "" << none;
}

// Runs one row of the table. The digests are taken after prepare and before the call, so any
// difference later comes from the call.
void ExtractConflictTest::conflicts()
{
    QFETCH(int, mode);
    QFETCH(QString, state);
    QFETCH(QStringList, answers);
    QFETCH(QString, result);
    QFETCH(QString, finalTarget);
    QFETCH(QString, existingAt);
    QFETCH(QStringList, questions);

    QString target = prepare(state);
    QVERIFY(!target.isEmpty());
    const QHash<QString, QByteArray> digestsBefore = archiveDigests();
    // Three volumes and inner.tar are the least that prepare can leave, so a smaller count means
    // that the archives are not as the rows assume.
    QVERIFY(digestsBefore.size() >= 4);

    ScriptedResponder responder;
    for (const QString &answer : answers)
        responder.expect(answerNamed(answer));
    CProgressInfo info;
    FileArchive worker(&info);
    ExtractParams job;
    // The job names only the first volume, yet the "volume" rows expect x.7z.002 to be protected
    // as well.
    job.archivePath = dest + QStringLiteral("/x.7z.001");
    job.destination = dest;
    job.overwriteMode = mode;
    worker.setExtractParams(job);
    // As the tar road sets it while it reads the inner archive.
    worker.setArchivePath(dest + QStringLiteral("/inner.tar"));
    // This call alone separates the "written" rows from the "file" rows. Without it, mode 0 would
    // have a question to ask.
    if (state == QLatin1String("written"))
        worker.rememberWrittenFile(target);
    responder.attach(&worker);
    // The extract dialog's preset.
    ConflictChoices::at(mode).set(true, true);

    const int answer = resolveInWorker(worker, responder, target);
    QCOMPARE(resultName(answer), result);
    // Also checked for skip and abort, where the path has to come back unchanged.
    QCOMPARE(target, dest + QLatin1Char('/') + finalTarget);
    QCOMPARE(questionsOf(responder), questions);
    QVERIFY2(responder.failures().isEmpty(), qPrintable(responder.failures().join("; ")));
    // An answer left over means that an expected question was never asked.
    QCOMPARE(responder.pendingAnswers(), 0);

    if (!existingAt.isEmpty())
        QCOMPARE(readAll(dest + QLatin1Char('/') + existingAt), existingBytes);
    // In mode 4 the old file has moved away and nothing has been written yet, so a.txt must be
    // free.
    if (state == QLatin1String("file") && existingAt != QLatin1String("a.txt"))
        QVERIFY(!somethingAt(dest + QStringLiteral("/a.txt")));
    // In mode 3 the target is now a_1.txt, but the call only picks the name and must not create
    // the file.
    if (state == QLatin1String("file") && existingAt == QLatin1String("a.txt"))
        QVERIFY(!somethingAt(dest + QStringLiteral("/a_1.txt")));
    if (state == QLatin1String("folder"))
        QVERIFY(QFileInfo(dest + QStringLiteral("/a.txt")).isDir());
    // isSymLink looks at the link itself, so it holds although the destination is missing.
    if (state == QLatin1String("dangling link"))
        QVERIFY(QFileInfo(dest + QStringLiteral("/a.txt")).isSymLink());
    QCOMPARE(archiveDigests(), digestsBefore);
}

// The list of questions also decides how many answers the test scripts and what the second call
// has to return.
void ExtractConflictTest::singleSkipAsksAgain_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("questions");
    QTest::newRow("Skip") << "Skip" << QStringList{"fileExists:a.txt", "fileExists:b.txt"};
    QTest::newRow("Skip All") << "Skip All" << QStringList{"fileExists:a.txt"};
}

void ExtractConflictTest::singleSkipAsksAgain()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, questions);

    const QString a = dest + QStringLiteral("/a.txt");
    const QString b = dest + QStringLiteral("/b.txt");
    QVERIFY(writeFile(a, existingBytes));
    QVERIFY(writeFile(b, existingBytes));

    ScriptedResponder responder;
    responder.expect(answerNamed(answer));
    // The second answer is scripted only where a second question is expected.
    if (questions.size() > 1)
        responder.expect(Answer::Replace);
    FileArchive worker(nullptr);
    responder.attach(&worker);
    ConflictChoices::at(0).set(true, true);

    QString first = a;
    QString second = b;
    int firstResult = -1;
    int secondResult = -1;
    WorkerRunner runner(&worker, &responder);
    // Both calls share one run, because the test is about what the first answer leaves behind for
    // the next entry.
    QVERIFY(runner.runInWorker([&] {
        firstResult = resolveExtractConflict(&worker, first, entryTime);
        // What the extraction does before each entry.
        resetItemDecisions();
        secondResult = resolveExtractConflict(&worker, second, entryTime);
    }));
    QCOMPARE(resultName(firstResult), QStringLiteral("skip"));
    // After a single Skip the second file is asked about and answered with Replace, so it
    // proceeds. After Skip All it is skipped without a question.
    QCOMPARE(resultName(secondResult),
             questions.size() > 1 ? QStringLiteral("proceed") : QStringLiteral("skip"));
    QCOMPARE(second, b);
    QCOMPARE(questionsOf(responder), questions);
    QVERIFY(responder.failures().isEmpty());
    // Even Replace leaves the bytes alone, since the call only decides and the writing comes
    // later.
    QCOMPARE(readAll(a), existingBytes);
    QCOMPARE(readAll(b), existingBytes);
}

// With liftFlag the folder is unlocked while the question is open, so the retry finds a folder it
// can change. In the other rows the rename stays impossible and the file keeps its name.
void ExtractConflictTest::immutableFolder_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("liftFlag");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("existingAt");

    QTest::newRow("Skip") << "Skip" << false << "skip"
                          << "a.txt";
    QTest::newRow("Close") << "Close" << false << "abort"
                           << "a.txt";
    QTest::newRow("Retry after the flag is lifted") << "Retry" << true << "proceed"
                                                    << "a_1.txt";
}

// Mode 4 has to rename a.txt to a_1.txt inside a folder that refuses every rename, which leads to
// the access question.
void ExtractConflictTest::immutableFolder()
{
    QFETCH(QString, answer);
    QFETCH(bool, liftFlag);
    QFETCH(QString, result);
    QFETCH(QString, existingAt);

    if (::geteuid() != 0)
        QSKIP("chattr +i needs root, as CI runs");
    const QString locked = dest + QStringLiteral("/locked");
    QVERIFY(QDir().mkdir(locked));
    QVERIFY(writeFile(locked + QStringLiteral("/a.txt"), existingBytes));
    // Recorded before the flag is set, so that cleanup unlocks the folder even if the next check
    // fails.
    lockedFolders << locked;
    QVERIFY(setImmutable(locked, true));

    ScriptedResponder responder;
    // The action runs while the worker waits for the answer, so the flag is gone before the rename
    // is tried again.
    responder.expect(answerNamed(answer), [&] {
        if (liftFlag)
            setImmutable(locked, false);
    });
    FileArchive worker(nullptr);
    responder.attach(&worker);
    ConflictChoices::at(4).set(true, true);

    QString target = locked + QStringLiteral("/a.txt");
    const int answerCode = resolveInWorker(worker, responder, target);
    QCOMPARE(resultName(answerCode), result);
    QCOMPARE(target, locked + QStringLiteral("/a.txt"));
    // The question names the new file a_1.txt, not the existing a.txt, and is asked exactly once.
    QCOMPARE(questionsOf(responder), QStringList{"cannotAccessFile:a_1.txt"});
    QVERIFY(responder.failures().isEmpty());
    QCOMPARE(readAll(locked + QLatin1Char('/') + existingAt), existingBytes);
    // Exactly one of the two names may exist afterwards, as a half-done rename or a copy would
    // leave both.
    if (existingAt == QLatin1String("a.txt"))
        QVERIFY(!somethingAt(locked + QStringLiteral("/a_1.txt")));
    else
        QVERIFY(!somethingAt(locked + QStringLiteral("/a.txt")));
}

// The rename fails through the administrator program as well: the user is asked again instead of a
// loop that retries without end.
void ExtractConflictTest::elevationFailsToo()
{
    if (::geteuid() != 0)
        QSKIP("chattr +i and the administrator program need root, as CI runs");
    // Waits up to 30 seconds for the port to become free, before any folder is locked.
    QVERIFY2(WorkerRunner::spinUntil(administratorPortFree, 30000), "port 1024 stays taken");
    const QString locked = dest + QStringLiteral("/locked");
    QVERIFY(QDir().mkdir(locked));
    QVERIFY(writeFile(locked + QStringLiteral("/a.txt"), existingBytes));
    lockedFolders << locked;
    QVERIFY(setImmutable(locked, true));

    ScriptedResponder responder;
    // The first answer switches to the administrator program for all further files. The second
    // one, Skip, ends the case after the elevated attempt has failed too.
    responder.expect(Answer::RetryAsAdministratorForAll);
    QString helperCommand;
    bool elevatedAtSecondQuestion = false;
    // Elevated mode and the helper's process id are read while the second question is open, that
    // is, after the elevated attempt and before the answer.
    responder.expect(Answer::Skip, [&] {
        elevatedAtSecondQuestion = isElevatedMode();
        const qint64 helper = administratorHelperPid();
        // The kernel separates the arguments in cmdline with null bytes, so the first piece is the
        // program's path. Without a helper the text stays empty and the comparison below fails.
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(helper));
        if (helper > 0 && commandLine.open(QIODevice::ReadOnly))
            helperCommand = QString::fromUtf8(commandLine.readAll().split('\0').value(0));
    });
    FileArchive worker(nullptr);
    responder.attach(&worker);
    ConflictChoices::at(4).set(true, true);

    QString target = locked + QStringLiteral("/a.txt");
    const int answerCode = resolveInWorker(worker, responder, target);
    QCOMPARE(resultName(answerCode), QStringLiteral("skip"));
    // The same question twice: once for the ordinary attempt and once for the elevated one.
    QCOMPARE(questionsOf(responder), (QStringList{"cannotAccessFile:a_1.txt", "cannotAccessFile:a_1.txt"}));
    QVERIFY(elevatedAtSecondQuestion);
    // The second attempt went through the real administrator program, started for this process.
    QCOMPARE(helperCommand,
             QCoreApplication::applicationDirPath() + QStringLiteral("/Tomlivar Administrator"));
    QVERIFY(responder.failures().isEmpty());
    QCOMPARE(readAll(locked + QStringLiteral("/a.txt")), existingBytes);
    QVERIFY(!somethingAt(locked + QStringLiteral("/a_1.txt")));
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ExtractConflictTest)
#include "tst_extractconflict.moc"
