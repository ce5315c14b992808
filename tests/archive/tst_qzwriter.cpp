/*
 * Checks the archive writer by comparing the bytes it leaves on disk with golden bytes or with
 * archives assembled by the test helpers, and by reading entries back. A typical test makes a
 * source with a fixed time, opens a handle with qzOpen, adds entries, closes the handle and then
 * looks at the result. Tests of limits and short writes can put a Sink in place of the file, which
 * counts bytes and can cut a write off. Each test function and data row starts in a fresh
 * temporary directory, so many of them reuse the name x.qz. A handle ends either with qzClose,
 * after which no test touches it, or with an explicit delete.
 */
#include "qzarchive.h"
#include "qzformat.h"
#include "qzjobhooks.h"
#include "qzreader.h"
#include "qzwriter.h"

#include "qzgolden.h"
#include "qztestarchive.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <ctime>
#include <memory>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qztest;

// Qt Test finds the tests through the meta-object: private slots run in the order they are
// declared, and a slot ending in _data fills the table of rows for the slot of the same name.
// Helpers must stay outside the slots section, or they would be taken for tests.
class TestQzWriter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void goldenArchives_data();
    void goldenArchives();
    void wholeArchives_data();
    void wholeArchives();
    void levels_data();
    void levels();
    void volumesStopBeforeTheThousandth();
    void failedAddLeavesAReadableArchive_data();
    void failedAddLeavesAReadableArchive();
    void exactMultipleLeavesNoEmptyVolume_data();
    void exactMultipleLeavesNoEmptyVolume();
    void storedNames_data();
    void storedNames();
    void nameLengthLimit_data();
    void nameLengthLimit();
    void entryCountLimit();
    void archiveSizeLimit();
    void shortWriteFailsTheAdd();
    void fileSizeLimitFailsTheAdd();
    void unreadableSourceGivesAnEmptyEntry_data();
    void unreadableSourceGivesAnEmptyEntry();
    void appendPutsNewEntriesAtTheOldDirectory();
    void copyKeepsTheOldLocalName();
    void copyKeepsEncryptedEntriesReadable();
    void copyRefusesAnEncryptedEntryBelowThePosition();
    void copyKeepsTheDataDescriptor_data();
    void copyKeepsTheDataDescriptor();
    void appendToAnEmptyArchiveStartsAtZero();
    void appendRefusesASplitArchive();
    void discardRemovesWhatWasWritten();
    void encipheringLeavesTheCallersBuffer();

private:
    // Returns the path of a file in src whose modification time is GoldenTime, so that the time
    // stored in an archive can be predicted.
    QString makeSource(const QString &name, const QByteArray &content);
    // A volumeSize of zero or less means one plain file; volumeSizes is then left as it was, which
    // is why the golden rows for a single file expect an empty list.
    QByteArray archiveBytes(const QString &path, qint64 volumeSize, QList<qint64> *volumeSizes = nullptr);
    // Returns the path of the extracted file, or an empty string if the archive, the entry or the
    // extraction failed.
    QString extractEntry(const QString &archive, int index, const QString &password);

    // Owns the directory tree that src and out lie in. Replacing the pointer destroys the previous
    // QTemporaryDir, which removes its files.
    std::unique_ptr<QTemporaryDir> dir;
    // Holds sources only. Keeping them apart from out lets a test list out and see nothing but
    // what the writer left there.
    QString src;
    // Receives the archives and the files that extractEntry writes, so a test that expects out to
    // be empty must not extract into it first.
    QString out;
};

// Runs once before the first test, so the time zone is settled before any archive is written.
void TestQzWriter::initTestCase()
{
    // DOS fields are local time; the expected bytes are for UTC.
    qputenv("TZ", "UTC");
    // Makes the C library read TZ again; changing the variable alone need not affect a zone it has
    // already loaded.
    tzset();
}

// Runs before each test function and, for a test with data, before each row. Nothing written for
// one row can therefore be seen by the next.
void TestQzWriter::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    src = dir->path() + "/src";
    out = dir->path() + "/out";
    QVERIFY(QDir().mkpath(src));
    QVERIFY(QDir().mkpath(out));
}

// The time is set after the content, because writing the file would move its modification time
// again. The base folder src is usually passed without a trailing separator, so a source named
// "f.bin" is stored as "/f.bin".
QString TestQzWriter::makeSource(const QString &name, const QByteArray &content)
{
    const QString path = src + "/" + name;
    writeFile(path, content);
    setTime(path, GoldenTime);
    return path;
}

// The archive's logical bytes: its own file, or its volumes one after the other.
QByteArray TestQzWriter::archiveBytes(const QString &path, qint64 volumeSize, QList<qint64> *volumeSizes)
{
    if (volumeSize <= 0)
        return readFile(path);
    QByteArray bytes;
    // Volumes are numbered from 1 and the first missing number ends the loop. A leftover volume
    // right after the expected last one is therefore read too and shows up as extra bytes and an
    // extra size.
    for (int n = 1; QFile::exists(qzVolumeName(path, n)); ++n) {
        const QByteArray volume = readFile(qzVolumeName(path, n));
        if (volumeSizes)
            volumeSizes->append(volume.size());
        bytes += volume;
    }
    return bytes;
}

// Opens its own reader on each call, so the writer must have been closed before. The password is
// set on the open reader and before the entry is opened; a caller can thus use a different one for
// each entry of the same archive.
QString TestQzWriter::extractEntry(const QString &archive, int index, const QString &password)
{
    QzArchive *reader = qzOpen(archive, 0, 'r', -1, QString());
    if (!reader)
        return QString();
    qzSetPassword(reader, password);
    const QString target = out + "/extracted." + QString::number(index);
    // Clears away the result of an earlier call with the same index.
    QFile::remove(target);
    // Both calls return 0 on success, and the extraction is tried only when the entry could be
    // opened.
    const bool ok =
        qzEntryOpenByIndex(reader, index) == 0 && qzEntryExtractToFile(reader, target, nullptr) == 0;
    qzClose(reader);
    return ok ? target : QString();
}

