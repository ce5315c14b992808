/*
 * Builds small archives in a temporary folder, extracts them and checks what lands on disk:
 * contents, modes, times, error texts and the state left in the owning FileArchive. Apart from the
 * volume test, which calls the open callback directly, the tests reach the codec through
 * extractWith, which copies the results into an Outcome before its objects go away. The *_data
 * functions supply rows to the tests of the same name, and init and cleanup run around each row,
 * so a preset conflict choice does not reach the next one. With --extract-as-is the program makes
 * one extraction and exits instead of running the tests; readOnlyFolderEntryAsNobody starts it
 * that way as another user.
 */
#include "carchiveopencallback.h"
#include "codecdriver.h"
#include "codectestdata.h"
#include "comref.h"
#include "conflictchoices.h"
#include "cprogressinfo.h"
#include "extractcallback.h"
#include "filearchive.h"
#include "instream.h"
#include "livecodecobject.h"
#include "otheruser.h"
#include "scriptedresponder.h"
#include "workerrunner.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

using namespace codectest;
using Answer = ScriptedResponder::Answer;

namespace {

// Plain values taken from the owner, the driver and the responder, which are all gone by the time
// a test looks at the result.
struct Outcome
{
    bool opened = false;
    // Stays E_FAIL when the archive does not open, because extract is then not called. A test that
    // compares with S_OK therefore also covers a failed open.
    HRESULT result = E_FAIL;
    QStringList errors;
    bool failed = false;
    QString passwordAfter;
    bool retry = false;
    QStringList responderFailures;
    // Filled from the driver right after extract, as the driver lives only inside the worker's
    // lambda. wrongPasswords needs these since the overall result can be S_OK although an item
    // answered S_FALSE.
    QList<HRESULT> answers;
};

using Script = std::function<void(ScriptedResponder &)>;

// Opens the archive with the given handler and extracts it in the runner's worker, while the
// responder stands by for questions and errors. The password goes to the owner, not to the driver.
// A caller that expects questions passes a script to queue the answers; without one nothing is
// queued.
Outcome extractWith(const QString &archive, std::uint8_t handler, const ExtractParams &params,
                    const QString &password = QString(), const Script &script = {})
{
    Outcome outcome;
    CProgressInfo progress;
    FileArchive owner(&progress);
    owner.setArchivePath(archive);
    owner.setJobPassword(password);
    ScriptedResponder responder;
    if (script)
        script(responder);
    // The script has run by now, so its answers are in place before the worker can ask for them.
    responder.attach(&owner);
    {
        // The inner scope ends the runner before the owner and the responder are read below. Both
        // are declared outside it and so outlive it.
        WorkerRunner runner(&owner, &responder);
        runner.runInWorker(
            [&] {
                // Created inside the lambda, so the driver is built, used and destroyed in the
                // worker. What the tests need from it has to be copied to outcome here.
                CodecDriver driver(&owner);
                outcome.opened = driver.open(archive, handler) == S_OK;
                if (outcome.opened) {
                    outcome.result = driver.extract(params);
                    outcome.answers = driver.lastOperationAnswers();
                }
            },
            120000);
    }
    outcome.errors = responder.errorTexts();
    outcome.failed = owner.hasFailed();
    outcome.passwordAfter = owner.jobPassword();
    outcome.retry = owner.retriesWithNewPassword();
    outcome.responderFailures = responder.failures();
    return outcome;
}

// Turns root deduplication off, so that the path tests see each entry's own folders.
// rootDeduplication switches it on again for itself.
ExtractParams paramsFor(const QString &destination, int pathMode = 0)
{
    ExtractParams params;
    params.destination = destination;
    params.pathMode = pathMode;
    params.eliminateRootDuplication = false;
    return params;
}

// Builds the expected text from the same FileArchive::errorText pattern as the class under test,
// so the tests depend on the code and its argument but not on the wording.
QString errorFor(int code, const QString &argument)
{
    return FileArchive::errorText(code).arg(argument);
}

} // namespace

class ExtractRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void names_data();
    void names();
    void dotEntryLeavesTheDestination();
    void pathModes_data();
    void pathModes();
    void rootDeduplication_data();
    void rootDeduplication();
    void skipLeavesTheTarget_data();
    void skipLeavesTheTarget();
    void replaceThroughALink_data();
    void replaceThroughALink();
    void itemNamedLikeTheArchive();
    void readOnlyFolderEntry();
    void readOnlyFolderEntryAsNobody();
    void linkAndSetuidEntries();
    void folderUnderAFile();
    void damagedItem();
    void wrongPasswords_data();
    void wrongPasswords();
    void invalidIndexesNeverReachTheLibrary();
    void volumesOpenBesideTheArchive();

