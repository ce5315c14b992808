// Listing and extraction through the codec library, against archives made by the outside tools and
// against what the 7z command itself lists and extracts from them.

#include "codectestdata.h"
#include "conflictchoices.h"
#include "cprogressinfo.h"
#include "filearchive.h"
#include "logwriter.h"
#include "passwordcache.h"
#include "passwordquestion.h"
#include "scriptedresponder.h"
#include "workerrunner.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace codectest;
using Answer = ScriptedResponder::Answer;

namespace {

// initTestCase installs the log handler and passwordsNeverLogged reads the log by this same test,
// so the log is looked for only when it was set up. Any value other than exactly "1", unset
// included, counts as off.
bool loggingOn()
{
    return qgetenv("TomlivarLog") == "1";
}

// One entry as `7z l -slt` prints it.
struct Listed
{
    // Taken as printed after "Path = ", with no unescaping or separator change, so it must equal
    // the item's path character for character.
    QString path;
    bool isDir = false;
    // Stays 0 when the Size line is missing or empty, because toULongLong returns 0 for text it
    // cannot read.
    quint64 size = 0;
    QString modified; // yyyy-MM-dd HH:mm:ss, local time
};

// Parses the listing as a small state machine: a Path line opens an entry, the lines after it fill
// it in, and the next Path line or the end of the output closes it. The order of the entries is
// kept, since listing() compares position by position.
QList<Listed> sevenZipListing(const QString &archive)
{
    QByteArray output;
    // -sccUTF-8 sets the charset of the command's output, which has to match the fromUtf8 below,
    // or non-ascii names would differ for no fault of the archive.
    run(QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-sccUTF-8"), archive},
        QString(), &output);
    const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'));
    QList<Listed> entries;
    bool inEntries = false;
    Listed current;
    bool open = false;
    for (const QString &line : lines) {
        // The archive's own properties come before this row of dashes and hold a Path line too.
        // Without the flag the archive itself would be taken for its first entry.
        if (line.startsWith(QLatin1String("----------"))) {
            inEntries = true;
            continue;
        }
        if (!inEntries)
            continue;
        if (line.startsWith(QLatin1String("Path = "))) {
            if (open)
                entries.append(current);
            // Starts from defaults, so that an entry without a size or time does not inherit those
            // of the entry before it.
            current = Listed();
            // "Path = " is 7 characters long; the offsets below are likewise the lengths of their
            // own prefixes.
            current.path = line.mid(7);
            open = true;
        } else if (line.startsWith(QLatin1String("Size = "))) {
            current.size = line.mid(7).toULongLong();
        } else if (line.startsWith(QLatin1String("Modified = "))) {
            // Skips the 11 characters of "Modified = " and takes 19, the length of yyyy-MM-dd
            // HH:mm:ss (10 + 1 + 8), so a fraction of a second after them is cut off.
            current.modified = line.mid(11, 19);
        } else if (line.startsWith(QLatin1String("Folder = +"))) {
            current.isDir = true;
        } else if (line.startsWith(QLatin1String("Attributes = ")) && line.mid(13, 1) == QLatin1String("D")) {
            // A second sign of a folder: either a Folder line or attributes beginning with D will
            // do, since which of the two is printed depends on the archive's format.
            current.isDir = true;
        }
    }
    // The last entry has no Path line after it to close it. With no entries at all, open is still
    // false and the list stays empty.
    if (open)
        entries.append(current);
    return entries;
}

// Both overloads build the same path|type|size|time line, so that the two listings can be compared
// as plain strings and a mismatch shows the row in readable form. An entry d/a.txt of 100 bytes
// gives "d/a.txt|file|100|" and its time; a folder d gives "d|dir|0|" and its time. A missing time
// leaves the last field empty on both sides.
QString describe(const ArchiveItemInfo &item)
{
    return QStringLiteral("%1|%2|%3|%4")
        .arg(item.path, item.isDir ? QStringLiteral("dir") : QStringLiteral("file"))
        .arg(item.isDir ? 0 : item.size)
        .arg(item.modified.isValid() ? item.modified.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString());
}

// The reference side of the comparison. Its fields and their order must change together with the
// overload above, or every row of listing() fails.
QString describe(const Listed &entry)
{
    return QStringLiteral("%1|%2|%3|%4")
        .arg(entry.path, entry.isDir ? QStringLiteral("dir") : QStringLiteral("file"))
        .arg(entry.isDir ? 0 : entry.size)
        .arg(entry.modified);
}

// Feeds the file through the hash piece by piece instead of loading it whole. A file that cannot
// be opened gives an empty array, which no real digest equals, as that has 64 hex digits.
QByteArray hashOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// Every entry below root: type, content hash, mode bits when asked, file modification second; a
// symbolic link by its target and its own modification second.
QStringList snapshot(const QString &root, bool withModes, bool withTimes = true)
{
    QStringList entries;
    // Hidden brings in the dot files and System the links whose target is missing. FollowSymlinks
    // is left out, so a link to a folder is recorded as a link and not walked into.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Relative paths make the snapshots of two different roots comparable.
        const QString relative = QDir(root).relativeFilePath(path);
        struct stat info;
        if (!lstatPath(path, info))
            continue;
        // Must come before the folder and file cases: a link is recorded by its target text,
        // whereas hashing it would read the file it points to. Its mode is left out even when
        // modes are asked for.
        if (S_ISLNK(info.st_mode)) {
            entries << relative + QStringLiteral("|link|") + QString::fromUtf8(linkTarget(path)) +
                           QLatin1Char('|') +
                           (withTimes ? QString::number(qint64(info.st_mtim.tv_sec)) : QString());
            continue;
        }
        // A folder gives just its mode, in octal (0755 becomes "755"). Its time is left out even
        // with withTimes set, so folder times are not part of any comparison made with snapshots.
        if (S_ISDIR(info.st_mode)) {
            entries << relative + QStringLiteral("|dir|") +
                           (withModes ? QString::number(info.st_mode & 0777, 8) : QString());
            continue;
        }
        entries << relative + QStringLiteral("|file|") + hashOf(path) + QLatin1Char('|') +
                       (withModes ? QString::number(info.st_mode & 0777, 8) : QString()) + QLatin1Char('|') +
                       (withTimes ? QString::number(qint64(info.st_mtim.tv_sec)) : QString());
    }
    // QDirIterator promises no order, so without the sort two equal trees could give different
    // lists.
    entries.sort();
    return entries;
}

