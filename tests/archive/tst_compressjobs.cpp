// Compression and update jobs through the codec library, checked with the 7z command and the
// outside tools that read each format.

#include "administratorlauncher.h"
#include "administratorport.h"
#include "appstate.h"
#include "codectestdata.h"
#include "conflictchoices.h"
#include "cprogressinfo.h"
#include "filearchive.h"
#include "scriptedresponder.h"
#include "settings.h"
#include "updatelist.h"
#include "workerrunner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace codectest;
using Answer = ScriptedResponder::Answer;

namespace {

// The hash is hex text, so contents() can put it inside an entry and a failed comparison prints
// something readable. The whole file is read into memory first, which suits the small files used
// here.
QByteArray hashOf(const QString &path)
{
    return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex();
}

// Relative path, type, content hash and (optionally) mode bits of every entry below root.
QStringList contents(const QString &root, bool withModes)
{
    QStringList entries;
    // Hidden and System are needed so that dot files, broken links and pipes are listed too;
    // without them a lost or stray entry of that kind would go unseen. FollowSymlinks is not
    // given, so a link to a folder is listed but not entered.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        const QFileInfo info(path);
        // The mask keeps the nine permission bits and drops set-uid, set-gid and sticky. The
        // number is written in octal, so mode 0755 becomes "755". Without modes the field stays
        // empty on both sides of a comparison.
        const QString mode = withModes ? QString::number(modeOf(path) & 0777, 8) : QString();
        // A folder becomes "d/sub/|755" and a file "d/a.txt|hash|644", so a file that took the
        // place of a folder can't compare equal. The top folder d gets no mode even when modes are
        // wanted: a difference in its own mode doesn't count.
        if (info.isDir())
            entries << relative + QStringLiteral("/|") + (withModes && relative != QLatin1String("d") ? mode : QString());
        else
            entries << relative + QLatin1Char('|') + hashOf(path) + QLatin1Char('|') + mode;
    }
    // QDirIterator promises no order, so two equal trees can be walked differently. Sorting makes
    // the lists comparable.
    entries.sort();
    return entries;
}

// Returns the technical listing of 7z, with one "Name = value" line for each property and a blank
// line between entries. The exit code is not looked at: a listing that failed yields text without
// the expected entries, and the caller's comparison then fails.
QString sevenZipSlt(const QString &archive, const QString &password = QString())
{
    QByteArray output;
    QStringList arguments{QStringLiteral("l"), QStringLiteral("-slt"), archive};
    // The password switch goes in at place 1, right after the command, which gives "l -psecret
    // -slt archive". An empty password adds no switch at all, since a bare "-p" means something
    // else to 7z.
    if (!password.isEmpty())
        arguments.insert(1, QStringLiteral("-p") + password);
    run(QStringLiteral("7z"), arguments, QString(), &output);
    return QString::fromUtf8(output);
}

// Picks the entry names out of a listing made by sevenZipSlt(), in the order 7z prints them. The
// deleting case of updates() uses places in this list as entry indexes, so the result must not be
// sorted here.
QStringList sltPaths(const QString &listing)
{
    QStringList paths;
    bool inEntries = false;
    // The listing first describes the archive itself, with a "Path = " line of its own, and the
    // entries follow a line of dashes. Lines before that mark are passed over. From "Path =
    // /tmp/a.7z", "----------", "Path = d/a.txt" the result is the single name "d/a.txt", because
    // "Path = " is seven characters long.
    for (const QString &line : listing.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("----------")))
            inEntries = true;
        else if (inEntries && line.startsWith(QLatin1String("Path = ")))
            paths << line.mid(7);
    }
    return paths;
}

// Takes the rights to read past file modes from the calling thread alone, for good: root's job
// thread then meets a mode-0000 folder as any user would, while the administrator program, started
// from another thread, keeps them.
bool dropReadPastModesInThisThread()
{
    // The raw system calls act on one thread; pid 0 names the caller. Version 3 of the interface
    // carries 64 capability bits in two data blocks, so an array of two is required even though
    // just the first is changed.
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    __user_cap_data_struct data[2]{};
    // The present sets are read first, so that the call below takes away two rights and leaves the
    // thread's other capabilities as they were.
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    // CAP_DAC_OVERRIDE is bit 1 and CAP_DAC_READ_SEARCH bit 2, so the mask is 2 | 4 = 6 and lies
    // in the first data block, which covers bits 0 to 31. Both have to go: either one alone still
    // lets root list a folder of mode 0000.
    const unsigned mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    // Clearing the effective set alone would not last, as a thread may raise again what its
    // permitted set still holds. The kernel also refuses an effective right that is not permitted,
    // so the sets are lowered together.
    data[0].effective &= ~mask;
    data[0].permitted &= ~mask;
    data[0].inheritable &= ~mask;
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Lists names with hidden and special files included, so that a comparison with the exact expected
// list also catches temporary copies, backups and partial archives left behind. The names come
// sorted by character code, "a.7z" before "a_backup1.7z" because '.' precedes '_', and expected
// lists must be written in that order. A folder that doesn't exist gives an empty list as well.
QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

// Qt Test calls the private slots by name: initTestCase() once, init() before every data row, and
// each test with the rows of its _data() partner. A typical test takes an empty folder from
// fresh(), fills in a job, runs it on a worker thread through runJob(), then checks the error
// texts, the files left in the folder and the archive as outside tools read it. The source tree
// made at the start is shared by the tests.
class TestCompressJobs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void writing_data();
    void writing();
    void passwords();
    void validationErrors_data();
    void validationErrors();
    void volumes_data();
    void volumes();
    void volumesRefused();

    void updates_data();
    void updates();
    void failedUpdateChangesNothing_data();
    void failedUpdateChangesNothing();
    void writeFailureInChild();
    void backupRemovalRefused();
    void killedBetweenCommitSteps_data();
    void killedBetweenCommitSteps();

    void recreateSingleStream_data();
    void recreateSingleStream();
    void compoundBesideUserTar();
    void singleStreamTwoSources();

    void updateThroughLink();
    void emptyNameEntrySurvivesAdd();
    void textFileAsTarget();
    void unreadableSourceAsNobody();
    void hiddenItems_data();
    void hiddenItems();
    void walkReportsEvery300();
    void fifoSourceLeftOut();
    void unlistableSourceFolder_data();
    void unlistableSourceFolder();
    void unwritableArchiveFolder_data();
    void unwritableArchiveFolder();

private:
    // A true result says that the run came to its end, not that the job succeeded: tests of
    // refused jobs expect true here and then a set hasFailed(). Callers therefore check both.
    bool runJob(FileArchive &worker, ScriptedResponder &responder, const CompressParams &job,
                const std::function<void()> &meanwhile = {});
    // The numbers are indexes into the program's lists of formats and methods, as the rows of
    // writing_data() show them. The defaults are level 5 and method 1, which is LZMA.
    CompressParams treeJob(const QString &archive, int format, int level = 5, int method = 1) const;
    QString fresh(const QString &name);

    // Every folder from fresh() lies in here and is removed with the test object. A folder that
    // was made immutable or closed during a test has to be opened again before then, or the
    // removal fails.
    QTemporaryDir work;
    // Parent of the shared tree "d" and base folder of most jobs. After initTestCase() the tests
    // just read from it; one that changed it would alter what later tests compare their results
    // with.
    QString src;
    Tree tree;
    // Raised by each fresh() call and put into the folder name, so rows of one test that ask for
    // the same name still get separate folders.
    int counter = 0;
};

// A check that fails here makes Qt Test skip the tests, which is wanted, as they have no source
// tree to work on then.
void TestCompressJobs::initTestCase()
{
    QVERIFY(work.isValid());
    src = work.filePath(QStringLiteral("src"));
    tree = makeTree(src + QStringLiteral("/d"));
    // A name with one letter outside ASCII and one outside Latin-1 shows whether each format
    // carries names through unchanged; contents() compares it with the rest of the tree.
    QVERIFY(writeFile(src + QStringLiteral("/d/non-ascii \u00e9\u4e2d.txt"), "unicode\n"));
    // Compressible, so that no method falls back to storing it.
    QVERIFY(writeFile(src + QStringLiteral("/d/text.txt"), QByteArray("a line of plain text, said again\n").repeated(2000)));
}

// The hooks and the setting outlive a single test. They are put back before each row and not at
// the end of the test that changed them, because a failing QVERIFY or QCOMPARE returns at once and
// would skip any clean-up at the end.
void TestCompressJobs::init()
{
    resetFileDecisions();
    setCommitFileFunctions({});
    setFolderWalkHook({});
    writeBoolSetting(QStringLiteral("ArchiveHiddenItems"), true);
}

// Makes an empty folder for one use: the first call with "write" gives "1-write", the next
// "2-write". Tests can thus compare the full list of entries afterwards without filtering out what
// another row left.
QString TestCompressJobs::fresh(const QString &name)
{
    const QString folder = work.filePath(QStringLiteral("%1-%2").arg(++counter).arg(name));
    QDir().mkpath(folder);
    return folder;
}