private:
    QString path(const QString &name) const { return dir->filePath(name); }
    // Owned by the test: created in init and deleted in cleanup. Deleting it also removes the
    // folder with its contents, so each data row starts with an empty one.
    QTemporaryDir *dir = nullptr;
    // Number of live codec objects before the test body. cleanup expects the same number, so an
    // object that outlives its test fails that very row.
    int liveAtStart = 0;
};

// QtTest calls this before each test and each data row. The reset matters because tests preset the
// shared ConflictChoices, and a leftover "replace" or "skip" would answer the next test's
// conflicts.
void ExtractRulesTest::init()
{
    resetFileDecisions();
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    liveAtStart = LiveCodecObject::count();
}

void ExtractRulesTest::cleanup()
{
    // Deleted first because a failing QCOMPARE returns from the function and would leave the
    // folder on disk. The reset it would also skip is repeated by the next init.
    delete dir;
    QCOMPARE(LiveCodecObject::count(), liveAtStart);
    resetFileDecisions();
}

// Names that climb above the destination are refused; other unusual names are turned into a path
// below it.
void ExtractRulesTest::names_data()
{
    QTest::addColumn<QString>("name");
    // Where the entry lands below the destination; empty: refused.
    QTest::addColumn<QString>("landsAt");
    QTest::newRow("parent twice") << "../../evil.txt"
                                  << "";
    // The first ".." only returns from a to the destination; the second one leaves it. A name can
    // thus start harmlessly and still be refused.
    QTest::newRow("parent inside") << "a/../../e.txt"
                                   << "";
    QTest::newRow("backslash parents") << "..\\..\\x"
                                       << "";
    QTest::newRow("absolute") << "/abs/e.txt"
                              << "abs/e.txt";
    // The colon becomes an underscore, so the drive prefix stays as part of the file name.
    QTest::newRow("drive") << "c:x.txt"
                           << "c_x.txt";
    QTest::newRow("windows separators") << "win\\sub\\a.txt"
                                        << "win/sub/a.txt";
}

// Each archive holds a plain ok.txt before the entry under test, which shows that refusing one
// entry does not cost the others.
void ExtractRulesTest::names()
{
    QFETCH(QString, name);
    QFETCH(QString, landsAt);
    const QString work = path(QStringLiteral("work"));
    const QString destination = work + QStringLiteral("/dest");
    const QString sentinel = work + QStringLiteral("/sentinel");
    QVERIFY(writeFile(sentinel + QStringLiteral("/keep.txt"), "keep"));
    QVERIFY(QDir().mkpath(destination));
    const QString archive = path(QStringLiteral("x.zip"));
    QVERIFY(makeZip(archive, {{QStringLiteral("ok.txt"), "fine"}, {name, "payload"}}));
    // Taken after the archive, the sentinel and the destination exist, so a later difference can
    // only come from the extraction.
    const QStringList aroundBefore = listTree(dir->path());

    const Outcome outcome = extractWith(archive, 0x01, paramsFor(destination));
    QVERIFY(outcome.opened);
    QCOMPARE(readFile(destination + QStringLiteral("/ok.txt")), QByteArray("fine"));
    if (landsAt.isEmpty()) {
        QCOMPARE(outcome.errors, QStringList{errorFor(10, name)});
        QVERIFY(outcome.failed);
        // The whole listing is compared, so a refused entry may not turn up under a changed name
        // either.
        QCOMPARE(listTree(destination), QStringList{QStringLiteral("ok.txt")});
    } else {
        QVERIFY2(outcome.errors.isEmpty(), qPrintable(outcome.errors.join(QStringLiteral("; "))));
        QVERIFY(!outcome.failed);
        QCOMPARE(readFile(destination + QLatin1Char('/') + landsAt), QByteArray("payload"));
    }
    // Nothing outside the destination changed.
    QStringList aroundAfter = listTree(dir->path());
    // Drops what lies below work/dest/ but keeps the entry "work/dest/" itself, since that folder
    // was already in the first listing.
    aroundAfter.erase(std::remove_if(aroundAfter.begin(), aroundAfter.end(),
                                     [](const QString &entry) {
                                         return entry.startsWith(QLatin1String("work/dest/")) &&
                                                entry != QLatin1String("work/dest/");
                                     }),
                      aroundAfter.end());
    QCOMPARE(aroundAfter, aroundBefore);
    QCOMPARE(readFile(sentinel + QStringLiteral("/keep.txt")), QByteArray("keep"));
    // From work/dest, "../../evil.txt" would land in the temporary folder, which the listing
    // covers. This looks one level higher, beside that folder.
    QVERIFY(!QFile::exists(QFileInfo(dir->path()).path() + QStringLiteral("/evil.txt")));
}