void TestQzWriter::goldenArchives_data()
{
    QTest::addColumn<bool>("withFolder");
    QTest::addColumn<QString>("password");
    QTest::addColumn<qint64>("volumeSize");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QList<qint64>>("volumes");

    QTest::newRow("empty") << false << QString() << qint64(-1) << goldenEmpty() << QList<qint64>();
    // The folder archive has 136 bytes: 38 of local header, 6 of name, 2 of data, 58 of directory
    // entry, 6 of name again and 26 at the end. A name takes two bytes per UTF-16 unit plus two
    // more, so "d/" takes 6. The 2 data bytes are an empty deflate stream.
    QTest::newRow("folder") << true << QString() << qint64(-1) << goldenFolder() << QList<qint64>();
    QTest::newRow("folder abc") << true << QString("abc") << qint64(-1) << goldenFolderAbc()
                                << QList<qint64>();
    // The two enciphered data bytes, 44 and 45, lie on either side of the first boundary.
    QTest::newRow("folder abc in 45-byte volumes")
        << true << QString("abc") << qint64(45) << goldenFolderAbc() << QList<qint64>{45, 45, 45, 1};
}

// Writes an archive with no entry or one folder and compares it with the golden bytes. The same
// golden bytes serve for one file and for volumes, because splitting only cuts the stream: 136
// bytes in volumes of 45 give 45, 45, 45 and 1.
void TestQzWriter::goldenArchives()
{
    QFETCH(bool, withFolder);
    QFETCH(QString, password);
    QFETCH(qint64, volumeSize);
    QFETCH(QByteArray, expected);
    QFETCH(QList<qint64>, volumes);

    QVERIFY(QDir().mkpath(src + "/d"));
    // The folder's own time ends up in the entry, so it has to be set before the add.
    QVERIFY(setTime(src + "/d", GoldenTime));
    const QString archive = out + "/x.qz";
    QzArchive *handle = qzOpen(archive, 6, 'w', volumeSize, password);
    QVERIFY(handle);
    if (withFolder)
        QVERIFY(qzAddFile(handle, src + "/d/", src + "/", QString(), nullptr));
    QVERIFY(qzClose(handle));

    QList<qint64> sizes;
    // Compared as hex so that a failure prints readable digits.
    QCOMPARE(archiveBytes(archive, volumeSize, &sizes).toHex(), expected.toHex());
    QCOMPARE(sizes, volumes);
    // A split archive consists of its numbered volumes alone; no file may appear under the plain
    // name.
    if (volumeSize > 0)
        QVERIFY(!QFile::exists(archive));

    // And the reader lists what was written.
    QzArchive *reader = qzOpen(volumeSize > 0 ? archive + ".001" : archive, 0, 'r', -1, QString());
    QVERIFY(reader);
    QCOMPARE(qzEntriesTotal(reader), withFolder ? 1 : 0);
    if (withFolder) {
        QCOMPARE(qzEntryOpenByIndex(reader, 0), 0);
        QCOMPARE(QString::fromUtf16(qzEntryName(reader)), QString("d/"));
        QCOMPARE(qzEntryIsDir(reader), 1);
        QCOMPARE(qzEntryIsEncrypted(reader), !password.isEmpty());
        QCOMPARE(qzEntryTime(reader), GoldenTime);
        QCOMPARE(qzEntrySize(reader), quint64(0));
    }
    qzClose(reader);
}

// Crosses five passwords with four sizes. The passwords include Cyrillic letters and a character
// outside the BMP, which takes two UTF-16 units. Sizes 0 and 1 have three volume settings and the
// larger two have two, so each password gives 10 rows and the table 50.
void TestQzWriter::wholeArchives_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<qint64>("volumeSize");
    QTest::addColumn<int>("size");

    const QStringList passwords = {QString(), "abc", QString::fromUtf8("ключ"), "k", QString::fromUtf8("🔑x")};
    const QList<int> sizes = {0, 1, 70 * 1024, 2500000};
    for (const QString &password : passwords) {
        const QString label = password.isEmpty() ? QString("no password") : password;
        for (int size : sizes) {
            QList<qint64> volumeSizes = {-1, 65536};
            // Volumes of 45 bytes are kept to the tiny sources, since the large ones could run
            // past the 999 volumes the writer allows.
            if (size <= 1)
                volumeSizes << 45;
            for (qint64 volumeSize : volumeSizes)
                QTest::addRow("%s, %d bytes, volumes %lld", qPrintable(label), size, volumeSize)
                    << password << volumeSize << size;
        }
    }
}