// Describes the job most tests begin with and then adjust: all of src/d, with src as base folder.
// Entry names are relative to the base folder, so they start with "d/", as in "d/a.txt". Fields
// not named here keep the defaults of CompressParams.
CompressParams TestCompressJobs::treeJob(const QString &archive, int format, int level, int method) const
{
    CompressParams job;
    job.archivePath = archive;
    job.formatIndex = format;
    job.level = level;
    job.methodIndex = method;
    job.baseFolder = src;
    job.sources = QStringList{src + QStringLiteral("/d")};
    return job;
}

// Runs one compression on the worker's thread while the responder answers its questions. The
// lambdas hold references to the worker, so worker and responder have to outlive the call; callers
// declare both as locals before it. The limit is given as 120000 milliseconds.
bool TestCompressJobs::runJob(FileArchive &worker, ScriptedResponder &responder, const CompressParams &job,
                              const std::function<void()> &meanwhile)
{
    worker.setCompressParams(job);
    responder.attach(&worker);
    WorkerRunner runner(&worker, &responder);
    // With "meanwhile" the job is only posted, so that the test's thread is free to act on the
    // running job, for example to cancel it. The closing runInWorker() call passes an empty
    // function, since the work itself was handed over before.
    if (meanwhile) {
        runner.post([&] { worker.compress(worker.compressParams()); });
        meanwhile();
        return runner.runInWorker([] {}, 120000);
    }
    return runner.runInWorker([&] { worker.compress(worker.compressParams()); }, 120000);
}

// Each row names a format, a level and a method, the method text that 7z should show, and the
// archive name. An empty method text leaves that check out, for formats where no method is looked
// for.
void TestCompressJobs::writing_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("shownMethod");
    QTest::addColumn<QString>("name");

    // The format numbers used all through these tests can be read from the rows: 0 is 7z, 1 bzip2,
    // 2 gzip, 3 tar, 4 wim, 5 xz, 6 zip, 8 tar.xz, 9 tar.bz2 and 10 tar.gz. Among the methods 0 is
    // LZMA2, 1 LZMA, 2 PPMd, 3 BZip2, 4 Deflate and 5 Deflate64.
    QTest::newRow("7z LZMA2") << 0 << 5 << 0 << "LZMA2" << "a.7z";
    // The colon is part of the searched text on purpose. 7z prints the dictionary size after the
    // name, as in "LZMA:16", while plain "LZMA" would also be found in "LZMA2:24" and let the
    // wrong method pass.
    QTest::newRow("7z LZMA") << 0 << 5 << 1 << "LZMA:" << "a.7z";
    QTest::newRow("7z PPMd") << 0 << 5 << 2 << "PPMD" << "a.7z";
    QTest::newRow("7z BZip2") << 0 << 5 << 3 << "BZip2" << "a.7z";
    // Level 0 wins over the method: the row asks for LZMA and still expects the data to be stored,
    // which 7z shows as "Copy". The next row checks the same for zip, where Deflate at level 0
    // becomes "Store".
    QTest::newRow("7z store") << 0 << 0 << 1 << "Copy" << "a.7z";
    QTest::newRow("zip store") << 6 << 0 << 4 << "Store" << "a.zip";
    QTest::newRow("zip Deflate") << 6 << 5 << 4 << "Deflate" << "a.zip";
    QTest::newRow("zip Deflate64") << 6 << 5 << 5 << "Deflate64" << "a.zip";
    QTest::newRow("zip BZip2") << 6 << 5 << 3 << "BZip2" << "a.zip";
    QTest::newRow("zip LZMA") << 6 << 5 << 1 << "LZMA" << "a.zip";
    QTest::newRow("tar") << 3 << 0 << 0 << "" << "a.tar";
    QTest::newRow("wim") << 4 << 0 << 0 << "" << "a.wim";
    QTest::newRow("gzip") << 2 << 5 << 4 << "" << "a.txt.gz";
    QTest::newRow("bzip2") << 1 << 5 << 3 << "" << "a.txt.bz2";
    QTest::newRow("xz") << 5 << 5 << 0 << "LZMA2" << "a.txt.xz";
    QTest::newRow("zip PPMd") << 6 << 5 << 2 << "PPMd" << "a.zip";
    QTest::newRow("7z ultra") << 0 << 9 << 0 << "LZMA2" << "a.7z";
    QTest::newRow("zip fastest") << 6 << 1 << 4 << "Deflate" << "a.zip";
    QTest::newRow("gzip ultra") << 2 << 9 << 4 << "" << "a.txt.gz";
    QTest::newRow("xz fastest") << 5 << 1 << 0 << "LZMA2" << "a.txt.xz";
    // The compounds offer the method LZMA, which the stream handlers take or pass over.
    QTest::newRow("tar.gz") << 10 << 5 << 1 << "" << "a.tar.gz";
    QTest::newRow("tar.bz2") << 9 << 5 << 1 << "" << "a.tar.bz2";
    QTest::newRow("tar.xz") << 8 << 5 << 1 << "" << "a.tar.xz";
}