// Archiving "." gives the tar an entry for the source folder itself, which maps onto the
// destination. Source and destination get different modes (0700 and 0751) and times, so attributes
// taken from that entry would show.
void ExtractRulesTest::dotEntryLeavesTheDestination()
{
    const QString source = path(QStringLiteral("src"));
    QVERIFY(writeFile(source + QStringLiteral("/x"), "x"));
    ::chmod(QFile::encodeName(source).constData(), 0700);
    // Set after x is written, because creating a file in a folder moves the folder's modification
    // time.
    setTime(source, 1400000000, 0);
    const QString archive = path(QStringLiteral("dot.tar"));
    QCOMPARE(run(QStringLiteral("tar"),
                 {QStringLiteral("-cf"), archive, QStringLiteral("-C"), source, QStringLiteral(".")}),
             0);
    const QString destination = path(QStringLiteral("dest"));
    QVERIFY(QDir().mkpath(destination));
    ::chmod(QFile::encodeName(destination).constData(), 0751);
    setTime(destination, 1300000000, 0);
    const Outcome outcome = extractWith(archive, 0xEE, paramsFor(destination));
    QCOMPARE(outcome.result, S_OK);
    QVERIFY(!outcome.failed);
    QCOMPARE(readFile(destination + QStringLiteral("/x")), QByteArray("x"));
    QCOMPARE(modeOf(destination), 0751);
    // Writing x moved the folder's time; the "." entry's own time was not applied over it.
    struct stat info;
    QVERIFY(lstatPath(destination, info));
    QVERIFY(qint64(info.st_mtim.tv_sec) != qint64(1400000000));
}

// The three entries share the folder name "base" at different depths, which tells a stripped
// leading folder from a name match anywhere in the path.
void ExtractRulesTest::pathModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("baseFolder");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("full paths") << 0 << ""
                                << QStringList{"base/",  "base/b.txt",  "base/x/",         "base/x/a.txt",
                                               "other/", "other/base/", "other/base/c.txt"};
    QTest::newRow("no paths") << 1 << "" << QStringList{"a.txt", "b.txt", "c.txt"};
    // base/x/a.txt becomes x/a.txt and base/b.txt becomes b.txt. other/base/c.txt keeps its full
    // path, as its "base" is not the leading folder.
    QTest::newRow("relative to base")
        << 2 << "base" << QStringList{"b.txt", "other/", "other/base/", "other/base/c.txt", "x/", "x/a.txt"};
    // With an empty base folder there is nothing to strip, and the tree equals that of mode 0.
    QTest::newRow("relative, no base")
        << 2 << "" << QStringList{"base/",  "base/b.txt",  "base/x/",         "base/x/a.txt",
                                  "other/", "other/base/", "other/base/c.txt"};
}

void ExtractRulesTest::pathModes()
{
    QFETCH(int, mode);
    QFETCH(QString, baseFolder);
    QFETCH(QStringList, expected);
    const QString archive = path(QStringLiteral("modes.zip"));
    QVERIFY(makeZip(archive, {{QStringLiteral("base/x/a.txt"), "a"},
                              {QStringLiteral("base/b.txt"), "b"},
                              {QStringLiteral("other/base/c.txt"), "c"}}));
    const QString destination = path(QStringLiteral("dest"));
    QVERIFY(QDir().mkpath(destination));
    ExtractParams params = paramsFor(destination, mode);
    params.baseFolder = baseFolder;
    const Outcome outcome = extractWith(archive, 0x01, params);
    QCOMPARE(outcome.result, S_OK);
    // Folders are listed too, so a needless empty folder fails the test as well as a misplaced
    // file.
    QCOMPARE(listTree(destination), expected);
}

