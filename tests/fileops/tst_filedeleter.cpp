/*
 * Deletes real files through a worker in its own thread and compares the attempts, the questions
 * asked, the progress count and what is left on disk with a table of expected values. Each row
 * names a layout that build() creates, the scripted answers and an optional special course such as
 * holding attempts. paths() starts the worker, keeps the main thread's events running so that
 * questions can be answered, and checks results after the finished signal has arrived. Immutable
 * files make deletions fail on demand, and their flags must be cleared before the case folder can
 * be removed.
 */
#include "administratorlauncher.h"
#include "appstate.h"
#include "conflictchoices.h"
#include "deleteprogress.h"
#include "fileclient.h"
#include "filetree.h"
#include "gatedfiledeleter.h"
#include "inprocessserver.h"
#include "scriptedresponder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using Answer = ScriptedResponder::Answer;

// The delete worker in a real thread of its own, on real files, with its questions answered by the
// scripted responder and its elevated attempts served by an in-process administrator server.
namespace {

// Does not follow links, so a dangling link left in place still counts as present.
bool somethingAt(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Runs a deleter in a thread of its own. The thread is always joined, also when a check failed
// half-way: the job is cancelled, held attempts are let go, and questions are served meanwhile.
class DeleterThread
{
public:
    // Both objects are held by reference and must outlive this one. The connections are made
    // before start(), so neither the start of the work nor its end can be missed.
    DeleterThread(GatedFileDeleter &deleter, DeleteProgress &progress) : deleter(deleter), progress(progress)
    {
        // The context object stays in the constructing thread and the connection is queued, so
        // finishedSeen is written by that thread's event loop and needs no lock.
        QObject::connect(
            &deleter, &FileDeleter::finished, &context, [this] { finishedSeen = true; },
            Qt::QueuedConnection);
        deleter.moveToThread(&thread);
        QObject::connect(&thread, &QThread::started, &deleter, &FileDeleter::deletePaths);
    }

    // The worker's event loop keeps running after the job is done, so the thread has to be told to
    // quit even after a successful run.
    ~DeleterThread()
    {
        if (!thread.isRunning())
            return;
        // Both cancel switches are set: the record's flag stops the job between paths, and the
        // remembered answer, set for all, covers a worker that is at a question.
        if (!finishedSeen) {
            progress.cancel = true;
            ConflictChoices::cancel.set(true, true);
        }
        // Far more releases than needed: the row that holds all its attempts has three paths.
        for (int i = 0; i < 100; ++i)
            deleter.release();
        thread.quit();
        // Waiting without a limit could deadlock, because the worker may itself be waiting for an
        // answer that this thread has to give. Short waits alternate with event processing until
        // the thread ends.
        while (!thread.wait(10)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            thread.quit();
        }
    }

    void start() { thread.start(); }

    bool waitForFinished(int timeoutMs)
    {
        // qWaitFor() processes events while it waits, which delivers both the worker's questions
        // and the queued finished signal. A plain sleep would deliver neither.
        return QTest::qWaitFor([this] { return finishedSeen; }, timeoutMs);
    }

    bool finishedSeen = false;

private:
    GatedFileDeleter &deleter;
    DeleteProgress &progress;
    QObject context;
    QThread thread;
};

} // namespace

class FileDeleterTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void paths_data();
    void paths();

private:
    // Builds the files of a layout in the case folder; the paths to delete, in order.
    QStringList build(const QString &layout);
    QString at(const QString &name) const { return caseDir->filePath(name); }
    void lock(const QString &name);

    std::unique_ptr<InProcessServer> server;
    std::unique_ptr<QTemporaryDir> caseDir;
    // Paths that were made immutable in this row, used by the unlock answers and by cleanup().
    QStringList locked;
};

void FileDeleterTest::initTestCase()
{
    server = std::make_unique<InProcessServer>();
    QVERIFY(server->isListening());
    FileClient::setPort(server->port());
}

void FileDeleterTest::init()
{
    resetFileDecisions();
    caseDir = std::make_unique<QTemporaryDir>();
    QVERIFY(caseDir->isValid());
}

