// Updates of existing "qz" archives through the worker: kept entries stay readable under their own
// passwords, and a failed update leaves the old archive exactly as it was.

#include "archiveformats.h"
#include "filearchive.h"
#include "qzarchive.h"
#include "qzjobs.h"
#include "scriptedresponder.h"
#include "workerrunner.h"

#include "qztestarchive.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// What checkEntries must find for one entry. An empty password means the entry has to be stored
// unencrypted, because the expected encryption flag is derived from it.
struct Expected
{
    QByteArray content; // empty for folders
    QString password;
    bool isDir = false;
};

// Hidden and system names are listed too, so a temporary file left beside the archive makes the
// comparison with the single name x.qz fail.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QByteArray hashOf(const QString &path)
{
    return QCryptographicHash::hash(qztest::readFile(path), QCryptographicHash::Sha256);
}

// Keeps the permission bits together with setuid, setgid and sticky. A failed stat gives -1, which
// can't equal any real mode.
int modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The local header offset of each entry, by stored name (UTF-16 without terminator or leading "/"),
// from the central directory.
QMap<QString, quint64> localOffsets(const QByteArray &bytes)
{
    QMap<QString, quint64> offsets;
    // The end record is taken to be the last 26 bytes, so the archive must have nothing after it.
    // The entry count is read at +8 and the directory offset at +16.
    const int end = bytes.size() - 26;
    const int count = int(qztest::get(bytes, end + 8, 2));
    int at = int(qztest::get(bytes, end + 16, 8));
    // Stops early when a fixed 58-byte directory header would run past the end, so a damaged count
    // can't carry the loop beyond the bytes.
    for (int i = 0; i < count && at + 58 <= bytes.size(); ++i) {
        const int nameSize = int(qztest::get(bytes, at + 36, 2));
        const int extraSize = int(qztest::get(bytes, at + 38, 2));
        const int commentSize = int(qztest::get(bytes, at + 40, 2));
        QString name;
        // Names are read in 2-byte units; with an odd size the last byte is left out. A zero unit
        // ends the name before its terminator is added.
        for (int k = 0; k + 1 < nameSize; k += 2) {
            const ushort unit = ushort(qztest::get(bytes, at + 58 + k, 2));
            if (unit == 0)
                break;
            name.append(QChar(unit));
        }
        if (name.startsWith(QLatin1Char('/')))
            name.remove(0, 1);
        // A folder keeps its trailing "/", which is why buildFixture looks up "docs/". With a name
        // stored twice the later offset replaces the earlier, so the map is then smaller than the
        // entry count.
        offsets.insert(name, qztest::get(bytes, at + 50, 8));
        at += 58 + nameSize + extraSize + commentSize;
    }
    return offsets;
}

} // namespace

class QzUpdateTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void updatesKeepEncryptedEntriesReadable_data();
    void updatesKeepEncryptedEntriesReadable();
    void failedUpdateLeavesTheOldArchive_data();
    void failedUpdateLeavesTheOldArchive();
    void writeFailureInChildLeavesTheOldArchive();

private:
    // x.qz in a folder of its own: gone.bin, docs/, docs/a.txt, docs/b.txt under "abc", then
    // keep1.bin and keep2.bin under "wxyz" (entry numbers 0 to 5). gone.bin's record is sized so
    // that removing it moves the later entries by a multiple of neither 3 nor 4.
    void buildFixture();
    bool runUpdate(const CompressParams &job, bool &failed);
    // Every file entry extracted with its own password must give its content back.
    void checkEntries(const QMap<QString, Expected> &expected);

    QTemporaryDir *folder = nullptr;
    QString src;
    QString archiveFolder;
    QString archive;
    QMap<QString, Expected> fixture;
};

void QzUpdateTest::init()
{
    // Set before buildFixture writes any entry, so that local-time fields in the archive don't
    // depend on the machine's zone.
    qputenv("TZ", "UTC");
    folder = new QTemporaryDir;
    QVERIFY(folder->isValid());
    // Sources and archive live in separate folders, so that the archive's folder can be compared
    // with exactly one file name after an update.
    src = folder->filePath(QStringLiteral("src"));
    archiveFolder = folder->filePath(QStringLiteral("arc"));
    archive = archiveFolder + QStringLiteral("/x.qz");
    QVERIFY(QDir().mkpath(src + QStringLiteral("/docs")));
    QVERIFY(QDir().mkpath(archiveFolder));
    buildFixture();
}