// The first row shows the rule: a/x.txt extracted into a folder named a gives a/x.txt, not
// a/a/x.txt. The other rows each break one condition, and the item then keeps its full path below
// the destination.
void ExtractRulesTest::rootDeduplication_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("destinationName");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<int>>("indexes");
    // Relative to the destination's parent.
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("a into a") << QStringList{"a/x.txt", "a/sub/y.txt"} << "a" << 0 << QList<int>{}
                              << QStringList{"a/", "a/sub/", "a/sub/y.txt", "a/x.txt"};
    // ab.txt begins with the letter a but is not inside a/, so a is not the root of all items and
    // stays.
    QTest::newRow("ab.txt beside") << QStringList{"a/x.txt", "ab.txt"} << "a" << 0 << QList<int>{}
                                   << QStringList{"a/", "a/a/", "a/a/x.txt", "a/ab.txt"};
    // The comparison is case-sensitive: the root A does not match the destination a.
    QTest::newRow("other case") << QStringList{"A/x.txt"} << "a" << 0 << QList<int>{}
                                << QStringList{"a/", "a/A/", "a/A/x.txt"};
    QTest::newRow("relative mode") << QStringList{"a/x.txt"} << "a" << 2 << QList<int>{}
                                   << QStringList{"a/", "a/a/", "a/a/x.txt"};
    // Index 0 picks only a/x.txt. Although that item lies under a/, a selection of items keeps the
    // root folder; an empty list stands for the whole archive.
    QTest::newRow("subset") << QStringList{"a/x.txt", "a/y.txt"} << "a" << 0 << QList<int>{0}
                            << QStringList{"a/", "a/a/", "a/a/x.txt"};
    // The single item has the destination's name but is a file, so there is no root folder to drop
    // and it lands inside as x.tar/x.tar.
    QTest::newRow("single tar") << QStringList{"x.tar"} << "x.tar" << 0 << QList<int>{}
                                << QStringList{"x.tar/", "x.tar/x.tar"};
}

void ExtractRulesTest::rootDeduplication()
{
    QFETCH(QStringList, names);
    QFETCH(QString, destinationName);
    QFETCH(int, mode);
    QFETCH(QList<int>, indexes);
    QFETCH(QStringList, expected);
    QList<ZipEntry> entries;
    for (const QString &name : names)
        entries.append({name, name.toUtf8()});
    const QString archive = path(QStringLiteral("dup.zip"));
    QVERIFY(makeZip(archive, entries));
    const QString parent = path(QStringLiteral("parent"));
    QVERIFY(QDir().mkpath(parent + QLatin1Char('/') + destinationName));
    ExtractParams params = paramsFor(parent + QLatin1Char('/') + destinationName, mode);
    params.eliminateRootDuplication = true;
    params.itemIndexes = indexes;
    const Outcome outcome = extractWith(archive, 0x01, params);
    QCOMPARE(outcome.result, S_OK);
    // Listed from the parent, so that an item placed beside the destination would show up too.
    QCOMPARE(listTree(parent), expected);
}

void ExtractRulesTest::skipLeavesTheTarget_data()
{
    QTest::addColumn<bool>("preset");
    QTest::newRow("preset skip for all") << true;
    QTest::newRow("answered skip") << false;
}

// A skipped item must leave the existing file's contents, mode and time alone, whether the skip
// was preset or given as an answer. The entry carries mode 0755 against the file's 0600, so
// attributes applied in spite of the skip are noticed.
void ExtractRulesTest::skipLeavesTheTarget()
{
    QFETCH(bool, preset);
    const QString archive = path(QStringLiteral("s.zip"));
    QVERIFY(makeZip(archive, {{QStringLiteral("t.txt"), "from the archive", 0100755}}));
    const QString destination = path(QStringLiteral("dest"));
    const QString target = destination + QStringLiteral("/t.txt");
    QVERIFY(writeFile(target, "the user's"));
    ::chmod(QFile::encodeName(target).constData(), 0600);
    // Comes after the write, which would otherwise replace this time with the current one.
    setTime(target, 1234567890, 42);
    if (preset)
        ConflictChoices::skip.set(true, true);
    const Outcome outcome =
        extractWith(archive, 0x01, paramsFor(destination), QString(), [&](ScriptedResponder &r) {
            if (!preset)
                r.expect(Answer::Skip);
        });
    QVERIFY(outcome.responderFailures.isEmpty());
    QCOMPARE(outcome.result, S_OK);
    QCOMPARE(readFile(target), QByteArray("the user's"));
    QCOMPARE(modeOf(target), 0600);
    struct stat info;
    QVERIFY(lstatPath(target, info));
    QCOMPARE(qint64(info.st_mtim.tv_sec), qint64(1234567890));
    // Compared apart from the seconds: a time put back in whole seconds would lose the 42
    // nanoseconds.
    QCOMPARE(long(info.st_mtim.tv_nsec), 42L);
}