// Writes one file and requires the exact bytes of an archive built from the same content, then
// extracts it again. The first part catches a change of format that writer and reader might share,
// the second a result that cannot be read.
void TestQzWriter::wholeArchives()
{
    QFETCH(QString, password);
    QFETCH(qint64, volumeSize);
    QFETCH(int, size);

    const QByteArray content = mixedContent(size, 7);
    const QString source = makeSource("f.bin", content);
    const QString archive = out + "/x.qz";
    QzArchive *handle = qzOpen(archive, 6, 'w', volumeSize, password);
    QVERIFY(handle);
    QVERIFY(qzAddFile(handle, source, src, QString(), nullptr));
    QVERIFY(qzClose(handle));

    const QByteArray expected = buildArchive(QVector<Entry>{fileEntry("/f.bin", content, password, 0)});
    QList<qint64> sizes;
    const QByteArray written = archiveBytes(archive, volumeSize, &sizes);
    QCOMPARE(written.size(), expected.size());
    // QVERIFY2 with a fixed message is used because the arrays can hold megabytes, too much for a
    // useful printout.
    QVERIFY2(written == expected, "the archive differs from the expected bytes");
    if (volumeSize > 0) {
        QVERIFY(!QFile::exists(archive));
        // Rounds up: 136 bytes in volumes of 45 give (136 + 44) / 45 = 4. The loop below then
        // requires full volumes except for the last, which may be shorter.
        QCOMPARE(sizes.size(), int((expected.size() + volumeSize - 1) / volumeSize));
        for (int i = 0; i + 1 < sizes.size(); ++i)
            QCOMPARE(sizes.at(i), volumeSize);
    }

    // The entry reads back whole, from the first volume or the one file.
    const QString extracted = extractEntry(volumeSize > 0 ? archive + ".001" : archive, 0, password);
    QVERIFY(!extracted.isEmpty());
    QVERIFY(readFile(extracted) == content);
    QCOMPARE(fileTime(extracted), GoldenTime);
}

// Pairs the level given to qzOpen with the zlib level whose output is expected: 10 is brought down
// to 9, and -1 selects 6.
void TestQzWriter::levels_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("zlibLevel"); // 0: stored
    QTest::newRow("0 stores") << 0 << 0;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("3") << 3 << 3;
    QTest::newRow("9") << 9 << 9;
    QTest::newRow("10 is zlib's 9") << 10 << 9;
    QTest::newRow("-1 is 6") << -1 << 6;
}

// Compresses the same content at the expected zlib level and requires an identical archive, so a
// wrong mapping of levels shows as different bytes.
void TestQzWriter::levels()
{
    QFETCH(int, level);
    QFETCH(int, zlibLevel);
    const QByteArray content = mixedContent(300000, 3);
    const QString source = makeSource("f.bin", content);
    const QString archive = out + "/x.qz";
    // A stored entry is never enciphered, even under a password.
    QzArchive *handle = qzOpen(archive, level, 'w', -1, "pw");
    QVERIFY(handle);
    QVERIFY(qzAddFile(handle, source, src, QString(), nullptr));
    QVERIFY(qzClose(handle));

    Entry e = fileEntry("/f.bin", content, "pw", 0);
    // At level 0 the expected data is the content itself, neither deflated nor enciphered.
    if (zlibLevel == 0) {
        e.method = 0;
        e.data = content;
    } else {
        // The cipher depends on where the data lies in the archive, so the offset must be exact.
        // The data follows the 38-byte header and the name: "/f.bin" has 6 units and takes 14
        // bytes, which puts the data at 52.
        e.data = encipher(rawDeflate(content, zlibLevel), 38 + quint64(e.name.size()), "pw");
    }
    QVERIFY(readFile(archive) == buildArchive(QVector<Entry>{e}));
}

// 999 volumes of 45 bytes hold 44955 bytes, while the 71680 bytes of content would need at least
// 1593 volumes. The add has to fail with volume 999 present and no volume 1000.
void TestQzWriter::volumesStopBeforeTheThousandth()
{
    // Incompressible 70 KiB in 45-byte volumes would need more than 999 of them.
    QByteArray content(70 * 1024, '\0');
    quint32 state = 1;
    for (char &c : content) {
        // A linear congruential generator modulo 2^32 with a fixed start, so each run gets the
        // same content. The top byte is taken because the low bits of such a generator repeat
        // after short periods and would compress.
        state = state * 1664525u + 1013904223u;
        c = char(state >> 24);
    }
    const QString source = makeSource("f.bin", content);
    const QString archive = out + "/x.qz";
    QzArchive *handle = qzOpen(archive, 6, 'w', 45, QString());
    QVERIFY(handle);
    QVERIFY(!qzAddFile(handle, source, src, QString(), nullptr));
    QCOMPARE(handle->addFailure, QzAddFailure::Write);
    QVERIFY(QFile::exists(qzVolumeName(archive, 999)));
    QVERIFY(!QFile::exists(archive + ".1000"));
    // Discarding removes the volumes but does not free the handle, so the delete must follow.
    qzWriterDiscard(handle);
    delete handle;
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList());
}

void TestQzWriter::failedAddLeavesAReadableArchive_data()
{
    QTest::addColumn<qint64>("volumeSize");
    QTest::newRow("one file") << qint64(-1);
    QTest::newRow("volumes") << qint64(4096);
}

// Cancels the first add, then adds a second file through the same handle. A failed add must take
// the writer back to where the entry began, or the next one would follow abandoned bytes.
void TestQzWriter::failedAddLeavesAReadableArchive()
{
    QFETCH(qint64, volumeSize);
    struct CancelAtOnce : QzJobHooks
    {
        // Returning false asks the writer to stop. Doing so on every call cancels the add at the
        // first report of progress.
        bool compressProgress(qint64, const QString &, quint64) override { return false; }
    } cancel;
    const QString archive = out + "/x.qz";
    const QByteArray kept = mixedContent(5000, 2);
    QzArchive *handle = qzOpen(archive, 6, 'w', volumeSize, QString());
    QVERIFY(handle);
    QVERIFY(!qzAddFile(handle, makeSource("big.bin", mixedContent(3000000, 1)), src, QString(), &cancel));
    QCOMPARE(handle->addFailure, QzAddFailure::Cancel);
    QVERIFY(qzAddFile(handle, makeSource("kept.bin", kept), src, QString(), nullptr));
    QVERIFY(qzClose(handle));

    // The cancelled entry's bytes are gone: the archive is exactly one of the kept entry.
    QList<qint64> sizes;
    const QByteArray expected = buildArchive(QVector<Entry>{fileEntry("/kept.bin", kept, QString(), 0)});
    QVERIFY(archiveBytes(archive, volumeSize, &sizes) == expected);
    // Counts the volumes as well, so one left over from the cancelled entry would be noticed.
    if (volumeSize > 0)
        QCOMPARE(sizes.size(), int((expected.size() + volumeSize - 1) / volumeSize));
    QVERIFY(readFile(extractEntry(volumeSize > 0 ? archive + ".001" : archive, 0, QString())) == kept);
}