// The reference: what `7z x` makes of the archive.
QStringList referenceSnapshot(const QString &archive, const QString &folder, bool withModes, bool withTimes)
{
    QDir().mkpath(folder);
    // -y answers 7z's own questions, as nobody is there to do it, and -o takes the folder with no
    // space between them.
    const QStringList arguments{QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-o") + folder, archive};
    // A failed run would show as an empty or short snapshot, which is why extraction() insists
    // that the reference is not empty.
    run(QStringLiteral("7z"), arguments);
    return snapshot(folder, withModes, withTimes);
}

} // namespace

// A first volume and the volumes after it; any other file alone.
QStringList withVolumes(const QString &first)
{
    if (!first.endsWith(QLatin1String(".001")))
        return {first};
    QStringList files;
    // Cuts the four characters ".001", so x.tar.xz.001 gives the base x.tar.xz.
    const QString base = first.left(first.size() - 4);
    // Counts up with three padded digits, .001, .002 and so on, and stops at the first number that
    // does not exist. If the first volume itself is missing, the list is empty.
    for (int n = 1; QFileInfo::exists(base + QStringLiteral(".%1").arg(n, 3, 10, QLatin1Char('0'))); ++n)
        files << base + QStringLiteral(".%1").arg(n, 3, 10, QLatin1Char('0'));
    return files;
}

// Archives are built once in initTestCase and then read by the tests, which write their output to
// new folders. What the tests do share is the program-wide ConflictChoices and the remembered
// passwords, so init resets the former and the password tests use archives of their own.
class TestCodecJobs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void listing_data();
    void listing();
    void namelessStreams_data();
    void namelessStreams();
    void secondOpenListsNothingAnew();
    void splitItemPathCases();

    void extraction_data();
    void extraction();
    void selectedIndexesOnly();
    void traversalNamesStayInside();
    void ownFolderLeavesArchiveIntact_data();
    void ownFolderLeavesArchiveIntact();

    void tarCompounds_data();
    void tarCompounds();
    void truncatedCompoundFails();
    void userTarSkipped();
    void userTarRenamedAutomatically();
    void compoundWithOuterSelection();
    void skippedTargetUntouched_data();
    void skippedTargetUntouched();
    void closedQuestionEndsQuietly_data();
    void closedQuestionEndsQuietly();

    void passwords_data();
    void passwords();
    void passwordCancelled_data();
    void passwordCancelled();
    void browsingAsksInGuiThread();
    // Has to stay after the password tests: Qt Test runs the slots in the order they are declared,
    // and this one searches the log for what those tests left there.
    void passwordsNeverLogged();

    void rarFixtures();
    void rarCompressedFails();
    void failuresAreVisible_data();
    void failuresAreVisible();

private:
    QString fixture(const QString &name) const { return fixtures.filePath(name); }
    QString freshFolder(const QString &name);
    // Runs an extraction job in a worker thread with a responder; the worker is returned for checks.
    bool runExtraction(FileArchive &worker, ScriptedResponder &responder, const ExtractParams &job);

    // Filled by initTestCase. Tests that alter or replace an archive copy it out first, since
    // later tests read the same files.
    QTemporaryDir fixtures;
    // Holds the output folders and the archives that single tests make. Like fixtures, it is
    // deleted with its contents when the test object goes.
    QTemporaryDir work;
    // The list of source files that extracted trees are checked against. It is taken before
    // initTestCase adds the non-ascii file, which the snapshot comparisons cover instead.
    Tree tree;
    // Counts over the whole run, so tests and data rows asking for the same name still get
    // different folders.
    int folderCounter = 0;
};

void TestCodecJobs::initTestCase()
{
    QVERIFY(fixtures.isValid() && work.isValid());
    // Comes first, before any archive is opened, so that the log covers the work of all the tests
    // that passwordsNeverLogged judges.
    if (loggingOn())
        installLogHandler(QStringLiteral("tst_codecjobs.log"));
    const QString f = fixtures.path();
    tree = makeTree(f + QStringLiteral("/src/d"));
    // Puts a name with characters outside ascii into the archives made from the whole of d, so
    // listing and extraction both have to get the name's encoding right.
    QVERIFY(writeFile(f + QStringLiteral("/src/d/non-ascii \u00e9\u4e2d.txt"), "unicode\n"));
    const QString src = f + QStringLiteral("/src");
    struct Command
    {
        const char *line;
    };
    // Every line runs in src, so "../name" puts an archive into the fixtures folder itself. gzip
    // -n stores no name or time, while plain gzip on a file stores both, which gives the named and
    // unnamed pair. The aaaa/bbbb path is longer than the 100 bytes of a tar header's name field.
    // The split switches -a 3 and --numeric-suffixes=1 give .001, .002 and so on, the pattern
    // withVolumes looks for.
    const char *const commands[] = {
        "7z a -bd -m0=LZMA2 ../lzma2.7z d",
        "7z a -bd -m0=LZMA ../lzma.7z d",
        "7z a -bd -m0=PPMd ../ppmd.7z d",
        "7z a -bd -m0=BZip2 ../bzip2.7z d",
        "7z a -bd -m0=Copy ../copy.7z d",
        "7z a -bd -ms=off ../nonsolid.7z d",
        "7z a -bd -tzip ../x.zip d",
        "7z a -bd -twim ../x.wim d",
        "tar --format=gnu -cf ../gnu.tar d",
        "tar --format=posix -cf ../posix.tar d",
        "tar -C d -cf ../dot.tar .",
        "tar czf ../x.tar.gz d",
        "tar cjf ../x.tar.bz2 d",
        "tar cJf ../x.tar.xz d",
        "cp d/a.txt ../named && gzip -k ../named && rm ../named",
        "cp d/a.txt ../unnamed && gzip -n ../unnamed",
        "cp d/a.txt ../data && xz ../data",
        "cp d/a.txt ../plain && bzip2 ../plain",
        "mkdir -p ../long && cd ../long && mkdir -p " 
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa && "
        "echo long > aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/"
        "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.txt && tar --format=gnu -cf ../longname.tar aaaa*",
        "mkdir -p ../split7z && 7z a -bd -v4k ../split7z/x.7z d/sub/b.bin d/a.txt",
        "mkdir -p ../splitxz && tar cf ../splitxz/x.tar d/sub/b.bin d/a.txt && cd ../splitxz && "
        "7z a -bd -txz -v4k x.tar.xz x.tar >/dev/null && rm x.tar",
        "mkdir -p ../splitgz && tar czf - d/sub/b.bin d/a.txt | split -b 4096 -a 3 --numeric-suffixes=1 - ../splitgz/x.tar.gz.",
    };
    // The first command that fails ends initTestCase, and Qt Test then runs none of the tests, so
    // a missing outside tool shows up here and not as a row of odd failures later.
    for (const char *command : commands)
        QCOMPARE(shell(QString::fromUtf8(command), src), 0);
    // Python's zipfile stores names as given, "../" and a leading slash included, which the usual
    // archivers would strip. py-folders.zip has an entry for its folder top/, whereas in
    // py-flat.zip the folders exist only as parts of file names. evil.zip mixes names that point
    // outside with one harmless file that must still come out.
    const QString zipScript = QStringLiteral(
        "import zipfile,sys\n"
        "with zipfile.ZipFile('py-folders.zip','w') as z:\n"
        "  z.writestr('top/', '')\n"
        "  z.writestr('top/a.txt', 'a'*100)\n"
        "  z.writestr('top/\u00e9t\u00e9.txt', 'summer')\n"
        "with zipfile.ZipFile('py-flat.zip','w') as z:\n"
        "  z.writestr('top/a.txt', 'a'*100)\n"
        "  z.writestr('top/b/c.txt', 'c')\n"
        "with zipfile.ZipFile('evil.zip','w') as z:\n"
        "  z.writestr('../../evil.txt', 'evil')\n"
        "  z.writestr('/abs/e.txt', 'abs')\n"
        "  z.writestr('a/../../e.txt', 'up')\n"
        "  z.writestr('fine.txt', 'fine')\n");
    // UTF-8 is what Python 3 assumes for source text, so the accented name in the script needs no
    // coding line.
    QVERIFY(writeFile(f + QStringLiteral("/make.py"), zipScript.toUtf8()));
    // Runs in the fixtures folder because the script opens its zip files by relative name.
    QCOMPARE(run(QStringLiteral("python3"), {QStringLiteral("make.py")}, f), 0);
}