void ExtractRulesTest::replaceThroughALink_data()
{
    QTest::addColumn<bool>("dangling");
    QTest::newRow("link to a file elsewhere") << false;
    QTest::newRow("dangling link") << true;
}

// Replacing a target that is a symbolic link must replace the link itself, not write through it
// into the file it points to.
void ExtractRulesTest::replaceThroughALink()
{
    QFETCH(bool, dangling);
    const QString archive = path(QStringLiteral("r.zip"));
    QVERIFY(makeZip(archive, {{QStringLiteral("t.txt"), "from the archive"}}));
    const QString elsewhere = path(QStringLiteral("elsewhere.txt"));
    if (!dangling)
        QVERIFY(writeFile(elsewhere, "linked"));
    const QString destination = path(QStringLiteral("dest"));
    QVERIFY(QDir().mkpath(destination));
    const QString target = destination + QStringLiteral("/t.txt");
    // QFile::link takes the file pointed to first and the name of the new link second.
    QVERIFY(QFile::link(elsewhere, target));
    // A dangling link is there too: with skip preset it would be left, so replace is what writes.
    ConflictChoices::replace.set(true, true);
    const Outcome outcome = extractWith(archive, 0x01, paramsFor(destination));
    QCOMPARE(outcome.result, S_OK);
    QVERIFY(!QFileInfo(target).isSymLink());
    QCOMPARE(readFile(target), QByteArray("from the archive"));
    // Writing through a dangling link would have created the file it names, so here its absence is
    // the proof; otherwise the linked file must keep its text.
    if (dangling)
        QVERIFY(!QFile::exists(elsewhere));
    else
        QCOMPARE(readFile(elsewhere), QByteArray("linked"));
}

// Extracts an item whose target path is the archive being read. Even with replace preset the
// archive must stay as it is, and the item moves to a numbered name: x.zip becomes x_1.zip.
void ExtractRulesTest::itemNamedLikeTheArchive()
{
    const QString folder = path(QStringLiteral("here"));
    QVERIFY(QDir().mkpath(folder));
    const QString archive = folder + QStringLiteral("/x.zip");
    QVERIFY(makeZip(archive, {{QStringLiteral("x.zip"), "an inner file"}}));
    const QByteArray before = readFile(archive);
    ConflictChoices::replace.set(true, true);
    const Outcome outcome = extractWith(archive, 0x01, paramsFor(folder));
    QCOMPARE(outcome.result, S_OK);
    QVERIFY(readFile(archive) == before);
    QCOMPARE(readFile(folder + QStringLiteral("/x_1.zip")), QByteArray("an inner file"));
}

// The entry for ro with mode 0555 comes before its contents, so the mode can only be applied once
// they are written. ro/in has no entry of its own and must also be created inside ro.
void ExtractRulesTest::readOnlyFolderEntry()
{
    const QString archive = path(QStringLiteral("ro.zip"));
    QVERIFY(makeZip(archive, {{QStringLiteral("ro/"), QByteArray(), 040555},
                              {QStringLiteral("ro/f.txt"), "inside"},
                              {QStringLiteral("ro/in/g.txt"), "deeper"}}));
    const QString destination = path(QStringLiteral("dest"));
    QVERIFY(QDir().mkpath(destination));
    const Outcome outcome = extractWith(archive, 0x01, paramsFor(destination));
    QCOMPARE(outcome.result, S_OK);
    QVERIFY(!outcome.failed);
    QCOMPARE(readFile(destination + QStringLiteral("/ro/f.txt")), QByteArray("inside"));
    QCOMPARE(readFile(destination + QStringLiteral("/ro/in/g.txt")), QByteArray("deeper"));
    // Once this is checked, the write permission is given back so that cleanup can delete the
    // files in ro when the test does not run as root.
    QCOMPARE(modeOf(destination + QStringLiteral("/ro")), 0555);
    ::chmod(QFile::encodeName(destination + QStringLiteral("/ro")).constData(), 0755);
}