// Writes a new archive and has it read back by programs other than the one under test, so that an
// error made alike in writing and reading can't hide. Which program unpacks depends on what it
// supports for the format and method.
void TestCompressJobs::writing()
{
    QFETCH(int, format);
    QFETCH(int, level);
    QFETCH(int, method);
    QFETCH(QString, shownMethod);
    QFETCH(QString, name);
    const QString folder = fresh(QStringLiteral("write"));
    const QString archive = folder + QLatin1Char('/') + name;
    // bzip2, gzip and xz hold one stream of data without names or folders for a tree, so these
    // rows pack the single file a.txt in place of the folder.
    const bool singleStream = format == 1 || format == 2 || format == 5;
    CompressParams job = treeJob(archive, format, level, method);
    if (singleStream)
        job.sources = QStringList{src + QStringLiteral("/d/a.txt")};

    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    QVERIFY(runJob(worker, responder, job));
    // The texts are compared before hasFailed(), so a job that went wrong reports its own message
    // and not just a false condition.
    QCOMPARE(responder.errorTexts(), QStringList());
    QVERIFY(!worker.hasFailed());
    // The archive must be alone in its folder. For the compound formats this also shows that the
    // intermediate tar is gone.
    QCOMPARE(folderEntries(folder), QStringList{name});

    // For a tar.gz and its like 7z tests just the outer stream; the tar inside is checked by the
    // unpacking further down.
    QCOMPARE(run(QStringLiteral("7z"), {QStringLiteral("t"), archive}), 0);
    // The second search accepts a method that is not the first word on its "Method" line. On
    // failure the whole listing is printed, as it shows what was used instead.
    if (!shownMethod.isEmpty())
        QVERIFY2(sevenZipSlt(archive).contains(QStringLiteral("Method = ") + shownMethod) ||
                     sevenZipSlt(archive).contains(shownMethod),
                 qPrintable(sevenZipSlt(archive)));

    const QString out = fresh(QStringLiteral("write-out"));
    if (singleStream) {
        const QString tool = format == 1 ? QStringLiteral("bzip2") : format == 2 ? QStringLiteral("gzip") : QStringLiteral("xz");
        // The format's own tool first checks the stream and then unpacks it to standard output.
        // With -dc the archive stays in place, and the name of the result is set by the
        // redirection and not by what the archive stores.
        QCOMPARE(run(tool, {QStringLiteral("-t"), archive}), 0);
        QCOMPARE(shell(QStringLiteral("%1 -dc '%2' > '%3/a.txt'").arg(tool, archive, out)), 0);
        QCOMPARE(readFile(out + QStringLiteral("/a.txt")), readFile(src + QStringLiteral("/d/a.txt")));
        return;
    }
    bool withModes = true;
    // The formats from 8 up are the compounds. GNU tar recognises the compression by itself when
    // it extracts from a file, so one command serves the plain tar and all three of them.
    if (format == 3 || format >= 8) {
        QCOMPARE(shell(QStringLiteral("tar -C '%1' -xf '%2'").arg(out, archive)), 0);
    } else if (format == 6 && method != 5 && method != 2) {
        // Python's zipfile reads stored, Deflate, BZip2 and LZMA entries but neither Deflate64 (5)
        // nor PPMd (2), so the condition above sends those two to 7z.
        QCOMPARE(run(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import zipfile,sys; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])"), archive, out}),
                 0);
        // Python's zipfile does not restore modes.
        withModes = false;
    } else {
        QCOMPARE(run(QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-o") + out, archive}), 0);
        // For wim, format 4, names and data are compared and the modes are left out.
        withModes = format != 4;
    }
    QCOMPARE(contents(out, withModes), contents(src, withModes));
    // The comparison above would also pass if the source tree had no empty folder to begin with;
    // this line makes sure that one was really packed and came back.
    QVERIFY(QFileInfo(out + QStringLiteral("/d/emptydir")).isDir());
}

// Packs the tree with a password as 7z with LZMA2 and as zip with Deflate, and opens the result
// with outside tools.
void TestCompressJobs::passwords()
{
    const QString folder = fresh(QStringLiteral("pw"));
    for (int format : {0, 6}) {
        const QString archive = folder + (format == 0 ? QStringLiteral("/p.7z") : QStringLiteral("/p.zip"));
        CompressParams job = treeJob(archive, format, 5, format == 0 ? 0 : 4);
        job.password = QStringLiteral("secret");
        CProgressInfo progress;
        FileArchive worker(&progress);
        ScriptedResponder responder;
        QVERIFY(runJob(worker, responder, job));
        QVERIFY(!worker.hasFailed());
        QCOMPARE(run(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-psecret"), archive}), 0);
        // The wrong password has to fail. An archive written without encryption would pass the
        // line above, because 7z ignores a password that isn't needed, so just the two checks
        // together show that the data is encrypted.
        QVERIFY(run(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-pwrong"), archive}) != 0);
        // Python's zipfile decrypts the traditional zip encryption and not AES, so this check also
        // settles which of the two the program writes for a zip: an AES entry would make the
        // script fail.
        if (format == 6)
            QCOMPARE(run(QStringLiteral("python3"),
                         {QStringLiteral("-c"),
                          QStringLiteral("import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                                         "assert z.read('d/a.txt', pwd=b'secret') == open(sys.argv[2],'rb').read()"),
                          archive, src + QStringLiteral("/d/a.txt")}),
                     0);
    }
}

// The code is the number of the message in FileArchive::errorText(), which the test compares word
// for word.
void TestCompressJobs::validationErrors_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::newRow("no name") << "empty" << 2;
    QTest::newRow("folder cannot be made") << "folder" << 3;
    QTest::newRow("source is the archive") << "self" << 13;
    QTest::newRow("source contains the archive") << "parent" << 15;
}

// Each kind spoils one part of an otherwise valid job. The job must then report exactly one
// message and leave the folder as it stood when the job began.
void TestCompressJobs::validationErrors()
{
    QFETCH(QString, kind);
    QFETCH(int, code);
    const QString folder = fresh(kind);
    CompressParams job = treeJob(folder + QStringLiteral("/a.7z"), 0);
    QString expected = FileArchive::errorText(code);
    if (kind == QLatin1String("empty")) {
        job.archivePath.clear();
    } else if (kind == QLatin1String("folder")) {
        // A plain file stands where the archive path needs a folder: "file/sub" can't be created
        // below it, whatever rights the user has. Root is refused as well, which a mode on a
        // folder would not achieve.
        QVERIFY(writeFile(folder + QStringLiteral("/file"), "x"));
        job.archivePath = folder + QStringLiteral("/file/sub/a.7z");
    } else if (kind == QLatin1String("self")) {
        // The target exists and is no archive, which alone would give message 5, as
        // textFileAsTarget() shows. Message 13 is expected here, so the comparison of sources and
        // target has to come before the target is opened.
        QVERIFY(writeFile(folder + QStringLiteral("/a.7z"), "x"));
        job.sources = QStringList{folder + QStringLiteral("/a.7z")};
        expected = expected.arg(folder + QStringLiteral("/a.7z"));
    } else {
        // The source is the folder in which the archive would be created. The archive doesn't
        // exist yet, so the check has to go by the paths and not by finding the file during the
        // walk.
        job.sources = QStringList{folder};
    }
    // Taken after the kind's own files are in place, so that the later comparison shows just what
    // the job did.
    const QStringList before = folderEntries(folder);
    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    QVERIFY(runJob(worker, responder, job));
    QVERIFY(worker.hasFailed());
    QCOMPARE(responder.errorTexts(), QStringList{expected});
    QCOMPARE(folderEntries(folder), before);
}

void TestCompressJobs::volumes_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("name");
    QTest::newRow("7z") << 0 << "x.7z";
    QTest::newRow("zip") << 6 << "x.zip";
    QTest::newRow("tar") << 3 << "x.tar";
}

// Writes an archive in parts, checks the names and sizes of the parts, and reads the first one
// with 7z, with the program's own listing and with its own extraction.
void TestCompressJobs::volumes()
{
    QFETCH(int, format);
    QFETCH(QString, name);
    const QString folder = fresh(QStringLiteral("volumes"));
    const QString data = folder + QStringLiteral("/random.bin");
    // Random bytes don't shrink, so the number of volumes is predictable: 10240 bytes need two
    // full volumes of 4096 and a third for the remaining 2048 and the format's headers.
    // Compressible data could end up in a single volume.
    QVERIFY(writeFile(data, randomBytes(10240, 77)));
    const QString archive = work.filePath(QStringLiteral("vol-") + name);
    CompressParams job;
    job.archivePath = folder + QLatin1Char('/') + name;
    job.formatIndex = format;
    job.level = format == 3 ? 0 : 5;
    job.methodIndex = format == 6 ? 4 : 0;
    job.volumeSize = 4096;
    job.baseFolder = folder;
    job.sources = QStringList{data};
    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    QVERIFY(runJob(worker, responder, job));
    QVERIFY(!worker.hasFailed());
    QStringList volumes = folderEntries(folder);
    volumes.removeAll(QStringLiteral("random.bin"));
    QVERIFY(volumes.size() >= 3);
    for (int i = 0; i < volumes.size(); ++i) {
        // Volumes are numbered from 1 with three digits, so i = 0 stands for "x.7z.001". As the
        // listing is sorted by name, a gap in the numbers or a foreign file shows up as a mismatch
        // at that place.
        QCOMPARE(volumes.at(i), name + QStringLiteral(".%1").arg(i + 1, 3, 10, QLatin1Char('0')));
        const qint64 size = QFileInfo(folder + QLatin1Char('/') + volumes.at(i)).size();
        // Every volume but the last is filled exactly; the last holds the rest and must not be
        // empty, which would happen if a new volume were opened right at a boundary with no data
        // left.
        if (i + 1 < volumes.size())
            QCOMPARE(size, qint64(4096));
        else
            QVERIFY(size > 0 && size <= 4096);
    }
    const QString first = folder + QLatin1Char('/') + name + QStringLiteral(".001");
    QCOMPARE(run(QStringLiteral("7z"), {QStringLiteral("t"), first}), 0);
    // Volumes are plain cuts of one stream, so joining them in name order gives an ordinary tar.
    // The -x of grep demands the whole line, so the name must be stored without a path.
    if (format == 3)
        QCOMPARE(shell(QStringLiteral("cat x.tar.0* | tar t | grep -qx random.bin"), folder), 0);
    // Listed and extracted again by the program itself.
    FileArchive lister(nullptr);
    // Just the first volume is named; the listing has to find the others beside it.
    QVERIFY(lister.openArchive(first));
    QCOMPARE(lister.itemCount(), 1);
    QCOMPARE(lister.itemList().first().path, QStringLiteral("random.bin"));
    const QString out = fresh(QStringLiteral("volumes-out"));
    CProgressInfo extractProgress;
    FileArchive extractor(&extractProgress);
    ScriptedResponder extractResponder;
    ExtractParams extraction;
    extraction.archivePath = first;
    extraction.destination = out;
    extractor.setExtractParams(extraction);
    extractResponder.attach(&extractor);
    WorkerRunner runner(&extractor, &extractResponder);
    QVERIFY(runner.runInWorker([&] { extractor.extract(extraction); }));
    QVERIFY(!extractor.hasFailed());
    QCOMPARE(readFile(out + QStringLiteral("/random.bin")), readFile(data));
    Q_UNUSED(archive);
}

// Two jobs with a volume size that must be refused with message 14: first because a file with the
// name of a first volume exists, then because the archive itself exists. In both the message names
// the path in the way and nothing is added to the folder.
void TestCompressJobs::volumesRefused()
{
    const QString folder = fresh(QStringLiteral("vol-refused"));
    QVERIFY(writeFile(folder + QStringLiteral("/x.7z.001"), "someone's volume"));
    CompressParams job = treeJob(folder + QStringLiteral("/x.7z"), 0);
    job.volumeSize = 4096;
    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    QVERIFY(runJob(worker, responder, job));
    QVERIFY(worker.hasFailed());
    QCOMPARE(responder.errorTexts(), QStringList{FileArchive::errorText(14).arg(folder + QStringLiteral("/x.7z.001"))});
    QCOMPARE(folderEntries(folder), QStringList{"x.7z.001"});

    // An update of an existing archive with a volume size: refused before anything is written.
    const QString archive = folder + QStringLiteral("/u.7z");
    // The second argument is the working folder, so 7z stores the name "d/a.txt", just as a job
    // with src as base folder would.
    QCOMPARE(shell(QStringLiteral("7z a -bd '%1' d/a.txt >/dev/null").arg(archive), src), 0);
    const QByteArray before = hashOf(archive);
    CompressParams update = treeJob(archive, 0);
    update.volumeSize = 4096;
    FileArchive updater(&progress);
    ScriptedResponder updateResponder;
    QVERIFY(runJob(updater, updateResponder, update));
    QVERIFY(updater.hasFailed());
    QCOMPARE(updateResponder.errorTexts(), QStringList{FileArchive::errorText(14).arg(archive)});
    QCOMPARE(hashOf(archive), before);
    // The extra parentheses are needed where a list has more than one element: the preprocessor
    // splits macro arguments at commas and doesn't regard braces as grouping.
    QCOMPARE(folderEntries(folder), (QStringList{"u.7z", "x.7z.001"}));
}

// Three formats with seven operations each give 21 rows, named like "a.zip rename".
void TestCompressJobs::updates_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("operation");
    for (const auto &row : {qMakePair(0, QStringLiteral("a.7z")), qMakePair(6, QStringLiteral("a.zip")),
                            qMakePair(3, QStringLiteral("a.tar"))}) {
        for (const char *operation :
             {"add", "replace0", "replace1", "delete", "deleteFolder", "rename", "replaceAfterDelete"})
            QTest::newRow(qPrintable(row.second + QLatin1Char(' ') + QLatin1String(operation)))
                << row.first << row.second << QString::fromLatin1(operation);
    }
}

// The archive holds a, a/b, a/b/x.txt, a/bx.txt, k0.txt, k1.txt and k2.txt, folders included.
void TestCompressJobs::updates()
{
    QFETCH(int, format);
    QFETCH(QString, name);
    QFETCH(QString, operation);
    const QString folder = fresh(QStringLiteral("update"));
    const QString base = folder + QStringLiteral("/base");
    QVERIFY(writeFile(base + QStringLiteral("/a/b/x.txt"), "x in b"));
    QVERIFY(writeFile(base + QStringLiteral("/a/bx.txt"), "bx"));
    // The three files differ in size, 500, 501 and 502 bytes, and in their random content, so an
    // entry that received the data of its neighbour is noticed.
    for (int i = 0; i < 3; ++i)
        QVERIFY(writeFile(base + QStringLiteral("/k%1.txt").arg(i), randomBytes(500 + i, quint32(i + 9))));
    const QString archive = folder + QLatin1Char('/') + name;
    const QString type = format == 0 ? QStringLiteral("7z") : format == 6 ? QStringLiteral("zip") : QStringLiteral("tar");
    QCOMPARE(shell(QStringLiteral("7z a -bd -t%1 '%2' a k0.txt k1.txt k2.txt >/dev/null")
                       .arg(type, archive),
                   base),
             0);
    // The update puts a new file in the archive's place. The mode 0640 is set here so that the
    // last line of the test can tell whether it was carried over.
    QVERIFY(::chmod(QFile::encodeName(archive).constData(), 0640) == 0);
    // For "a.7z" this is "a_tmp1.7z", the name an update would take first for its temporary copy,
    // as unwritableArchiveFolder() shows. With the name taken by somebody's file, the job has to
    // choose another one and leave this file's content alone.
    const QString otherTemp = folder + QStringLiteral("/a_tmp1.") + QFileInfo(name).suffix();
    QVERIFY(writeFile(otherTemp, "not ours"));

    FileArchive lister(nullptr);
    QVERIFY(lister.openArchive(archive));
    const QList<ArchiveItemInfo> listed = lister.itemList();
    const QStringList before = sltPaths(sevenZipSlt(archive));
    // The program's own list and that of 7z must have the same number of entries, since the test
    // goes on to use the indexes of one with the names of the other.
    QCOMPARE(before.size(), listed.size());

    CompressParams job;
    job.archivePath = archive;
    job.formatIndex = format;
    job.level = format == 3 ? 0 : 5;
    job.methodIndex = format == 6 ? 4 : 0;
    job.baseFolder = base;
    QStringList expected = before;
    QMap<QString, QByteArray> expectedData;
    // Only files get an expected content. Folder entries are covered by the comparison of paths.
    for (const QString &path : before)
        if (QFileInfo(base + QLatin1Char('/') + path).isFile())
            expectedData.insert(path, readFile(base + QLatin1Char('/') + path));
    // Gives the index an entry has in the archive as it was before the job, or -1 when the name
    // isn't listed. Jobs take their indexes in this numbering even if entries before the one meant
    // are removed by the same job.
    const auto indexOf = [&](const QString &path) {
        for (const ArchiveItemInfo &item : listed)
            if (item.path == path)
                return item.index;
        return -1;
    };
    if (operation == QLatin1String("add")) {
        QVERIFY(writeFile(base + QStringLiteral("/new.txt"), "new"));
        job.sources = QStringList{base + QStringLiteral("/new.txt")};
        expected << QStringLiteral("new.txt");
        expectedData.insert(QStringLiteral("new.txt"), "new");
    } else if (operation.startsWith(QLatin1String("replace")) && operation != QLatin1String("replaceAfterDelete")) {
        // "replace0" and "replace1" differ in the update mode: 0 replaces both entries, 1 replaces
        // an entry just when the file is newer. The list of paths stays the same in both, as a
        // replaced entry must not appear a second time.
        const int mode = operation.endsWith(QLatin1Char('1')) ? 1 : 0;
        job.updateMode = mode;
        job.addIntoFolder = true;
        // k0 changes (newer); k1 stays as it was, so in mode 1 its entry is kept as it is.
        QVERIFY(writeFile(base + QStringLiteral("/k0.txt"), "changed k0"));
        // The time is set an hour ahead because archive and file were made moments ago. Zip keeps
        // times in steps of two seconds in its basic field, so without the shift k0 might not
        // count as newer and mode 1 would keep its old entry.
        QVERIFY(setTime(base + QStringLiteral("/k0.txt"), QDateTime::currentSecsSinceEpoch() + 3600, 0));
        job.sources = QStringList{base + QStringLiteral("/k0.txt"), base + QStringLiteral("/k1.txt")};
        expectedData.insert(QStringLiteral("k0.txt"), "changed k0");
    } else if (operation == QLatin1String("delete")) {
        // The indexes come unsorted and 5 comes twice, and still just two entries may go. The
        // names are looked up by the same positions in the earlier listing. Neither position may
        // be a folder with entries below it, as those would be deleted too and the expected list
        // doesn't account for them.
        job.deleteIndexes = {5, 2, 5};
        QVERIFY(before.size() > 5);
        const QString second = before.at(2), fifth = before.at(5);
        expected.removeAll(second);
        expected.removeAll(fifth);
        expectedData.remove(second);
        expectedData.remove(fifth);
    } else if (operation == QLatin1String("deleteFolder")) {
        // A folder row takes the entries below it, and only those (a/bx.txt stays).
        job.deleteIndexes = {indexOf(QStringLiteral("a/b"))};
        QVERIFY(job.deleteIndexes.first() >= 0);
        expected.removeAll(QStringLiteral("a/b"));
        expected.removeAll(QStringLiteral("a/b/x.txt"));
        expectedData.remove(QStringLiteral("a/b/x.txt"));
    } else if (operation == QLatin1String("rename")) {
        int folderIndex = indexOf(QStringLiteral("a/b"));
        QVERIFY(folderIndex >= 0);
        job.renameIndex = folderIndex;
        // The new name is the last part of the path alone; the parent "a" stays, and what lies
        // below the folder moves along. "a/b" is three characters long, so mid(3) turns
        // "a/b/x.txt" into "a/c" + "/x.txt". The entry "a/bx.txt" doesn't match, because the
        // prefix is compared with its slash.
        job.newName = QStringLiteral("c");
        for (QString &path : expected)
            if (path == QLatin1String("a/b") || path.startsWith(QLatin1String("a/b/")))
                path = QStringLiteral("a/c") + path.mid(3);
        // take() removes the content from under the old name and returns it, so the map doesn't go
        // on asking for "a/b/x.txt".
        expectedData.insert(QStringLiteral("a/c/x.txt"), expectedData.take(QStringLiteral("a/b/x.txt")));
    } else {
        // Delete the two entries before k2, then replace k2: the replaced entry is k2's.
        job.deleteIndexes = {indexOf(QStringLiteral("k0.txt")), indexOf(QStringLiteral("k1.txt"))};
        // Removing two entries lowers the place of k2 in the new archive by two. Code that mixed
        // up old and new places would replace the wrong entry or read the wrong data, which the
        // comparison of contents then shows.
        job.addIntoFolder = true;
        QVERIFY(writeFile(base + QStringLiteral("/k2.txt"), "changed k2"));
        job.sources = QStringList{base + QStringLiteral("/k2.txt")};
        expected.removeAll(QStringLiteral("k0.txt"));
        expected.removeAll(QStringLiteral("k1.txt"));
        expectedData.remove(QStringLiteral("k0.txt"));
        expectedData.remove(QStringLiteral("k1.txt"));
        expectedData.insert(QStringLiteral("k2.txt"), "changed k2");
    }
    // Keeps the properties of k1 as they are before the job. The first section() cuts off all up
    // to k1's path, the second stops at the blank line that ends the entry.
    QByteArray k1Entry;
    if (operation == QLatin1String("replace1"))
        k1Entry = sevenZipSlt(archive).section(QStringLiteral("Path = k1.txt"), 1, 1).section(QStringLiteral("\n\n"), 0, 0).toUtf8();

    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    QVERIFY(runJob(worker, responder, job));
    QCOMPARE(responder.errorTexts(), QStringList());
    QVERIFY(!worker.hasFailed());
    QCOMPARE(run(QStringLiteral("7z"), {QStringLiteral("t"), archive}), 0);
    QStringList after = sltPaths(sevenZipSlt(archive));
    QStringList sortedExpected = expected;
    sortedExpected.sort();
    // Both lists are sorted, as an update may put new or replaced entries at another place. Names
    // lost, doubled or added still make them differ.
    after.sort();
    QCOMPARE(after, sortedExpected);
    if (operation == QLatin1String("replace1")) {
        const QByteArray k1After =
            sevenZipSlt(archive).section(QStringLiteral("Path = k1.txt"), 1, 1).section(QStringLiteral("\n\n"), 0, 0).toUtf8();
        // The same entry, moved only because the entry before it changed.
        const QRegularExpression offset(QStringLiteral("^Offset = "));
        // k0 shrinks from 500 bytes to the 10 of "changed k0", so the data of k1 begins earlier in
        // a zip. The "Offset" lines are taken out of both lists; any other property, such as time,
        // size or checksum, has to be equal.
        QStringList kept = QString::fromUtf8(k1After).split(QLatin1Char('\n'));
        QStringList old = QString::fromUtf8(k1Entry).split(QLatin1Char('\n'));
        kept.erase(std::remove_if(kept.begin(), kept.end(), [&](const QString &l) { return offset.match(l).hasMatch(); }), kept.end());
        old.erase(std::remove_if(old.begin(), old.end(), [&](const QString &l) { return offset.match(l).hasMatch(); }), old.end());
        QCOMPARE(kept, old);
    }
    const QString out = fresh(QStringLiteral("update-out"));
    QCOMPARE(run(QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-o") + out, archive}), 0);
    for (auto it = expectedData.cbegin(); it != expectedData.cend(); ++it)
        QCOMPARE(readFile(out + QLatin1Char('/') + it.key()), it.value());
    // The folder may hold the foreign temporary file, the archive and the sources; any temporary
    // copy or backup of the job's own would show up here.
    QStringList remaining{QFileInfo(otherTemp).fileName(), name, QStringLiteral("base")};
    remaining.sort();
    QCOMPARE(folderEntries(folder), remaining);
    QCOMPARE(readFile(otherTemp), QByteArray("not ours"));
    QCOMPARE(modeOf(archive), 0640);
}

// The flag tells whether the user gets a message. A cancelled job counts as failed but shows none,
// since the user asked for it.
void TestCompressJobs::failedUpdateChangesNothing_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<bool>("textShown");
    QTest::newRow("cancel during the write") << "cancel" << false;
    QTest::newRow("UpdateItems refuses (zip, LZMA2)") << "notimpl" << true;
    QTest::newRow("temporary file cannot be made") << "immutable" << true;
    QTest::newRow("second rename refused") << "rename" << true;
}

void TestCompressJobs::failedUpdateChangesNothing()
{
    QFETCH(QString, cause);
    QFETCH(bool, textShown);
    const QString folder = fresh(QStringLiteral("failed-") + cause);
    // The row that needs a refusal from the handler uses a zip with method 0, LZMA2; the other
    // rows use a 7z, for which the same method is valid.
    const QString ext = cause == QLatin1String("notimpl") ? QStringLiteral("zip") : QStringLiteral("7z");
    const QString archive = folder + QStringLiteral("/a.") + ext;
    QCOMPARE(shell(QStringLiteral("7z a -bd -t%1 '%2' d/a.txt d/exec.sh >/dev/null").arg(ext, archive), src), 0);
    const QByteArray before = hashOf(archive);
    CompressParams job = treeJob(archive, ext == QLatin1String("zip") ? 6 : 0, 5, ext == QLatin1String("zip") ? 0 : 0);
    job.sources = QStringList{src + QStringLiteral("/d/sub")};
    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    // An immutable folder refuses new files even to root, whom a mode without write bits would not
    // stop.
    if (cause == QLatin1String("immutable"))
        QCOMPARE(run(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}), 0);
    if (cause == QLatin1String("rename")) {
        CommitFileFunctions hook;
        // Refuses just the step that moves the temporary copy onto the archive, such as
        // "a_tmp1.7z" to "a.7z". Other moves are carried out for real, so the job can still put
        // things back where they were.
        hook.replaceFile = [archive](const QString &from, const QString &to) {
            if (to == archive && from.contains(QLatin1String("_tmp")))
                return false;
            return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
        };
        setCommitFileFunctions(hook);
    }
    // The result is kept and checked later, not on the spot: a failing QVERIFY returns from the
    // test, and the folder would stay immutable and could not be removed.
    bool ran = false;
    if (cause == QLatin1String("cancel")) {
        // Pause at the first progress report, then cancel.
        progress.pause = true;
        ran = runJob(worker, responder, job, [&] {
            QVERIFY(WorkerRunner::spinUntil([&] { return progress.total > 0 || progress.completed > 0; }, 30000));
            progress.cancel = true;
        });
    } else {
        ran = runJob(worker, responder, job);
    }
    if (cause == QLatin1String("immutable"))
        run(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
    QVERIFY(ran);
    QVERIFY(worker.hasFailed());
    QCOMPARE(!responder.errorTexts().isEmpty(), textShown);
    QCOMPARE(hashOf(archive), before);
    // The archive must be alone again, with its temporary copy and backup removed.
    QCOMPARE(folderEntries(folder), QStringList{QFileInfo(archive).fileName()});
}

// A write failure: the job driver in a child whose file-size limit the new archive exceeds.
void TestCompressJobs::writeFailureInChild()
{
    // The limit would hold for the test program too if it were set here, and raising it again may
    // not be allowed, hence the child process.
    const QString folder = fresh(QStringLiteral("fsize"));
    const QString archive = folder + QStringLiteral("/a.7z");
    QCOMPARE(shell(QStringLiteral("7z a -bd -mx0 '%1' d/a.txt >/dev/null").arg(archive), src), 0);
    const QByteArray before = hashOf(archive);
    const QString big = folder + QStringLiteral("/../fsize-big.bin");
    // At level 0 the data is stored, so the new archive needs at least these 300000 bytes and runs
    // into the limit of 100000 on the way.
    QVERIFY(writeFile(big, randomBytes(300000, 5)));
    const QString driver = QCoreApplication::applicationDirPath() + QStringLiteral("/jobdriver");
    QByteArray output;
    const int code = run(QStringLiteral("prlimit"),
                         {QStringLiteral("--fsize=100000"), driver, QStringLiteral("compress"), QStringLiteral("--direct"),
                          QStringLiteral("--archive"), archive, QStringLiteral("--format"), QStringLiteral("0"),
                          QStringLiteral("--level"), QStringLiteral("0"), QStringLiteral("--base-folder"),
                          QFileInfo(big).path(), QFileInfo(big).absoluteFilePath()},
                         QString(), &output);
    // Crossing the limit raises SIGXFSZ, which ends a process by default. Exit code 1 together
    // with an "error: " line shows that the driver lived on, saw the failed write and reported it.
    QCOMPARE(code, 1);
    QVERIFY2(output.contains("error: "), output.constData());
    QCOMPARE(hashOf(archive), before);
    QCOMPARE(folderEntries(folder), QStringList{"a.7z"});
}

// Here the new archive is in place and just the removal of the backup fails. The user is told
// which file was left, with message 8, but the update itself counts: the added entry has to be in
// the archive.
void TestCompressJobs::backupRemovalRefused()
{
    const QString folder = fresh(QStringLiteral("backup"));
    const QString archive = folder + QStringLiteral("/a.7z");
    QCOMPARE(shell(QStringLiteral("7z a -bd '%1' d/a.txt >/dev/null").arg(archive), src), 0);
    CommitFileFunctions hook;
    // Refuses every removal, whichever path is asked for; nothing else in this job should need one
    // to succeed.
    hook.removePath = [](const QString &, bool) { return false; };
    setCommitFileFunctions(hook);
    CompressParams job = treeJob(archive, 0);
    job.sources = QStringList{src + QStringLiteral("/d/exec.sh")};
    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    QVERIFY(runJob(worker, responder, job));
    QCOMPARE(responder.errorTexts(), QStringList{FileArchive::errorText(8).arg(folder + QStringLiteral("/a_backup1.7z"))});
    QVERIFY(sltPaths(sevenZipSlt(archive)).contains(QStringLiteral("d/exec.sh")));
}

// The steps follow from the files left. After the backup the old archive is still under its own
// name, next to its backup and the finished temporary copy. After the rename the temporary copy
// has become the archive, so its name is gone and the backup remains.
void TestCompressJobs::killedBetweenCommitSteps_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("newArchive");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("after the backup")
        << "backup" << false << QStringList{"a.7z", "a_backup1.7z", "a_tmp1.7z"};
    QTest::newRow("after the rename") << "replaced" << true << QStringList{"a.7z", "a_backup1.7z"};
}

// An update whose process dies between two steps of its commit, as in a crash: the archive's name
// holds the whole old archive or the whole new one, never nothing.
void TestCompressJobs::killedBetweenCommitSteps()
{
    QFETCH(QString, step);
    QFETCH(bool, newArchive);
    QFETCH(QStringList, left);
    const QString folder = fresh(QStringLiteral("killed"));
    const QString archive = folder + QStringLiteral("/a.7z");
    QCOMPARE(shell(QStringLiteral("7z a -bd '%1' d/a.txt >/dev/null").arg(archive), src), 0);
    const QByteArray before = readFile(archive);
    const QString driver = QCoreApplication::applicationDirPath() + QStringLiteral("/jobdriver");
    QProcess child;
    child.start(driver,
                {QStringLiteral("compress"), QStringLiteral("--direct"), QStringLiteral("--archive"), archive,
                 QStringLiteral("--format"), QStringLiteral("0"), QStringLiteral("--base-folder"), src,
                 QStringLiteral("--die-after-commit-step"), step, src + QStringLiteral("/d/exec.sh")});
    QVERIFY(child.waitForFinished(60000));
    // The driver has to end by a signal. A normal exit would give it the chance to tidy up, and
    // the list of files would then say nothing about a crash.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(folderEntries(folder), left);
    if (!newArchive) {
        QVERIFY(readFile(archive) == before);
        QVERIFY(readFile(folder + QStringLiteral("/a_backup1.7z")) == before);
        return;
    }
    QCOMPARE(shell(QStringLiteral("7z t -bd '%1' >/dev/null").arg(archive)), 0);
    QCOMPARE(sltPaths(sevenZipSlt(archive)), (QStringList{"d/a.txt", "d/exec.sh"}));
    QVERIFY(readFile(folder + QStringLiteral("/a_backup1.7z")) == before);
}

void TestCompressJobs::recreateSingleStream_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("name");
    QTest::newRow("gz") << 2 << "x.gz";
    QTest::newRow("tar.gz") << 10 << "x.tar.gz";
}

// An existing gz or tar.gz is not updated entry by entry but written anew from the sources. The
// archive made first holds exec.sh; afterwards the gz has to contain a.txt and the tar.gz exactly
// the source tree.
void TestCompressJobs::recreateSingleStream()
{
    QFETCH(int, format);
    QFETCH(QString, name);
    const QString folder = fresh(QStringLiteral("recreate"));
    const QString archive = folder + QLatin1Char('/') + name;
    if (format == 2)
        QCOMPARE(shell(QStringLiteral("gzip -c d/exec.sh > '%1'").arg(archive), src), 0);
    else
        QCOMPARE(shell(QStringLiteral("tar czf '%1' d/exec.sh").arg(archive), src), 0);
    CompressParams job = treeJob(archive, format, 5, 4);
    if (format == 2)
        job.sources = QStringList{src + QStringLiteral("/d/a.txt")};
    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    QVERIFY(runJob(worker, responder, job));
    QCOMPARE(responder.errorTexts(), QStringList());
    QVERIFY(!worker.hasFailed());
    QCOMPARE(folderEntries(folder), QStringList{name});
    const QString out = fresh(QStringLiteral("recreate-out"));
    if (format == 2) {
        QCOMPARE(shell(QStringLiteral("gzip -dc '%1' > '%2/a.txt'").arg(archive, out)), 0);
        QCOMPARE(readFile(out + QStringLiteral("/a.txt")), readFile(src + QStringLiteral("/d/a.txt")));
    } else {
        QCOMPARE(shell(QStringLiteral("tar -C '%1' -xzf '%2'").arg(out, archive)), 0);
        QCOMPARE(contents(out, true), contents(src, true));
    }

    // A failed run leaves the old archive byte-identical.
    const QByteArray before = hashOf(archive);
    // The cancel is set before the job starts, so it ends at its first look at the progress. The
    // archive from the successful run is the old one that must survive.
    CProgressInfo cancelled;
    cancelled.cancel = true;
    FileArchive failing(&cancelled);
    ScriptedResponder failingResponder;
    QVERIFY(runJob(failing, failingResponder, job));
    QVERIFY(failing.hasFailed());
    QCOMPARE(hashOf(archive), before);
    QCOMPARE(folderEntries(folder), QStringList{name});
}

// A tar.gz is built by way of a tar, and "x.tar" would be the obvious name for it. That name
// belongs to a file of the user here, which must come through unchanged, and no other intermediate
// file may remain.
void TestCompressJobs::compoundBesideUserTar()
{
    const QString folder = fresh(QStringLiteral("usertar"));
    QVERIFY(writeFile(folder + QStringLiteral("/x.tar"), "the user's tar"));
    const QByteArray before = hashOf(folder + QStringLiteral("/x.tar"));
    CompressParams job = treeJob(folder + QStringLiteral("/x.tar.gz"), 10, 5, 4);
    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    QVERIFY(runJob(worker, responder, job));
    QVERIFY(!worker.hasFailed());
    QCOMPARE(hashOf(folder + QStringLiteral("/x.tar")), before);
    QCOMPARE(folderEntries(folder), (QStringList{"x.tar", "x.tar.gz"}));
    QCOMPARE(run(QStringLiteral("gzip"), {QStringLiteral("-t"), folder + QStringLiteral("/x.tar.gz")}), 0);

    // A cancelled first stage writes no outer archive and leaves no intermediate tar.
    CProgressInfo cancelled;
    cancelled.cancel = true;
    FileArchive failing(&cancelled);
    ScriptedResponder failingResponder;
    CompressParams second = treeJob(folder + QStringLiteral("/y.tar.xz"), 8, 5, 0);
    QVERIFY(runJob(failing, failingResponder, second));
    QVERIFY(failing.hasFailed());
    QCOMPARE(folderEntries(folder), (QStringList{"x.tar", "x.tar.gz"}));
}

// A gz holds a single stream, so two sources can't be packed into one. The job has to say so and
// must leave no file, not one with just the first source.
void TestCompressJobs::singleStreamTwoSources()
{
    const QString folder = fresh(QStringLiteral("two"));
    CompressParams job = treeJob(folder + QStringLiteral("/two.gz"), 2, 5, 4);
    job.sources = QStringList{src + QStringLiteral("/d/a.txt"), src + QStringLiteral("/d/exec.sh")};
    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    QVERIFY(runJob(worker, responder, job));
    QVERIFY(worker.hasFailed());
    QVERIFY(!responder.errorTexts().isEmpty());
    QCOMPARE(folderEntries(folder), QStringList());
}

// The archive is reached through a link in another folder. Renaming the new copy over the link
// would turn the link into a file and leave the real archive outdated. So the link must still be a
// link, the target must have the new entry and its old mode, and both folders must be free of
// leftovers.
void TestCompressJobs::updateThroughLink()
{
    const QString folder = fresh(QStringLiteral("link"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/store")));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/home")));
    const QString target = folder + QStringLiteral("/store/a.7z");
    const QString link = folder + QStringLiteral("/home/a.7z");
    QCOMPARE(shell(QStringLiteral("7z a -bd '%1' d/a.txt >/dev/null").arg(target), src), 0);
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0600), 0);
    QVERIFY(QFile::link(target, link));
    CompressParams job = treeJob(link, 0);
    job.sources = QStringList{src + QStringLiteral("/d/exec.sh")};
    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    QVERIFY(runJob(worker, responder, job));
    QCOMPARE(responder.errorTexts(), QStringList());
    QVERIFY(!worker.hasFailed());
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(sltPaths(sevenZipSlt(link)), (QStringList{"d/a.txt", "d/exec.sh"}));
    QCOMPARE(modeOf(target), 0600);
    QCOMPARE(folderEntries(folder + QStringLiteral("/home")), QStringList{"a.7z"});
    QCOMPARE(folderEntries(folder + QStringLiteral("/store")), QStringList{"a.7z"});
}