// The sizes divide the archive evenly: 26 = 2 x 13 and 136 = 2 x 68 = 1 x 136.
void TestQzWriter::exactMultipleLeavesNoEmptyVolume_data()
{
    QTest::addColumn<bool>("withFolder");
    QTest::addColumn<qint64>("volumeSize");
    QTest::addColumn<int>("volumes");
    QTest::newRow("26 bytes in 13") << false << qint64(13) << 2;
    QTest::newRow("136 bytes in 68") << true << qint64(68) << 2;
    QTest::newRow("136 bytes in 136") << true << qint64(136) << 1;
}

// When the last byte fills a volume exactly, the next volume must not be created, since there is
// nothing to put in it. The check for number volumes + 1 covers that case directly.
void TestQzWriter::exactMultipleLeavesNoEmptyVolume()
{
    QFETCH(bool, withFolder);
    QFETCH(qint64, volumeSize);
    QFETCH(int, volumes);
    QVERIFY(QDir().mkpath(src + "/d"));
    QVERIFY(setTime(src + "/d", GoldenTime));
    const QString archive = out + "/x.qz";
    QzArchive *handle = qzOpen(archive, 6, 'w', volumeSize, QString());
    QVERIFY(handle);
    if (withFolder)
        QVERIFY(qzAddFile(handle, src + "/d/", src + "/", QString(), nullptr));
    QVERIFY(qzClose(handle));
    QList<qint64> sizes;
    QCOMPARE(archiveBytes(archive, volumeSize, &sizes), withFolder ? goldenFolder() : goldenEmpty());
    QCOMPARE(sizes.size(), volumes);
    QVERIFY(!QFile::exists(qzVolumeName(archive, volumes + 1)));
}

// The base folder is cut from the front of the path and the archive folder put in its place.
// Without a separator at the end of the base, the rest begins with one: "/base/sub/a.txt" less
// "/base" is "/sub/a.txt", and with "docs" in front it becomes "docs/sub/a.txt".
void TestQzWriter::storedNames_data()
{
    QTest::addColumn<QString>("filePath");
    QTest::addColumn<QString>("baseFolder");
    QTest::addColumn<QString>("archiveFolder");
    QTest::addColumn<QString>("stored");
    QTest::newRow("relative keeps its separator") << "/base/sub/a.txt"
                                                  << "/base"
                                                  << ""
                                                  << "/sub/a.txt";
    QTest::newRow("one separator after the folder") << "/base/sub/a.txt"
                                                    << "/base"
                                                    << "docs"
                                                    << "docs/sub/a.txt";
    QTest::newRow("folder given with its separator") << "/base/sub/a.txt"
                                                     << "/base/"
                                                     << "docs/"
                                                     << "docs/sub/a.txt";
    QTest::newRow("no base folder") << "/base/sub/a.txt"
                                    << ""
                                    << ""
                                    << "/base/sub/a.txt";
    QTest::newRow("folder path") << "/base/d/"
                                 << "/base/"
                                 << ""
                                 << "d/";
}

// Works on strings alone, so the paths in the table need not exist.
void TestQzWriter::storedNames()
{
    QFETCH(QString, filePath);
    QFETCH(QString, baseFolder);
    QFETCH(QString, archiveFolder);
    QFETCH(QString, stored);
    QCOMPARE(qzStoredName(filePath, baseFolder, archiveFolder), stored);
}

// The limit counts UTF-16 units of the stored name, folder included: 999 is the longest accepted.
void TestQzWriter::nameLengthLimit_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("999 units") << 999 << true;
    QTest::newRow("1000 units") << 1000 << false;
}

// Builds a name of exactly the wanted length: for 999 units the folder has 993 letters, followed
// by "/" and the 5 units of "f.txt". A refused add must leave the handle usable, so that closing
// it still gives a readable archive without entries.
void TestQzWriter::nameLengthLimit()
{
    QFETCH(int, units);
    QFETCH(bool, accepted);
    const QString source = makeSource("f.txt", "x");
    // The stored name is the archive folder, "/" and "f.txt".
    const QString folder(units - 6, QChar('n'));
    // Guards the arithmetic above; if naming changed, the test would otherwise miss the limit
    // without notice.
    QCOMPARE(qzStoredName(source, src, folder).size(), units);
    const QString archive = out + "/x.qz";
    QzArchive *handle = qzOpen(archive, 6, 'w', -1, QString());
    QVERIFY(handle);
    QCOMPARE(qzAddFile(handle, source, src, folder, nullptr), accepted);
    QCOMPARE(handle->addFailure, accepted ? QzAddFailure::None : QzAddFailure::Refused);
    QVERIFY(qzClose(handle));

    QzArchive *reader = qzOpen(archive, 0, 'r', -1, QString());
    QVERIFY(reader);
    QCOMPARE(qzEntriesTotal(reader), accepted ? 1 : 0);
    if (accepted)
        QCOMPARE(qzReaderEntryName(reader, 0).size(), units);
    qzClose(reader);
}