// Root may write into a 0555 folder regardless of its mode, so a run as root would not notice a
// mode applied too early. This test therefore extracts as an ordinary user in a child process, and
// needs root to switch users. The temporary folder, the archive and the destination are opened up
// for that user first.
void ExtractRulesTest::readOnlyFolderEntryAsNobody()
{
    if (::geteuid() != 0)
        QSKIP("needs root to run a case as nobody");
    ::chmod(QFile::encodeName(dir->path()).constData(), 0755);
    const QString archive = path(QStringLiteral("ro.zip"));
    QVERIFY(makeZip(archive,
                    {{QStringLiteral("ro/"), QByteArray(), 040555}, {QStringLiteral("ro/f.txt"), "inside"}}));
    ::chmod(QFile::encodeName(archive).constData(), 0644);
    const QString destination = path(QStringLiteral("dest"));
    QVERIFY(QDir().mkpath(destination));
    ::chmod(QFile::encodeName(destination).constData(), 0777);
    // The copy is placed in the folder opened above, where the other user can reach it.
    const QString copy = otheruser::copyOfTestProgram(path(QStringLiteral("program")));
    QVERIFY(!copy.isEmpty());
    QProcess child;
    // Puts the child's stderr into readAll, so the message main prints on failure appears in the
    // text of the check below.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The option, the archive and the destination make argc 4 together with the program name,
    // which is what main tests for.
    child.start(QStringLiteral("setpriv"),
                otheruser::asNobody(copy) +
                    QStringList{QStringLiteral("--extract-as-is"), archive, destination});
    QVERIFY(child.waitForFinished(60000));
    QVERIFY2(child.exitCode() == 0, child.readAll().constData());
    QCOMPARE(readFile(destination + QStringLiteral("/ro/f.txt")), QByteArray("inside"));
    // The mode is not put back here: only root gets this far, and root can delete files in a 0555
    // folder.
    QCOMPARE(modeOf(destination + QStringLiteral("/ro")), 0555);
}

// The third value of an entry is a Unix mode with its file type: 0120777 is a symbolic link, whose
// contents are the path it points to, and 0104755 a regular file with the setuid bit.
void ExtractRulesTest::linkAndSetuidEntries()
{
    const QString archive = path(QStringLiteral("odd.zip"));
    QVERIFY(makeZip(archive, {{QStringLiteral("link"), "../../etc/passwd", 0120777},
                              {QStringLiteral("setuid"), "#!/bin/sh\n", 0104755},
                              {QStringLiteral("empty"), QByteArray(), 0100600}}));
    const QString destination = path(QStringLiteral("dest"));
    QVERIFY(QDir().mkpath(destination));
    const Outcome outcome = extractWith(archive, 0x01, paramsFor(destination));
    // A refused item does not change the overall result; it shows in the error list and in
    // hasFailed.
    QCOMPARE(outcome.result, S_OK);
    // A link that leads out of the destination is made neither as a link nor as a file of its text.
    const QFileInfo link(destination + QStringLiteral("/link"));
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to rule out
    // the link itself.
    QVERIFY(!link.exists() && !link.isSymLink());
    QCOMPARE(outcome.errors, QStringList{errorFor(6, QStringLiteral("link"))});
    QVERIFY(outcome.failed);
    // The setuid bit is dropped and the permission bits are kept: 04755 becomes 0755.
    QCOMPARE(modeOf(destination + QStringLiteral("/setuid")), 0755);
    QVERIFY(QFileInfo(destination + QStringLiteral("/empty")).isFile());
    QCOMPARE(QFileInfo(destination + QStringLiteral("/empty")).size(), qint64(0));
    QCOMPARE(modeOf(destination + QStringLiteral("/empty")), 0600);
}

// The first entry creates f as a file, so the folder f/sub cannot be made below it. Unlike a
// refused link, this gives S_FALSE, and the error names the full path on disk rather than the name
// in the archive.
void ExtractRulesTest::folderUnderAFile()
{
    const QString archive = path(QStringLiteral("clash.zip"));
    QVERIFY(makeZip(archive,
                    {{QStringLiteral("f"), "a file"}, {QStringLiteral("f/sub/"), QByteArray(), 040755}}));
    const QString destination = path(QStringLiteral("dest"));
    QVERIFY(QDir().mkpath(destination));
    ConflictChoices::skip.set(true, true);
    const Outcome outcome = extractWith(archive, 0x01, paramsFor(destination));
    QCOMPARE(outcome.result, S_FALSE);
    QCOMPARE(outcome.errors, QStringList{errorFor(11, destination + QStringLiteral("/f/sub"))});
}