// Zip allows an entry without a name, and Python can write one. Adding a file copies the old
// entries over, and the nameless one has to keep its data and its empty name.
void TestCompressJobs::emptyNameEntrySurvivesAdd()
{
    const QString folder = fresh(QStringLiteral("emptyname"));
    const QString archive = folder + QStringLiteral("/e.zip");
    QCOMPARE(run(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import zipfile,sys\nwith zipfile.ZipFile(sys.argv[1],'w') as z:\n"
                                 "  z.writestr(zipfile.ZipInfo(''), 'nameless')\n  z.writestr('kept.txt', 'kept')\n"),
                  archive}),
             0);
    CompressParams job = treeJob(archive, 6, 5, 4);
    job.sources = QStringList{src + QStringLiteral("/d/a.txt")};
    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    QVERIFY(runJob(worker, responder, job));
    QCOMPARE(responder.errorTexts(), QStringList());
    QVERIFY(!worker.hasFailed());
    QByteArray output;
    QCOMPARE(run(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1])\n"
                                 "print(sorted(repr(n) for n in z.namelist()))\nprint(z.read(''))"),
                  archive},
                 QString(), &output),
             0);
    // The script prints each name through repr(), which makes an empty name visible as a pair of
    // quotes.
    QVERIFY2(output.contains("''") && output.contains("'kept.txt'") && output.contains("'d/a.txt'") &&
                 output.contains("b'nameless'"),
             output.constData());
}

