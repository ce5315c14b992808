/*
 * Exercises the two halves of an archive update. First comes preparing the list: stored names,
 * deletions, renames, date comparison and the matching of sources to entries that buildUpdateList
 * does. Then comes commitTempArchive, which puts a finished temporary archive in the place of the
 * old one. A typical test gives a FileArchive an item list or a current path, fills a
 * CompressParams, makes one call and then looks at the entries, the reported errors and the files
 * left in a temporary folder. Commit tests force failures through CommitFileFunctions hooks, which
 * are shared state and are therefore cleared around each test.
 */
#include "administratorlauncher.h"
#include "administratorport.h"
#include "appstate.h"
#include "compressparams.h"
#include "conflictchoices.h"
#include "elevatedfileops.h"
#include "filearchive.h"
#include "scriptedresponder.h"
#include "updatelist.h"
#include "workerrunner.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using Answer = ScriptedResponder::Answer;

// Lets the list travel in a QVariant, which addColumn and QFETCH in the deleteByIndex test need.
Q_DECLARE_METATYPE(QList<ArchiveItemInfo>)

namespace {

// Sets just the three fields the list functions are tested on. The others keep their defaults, so
// a test that depends on a date must set modified itself.
ArchiveItemInfo entry(const QString &path, int index, bool isDir = false)
{
    ArchiveItemInfo item;
    item.path = path;
    item.index = index;
    item.isDir = isDir;
    return item;
}

QStringList paths(const QList<ArchiveItemInfo> &items)
{
    QStringList list;
    for (const ArchiveItemInfo &item : items)
        list.append(item.path);
    return list;
}

// A file that can't be opened reads as empty. The tests compare with non-empty text, so a missing
// archive fails the comparison just as wrong contents do.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An empty mode leaves the permissions the system gives a new file. A short write counts as
// failure, so a test can't go on with half a fixture.
bool writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions mode = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    // Closing flushes the buffered bytes before the mode is set by path, so a reader sees the
    // whole file from here on.
    file.close();
    return mode == QFile::Permissions() || QFile::setPermissions(path, mode);
}

// Hidden and System are included so that leftover dot files and dangling links show up too; a test
// that expects one name would otherwise miss them. Sorting by name makes comparison with a literal
// list stable.
QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The mask drops the file type and keeps the permission, set-id and sticky bits. A failed stat
// gives -1, which no masked mode can equal. Links are followed, so the mode is that of the target.
int modeOf(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

} // namespace

// Qt Test runs the private slots as tests, feeding each one the rows of its _data slot where there
// is one. init() and cleanup() surround every row, so rows share neither files nor hooks.
class TestUpdateList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void storedNames_data();
    void storedNames();
    void deleteByIndex_data();
    void deleteByIndex();
    void renameCarriesToContents();
    void newerAtArchivePrecision_data();
    void newerAtArchivePrecision();

    void matchReplacesInsteadOfAdding_data();
    void matchReplacesInsteadOfAdding();
    void matchUsesStoredNameRule();
    void countByUpdateMode_data();
    void countByUpdateMode();
    void temporaryNameIsFree();
    void volumesRefused();
    void replaceAfterDelete();

    void commitReplacesArchive();
    void failedWriteChangesNothing();
    void backupRefused();
    void secondRenameRefusedRestoresBackup();
    void backupRemovalRefused();
    void newArchiveInPlace();
    void updateThroughLink();
    void retryAnswerRenamesAgain();
    void asAdministratorRenamesThroughProgram();
    void archiveNameNeverEmpty_data();
    void archiveNameNeverEmpty();
    void secondNameForTheBackup();

private:
    // Owned by the fixture: created in init() and deleted in cleanup(), which also removes the
    // directory with its contents. It is null in between, so path() may be called only while a
    // test runs.
    QTemporaryDir *folder = nullptr;
    QString path(const QString &name) const { return folder->filePath(name); }
};

// A failed check here makes Qt Test skip the test body, so no test works in an invalid folder.
// Decisions and hooks are reset as well, because they live outside this object and would carry
// over from an earlier row.
void TestUpdateList::init()
{
    folder = new QTemporaryDir;
    QVERIFY(folder->isValid());
    resetFileDecisions();
    setCommitFileFunctions({});
}

void TestUpdateList::cleanup()
{
    // Runs even after a failed check. Several hooks capture locals of the test function by
    // reference, and those are gone by now, so the hooks must not stay installed.
    setCommitFileFunctions({});
    resetFileDecisions();
    delete folder;
    folder = nullptr;
}