// The order matters: flags first, then the folder. Results of clearing are ignored, since a row
// may already have deleted some of these paths.
void FileDeleterTest::cleanup()
{
    // An immutable file left behind would stop the case folder's removal.
    for (const QString &path : locked)
        filetree::setImmutable(path, false);
    locked.clear();
    resetFileDecisions();
    caseDir.reset();
}

// The path is noted before the flag is set, so cleanup() covers it even when the check fails. That
// check returns from this function alone, which is why paths() asks for a failure after build().
void FileDeleterTest::lock(const QString &name)
{
    locked << at(name);
    QVERIFY2(filetree::setImmutable(at(name), true), qPrintable(name));
}

QStringList FileDeleterTest::build(const QString &layout)
{
    // Each file holds its own relative name, so a file found in the trash can be traced to its
    // origin: the two a.txt files contain one/a.txt and two/a.txt.
    const auto file = [this](const QString &name) { filetree::writeFile(at(name), name.toUtf8()); };
    if (layout == QLatin1String("tree")) {
        file(QStringLiteral("a.txt"));
        file(QStringLiteral("tree/.hidden"));
        file(QStringLiteral("tree/sub/file.txt"));
        QDir().mkpath(at(QStringLiteral("tree/empty")));
        file(QStringLiteral("outside/inner.txt"));
        // The link leads to a folder with content. Following it during the deletion would empty
        // outside, which the rows expect to be left whole.
        QFile::link(at(QStringLiteral("outside")), at(QStringLiteral("link")));
        return {at("a.txt"), at("tree"), at("link")};
    }
    if (layout == QLatin1String("same names")) {
        file(QStringLiteral("one/a.txt"));
        file(QStringLiteral("two/a.txt"));
        return {at("one/a.txt"), at("two/a.txt")};
    }
    if (layout == QLatin1String("three")) {
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            file(QLatin1String(name));
        return {at("a.txt"), at("b.txt"), at("c.txt")};
    }
    if (layout == QLatin1String("locked between")) {
        for (const char *name : {"first.txt", "locked.txt", "third.txt"})
            file(QLatin1String(name));
        lock(QStringLiteral("locked.txt"));
        return {at("first.txt"), at("locked.txt"), at("third.txt")};
    }
    if (layout == QLatin1String("two locked")) {
        file(QStringLiteral("locked.txt"));
        file(QStringLiteral("locked2.txt"));
        lock(QStringLiteral("locked.txt"));
        lock(QStringLiteral("locked2.txt"));
        return {at("locked.txt"), at("locked2.txt")};
    }
    // Must stay below the test for "locked between", which starts with the same word. The layout
    // doubles as a list of names: "locked, next" creates locked.txt and next.txt and locks the
    // first.
    if (layout.startsWith(QLatin1String("locked"))) {
        // "locked", "locked, next" and "locked, next, last".
        QStringList paths;
        for (const QString &name : layout.split(QStringLiteral(", "))) {
            file(name + QStringLiteral(".txt"));
            paths << at(name + QStringLiteral(".txt"));
        }
        lock(QStringLiteral("locked.txt"));
        return paths;
    }
    if (layout == QLatin1String("newline")) {
        file(QStringLiteral("a\nb"));
        lock(QStringLiteral("a\nb"));
        return {at("a\nb")};
    }
    // Deleting the first path takes the second with it, so the second attempt meets a path that no
    // longer exists.
    if (layout == QLatin1String("folder, then inside")) {
        file(QStringLiteral("folder/inner.txt"));
        return {at("folder"), at("folder/inner.txt")};
    }
    // The locked file sits at the bottom with deletable files beside it at each level, which shows
    // that the deletion goes on around the obstacle and keeps just the folders leading to it.
    if (layout == QLatin1String("deep lock")) {
        for (const char *name :
             {"deep/x.txt", "deep/l1/y.txt", "deep/l1/l2/locked.txt", "deep/l1/l2/z.txt", "deep/other/w.txt"})
            file(QLatin1String(name));
        lock(QStringLiteral("deep/l1/l2/locked.txt"));
        return {at("deep")};
    }
    if (layout == QLatin1String("dangling link")) {
        QFile::link(at(QStringLiteral("nowhere")), at(QStringLiteral("dangling")));
        return {at("dangling")};
    }
    // Serves the "empty" layout, but a misspelled layout name ends here too and gives an empty
    // list.
    return {};
}