// A target name held by something that is not an archive is never touched.
void TestCompressJobs::textFileAsTarget()
{
    // A file with the right suffix but other content must not be taken for an archive to update,
    // nor be overwritten as if the name were free.
    const QString folder = fresh(QStringLiteral("textfile"));
    const QString archive = folder + QStringLiteral("/x.7z");
    QVERIFY(writeFile(archive, "a text file, not an archive\n"));
    CompressParams job = treeJob(archive, 0);
    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    QVERIFY(runJob(worker, responder, job));
    QVERIFY(worker.hasFailed());
    QCOMPARE(responder.errorTexts(), QStringList{FileArchive::errorText(5)});
    QCOMPARE(readFile(archive), QByteArray("a text file, not an archive\n"));
    QCOMPARE(folderEntries(folder), QStringList{"x.7z"});
}

// The job driver as nobody, without anyone to answer, at a source folder it cannot read: the
// question counts as cancel, the job fails and nothing is written.
void TestCompressJobs::unreadableSourceAsNobody()
{
    // A folder of its own is needed: QTemporaryDir gives its folder to the owner alone, so user
    // 65534 could not enter "work". The mode 0755 set below lets that user in.
    QTemporaryDir shared;
    QVERIFY(shared.isValid());
    QCOMPARE(::chmod(QFile::encodeName(shared.path()).constData(), 0755), 0);
    const QString programs = shared.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(programs));
    const QString driver = programs + QStringLiteral("/jobdriver");
    // The driver is copied because the build folder may lie where the other user has no access.
    // The codec library is linked beside the copy, just as it stands beside the original.
    QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/jobdriver"), driver));
    QCOMPARE(::chmod(QFile::encodeName(driver).constData(), 0755), 0);
    const QFileInfo codec(QCoreApplication::applicationDirPath() + QStringLiteral("/7z.so"));
    QVERIFY(QFile::link(codec.symLinkTarget(), programs + QStringLiteral("/7z.so")));
    const QString closed = shared.filePath(QStringLiteral("closed"));
    QVERIFY(writeFile(closed + QStringLiteral("/secret.txt"), "root's"));
    // With mode 0700 the folder is closed to all but its owner. The output folder below is open to
    // everyone, so the failure can come from the source and not from the place of the archive.
    QCOMPARE(::chmod(QFile::encodeName(closed).constData(), 0700), 0);
    const QString out = shared.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    QCOMPARE(::chmod(QFile::encodeName(out).constData(), 0777), 0);
    const QString home = shared.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    QCOMPARE(::chmod(QFile::encodeName(home).constData(), 0777), 0);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child would otherwise inherit the home of the user who runs the test, where it may
    // neither read nor write its settings.
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // User and group are changed together and the extra groups are dropped, since a group kept
    // from the caller could still open paths that are closed to the new user.
    child.start(QStringLiteral("setpriv"),
                QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", driver, "compress", "--direct",
                            "--archive", out + QStringLiteral("/a.7z"), "--base-folder", shared.path(), closed});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitCode() == 1, output.constData());
    QVERIFY2(output.contains("cannot access: " + QFile::encodeName(closed)), output.constData());
    QCOMPARE(folderEntries(out), QStringList());
}