void TestUpdateList::storedNames_data()
{
    QTest::addColumn<QString>("baseFolder");
    QTest::addColumn<bool>("addIntoFolder");
    QTest::addColumn<QString>("stripPrefix");
    QTest::addColumn<QString>("archiveFolder");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("stored");

    QTest::newRow("relative to base") << "/data" << false << "" << "" << "/data/x/y.txt" << "x/y.txt";
    QTest::newRow("base with trailing slash") << "/data/" << false << "" << "" << "/data/x/y.txt" << "x/y.txt";
    // With no folder to cut, the whole absolute path is stored, its leading slash included. The
    // last row shows the difference when an archive folder is in front: "a" and "/data/y.txt" join
    // to "a/data/y.txt" with a single slash.
    QTest::newRow("no base: absolute") << "" << false << "" << "" << "/data/x/y.txt" << "/data/x/y.txt";
    QTest::newRow("into folder, base cut") << "/data" << true << "" << "docs" << "/data/x/y.txt" << "docs/x/y.txt";
    QTest::newRow("into root, base cut") << "/data" << true << "" << "" << "/data/x/y.txt" << "x/y.txt";
    // The base alone would give "docs/x/y.txt". Cutting "/data/x" and the slash after it leaves
    // "y.txt", hence "docs/y.txt".
    QTest::newRow("strip prefix wins") << "/data" << true << "/data/x" << "docs" << "/data/x/y.txt" << "docs/y.txt";
    // The cut counts characters of the prefix, with one "/" after it at most.
    QTest::newRow("strip prefix with slash") << "" << true << "/data/x/" << "" << "/data/x/y.txt" << "y.txt";
    QTest::newRow("empty base into folder") << "" << true << "" << "a" << "/data/y.txt" << "a/data/y.txt";
}

void TestUpdateList::storedNames()
{
    QFETCH(QString, baseFolder);
    QFETCH(bool, addIntoFolder);
    QFETCH(QString, stripPrefix);
    QFETCH(QString, archiveFolder);
    QFETCH(QString, file);
    QFETCH(QString, stored);

    CompressParams job;
    job.baseFolder = baseFolder;
    job.addIntoFolder = addIntoFolder;
    job.stripPrefix = stripPrefix;
    job.archiveFolder = archiveFolder;
    QCOMPARE(storedItemName(job, file), stored);

    // The worker must give the same name as the free function. If the two drifted apart, a source
    // could be matched under one name and stored under another.
    FileArchive worker(nullptr);
    worker.setCompressParams(job);
    QCOMPARE(worker.nameInArchive(file, archiveFolder), stored);
}

void TestUpdateList::deleteByIndex_data()
{
    QTest::addColumn<QList<ArchiveItemInfo>>("items");
    QTest::addColumn<QList<int>>("deleteIndexes");
    QTest::addColumn<QStringList>("kept");

    QList<ArchiveItemInfo> flat;
    for (int i = 0; i < 8; ++i)
        flat.append(entry(QStringLiteral("f%1").arg(i), i));
    // The repeated 5 must not cost a second entry: eight entries less f2 and f5 leave six,
    // whatever the order of the indexes.
    QTest::newRow("two, repeated, unsorted") << flat << QList<int>{5, 2, 5}
                                             << QStringList{"f0", "f1", "f3", "f4", "f6", "f7"};
    QTest::newRow("order does not matter") << flat << QList<int>{2, 5}
                                           << QStringList{"f0", "f1", "f3", "f4", "f6", "f7"};
    QTest::newRow("unknown index") << flat << QList<int>{42} << paths(flat);

    // The listing left index 1 out (a nameless entry hidden elsewhere): positions differ from indexes.
    QList<ArchiveItemInfo> gap{entry("a", 0), entry("c", 2), entry("d", 3)};
    // Index 2 belongs to "c", which sits at position 1. Deleting by position would remove "d"
    // instead.
    QTest::newRow("index, not position") << gap << QList<int>{2} << QStringList{"a", "d"};

    // Both "a/bx.txt" and "ab.txt" begin with the text of a folder's path without lying in that
    // folder. A prefix test that leaves out the "/" would delete them along with "a/b" or "a".
    QList<ArchiveItemInfo> tree{entry("a", 0, true), entry("a/b", 1, true), entry("a/b/x.txt", 2),
                                entry("a/bx.txt", 3), entry("ab.txt", 4)};
    QTest::newRow("folder takes what is below") << tree << QList<int>{1} << QStringList{"a", "a/bx.txt", "ab.txt"};
    QTest::newRow("top folder") << tree << QList<int>{0} << QStringList{"ab.txt"};
}

void TestUpdateList::deleteByIndex()
{
    QFETCH(QList<ArchiveItemInfo>, items);
    QFETCH(QList<int>, deleteIndexes);
    QFETCH(QStringList, kept);
    // The list is edited in place; QFETCH made a local copy, so the row's data stays as it was.
    removeDeletedEntries(items, deleteIndexes);
    QCOMPARE(paths(items), kept);
}