void QzUpdateTest::cleanup()
{
    // Destroying the QTemporaryDir also deletes its files on disk. Qt Test calls this after each
    // data row, so the next init starts from a new folder and a newly built archive.
    delete folder;
    folder = nullptr;
}

void QzUpdateTest::buildFixture()
{
    fixture.clear();
    // Writes a source file and records it under the same relative name. The keys carry neither a
    // leading nor a trailing "/", the form checkEntries reduces stored names to.
    const auto put = [this](const QString &name, const QByteArray &content, const QString &password) {
        QVERIFY(qztest::writeFile(src + QLatin1Char('/') + name, content));
        fixture.insert(name, Expected{content, password, false});
    };
    put(QStringLiteral("docs/a.txt"), qztest::mixedContent(5000, 11), QStringLiteral("abc"));
    put(QStringLiteral("docs/b.txt"), qztest::mixedContent(7000, 12), QStringLiteral("abc"));
    put(QStringLiteral("keep1.bin"), qztest::mixedContent(9000, 13), QStringLiteral("wxyz"));
    put(QStringLiteral("keep2.bin"), qztest::mixedContent(3000, 14), QStringLiteral("wxyz"));
    // The folder is added under "abc" as well, but no password is recorded for it: checkEntries
    // leaves folders before it compares the encryption flag.
    fixture.insert(QStringLiteral("docs"), Expected{QByteArray(), QString(), true});

    CProgressInfo info;
    FileArchive worker(&info);
    ScriptedResponder responder;
    responder.attach(&worker);
    WorkerRunner runner(&worker, &responder);
    // The length of gone.bin's record depends on how well its content compresses, so a fitting
    // size is found by trial. A record of 5004 bytes is rejected (5004 = 3 * 1668); one of 5005
    // leaves 1 for both divisors and is taken.
    for (int size = 4000; size < 4100; ++size) {
        // The second qzCreateOrAppend below adds to the file the first one made. An archive left
        // from the previous size would be added to in the same way and end up with more than six
        // entries.
        QFile::remove(archive);
        const QByteArray gone = qztest::mixedContent(size, 15);
        QVERIFY(qztest::writeFile(src + QStringLiteral("/gone.bin"), gone));
        CompressParams first;
        first.baseFolder = src;
        first.password = QStringLiteral("abc");
        // This order fixes the entry numbers that the tests use as deleteIndexes and renameIndex:
        // gone.bin must be 0 and the docs folder 1.
        first.files = QStringList{src + QStringLiteral("/gone.bin"), src + QStringLiteral("/docs"),
                                  src + QStringLiteral("/docs/a.txt"), src + QStringLiteral("/docs/b.txt")};
        // One set of parameters carries one password, so two runs are needed to get entries under
        // different passwords into the same archive.
        CompressParams second = first;
        second.password = QStringLiteral("wxyz");
        second.files = QStringList{src + QStringLiteral("/keep1.bin"), src + QStringLiteral("/keep2.bin")};
        bool written = false;
        QVERIFY(runner.runInWorker([&] {
            written = qzCreateOrAppend(archive, first, &worker, nullptr) &&
                      qzCreateOrAppend(archive, second, &worker, nullptr);
        }));
        QVERIFY(written);
        const QMap<QString, quint64> offsets = localOffsets(qztest::readFile(archive));
        // Six different names show that both runs ended up in one archive and that no name was
        // stored twice.
        QCOMPARE(offsets.size(), 6);
        // gone.bin is first and docs/ follows it, so the difference of their offsets is the full
        // length of gone.bin's record. That is how far the later entries would move if the gap
        // were closed.
        const quint64 shift =
            offsets.value(QStringLiteral("docs/")) - offsets.value(QStringLiteral("gone.bin"));
        if (shift % 3 != 0 && shift % 4 != 0) {
            // Recorded here and not with the other files, because the content is known only once a
            // size has been accepted.
            fixture.insert(QStringLiteral("gone.bin"), Expected{gone, QStringLiteral("abc"), false});
            // With the common umask of 022 a new file would get 0644. An update that replaces the
            // archive without carrying its mode over therefore shows up as a difference from 0640.
            QVERIFY(::chmod(QFile::encodeName(archive).constData(), 0640) == 0);
            return;
        }
    }
    QFAIL("no size of gone.bin moves the later entries by a multiple of neither 3 nor 4");
}