void TestCodecJobs::init()
{
    // Qt Test calls init before each data row too. Several tests set a choice for all files, and
    // one left over would silently decide the conflicts of the next row.
    resetFileDecisions();
}

void TestCodecJobs::cleanupTestCase()
{
    resetFileDecisions();
}

QString TestCodecJobs::freshFolder(const QString &name)
{
    // The counter is raised before use, so in a full run the first row of extraction() gets
    // "1-ours" and "2-ref".
    const QString folder = work.filePath(QStringLiteral("%1-%2").arg(++folderCounter).arg(name));
    QDir().mkpath(folder);
    return folder;
}

// True does not mean that the extraction succeeded: truncatedCompoundFails expects true here
// together with hasFailed. Tests must therefore check both this result and the worker's own state.
bool TestCodecJobs::runExtraction(FileArchive &worker, ScriptedResponder &responder, const ExtractParams &job)
{
    worker.setExtractParams(job);
    // Attached before the run starts, since questions and errors may arrive as soon as the worker
    // begins. The worker and the responder belong to the caller, who reads them afterwards.
    responder.attach(&worker);
    WorkerRunner runner(&worker, &responder);
    return runner.runInWorker([&] { worker.extract(worker.extractParams()); }, 120000);
}

void TestCodecJobs::listing_data()
{
    QTest::addColumn<QString>("archive");
    const char *const rows[] = {"lzma2.7z",      "lzma.7z",         "ppmd.7z",          "bzip2.7z",
                                "copy.7z",       "nonsolid.7z",     "x.zip",            "x.wim",
                                "gnu.tar",       "posix.tar",       "dot.tar",          "longname.tar",
                                // bzip2 and xz streams, which the 7z command lists without a
                                // row, are checked by namelessStreams.
                                "x.tar.gz",      "named.gz",        "unnamed.gz",       "py-folders.zip",
                                "py-flat.zip",   "evil.zip",        "split7z/x.7z.001", "splitgz/x.tar.gz.001"};
    // Going through src/../ ends up in the fixtures folder again, so the rows also cover archives
    // named by a path with a detour.
    for (const char *row : rows)
        QTest::newRow(row) << fixture(QStringLiteral("src/../") + QLatin1String(row));
    // rar5-compressed.rar belongs here, though rarCompressedFails shows that its content cannot be
    // extracted: listing needs the headers alone.
    for (const char *rar : {"rar4-stored.rar", "rar5-stored.rar", "rar5-compressed.rar"})
        QTest::newRow(rar) << QStringLiteral(TOMLIVAR_FIXTURES_DIR "/rar/") + QLatin1String(rar);
}

void TestCodecJobs::listing()
{
    QFETCH(QString, archive);
    const QString path = QFileInfo(archive).absoluteFilePath();
    // No progress object is needed for listing; the extraction tests pass one.
    FileArchive worker(nullptr);
    QVERIFY(worker.openArchive(path));
    QStringList ours;
    for (const ArchiveItemInfo &item : worker.itemList())
        ours << describe(item);
    QStringList reference;
    for (const Listed &entry : sevenZipListing(path))
        reference << describe(entry);
    // The 7z command names a stream without a stored name as we do, except for rows of volumes.
    QCOMPARE(ours, reference);
    // An item's index is its position in the list. selectedIndexesOnly depends on this when it
    // looks up names by position and passes the same numbers as itemIndexes.
    for (int i = 0; i < worker.itemList().size(); ++i)
        QCOMPARE(worker.itemList().at(i).index, i);
}

// The name expected is the stored one or, failing that, the file's name without its compression
// suffix: data.xz gives "data". For volumes the number goes as well, so x.tar.gz.001 gives
// "x.tar".
void TestCodecJobs::namelessStreams_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("name");
    QTest::newRow("xz") << fixture("data.xz") << "data";
    QTest::newRow("gzip -n") << fixture("unnamed.gz") << "unnamed";
    QTest::newRow("gzip with name") << fixture("named.gz") << "named";
    QTest::newRow("bzip2") << fixture("plain.bz2") << "plain";
    QTest::newRow("tar.gz") << fixture("x.tar.gz") << "x.tar";
    QTest::newRow("xz volumes") << fixture("splitxz/x.tar.xz.001") << "x.tar";
    QTest::newRow("split tar.gz") << fixture("splitgz/x.tar.gz.001") << "x.tar";
}

void TestCodecJobs::namelessStreams()
{
    QFETCH(QString, archive);
    QFETCH(QString, name);
    FileArchive worker(nullptr);
    QVERIFY(worker.openArchive(archive));
    // Such a format holds one stream, so even a compressed tar lists as a single entry here and
    // not as the contents of the tar.
    QCOMPARE(worker.itemCount(), 1);
    QCOMPARE(worker.itemList().first().path, name);
    QVERIFY(!worker.itemList().first().isDir);
}

