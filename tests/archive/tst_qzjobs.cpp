// The "qz" roads of the archive worker, run as jobs: compress and extract jobs in a worker thread,
// their questions answered by the scripted responder, on real files.

#include "archiveformats.h"
#include "conflictchoices.h"
#include "filearchive.h"
#include "qzarchive.h"
#include "qzformat.h"
#include "qzjobs.h"
#include "qzparalleladder.h"
#include "qzreader.h"
#include "qzworkerhooks.h"
#include "qzwriter.h"
#include "scriptedresponder.h"
#include "workerrunner.h"

#include "qzgolden.h"
#include "qztestarchive.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/types.h>

using Answer = ScriptedResponder::Answer;

namespace {

// 2020-01-02 03:04:07 (an odd second) and 2040-05-06 07:08:10.
constexpr qint64 oddSecondTime = 1577934247;
// Beyond 2147483647, the largest signed 32-bit second count, so a path that narrows times to 32
// signed bits would not bring it back.
constexpr qint64 time2040 = 2219814490;
// Even, so that storing times in steps of two seconds leaves it unchanged.
constexpr qint64 treeTime = 1600000000;

// The full text that the worker should report. Each arg call fills the lowest numbered placeholder
// left, so the arguments go in the order of their numbers. Comparing whole texts checks the error
// code and the path or entry name at once.
QString errorText(int code, const QStringList &arguments = {})
{
    QString text = FileArchive::errorText(code);
    for (const QString &argument : arguments)
        text = text.arg(argument);
    return text;
}

// Makes a source that exists but is no regular file. Unlike a file with its permissions taken
// away, it is no ordinary readable file for root either. The call fails if the path already
// exists.
bool mkfifoAt(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Every path below root, relative to it, with "/" after folders; files with their bytes' hash.
QMap<QString, QByteArray> treeOf(const QString &root)
{
    // The map sorts by path, so two trees compare equal whatever order the file system lists them
    // in. The trailing "/" and the empty value keep a folder apart from an empty file, whose value
    // is the hash of no bytes. Links are read through to their target here, so whether something
    // is a link has to be checked separately.
    QMap<QString, QByteArray> tree;
    QDirIterator walk(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        const QString relative = QDir(root).relativeFilePath(path);
        if (walk.fileInfo().isDir())
            tree.insert(relative + QLatin1Char('/'), QByteArray());
        else
            tree.insert(relative, QCryptographicHash::hash(qztest::readFile(path), QCryptographicHash::Sha1));
    }
    return tree;
}

// The files of a folder, with their bytes, not descending.
QMap<QString, QByteArray> filesIn(const QString &folder)
{
    // Hidden and system entries are included so that a stray temporary file shows up in the
    // comparison. A subfolder counts by its name and a fixed marker, not by its contents.
    QMap<QString, QByteArray> files;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries)
        files.insert(entry.fileName(),
                     entry.isFile() ? qztest::readFile(entry.filePath()) : QByteArray("<dir>"));
    return files;
}

// The time expected back from an archive, which keeps even seconds: 1577934247 becomes 1577934246,
// and an even value stays. It rounds down for times from 1970 on; for negative odd values the
// remainder is negative and the result would go up.
qint64 dosFloor(qint64 seconds)
{
    return seconds - (seconds % 2);
}

} // namespace

// Runs whole jobs against files in a folder of their own. The usual path is a parameter struct,
// then runCompress or runExtract, then a look at the error texts the responder collected and at
// the files on disk. Tests that must act in the middle of a job, to pause or cancel it, build the
// worker, responder and runner themselves and post the job instead of waiting for it.
class QzJobsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void roundTrip_data();
    void roundTrip();
    void selectionWithBaseFolder();
    void listing();
    void baseFolderStrip();
    void refusedWith14_data();
    void refusedWith14();
    void invalidExistingArchive();
    void thousandthVolumeFails();
    void nameLengthThroughTheJob_data();
    void nameLengthThroughTheJob();
    void parallelMatchesOneThread_data();
    void parallelMatchesOneThread();
    void cancelDuringAddLeavesNothing_data();
    void cancelDuringAddLeavesNothing();
    void pauseHoldsTheFigures();
    void sourcePathForms_data();
    void sourcePathForms();
    void unreadableSourceKeepsItsEntry();
    void passwordAskedOnlyAtTheEncryptedEntry();
    void samePasswordAgainMeansDamaged();
    void damagedEntryIsNamed();
    void noReceiverForThePassword();
    void unsafeNames();
    void conflictAnswers_data();
    void conflictAnswers();
    void entryNamedLikeItsArchive();
    void fileEntryOverAFolderFails();
    void twoExtractionsAtOnce();
    void cancelDuringExtraction();
    void emptyEntriesGiveEmptyFiles_data();
    void emptyEntriesGiveEmptyFiles();
    void appendKeepsEachEntrysPassword();
    void brokenEntriesFailBeforeWriting_data();
    void brokenEntriesFailBeforeWriting();

private:
    // Runs a job on a fresh worker; the responder must have used its whole script.
    bool runCompress(const CompressParams &job, ScriptedResponder &responder, CProgressInfo &info,
                     bool &failed);
    // Makes its own progress record, since its callers judge an extraction by its files and
    // messages; runCompress takes the caller's record because some tests check the totals in it.
    bool runExtract(const ExtractParams &job, ScriptedResponder &responder, bool &failed);
    // An archive written by the test's own builder from plain or encrypted entries.
    QString buildArchive(const QString &name, const QVector<QPair<QString, QByteArray>> &files,
                         const QStringList &passwords);

    // Owned by hand: created in init, deleted in cleanup, which also removes the files on disk. It
    // is null outside a test, and paths taken from it are valid for one test or data row.
    QTemporaryDir *folder = nullptr;
};

void QzJobsTest::init()
{
    // Times are written and checked as UTC seconds, so the local zone must be UTC before a job
    // converts any; tzset makes the C library take up the new value.
    qputenv("TZ", "UTC");
    tzset();
    // The conflict answers live in static objects shared by all workers of the process. A "rename"
    // left from an earlier test would silently settle a conflict in the next one.
    resetFileDecisions();
    folder = new QTemporaryDir;
    QVERIFY(folder->isValid());
}

void QzJobsTest::cleanup()
{
    // Also done here, because a test that stops at a failed check returns at once and does no
    // tidying of its own.
    resetFileDecisions();
    delete folder;
    folder = nullptr;
}

// The return value tells whether the run itself was in order: the job ended within 60 seconds, the
// responder met nothing unexpected and no scripted answer was left over. Whether the job succeeded
// goes into failed. A test of a refusal therefore expects true from this call and true in failed.
bool QzJobsTest::runCompress(const CompressParams &job, ScriptedResponder &responder, CProgressInfo &info,
                             bool &failed)
{
    FileArchive worker(&info);
    worker.setCompressParams(job);
    responder.attach(&worker);
    // Declared after the worker and so destroyed before it; the runner must not outlive the object
    // it was given a pointer to.
    WorkerRunner runner(&worker, &responder);
    const bool ended = runner.run(60000);
    failed = worker.hasFailed();
    return ended && responder.failures().isEmpty() && responder.pendingAnswers() == 0;
}

bool QzJobsTest::runExtract(const ExtractParams &job, ScriptedResponder &responder, bool &failed)
{
    CProgressInfo info;
    FileArchive worker(&info);
    worker.setExtractParams(job);
    responder.attach(&worker);
    WorkerRunner runner(&worker, &responder);
    const bool ended = runner.run(60000);
    failed = worker.hasFailed();
    // The caller sees one bool, so the responder's complaints are printed here; otherwise a wrong
    // question and a timeout would look alike in the test's output.
    if (!responder.failures().isEmpty())
        qWarning() << responder.failures();
    return ended && responder.failures().isEmpty() && responder.pendingAnswers() == 0;
}

// Returns the path, or an empty string when the file could not be written. The password list may
// be shorter than the file list: value(i) gives an empty string past its end, so {} makes every
// entry plain.
QString QzJobsTest::buildArchive(const QString &name, const QVector<QPair<QString, QByteArray>> &files,
                                 const QStringList &passwords)
{
    QVector<qztest::Entry> entries;
    quint64 offset = 0;
    for (int i = 0; i < files.size(); ++i) {
        const QString password = passwords.value(i);
        entries.append(qztest::fileEntry(files.at(i).first, files.at(i).second, password, offset));
        // Encipherment depends on where the data lies in the file, so each entry has to be told
        // its offset. A record is a 38-byte local header, the name bytes and the data: after a
        // first entry with 16 name bytes and 100 data bytes the next begins at 154.
        offset += 38 + quint64(entries.last().name.size()) + quint64(entries.last().data.size());
    }
    const QString path = folder->filePath(name);
    return qztest::writeFile(path, qztest::buildArchive(entries)) ? path : QString();
}

void QzJobsTest::roundTrip_data()
{
    // -1 asks for a single file; a positive value is the size of each volume in bytes.
    QTest::addColumn<qint64>("volumeSize");
    QTest::addColumn<QString>("password");
    QTest::newRow("one file") << qint64(-1) << QString();
    QTest::newRow("64 KiB volumes") << qint64(65536) << QString();
    QTest::newRow("password") << qint64(-1) << QStringLiteral("abc");
    QTest::newRow("64 KiB volumes, password") << qint64(65536) << QStringLiteral("wxyz");
}