// The return value tells whether the run came to its end without the responder noting a failure;
// the outcome of the job itself comes back in failed. Callers have to check both.
bool QzUpdateTest::runUpdate(const CompressParams &job, bool &failed)
{
    CProgressInfo info;
    FileArchive worker(&info);
    worker.setCompressParams(job);
    ScriptedResponder responder;
    responder.attach(&worker);
    WorkerRunner runner(&worker, &responder);
    const bool ended = runner.run(60000);
    failed = worker.hasFailed();
    if (!responder.errorTexts().isEmpty())
        qWarning() << responder.errorTexts();
    return ended && responder.failures().isEmpty();
}

// Works in two passes: the listing from FileArchive must hold exactly the expected names, then
// each entry is opened through the qz functions and its content compared.
void QzUpdateTest::checkEntries(const QMap<QString, Expected> &expected)
{
    FileArchive lister(nullptr);
    QVERIFY(lister.readQzItems(archive));
    QStringList names;
    for (const ArchiveItemInfo &item : lister.itemList())
        names.append(item.path);
    // QMap gives its keys in ascending order while the listing has archive order. Since names is a
    // list, an entry left in twice, such as docs/a.txt after a replace, still counts as a
    // difference.
    names.sort();
    QCOMPARE(names, expected.keys());

    QzArchive *handle = qzOpen(archive, 0, 'r', -1, QString());
    QVERIFY(handle);
    // The checks below return from the function on failure, so the handle is closed by a guard and
    // not at the end.
    const auto close = qScopeGuard([handle] { qzClose(handle); });
    const QString out = folder->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    for (int i = 0; i < qzEntriesTotal(handle); ++i) {
        QCOMPARE(qzEntryOpenByIndex(handle, i), 0);
        QString name = QString::fromUtf16(qzEntryName(handle));
        // Brings stored names to the form of the keys: "/docs/a.txt" becomes "docs/a.txt" and
        // "docs/" becomes "docs".
        if (name.startsWith(QLatin1Char('/')))
            name.remove(0, 1);
        if (name.endsWith(QLatin1Char('/')))
            name.chop(1);
        const Expected want = expected.value(name);
        QCOMPARE(qzEntryIsDir(handle) == 1, want.isDir);
        if (want.isDir) {
            qzEntryClose(handle);
            continue;
        }
        QCOMPARE(qzEntryIsEncrypted(handle), !want.password.isEmpty());
        // Set anew for each file, because neighbouring entries may be under "abc", "wxyz" or no
        // password at all.
        qzSetPassword(handle, want.password);
        // Named by entry number, since a stored name can contain "/" and would need its subfolders
        // made first.
        const QString target = out + QStringLiteral("/entry%1").arg(i);
        QVERIFY2(qzEntryExtractToFile(handle, target, nullptr) == 0, qPrintable(name));
        QCOMPARE(qztest::readFile(target), want.content);
        qzEntryClose(handle);
    }
}

void QzUpdateTest::updatesKeepEncryptedEntriesReadable_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("updateMode");
    QTest::newRow("append a file") << "append" << 0;
    QTest::newRow("replace, mode 0") << "replace" << 0;
    QTest::newRow("replace a newer file, mode 1") << "replace" << 1;
    QTest::newRow("older file kept, mode 1") << "keep" << 1;
    QTest::newRow("delete a folder row") << "delete folder" << 0;
    QTest::newRow("delete an entry that moves the rest") << "delete file" << 0;
    QTest::newRow("rename a folder") << "rename" << 0;
}