void TestCompressJobs::hiddenItems_data()
{
    QTest::addColumn<bool>("hiddenToo");
    QTest::newRow("hidden items off") << false;
    QTest::newRow("hidden items on") << true;
}

// The setting decides whether the walk takes dot entries. With it off, ".hid" goes together with
// the file "x" inside it, although "x" has no dot of its own; the empty folder is kept in both
// rows.
void TestCompressJobs::hiddenItems()
{
    QFETCH(bool, hiddenToo);
    const QString folder = fresh(QStringLiteral("hidden"));
    const QString base = folder + QStringLiteral("/h");
    QVERIFY(writeFile(base + QStringLiteral("/.hid/x"), "x"));
    QVERIFY(writeFile(base + QStringLiteral("/.dot"), "dot"));
    QVERIFY(writeFile(base + QStringLiteral("/seen.txt"), "seen"));
    QVERIFY(QDir().mkpath(base + QStringLiteral("/empty")));
    writeBoolSetting(QStringLiteral("ArchiveHiddenItems"), hiddenToo);
    CompressParams job;
    job.archivePath = folder + QStringLiteral("/h.7z");
    job.baseFolder = folder;
    job.sources = QStringList{base};
    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    QVERIFY(runJob(worker, responder, job));
    QVERIFY(!worker.hasFailed());
    QStringList paths = sltPaths(sevenZipSlt(job.archivePath));
    paths.sort();
    QStringList expected{"h", "h/empty", "h/seen.txt"};
    if (hiddenToo)
        expected << "h/.dot" << "h/.hid" << "h/.hid/x";
    expected.sort();
    QCOMPARE(paths, expected);
}