void ExtractRulesTest::damagedItem()
{
    const QString source = path(QStringLiteral("src"));
    const QByteArray second = randomBytes(5000, 77);
    QVERIFY(writeFile(source + QStringLiteral("/1.bin"), randomBytes(4000, 76)));
    QVERIFY(writeFile(source + QStringLiteral("/2.bin"), second));
    QVERIFY(writeFile(source + QStringLiteral("/3.bin"), randomBytes(3000, 78)));
    const QString archive = path(QStringLiteral("damaged.7z"));
    // -mx0 stores the files uncompressed, so the bytes of 2.bin can be found in the archive.
    // -ms=off avoids one solid block, so the damage stays within that file. 7z runs in the source
    // folder, which keeps the folder's name out of the entries.
    QCOMPARE(run(QStringLiteral("7z"),
                 {QStringLiteral("a"), QStringLiteral("-mx0"), QStringLiteral("-ms=off"), archive,
                  QStringLiteral(".")},
                 source),
             0);
    QByteArray bytes = readFile(archive);
    // Looks for 64 bytes from offset 1000 of 2.bin, so the byte changed below is that file's
    // content and not an archive header. indexOf gives -1 when nothing matches, which the next
    // check catches.
    const int at = bytes.indexOf(second.mid(1000, 64));
    QVERIFY(at > 0);
    // XOR with a non-zero value changes the byte whatever it was.
    bytes[at] = char(bytes[at] ^ 0x5A);
    QVERIFY(writeFile(archive, bytes));
    const QString destination = path(QStringLiteral("dest"));
    QVERIFY(QDir().mkpath(destination));
    const Outcome outcome = extractWith(archive, 0x07, paramsFor(destination));
    QCOMPARE(outcome.errors, QStringList{errorFor(10, QStringLiteral("2.bin"))});
    QVERIFY(outcome.failed);
    // The part written before the checksum failed must not stay behind.
    QVERIFY(!QFile::exists(destination + QStringLiteral("/2.bin")));
    QCOMPARE(readFile(destination + QStringLiteral("/1.bin")), readFile(source + QStringLiteral("/1.bin")));
    QCOMPARE(readFile(destination + QStringLiteral("/3.bin")), readFile(source + QStringLiteral("/3.bin")));
}

// The archives are made with the password "right" and opened with "wrong". These switches do not
// encrypt the file names, so opening still succeeds and the wrong password shows only when item
// data is read.
void ExtractRulesTest::wrongPasswords_data()
{
    QTest::addColumn<QString>("archiveName");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("handler");
    QTest::newRow("7z stored (result 3)") << "w.7z" << QStringList{"-mx0", "-pright"} << 0x07;
    QTest::newRow("7z lzma (result 2)") << "w.7z" << QStringList{"-pright"} << 0x07;
    QTest::newRow("zip (result 9)") << "w.zip" << QStringList{"-tzip", "-pright"} << 0x01;
}

void ExtractRulesTest::wrongPasswords()
{
    QFETCH(QString, archiveName);
    QFETCH(QStringList, arguments);
    QFETCH(int, handler);
    const QString source = path(QStringLiteral("src"));
    QVERIFY(writeFile(source + QStringLiteral("/secret.txt"), randomBytes(20000, 3)));
    QVERIFY(writeFile(source + QStringLiteral("/other.txt"), randomBytes(7000, 4)));
    const QString archive = path(archiveName);
    QCOMPARE(run(QStringLiteral("7z"),
                 QStringList{QStringLiteral("a")} + arguments + QStringList{archive, QStringLiteral(".")},
                 source),
             0);
    const QString destination = path(QStringLiteral("dest"));
    QVERIFY(QDir().mkpath(destination));
    const Outcome outcome =
        extractWith(archive, std::uint8_t(handler), paramsFor(destination), QStringLiteral("wrong"));
    QVERIFY(outcome.opened);
    // The item's S_FALSE ends zip's extraction; 7z finishes its block and answers S_OK.
    QVERIFY2(outcome.result == S_FALSE || outcome.result == S_OK,
             qPrintable(QString::number(outcome.result, 16)));
    // The overall result differs between the formats, so the answers of the single items are what
    // proves that the password was rejected.
    QVERIFY2(outcome.answers.contains(S_FALSE), "no item answered S_FALSE");
    // A wrong password is not reported as an error: the owner forgets it and asks for another
    // attempt. The destination has to stay empty, so that attempt meets no leftovers.
    QVERIFY(outcome.passwordAfter.isEmpty());
    QVERIFY(outcome.retry);
    QVERIFY(outcome.errors.isEmpty());
    QCOMPARE(listTree(destination), QStringList());
}