void QzUpdateTest::updatesKeepEncryptedEntriesReadable()
{
    QFETCH(QString, operation);
    QFETCH(int, updateMode);
    CompressParams job;
    job.archivePath = archive;
    job.formatIndex = qzFormatId;
    job.updateMode = updateMode;
    QMap<QString, Expected> expected = fixture;
    // A folder outside src, so that the new a.txt doesn't overwrite the source file that the
    // fixture was built from.
    const QString newer = folder->filePath(QStringLiteral("newer"));
    QVERIFY(QDir().mkpath(newer));

    if (operation == QLatin1String("append")) {
        const QByteArray content = qztest::mixedContent(6000, 21);
        QVERIFY(qztest::writeFile(newer + QStringLiteral("/new.txt"), content));
        job.baseFolder = newer;
        job.sources = QStringList{newer + QStringLiteral("/new.txt")};
        // The job sets no password, so the added file is expected unencrypted next to entries that
        // keep theirs.
        expected.insert(QStringLiteral("new.txt"), Expected{content, QString(), false});
    } else if (operation == QLatin1String("replace") || operation == QLatin1String("keep")) {
        const QByteArray content = qztest::mixedContent(4500, 22);
        // The existing entry has the time at which buildFixture wrote its source, so the two times
        // set below fall on either side of it.
        const QString file = newer + QStringLiteral("/a.txt");
        QVERIFY(qztest::writeFile(file, content));
        // 2040 is newer than the entry; 2001 is older.
        QVERIFY(qztest::setTime(file, operation == QLatin1String("keep") ? 1000000000 : 2219814490));
        job.baseFolder = newer;
        // Puts a.txt into docs, where it meets the existing docs/a.txt. Without the folder it
        // would be a new entry at the top and nothing would be replaced.
        job.addIntoFolder = true;
        job.archiveFolder = QStringLiteral("docs");
        job.sources = QStringList{file};
        // For "keep" the expectation stays as in the fixture: the old content must still come back
        // under "abc". A replaced entry loses its password, since the job has none.
        if (operation != QLatin1String("keep"))
            expected.insert(QStringLiteral("docs/a.txt"), Expected{content, QString(), false});
    } else if (operation == QLatin1String("delete folder")) {
        // Just the folder's own row is given, yet its two files must disappear with it.
        job.deleteIndexes = QList<int>{1};
        expected.remove(QStringLiteral("docs"));
        expected.remove(QStringLiteral("docs/a.txt"));
        expected.remove(QStringLiteral("docs/b.txt"));
    } else if (operation == QLatin1String("delete file")) {
        // Removes the entry whose length buildFixture chose, so closing the gap would move the
        // enciphered entries to offsets where their passwords no longer fit.
        job.deleteIndexes = QList<int>{0};
        expected.remove(QStringLiteral("gone.bin"));
    } else {
        job.renameIndex = 1;
        job.newName = QStringLiteral("papers");
        // Renaming the folder must rename what lies under it: "docs/a.txt" becomes "papers/a.txt".
        // take() carries content and password over unchanged, so the renamed files still have to
        // open with "abc".
        for (const QString &name :
             {QStringLiteral("docs"), QStringLiteral("docs/a.txt"), QStringLiteral("docs/b.txt")}) {
            QString renamed = name;
            renamed.replace(0, 4, QStringLiteral("papers"));
            expected.insert(renamed, expected.take(name));
        }
    }

    // Starts as true, so the test can't pass unless runUpdate has stored a result.
    bool failed = true;
    QVERIFY(runUpdate(job, failed));
    QVERIFY(!failed);
    checkEntries(expected);
    QCOMPARE(entriesOf(archiveFolder), QStringList{QStringLiteral("x.qz")});
    QCOMPARE(modeOf(archive), 0640);
}

void QzUpdateTest::failedUpdateLeavesTheOldArchive_data()
{
    QTest::addColumn<QString>("cause");
    QTest::newRow("cancelled during the add") << "cancel";
    QTest::newRow("kept entry with a broken local header") << "broken";
}