// Swaps the file under an unchanged path between two opens on one worker. The count must stay that
// of the first archive, which shows that the second open kept the list it had instead of reading
// the file again.
void TestCodecJobs::secondOpenListsNothingAnew()
{
    const QString path = work.filePath(QStringLiteral("again.7z"));
    QVERIFY(QFile::copy(fixture("lzma2.7z"), path));
    FileArchive worker(nullptr);
    QVERIFY(worker.openArchive(path));
    const int count = worker.itemCount();
    // py-flat.zip has 2 entries, so a count above 5 cannot be matched by accident if the new file
    // were listed after all.
    QVERIFY(count > 5);
    // QFile::copy refuses to overwrite, so the old file has to go first.
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::copy(fixture("py-flat.zip"), path));
    QVERIFY(worker.openArchive(path));
    QCOMPARE(worker.itemCount(), count);
    // A failed open is not remembered as listed.
    FileArchive other(nullptr);
    QVERIFY(!other.openArchive(work.filePath(QStringLiteral("missing.7z"))));
    QVERIFY(!other.openArchive(work.filePath(QStringLiteral("missing.7z"))));
}

void TestCodecJobs::splitItemPathCases()
{
    FileArchive worker(nullptr);
    QVERIFY(worker.openArchive(fixture("py-folders.zip")));
    // Both outputs start with a marker text, because the function may leave them alone and the
    // test has to tell that from writing an empty string.
    QString folder = QStringLiteral("unchanged"), name = QStringLiteral("unchanged");
    // The archive holds top/a.txt. The lookup ignores case, but the parts come back in the
    // caller's spelling.
    worker.splitItemPath(QStringLiteral("TOP/A.TXT"), folder, name);
    QCOMPARE(folder, QStringLiteral("TOP"));
    QCOMPARE(name, QStringLiteral("A.TXT"));
    // A path that names a folder goes whole into folder and leaves name empty, not the other way
    // round.
    worker.splitItemPath(QStringLiteral("top"), folder, name);
    QCOMPARE(folder, QStringLiteral("top"));
    QCOMPARE(name, QString());
    // Sets the markers again, as the two calls before have overwritten them; both remaining cases
    // rely on them.
    folder = name = QStringLiteral("unchanged");
    worker.splitItemPath(QStringLiteral("nothing/here"), folder, name);
    QCOMPARE(folder, QStringLiteral("unchanged"));
    FileArchive flat(nullptr);
    QVERIFY(flat.openArchive(fixture("named.gz")));
    // An entry without any folder part also leaves both outputs untouched, though the entry
    // exists.
    flat.splitItemPath(QStringLiteral("named"), folder, name);
    QCOMPARE(folder, QStringLiteral("unchanged"));
    QCOMPARE(name, QStringLiteral("unchanged"));
}

void TestCodecJobs::extraction_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<bool>("withModes");
    // A stream stored without a time gets the extraction's time from us, the archive's from 7z.
    QTest::addColumn<bool>("withTimes");
    const char *const rows[] = {"lzma2.7z", "lzma.7z",  "ppmd.7z",    "bzip2.7z",  "copy.7z",
                                "nonsolid.7z", "x.zip", "x.wim",      "gnu.tar",   "posix.tar",
                                "dot.tar",  "longname.tar", "named.gz", "unnamed.gz", "data.xz",
                                "plain.bz2", "py-folders.zip", "py-flat.zip", "split7z/x.7z.001"};
    for (const char *row : rows) {
        const QString name = QLatin1String(row);
        // Modes are compared for the 7z and tar rows and for x.zip, but not for the zips written
        // by Python, the wim or the single streams. So "split7z/x.7z.001" gives true by its last
        // test, and "py-flat.zip" matches none and gives false.
        const bool modes = name.endsWith(QLatin1String(".7z")) || name.endsWith(QLatin1String(".tar")) ||
                           name == QLatin1String("x.zip") || name.endsWith(QLatin1String(".7z.001"));
        const bool times = name != QLatin1String("unnamed.gz") && name != QLatin1String("data.xz") &&
                           name != QLatin1String("plain.bz2");
        QTest::newRow(row) << fixture(name) << modes << times;
    }
    // The compressed rar is left out because it is expected to fail, which rarCompressedFails
    // checks.
    for (const char *rar : {"rar4-stored.rar", "rar5-stored.rar"})
        QTest::newRow(rar) << QStringLiteral(TOMLIVAR_FIXTURES_DIR "/rar/") + QLatin1String(rar) << false << true;
}

void TestCodecJobs::extraction()
{
    QFETCH(QString, archive);
    QFETCH(bool, withModes);
    QFETCH(bool, withTimes);
    const QString ours = freshFolder(QStringLiteral("ours"));
    const QStringList reference =
        referenceSnapshot(archive, freshFolder(QStringLiteral("ref")), withModes, withTimes);
    // Guards the comparison below: if 7z had failed and we had written nothing, two empty lists
    // would pass as equal.
    QVERIFY(!reference.isEmpty());

    CProgressInfo progress;
    FileArchive worker(&progress);
    // Given no answers, since the destination is new and empty and no conflict or password
    // question is due.
    ScriptedResponder responder;
    ExtractParams job;
    job.archivePath = archive;
    job.destination = ours;
    // With these two settings the whole stored tree must come out just as 7z x writes it, root
    // folder included; the comparison of snapshots relies on that.
    job.pathMode = 0;
    job.eliminateRootDuplication = false;
    QVERIFY(runExtraction(worker, responder, job));
    QVERIFY(responder.failures().isEmpty());
    QCOMPARE(responder.errorTexts(), QStringList());
    QVERIFY(!worker.hasFailed());
    QCOMPARE(snapshot(ours, withModes, withTimes), reference);
    // No choice may outlive the job, or it would answer questions of a later extraction that the
    // user was never asked.
    for (int i = 0; i < ConflictChoices::Count; ++i) {
        QVERIFY(!ConflictChoices::at(i).chosen);
        QVERIFY(!ConflictChoices::at(i).forAll);
    }
}

void TestCodecJobs::selectedIndexesOnly()
{
    const QString src = freshFolder(QStringLiteral("ten"));
    // Each file has its own size (1000 to 1009 bytes) and its own seed, so content written under
    // the wrong name cannot go unnoticed.
    for (int i = 0; i < 10; ++i)
        QVERIFY(writeFile(src + QStringLiteral("/f%1.txt").arg(i), randomBytes(1000 + i, quint32(i + 50))));
    // -ms=on packs the files into one solid block. To reach a later file the earlier ones must be
    // decoded and thrown away, which is where a wrong index would do its harm.
    QCOMPARE(shell(QStringLiteral("7z a -bd -ms=on ../ten.7z f0.txt f1.txt f2.txt f3.txt f4.txt f5.txt f6.txt "
                                  "f7.txt f8.txt f9.txt >/dev/null"),
                   src),
             0);
    const QString archive = QFileInfo(src + QStringLiteral("/../ten.7z")).absoluteFilePath();
    FileArchive lister(nullptr);
    QVERIFY(lister.openArchive(archive));
    // The names are looked up by position instead of being assumed to be f7.txt and f3.txt, as the
    // archive's order is up to 7z.
    const QString path7 = lister.itemList().at(7).path, path3 = lister.itemList().at(3).path;

    const QString out = freshFolder(QStringLiteral("selected"));
    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    ExtractParams job;
    job.archivePath = archive;
    job.destination = out;
    // Deliberately not in ascending order: the order of a selection must not matter.
    job.itemIndexes = {7, 3};
    QVERIFY(runExtraction(worker, responder, job));
    QVERIFY(!worker.hasFailed());
    // Exactly these two, so nothing that was decoded on the way to them was written.
    QCOMPARE(listTree(out), (QStringList{path3, path7}));
    QCOMPARE(readFile(out + QLatin1Char('/') + path7), readFile(src + QLatin1Char('/') + path7));
}