// With two items the valid indexes are 0 and 1. An index beyond the end or below zero gives
// E_INVALIDARG, and nothing is written.
void ExtractRulesTest::invalidIndexesNeverReachTheLibrary()
{
    const QString archive = path(QStringLiteral("i.zip"));
    QVERIFY(makeZip(archive, {{QStringLiteral("a"), "a"}, {QStringLiteral("b"), "b"}}));
    const QString destination = path(QStringLiteral("dest"));
    QVERIFY(QDir().mkpath(destination));
    ExtractParams params = paramsFor(destination);
    params.itemIndexes = {999};
    QCOMPARE(extractWith(archive, 0x01, params).result, E_INVALIDARG);
    params.itemIndexes = {-1};
    QCOMPARE(extractWith(archive, 0x01, params).result, E_INVALIDARG);
    QCOMPARE(listTree(destination), QStringList());
    // A repeated index counts once: b is extracted without a conflict with itself, for which no
    // answer is scripted.
    params.itemIndexes = {1, 1, 1};
    QCOMPARE(extractWith(archive, 0x01, params).result, S_OK);
    QCOMPARE(listTree(destination), QStringList{QStringLiteral("b")});
}

// Two files share the name vol.bin, one beside the archive and one in the current directory, and
// their contents tell which was opened. The archive x.7z.001 is never created; the callback gets
// only its path, to find the folder.
void ExtractRulesTest::volumesOpenBesideTheArchive()
{
    const QString beside = path(QStringLiteral("archives"));
    const QString elsewhere = path(QStringLiteral("cwd"));
    QVERIFY(writeFile(beside + QStringLiteral("/vol.bin"), "the real volume"));
    QVERIFY(writeFile(elsewhere + QStringLiteral("/vol.bin"), "a decoy"));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(elsewhere));
    CProgressInfo progress;
    FileArchive owner(&progress);
    ScriptedResponder responder;
    responder.attach(&owner);
    QByteArray read;
    // Starts as S_OK, so if the lambda returns early the comparison with S_FALSE fails instead of
    // passing unnoticed.
    HRESULT missing = S_OK;
    {
        WorkerRunner runner(&owner, &responder);
        QVERIFY(runner.runInWorker([&] {
            ComRef<CArchiveOpenCallback> callback = ComRef<CArchiveOpenCallback>::shared(
                new CArchiveOpenCallback(&owner, beside + QStringLiteral("/x.7z.001")));
            ComRef<IInStream> stream;
            if (callback->GetStream(L"vol.bin", stream.put()) != S_OK || !stream)
                return;
            char buffer[64] = {};
            std::uint32_t got = 0;
            stream->Read(buffer, sizeof buffer, &got);
            // Only the bytes reported as read are taken, not the whole 64-byte buffer with its
            // zeros.
            read = QByteArray(buffer, int(got));
            ComRef<IInStream> none;
            missing = callback->GetStream(L"missing.bin", none.put());
        }));
    }
    // The current directory belongs to the whole process, so it is put back before the
    // comparisons, which return at once when they fail.
    QDir::setCurrent(previous);
    QCOMPARE(read, QByteArray("the real volume"));
    QCOMPARE(missing, S_FALSE);
    // A missing volume is reported with the full path beside the archive, not with the bare name
    // that was asked for.
    QCOMPARE(responder.errorTexts(), QStringList{errorFor(9, beside + QStringLiteral("/missing.bin"))});
}

// Returns 0 from the extraction branch only if the result is S_OK and the owner has not failed.
// Both are needed, since a refused item can leave the result at S_OK.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // The case run as another user: a plain extraction of the archive into the destination.
    if (argc == 4 && qstrcmp(argv[1], "--extract-as-is") == 0) {
        const Outcome outcome =
            extractWith(QString::fromLocal8Bit(argv[2]), 0x01, paramsFor(QString::fromLocal8Bit(argv[3])));
        if (outcome.result != S_OK || outcome.failed) {
            std::fprintf(stderr, "extraction answered %x, errors: %s\n", unsigned(outcome.result),
                         qPrintable(outcome.errors.join(QStringLiteral("; "))));
            return 1;
        }
        return 0;
    }
    ExtractRulesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_extractrules.moc"