void QzUpdateTest::failedUpdateLeavesTheOldArchive()
{
    // The cause picks how the job is made to fail; the checks after it are shared by both rows.
    QFETCH(QString, cause);
    const QString big = folder->filePath(QStringLiteral("big.bin"));
    QVERIFY(
        qztest::writeFile(big, qztest::mixedContent(cause == QLatin1String("cancel") ? 6000000 : 2000, 31)));
    if (cause == QLatin1String("broken")) {
        QByteArray bytes = qztest::readFile(archive);
        // Overwrites the first four bytes of the local header of docs/a.txt. The central directory
        // stays intact, so the entry is still listed and the damage shows when its local header is
        // read.
        const quint64 at = localOffsets(bytes).value(QStringLiteral("docs/a.txt"));
        qztest::put32(bytes, int(at), 0x12345678u);
        QVERIFY(qztest::writeFile(archive, bytes));
        // Set again after the rewrite, because the last check of the test expects this mode.
        QVERIFY(::chmod(QFile::encodeName(archive).constData(), 0640) == 0);
    }
    // Taken after the damage, so for "broken" the reference is the damaged archive and not the one
    // from buildFixture.
    const QByteArray before = hashOf(archive);
    CompressParams job;
    job.archivePath = archive;
    job.formatIndex = qzFormatId;
    job.baseFolder = folder->path();
    job.sources = QStringList{big};

    // Built here instead of through runUpdate, because the test needs info to pause and cancel the
    // job while it is running.
    CProgressInfo info;
    FileArchive worker(&info);
    worker.setCompressParams(job);
    ScriptedResponder responder;
    responder.attach(&worker);
    WorkerRunner runner(&worker, &responder);
    if (cause == QLatin1String("cancel")) {
        // The job waits at its first report of the new file until the test cancels it there.
        info.pause = true;
        // If one of the waits below fails, the test returns while the worker is still paused. The
        // guard cancels the job before runner and worker are destroyed.
        const auto release = qScopeGuard([&info] { info.cancel = true; });
        runner.post([&worker] { worker.process(); });
        // Waiting for this file name makes the cancel arrive during the add and not before the job
        // has started on it.
        QVERIFY(WorkerRunner::spinUntil([&info, &big] { return info.currentFile() == big; }, 20000));
        info.cancel = true;
        // The results below may be read only after the job has ended, so the test waits for the
        // cancelled run to finish.
        QVERIFY(WorkerRunner::spinUntil([&responder] { return responder.isFinished(); }, 20000));
    } else {
        QVERIFY(runner.run(60000));
    }
    QVERIFY(worker.hasFailed());
    // A broken entry is named; a cancel shows nothing.
    QCOMPARE(responder.errorTexts().join(QLatin1Char('\n')).contains(QStringLiteral("docs/a.txt")),
             cause == QLatin1String("broken"));
    QCOMPARE(hashOf(archive), before);
    QCOMPARE(entriesOf(archiveFolder), QStringList{QStringLiteral("x.qz")});
    QCOMPARE(modeOf(archive), 0640);
}

// A write failure: the job driver in a child whose file-size limit the new archive exceeds (the
// driver ignores SIGXFSZ, so the write fails instead of ending the process).
void QzUpdateTest::writeFailureInChildLeavesTheOldArchive()
{
    const QString big = folder->filePath(QStringLiteral("big.bin"));
    QVERIFY(qztest::writeFile(big, qztest::mixedContent(400000, 32)));
    const QByteArray before = hashOf(archive);
    // The old archive must be below the limit of 100000 bytes, so that it is the added content
    // that makes the new one too large.
    QVERIFY(qztest::readFile(archive).size() < 100000);
    QProcess child;
    // Merged so that the search for "error: " below finds the message whichever stream the driver
    // writes it to.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // prlimit applies the limit to the driver it starts, so this process can still write large
    // files. The driver is expected beside the test program.
    child.start(QStringLiteral("prlimit"),
                {QStringLiteral("--fsize=100000"),
                 QCoreApplication::applicationDirPath() + QStringLiteral("/jobdriver"),
                 QStringLiteral("compress"), QStringLiteral("--direct"), QStringLiteral("--archive"), archive,
                 QStringLiteral("--format"), QString::number(qzFormatId), QStringLiteral("--base-folder"),
                 folder->path(), big});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    // A driver killed by a signal would be reported as CrashExit. This tells a write error that
    // was handled from a process that was ended.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() == 1, output.constData());
    QVERIFY2(output.contains("error: "), output.constData());
    QCOMPARE(hashOf(archive), before);
    QCOMPARE(entriesOf(archiveFolder), QStringList{QStringLiteral("x.qz")});
}

QTEST_GUILESS_MAIN(QzUpdateTest)
#include "tst_qzupdate.moc"