void TestCodecJobs::traversalNamesStayInside()
{
    const QString base = freshFolder(QStringLiteral("evil"));
    // Three levels below base, so that a name that climbs out still lands where the test can see
    // it: from here "../../evil.txt" would be base/a/evil.txt, and "a/../../e.txt" would be
    // base/a/b/e.txt.
    const QString out = base + QStringLiteral("/a/b/out");
    QVERIFY(QDir().mkpath(out));
    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    ExtractParams job;
    job.archivePath = fixture("evil.zip");
    job.destination = out;
    job.pathMode = 0;
    QVERIFY(runExtraction(worker, responder, job));
    // Everything that appeared lies under the destination.
    QStringList outside = listTree(base);
    // Takes out the three folders the test made itself; listTree marks folders with a slash at the
    // end.
    outside.removeAll(QStringLiteral("a/"));
    outside.removeAll(QStringLiteral("a/b/"));
    outside.removeAll(QStringLiteral("a/b/out/"));
    for (const QString &entry : qAsConst(outside))
        QVERIFY2(entry.startsWith(QLatin1String("a/b/out/")), qPrintable(entry));
    QCOMPARE(readFile(out + QStringLiteral("/fine.txt")), QByteArray("fine"));
    // A refused name is named in its error.
    const QString errors = responder.errorTexts().join(QLatin1Char('\n'));
    for (const QString &entry : listTree(out))
        QVERIFY(!entry.contains(QLatin1String("..")));
    // Two outcomes are accepted: the file is written under a name within the destination, or it is
    // refused and the error quotes the stored name. A file dropped without a word fails the test.
    if (!QFileInfo::exists(out + QStringLiteral("/evil.txt")))
        QVERIFY2(errors.contains(QLatin1String("../../evil.txt")), qPrintable(errors));
    if (!QFileInfo::exists(out + QStringLiteral("/e.txt")))
        QVERIFY2(errors.contains(QLatin1String("a/../../e.txt")), qPrintable(errors));
}

void TestCodecJobs::ownFolderLeavesArchiveIntact_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::newRow("7z") << QStringList{"lzma2.7z"};
    QTest::newRow("gz") << QStringList{"named.gz"};
    QTest::newRow("xz volumes") << QStringList{"splitxz/x.tar.xz.001"};
    // There is no fixture of this name; the test copies x.tar.gz under it to cover the short
    // suffix.
    QTest::newRow("tgz") << QStringList{"x.tgz"};
}

void TestCodecJobs::ownFolderLeavesArchiveIntact()
{
    QFETCH(QStringList, files);
    // Volumes come back as absolute paths while the other rows stay bare names, and the choice of
    // source below tells them apart by that.
    if (files.first().endsWith(QLatin1String(".001")))
        files = withVolumes(fixture(files.first()));
    const QString folder = freshFolder(QStringLiteral("own"));
    QStringList copies;
    for (const QString &file : files) {
        const QString source = file == QLatin1String("x.tgz") ? fixture("x.tar.gz")
                               : QFileInfo(file).isAbsolute() ? file
                                                              : fixture(file);
        if (!QFileInfo::exists(source))
            continue;
        const QString copy = folder + QLatin1Char('/') + QFileInfo(file).fileName();
        QVERIFY(QFile::copy(source, copy));
        copies << copy;
    }
    QVERIFY(!copies.isEmpty());
    // Taken before the run, for every volume and not just the one that is opened.
    QMap<QString, QByteArray> before;
    for (const QString &copy : copies)
        before.insert(copy, hashOf(copy));
    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    ExtractParams job;
    job.archivePath = copies.first();
    job.destination = folder;
    // The harshest setting: whatever is in the way may be overwritten without a question, so
    // nothing but the extractor's own care keeps the archive it is reading from intact.
    ConflictChoices::replace.set(true, true);
    QVERIFY(runExtraction(worker, responder, job));
    for (const QString &copy : copies)
        QCOMPARE(hashOf(copy), before.value(copy));
    QVERIFY(!worker.hasFailed());
}

void TestCodecJobs::tarCompounds_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::newRow("tar.gz") << QStringList{"x.tar.gz"};
    QTest::newRow("tar.bz2") << QStringList{"x.tar.bz2"};
    QTest::newRow("tar.xz") << QStringList{"x.tar.xz"};
    QTest::newRow("tar.xz volumes") << QStringList{"splitxz/x.tar.xz.001"};
    QTest::newRow("split tar.gz") << QStringList{"splitgz/x.tar.gz.001"};
}

void TestCodecJobs::tarCompounds()
{
    QFETCH(QStringList, files);
    // All volumes are copied, but the job below is given the first one alone and has to find the
    // others beside it.
    files = withVolumes(fixture(files.first()));
    const QString folder = freshFolder(QStringLiteral("compound"));
    QStringList copies;
    for (const QString &file : files) {
        const QString copy = folder + QLatin1Char('/') + QFileInfo(file).fileName();
        QVERIFY(QFile::copy(file, copy));
        copies << copy;
    }
    QMap<QString, QByteArray> before;
    for (const QString &copy : copies)
        before.insert(copy, hashOf(copy));
    // The reference: the tar inside, extracted by GNU tar.
    const QString reference = freshFolder(QStringLiteral("tarref"));
    // cat joins the volumes in order, 7z unpacks the joined stream from its input to its output,
    // and tar unpacks what comes through. The list of copies is unquoted so that the shell sees
    // several files. The status checked is that of tar, the last command in the pipe.
    QCOMPARE(shell(QStringLiteral("cat %1 | 7z x -si -so -t%2 2>/dev/null | tar -C '%3' -xf -")
                       .arg(copies.join(QLatin1Char(' ')),
                            copies.first().contains(QLatin1String(".gz")) ? QStringLiteral("gzip")
                            : copies.first().contains(QLatin1String(".bz2")) ? QStringLiteral("bzip2")
                                                                               : QStringLiteral("xz"),
                            reference)),
             0);

    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    ExtractParams job;
    job.archivePath = copies.first();
    // The archive's own folder, so the contents of the tar appear next to the volumes. The check
    // on the snapshot below has to allow for that.
    job.destination = folder;
    job.pathMode = 0;
    job.eliminateRootDuplication = false;
    QVERIFY(runExtraction(worker, responder, job));
    QCOMPARE(responder.errorTexts(), QStringList());
    QVERIFY(!worker.hasFailed());
    QStringList ours = snapshot(folder, true);
    QStringList expected = snapshot(reference, true);
    // Drops the archive's own files from our side, as the reference has none. Snapshot lines begin
    // "x.tar.gz|file|", and the pattern includes the bar, so another file whose name merely starts
    // the same would stay in. The name is escaped because its dots would otherwise match any
    // character.
    for (const QString &copy : copies)
        ours = ours.filter(QRegularExpression(QStringLiteral("^(?!") +
                                              QRegularExpression::escape(QFileInfo(copy).fileName()) +
                                              QStringLiteral("\\|)")));
    QCOMPARE(ours, expected);
    // The tar between the two steps is a means, not a result, and must be gone at the end.
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/x.tar")));
    for (const QString &copy : copies)
        QCOMPARE(hashOf(copy), before.value(copy));
}