void TestUpdateList::renameCarriesToContents()
{
    QList<ArchiveItemInfo> items{entry("a", 10, true), entry("a/b", 11, true), entry("a/b/x.txt", 12),
                                 entry("a/bx.txt", 13), entry("a/b/c/y.txt", 14)};
    // The new name replaces just the last part of the entry's path: "a/b" with "c" becomes "a/c".
    // Entries below it get the new beginning and keep the rest, so "a/b/c/y.txt" becomes
    // "a/c/c/y.txt". An empty newName means the entry isn't renamed, as for the parent "a" and the
    // sibling "a/bx.txt".
    applyRenamedEntry(items, 11, QStringLiteral("c"));
    QCOMPARE(items.at(0).newName, QString());
    QCOMPARE(items.at(1).newName, QStringLiteral("a/c"));
    QCOMPARE(items.at(2).newName, QStringLiteral("a/c/x.txt"));
    QCOMPARE(items.at(3).newName, QString());
    QCOMPARE(items.at(4).newName, QStringLiteral("a/c/c/y.txt"));

    // A file at the top has no folder part to keep, and "r.txt2" must not be taken for something
    // below "r.txt".
    QList<ArchiveItemInfo> top{entry("r.txt", 3), entry("r.txt2", 4)};
    applyRenamedEntry(top, 3, QStringLiteral("s.txt"));
    QCOMPARE(top.at(0).newName, QStringLiteral("s.txt"));
    QCOMPARE(top.at(1).newName, QString());

    // The single entry has index 3 at position 0. Neither 0 nor -1 matches an index, so nothing is
    // renamed.
    QList<ArchiveItemInfo> none{entry("r.txt", 3)};
    applyRenamedEntry(none, 0, QStringLiteral("s.txt"));
    applyRenamedEntry(none, -1, QStringLiteral("s.txt"));
    QCOMPARE(none.at(0).newName, QString());
}

void TestUpdateList::newerAtArchivePrecision_data()
{
    QTest::addColumn<qint64>("fileMs");
    QTest::addColumn<qint64>("entryMs");
    QTest::addColumn<int>("precision");
    QTest::addColumn<bool>("newer");

    // The base time also divides evenly by two seconds, so it is exact at both precisions. The
    // precision column is in seconds.
    const qint64 t = 1700000000000; // an even second
    // Cut to whole seconds, t + 700 ms equals t and isn't newer, while t + 1200 ms in the next row
    // becomes t + 1000 ms and is.
    QTest::newRow("same second, milliseconds cut") << t + 700 << t << 1 << false;
    QTest::newRow("next second") << t + 1200 << t << 1 << true;
    QTest::newRow("older") << t - 5000 << t << 1 << false;
    QTest::newRow("dos time rounded up") << t - 1500 << t << 2 << false;
    // At two-second precision t + 1500 ms still falls in the step that starts at t. In the next
    // row t + 2500 ms reaches the step at t + 2000 ms and counts as newer.
    QTest::newRow("dos time rounded down") << t + 1500 << t << 2 << false;
    QTest::newRow("dos time, later") << t + 2500 << t << 2 << true;
}

void TestUpdateList::newerAtArchivePrecision()
{
    QFETCH(qint64, fileMs);
    QFETCH(qint64, entryMs);
    QFETCH(int, precision);
    QFETCH(bool, newer);
    QCOMPARE(isNewerThanEntry(QDateTime::fromMSecsSinceEpoch(fileMs), QDateTime::fromMSecsSinceEpoch(entryMs),
                              precision),
             newer);
    // An entry without a valid time counts as older than any file time in the table, at either
    // precision.
    QVERIFY(isNewerThanEntry(QDateTime::fromMSecsSinceEpoch(fileMs), QDateTime(), precision));
}

void TestUpdateList::matchReplacesInsteadOfAdding_data()
{
    QTest::addColumn<int>("updateMode");
    // Positive values make the entry older than the file, negative ones newer. The age is
    // subtracted from the file's whole seconds, so 100 gives an entry dated 1699999900 against a
    // file at 1700000000.6.
    QTest::addColumn<int>("entryAgeSeconds");
    QTest::addColumn<bool>("replaced");

    QTest::newRow("mode 0, entry newer") << 0 << -100 << true;
    QTest::newRow("mode 0, entry older") << 0 << 100 << true;
    QTest::newRow("mode 1, entry older") << 1 << 100 << true;
    QTest::newRow("mode 1, entry newer") << 1 << -100 << false;
    // The entry was made from this very file: whole seconds in the archive, milliseconds on disk.
    QTest::newRow("mode 1, unchanged file") << 1 << 0 << false;
}

void TestUpdateList::matchReplacesInsteadOfAdding()
{
    QFETCH(int, updateMode);
    QFETCH(int, entryAgeSeconds);
    QFETCH(bool, replaced);

    QVERIFY(QDir().mkpath(path("src")));
    const QString file = path("src/b.txt");
    QVERIFY(writeFile(file, "b"));
    const QDateTime fileTime = QDateTime::fromMSecsSinceEpoch(1700000000000 + 600);
    // setFileTime needs an open file. ReadWrite keeps the contents, and the handle is closed
    // before the worker looks at the file.
    QFile handle(file);
    QVERIFY(handle.open(QIODevice::ReadWrite));
    QVERIFY(handle.setFileTime(fileTime, QFileDevice::FileModificationTime));
    handle.close();

    ArchiveItemInfo existing = entry("docs/b.txt", 4);
    existing.modified = QDateTime::fromSecsSinceEpoch(fileTime.toSecsSinceEpoch() - entryAgeSeconds);
    FileArchive worker(nullptr);
    // The entry to match stands between a folder and an unrelated file, so the test can also see
    // that the neighbours aren't marked.
    worker.setItemList({entry("docs", 3, true), existing, entry("other.txt", 5)});

    CompressParams job;
    job.archivePath = path("a.7z");
    job.baseFolder = path("src");
    job.sources = QStringList{file};
    job.addIntoFolder = true;
    job.archiveFolder = QStringLiteral("docs");
    job.updateMode = updateMode;
    worker.setCompressParams(job);
    int count = -1;
    QVERIFY(worker.buildUpdateList(job, count));

    // A matched source leaves the list of files to add even when its entry is newer and stays as
    // it is; otherwise the archive would get a second "docs/b.txt". The count is therefore the
    // three entries with nothing added.
    QVERIFY(job.files.isEmpty());
    QCOMPARE(count, 3);
    const ArchiveItemInfo matched = worker.itemList().at(1);
    // sourcePath is filled in for every match, so it doesn't tell whether the entry will be
    // rewritten. The replace flag does.
    QCOMPARE(matched.sourcePath, file);
    QCOMPARE(matched.replace, replaced);
    QVERIFY(!worker.itemList().at(0).replace);
    QVERIFY(!worker.itemList().at(2).replace);
}