void TestCompressJobs::walkReportsEvery300()
{
    const QString folder = fresh(QStringLiteral("walk"));
    const QString base = folder + QStringLiteral("/many");
    QVERIFY(QDir().mkpath(base));
    // The names f000 to f648 are 649 files, and with the folder itself the job meets 650 paths. A
    // third report would need 900.
    for (int i = 0; i < 649; ++i)
        QVERIFY(writeFile(base + QStringLiteral("/f%1").arg(i, 3, 10, QLatin1Char('0')), QByteArray()));
    QStringList seen;
    // The hook holds a reference to a local list and is called while the job runs, so it is taken
    // out again right after the job. If a check returns earlier, init() removes it before the next
    // test.
    setFolderWalkHook([&seen](const QString &path) { seen << path; });
    CompressParams job;
    job.archivePath = folder + QStringLiteral("/many.tar");
    job.formatIndex = 3;
    job.level = 0;
    job.baseFolder = folder;
    job.sources = QStringList{base};
    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    QVERIFY(runJob(worker, responder, job));
    setFolderWalkHook({});
    QVERIFY(!worker.hasFailed());
    // The source itself is the first of 650 paths: the 300th and 600th come from the walk.
    QCOMPARE(seen.size(), 2);
    for (const QString &path : seen)
        QVERIFY(path.startsWith(base + QLatin1Char('/')));
}

// Opening a pipe for reading waits until someone writes to it, so the job has to recognise it by
// its type and must not open it as a file. The one message expected, number 9, names the pipe.
void TestCompressJobs::fifoSourceLeftOut()
{
    const QString folder = fresh(QStringLiteral("fifo"));
    const QString fifo = folder + QStringLiteral("/pipe");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(writeFile(folder + QStringLiteral("/plain.txt"), "plain"));
    CompressParams job;
    job.archivePath = folder + QStringLiteral("/f.7z");
    job.baseFolder = folder;
    job.sources = QStringList{fifo, folder + QStringLiteral("/plain.txt")};
    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    QVERIFY(runJob(worker, responder, job));
    QVERIFY(worker.hasFailed());
    QCOMPARE(responder.errorTexts(), QStringList{FileArchive::errorText(9).arg(fifo)});
    // A job that cannot take every source fails before it writes: no archive of the rest.
    QVERIFY(!QFileInfo::exists(job.archivePath));
}

// A source folder the job cannot list: "as administrator" lists it through the administrator
// program and its entries reach the archive; retry lists it once it opened; skip and cancel end the
// job with nothing written.
void TestCompressJobs::unlistableSourceFolder_data()
{
    // The answer travels as an int, since a test column needs a type known to Qt's meta-type
    // system, and is turned back into an Answer in the test.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("written");
    QTest::newRow("as administrator") << int(Answer::RetryAsAdministrator) << true;
    QTest::newRow("retry") << int(Answer::Retry) << true;
    QTest::newRow("skip") << int(Answer::Skip) << false;
    QTest::newRow("cancel") << int(Answer::Close) << false;
}