void TestCodecJobs::truncatedCompoundFails()
{
    const QString folder = freshFolder(QStringLiteral("truncated"));
    const QString archive = folder + QStringLiteral("/x.tar.gz");
    // The first 300 bytes keep the gzip header, so the file is still recognised, but its stream
    // breaks off.
    QVERIFY(writeFile(archive, readFile(fixture("x.tar.gz")).left(300)));
    const QString out = freshFolder(QStringLiteral("truncated-out"));
    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    ExtractParams job;
    job.archivePath = archive;
    job.destination = out;
    QVERIFY(runExtraction(worker, responder, job));
    QVERIFY(worker.hasFailed());
    // Neither the tar between the steps nor part of its contents may stay behind after a failure.
    // The output has its own folder so that the list can be expected empty.
    QCOMPARE(listTree(out), QStringList());
    QVERIFY(!responder.errorTexts().isEmpty());
}

void TestCodecJobs::userTarSkipped()
{
    const QString folder = freshFolder(QStringLiteral("usertar"));
    QVERIFY(QFile::copy(fixture("x.tar.gz"), folder + QStringLiteral("/x.tar.gz")));
    // Stands exactly where the tar between the two steps would go by its name. The text is no
    // valid tar, so it could not be unpacked by mistake unnoticed.
    QVERIFY(writeFile(folder + QStringLiteral("/x.tar"), "the user's own tar"));
    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    ExtractParams job;
    job.archivePath = folder + QStringLiteral("/x.tar.gz");
    job.destination = folder;
    ConflictChoices::skip.set(true, true);
    QVERIFY(runExtraction(worker, responder, job));
    QCOMPARE(readFile(folder + QStringLiteral("/x.tar")), QByteArray("the user's own tar"));
    // Nothing besides the two files, so skipping x.tar skips the contents of the compound as well:
    // no folder d appears.
    QCOMPARE(listTree(folder), (QStringList{"x.tar", "x.tar.gz"}));
}

void TestCodecJobs::userTarRenamedAutomatically()
{
    const QString folder = freshFolder(QStringLiteral("usertar-rename"));
    QVERIFY(QFile::copy(fixture("x.tar.gz"), folder + QStringLiteral("/x.tar.gz")));
    QVERIFY(writeFile(folder + QStringLiteral("/x.tar"), "the user's own tar"));
    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    ExtractParams job;
    job.archivePath = folder + QStringLiteral("/x.tar.gz");
    job.destination = folder;
    job.pathMode = 0;
    job.eliminateRootDuplication = false;
    // Unlike skip, rename lets the extraction go on while the user's x.tar keeps its name and
    // content.
    ConflictChoices::rename.set(true, true);
    QVERIFY(runExtraction(worker, responder, job));
    QVERIFY(!worker.hasFailed());
    QCOMPARE(readFile(folder + QStringLiteral("/x.tar")), QByteArray("the user's own tar"));
    // The tar between the steps must not be left under a renamed name either.
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/x_1.tar")));
    QCOMPARE(readFile(folder + QStringLiteral("/d/a.txt")), readFile(fixture("src/d/a.txt")));
}

void TestCodecJobs::compoundWithOuterSelection()
{
    const QString out = freshFolder(QStringLiteral("outer-selection"));
    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    ExtractParams job;
    job.archivePath = fixture("x.tar.xz");
    job.destination = out;
    job.pathMode = 0;
    // Index 0 is x.tar, the one entry of the outer archive. It must not be carried over to the tar
    // inside, where it would pick a single entry; the loop below therefore expects every file.
    job.itemIndexes = {0};
    QVERIFY(runExtraction(worker, responder, job));
    QVERIFY(!worker.hasFailed());
    for (const QString &file : tree.files)
        QCOMPARE(readFile(out + QStringLiteral("/d/") + file), readFile(tree.root + QLatin1Char('/') + file));
    QVERIFY(!QFileInfo::exists(out + QStringLiteral("/x.tar")));
}

// A skipped existing target is left as it was: its bytes, its time and its mode, while the other
// entries are written with the archive's own bytes.
void TestCodecJobs::skippedTargetUntouched_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<bool>("forAll");
    QTest::newRow("7z, skip") << QStringLiteral("lzma2.7z") << false;
    QTest::newRow("7z, skip for all") << QStringLiteral("lzma2.7z") << true;
    QTest::newRow("zip, skip") << QStringLiteral("x.zip") << false;
    QTest::newRow("zip, skip for all") << QStringLiteral("x.zip") << true;
}