// A stripPrefix that differs from the base folder stores a name that a relative path would not give.
void TestUpdateList::matchUsesStoredNameRule()
{
    FileArchive worker(nullptr);
    // Relative to the base, the first source would be "x/y.txt" and hit the second entry. Cutting
    // the prefix gives "docs/y.txt", the first entry. The other source becomes "docs/z.txt",
    // matches nothing and is added, so the count is two entries plus one file.
    worker.setItemList({entry("docs/y.txt", 0), entry("x/y.txt", 1)});
    CompressParams job;
    job.archivePath = path("a.zip");
    job.baseFolder = QStringLiteral("/data");
    job.stripPrefix = QStringLiteral("/data/x");
    job.archiveFolder = QStringLiteral("docs");
    job.addIntoFolder = true;
    job.sources = QStringList{QStringLiteral("/data/x/y.txt"), QStringLiteral("/data/x/z.txt")};
    int count = 0;
    QVERIFY(worker.buildUpdateList(job, count));
    QCOMPARE(job.files, QStringList{QStringLiteral("/data/x/z.txt")});
    QVERIFY(worker.itemList().at(0).replace);
    QCOMPARE(worker.itemList().at(0).sourcePath, QStringLiteral("/data/x/y.txt"));
    QVERIFY(!worker.itemList().at(1).replace);
    QCOMPARE(count, 3);
}

void TestUpdateList::countByUpdateMode_data()
{
    QTest::addColumn<int>("updateMode");
    QTest::addColumn<int>("count");
    // Three entries and two sources. Modes 0 and 1 count both, giving 5; modes 2 and 3 count the
    // entries alone, giving 3, although job.files still holds both sources.
    QTest::newRow("add and replace") << 0 << 5;
    QTest::newRow("update and add") << 1 << 5;
    QTest::newRow("refresh") << 2 << 3;
    QTest::newRow("synchronize") << 3 << 3;
}

void TestUpdateList::countByUpdateMode()
{
    QFETCH(int, updateMode);
    QFETCH(int, count);
    FileArchive worker(nullptr);
    worker.setItemList({entry("a", 0), entry("b", 1), entry("c", 2)});
    CompressParams job;
    job.archivePath = path("a.7z");
    job.sources = QStringList{path("n1"), path("n2")};
    job.updateMode = updateMode;
    int result = -1;
    QVERIFY(worker.buildUpdateList(job, result));
    QCOMPARE(result, count);
    // Without addIntoFolder nothing is matched: every source stays a file to add.
    QCOMPARE(job.files, job.sources);
}

void TestUpdateList::temporaryNameIsFree()
{
    QVERIFY(writeFile(path("a.7z"), "old"));
    // The first candidate name is taken by a file that isn't the worker's, so the number goes up
    // until a name is free. buildUpdateList makes that name the worker's current path, which is
    // where commitTempArchive later looks for the new archive.
    QVERIFY(writeFile(path("a_tmp1.7z"), "someone's"));
    FileArchive worker(nullptr);
    CompressParams job;
    job.archivePath = path("a.7z");
    int count = 0;
    QVERIFY(worker.buildUpdateList(job, count));
    QCOMPARE(worker.currentArchiveFileName(), path("a_tmp2.7z"));
    QCOMPARE(count, 0);
}

void TestUpdateList::volumesRefused()
{
    QVERIFY(writeFile(path("a.7z"), "old"));
    FileArchive worker(nullptr);
    // The path is set beforehand so the test can prove that the refusal comes before the switch to
    // a temporary name.
    worker.setArchivePath(path("a.7z"));
    QSignalSpy errors(&worker, &FileArchive::progressError);
    CompressParams job;
    job.archivePath = path("a.7z");
    // A volume size together with an archive that already exists is refused: one error, the failed
    // state set, and no file created or changed.
    job.volumeSize = 4096;
    int count = 7;
    QVERIFY(!worker.buildUpdateList(job, count));
    QVERIFY(worker.hasFailed());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), FileArchive::errorText(14).arg(path("a.7z")));
    QCOMPARE(worker.currentArchiveFileName(), path("a.7z"));
    QCOMPARE(folderEntries(folder->path()), QStringList{"a.7z"});
}