void TestCompressJobs::unlistableSourceFolder()
{
    QFETCH(int, answer);
    QFETCH(bool, written);
    if (::geteuid() != 0)
        QSKIP("the administrator program starts without a prompt only for root, as CI runs");
    const bool elevated = Answer(answer) == Answer::RetryAsAdministrator;
    if (elevated) {
        // The administrator program of an earlier row may need a moment to let go of its port, so
        // the test waits for it to be free before it starts the next one.
        QVERIFY2(WorkerRunner::spinUntil(administratorPortFree, 30000), "port 1024 stays taken");
        // Started from this thread, so that it keeps the rights the job thread gives up.
        QVERIFY(startAdministratorHelper());
    }
    const QString folder = fresh(QStringLiteral("unlistable"));
    const QString closed = folder + QStringLiteral("/closed");
    QVERIFY(writeFile(closed + QStringLiteral("/top.txt"), "top"));
    QVERIFY(writeFile(closed + QStringLiteral("/inner/deep.txt"), "deep"));
    QVERIFY(QDir().mkpath(closed + QStringLiteral("/empty")));
    // The mode is taken away last, once the files are inside. The tree has an inner folder and an
    // empty one, so that listing the top level alone would not be enough.
    QCOMPARE(::chmod(QFile::encodeName(closed).constData(), 0), 0);
    const QString out = fresh(QStringLiteral("unlistable-out"));

    ScriptedResponder responder;
    // The test plays the user who mends the cause and then presses retry: just for that answer the
    // folder is opened. For "as administrator" it stays closed, so the entries can reach the
    // archive only through the administrator program.
    responder.expect(Answer(answer), [&] {
        if (Answer(answer) == Answer::Retry)
            ::chmod(QFile::encodeName(closed).constData(), 0700);
    });
    FileArchive worker(nullptr);
    CompressParams job;
    job.archivePath = out + QStringLiteral("/a.7z");
    job.formatIndex = 0;
    job.level = 5;
    job.methodIndex = 1;
    job.baseFolder = folder;
    job.sources = QStringList{closed};
    // runJob() isn't used here because the rights have to be dropped inside the job's thread,
    // right before the compression. Dropping them in the test's own thread would last for the rest
    // of the program.
    worker.setCompressParams(job);
    responder.attach(&worker);
    bool dropped = false;
    {
        WorkerRunner runner(&worker, &responder);
        QVERIFY(runner.runInWorker([&] {
            dropped = dropReadPastModesInThisThread();
            // If the rights could not be dropped, root would list the folder without a question.
            // The job is then not run at all, and the check of "dropped" below names the real
            // cause.
            if (dropped)
                worker.compress(worker.compressParams());
        }, 120000));
    }
    ::chmod(QFile::encodeName(closed).constData(), 0700);
    if (elevated)
        stopAdministratorHelper();
    QVERIFY(dropped);
    QVERIFY2(responder.failures().isEmpty(), qPrintable(responder.failures().join('\n')));
    // One question for the whole folder, with its path as first argument. A second one would mean
    // that the answer did not carry over to the entries below it.
    const QList<ScriptedResponder::Call> asked = responder.calls(QStringLiteral("cannotAccessFile"));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().arguments.value(0), closed);
    if (!written) {
        QVERIFY(worker.hasFailed());
        QCOMPARE(folderEntries(out), QStringList());
        return;
    }
    QVERIFY2(!worker.hasFailed(), qPrintable(responder.errorTexts().join('\n')));
    QCOMPARE(shell(QStringLiteral("7z t a.7z >/dev/null"), out), 0);
    QStringList paths = sltPaths(sevenZipSlt(job.archivePath));
    paths.sort();
    // The base folder is the parent of "closed", so each name starts with it. The empty folder has
    // an entry of its own.
    QCOMPARE(paths, (QStringList{"closed", "closed/empty", "closed/inner", "closed/inner/deep.txt",
                                 "closed/top.txt"}));
    const QString back = fresh(QStringLiteral("unlistable-back"));
    QByteArray extracted;
    QVERIFY2(run(QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-bd"), QStringLiteral("-y"), job.archivePath},
                 back, &extracted) == 0,
             extracted.constData());
    QCOMPARE(readFile(back + QStringLiteral("/closed/top.txt")), QByteArray("top"));
    QCOMPARE(readFile(back + QStringLiteral("/closed/inner/deep.txt")), QByteArray("deep"));
}

// The archive's folder refuses the job's writes, for a new archive and for the temporary copy of
// an update: "as administrator" writes and commits through the administrator program; retry
// writes once the folder opened; skip and cancel end the job with the folder as it was.
void TestCompressJobs::unwritableArchiveFolder_data()
{
    QTest::addColumn<bool>("update");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("written");
    // Two kinds of target with four answers each give eight rows, such as "update, retry".
    for (const bool update : {false, true}) {
        const char *kind = update ? "update" : "new archive";
        QTest::addRow("%s, as administrator", kind) << update << int(Answer::RetryAsAdministrator) << true;
        QTest::addRow("%s, retry", kind) << update << int(Answer::Retry) << true;
        QTest::addRow("%s, skip", kind) << update << int(Answer::Skip) << false;
        QTest::addRow("%s, cancel", kind) << update << int(Answer::Close) << false;
    }
}

void TestCompressJobs::unwritableArchiveFolder()
{
    QFETCH(bool, update);
    QFETCH(int, answer);
    QFETCH(bool, written);
    if (::geteuid() != 0)
        QSKIP("the administrator program starts without a prompt only for root, as CI runs");
    const bool elevated = Answer(answer) == Answer::RetryAsAdministrator;
    if (elevated) {
        QVERIFY2(WorkerRunner::spinUntil(administratorPortFree, 30000), "port 1024 stays taken");
        QVERIFY(startAdministratorHelper());
    }
    const QString folder = fresh(QStringLiteral("unwritable"));
    QVERIFY(writeFile(folder + QStringLiteral("/new.txt"), "new"));
    const QString out = fresh(QStringLiteral("unwritable-out"));
    const QString archive = out + QStringLiteral("/a.7z");
    if (update) {
        // The file is packed and removed again, so the folder holds just a.7z when the job starts
        // and the list of files at the end stays simple.
        QVERIFY(writeFile(out + QStringLiteral("/old.txt"), "old"));
        QCOMPARE(shell(QStringLiteral("7z a -bd a.7z old.txt >/dev/null && rm old.txt"), out), 0);
    }
    const QByteArray before = update ? readFile(archive) : QByteArray();
    // Mode 0555 still allows the folder to be listed and entered, but no file can be created or
    // renamed in it. This binds root's job thread too, once it has given up its rights.
    QCOMPARE(::chmod(QFile::encodeName(out).constData(), 0555), 0);

    ScriptedResponder responder;
    // For "retry" the folder becomes writable when the question comes, so that the second attempt
    // can succeed. The other answers leave it as it is.
    responder.expect(Answer(answer), [&] {
        if (Answer(answer) == Answer::Retry)
            ::chmod(QFile::encodeName(out).constData(), 0755);
    });
    FileArchive worker(nullptr);
    CompressParams job;
    job.archivePath = archive;
    job.formatIndex = 0;
    job.level = 5;
    job.methodIndex = 1;
    job.baseFolder = folder;
    job.sources = QStringList{folder + QStringLiteral("/new.txt")};
    worker.setCompressParams(job);
    responder.attach(&worker);
    bool dropped = false;
    {
        WorkerRunner runner(&worker, &responder);
        QVERIFY(runner.runInWorker([&] {
            dropped = dropReadPastModesInThisThread();
            if (dropped)
                worker.compress(worker.compressParams());
            setElevatedMode(false);
        }, 120000));
    }
    ::chmod(QFile::encodeName(out).constData(), 0755);
    if (elevated)
        stopAdministratorHelper();
    QVERIFY(dropped);
    QVERIFY2(responder.failures().isEmpty(), qPrintable(responder.failures().join('\n')));
    const QList<ScriptedResponder::Call> asked = responder.calls(QStringLiteral("cannotAccessFile"));
    QCOMPARE(asked.size(), 1);
    // The question names the file that could not be created: for an update the temporary copy
    // beside the archive, for a new archive the archive itself.
    QCOMPARE(asked.first().arguments.value(0),
             update ? out + QStringLiteral("/a_tmp1.7z") : archive);
    if (!written) {
        QVERIFY(worker.hasFailed());
        // Without a write the folder has to look as before: empty for a new archive, and for an
        // update holding the old one, whose bytes are compared as well.
        QCOMPARE(folderEntries(out), update ? QStringList{"a.7z"} : QStringList());
        if (update)
            QCOMPARE(readFile(archive), before);
        return;
    }
    QVERIFY2(!worker.hasFailed(), qPrintable(responder.errorTexts().join('\n')));
    QCOMPARE(folderEntries(out), QStringList{"a.7z"});
    QCOMPARE(shell(QStringLiteral("7z t a.7z >/dev/null"), out), 0);
    QStringList paths = sltPaths(sevenZipSlt(archive));
    paths.sort();
    // An update keeps the old entry next to the added one; a new archive has the added one alone.
    QCOMPARE(paths, update ? (QStringList{"new.txt", "old.txt"}) : QStringList{"new.txt"});
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc output
// is included after it because the class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestCompressJobs)
#include "tst_compressjobs.moc"