namespace {

// Stands in for the output file. It keeps no data, only a count, which lets a test reach limits
// without writing large files.
struct Sink
{
    // Total of the bytes accepted so far. Offsets are ignored, so bytes written twice to the same
    // place count twice.
    quint64 bytes = 0;
    // Number of bytes after which writes come up short; the default puts that out of reach.
    quint64 failAfter = ~0ull;
};

// Write callback for a QzArchive. It reports how many bytes it took, and a number below n tells
// the writer that the write failed. With failAfter at 100000 and 98000 already counted, a write of
// 4096 returns 2000 and the following ones return 0.
quint64 sinkWrite(void *opaque, quint64, const void *, quint64 n)
{
    Sink *sink = static_cast<Sink *>(opaque);
    if (sink->bytes + n > sink->failAfter)
        n = sink->failAfter > sink->bytes ? sink->failAfter - sink->bytes : 0;
    sink->bytes += n;
    return n;
}

// Builds a writer by hand, without qzOpen, so that the callback and the reserve can be chosen. The
// callback and its opaque pointer are set before qzWriterInit. The caller owns the handle and must
// keep the sink alive as long as the handle uses it; a failed init frees it and gives null.
QzArchive *sinkWriter(Sink &sink, quint64 reserve, int level)
{
    QzArchive *handle = new QzArchive;
    handle->write = sinkWrite;
    handle->ioOpaque = &sink;
    handle->level = level;
    if (!qzWriterInit(handle, reserve)) {
        delete handle;
        return nullptr;
    }
    return handle;
}

} // namespace

// Opens and closes 65535 empty entries, then requires the next open to be refused. The refusal
// must not spoil the archive: finalizing still succeeds and the count stays at 65535. The entries
// share one name, so the writer has to accept duplicates.
void TestQzWriter::entryCountLimit()
{
    Sink sink;
    QzArchive *handle = sinkWriter(sink, 0, 0);
    QVERIFY(handle);
    for (int i = 0; i < 65535; ++i) {
        // Checked by hand so that the failure message can say which entry was refused, counted
        // from 1.
        if (qzEntryOpen(handle, "e", 0) != 0 || qzEntryClose(handle) != 0)
            QFAIL(qPrintable(QString("entry %1 was refused").arg(i + 1)));
    }
    QCOMPARE(qzEntryOpen(handle, "e", 0), -1);
    QCOMPARE(handle->addFailure, QzAddFailure::Refused);
    QVERIFY(qzWriterFinalize(handle));
    QCOMPARE(handle->entryCount, 65535u);
    qzWriterEnd(handle);
    delete handle;
}

// Uses the reserve to start close to the 32-bit limit, so the sums can be tested without writing 4
// GiB.
void TestQzWriter::archiveSizeLimit()
{
    // Reserve, 38 + 58 and the name's bytes may reach 0xFFFFFFFF but not pass it.
    const quint64 reserve = 0xFFFFFFFFull - 100;
    Sink sink;
    QzArchive *fits = sinkWriter(sink, reserve, 0);
    QVERIFY(fits);
    // 38 + 58 + 4 = 100, which lands exactly on 0xFFFFFFFF and is still accepted.
    QCOMPARE(qzEntryOpen(fits, "a", 0), 0); // 4 name bytes
    delete fits;
    QzArchive *over = sinkWriter(sink, reserve, 0);
    QVERIFY(over);
    // 38 + 58 + 6 = 102, two bytes past the limit. The refusal comes when the entry is opened,
    // before it has any data.
    QCOMPARE(qzEntryOpen(over, "ab", 0), -1); // 6 name bytes
    QCOMPARE(over->addFailure, QzAddFailure::Refused);
    delete over;
}

// The sink stops accepting after 100000 bytes, in the middle of the entry. The add must report a
// write failure and leave the entry out of the count.
void TestQzWriter::shortWriteFailsTheAdd()
{
    const QString source = makeSource("f.bin", mixedContent(3000000, 5));
    Sink sink;
    sink.failAfter = 100000;
    QzArchive *handle = sinkWriter(sink, 0, 6);
    QVERIFY(handle);
    QVERIFY(!qzAddFile(handle, source, src, QString(), nullptr));
    QCOMPARE(handle->addFailure, QzAddFailure::Write);
    QCOMPARE(handle->entryCount, 0u);
    delete handle;
}