// Matching happens on the listing as read, so the replaced entry is the intended one even when a
// deletion removes entries before it.
void TestUpdateList::replaceAfterDelete()
{
    FileArchive worker(nullptr);
    worker.setItemList({entry("a.txt", 0), entry("b.txt", 1), entry("c.txt", 2), entry("d.txt", 3)});
    CompressParams job;
    job.archivePath = path("a.7z");
    job.baseFolder = QStringLiteral("/src");
    job.addIntoFolder = true;
    job.sources = QStringList{QStringLiteral("/src/c.txt")};
    // "c.txt" is at position 2 when it is matched and at position 0 once two entries are gone. The
    // replace flag moves with the entry, while its index stays 2, the number it has in the
    // archive. Four entries less two leave a count of 2.
    job.deleteIndexes = {0, 1};
    int count = 0;
    QVERIFY(worker.buildUpdateList(job, count));
    QCOMPARE(paths(worker.itemList()), (QStringList{"c.txt", "d.txt"}));
    QVERIFY(worker.itemList().at(0).replace);
    QCOMPARE(worker.itemList().at(0).index, 2);
    QVERIFY(!worker.itemList().at(1).replace);
    QCOMPARE(count, 2);
}

void TestUpdateList::commitReplacesArchive()
{
    QVERIFY(writeFile(path("a.7z"), "old archive", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    QCOMPARE(modeOf(path("a.7z")), 0640);
    // The temporary file gets a narrower mode than the archive, 0600 against 0640, so the later
    // check proves that the old archive's mode is carried over to the new one.
    QVERIFY(writeFile(path("a_tmp1.7z"), "new archive", QFile::ReadOwner | QFile::WriteOwner));
    FileArchive worker(nullptr);
    worker.setArchivePath(path("a_tmp1.7z"));
    QSignalSpy errors(&worker, &FileArchive::progressError);
    CompressParams job;
    job.archivePath = path("a.7z");
    // The second argument says whether writing the temporary archive succeeded. On success the
    // commit also removes the backup and sets the worker's current path to the final name.
    QVERIFY(worker.commitTempArchive(job, true));
    QVERIFY(!worker.hasFailed());
    QCOMPARE(errors.count(), 0);
    QCOMPARE(readAll(path("a.7z")), QByteArray("new archive"));
    QCOMPARE(modeOf(path("a.7z")), 0640);
    QCOMPARE(folderEntries(folder->path()), QStringList{"a.7z"});
    QCOMPARE(worker.currentArchiveFileName(), path("a.7z"));
}

void TestUpdateList::failedWriteChangesNothing()
{
    QVERIFY(writeFile(path("a.7z"), "old archive"));
    QVERIFY(writeFile(path("a_tmp1.7z"), "someone else's"));
    QVERIFY(writeFile(path("a_tmp2.7z"), "half written"));
    FileArchive worker(nullptr);
    // The worker's own file is number 2. The cleanup must go by the current path: removing by a
    // guessed name such as "a_tmp1.7z" would destroy a file that belongs to someone else.
    worker.setArchivePath(path("a_tmp2.7z"));
    CompressParams job;
    job.archivePath = path("a.7z");
    QVERIFY(!worker.commitTempArchive(job, false));
    QVERIFY(worker.hasFailed());
    QCOMPARE(readAll(path("a.7z")), QByteArray("old archive"));
    QCOMPARE(readAll(path("a_tmp1.7z")), QByteArray("someone else's"));
    QCOMPARE(folderEntries(folder->path()), (QStringList{"a.7z", "a_tmp1.7z"}));
}

// No backup can be made, neither as a second name nor by moving the archive: nothing changes.
void TestUpdateList::backupRefused()
{
    QVERIFY(writeFile(path("a.7z"), "old archive"));
    QVERIFY(writeFile(path("a_tmp1.7z"), "new archive"));
    const QString archive = path("a.7z");
    CommitFileFunctions hook;
    hook.linkFile = [](const QString &, const QString &) {
        errno = EACCES;
        return false;
    };
    // Refuses just the move of the archive itself, the fallback after the refused link. Other
    // renames go through, so the commit has to stop by itself before it puts the new file over an
    // archive without a backup.
    hook.replaceFile = [archive](const QString &from, const QString &to) {
        if (from == archive) {
            errno = EACCES;
            return false;
        }
        return QFile::rename(from, to);
    };
    setCommitFileFunctions(hook);
    FileArchive worker(nullptr);
    worker.setArchivePath(path("a_tmp1.7z"));
    QSignalSpy errors(&worker, &FileArchive::progressError);
    CompressParams job;
    job.archivePath = archive;
    QVERIFY(!worker.commitTempArchive(job, true));
    QVERIFY(worker.hasFailed());
    QCOMPARE(errors.count(), 1);
    // The error names the step that failed, from the archive to its backup. The temporary file is
    // removed as well, which leaves the folder as it was before the update.
    QCOMPARE(errors.at(0).at(0).toString(), FileArchive::errorText(7).arg(archive, path("a_backup1.7z")));
    QCOMPARE(readAll(archive), QByteArray("old archive"));
    QCOMPARE(folderEntries(folder->path()), QStringList{"a.7z"});
}

void TestUpdateList::secondRenameRefusedRestoresBackup()
{
    QVERIFY(writeFile(path("a.7z"), "old archive"));
    QVERIFY(writeFile(path("a_tmp1.7z"), "new archive"));
    const QString temporary = path("a_tmp1.7z");
    CommitFileFunctions hook;
    // linkFile stays unset, so the backup is made in the ordinary way and the failure comes one
    // step later, when the temporary file should take the archive's name.
    hook.replaceFile = [temporary](const QString &from, const QString &to) {
        if (from == temporary) {
            errno = EACCES;
            return false;
        }
        // The system call replaces an existing target, which the commit relies on; QFile::rename
        // would refuse one.
        return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    setCommitFileFunctions(hook);
    FileArchive worker(nullptr);
    worker.setArchivePath(temporary);
    QSignalSpy errors(&worker, &FileArchive::progressError);
    CompressParams job;
    job.archivePath = path("a.7z");
    QVERIFY(!worker.commitTempArchive(job, true));
    QVERIFY(worker.hasFailed());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), FileArchive::errorText(7).arg(temporary, path("a.7z")));
    QCOMPARE(readAll(path("a.7z")), QByteArray("old archive"));
    QCOMPARE(folderEntries(folder->path()), QStringList{"a.7z"});
}

void TestUpdateList::backupRemovalRefused()
{
    QVERIFY(writeFile(path("a.7z"), "old archive"));
    QVERIFY(writeFile(path("a_tmp1.7z"), "new archive"));
    CommitFileFunctions hook;
    // Every removal fails, but by then the new archive is in place. The commit therefore still
    // returns true, reports error 8 with the backup's name and leaves the old archive under that
    // name.
    hook.removePath = [](const QString &, bool) { return false; };
    setCommitFileFunctions(hook);
    FileArchive worker(nullptr);
    worker.setArchivePath(path("a_tmp1.7z"));
    QSignalSpy errors(&worker, &FileArchive::progressError);
    CompressParams job;
    job.archivePath = path("a.7z");
    QVERIFY(worker.commitTempArchive(job, true));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), FileArchive::errorText(8).arg(path("a_backup1.7z")));
    QCOMPARE(readAll(path("a.7z")), QByteArray("new archive"));
    QCOMPARE(readAll(path("a_backup1.7z")), QByteArray("old archive"));
}