void FileDeleterTest::paths_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("trash");
    // Each answer by its button; "+unlock" clears the immutable flags before the answer is given.
    QTest::addColumn<QStringList>("answers");
    // "", "stepwise" (every attempt held), "cancel at 2" (the record's cancel set while attempt 2 is
    // held) or "no receiver" (nothing connected to the question).
    QTest::addColumn<QString>("special");
    // Each entry is the relative path, a colon and the road taken: L for a local attempt, A for
    // one made as administrator once, E for one made while the choice holds for all.
    QTest::addColumn<QStringList>("attempts");
    QTest::addColumn<QStringList>("questions");
    // Paths handled, which includes skipped ones: the row with one immutable file between two
    // others ends at 3 although one file remains.
    QTest::addColumn<int>("count");
    // Everything left in the case folder afterwards.
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<bool>("cancelAtEnd");
    QTest::addColumn<bool>("elevatedAtEnd");

    const QStringList none;
    const QStringList outside{"outside/", "outside/inner.txt"};
    QTest::newRow("file, tree and link, for good")
        << "tree" << false << none << "stepwise" << QStringList{"a.txt:L", "tree:L", "link:L"} << none << 3
        << outside << false << false;
    QTest::newRow("file, tree and link, into the trash")
        << "tree" << true << none << "" << QStringList{"a.txt:L", "tree:L", "link:L"} << none << 3 << outside
        << false << false;
    QTest::newRow("two a.txt into the trash")
        << "same names" << true << none << "" << QStringList{"one/a.txt:L", "two/a.txt:L"} << none << 2
        << QStringList{"one/", "two/"} << false << false;
    // Skip leads to a second logged attempt for the same path, so locked.txt appears twice with
    // one question between.
    QTest::newRow("immutable between two, Skip")
        << "locked between" << false << QStringList{"Skip"} << ""
        << QStringList{"first.txt:L", "locked.txt:L", "locked.txt:L", "third.txt:L"}
        << QStringList{"locked.txt"} << 3 << QStringList{"locked.txt"} << false << false;
    // The remembered answer covers the second file: locked2.txt is attempted once and raises no
    // question.
    QTest::newRow("two immutable, Skip All")
        << "two locked" << false << QStringList{"Skip All"} << ""
        << QStringList{"locked.txt:L", "locked.txt:L", "locked2.txt:L"} << QStringList{"locked.txt"} << 2
        << QStringList{"locked.txt", "locked2.txt"} << false << false;
    QTest::newRow("immutable, Retry after the flag is cleared")
        << "locked" << false << QStringList{"Retry+unlock"} << ""
        << QStringList{"locked.txt:L", "locked.txt:L"} << QStringList{"locked.txt"} << 1 << none << false
        << false;
    QTest::newRow("immutable, then one, Close")
        << "locked, next" << false << QStringList{"Close"} << "" << QStringList{"locked.txt:L"}
        << QStringList{"locked.txt"} << 0 << QStringList{"locked.txt", "next.txt"} << true << false;
    // The attempt under way is completed and counted, so the count is 2 and just c.txt remains.
    // The final cancel column is false because it reflects the remembered answer, not the record's
    // flag.
    QTest::newRow("cancel during a successful attempt")
        << "three" << false << none << "cancel at 2" << QStringList{"a.txt:L", "b.txt:L"} << none << 2
        << QStringList{"c.txt"} << false << false;
    // The flag is cleared along with the answer because it stops the administrator attempt as
    // well. The choice is used up by locked.txt, so next.txt goes the local way again.
    QTest::newRow("as administrator once")
        << "locked, next" << false << QStringList{"Retry as administrator+unlock"} << ""
        << QStringList{"locked.txt:L", "locked.txt:A", "next.txt:L"} << QStringList{"locked.txt"} << 2 << none
        << false << false;
    // The first elevated attempt still meets the flag and asks a second time. After the retry the
    // mode stays on, so next.txt and last.txt begin with E and have no local attempt.
    QTest::newRow("as administrator for all, failing there too")
        << "locked, next, last" << false << QStringList{"Retry as administrator (for all)", "Retry+unlock"}
        << "" << QStringList{"locked.txt:L", "locked.txt:E", "locked.txt:E", "next.txt:E", "last.txt:E"}
        << QStringList{"locked.txt", "locked.txt"} << 3 << none << false << true;
    QTest::newRow("newline in the name, as administrator for all")
        << "newline" << false << QStringList{"Retry as administrator (for all)", "Skip"} << ""
        << QStringList{"a\nb:L", "a\nb:E", "a\nb:E"} << QStringList{"a\nb", "a\nb"} << 1
        << QStringList{"a\nb"} << false << true;
    // With nobody to answer, the job must end as if Close had been chosen instead of trying again
    // forever.
    QTest::newRow("no receiver") << "locked" << false << none << "no receiver" << QStringList{"locked.txt:L"}
                                 << none << 0 << QStringList{"locked.txt"} << true << false;
    QTest::newRow("empty list") << "empty" << false << none << "" << none << none << 0 << none << false
                                << false;
    QTest::newRow("folder, then a file inside it")
        << "folder, then inside" << false << QStringList{"Skip"} << ""
        << QStringList{"folder:L", "folder/inner.txt:L", "folder/inner.txt:L"}
        << QStringList{"folder/inner.txt"} << 2 << none << false << false;
    QTest::newRow("immutable file two levels down")
        << "deep lock" << false << QStringList{"Skip"} << "" << QStringList{"deep:L", "deep:L"}
        << QStringList{"deep"} << 1
        << QStringList{"deep/", "deep/l1/", "deep/l1/l2/", "deep/l1/l2/locked.txt"} << false << false;
    QTest::newRow("dangling link, for good")
        << "dangling link" << false << none << "" << QStringList{"dangling:L"} << none << 1 << none << false
        << false;
    // The same link can be deleted for good but not moved to the trash, so here a question is
    // expected. The @ marks a link in the listing, as a trailing slash marks a folder.
    QTest::newRow("dangling link, into the trash, Skip")
        << "dangling link" << true << QStringList{"Skip"} << "" << QStringList{"dangling:L", "dangling:L"}
        << QStringList{"dangling"} << 1 << QStringList{"dangling@"} << false << false;
}