void TestCodecJobs::skippedTargetUntouched()
{
    QFETCH(QString, archive);
    QFETCH(bool, forAll);
    const QString out = freshFolder(QStringLiteral("skipped"));
    const QString target = out + QStringLiteral("/d/a.txt");
    const QByteArray own("the user's own a.txt, longer than the archived one");
    QVERIFY(writeFile(target, own));
    // An unusual mode that a newly created file would hardly get, so a file that was deleted and
    // written again gives itself away even if its bytes were put back.
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0604), 0);
    const QDateTime old = QDateTime::fromSecsSinceEpoch(946684800, Qt::UTC);
    {
        QFile file(target);
        // ReadWrite opens the file without emptying it, where WriteOnly would truncate it. The
        // block closes the file before the extraction starts.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }

    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    // One answer suffices in both cases, because d/a.txt is the one file already present. The
    // number of fileExists calls below confirms it.
    responder.expect(forAll ? Answer::SkipAll : Answer::Skip);
    ExtractParams job;
    job.archivePath = fixture(archive);
    job.destination = out;
    QVERIFY(runExtraction(worker, responder, job));
    QVERIFY(responder.failures().isEmpty());
    QCOMPARE(responder.calls(QStringLiteral("fileExists")).size(), 1);
    // A skip is the user's choice and not a failure, in contrast to closing the question.
    QVERIFY(!worker.hasFailed());

    QCOMPARE(readFile(target), own);
    struct stat status;
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &status), 0);
    QCOMPARE(int(status.st_mode & 07777), 0604);
    QCOMPARE(qint64(status.st_mtime), old.toSecsSinceEpoch());
    // The time was set in whole seconds, so a fraction here would show that the file had been
    // touched.
    QCOMPARE(qint64(status.st_mtim.tv_nsec), qint64(0));
    // Beside it, the rest of the tree came out as the archive holds it.
    QCOMPARE(readFile(out + QStringLiteral("/d/sub/b.bin")), readFile(fixture(QStringLiteral("src/d/sub/b.bin"))));
}

void TestCodecJobs::closedQuestionEndsQuietly_data()
{
    QTest::addColumn<QString>("archive");
    QTest::newRow("7z") << QStringLiteral("lzma2.7z");
    QTest::newRow("zip") << QStringLiteral("x.zip");
}

// The question closed without an answer is a cancel: the job fails, and what the library does with
// the rest of the run afterwards is not reported as damage.
void TestCodecJobs::closedQuestionEndsQuietly()
{
    QFETCH(QString, archive);
    const QString out = freshFolder(QStringLiteral("closed"));
    const QString target = out + QStringLiteral("/d/a.txt");
    const QByteArray own("the user's own a.txt");
    QVERIFY(writeFile(target, own));

    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    responder.expect(Answer::Close);
    ExtractParams job;
    job.archivePath = fixture(archive);
    job.destination = out;
    QVERIFY(runExtraction(worker, responder, job));
    QVERIFY2(responder.failures().isEmpty(), qPrintable(responder.failures().join('\n')));
    // One question and no more: after the cancel the run must not go on to ask about anything
    // else.
    QCOMPARE(responder.calls(QStringLiteral("fileExists")).size(), 1);
    // A cancel shows in hasFailed alone. An error text would tell the user about damage that is
    // not there.
    QCOMPARE(responder.errorTexts(), QStringList());
    QVERIFY(worker.hasFailed());
    QCOMPARE(readFile(target), own);
}

void TestCodecJobs::passwords_data()
{
    QTest::addColumn<QString>("switches");
    QTest::addColumn<QString>("name");
    // -mhe=on encrypts the headers too, so the password is needed even to list this archive. In
    // the other rows the names are readable, and it is first needed for the contents.
    QTest::newRow("7z header encrypted") << "-t7z -mhe=on" << "he.7z";
    QTest::newRow("7z LZMA") << "-t7z -m0=LZMA" << "lzma-p.7z";
    QTest::newRow("7z stored") << "-t7z -mx0" << "stored-p.7z";
    QTest::newRow("zip ZipCrypto") << "-tzip" << "crypto.zip";
    QTest::newRow("zip AES256") << "-tzip -mem=AES256" << "aes.zip";
}

void TestCodecJobs::passwords()
{
    QFETCH(QString, switches);
    QFETCH(QString, name);
    const QString archive = work.filePath(name);
    // %1 stays unquoted so that the shell splits the switches into words, while the path is
    // quoted.
    QCOMPARE(shell(QStringLiteral("7z a -bd -psecret %1 '%2' d >/dev/null").arg(switches, archive),
                   fixture("src")),
             0);
    const QString out = freshFolder(QStringLiteral("pw"));
    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    // Answers are given in this order. The wrong one has to lead to a second question instead of
    // an error, so exactly two calls and no error texts are expected.
    responder.expectPassword(QStringLiteral("wrong"));
    responder.expectPassword(QStringLiteral("secret"));
    ExtractParams job;
    job.archivePath = archive;
    job.destination = out;
    job.pathMode = 0;
    QVERIFY(runExtraction(worker, responder, job));
    QVERIFY(responder.failures().isEmpty());
    QCOMPARE(responder.calls(QStringLiteral("getPassword")).size(), 2);
    QCOMPARE(responder.errorTexts(), QStringList());
    QVERIFY(!worker.hasFailed());
    // Also shows that nothing decoded with the wrong password was left in a file.
    for (const QString &file : tree.files)
        QCOMPARE(readFile(out + QStringLiteral("/d/") + file), readFile(tree.root + QLatin1Char('/') + file));
}

void TestCodecJobs::passwordCancelled_data()
{
    passwords_data();
}

void TestCodecJobs::passwordCancelled()
{
    QFETCH(QString, switches);
    QFETCH(QString, name);
    // The prefix keeps these archives apart from those of passwords(): 7z would add to an existing
    // file, and a password accepted there might still be remembered.
    const QString archive = work.filePath(QStringLiteral("c-") + name);
    QCOMPARE(shell(QStringLiteral("7z a -bd -psecret %1 '%2' d >/dev/null").arg(switches, archive),
                   fixture("src")),
             0);
    const QString out = freshFolder(QStringLiteral("pw-cancel"));
    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    responder.expect(Answer::CancelPassword);
    ExtractParams job;
    job.archivePath = archive;
    job.destination = out;
    QVERIFY(runExtraction(worker, responder, job));
    QVERIFY(worker.hasFailed());
    QCOMPARE(responder.errorTexts(), QStringList());
    QStringList files;
    // Folders may have been created before the question came up, so just files are counted;
    // listTree ends folder names with a slash.
    for (const QString &entry : listTree(out))
        if (!entry.endsWith(QLatin1Char('/')))
            files << entry;
    QCOMPARE(files, QStringList());
}