void TestUpdateList::newArchiveInPlace()
{
    QVERIFY(writeFile(path("n.7z"), "new archive"));
    FileArchive worker(nullptr);
    // The current path equals the target, as for an archive that didn't exist before: there is
    // nothing to back up or rename, and the file stays. With a failed write the same call returns
    // false and sets the failed state, so the good case has to be checked first.
    worker.setArchivePath(path("n.7z"));
    CompressParams job;
    job.archivePath = path("n.7z");
    QVERIFY(worker.commitTempArchive(job, true));
    QVERIFY(!worker.hasFailed());
    QCOMPARE(folderEntries(folder->path()), QStringList{"n.7z"});
    QVERIFY(!worker.commitTempArchive(job, false));
    QVERIFY(worker.hasFailed());
}

// An archive reached through a link is updated at its target; the link stays a link.
void TestUpdateList::updateThroughLink()
{
    QVERIFY(QDir().mkpath(path("store")));
    QVERIFY(QDir().mkpath(path("home")));
    QVERIFY(writeFile(path("store/a.7z"), "old archive", QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(QFile::link(path("store/a.7z"), path("home/a.7z")));

    FileArchive worker(nullptr);
    CompressParams job;
    job.archivePath = path("home/a.7z");
    int count = 0;
    QVERIFY(worker.buildUpdateList(job, count));
    // The temporary file is placed beside the link's target. The final rename then stays within
    // one folder and replaces the real file rather than the link in "home".
    QCOMPARE(worker.currentArchiveFileName(), path("store/a_tmp1.7z"));
    // Stands for the write that would normally happen between the two calls. It sets no mode, so
    // the 0600 checked below comes from the old archive.
    QVERIFY(writeFile(path("store/a_tmp1.7z"), "new archive"));
    QVERIFY(worker.commitTempArchive(job, true));
    QVERIFY(QFileInfo(path("home/a.7z")).isSymLink());
    QCOMPARE(readAll(path("home/a.7z")), QByteArray("new archive"));
    QCOMPARE(modeOf(path("store/a.7z")), 0600);
    QCOMPARE(folderEntries(path("home")), QStringList{"a.7z"});
    QCOMPARE(folderEntries(path("store")), QStringList{"a.7z"});
}

// A refused rename asks the user about its target; retry tries again.
void TestUpdateList::retryAnswerRenamesAgain()
{
    QVERIFY(writeFile(path("a.7z"), "old archive"));
    QVERIFY(writeFile(path("a_tmp1.7z"), "new archive"));
    const QString temporary = path("a_tmp1.7z");
    // Captured by reference, so the hook uses it up: the first rename of the temporary file fails
    // and the one after the Retry answer goes through. A single question in the record shows that
    // the second attempt was accepted.
    int refusals = 1;
    CommitFileFunctions hook;
    hook.replaceFile = [temporary, &refusals](const QString &from, const QString &to) {
        if (from == temporary && refusals > 0) {
            --refusals;
            return false;
        }
        return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    setCommitFileFunctions(hook);

    FileArchive worker(nullptr);
    worker.setArchivePath(temporary);
    ScriptedResponder responder;
    responder.attach(&worker);
    // The answer is queued before the commit starts, since the question comes up in the middle of
    // it.
    responder.expect(Answer::Retry);
    WorkerRunner runner(&worker, &responder);
    CompressParams job;
    job.archivePath = path("a.7z");
    bool committed = false;
    QVERIFY(runner.runInWorker([&] { committed = worker.commitTempArchive(job, true); }));
    QVERIFY(committed);
    QVERIFY(responder.failures().isEmpty());
    QCOMPARE(responder.calls("cannotAccessFile").size(), 1);
    QCOMPARE(responder.calls("cannotAccessFile").at(0).arguments, QStringList{path("a.7z")});
    QCOMPARE(readAll(path("a.7z")), QByteArray("new archive"));
    QCOMPARE(folderEntries(folder->path()), QStringList{"a.7z"});
}

// A rename refused locally and answered "as administrator" is done by the real administrator program.
void TestUpdateList::asAdministratorRenamesThroughProgram()
{
    if (::geteuid() != 0)
        QSKIP("the administrator program starts without a prompt only for root, as CI runs");
    // Waits up to 30 seconds for the port instead of failing at once when it is still in use.
    QVERIFY2(WorkerRunner::spinUntil(administratorPortFree, 30000), "port 1024 stays taken");
    QVERIFY(writeFile(path("a.7z"), "old archive"));
    QVERIFY(writeFile(path("a_tmp1.7z"), "new archive"));
    // Ends at 1 if the local way was tried once and the second attempt went the elevated way. A
    // retry that stayed local would raise it again.
    int localRefusals = 0;
    CommitFileFunctions hook;
    // Only the local road refuses; an elevated operation goes through the administrator program.
    hook.replaceFile = [&localRefusals](const QString &from, const QString &to) {
        if (isElevatedOperation())
            return elevatedReplaceFile(from, to);
        ++localRefusals;
        errno = EACCES;
        return false;
    };
    setCommitFileFunctions(hook);

    FileArchive worker(nullptr);
    worker.setArchivePath(path("a_tmp1.7z"));
    ScriptedResponder responder;
    responder.attach(&worker);
    QString helperCommand;
    responder.expect(Answer::RetryAsAdministratorForAll);
    WorkerRunner runner(&worker, &responder);
    CompressParams job;
    job.archivePath = path("a.7z");
    bool committed = false;
    QVERIFY(runner.runInWorker([&] {
        committed = worker.commitTempArchive(job, true);
        // The process is looked up inside the job, right after the commit and before the decisions
        // are reset. Arguments in cmdline are separated by zero bytes, so the first piece is the
        // program's path. Without a helper process the string stays empty and the comparison below
        // fails.
        const qint64 helper = administratorHelperPid();
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(helper));
        if (helper > 0 && commandLine.open(QIODevice::ReadOnly))
            helperCommand = QString::fromUtf8(commandLine.readAll().split('\0').value(0));
        resetFileDecisions();
    }));
    QVERIFY(committed);
    QCOMPARE(localRefusals, 1);
    QCOMPARE(responder.calls("cannotAccessFile").size(), 1);
    QVERIFY(responder.failures().isEmpty());
    QCOMPARE(helperCommand, QCoreApplication::applicationDirPath() + QStringLiteral("/Tomlivar Administrator"));
    QCOMPARE(readAll(path("a.7z")), QByteArray("new archive"));
    QCOMPARE(folderEntries(folder->path()), QStringList{"a.7z"});
}

void TestUpdateList::archiveNameNeverEmpty_data()
{
    // How the backup's name is made: "link" as the commit does it, "copy" as it does where the file
    // system refuses hard links.
    QTest::addColumn<QString>("backup");
    QTest::addColumn<bool>("replaceRefused");
    QTest::newRow("hard link") << "link" << false;
    QTest::newRow("copy") << "copy" << false;
    QTest::newRow("hard link, rename over the archive refused") << "link" << true;
}

// Before and after every file step of the commit, the archive's name holds the whole old archive or
// the whole new one: a process that ends at any of these points loses nothing.
void TestUpdateList::archiveNameNeverEmpty()
{
    QFETCH(QString, backup);
    QFETCH(bool, replaceRefused);
    const QByteArray oldArchive = "old archive";
    const QByteArray newArchive = "new archive, longer than the old one";
    QVERIFY(writeFile(path("a.7z"), oldArchive));
    QVERIFY(writeFile(path("a_tmp1.7z"), newArchive));
    const QString archive = path("a.7z");
    QStringList seen;
    // Reads the archive by its name and notes the moment with what was found, such as
    // "rename=old". A missing, empty or partly written file matches neither text and is noted as
    // "lost"; the different lengths keep a half-overwritten file from passing as either.
    const auto look = [&](const QString &when) {
        const QByteArray now = readAll(archive);
        seen << when + QLatin1Char('=') +
                    (now == oldArchive   ? QStringLiteral("old")
                     : now == newArchive ? QStringLiteral("new")
                                         : QStringLiteral("lost"));
    };
    CommitFileFunctions hook;
    // Each hook looks before it acts, and afterStep looks after the backup and after the
    // replacement, so both sides of those steps are recorded.
    hook.linkFile = [&](const QString &from, const QString &to) {
        look(QStringLiteral("link"));
        if (backup == QLatin1String("link"))
            return linkOrCopyFile(from, to);
        // Gives the backup its own data instead of a shared inode, so the order of steps is tested
        // for that kind of backup too.
        QFile::copy(from, to);
        return true;
    };
    hook.replaceFile = [&](const QString &from, const QString &to) {
        look(QStringLiteral("rename"));
        // Refuses every rename, including any that would bring the backup back. The old archive
        // can still be under its name at the end only if the commit never took it away.
        if (replaceRefused) {
            errno = EACCES;
            return false;
        }
        return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    hook.removePath = [&](const QString &removed, bool) {
        look(QStringLiteral("remove"));
        return QFile::remove(removed);
    };
    hook.afterStep = [&](CommitStep step) {
        look(step == CommitStep::BackupMade ? QStringLiteral("backup made") : QStringLiteral("replaced"));
    };
    setCommitFileFunctions(hook);
    FileArchive worker(nullptr);
    worker.setArchivePath(path("a_tmp1.7z"));
    QSignalSpy errors(&worker, &FileArchive::progressError);
    CompressParams job;
    job.archivePath = archive;
    QCOMPARE(worker.commitTempArchive(job, true), !replaceRefused);
    look(QStringLiteral("end"));
    // Joined into one text so that a failure prints the whole sequence and shows at which step the
    // archive was lost.
    QVERIFY2(!seen.join(QLatin1Char(' ')).contains(QLatin1String("lost")),
             qPrintable(seen.join(QLatin1Char(' '))));
    QCOMPARE(folderEntries(folder->path()), QStringList{"a.7z"});
    if (replaceRefused) {
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), FileArchive::errorText(7).arg(path("a_tmp1.7z"), archive));
        QCOMPARE(seen.last(), QStringLiteral("end=old"));
        return;
    }
    QCOMPARE(errors.count(), 0);
    // Fixes the exact order: the backup exists before the rename, and it is removed only once the
    // new archive is in place. An extra, missing or swapped step changes the list.
    QCOMPARE(seen, (QStringList{"link=old", "backup made=old", "rename=old", "replaced=new", "remove=new",
                                "end=new"}));
}

// The backup's second name: a hard link on one file system, a whole copy with the mode across two
// (as where hard links are refused); a name that is taken is never written.
void TestUpdateList::secondNameForTheBackup()
{
    QVERIFY(writeFile(path("a.7z"), "the archive", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    struct stat original;
    QCOMPARE(::stat(QFile::encodeName(path("a.7z")).constData(), &original), 0);

    QVERIFY(linkOrCopyFile(path("a.7z"), path("a_backup1.7z")));
    struct stat linked;
    QCOMPARE(::stat(QFile::encodeName(path("a_backup1.7z")).constData(), &linked), 0);
    // Two names in one folder with the same inode number are the same file, so this was a hard
    // link and no data was copied.
    QCOMPARE(linked.st_ino, original.st_ino);

    QVERIFY(writeFile(path("taken.7z"), "someone else's"));
    // A taken name makes the call fail and leaves the file there untouched, so a backup can't
    // overwrite someone else's file.
    QVERIFY(!linkOrCopyFile(path("a.7z"), path("taken.7z")));
    QCOMPARE(readAll(path("taken.7z")), QByteArray("someone else's"));

    // On Linux this folder is usually a memory file system of its own. Hard links can't cross file
    // systems, so linking into it must fall back to a copy. If it is unusable or on the same
    // device as the archive, the rest is skipped.
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/tomlivar-backup-XXXXXX"));
    struct stat there;
    if (!elsewhere.isValid() || ::stat(QFile::encodeName(elsewhere.path()).constData(), &there) != 0 ||
        there.st_dev == original.st_dev)
        QSKIP("no second file system to copy to");
    const QString copy = elsewhere.filePath(QStringLiteral("a_backup1.7z"));
    QVERIFY(linkOrCopyFile(path("a.7z"), copy));
    QCOMPARE(readAll(copy), QByteArray("the archive"));
    // A new file would get default permissions, so 0640 shows that the mode was copied with the
    // data. The link count of 1 further down shows that the copy stands alone, with no second name
    // left from making it.
    QCOMPARE(modeOf(copy), 0640);
    struct stat copied;
    QCOMPARE(::stat(QFile::encodeName(copy).constData(), &copied), 0);
    QCOMPARE(copied.st_nlink, nlink_t(1));
}

// Creates a QCoreApplication without a GUI, so the tests run without a display;
// applicationDirPath() above needs that object. The moc output is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestUpdateList)
#include "tst_updatelist.moc"