// Builds the layout, scripts the answers, runs the worker and then compares. Everything that
// shapes the run has to be in place before the thread starts.
void FileDeleterTest::paths()
{
    QFETCH(QString, layout);
    QFETCH(bool, trash);
    QFETCH(QStringList, answers);
    QFETCH(QString, special);
    QFETCH(QStringList, attempts);
    QFETCH(QStringList, questions);
    QFETCH(int, count);
    QFETCH(QStringList, left);
    QFETCH(bool, cancelAtEnd);
    QFETCH(bool, elevatedAtEnd);

    // The layouts with immutable files have "lock" in their names, except "newline", which is
    // therefore listed by itself. A new layout that calls lock() must match this test too.
    const bool needsRoot = layout.contains(QLatin1String("lock")) || layout == QLatin1String("newline");
    if (needsRoot && ::geteuid() != 0)
        QSKIP("chattr +i needs root, as CI runs");
    const QStringList paths = build(layout);
    if (QTest::currentTestFailed())
        return;
    // The trash keeps what each folder held.
    QMap<QString, QStringList> folders;
    // The contents are noted now because the folders will be gone later. isDir() follows links, so
    // links to folders have to be excluded explicitly.
    for (const QString &path : paths) {
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            folders.insert(path, filetree::entriesBelow(path));
    }
    adoptAdministratorHelper(QCoreApplication::applicationPid());
    const int connectionsBefore = server->connectionCount();

    DeleteProgress progress;
    GatedFileDeleter deleter(paths, trash, &progress);
    ScriptedResponder responder;
    // The part before the plus picks the button and the rest is done before the answer is given:
    // "Retry+unlock" clears the flags and then answers Retry, so the new attempt can succeed.
    for (const QString &answer : answers) {
        const QStringList parts = answer.split(QLatin1Char('+'));
        responder.expect(ScriptedResponder::answerNamed(parts.first()), [this, parts] {
            if (parts.contains(QLatin1String("unlock"))) {
                for (const QString &path : locked)
                    filetree::setImmutable(path, false);
            }
        });
    }
    if (special != QLatin1String("no receiver"))
        responder.attach(&deleter);
    // Holds are set before the thread starts; otherwise the first attempts could slip past them.
    if (special == QLatin1String("stepwise"))
        deleter.holdAll();
    if (special == QLatin1String("cancel at 2"))
        deleter.hold({2});
    // Declared after the deleter, the record and the responder, so it is destroyed first. An early
    // return then joins the thread while all three still exist and questions can still be
    // answered.
    DeleterThread run(deleter, progress);
    run.start();
    if (special == QLatin1String("stepwise")) {
        // The count before each release: the paths handled so far.
        for (int n = 1; n <= paths.size(); ++n) {
            QVERIFY(deleter.waitForAttempt(n));
            QCOMPARE(progress.count.load(), n - 1);
            QCOMPARE(progress.currentPath(), paths.at(n - 1));
            QVERIFY(!run.finishedSeen);
            deleter.release();
        }
    } else if (special == QLatin1String("cancel at 2")) {
        QVERIFY(deleter.waitForAttempt(2));
        progress.cancel = true;
        deleter.release();
    }
    // A worker that keeps trying without asking never gets here.
    QVERIFY2(run.waitForFinished(20000), "the worker did not finish");

    // Problems noted by the responder come first, as they explain later mismatches. No pending
    // answers means the worker asked as often as the row scripted.
    QVERIFY2(responder.failures().isEmpty(), qPrintable(responder.failures().join('\n')));
    QCOMPARE(responder.pendingAnswers(), 0);
    QStringList asked;
    for (const ScriptedResponder::Call &call : responder.calls(QStringLiteral("cannotAccessFile")))
        asked << QDir(caseDir->path()).relativeFilePath(call.arguments.value(0));
    QCOMPARE(asked, questions);
    QCOMPARE(deleter.attemptLog(caseDir->path()), attempts);
    QCOMPARE(progress.count.load(), count);
    QCOMPARE(filetree::entriesBelow(caseDir->path()), left);

    const GatedFileDeleter::End end = deleter.end();
    QVERIFY(end.seen);
    QCOMPARE(end.count, count);
    QCOMPARE(end.cancelChosen, cancelAtEnd);
    // Compared with the same column as the line before: a job that ends as cancelled must have the
    // cancel set for all, not for a single path.
    QCOMPARE(end.cancelForAll, cancelAtEnd);
    QCOMPARE(end.elevatedMode, elevatedAtEnd);
    // The rows that choose administrator for all end with the mode on, so this also proves that
    // the reset switches it off.
    resetFileDecisions();
    QVERIFY(!isElevatedMode());

    // Every attempt through the administrator program made one connection to it.
    int elevatedAttempts = 0;
    // For the row that fails as administrator too, the log holds one L and four E entries, so four
    // new connections are expected. Retries count separately.
    for (const GatedFileDeleter::Attempt &attempt : deleter.attempts())
        elevatedAttempts += attempt.road != 'L' ? 1 : 0;
    QCOMPARE(server->connectionCount() - connectionsBefore, elevatedAttempts);

    // Paths that are still in place, such as the skipped dangling link, have no trash entry to
    // check. For the others the kind must be kept: the path called link has to arrive as a link,
    // not as a copy of its target.
    if (trash) {
        for (const QString &path : paths) {
            if (somethingAt(path))
                continue;
            const QString trashed = filetree::trashedFrom(path);
            QVERIFY2(!trashed.isEmpty(), qPrintable(path));
            QCOMPARE(QFileInfo(trashed).isSymLink(), QFileInfo(path).fileName() == QLatin1String("link"));
            // Folders are compared by their listing from before the run and plain files by
            // content, which tells the two trashed a.txt files apart even though they had the same
            // name.
            if (folders.contains(path))
                QCOMPARE(filetree::entriesBelow(trashed), folders.value(path));
            else if (!QFileInfo(trashed).isSymLink())
                QCOMPARE(contentOf(trashed), QDir(caseDir->path()).relativeFilePath(path).toUtf8());
        }
    }
}

QTEST_GUILESS_MAIN(FileDeleterTest)
#include "tst_filedeleter.moc"