void TestCodecJobs::browsingAsksInGuiThread()
{
    const QString archive = work.filePath(QStringLiteral("browse-he.7z"));
    QCOMPARE(shell(QStringLiteral("7z a -bd -psecret -mhe=on '%1' d >/dev/null").arg(archive), fixture("src")), 0);
    ScriptedResponder responder;
    // There is no worker here: openArchive is called directly and asks through the installed
    // object instead of an attached responder.
    PasswordQuestion::install(&responder);
    responder.expectPassword(QStringLiteral("wrong"));
    responder.expectPassword(QStringLiteral("secret"));
    {
        // Kept in a block of its own, so that this object and its list are gone when the archive
        // is opened again. What answers then can only be the remembered password.
        FileArchive browser(nullptr);
        QVERIFY(browser.openArchive(archive));
        QVERIFY(browser.itemCount() > 5);
    }
    QCOMPARE(responder.calls(QStringLiteral("passwordQuestion")).size(), 2);
    // The question must be asked in the very thread that called openArchive, which here is the
    // main one.
    QCOMPARE(responder.calls(QStringLiteral("passwordQuestion")).at(0).thread, QThread::currentThread());
    // The cache answers for the unchanged file.
    {
        FileArchive again(nullptr);
        QVERIFY(again.openArchive(archive));
    }
    // Still the two from before: opening the archive again asked nothing.
    QCOMPARE(responder.questionCount(), 2);
    QVERIFY(responder.failures().isEmpty());
    // Nothing installed: the question counts as cancel.
    PasswordQuestion::install(nullptr);
    const QString copy = work.filePath(QStringLiteral("browse-he-copy.7z"));
    // The same bytes at another path. The remembered password does not cover it, so a question
    // becomes necessary and finds nobody to ask.
    QVERIFY(QFile::copy(archive, copy));
    FileArchive refused(nullptr);
    QVERIFY(!refused.openArchive(copy));
    QVERIFY(refused.hasFailed());
}

void TestCodecJobs::passwordsNeverLogged()
{
    // Without logging no handler was installed, so there is nothing to search.
    if (!loggingOn())
        QSKIP("needs TomlivarLog=1: the run registered as codecjobs_log checks the log");
    QFile log(logFilePath());
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(logFilePath()));
    const QByteArray content = log.readAll();
    // The password cases did run with logging on.
    QVERIFY(content.contains("getPasswordFromCache"));
    // Searches the whole log for the two words the tests use as passwords. For that reason no file
    // name or message in these tests may contain "secret" or "wrong".
    QVERIFY(!content.contains("secret"));
    QVERIFY(!content.contains("wrong"));
}

void TestCodecJobs::rarFixtures()
{
    const QString rar4 = QStringLiteral(TOMLIVAR_FIXTURES_DIR "/rar/rar4-stored.rar");
    const QString out = freshFolder(QStringLiteral("rar4"));
    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    ExtractParams job;
    job.archivePath = rar4;
    job.destination = out;
    job.pathMode = 0;
    QVERIFY(runExtraction(worker, responder, job));
    QVERIFY(!worker.hasFailed());
    const QFileInfo link(out + QStringLiteral("/testlink"));
    QVERIFY(link.isSymLink());
    // The target is compared as stored, relative and unresolved. Reading through the link
    // afterwards shows that it also leads to the extracted file.
    QCOMPARE(linkTarget(link.filePath()), QByteArray("test.txt"));
    QCOMPARE(readFile(link.filePath()), readFile(out + QStringLiteral("/test.txt")));
}

void TestCodecJobs::rarCompressedFails()
{
    const QString out = freshFolder(QStringLiteral("rar5c"));
    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    ExtractParams job;
    job.archivePath = QStringLiteral(TOMLIVAR_FIXTURES_DIR "/rar/rar5-compressed.rar");
    job.destination = out;
    QVERIFY(runExtraction(worker, responder, job));
    QVERIFY(worker.hasFailed());
    // Not even an empty file may remain under the name of the entry that could not be unpacked.
    QVERIFY(!QFileInfo::exists(out + QStringLiteral("/test.bin")));
    // The error has to name the entry, so that the user learns which file is missing.
    QVERIFY2(responder.errorTexts().join(QLatin1Char('\n')).contains(QLatin1String("test.bin")),
             qPrintable(responder.errorTexts().join(QLatin1Char('\n'))));
}

void TestCodecJobs::failuresAreVisible_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    // Expected texts come from errorText itself, so a change of wording does not break the rows.
    // The text for the flipped byte has a place for the entry's path, filled in here.
    QTest::newRow("missing") << "missing" << FileArchive::errorText(5);
    QTest::newRow("not an archive") << "text" << FileArchive::errorText(5);
    QTest::newRow("flipped byte") << "flipped" << FileArchive::errorText(10).arg(QStringLiteral("d/sub/b.bin"));
    QTest::newRow("qz until its road lands") << "qz" << FileArchive::errorText(5);
}

void TestCodecJobs::failuresAreVisible()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    const QString folder = freshFolder(kind);
    // For "missing" none of the branches below applies, so the file is never created.
    QString archive = folder + QStringLiteral("/x.7z");
    if (kind == QLatin1String("text")) {
        QVERIFY(writeFile(archive, "just some text, no archive\n"));
    } else if (kind == QLatin1String("flipped")) {
        // One file, so the damage below can hit no other entry than the one the expected error
        // names.
        QCOMPARE(shell(QStringLiteral("7z a -bd -ms=off '%1' d/sub/b.bin >/dev/null").arg(archive), fixture("src")), 0);
        QByteArray bytes = readFile(archive);
        // Byte 100 lies behind the 32-byte start header of a 7z file, in the packed data, so the
        // archive still opens and the damage comes to light while unpacking. XOR with a value
        // other than zero is sure to change the byte.
        bytes[100] = char(bytes[100] ^ 0x55);
        QVERIFY(writeFile(archive, bytes));
    } else if (kind == QLatin1String("qz")) {
        archive = folder + QStringLiteral("/x.qz");
        // The content is a zip that opens well under its own name, as listing() shows, so the
        // refusal here comes from the suffix.
        QVERIFY(QFile::copy(fixture("x.zip"), archive));
    }
    const QString out = freshFolder(kind + QStringLiteral("-out"));
    // Set on purpose, so that the loop at the end proves the failed run cleared the choices and
    // did not merely find them unset.
    ConflictChoices::replace.set(true, true);
    CProgressInfo progress;
    FileArchive worker(&progress);
    ScriptedResponder responder;
    ExtractParams job;
    job.archivePath = archive;
    job.destination = out;
    job.pathMode = 0;
    QVERIFY(runExtraction(worker, responder, job));
    QVERIFY(worker.hasFailed());
    QVERIFY2(responder.errorTexts().contains(expected), qPrintable(responder.errorTexts().join(QLatin1Char('\n'))));
    // The damage is noticed after some of the data has been decoded, and the partial file must not
    // pass for a good one.
    QVERIFY(!QFileInfo::exists(out + QStringLiteral("/d/sub/b.bin")));
    // A failed extraction forgets the answers too.
    for (int i = 0; i < ConflictChoices::Count; ++i)
        QVERIFY(!ConflictChoices::at(i).chosen && !ConflictChoices::at(i).forAll);
}

// Runs on a QCoreApplication, so no display is needed; the GUI thread of browsingAsksInGuiThread
// is simply the main thread.
QTEST_GUILESS_MAIN(TestCodecJobs)
#include "tst_codecjobs.moc"