// Compress a tree into a new archive through the job, extract it through the job, and get the same
// bytes, folders and times back.
void QzJobsTest::roundTrip()
{
    QFETCH(qint64, volumeSize);
    QFETCH(QString, password);

    const QString sources = folder->filePath(QStringLiteral("src"));
    const QString tree = sources + QStringLiteral("/tree");
    // The tree covers cases that are easily lost: a folder with nothing in it, a file of no bytes,
    // names outside ASCII, one character that takes two UTF-16 units, an odd second and a date
    // after 2038.
    QVERIFY(QDir().mkpath(tree + QStringLiteral("/empty")));
    QVERIFY(QDir().mkpath(tree + QString::fromUtf8("/папка/sub")));
    QVERIFY(qztest::writeFile(tree + QStringLiteral("/zero.bin"), QByteArray()));
    QVERIFY(qztest::writeFile(tree + QStringLiteral("/big.bin"), qztest::mixedContent(3 * 1000 * 1000, 7)));
    QVERIFY(qztest::writeFile(tree + QString::fromUtf8("/папка/файл ключ.txt"), "текст\n"));
    QVERIFY(qztest::writeFile(tree + QString::fromUtf8("/папка/sub/日本🔑.txt"), "deep\n"));
    QVERIFY(qztest::writeFile(tree + QStringLiteral("/odd.txt"), "odd second\n"));
    QVERIFY(qztest::writeFile(tree + QStringLiteral("/future.txt"), "2040\n"));
    QMap<QString, qint64> times;
    QDirIterator walk(tree, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList paths;
    while (walk.hasNext())
        paths.append(walk.next());
    paths.append(tree);
    // Files first, then folders from the deepest, so that no later write changes a folder's time.
    std::sort(paths.begin(), paths.end(), [](const QString &a, const QString &b) {
        // A path is longer than its parent's, so comparing lengths is enough to put "папка/sub"
        // before "папка" and that before the tree's own folder. The order among unrelated folders
        // does not matter.
        const bool aDir = QFileInfo(a).isDir(), bDir = QFileInfo(b).isDir();
        if (aDir != bDir)
            return !aDir;
        return a.size() > b.size();
    });
    for (const QString &path : paths) {
        // The offsets are even and run from 0 to 98, so these times survive two-second steps
        // unchanged while differing between many of the paths. The odd second is left to odd.txt
        // alone.
        qint64 t = treeTime + 2 * (path.size() % 50);
        if (path.endsWith(QLatin1String("/odd.txt")))
            t = oddSecondTime;
        if (path.endsWith(QLatin1String("/future.txt")))
            t = time2040;
        QVERIFY(qztest::setTime(path, t));
        // Keyed relative to the base folder, so a key such as "tree/odd.txt" can be appended to
        // the destination as it is.
        times.insert(QDir(sources).relativeFilePath(path), t);
    }

    const QString archive = folder->filePath(QStringLiteral("out/tree.qz"));
    CompressParams job;
    job.archivePath = archive;
    job.baseFolder = sources;
    job.sources = QStringList{tree};
    job.formatIndex = qzFormatId;
    job.password = password;
    job.volumeSize = volumeSize;
    ScriptedResponder compressor;
    CProgressInfo info;
    // Starts as the answer the test does not want, so that a helper which never assigned it could
    // not make the check pass. Tests that expect a failure start with false for the same reason.
    bool failed = true;
    QVERIFY(runCompress(job, compressor, info, failed));
    QVERIFY2(!failed, qPrintable(compressor.errorTexts().join(QLatin1Char('\n'))));
    QVERIFY(compressor.errorTexts().isEmpty());
    // Progress is counted in source bytes. The Cyrillic text is 11 bytes in UTF-8, and with 5, 11
    // and 5 for the other small files the sum is 3000032; folders and the empty file add nothing.
    QCOMPARE(info.total.load(), quint64(3 * 1000 * 1000 + QByteArray("текст\n").size() + 5 + 11 + 5));

    QString extractFrom = archive;
    if (volumeSize > 0) {
        // With volumes the plain name must not exist at all; the archive is made of the numbered
        // files alone.
        QVERIFY(!QFileInfo::exists(archive));
        const QStringList volumes =
            QDir(folder->filePath(QStringLiteral("out"))).entryList(QDir::Files, QDir::Name);
        QVERIFY2(volumes.size() > 3, qPrintable(volumes.join(QLatin1Char(' '))));
        for (int i = 0; i < volumes.size(); ++i) {
            // Three digits with leading zeros make the order by name the order by number, so the
            // list index gives the expected suffix: index 0 is tree.qz.001. Volumes before the
            // last must be filled to exactly the requested size; the last may be shorter.
            QCOMPARE(volumes.at(i), QStringLiteral("tree.qz.%1").arg(i + 1, 3, 10, QLatin1Char('0')));
            if (i + 1 < volumes.size())
                QCOMPARE(QFileInfo(folder->filePath(QStringLiteral("out/") + volumes.at(i))).size(),
                         volumeSize);
        }
        extractFrom = archive + QStringLiteral(".001");
    }
    // Listing is called directly, without a job, so the worker gets no progress record.
    FileArchive lister(nullptr);
    QVERIFY(lister.readQzItems(extractFrom));
    // The tree's folder, its 3 folders and its 6 files.
    QCOMPARE(lister.itemList().size(), 10);

    const QString destination = folder->filePath(QStringLiteral("restored"));
    ExtractParams extractJob;
    extractJob.archivePath = extractFrom;
    extractJob.destination = destination;
    ScriptedResponder extractor;
    // Asked once, at the first encrypted entry; the answer serves the rest.
    if (!password.isEmpty())
        extractor.expectPassword(password);
    QVERIFY(runExtract(extractJob, extractor, failed));
    QVERIFY2(!failed, qPrintable(extractor.errorTexts().join(QLatin1Char('\n'))));
    // One question for the whole archive, however many encrypted entries it has, and none at all
    // without a password.
    QCOMPARE(extractor.calls(QStringLiteral("getPassword")).size(), password.isEmpty() ? 0 : 1);

    QCOMPARE(treeOf(destination + QStringLiteral("/tree")), treeOf(tree));
    // Covers folders as well as files. A folder's time would be lost if it were applied before the
    // last file was written into it, so this also checks the order in which extraction sets times.
    for (auto it = times.cbegin(); it != times.cend(); ++it)
        QCOMPARE(qztest::fileTime(destination + QLatin1Char('/') + it.key()), dosFloor(it.value()));
}

namespace {

// One entry with its data still compressed but no longer enciphered. Size and CRC are the recorded
// ones and describe the uncompressed content, so the archives of two writers can be compared field
// by field.
struct StoredEntry
{
    QString name;
    quint64 size = 0;
    quint32 crc = 0;
    QByteArray data; // as stored
};

// The entries of a one-file archive, read through the project's reader, their data deciphered.
QVector<StoredEntry> storedEntries(const QString &archive, const QString &password)
{
    QVector<StoredEntry> entries;
    const QByteArray bytes = qztest::readFile(archive);
    // Opened without a password: the reader supplies the records, while the data is cut from the
    // file's bytes and deciphered here.
    QzArchive *handle = qzOpen(archive, 0, 'r', -1, QString());
    for (int i = 0; i < qzEntriesTotal(handle); ++i) {
        QzStat stat;
        if (!qzReaderFileStat(handle, quint32(i), stat))
            break;
        // The data begins after the 38-byte local header, the name and the extra field, whose
        // lengths are the two-byte values at 34 and 36. For a record at 0 with 16 name bytes and
        // no extra field that is 54. The lengths must come from the local header, since it alone
        // fixes where the data starts. The same position goes to encipher, which undoes the
        // encipherment when applied a second time.
        const int at = int(stat.localHeaderOffset);
        const int dataAt =
            at + 38 + int(qztest::get(bytes, at + 34, 2)) + int(qztest::get(bytes, at + 36, 2));
        const QByteArray data = bytes.mid(dataAt, int(stat.compressedSize));
        entries.append({stat.name, stat.uncompressedSize, stat.crc,
                        stat.encrypted ? qztest::encipher(data, quint64(dataAt), password) : data});
    }
    qzClose(handle);
    return entries;
}

// The same entries as a zip archive of the outside world: its data as stored, its CRCs and sizes as
// recorded, so that another program's test checks both.
QByteArray asZip(const QVector<StoredEntry> &entries)
{
    // Builds the usual three parts: local records, then the central directory, then the end
    // record. Bytes not set stay zero, among them times, extra lengths and attributes. Sizes and
    // offsets are 32 bits wide and the entry count 16, which bounds what may be passed in.
    QByteArray zip;
    QByteArray directory;
    for (const StoredEntry &entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        QByteArray header(30, '\0');
        qztest::put32(header, 0, 0x04034B50u);
        qztest::put16(header, 4, 20);
        qztest::put16(header, 6, 0x0800); // UTF-8 names
        // Method 8 is Deflate and is written for every entry, so the entry data must be a raw
        // Deflate stream.
        qztest::put16(header, 8, 8);
        qztest::put32(header, 14, entry.crc);
        qztest::put32(header, 18, quint32(entry.data.size()));
        qztest::put32(header, 22, quint32(entry.size));
        qztest::put16(header, 26, quint32(name.size()));
        QByteArray central(46, '\0');
        qztest::put32(central, 0, 0x02014B50u);
        // The central record has one more version field than the local header, so from here on the
        // same values sit two bytes later: flags at 8 instead of 6, method at 10 instead of 8.
        qztest::put16(central, 4, 20);
        qztest::put16(central, 6, 20);
        qztest::put16(central, 8, 0x0800);
        qztest::put16(central, 10, 8);
        qztest::put32(central, 16, entry.crc);
        qztest::put32(central, 20, quint32(entry.data.size()));
        qztest::put32(central, 24, quint32(entry.size));
        qztest::put16(central, 28, quint32(name.size()));
        // Must be read before this entry is appended: at this moment the size of the local part is
        // the offset where the entry's own header will begin.
        qztest::put32(central, 42, quint32(zip.size()));
        zip += header + name + entry.data;
        directory += central + name;
    }
    QByteArray end(22, '\0');
    qztest::put32(end, 0, 0x06054B50u);
    qztest::put16(end, 8, quint32(entries.size()));
    qztest::put16(end, 10, quint32(entries.size()));
    qztest::put32(end, 12, quint32(directory.size()));
    // The directory follows the last local record directly, so its offset is the size of the local
    // part.
    qztest::put32(end, 16, quint32(zip.size()));
    return zip + directory + end;
}

} // namespace

// The same tree with one thread and with several: both archives give the tree back through the
// project's reader; the one-thread archive is, byte for byte, what the writer itself writes for the
// same entries; the other holds the same entries with the same CRCs, its large files compressed in
// blocks, and another program's test passes its data against its CRCs.
void QzJobsTest::parallelMatchesOneThread_data()
{
    // The thread count is no column: the two archives are compared with each other and so have to
    // be made within one row.
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << QString();
    QTest::newRow("password") << QStringLiteral("abc");
}

void QzJobsTest::parallelMatchesOneThread()
{
    QFETCH(QString, password);
    const QString sources = folder->filePath(QStringLiteral("src"));
    const QString tree = sources + QStringLiteral("/tree");
    QVERIFY(QDir().mkpath(tree + QStringLiteral("/empty")));
    QVERIFY(QDir().mkpath(tree + QStringLiteral("/deep/er")));
    const int block = QzParallelAdder::blockSize;
    // Sizes on both sides of the limit for block compression. One byte above it is split and
    // exactly at it is not; ten whole blocks leave no short block at the end, and the empty file
    // has no data to split.
    const QVector<QPair<QString, int>> files = {
        {QStringLiteral("/big.bin"), 3 * 1000 * 1000},
        {QStringLiteral("/deep/just-above.bin"), int(QzParallelAdder::blockedAbove) + 1},
        {QStringLiteral("/deep/whole-blocks.bin"), 10 * block},
        {QStringLiteral("/deep/er/at-the-limit.bin"), int(QzParallelAdder::blockedAbove)},
        {QStringLiteral("/zero.bin"), 0},
    };
    for (int i = 0; i < files.size(); ++i)
        QVERIFY(qztest::writeFile(tree + files.at(i).first,
                                  qztest::mixedContent(files.at(i).second, quint32(i + 1))));
    // Sizes grow by 37 bytes and wrap at 5000, so i = 0 gives 1 byte, i = 135 gives 4996 and i =
    // 136 gives 33. The seeds start at 100 and stay clear of those used for the large files.
    for (int i = 0; i < 300; ++i)
        QVERIFY(qztest::writeFile(tree + QStringLiteral("/deep/small%1.txt").arg(i),
                                  qztest::mixedContent(1 + (i * 37) % 5000, quint32(100 + i))));
    QVERIFY(qztest::writeFile(tree + QString::fromUtf8("/deep/файл 日本.txt"), "named\n"));
    // A link is stored as a link in its turn, between files compressed ahead of it.
    QVERIFY(QFile::link(QStringLiteral("small7.txt"), tree + QStringLiteral("/deep/link")));

    QMap<int, QString> archives;
    for (const int threads : {1, 4}) {
        const QString archive = folder->filePath(QStringLiteral("out%1/tree.qz").arg(threads));
        CompressParams job;
        job.archivePath = archive;
        job.baseFolder = sources;
        job.sources = QStringList{tree};
        job.formatIndex = qzFormatId;
        job.threadCount = threads;
        job.password = password;
        ScriptedResponder compressor;
        CProgressInfo info;
        bool failed = true;
        QVERIFY(runCompress(job, compressor, info, failed));
        QVERIFY2(!failed, qPrintable(compressor.errorTexts().join(QLatin1Char('\n'))));
        archives.insert(threads, archive);

        ExtractParams extractJob;
        extractJob.archivePath = archive;
        extractJob.destination = folder->filePath(QStringLiteral("restored%1").arg(threads));
        ScriptedResponder extractor;
        if (!password.isEmpty())
            extractor.expectPassword(password);
        QVERIFY(runExtract(extractJob, extractor, failed));
        QVERIFY2(!failed, qPrintable(extractor.errorTexts().join(QLatin1Char('\n'))));
        QCOMPARE(treeOf(extractJob.destination + QStringLiteral("/tree")), treeOf(tree));
        // treeOf would accept a plain copy of small7.txt here, so the link is checked by itself.
        // Its stored text is relative; the resolved target must therefore lie in the restored tree
        // and not in the source tree.
        const QFileInfo link(extractJob.destination + QStringLiteral("/tree/deep/link"));
        QVERIFY(link.isSymLink());
        QCOMPARE(link.symLinkTarget(), extractJob.destination + QStringLiteral("/tree/deep/small7.txt"));
    }

    // The writer's own archive of the one-thread archive's entries, in their order.
    const QVector<StoredEntry> single = storedEntries(archives.value(1), password);
    const QString reference = folder->filePath(QStringLiteral("reference.qz"));
    // The bytes can match only if both sides compress alike, so level 6 here has to stay in step
    // with the level a job uses when it sets none.
    QzArchive *writer = qzOpen(reference, 6, 'w', -1, password);
    QVERIFY(writer);
    for (const StoredEntry &entry : single)
        QVERIFY(qzAddFile(writer, sources + entry.name, sources, QString(), nullptr));
    QVERIFY(qzClose(writer));
    QVERIFY(qztest::readFile(archives.value(1)) == qztest::readFile(reference));

    const QVector<StoredEntry> parallel = storedEntries(archives.value(4), password);
    // Checked before the loop, which indexes both lists with the same i.
    QCOMPARE(parallel.size(), single.size());
    int blocked = 0;
    for (int i = 0; i < single.size(); ++i) {
        QCOMPARE(parallel.at(i).name, single.at(i).name);
        QCOMPARE(parallel.at(i).size, single.at(i).size);
        QCOMPARE(parallel.at(i).crc, single.at(i).crc);
        if (parallel.at(i).size > quint64(QzParallelAdder::blockedAbove)) {
            // Blocks end with a sync flush: their empty stored block is in the data.
            QVERIFY2(parallel.at(i).data.contains(QByteArray::fromHex("0000ffff")),
                     qPrintable(parallel.at(i).name));
            // The marker bytes could turn up in ordinary compressed data by chance, so the stream
            // must also differ from the one-thread stream. Files at or below the limit must match
            // it exactly, whichever thread compressed them.
            QVERIFY(parallel.at(i).data != single.at(i).data);
            ++blocked;
        } else {
            QVERIFY2(parallel.at(i).data == single.at(i).data, qPrintable(parallel.at(i).name));
        }
    }
    // Big, just above the limit and whole blocks. Without this count the test would still pass if
    // no file had been large enough to enter the first branch.
    QCOMPARE(blocked, 3);

    const QString zip = folder->filePath(QStringLiteral("parallel.zip"));
    QVERIFY(qztest::writeFile(zip, asZip(parallel)));
    QProcess test;
    // Needs 7z on the search path. If it cannot be started, waitForFinished returns false and the
    // test fails instead of passing unchecked.
    test.start(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-tzip"), zip});
    QVERIFY(test.waitForFinished(60000));
    // An exit code has a meaning only after a normal exit, so a crash is ruled out first.
    QVERIFY2(test.exitStatus() == QProcess::NormalExit && test.exitCode() == 0,
             test.readAllStandardOutput().constData());
}

void QzJobsTest::selectionWithBaseFolder()
{
    const QString sources = folder->filePath(QStringLiteral("src"));
    // "docsx" begins with the same letters as "docs". It shows whether folders are compared by
    // whole path components or merely as text.
    QVERIFY(QDir().mkpath(sources + QStringLiteral("/docs/sub")));
    QVERIFY(QDir().mkpath(sources + QStringLiteral("/docsx")));
    QVERIFY(qztest::writeFile(sources + QStringLiteral("/docs/a.txt"), "a"));
    QVERIFY(qztest::writeFile(sources + QStringLiteral("/docs/sub/b.txt"), "b"));
    QVERIFY(qztest::writeFile(sources + QStringLiteral("/docsx/c.txt"), "c"));
    QVERIFY(qztest::writeFile(sources + QStringLiteral("/top.txt"), "t"));
    const QString archive = folder->filePath(QStringLiteral("sel.qz"));
    CompressParams job;
    job.archivePath = archive;
    // The trailing "/" is deliberate: other tests give the base folder without it, and the stored
    // names must come out the same.
    job.baseFolder = sources + QLatin1Char('/');
    job.sources = QStringList{sources + QStringLiteral("/docs"), sources + QStringLiteral("/docsx"),
                              sources + QStringLiteral("/top.txt")};
    job.formatIndex = qzFormatId;
    ScriptedResponder compressor;
    CProgressInfo info;
    bool failed = true;
    QVERIFY(runCompress(job, compressor, info, failed));
    QVERIFY(!failed);

    FileArchive lister(nullptr);
    QVERIFY(lister.readQzItems(archive));
    ExtractParams extractJob;
    extractJob.archivePath = archive;
    extractJob.destination = folder->filePath(QStringLiteral("out"));
    extractJob.baseFolder = QStringLiteral("docs");
    for (const ArchiveItemInfo &item : lister.itemList()) {
        // The "/" in the prefix keeps docsx out, and also the entry of docs itself, which is
        // listed without a trailing slash. What is left is docs/a.txt, docs/sub and
        // docs/sub/b.txt.
        if (item.path.startsWith(QLatin1String("docs/")))
            extractJob.itemIndexes.append(item.index);
    }
    QCOMPARE(extractJob.itemIndexes.size(), 3);
    ScriptedResponder extractor;
    QVERIFY(runExtract(extractJob, extractor, failed));
    QVERIFY(!failed);
    // The base folder "docs" is taken off the names, so the files lie directly in the destination
    // and no docs folder appears there.
    QMap<QString, QByteArray> expected;
    expected.insert(QStringLiteral("a.txt"), QCryptographicHash::hash("a", QCryptographicHash::Sha1));
    expected.insert(QStringLiteral("sub/"), QByteArray());
    expected.insert(QStringLiteral("sub/b.txt"), QCryptographicHash::hash("b", QCryptographicHash::Sha1));
    QCOMPARE(treeOf(extractJob.destination), expected);
}

void QzJobsTest::listing()
{
    // A name longer than any entry may be opened by (2,004 bytes) is listed from its own record.
    const QString longName = QStringLiteral("l/") + QString(1100, QLatin1Char('n'));
    const QString archive = buildArchive(QStringLiteral("list.qz"),
                                         {{QStringLiteral("/a/"), QByteArray()},
                                          {QStringLiteral("/a/b.txt"), "bb"},
                                          {QStringLiteral("docs//x"), "xxx"},
                                          {longName, "long"},
                                          {QStringLiteral("tail.txt"), "t"}},
                                         {});
    // buildArchive returns an empty path when writing fails; checked here so that the listing is
    // not blamed for it.
    QVERIFY(!archive.isEmpty());
    FileArchive lister(nullptr);
    QVERIFY(lister.readQzItems(archive));
    const QList<ArchiveItemInfo> &items = lister.itemList();
    QCOMPARE(items.size(), 5);
    // Listed paths are tidied: leading, trailing and doubled slashes go, so "/a/" is "a" and
    // "docs//x" is "docs/x". The trailing slash survives as isDir, which is why only item 0 is a
    // folder. The long name has 1,102 units, about 2,200 bytes, and must come through uncut.
    const QStringList paths{QStringLiteral("a"), QStringLiteral("a/b.txt"), QStringLiteral("docs/x"),
                            longName, QStringLiteral("tail.txt")};
    const QList<quint64> sizes{0, 2, 3, 4, 1};
    for (int i = 0; i < items.size(); ++i) {
        QCOMPARE(items.at(i).path, paths.at(i));
        QCOMPARE(items.at(i).index, i);
        QCOMPARE(items.at(i).isDir, i == 0);
        QCOMPARE(items.at(i).size, sizes.at(i));
        // The time the test's builder gives its entries, 2020-01-02 03:04:06 UTC.
        QCOMPARE(items.at(i).modified.toSecsSinceEpoch(), qint64(1577934246));
    }
    QCOMPARE(lister.currentArchiveFileName(), archive);

    // Not an archive: an empty listing that still answers true. No file: false.
    const QString notArchive = folder->filePath(QStringLiteral("bad.qz"));
    QVERIFY(qztest::writeFile(notArchive, "not an archive at all, not at all"));
    // The same lister still holds five items from the first archive, so the empty list also shows
    // that a new reading drops the old result.
    QVERIFY(lister.readQzItems(notArchive));
    QVERIFY(lister.itemList().isEmpty());
    QVERIFY(!lister.readQzItems(folder->filePath(QStringLiteral("missing.qz"))));
}

void QzJobsTest::baseFolderStrip()
{
    // The base is matched against the tidied name by whole components: "/docs/a/b.txt" and
    // "docs//sub/a.txt" lose it, while "docsx/a" and "/other/c" do not lie below it and keep their
    // full paths.
    const QString archive = buildArchive(QStringLiteral("strip.qz"),
                                         {{QStringLiteral("/docs/a/b.txt"), "1"},
                                          {QStringLiteral("docs//sub/a.txt"), "2"},
                                          {QStringLiteral("docsx/a"), "3"},
                                          {QStringLiteral("/other/c"), "4"}},
                                         {});
    ExtractParams job;
    job.archivePath = archive;
    job.destination = folder->filePath(QStringLiteral("out"));
    job.baseFolder = QStringLiteral("docs");
    ScriptedResponder responder;
    bool failed = true;
    QVERIFY(runExtract(job, responder, failed));
    QVERIFY(!failed);
    QCOMPARE(qztest::readFile(job.destination + QStringLiteral("/a/b.txt")), QByteArray("1"));
    QCOMPARE(qztest::readFile(job.destination + QStringLiteral("/sub/a.txt")), QByteArray("2"));
    QCOMPARE(qztest::readFile(job.destination + QStringLiteral("/docsx/a")), QByteArray("3"));
    QCOMPARE(qztest::readFile(job.destination + QStringLiteral("/other/c")), QByteArray("4"));
    // Four files and the four folders a, sub, docsx and other; a ninth entry would mean that a
    // docs folder had been made.
    QCOMPARE(treeOf(job.destination).size(), 8);
}

void QzJobsTest::refusedWith14_data()
{
    QTest::addColumn<QString>("archiveName");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<qint64>("volumeSize");
    // In each row the existing files and the requested form contradict each other: one file
    // against volumes, volumes against volumes, or a name that is itself that of a volume.
    QTest::newRow("update of an archive that exists as volumes")
        << QStringLiteral("x.qz") << QStringList{QStringLiteral("x.qz.001"), QStringLiteral("x.qz.002")}
        << qint64(-1);
    QTest::newRow("volumes on an update of an existing archive")
        << QStringLiteral("x.qz") << QStringList{QStringLiteral("x.qz")} << qint64(65536);
    QTest::newRow("new archive with volumes beside x.qz.001")
        << QStringLiteral("x.qz") << QStringList{QStringLiteral("x.qz.001")} << qint64(65536);
    QTest::newRow("archive named as a volume")
        << QStringLiteral("x.qz.001") << QStringList{QStringLiteral("x.qz.001"), QStringLiteral("x.qz.002")}
        << qint64(-1);
}

// Each refusal comes before anything is written: the folder is byte-identical afterwards.
void QzJobsTest::refusedWith14()
{
    QFETCH(QString, archiveName);
    QFETCH(QStringList, existing);
    QFETCH(qint64, volumeSize);

    const QString place = folder->filePath(QStringLiteral("arch"));
    QVERIFY(QDir().mkpath(place));
    // Real volumes of a real archive, so that a road that read them would succeed.
    {
        // Volumes of 45 bytes split even an empty entry: the 38-byte header and 20 name bytes
        // already need 58, so at least .001 and .002 exist for the rows to copy.
        QzArchive *writer = qzOpen(folder->filePath(QStringLiteral("real.qz")), 6, 'w', 45, QString());
        QVERIFY(writer);
        QVERIFY(qzEntryOpen(writer, QStringLiteral("entry.txt"), 1577934246) == 0);
        QVERIFY(qzEntryClose(writer) == 0);
        QVERIFY(qzClose(writer));
    }
    for (const QString &name : existing) {
        // The last three characters pick the matching real volume, so "x.qz.002" gets the bytes of
        // real.qz.002. A plain "x.qz" has no number and gets a complete one-file archive.
        const QString number = name.endsWith(QLatin1String(".qz")) ? QString() : name.right(3);
        const QString from =
            number.isEmpty() ? QString() : folder->filePath(QStringLiteral("real.qz.") + number);
        QByteArray bytes = from.isEmpty() ? goldenFolder() : qztest::readFile(from);
        QVERIFY(qztest::writeFile(place + QLatin1Char('/') + name, bytes));
    }
    const QString source = folder->filePath(QStringLiteral("new.txt"));
    QVERIFY(qztest::writeFile(source, "new"));
    // Taken after the last preparation and before the job, so that any difference later is the
    // job's doing.
    const QMap<QString, QByteArray> before = filesIn(place);

    const QString archive = place + QLatin1Char('/') + archiveName;
    CompressParams job;
    job.archivePath = archive;
    job.baseFolder = folder->path();
    job.sources = QStringList{source};
    job.formatIndex = qzFormatId;
    job.volumeSize = volumeSize;
    ScriptedResponder responder;
    CProgressInfo info;
    bool failed = false;
    // True means that the job ended in good order with its script used up; the refusal itself
    // shows in failed and in the single message.
    QVERIFY(runCompress(job, responder, info, failed));
    QVERIFY(failed);
    QCOMPARE(responder.errorTexts(), QStringList{errorText(14, {archive})});
    QCOMPARE(filesIn(place), before);
}

void QzJobsTest::invalidExistingArchive()
{
    const QString archive = folder->filePath(QStringLiteral("x.qz"));
    QVERIFY(qztest::writeFile(archive, "this is not a qz archive, only text"));
    const QByteArray before = qztest::readFile(archive);
    const QString source = folder->filePath(QStringLiteral("new.txt"));
    QVERIFY(qztest::writeFile(source, "new"));
    CompressParams job;
    job.archivePath = archive;
    job.baseFolder = folder->path();
    job.sources = QStringList{source};
    job.formatIndex = qzFormatId;
    ScriptedResponder responder;
    CProgressInfo info;
    bool failed = false;
    QVERIFY(runCompress(job, responder, info, failed));
    QVERIFY(failed);
    // This message carries no path. The file must not be taken for an empty archive and
    // overwritten, so its bytes are compared next.
    QCOMPARE(responder.errorTexts(), QStringList{errorText(5)});
    QCOMPARE(qztest::readFile(archive), before);
    // The invalid archive and the source: no temporary archive may be left beside them.
    QCOMPARE(QDir(folder->path()).entryList(QDir::Files).size(), 2);
}

// Readers stop at 999 volumes, so the writer must not make a 1,000th: the job fails and leaves none of
// the volumes it wrote.
void QzJobsTest::thousandthVolumeFails()
{
    const QString source = folder->filePath(QStringLiteral("noise.bin"));
    QByteArray noise;
    // A linear congruential generator with a fixed seed gives the same noise on every run. The top
    // byte is used because the low bits of such a generator repeat quickly and would compress.
    quint32 state = 99;
    for (int i = 0; i < 70 * 1024; ++i) {
        state = state * 1103515245u + 12345u;
        noise.append(char(state >> 24));
    }
    QVERIFY(qztest::writeFile(source, noise));
    const QString place = folder->filePath(QStringLiteral("vol"));
    const QString archive = place + QStringLiteral("/x.qz");
    CompressParams job;
    job.archivePath = archive;
    job.baseFolder = folder->path();
    job.sources = QStringList{source};
    job.formatIndex = qzFormatId;
    // 999 volumes of 45 bytes hold 44,955 bytes, while 71,680 bytes of noise hardly shrink and
    // would need about 1,600 volumes. The limit is therefore reached in the middle of the file.
    job.volumeSize = 45;
    ScriptedResponder responder;
    CProgressInfo info;
    bool failed = false;
    QVERIFY(runCompress(job, responder, info, failed));
    QVERIFY(failed);
    QCOMPARE(responder.errorTexts(), QStringList{errorText(6, {archive})});
    // Empty as well if the job removed the folder or never made it; what matters is that no volume
    // remains.
    QCOMPARE(QDir(place).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void QzJobsTest::nameLengthThroughTheJob_data()
{
    QTest::addColumn<int>("units");
    // The two sides of the limit: 999 units are accepted, 1,000 are refused.
    QTest::newRow("999 units") << 999;
    QTest::newRow("1,000 units") << 1000;
}

// The stored name is the source's path after the base folder; its "/" counts.
void QzJobsTest::nameLengthThroughTheJob()
{
    QFETCH(int, units);
    const QString base = folder->filePath(QStringLiteral("base"));
    // "/" + four folders of 200 units with their "/" + the file's name.
    QString relative;
    // Each round adds 201 units, "/" included, so the folders make 804. The file's name then takes
    // 194 or 195 units, which keeps every single component below the usual file system limit of
    // 255 bytes.
    for (int i = 0; i < 4; ++i)
        relative += QLatin1Char('/') + QString(199, QChar('a' + i)) + QLatin1Char('x');
    relative += QLatin1Char('/') + QString(units - relative.size() - 1, QLatin1Char('f'));
    QCOMPARE(relative.size(), units);
    const QString source = base + relative;
    QVERIFY(QDir().mkpath(QFileInfo(source).path()));
    QVERIFY(qztest::writeFile(source, "named"));
    const QString archive = folder->filePath(QStringLiteral("names.qz"));
    CompressParams job;
    job.archivePath = archive;
    job.baseFolder = base;
    job.sources = QStringList{source};
    job.formatIndex = qzFormatId;
    ScriptedResponder responder;
    CProgressInfo info;
    bool failed = false;
    QVERIFY(runCompress(job, responder, info, failed));
    // The refusal names the source, not the archive, and a new archive must not stay behind. In
    // the accepted case the listing drops the leading "/", hence mid(1).
    if (units < 1000) {
        QVERIFY(!failed);
        QVERIFY(responder.errorTexts().isEmpty());
        FileArchive lister(nullptr);
        QVERIFY(lister.readQzItems(archive));
        QCOMPARE(lister.itemList().size(), 1);
        QCOMPARE(lister.itemList().at(0).path, relative.mid(1));
    } else {
        QVERIFY(failed);
        QCOMPARE(responder.errorTexts(), QStringList{errorText(6, {source})});
        QVERIFY(!QFileInfo::exists(archive));
    }
}

void QzJobsTest::cancelDuringAddLeavesNothing_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<qint64>("volumeSize");
    QTest::addColumn<bool>("update");
    // Small files added before the large one: batches of them are in the threads' hands.
    QTest::addColumn<int>("smallFiles");
    // The rows set the cancel against the different things there are to clean up: one new file,
    // numbered volumes, and the temporary file of an update.
    QTest::newRow("one thread") << 1 << qint64(-1) << false << 0;
    QTest::newRow("four threads") << 4 << qint64(-1) << false << 0;
    QTest::newRow("four threads, volumes") << 4 << qint64(256 * 1024) << false << 0;
    QTest::newRow("four threads, update") << 4 << qint64(-1) << true << 0;
    QTest::newRow("four threads, small files first") << 4 << qint64(-1) << false << 500;
}

// A cancel while a large file is being added, with blocks of it in other threads' hands: the new
// archive is not left behind, nor the temporary one of an update, whose archive stays as it was.
void QzJobsTest::cancelDuringAddLeavesNothing()
{
    QFETCH(int, threads);
    QFETCH(qint64, volumeSize);
    QFETCH(bool, update);
    QFETCH(int, smallFiles);
    const QString source = folder->filePath(QStringLiteral("big.bin"));
    QVERIFY(qztest::writeFile(source, qztest::mixedContent(6 * 1000 * 1000, 3)));
    QStringList sources;
    for (int i = 0; i < smallFiles; ++i) {
        sources << folder->filePath(QStringLiteral("small%1.txt").arg(i));
        // Sizes from 100 to 3,593 bytes, each with its own seed.
        QVERIFY(qztest::writeFile(sources.last(), qztest::mixedContent(100 + i * 7, quint32(i))));
    }
    sources << source;
    const QString archive = folder->filePath(QStringLiteral("out/x.qz"));
    QByteArray before;
    if (update) {
        const QString kept = folder->filePath(QStringLiteral("kept.txt"));
        QVERIFY(qztest::writeFile(kept, "kept"));
        QVERIFY(QDir().mkpath(folder->filePath(QStringLiteral("out"))));
        CompressParams first;
        first.baseFolder = folder->path();
        first.files = QStringList{kept};
        // Called directly, with no worker, merely to have a valid archive in place. Its bytes are
        // kept to show that the cancelled update did not touch it.
        QVERIFY(qzCreateOrAppend(archive, first, nullptr, nullptr));
        before = qztest::readFile(archive);
    }
    CompressParams job;
    job.archivePath = archive;
    job.baseFolder = folder->path();
    job.sources = sources;
    job.formatIndex = qzFormatId;
    job.threadCount = threads;
    job.volumeSize = volumeSize;
    ScriptedResponder responder;
    CProgressInfo info;
    // The job waits at its first progress report until the test cancels it there.
    info.pause = true;
    FileArchive worker(&info);
    worker.setCompressParams(job);
    responder.attach(&worker);
    WorkerRunner runner(&worker, &responder);
    // A failed check must not leave the job waiting at its pause.
    const auto release = qScopeGuard([&info] { info.cancel = true; });
    // Posted, not run, so that this thread stays free to watch the progress record and cancel.
    runner.post([&worker] { worker.process(); });
    const QString first = sources.first();
    // The name of the first source appears with the first report, which is where the pause holds
    // the job. With small files present that is small0.txt, not the large file.
    QVERIFY(WorkerRunner::spinUntil([&info, &first] { return info.currentFile() == first; }, 20000));
    QCOMPARE(info.completed.load(), quint64(0));
    // The pause is still set: the cancel alone must end the wait. A job that looked only at the
    // pause would hang here until the 20 seconds run out.
    info.cancel = true;
    QVERIFY(WorkerRunner::spinUntil([&responder] { return responder.isFinished(); }, 20000));
    QVERIFY(worker.hasFailed());
    // A cancel counts as a failure of the job but is the user's own doing, so no message is shown.
    QVERIFY(responder.errorTexts().isEmpty());
    // The exact list excludes volumes and temporary files alike. After an update the old archive
    // must be there, and nothing else.
    QCOMPARE(QDir(folder->filePath(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             update ? QStringList{QStringLiteral("x.qz")} : QStringList());
    if (update)
        QVERIFY(qztest::readFile(archive) == before);
}

// A pause pressed before the job's first report: the job waits at its first piece with nothing
// counted, and goes on to the whole size once the pause ends.
void QzJobsTest::pauseHoldsTheFigures()
{
    const int size = 3 * 1000 * 1000;
    const QString source = folder->filePath(QStringLiteral("big.bin"));
    QVERIFY(qztest::writeFile(source, qztest::mixedContent(size, 5)));
    CompressParams job;
    job.archivePath = folder->filePath(QStringLiteral("paused.qz"));
    job.baseFolder = folder->path();
    job.sources = QStringList{source};
    job.formatIndex = qzFormatId;
    ScriptedResponder responder;
    CProgressInfo info;
    info.pause = true;
    FileArchive worker(&info);
    worker.setCompressParams(job);
    responder.attach(&worker);
    WorkerRunner runner(&worker, &responder);
    // A failed check must not leave the job waiting at its pause.
    const auto release = qScopeGuard([&info] { info.cancel = true; });
    runner.post([&worker] { worker.process(); });
    QVERIFY(WorkerRunner::spinUntil([&info, &source] { return info.currentFile() == source; }, 20000));
    // Time for a job that ignored the pause to go on and betray itself in the checks below. A job
    // that waits properly passes however long this takes.
    QTest::qWait(300);
    QVERIFY(!responder.isFinished());
    QCOMPARE(info.completed.load(), quint64(0));
    QCOMPARE(info.packedCompleted.load(), quint64(0));
    info.pause = false;
    QVERIFY(WorkerRunner::spinUntil([&responder] { return responder.isFinished(); }, 20000));
    QVERIFY(!worker.hasFailed());
    // completed counts source bytes, so it ends at the file's size. packedCompleted depends on the
    // compression, and all that can be said of it is that it has grown.
    QCOMPARE(info.completed.load(), quint64(size));
    QVERIFY(info.packedCompleted.load() > 0);
}

void QzJobsTest::sourcePathForms_data()
{
    // The folder the job runs in (below the test's folder, "" for the test's folder itself), its base
    // folder and its source; "@" stands for the test's folder, and other paths are relative to the
    // folder the job runs in. The tree is src/docs.
    QTest::addColumn<QString>("currentFolder");
    QTest::addColumn<QString>("baseFolder");
    QTest::addColumn<QString>("source");
    QTest::newRow("relative") << "src"
                              << "@/src"
                              << "docs";
    QTest::newRow("relative, dot") << "src"
                                   << "@/src"
                                   << "./docs";
    QTest::newRow("relative, parent") << "other"
                                      << "@/src"
                                      << "../src/docs";
    QTest::newRow("absolute, parent") << ""
                                      << "@/src"
                                      << "@/other/../src/docs";
    QTest::newRow("absolute, dots") << ""
                                    << "@/src"
                                    << "@/./src/./docs";
    QTest::newRow("base with parent") << ""
                                      << "@/other/../src"
                                      << "@/src/docs";
    QTest::newRow("relative base") << "other"
                                   << "../src"
                                   << "@/src/docs";
    QTest::newRow("all relative") << "other"
                                  << "../src"
                                  << "../src/docs";
}

// However the sources and the base folder are written, the job stores the names of the plain
// absolute paths: the same archive, byte for byte, and no "." or ".." in any name.
void QzJobsTest::sourcePathForms()
{
    QFETCH(QString, currentFolder);
    QFETCH(QString, baseFolder);
    QFETCH(QString, source);
    const QString root = folder->path();
    const QString docs = root + QStringLiteral("/src/docs");
    QVERIFY(QDir().mkpath(docs + QStringLiteral("/sub")));
    // Needed by rows that run in this folder and by those that pass through it: "other/../src"
    // resolves on disk only if "other" exists.
    QVERIFY(QDir().mkpath(root + QStringLiteral("/other")));
    QVERIFY(qztest::writeFile(docs + QStringLiteral("/a.txt"), "alpha\n"));
    QVERIFY(qztest::writeFile(docs + QStringLiteral("/sub/b.txt"), "beta\n"));
    // Files come before the folders that hold them. Fixed times also matter for the comparison of
    // two archives, since an entry's time is part of the stored bytes.
    for (const QString &path : {docs + QStringLiteral("/a.txt"), docs + QStringLiteral("/sub/b.txt"),
                                docs + QStringLiteral("/sub"), docs})
        QVERIFY(qztest::setTime(path, treeTime));
    const auto expand = [&root](const QString &path) {
        return path.startsWith(QLatin1Char('@')) ? root + path.mid(1) : path;
    };

    // Folds the whole run into one bool, so that the caller can restore the current folder before
    // it checks the result.
    const auto compress = [&](const QString &archive, const QString &base, const QString &from) {
        CompressParams job;
        job.archivePath = archive;
        job.baseFolder = base;
        job.sources = QStringList{from};
        job.formatIndex = qzFormatId;
        ScriptedResponder responder;
        CProgressInfo info;
        bool failed = true;
        const bool ended = runCompress(job, responder, info, failed);
        if (!responder.errorTexts().isEmpty())
            qWarning() << responder.errorTexts();
        return ended && !failed && responder.errorTexts().isEmpty();
    };
    const QString plain = root + QStringLiteral("/plain.qz");
    // The reference: plain absolute paths, made before the current folder changes.
    QVERIFY(compress(plain, root + QStringLiteral("/src"), docs));

    const QString made = root + QStringLiteral("/made.qz");
    const QString before = QDir::currentPath();
    // The current folder belongs to the whole process. It is put back before the result is
    // checked, since a failed check would otherwise return and leave later tests in a folder that
    // cleanup deletes.
    QVERIFY(QDir::setCurrent(currentFolder.isEmpty() ? root : root + QLatin1Char('/') + currentFolder));
    const bool compressed = compress(made, expand(baseFolder), expand(source));
    QVERIFY(QDir::setCurrent(before));
    QVERIFY(compressed);

    QzArchive *handle = qzOpen(made, 0, 'r', -1, QString());
    QVERIFY(handle);
    QStringList names;
    for (int i = 0; i < qzEntriesTotal(handle); ++i)
        names.append(qzReaderEntryName(handle, quint32(i)));
    qzClose(handle);
    // Sorted because this check concerns the names alone; the order of entries is covered by the
    // byte comparison that follows.
    names.sort();
    QCOMPARE(names, (QStringList{"/docs/", "/docs/a.txt", "/docs/sub/", "/docs/sub/b.txt"}));
    QCOMPARE(qztest::readFile(made), qztest::readFile(plain));

    const QString destination = root + QStringLiteral("/back");
    ExtractParams extract;
    extract.archivePath = made;
    extract.destination = destination;
    ScriptedResponder extractor;
    bool failed = true;
    QVERIFY(runExtract(extract, extractor, failed));
    QVERIFY(!failed);
    QCOMPARE(treeOf(destination + QStringLiteral("/docs")), treeOf(docs));
}

// A source that cannot be read keeps its entry without data; the job reports it and fails, and the
// archive is finished.
void QzJobsTest::unreadableSourceKeepsItsEntry()
{
    const QString readable = folder->filePath(QStringLiteral("a.txt"));
    const QString fifo = folder->filePath(QStringLiteral("pipe"));
    QVERIFY(qztest::writeFile(readable, "readable"));
    QVERIFY(mkfifoAt(fifo));
    const QString archive = folder->filePath(QStringLiteral("x.qz"));
    CompressParams job;
    job.archivePath = archive;
    job.baseFolder = folder->path();
    // The list is handed to qzCreateOrAppend as it is, with the unreadable one first, so that the
    // readable file shows whether the work goes on after the error.
    job.files = QStringList{fifo, readable};
    ScriptedResponder responder;
    CProgressInfo info;
    FileArchive worker(&info);
    responder.attach(&worker);
    WorkerRunner runner(&worker, &responder);
    bool answer = false;
    QVERIFY(runner.runInWorker([&] { answer = qzCreateOrAppend(archive, job, &worker, nullptr); }));
    // The answer says that the archive was completed, hasFailed that something in it went wrong.
    // Here both are true at once.
    QVERIFY(answer);
    QVERIFY(worker.hasFailed());
    QCOMPARE(responder.errorTexts(), QStringList{errorText(9, {fifo})});
    FileArchive lister(nullptr);
    QVERIFY(lister.readQzItems(archive));
    QCOMPARE(lister.itemList().size(), 2);
    // The entry stays in its place with size 0, and the 8 bytes of "readable" follow as the second
    // entry.
    QCOMPARE(lister.itemList().at(0).path, QStringLiteral("pipe"));
    QCOMPARE(lister.itemList().at(0).size, quint64(0));
    QCOMPARE(lister.itemList().at(1).size, quint64(8));
}

void QzJobsTest::passwordAskedOnlyAtTheEncryptedEntry()
{
    const QString archive = buildArchive(QStringLiteral("mixed.qz"),
                                         {{QStringLiteral("plain.txt"), "plain text"},
                                          {QStringLiteral("secret.txt"), qztest::mixedContent(300000, 5)}},
                                         {QString(), QStringLiteral("abc")});
    ExtractParams job;
    job.archivePath = archive;
    job.destination = folder->filePath(QStringLiteral("out"));
    const QString plain = job.destination + QStringLiteral("/plain.txt");
    const QString secret = job.destination + QStringLiteral("/secret.txt");
    ScriptedResponder responder;
    bool plainFirst = false;
    bool noPartialTarget = false;
    // The callbacks look at the disk when a question arrives. At the first, plain.txt must already
    // be there, which shows that the job did not ask in advance. At the second, the attempt with
    // the wrong password must have left no secret.txt behind.
    responder.expectPassword(QStringLiteral("wrong"), [&] { plainFirst = QFileInfo::exists(plain); });
    responder.expectPassword(QStringLiteral("abc"), [&] { noPartialTarget = !QFileInfo::exists(secret); });
    bool failed = true;
    QVERIFY(runExtract(job, responder, failed));
    QVERIFY(!failed);
    QVERIFY(plainFirst);
    QVERIFY(noPartialTarget);
    QCOMPARE(responder.calls(QStringLiteral("getPassword")).size(), 2);
    QVERIFY(responder.errorTexts().isEmpty());
    QCOMPARE(qztest::readFile(plain), QByteArray("plain text"));
    QCOMPARE(qztest::readFile(secret), qztest::mixedContent(300000, 5));
}

// Giving the password that just failed again: the entry is damaged, named, and the job goes on.
void QzJobsTest::samePasswordAgainMeansDamaged()
{
    const QString archive = buildArchive(
        QStringLiteral("enc.qz"),
        {{QStringLiteral("one.txt"), qztest::mixedContent(5000, 1)}, {QStringLiteral("two.txt"), "after"}},
        {QStringLiteral("abc"), QString()});
    ExtractParams job;
    job.archivePath = archive;
    job.destination = folder->filePath(QStringLiteral("out"));
    // Tried first without a question. It fails, the one scripted question brings the same word
    // again, and a second failure with it settles the matter; a further question would find no
    // answer in the script.
    job.password = QStringLiteral("wrong");
    ScriptedResponder responder;
    responder.expectPassword(QStringLiteral("wrong"));
    bool failed = false;
    QVERIFY(runExtract(job, responder, failed));
    QVERIFY(failed);
    QCOMPARE(responder.errorTexts(), QStringList{errorText(10, {QStringLiteral("one.txt")})});
    QVERIFY(!QFileInfo::exists(job.destination + QStringLiteral("/one.txt")));
    // The second entry has no password and must come out although the first one failed.
    QCOMPARE(qztest::readFile(job.destination + QStringLiteral("/two.txt")), QByteArray("after"));
}

void QzJobsTest::damagedEntryIsNamed()
{
    const QString archive = buildArchive(QStringLiteral("damaged.qz"),
                                         {{QStringLiteral("first.txt"), "first"},
                                          {QStringLiteral("dir/bad.txt"), qztest::mixedContent(20000, 2)},
                                          {QStringLiteral("last.txt"), "last"}},
                                         {});
    QByteArray bytes = qztest::readFile(archive);
    // A byte inside the second entry's data.
    const int at = bytes.indexOf(qztest::nameBytes(QStringLiteral("dir/bad.txt"))) + 24 + 500;
    // The first match of the name is the local header's, as the directory lies at the end. The 24
    // name bytes are skipped, then 500 bytes of data. XOR with a value other than zero is certain
    // to change the byte, which a fixed new value would not be.
    bytes[at] = char(bytes[at] ^ 0x55);
    QVERIFY(qztest::writeFile(archive, bytes));
    ExtractParams job;
    job.archivePath = archive;
    job.destination = folder->filePath(QStringLiteral("out"));
    ScriptedResponder responder;
    bool failed = false;
    QVERIFY(runExtract(job, responder, failed));
    QVERIFY(failed);
    QCOMPARE(responder.errorTexts(), QStringList{errorText(10, {QStringLiteral("dir/bad.txt")})});
    // The damage shows while or after data is written, so the target must be removed again, not
    // left with wrong bytes.
    QVERIFY(!QFileInfo::exists(job.destination + QStringLiteral("/dir/bad.txt")));
    QCOMPARE(qztest::readFile(job.destination + QStringLiteral("/first.txt")), QByteArray("first"));
    QCOMPARE(qztest::readFile(job.destination + QStringLiteral("/last.txt")), QByteArray("last"));
}

// Nobody receives the password question: it counts as cancelled and the job ends failed.
void QzJobsTest::noReceiverForThePassword()
{
    const QString archive = buildArchive(QStringLiteral("enc.qz"), {{QStringLiteral("secret.txt"), "secret"}},
                                         {QStringLiteral("abc")});
    ExtractParams job;
    job.archivePath = archive;
    job.destination = folder->filePath(QStringLiteral("out"));
    CProgressInfo info;
    FileArchive worker(&info);
    // Given to the runner but never attached to the worker, so the worker's password question
    // reaches nobody. The job must end by itself within the 20 seconds instead of waiting for an
    // answer.
    ScriptedResponder unattached;
    WorkerRunner runner(&worker, &unattached);
    QVERIFY(runner.runInWorker([&] { worker.extract(job); }, 20000));
    QVERIFY(worker.hasFailed());
    QVERIFY(!QFileInfo::exists(job.destination + QStringLiteral("/secret.txt")));
}

// Names from an archive never write outside the destination.
void QzJobsTest::unsafeNames()
{
    const QString archive = buildArchive(QStringLiteral("evil.qz"),
                                         {{QStringLiteral("../evil"), "1"},
                                          {QStringLiteral("a/../../e"), "2"},
                                          {QStringLiteral("//abs/x"), "3"},
                                          {QStringLiteral("a\\..\\..\\x"), "4"},
                                          {QStringLiteral("fine.txt"), "5"}},
                                         {});
    // The destination lies two levels down, so a name that climbs out with ".." lands in box or in
    // the test's folder. Both are listed below, and any escaped file would be seen.
    const QString box = folder->filePath(QStringLiteral("box"));
    ExtractParams job;
    job.archivePath = archive;
    job.destination = box + QStringLiteral("/dest");
    QVERIFY(QDir().mkpath(job.destination));
    ScriptedResponder responder;
    bool failed = false;
    QVERIFY(runExtract(job, responder, failed));
    QVERIFY(failed);
    // Three names are refused, the one with backslashes among them. "//abs/x" is no error: it
    // loses its leading slashes and is written as abs/x below the destination.
    QCOMPARE(responder.errorTexts(), (QStringList{errorText(10, {QStringLiteral("../evil")}),
                                                  errorText(10, {QStringLiteral("a/../../e")}),
                                                  errorText(10, {QStringLiteral("a\\..\\..\\x")})}));
    QCOMPARE(QDir(box).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("dest")});
    QCOMPARE(QDir(folder->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("box"), QStringLiteral("evil.qz")}));
    QCOMPARE(qztest::readFile(job.destination + QStringLiteral("/abs/x")), QByteArray("3"));
    QCOMPARE(qztest::readFile(job.destination + QStringLiteral("/fine.txt")), QByteArray("5"));
    // abs, abs/x and fine.txt. No folder "a" may be left over from the refused names that begin
    // with it.
    QCOMPARE(treeOf(job.destination).size(), 3);
}

void QzJobsTest::conflictAnswers_data()
{
    QTest::addColumn<int>("preset");
    QTest::addColumn<QString>("newName");
    // The column is an int and is turned back into the answer object by ConflictChoices::at, so
    // the type of the constants need not be known to the test library.
    QTest::newRow("rename automatically") << int(ConflictChoices::Rename) << QStringLiteral("x_1.txt");
    QTest::newRow("skip") << int(ConflictChoices::Skip) << QString();
}

// The user's existing file keeps its bytes and its time; the entry's time goes onto the file written.
void QzJobsTest::conflictAnswers()
{
    QFETCH(int, preset);
    QFETCH(QString, newName);
    const QString archive =
        buildArchive(QStringLiteral("c.qz"), {{QStringLiteral("x.txt"), "from archive"}}, {});
    ExtractParams job;
    job.archivePath = archive;
    job.destination = folder->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(job.destination));
    const QString existing = job.destination + QStringLiteral("/x.txt");
    QVERIFY(qztest::writeFile(existing, "mine"));
    // An older time than the entry's, so that it shows if extraction puts the entry's time on the
    // wrong file.
    QVERIFY(qztest::setTime(existing, 1300000000));
    ConflictChoices::at(preset).set(true, true);
    ScriptedResponder responder;
    bool failed = true;
    QVERIFY(runExtract(job, responder, failed));
    QVERIFY(!failed);
    // With the answer set beforehand the conflict must be settled without asking anyone.
    QCOMPARE(responder.questionCount(), 0);
    QCOMPARE(qztest::readFile(existing), QByteArray("mine"));
    QCOMPARE(qztest::fileTime(existing), qint64(1300000000));
    const QStringList expected = newName.isEmpty() ? QStringList{QStringLiteral("x.txt")}
                                                   : QStringList{QStringLiteral("x.txt"), newName};
    QCOMPARE(QDir(job.destination).entryList(QDir::Files, QDir::Name), expected);
    if (!newName.isEmpty()) {
        const QString written = job.destination + QLatin1Char('/') + newName;
        QCOMPARE(qztest::readFile(written), QByteArray("from archive"));
        QCOMPARE(qztest::fileTime(written), qint64(1577934246));
    }
}

void QzJobsTest::entryNamedLikeItsArchive()
{
    const QString archive =
        buildArchive(QStringLiteral("self.qz"), {{QStringLiteral("self.qz"), "inner bytes"}}, {});
    const QByteArray before = qztest::readFile(archive);
    ExtractParams job;
    job.archivePath = archive;
    job.destination = folder->path();
    // The answer would allow overwriting, yet the file in the way is the archive being read. The
    // entry has to go to self_1.qz, and the archive must keep its bytes.
    ConflictChoices::replace.set(true, true);
    ScriptedResponder responder;
    bool failed = true;
    QVERIFY(runExtract(job, responder, failed));
    QVERIFY(!failed);
    QCOMPARE(qztest::readFile(archive), before);
    QCOMPARE(qztest::readFile(folder->filePath(QStringLiteral("self_1.qz"))), QByteArray("inner bytes"));
}

void QzJobsTest::fileEntryOverAFolderFails()
{
    const QString archive = buildArchive(
        QStringLiteral("f.qz"), {{QStringLiteral("taken"), "file"}, {QStringLiteral("next.txt"), "n"}}, {});
    ExtractParams job;
    job.archivePath = archive;
    job.destination = folder->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(job.destination + QStringLiteral("/taken")));
    // Replacing is allowed for files, but a folder must not give way to a file. The entry fails
    // with its name, the folder stays, and the next entry is still extracted.
    ConflictChoices::replace.set(true, true);
    ScriptedResponder responder;
    bool failed = false;
    QVERIFY(runExtract(job, responder, failed));
    QVERIFY(failed);
    QCOMPARE(responder.errorTexts(), QStringList{errorText(10, {QStringLiteral("taken")})});
    QVERIFY(QFileInfo(job.destination + QStringLiteral("/taken")).isDir());
    QCOMPARE(qztest::readFile(job.destination + QStringLiteral("/next.txt")), QByteArray("n"));
}

// Each job has its own buffers: two extractions at once both come out whole.
void QzJobsTest::twoExtractionsAtOnce()
{
    const QByteArray first = qztest::mixedContent(4 * 1000 * 1000, 11);
    const QByteArray second = qztest::mixedContent(4 * 1000 * 1000, 12);
    const QString archiveA =
        buildArchive(QStringLiteral("a.qz"), {{QStringLiteral("a.bin"), first}}, {QStringLiteral("abc")});
    const QString archiveB =
        buildArchive(QStringLiteral("b.qz"), {{QStringLiteral("b.bin"), second}}, {QStringLiteral("wxyz")});
    ExtractParams jobA;
    jobA.archivePath = archiveA;
    jobA.destination = folder->filePath(QStringLiteral("outA"));
    jobA.password = QStringLiteral("abc");
    // The copy saves no fields here: path, destination and password are all set anew below. Equal
    // sizes with different contents and passwords would make any mixing of the two jobs visible.
    ExtractParams jobB = jobA;
    jobB.archivePath = archiveB;
    jobB.destination = folder->filePath(QStringLiteral("outB"));
    jobB.password = QStringLiteral("wxyz");
    CProgressInfo infoA, infoB;
    FileArchive workerA(&infoA), workerB(&infoB);
    workerA.setExtractParams(jobA);
    workerB.setExtractParams(jobB);
    ScriptedResponder responderA, responderB;
    responderA.attach(&workerA);
    responderB.attach(&workerB);
    WorkerRunner runnerA(&workerA, &responderA), runnerB(&workerB, &responderB);
    // Both are posted before the wait begins, so that they overlap; waiting for the first would
    // run them one after the other.
    runnerA.post([&workerA] { workerA.process(); });
    runnerB.post([&workerB] { workerB.process(); });
    QVERIFY(
        WorkerRunner::spinUntil([&] { return responderA.isFinished() && responderB.isFinished(); }, 60000));
    QVERIFY(!workerA.hasFailed());
    QVERIFY(!workerB.hasFailed());
    QCOMPARE(qztest::readFile(jobA.destination + QStringLiteral("/a.bin")), first);
    QCOMPARE(qztest::readFile(jobB.destination + QStringLiteral("/b.bin")), second);
}

// A cancel from the progress record during a large entry: the entry's target goes, and the job stops
// there, failed.
void QzJobsTest::cancelDuringExtraction()
{
    const QString archive =
        buildArchive(QStringLiteral("big.qz"),
                     {{QStringLiteral("big.bin"), qztest::mixedContent(3 * 1000 * 1000, 4)},
                      {QStringLiteral("after.txt"), "after"}},
                     {});
    ExtractParams job;
    job.archivePath = archive;
    job.destination = folder->filePath(QStringLiteral("out"));
    CProgressInfo info;
    info.pause = true;
    FileArchive worker(&info);
    worker.setExtractParams(job);
    ScriptedResponder responder;
    responder.attach(&worker);
    WorkerRunner runner(&worker, &responder);
    runner.post([&worker] { worker.process(); });
    // Extraction counts its first piece before it waits at the pause, unlike adding, where the
    // count is still 0 at that point. The job is thus held with part of big.bin already counted.
    QVERIFY(WorkerRunner::spinUntil([&info] { return info.completed.load() > 0; }, 20000));
    // The total covers all entries from the start, including the 5 bytes of after.txt, which is
    // never reached.
    QCOMPARE(info.total.load(), quint64(3 * 1000 * 1000 + 5));
    QCOMPARE(info.currentFile(), QStringLiteral("big.bin"));
    QVERIFY(QFileInfo::exists(job.destination + QStringLiteral("/big.bin")));
    info.cancel = true;
    QVERIFY(WorkerRunner::spinUntil([&responder] { return responder.isFinished(); }, 20000));
    QVERIFY(worker.hasFailed());
    QVERIFY(responder.errorTexts().isEmpty());
    // Neither the part of big.bin that was written nor after.txt: a cancel ends the job, whereas a
    // damaged entry lets it go on.
    QCOMPARE(QDir(job.destination).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void QzJobsTest::emptyEntriesGiveEmptyFiles_data()
{
    QTest::addColumn<bool>("existing");
    QTest::newRow("new targets") << false;
    QTest::newRow("existing targets, rename automatically") << true;
}

// A Deflate entry of size 0 and a stored entry of size 0/0 both give an empty file, settled through
// the conflict answers like any other.
void QzJobsTest::emptyEntriesGiveEmptyFiles()
{
    QFETCH(bool, existing);
    qztest::Entry deflated = qztest::fileEntry(QStringLiteral("deflated"), QByteArray(), QString(), 0);
    // Name and method are set, and the remaining fields keep the builder's defaults. No Deflate
    // stream exists for this entry, so a reader that inflates everything would fail on it.
    qztest::Entry stored;
    stored.name = qztest::nameBytes(QStringLiteral("stored"));
    stored.method = 0;
    const QString archive = folder->filePath(QStringLiteral("empty.qz"));
    QVERIFY(qztest::writeFile(archive, qztest::buildArchive({deflated, stored})));
    ExtractParams job;
    job.archivePath = archive;
    job.destination = folder->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(job.destination));
    QStringList expected{QStringLiteral("deflated"), QStringLiteral("stored")};
    if (existing) {
        for (const QString &name : expected)
            QVERIFY(qztest::writeFile(job.destination + QLatin1Char('/') + name, "mine"));
        ConflictChoices::rename.set(true, true);
        // In the order that the listing by name gives: each existing file is followed by its
        // renamed neighbour.
        expected = QStringList{QStringLiteral("deflated"), QStringLiteral("deflated_1"),
                               QStringLiteral("stored"), QStringLiteral("stored_1")};
    }
    ScriptedResponder responder;
    bool failed = true;
    QVERIFY(runExtract(job, responder, failed));
    QVERIFY(!failed);
    QCOMPARE(QDir(job.destination).entryList(QDir::Files, QDir::Name), expected);
    for (const QString &name : expected) {
        const QString path = job.destination + QLatin1Char('/') + name;
        // Existing files keep "mine"; those ending in "_1", or every file when none existed
        // before, must be empty and carry the entry's time.
        const bool usersFile = existing && !name.endsWith(QLatin1String("_1"));
        QCOMPARE(qztest::readFile(path), usersFile ? QByteArray("mine") : QByteArray());
        if (!usersFile)
            QCOMPARE(qztest::fileTime(path), qint64(1577934246));
    }
}

// Appending to an existing archive keeps it one file whatever volume size the job names, and the old
// entries stay readable under their own password beside the new ones under theirs.
void QzJobsTest::appendKeepsEachEntrysPassword()
{
    const QByteArray oldContent = qztest::mixedContent(70 * 1024, 21);
    const QString archive = buildArchive(QStringLiteral("x.qz"), {{QStringLiteral("old.bin"), oldContent}},
                                         {QStringLiteral("abc")});
    const QString source = folder->filePath(QStringLiteral("new.bin"));
    const QByteArray newContent = qztest::mixedContent(50 * 1024, 22);
    QVERIFY(qztest::writeFile(source, newContent));
    CompressParams job;
    job.archivePath = archive;
    job.baseFolder = folder->path();
    job.files = QStringList{source};
    job.password = QStringLiteral("wxyz");
    // Far smaller than the data, so that if it were obeyed there would be an x.qz.001.
    job.volumeSize = 45;
    ScriptedResponder responder;
    CProgressInfo info;
    FileArchive worker(&info);
    responder.attach(&worker);
    WorkerRunner runner(&worker, &responder);
    bool answer = false;
    QVERIFY(runner.runInWorker([&] { answer = qzCreateOrAppend(archive, job, &worker, nullptr); }));
    QVERIFY(answer);
    QVERIFY(!worker.hasFailed());
    QVERIFY(!QFileInfo::exists(archive + QStringLiteral(".001")));
    // Only the added file is counted, 51,200 bytes; the 71,680 bytes of the old entry are not part
    // of this job's work.
    QCOMPARE(info.total.load(), quint64(newContent.size()));
    QCOMPARE(info.completed.load(), quint64(newContent.size()));

    FileArchive lister(nullptr);
    QVERIFY(lister.readQzItems(archive));
    QCOMPARE(lister.itemList().size(), 2);
    ExtractParams extractJob;
    extractJob.archivePath = archive;
    extractJob.destination = folder->filePath(QStringLiteral("out"));
    extractJob.password = QStringLiteral("abc");
    ScriptedResponder extractor;
    // The job's password reads the old entry; the new one fails with it and asks.
    extractor.expectPassword(QStringLiteral("wxyz"));
    bool failed = true;
    QVERIFY(runExtract(extractJob, extractor, failed));
    QVERIFY(!failed);
    // Comparing the old content after the update shows that appending did not move or re-encipher
    // its data wrongly.
    QCOMPARE(qztest::readFile(extractJob.destination + QStringLiteral("/old.bin")), oldContent);
    QCOMPARE(qztest::readFile(extractJob.destination + QStringLiteral("/new.bin")), newContent);
}

void QzJobsTest::brokenEntriesFailBeforeWriting_data()
{
    // Offsets into an archive whose first entry "bad.txt" (16 name bytes) begins at 0.
    QTest::addColumn<int>("localOffset");
    QTest::addColumn<int>("centralField");
    QTest::addColumn<int>("width");
    QTest::addColumn<quint64>("value");
    // Each row changes one field, either in the local header or in the central directory record;
    // -1 marks the record that is left alone.
    QTest::newRow("flag 0x0001") << -1 << 8 << 2 << quint64(0x0001);
    QTest::newRow("method 12") << -1 << 10 << 2 << quint64(12);
    QTest::newRow("bad local signature") << 0 << -1 << 4 << quint64(0x12345678);
    // The local extra length moves the data beyond the end.
    QTest::newRow("data past the end") << 36 << -1 << 2 << quint64(0xFFFF);
}

// Entries whose records cannot be read as they are fail before anything is written; the entry is
// named, the next one is extracted, and the job fails.
void QzJobsTest::brokenEntriesFailBeforeWriting()
{
    QFETCH(int, localOffset);
    QFETCH(int, centralField);
    QFETCH(int, width);
    QFETCH(quint64, value);
    const QString archive = buildArchive(
        QStringLiteral("broken.qz"),
        {{QStringLiteral("bad.txt"), qztest::mixedContent(10000, 9)}, {QStringLiteral("good.txt"), "good"}},
        {});
    QByteArray bytes = qztest::readFile(archive);
    if (localOffset >= 0)
        qztest::set(bytes, localOffset, width, value);
    if (centralField >= 0) {
        // The end record takes the last 26 bytes and holds the directory's offset as 8 bytes at
        // 16. In a file of 1,000 bytes that is read at 990. The first record of the directory
        // belongs to bad.txt, the first entry, so a field is found by adding its offset.
        const int directory = int(qztest::get(bytes, bytes.size() - 26 + 16, 8));
        qztest::set(bytes, directory + centralField, width, value);
    }
    QVERIFY(qztest::writeFile(archive, bytes));
    ExtractParams job;
    job.archivePath = archive;
    job.destination = folder->filePath(QStringLiteral("out"));
    ScriptedResponder responder;
    bool failed = false;
    QVERIFY(runExtract(job, responder, failed));
    QVERIFY(failed);
    QCOMPARE(responder.errorTexts(), QStringList{errorText(10, {QStringLiteral("bad.txt")})});
    // Not even an empty bad.txt may exist: the check has to come before the target is opened.
    QCOMPARE(QDir(job.destination).entryList(QDir::Files), QStringList{QStringLiteral("good.txt")});
}

// Supplies a main without a graphical application, so the tests need no display. The moc include
// after it is needed because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(QzJobsTest)
#include "tst_qzjobs.moc"