void TestQzWriter::fileSizeLimitFailsTheAdd()
{
    // Real files under a lowered size limit, in a child process: the write that crosses the limit
    // is short and the add must fail, never report success.
    const QString source = makeSource("f.bin", mixedContent(3000000, 5));
    const QString archive = out + "/x.qz";
    // A resource limit holds for the whole process, so it is lowered in a child and the test
    // runner keeps its own.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    // The child must not use QVERIFY or return: either would carry on with the remaining tests in
    // a second process. It reports through its exit code instead: 0 for the expected outcome, 1
    // for a different one, 2 if the archive could not be opened.
    if (child == 0) {
        // By default this signal ends the process when a write crosses the limit. Ignored, it lets
        // the write come back short or fail, which is the case under test.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit is changed; the hard limit is passed back as it was read.
        limit.rlim_cur = 200000;
        setrlimit(RLIMIT_FSIZE, &limit);
        QzArchive *handle = qzOpen(archive, 6, 'w', -1, QString());
        if (!handle)
            _exit(2);
        const bool added = qzAddFile(handle, source, src, QString(), nullptr);
        // Read before the close, because the handle is not to be used afterwards.
        const bool write = handle->addFailure == QzAddFailure::Write;
        const bool closed = qzClose(handle);
        // The close must succeed too: once the entry is rolled back, the small directory fits
        // under the limit. _exit skips the exit handlers and output buffers inherited from the
        // parent.
        _exit(!added && write && closed ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    // Tells a child that ended by itself from one killed by a signal, whose exit code would mean
    // nothing.
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    // What the child finished is a readable archive without the entry.
    QzArchive *reader = qzOpen(archive, 0, 'r', -1, QString());
    QVERIFY(reader);
    QCOMPARE(qzEntriesTotal(reader), 0);
    qzClose(reader);
}

void TestQzWriter::unreadableSourceGivesAnEmptyEntry_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::newRow("missing") << false;
    // Opening a pipe for reading would wait for a writer forever.
    QTest::newRow("named pipe") << true;
}

// A source that cannot be read does not fail the add. The writer stores an empty entry, returns
// true and sets sourceUnreadable, which is how a caller learns of it.
void TestQzWriter::unreadableSourceGivesAnEmptyEntry()
{
    QFETCH(bool, fifo);
    const QString path = src + "/source";
    if (fifo) {
        // No process ever opens the other end, so a writer that opened the pipe in the ordinary
        // blocking way would hang here.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QVERIFY(setTime(path, GoldenTime));
    }
    const QString archive = out + "/x.qz";
    QzArchive *handle = qzOpen(archive, 6, 'w', -1, QString());
    QVERIFY(handle);
    QVERIFY(qzAddFile(handle, path, src, QString(), nullptr));
    QVERIFY(handle->sourceUnreadable);
    QVERIFY(qzClose(handle));
    QzArchive *reader = qzOpen(archive, 0, 'r', -1, QString());
    QVERIFY(reader);
    QCOMPARE(qzEntriesTotal(reader), 1);
    QCOMPARE(qzEntryOpenByIndex(reader, 0), 0);
    QCOMPARE(qzEntrySize(reader), quint64(0));
    QCOMPARE(qzEntryIsDir(reader), 0);
    // The entry keeps the file's time when there is one.
    if (fifo)
        QCOMPARE(qzEntryTime(reader), GoldenTime);
    qzClose(reader);
}

// Ten plain entries are written first, then two encrypted ones are appended. The new entries
// overwrite the old directory, and a directory for all twelve follows them. Old entries must keep
// their names and content, and extract without the password given for the append.
void TestQzWriter::appendPutsNewEntriesAtTheOldDirectory()
{
    const QString archive = out + "/x.qz";
    QList<QByteArray> contents;
    QzArchive *handle = qzOpen(archive, 6, 'w', -1, QString());
    QVERIFY(handle);
    for (int i = 0; i < 10; ++i) {
        contents << mixedContent(1000 + i * 300, quint32(i));
        QVERIFY(
            qzAddFile(handle, makeSource(QString("f%1").arg(i), contents.last()), src, QString(), nullptr));
    }
    QVERIFY(qzClose(handle));

    QzArchive *before = qzOpen(archive, 0, 'r', -1, QString());
    QVERIFY(before);
    // Taken from a reader before the append, since the old directory is gone afterwards.
    const quint64 oldDirectory = before->centralDirOffset;
    qzClose(before);

    handle = qzOpen(archive, 6, 'a', 65536, "wxyz");
    QVERIFY(handle);
    for (int i = 10; i < 12; ++i) {
        contents << mixedContent(5000 + i, quint32(i));
        QVERIFY(
            qzAddFile(handle, makeSource(QString("f%1").arg(i), contents.last()), src, QString(), nullptr));
    }
    QVERIFY(qzClose(handle));
    // The volume size of an append is never used.
    QVERIFY(!QFile::exists(archive + ".001"));

    QzArchive *reader = qzOpen(archive, 0, 'r', -1, QString());
    QVERIFY(reader);
    QCOMPARE(qzEntriesTotal(reader), 12);
    QzStat stat;
    QVERIFY(qzReaderFileStat(reader, 10, stat));
    // Indexes start at 0, so entry 10 is the first appended one, and its header must begin exactly
    // where the old directory did.
    QCOMPARE(stat.localHeaderOffset, oldDirectory);
    QCOMPARE(stat.encrypted, quint16(1));
    for (int i = 0; i < 12; ++i)
        QCOMPARE(qzReaderEntryName(reader, quint32(i)), QString("/f%1").arg(i));
    qzClose(reader);
    for (int i = 0; i < 12; ++i) {
        const QString extracted = extractEntry(archive, i, i >= 10 ? "wxyz" : "");
        QVERIFY2(!extracted.isEmpty(), qPrintable(QString::number(i)));
        QVERIFY(readFile(extracted) == contents.at(i));
    }
}

// Copies the second entry alone under a new name. The new name goes into the directory, while the
// local header is carried over unchanged; readers that list entries see the new one.
void TestQzWriter::copyKeepsTheOldLocalName()
{
    const QString archive = out + "/x.qz";
    const QByteArray content = mixedContent(5000, 9);
    QzArchive *handle = qzOpen(archive, 6, 'w', -1, QString());
    QVERIFY(handle);
    QVERIFY(qzAddFile(handle, makeSource("a", "first"), src, QString(), nullptr));
    QVERIFY(qzAddFile(handle, makeSource("b", content), src, QString(), nullptr));
    QVERIFY(qzClose(handle));

    const QString copy = out + "/copy.qz";
    QzArchive *reader = qzOpen(archive, 0, 'r', -1, QString());
    QzArchive *writer = qzOpen(copy, 6, 'w', -1, QString());
    QVERIFY(reader && writer);
    QVERIFY(qzWriterAddFromReader(writer, reader, 1, "d", false));
    qzClose(reader);
    QVERIFY(qzClose(writer));

    // Compacted to offset 0; the local header keeps "/b", the directory says "d".
    const QByteArray bytes = readFile(copy);
    // The name follows the 38-byte local header, and "/b" takes 2 x 2 + 2 = 6 bytes.
    QCOMPARE(bytes.mid(38, 6), nameBytes("/b"));
    QzArchive *check = qzOpen(copy, 0, 'r', -1, QString());
    QVERIFY(check);
    QCOMPARE(qzEntriesTotal(check), 1);
    QCOMPARE(qzReaderEntryName(check, 0), QString("d"));
    QzStat stat;
    QVERIFY(qzReaderFileStat(check, 0, stat));
    QCOMPARE(stat.localHeaderOffset, quint64(0));
    QCOMPARE(stat.time, GoldenTime);
    qzClose(check);
    QVERIFY(readFile(extractEntry(copy, 0, QString())) == content);
}

// An encrypted entry is copied without its password, as enciphered bytes, so it is readable only
// at the offset it was enciphered for. The writer leaves a gap where the dropped entry was and
// does not close up.
void TestQzWriter::copyKeepsEncryptedEntriesReadable()
{
    // Three encrypted entries; dropping the middle one shifts the last by a number of bytes that
    // is a multiple of neither 3 nor 4, so moving it would break its cipher.
    const QString archive = out + "/x.qz";
    const QList<QByteArray> contents = {mixedContent(3000, 1), mixedContent(2001, 2), mixedContent(4000, 3)};
    QzArchive *handle = qzOpen(archive, 6, 'w', -1, "abc");
    QVERIFY(handle);
    for (int i = 0; i < 3; ++i)
        QVERIFY(
            qzAddFile(handle, makeSource(QString("e%1").arg(i), contents.at(i)), src, QString(), nullptr));
    QVERIFY(qzClose(handle));

    QzArchive *reader = qzOpen(archive, 0, 'r', -1, QString());
    QVERIFY(reader);
    QzStat second;
    QzStat third;
    QVERIFY(qzReaderFileStat(reader, 1, second));
    QVERIFY(qzReaderFileStat(reader, 2, third));
    const quint64 shift = third.localHeaderOffset - second.localHeaderOffset;
    // Checks the test data itself: at a shift that is a multiple of 3 or 4, a moved entry might
    // still decipher and the test would prove nothing.
    QVERIFY2(shift % 3 != 0 && shift % 4 != 0, qPrintable(QString::number(shift)));

    const QString copy = out + "/copy.qz";
    QzArchive *writer = qzOpen(copy, 6, 'w', -1, QString());
    QVERIFY(writer);
    QVERIFY(qzWriterAddFromReader(writer, reader, 0, QString(), false));
    QVERIFY(qzWriterAddFromReader(writer, reader, 2, QString(), false));
    qzClose(reader);
    QVERIFY(qzClose(writer));

    QzArchive *check = qzOpen(copy, 0, 'r', -1, QString());
    QVERIFY(check);
    QzStat kept;
    QVERIFY(qzReaderFileStat(check, 1, kept));
    // Entry 1 of the copy is entry 2 of the source, and it must not have moved.
    QCOMPARE(kept.localHeaderOffset, third.localHeaderOffset);
    QCOMPARE(kept.encrypted, quint16(1));
    qzClose(check);
    // The gap is zero padding.
    const QByteArray bytes = readFile(copy);
    // The first entry kept its place and length, so the gap begins where the second entry began
    // and is as long as that entry was.
    QCOMPARE(bytes.mid(int(second.localHeaderOffset), int(shift)), QByteArray(int(shift), '\0'));
    QVERIFY(readFile(extractEntry(copy, 0, "abc")) == contents.at(0));
    QVERIFY(readFile(extractEntry(copy, 1, "abc")) == contents.at(2));
}

// Copies the later entry first, which takes the writer past the place of the earlier one. That
// entry can neither go back to its own offset nor be moved, so it is refused with a failure code
// of its own. Encrypted entries must therefore be copied in the order of their offsets.
void TestQzWriter::copyRefusesAnEncryptedEntryBelowThePosition()
{
    const QString archive = out + "/x.qz";
    QzArchive *handle = qzOpen(archive, 6, 'w', -1, "abc");
    QVERIFY(handle);
    QVERIFY(qzAddFile(handle, makeSource("a", mixedContent(500, 1)), src, QString(), nullptr));
    QVERIFY(qzAddFile(handle, makeSource("b", mixedContent(500, 2)), src, QString(), nullptr));
    QVERIFY(qzClose(handle));

    QzArchive *reader = qzOpen(archive, 0, 'r', -1, QString());
    QzArchive *writer = qzOpen(out + "/copy.qz", 6, 'w', -1, QString());
    QVERIFY(reader && writer);
    QVERIFY(qzWriterAddFromReader(writer, reader, 1, QString(), false));
    QVERIFY(!qzWriterAddFromReader(writer, reader, 0, QString(), false));
    QCOMPARE(writer->addFailure, QzAddFailure::EncryptedBelow);
    qzClose(reader);
    qzClose(writer);
}

void TestQzWriter::copyKeepsTheDataDescriptor_data()
{
    QTest::addColumn<bool>("signature");
    QTest::addColumn<int>("length");
    QTest::newRow("16 bytes with its signature") << true << 16;
    QTest::newRow("12 bytes without") << false << 12;
}

// Builds the source archive by hand, with a descriptor after the data of the first entry, and
// copies both entries. The second is there to show the length: were the descriptor dropped, it
// would lie 16 or 12 bytes too early.
void TestQzWriter::copyKeepsTheDataDescriptor()
{
    QFETCH(bool, signature);
    QFETCH(int, length);
    const QByteArray content = "descriptor test content";
    Entry e = fileEntry("/a", content, QString(), 0);
    e.localFlags = 0x0008;
    QByteArray descriptor(16, '\0');
    int at = 0;
    // With the signature the three fields start at 4, 8 and 12 and fill 16 bytes. Without it they
    // start at 0, 4 and 8, and the unused last 4 bytes are cut off by left(12).
    if (signature) {
        put32(descriptor, 0, 0x08074B50u);
        at = 4;
    }
    put32(descriptor, at, e.crc);
    put32(descriptor, at + 4, quint32(e.data.size()));
    put32(descriptor, at + 8, quint32(content.size()));
    e.descriptor = descriptor.left(length);
    Entry plain = fileEntry("/b", "after", QString(), 0);
    const QString archive = out + "/x.qz";
    QVERIFY(writeFile(archive, buildArchive(QVector<Entry>{e, plain})));

    QzArchive *reader = qzOpen(archive, 0, 'r', -1, QString());
    QzArchive *writer = qzOpen(out + "/copy.qz", 6, 'w', -1, QString());
    QVERIFY(reader && writer);
    QVERIFY(qzWriterAddFromReader(writer, reader, 0, QString(), false));
    QVERIFY(qzWriterAddFromReader(writer, reader, 1, QString(), false));
    qzClose(reader);
    QVERIFY(qzClose(writer));

    // Both entries lie where they did: the descriptor went along with the first.
    const QByteArray original = readFile(archive);
    const QByteArray copied = readFile(out + "/copy.qz");
    // Covers both entries with headers, names, data and the one descriptor, and stops short of the
    // directory.
    const int entriesEnd =
        38 + e.name.size() + e.data.size() + length + 38 + plain.name.size() + plain.data.size();
    QCOMPARE(copied.left(entriesEnd).toHex(), original.left(entriesEnd).toHex());
    QVERIFY(readFile(extractEntry(out + "/copy.qz", 1, QString())) == "after");
}

// An archive without entries has its directory at offset 0, so the append overwrites it from the
// start. The result must equal an archive written in one go.
void TestQzWriter::appendToAnEmptyArchiveStartsAtZero()
{
    const QString archive = out + "/x.qz";
    QVERIFY(writeFile(archive, goldenEmpty()));
    const QByteArray content = mixedContent(2000, 1);
    QzArchive *handle = qzOpen(archive, 6, 'a', -1, QString());
    QVERIFY(handle);
    QVERIFY(qzAddFile(handle, makeSource("f.bin", content), src, QString(), nullptr));
    QVERIFY(qzClose(handle));
    QVERIFY(readFile(archive) == buildArchive(QVector<Entry>{fileEntry("/f.bin", content, QString(), 0)}));
}

// Appending is refused both by the plain name and by the first volume. The refusal must come
// before anything is written: the volumes keep their bytes and no file appears under the plain
// name.
void TestQzWriter::appendRefusesASplitArchive()
{
    const QString archive = out + "/x.qz";
    QzArchive *handle = qzOpen(archive, 6, 'w', 50, QString());
    QVERIFY(handle);
    QVERIFY(qzAddFile(handle, makeSource("f.bin", mixedContent(300, 1)), src, QString(), nullptr));
    QVERIFY(qzClose(handle));
    QList<qint64> sizes;
    const QByteArray before = archiveBytes(archive, 50, &sizes);
    // Makes sure the archive really is split into several volumes, without which the refusals
    // would mean little.
    QVERIFY(sizes.size() > 2);
    QVERIFY(!qzOpen(archive, 6, 'a', -1, QString()));
    QVERIFY(!qzOpen(archive + ".001", 6, 'a', -1, QString()));
    QCOMPARE(archiveBytes(archive, 50), before);
    QVERIFY(!QFile::exists(archive));
}

// Discarding removes the files that the handle created, here several volumes, but not an archive
// that was there before it was opened for appending.
void TestQzWriter::discardRemovesWhatWasWritten()
{
    const QString archive = out + "/x.qz";
    QzArchive *handle = qzOpen(archive, 6, 'w', 100, QString());
    QVERIFY(handle);
    QVERIFY(qzAddFile(handle, makeSource("f", mixedContent(1000, 4)), src, QString(), nullptr));
    QVERIFY(QFile::exists(archive + ".001"));
    qzWriterDiscard(handle);
    delete handle;
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList());

    // An append writes into the existing archive, which stays.
    handle = qzOpen(archive, 6, 'w', -1, QString());
    QVERIFY(qzClose(handle));
    handle = qzOpen(archive, 6, 'a', -1, QString());
    QVERIFY(handle);
    qzWriterDiscard(handle);
    delete handle;
    QVERIFY(QFile::exists(archive));
}

// Calls qzWriteArchive directly with the cipher switched on, at offset 0 and outside an entry. The
// file must then hold exactly the enciphered 11 bytes, derived from the text and that offset.
void TestQzWriter::encipheringLeavesTheCallersBuffer()
{
    const QString archive = out + "/x.qz";
    QzArchive *handle = qzOpen(archive, 6, 'w', -1, "abc");
    QVERIFY(handle);
    QByteArray data("plain bytes");
    const QByteArray before = data;
    handle->cipherActive = true;
    QCOMPARE(qzWriteArchive(handle, 0, data.constData(), quint64(data.size())), quint64(data.size()));
    handle->cipherActive = false;
    QCOMPARE(data, before);
    // Ends the writer without finalizing, so no directory follows the bytes in the file.
    qzWriterEnd(handle);
    delete handle;
    QCOMPARE(readFile(archive), encipher(before, 0, "abc"));
}

// Supplies main with a QCoreApplication, so no display is needed. The generated moc file has to be
// included after it because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestQzWriter)
#include "tst_qzwriter.moc"
