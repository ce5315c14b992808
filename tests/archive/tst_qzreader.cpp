/*
 * Runs the archive reader against files laid down in a fresh temporary folder for each test. The
 * inputs are small golden archives, often with a few bytes patched, archives built from entries,
 * or ones made by the program's own writer. The usual path is to open a handle with qzOpen, open
 * an entry by index, extract it to a file and close. Checks then cover the return code, the
 * failure kind kept in the handle, and what is left on disk. Hook objects and replaced allocation
 * or read callbacks stand in for a job's choices and for failing resources.
 */
#include "qzarchive.h"
#include "qzformat.h"
#include "qzjobhooks.h"
#include "qzreader.h"
#include "qzwriter.h"

#include "comtypes.h"
#include "qzgolden.h"
#include "qztestarchive.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sys/stat.h>

#include <ctime>
#include <memory>

using namespace qztest;

// One change to an archive's bytes: `width` bytes at `offset` set to `value`.
struct Patch
{
    int offset;
    int width;
    // Overwrites the whole field, so bits it held before are lost. A width smaller than the field
    // changes just part of it: {110, 1, 0xAB} alters one byte of a four-byte signature.
    quint64 value;
};
// Lets QTest::addColumn and QFETCH carry the list inside a QVariant. It has to come after Patch is
// complete and before the first test that uses it.
Q_DECLARE_METATYPE(QList<Patch>)

class TestQzReader : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the private slots itself: initTestCase once at the start, init before each
    // test and again before each data row. A slot ending in _data is not a test but fills the rows
    // for the slot of the same name.
    void initTestCase();
    void init();
    void extractsTheTextFixture();
    void timesRoundTrip_data();
    void timesRoundTrip();
    void openErrors_data();
    void openErrors();
    void extraFieldOfAMarkedSize_data();
    void extraFieldOfAMarkedSize();
    void allocationRefused_data();
    void allocationRefused();
    void readFailures_data();
    void readFailures();
    void extractionChecks_data();
    void extractionChecks();
    void wrongPasswordLeavesNoTarget();
    void cancelRemovesTheTarget();
    void emptyEntriesGiveEmptyFiles_data();
    void emptyEntriesGiveEmptyFiles();
    void damagedStreamsFail_data();
    void damagedStreamsFail();
    void readAcrossAVolumeEndDeciphersOnce();
    void volumesAndOwnFileStayApart();
    void emptyFirstVolumeIsNotAnArchive();
    void namesAreReadWithinTheirLength();
    void overlongNameIsListedButNotOpened();
    void plainEntryBesideAPassword();
    void conflictAnswers();
    void refusedTargetFails();
    void replacedFileGetsOnlyTheOwnersWriteBit();
    void replacedLinkIsTheLinkItself();
    void extractionsInTwoThreads();

private:
    QString write(const QString &name, const QByteArray &bytes);
    QString writeArchiveOf(const QString &name, const QByteArray &content, const QString &password,
                           int level = 6);

    // Owns the folder on disk; replacing or destroying it deletes the folder with everything in
    // it, so nothing may be carried from one test to the next.
    std::unique_ptr<QTemporaryDir> dir;
    QString root;
};

void TestQzReader::initTestCase()
{
    // Fixes the zone before any file time is converted, so that conversions through local time
    // give the same seconds on every machine. tzset makes the C library take up the changed
    // variable.
    qputenv("TZ", "UTC");
    tzset();
}

void TestQzReader::init()
{
    // The new folder is created before the assignment destroys the previous one, so two tests
    // never get the same path by reuse.
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    root = dir->path();
}

QString TestQzReader::write(const QString &name, const QByteArray &bytes)
{
    const QString path = root + "/" + name;
    writeFile(path, bytes);
    return path;
}

// An archive holding one file "/f.bin", made by the program's writer.
QString TestQzReader::writeArchiveOf(const QString &name, const QByteArray &content, const QString &password,
                                     int level)
{
    // The source sits in a subfolder that is also passed as the base path to qzAddFile. The entry
    // is therefore named "/f.bin", and extracting to root + "/f.bin" doesn't touch the source.
    QDir().mkpath(root + "/src");
    const QString source = root + "/src/f.bin";
    writeFile(source, content);
    // Set before the file is added, since the tests compare the extracted file's time with
    // GoldenTime.
    setTime(source, GoldenTime);
    const QString archive = root + "/" + name;
    QzArchive *handle = qzOpen(archive, level, 'w', -1, password);
    if (!handle)
        return QString();
    const bool added = qzAddFile(handle, source, root + "/src", QString(), nullptr);
    // Closing comes first in the condition so that the handle is released even when adding failed.
    // Both must succeed; otherwise the caller gets an empty string, which it can test with
    // isEmpty().
    return qzClose(handle) && added ? archive : QString();
}

void TestQzReader::extractsTheTextFixture()
{
    const QString archive = write("a.qz", goldenTextAbc());
    // No password is given here: the directory can be listed and the entry opened without one. It
    // is needed only for the data, and is set just before extraction.
    QzArchive *handle = qzOpen(archive, 0, 'r', -1, QString());
    QVERIFY(handle);
    QCOMPARE(qzEntriesTotal(handle), 1);
    QCOMPARE(qzReaderEntryName(handle, 0), QString("/a.txt"));
    QCOMPARE(qzEntryOpenByIndex(handle, 0), 0);
    QCOMPARE(qzEntryIsDir(handle), 0);
    QVERIFY(qzEntryIsEncrypted(handle));
    QCOMPARE(qzEntrySize(handle), quint64(18));
    QCOMPARE(qzEntryTime(handle), GoldenTime);
    qzSetPassword(handle, "abc");
    const QString target = root + "/a.txt";
    QCOMPARE(qzEntryExtractToFile(handle, target, nullptr), 0);
    QCOMPARE(readFile(target), QByteArray(goldenText()));
    QCOMPARE(fileTime(target), GoldenTime);
    QCOMPARE(qzEntryClose(handle), 0);
    // With the entry closed its time reads as 0, although the archive handle itself is still open.
    QCOMPARE(qzEntryTime(handle), qint64(0));
    qzClose(handle);
}

void TestQzReader::timesRoundTrip_data()
{
    QTest::addColumn<qint64>("time");
    QTest::addColumn<qint64>("extracted");
    QTest::newRow("even second") << GoldenTime << GoldenTime;
    // Stored times have a resolution of two seconds and round down: GoldenTime + 1 comes back as
    // GoldenTime, which is even.
    QTest::newRow("odd second floors") << GoldenTime + 1 << GoldenTime;
    // The value exceeds 2147483647, the largest signed 32-bit second count, so a narrowing
    // anywhere on the way would show. Being odd, it also loses one second.
    QTest::newRow("2040, past 32-bit seconds") << qint64(2223376221) << qint64(2223376220);
}

void TestQzReader::timesRoundTrip()
{
    QFETCH(qint64, time);
    QFETCH(qint64, extracted);
    QDir().mkpath(root + "/src");
    const QString source = root + "/src/f.txt";
    QVERIFY(writeFile(source, "dated"));
    QVERIFY(setTime(source, time));
    const QString archive = root + "/x.qz";
    QzArchive *handle = qzOpen(archive, 6, 'w', -1, QString());
    QVERIFY(handle);
    QVERIFY(qzAddFile(handle, source, root + "/src", QString(), nullptr));
    QVERIFY(qzClose(handle));
    handle = qzOpen(archive, 0, 'r', -1, QString());
    QVERIFY(handle);
    QCOMPARE(qzEntryOpenByIndex(handle, 0), 0);
    // The time is checked twice: here as read from the directory, and below as set on the
    // extracted file.
    QCOMPARE(qzEntryTime(handle), extracted);
    QCOMPARE(qzEntryExtractToFile(handle, root + "/f.txt", nullptr), 0);
    qzClose(handle);
    QCOMPARE(fileTime(root + "/f.txt"), extracted);
}

// Offsets refer to goldenFolder(), 136 bytes long: the local record takes 0 to 45, the directory
// record 46 to 109 and the end record 110 to 135. The directory record is 58 fixed bytes plus a
// 6-byte name, "d/" and its terminator in two-byte characters. So 54 is its flags, 66 and 74 its
// sizes, 82 its name length, 88 its disk and 96 its local offset.
void TestQzReader::openErrors_data()
{
    QTest::addColumn<int>("keep");   // bytes kept, -1 all
    QTest::addColumn<int>("append"); // bytes appended
    QTest::addColumn<QList<Patch>>("patches");
    QTest::addColumn<int>("error"); // 0: opens

    QTest::newRow("unchanged") << -1 << 0 << QList<Patch>() << 0;
    // One byte less than the 26-byte end record, so there can be no complete one.
    QTest::newRow("25 bytes") << 25 << 0 << QList<Patch>() << 8;
    QTest::newRow("end signature") << -1 << 0 << QList<Patch>{{110, 1, 0xAB}} << 8;
    // The signature stays at 110, but the last 26 bytes of the file now begin at 111.
    QTest::newRow("one byte appended") << -1 << 1 << QList<Patch>() << 8;
    QTest::newRow("entries on this disk 2") << -1 << 0 << QList<Patch>{{118, 2, 2}} << 10;
    QTest::newRow("this disk 1") << -1 << 0 << QList<Patch>{{114, 2, 1}} << 10;
    QTest::newRow("both disks 1, record disk 0") << -1 << 0 << QList<Patch>{{114, 2, 1}, {116, 2, 1}} << 10;
    // One below the 58 fixed bytes of a directory record, so not even a nameless entry would fit.
    QTest::newRow("directory size 57") << -1 << 0 << QList<Patch>{{122, 4, 57}} << 9;
    // The directory's 64 bytes would run from 80 to 144, over the end record at 110 and past the
    // file's 136 bytes.
    QTest::newRow("directory offset 80") << -1 << 0 << QList<Patch>{{126, 8, 80}} << 9;
    // Adding the directory size of 64 to this offset wraps around to 48, which looks like a valid
    // end below 110. A check on the sum alone would accept it.
    QTest::newRow("directory offset wraps") << -1 << 0 << QList<Patch>{{126, 8, 0xFFFFFFFFFFFFFFF0ull}} << 9;
    QTest::newRow("record signature") << -1 << 0 << QList<Patch>{{46, 1, 0xAB}} << 9;
    QTest::newRow("method and time 0") << -1 << 0 << QList<Patch>{{56, 4, 0}} << 9;
    QTest::newRow("compressed 0, uncompressed 5") << -1 << 0 << QList<Patch>{{66, 8, 0}, {74, 8, 5}} << 9;
    QTest::newRow("record disk 0xFFFF") << -1 << 0 << QList<Patch>{{88, 2, 0xFFFF}} << 10;
    QTest::newRow("record disk 2") << -1 << 0 << QList<Patch>{{88, 2, 2}} << 10;
    // Disk 1 is accepted for a record while 2 and 0xFFFF give error 10, so a stricter test for 0
    // would reject an archive that has to open.
    QTest::newRow("record disk 1") << -1 << 0 << QList<Patch>{{88, 2, 1}} << 0;
    QTest::newRow("local offset 100") << -1 << 0 << QList<Patch>{{96, 8, 100}} << 9;
    // The low 32 bits are 0, the entry's true offset, so the archive opens as if the field were
    // unchanged.
    QTest::newRow("local offset's high half ignored")
        << -1 << 0 << QList<Patch>{{96, 8, 0x100000000ull}} << 0;
    // The value is 16 below 2^64; adding any header length of 16 or more wraps it to a small
    // number that would seem to fit the file.
    QTest::newRow("compressed size wraps") << -1 << 0 << QList<Patch>{{66, 8, 0xFFFFFFFFFFFFFFF0ull}} << 9;
    QTest::newRow("flag 0x2000") << -1 << 0 << QList<Patch>{{54, 2, 0x2000}} << 5;
    // The name would run from 104 to 204, beyond the end of the 136-byte file.
    QTest::newRow("name length 100") << -1 << 0 << QList<Patch>{{82, 2, 100}} << 9;
}

void TestQzReader::openErrors()
{
    QFETCH(int, keep);
    QFETCH(int, append);
    QFETCH(QList<Patch>, patches);
    QFETCH(int, error);

    QByteArray bytes = goldenFolder();
    for (const Patch &p : patches)
        set(bytes, p.offset, p.width, p.value);
    // Cutting and appending come after the patches, so patch offsets always refer to the full
    // fixture.
    if (keep >= 0)
        bytes.truncate(keep);
    bytes.append(QByteArray(append, '\0'));
    const QString archive = write("x.qz", bytes);

    // Starts at a value no row expects: a successful open has to write 0, not merely leave the
    // variable alone.
    int number = -1;
    QzArchive *handle = qzOpen(archive, 0, 'r', -1, QString(), &number);
    QCOMPARE(number, error);
    QCOMPARE(handle != nullptr, error == 0);
    if (handle) {
        QCOMPARE(qzEntriesTotal(handle), 1);
        QVERIFY(qzReaderIsDirectory(handle, 0));
    }
    // Reached on the error rows as well, where the handle is null.
    qzClose(handle);
}

void TestQzReader::extraFieldOfAMarkedSize_data()
{
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<int>("error");
    // The field's header announces 5 bytes of content, but the extra data ends right after the
    // 4-byte header. The second row announces 0 bytes and so fits exactly.
    QTest::newRow("field longer than the extra") << QByteArray::fromHex("01000500") << 9;
    QTest::newRow("well-formed field") << QByteArray::fromHex("01000000") << 0;
}

void TestQzReader::extraFieldOfAMarkedSize()
{
    QFETCH(QByteArray, extra);
    QFETCH(int, error);
    // The text fixture with compressed size 0xFFFFFFFF and an extra field after the central name.
    QByteArray bytes = goldenTextAbc();
    set(bytes, 83, 8, 0xFFFFFFFFull);
    set(bytes, 63 + 38, 2, quint64(extra.size()));
    // In the text fixture the directory record starts at 63 and has 58 fixed bytes and a 14-byte
    // name, "/a.txt" with its terminator. The extra field therefore goes in at 135, where the end
    // record began.
    bytes.insert(63 + 58 + 14, extra);
    // Taken after the insertion, so it finds the end record at its new place: 135 + 4 = 139 for a
    // 4-byte extra. The directory size, 12 bytes into that record, must grow from 72 to 76 to
    // match.
    const int end = bytes.size() - 26;
    set(bytes, end + 12, 4, 72 + quint64(extra.size()));
    const QString archive = write("x.qz", bytes);
    int number = -1;
    QzArchive *handle = qzOpen(archive, 0, 'r', -1, QString(), &number);
    QCOMPARE(number, error);
    QCOMPARE(handle != nullptr, error == 0);
    qzClose(handle);
}

namespace {

struct AllocationBudget
{
    // Allocations and reallocations still to be granted. Both draw on the same count, and freeing
    // gives nothing back.
    int allowed;
};

void *budgetAlloc(void *opaque, size_t count, size_t size)
{
    AllocationBudget *budget = static_cast<AllocationBudget *>(opaque);
    // Tests the old value, then lowers it: with 1 allowed the first call sees 1 and succeeds, the
    // second sees 0 and is refused. Later calls see negative numbers and stay refused.
    if (budget->allowed-- <= 0)
        return nullptr;
    return calloc(count, size);
}

void budgetFree(void *, void *address)
{
    free(address);
}

void *budgetRealloc(void *opaque, void *address, size_t count, size_t size)
{
    AllocationBudget *budget = static_cast<AllocationBudget *>(opaque);
    // A refusal leaves the old block as it was, as realloc does on failure, so the caller still
    // owns it and has to free it.
    if (budget->allowed-- <= 0)
        return nullptr;
    return realloc(address, count * size);
}

struct FailingSource
{
    QByteArray bytes;
    // The first offset that can't be read. It is compared with the end of a read, not its start.
    quint64 failFrom;
};

quint64 failingRead(void *opaque, quint64 offset, void *data, quint64 n)
{
    const FailingSource *source = static_cast<const FailingSource *>(opaque);
    // A read that crosses the limit fails as a whole and returns 0, never a partial count. With
    // failFrom 110, a read of the end record's bytes 110 to 135 is refused. The second condition
    // keeps memcpy inside the buffer.
    if (offset + n > source->failFrom || offset + n > quint64(source->bytes.size()))
        return 0;
    memcpy(data, source->bytes.constData() + offset, size_t(n));
    return n;
}

} // namespace

void TestQzReader::allocationRefused_data()
{
    QTest::addColumn<int>("allowed");
    QTest::newRow("nothing") << 0;
    QTest::newRow("state only: the directory is refused") << 1;
}

void TestQzReader::allocationRefused()
{
    QFETCH(int, allowed);
    const QString archive = write("x.qz", goldenFolder());
    // Lives on the stack beside the handle, which keeps only a pointer to it; it must stay alive
    // as long as the handle may allocate.
    AllocationBudget budget{allowed};
    QzArchive handle;
    handle.alloc = budgetAlloc;
    handle.release = budgetFree;
    handle.reallocate = budgetRealloc;
    handle.allocOpaque = &budget;
    QVERIFY(!qzReaderInitFile(&handle, archive));
    QCOMPARE(handle.lastError, 16);
    // A refused initialization has to leave the handle out of reading mode, so there is no reader
    // state left to end.
    QCOMPARE(handle.mode, int(QzModeNone));
}

void TestQzReader::readFailures_data()
{
    QTest::addColumn<quint64>("failFrom");
    QTest::addColumn<int>("error");
    QTest::newRow("at the end record") << quint64(110) << 20;
    QTest::newRow("at the directory") << quint64(60) << 20;
    QTest::newRow("nowhere") << quint64(1000) << 0;
}

void TestQzReader::readFailures()
{
    QFETCH(quint64, failFrom);
    QFETCH(int, error);
    FailingSource source{goldenFolder(), failFrom};
    QzArchive handle;
    // Sets up the reader's state without opening a file. Size, callback and source are then filled
    // in by hand, so that reading the directory goes through failingRead.
    QVERIFY(qzReaderInitInternal(&handle));
    handle.archiveSize = quint64(source.bytes.size());
    handle.read = failingRead;
    handle.ioOpaque = &source;
    QCOMPARE(qzReaderReadCentralDir(&handle), error == 0);
    QCOMPARE(handle.lastError, error);
    // Needed on the failing rows too, because the state from qzReaderInitInternal exists whether
    // or not the directory could be read.
    qzReaderEnd(&handle);
}

void TestQzReader::extractionChecks_data()
{
    // The directory record of the text fixture starts at 63, which puts its flags at 71, its
    // method at 73 and its compressed size at 83. The local record starts at 0. All these changes
    // get past opening the archive and the entry, and are noticed only on extraction.
    QTest::addColumn<QList<Patch>>("patches");
    QTest::newRow("flag 0x0001") << QList<Patch>{{71, 2, 0x0001}};
    QTest::newRow("flag 0x0020") << QList<Patch>{{71, 2, 0x0020}};
    QTest::newRow("method 12") << QList<Patch>{{73, 2, 12}};
    QTest::newRow("local signature") << QList<Patch>{{0, 1, 0x51}};
    // Without an extra field this size doesn't stop the archive from opening; it is refused once
    // the entry's data is wanted, as it reaches far beyond the file.
    QTest::newRow("data past the end") << QList<Patch>{{83, 8, 0xFFFFFFFFull}};
}

void TestQzReader::extractionChecks()
{
    QFETCH(QList<Patch>, patches);
    QByteArray bytes = goldenTextAbc();
    for (const Patch &p : patches)
        set(bytes, p.offset, p.width, p.value);
    const QString archive = write("a.qz", bytes);
    QzArchive *handle = qzOpen(archive, 0, 'r', -1, QString());
    QVERIFY(handle);
    qzSetPassword(handle, "abc");
    QCOMPARE(qzEntryOpenByIndex(handle, 0), 0);
    // A hook that would see any attempt to settle or write the target.
    struct Watch : QzJobHooks
    {
        int asked = 0;
        int settleExistingTarget(QString &, const QDateTime &) override
        {
            ++asked;
            return QzTargetProceed;
        }
    } watch;
    const QString target = root + "/a.txt";
    QCOMPARE(qzEntryExtractToFile(handle, target, &watch), -1);
    QCOMPARE(handle->extractFailure, QzExtractFailure::Header);
    // The header checks have to come before the conflict question: otherwise a user could agree to
    // replace a file for an entry that can't be extracted at all.
    QCOMPARE(watch.asked, 0);
    QVERIFY(!QFileInfo::exists(target));
    qzClose(handle);
}

void TestQzReader::wrongPasswordLeavesNoTarget()
{
    const QString archive = writeArchiveOf("x.qz", mixedContent(100000, 2), "abc");
    QVERIFY(!archive.isEmpty());
    QzArchive *handle = qzOpen(archive, 0, 'r', -1, QString());
    QVERIFY(handle);
    qzSetPassword(handle, "abd");
    QCOMPARE(qzEntryOpenByIndex(handle, 0), 0);
    const QString target = root + "/f.bin";
    QCOMPARE(qzEntryExtractToFile(handle, target, nullptr), -1);
    // A wrong password shows up as a data failure, not a header one, so it is found after the
    // header checks have passed. What was written by then must be gone.
    QCOMPARE(handle->extractFailure, QzExtractFailure::Data);
    QVERIFY(!QFileInfo::exists(target));
    // The right one then extracts it whole.
    qzSetPassword(handle, "abc");
    // The entry stays open after the failure, so a new password and a second extraction are
    // enough; no reopening is needed.
    QCOMPARE(qzEntryExtractToFile(handle, target, nullptr), 0);
    QVERIFY(readFile(target) == mixedContent(100000, 2));
    qzClose(handle);
}

void TestQzReader::cancelRemovesTheTarget()
{
    // 3 MB that does not compress: many written pieces.
    QByteArray content(3000000, '\0');
    quint32 state = 11;
    for (char &c : content) {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator modulo 2^32 repeat quickly:
        // the lowest byte has a period of at most 256, which Deflate would compress well.
        c = char(state >> 24);
    }
    const QString archive = writeArchiveOf("x.qz", content, QString());
    QVERIFY(!archive.isEmpty());
    struct Cancel : QzJobHooks
    {
        int pieces = 0;
        qint64 bytes = 0;
        bool extractProgress(qint64 n) override
        {
            ++pieces;
            bytes += n;
            return false; // the cancel flag is set from the first progress report on
        }
    } cancel;
    QzArchive *handle = qzOpen(archive, 0, 'r', -1, QString());
    QVERIFY(handle);
    QCOMPARE(qzEntryOpenByIndex(handle, 0), 0);
    const QString target = root + "/f.bin";
    QCOMPARE(qzEntryExtractToFile(handle, target, &cancel), -1);
    QCOMPARE(handle->extractFailure, QzExtractFailure::Cancel);
    // One refusal has to end the extraction: a second report would mean that writing went on after
    // the cancel.
    QCOMPARE(cancel.pieces, 1);
    QVERIFY(cancel.bytes < qint64(content.size()));
    QVERIFY(!QFileInfo::exists(target));
    qzClose(handle);
}

void TestQzReader::emptyEntriesGiveEmptyFiles_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QByteArray>("data");
    // An empty Deflate stream still takes two bytes, whereas a stored empty entry has no data at
    // all. The reader must create the file in both cases, though it has nothing to write.
    QTest::newRow("Deflate of size 0") << 8 << QByteArray::fromHex("0300");
    QTest::newRow("stored 0/0") << 0 << QByteArray();
}

void TestQzReader::emptyEntriesGiveEmptyFiles()
{
    QFETCH(int, method);
    QFETCH(QByteArray, data);
    Entry e;
    e.name = nameBytes("/e.txt");
    e.method = quint16(method);
    e.data = data;
    const QString archive = write("x.qz", buildArchive(QVector<Entry>{e}));
    QzArchive *handle = qzOpen(archive, 0, 'r', -1, QString());
    QVERIFY(handle);
    QCOMPARE(qzEntryOpenByIndex(handle, 0), 0);
    const QString target = root + "/e.txt";
    QCOMPARE(qzEntryExtractToFile(handle, target, nullptr), 0);
    QVERIFY(QFileInfo(target).isFile());
    QCOMPARE(QFileInfo(target).size(), qint64(0));
    // The time must be set even when no byte was written.
    QCOMPARE(fileTime(target), GoldenTime);
    qzClose(handle);
}

void TestQzReader::damagedStreamsFail_data()
{
    QTest::addColumn<int>("cut");        // bytes of Deflate data dropped
    QTest::addColumn<int>("sizeChange"); // added to the recorded uncompressed size
    QTest::newRow("stream cut short") << 40 << 0;
    QTest::newRow("output beyond the size") << 0 << -10;
    QTest::newRow("output short of the size") << 0 << 10;
}

void TestQzReader::damagedStreamsFail()
{
    QFETCH(int, cut);
    QFETCH(int, sizeChange);
    const QByteArray content = mixedContent(200000, 4);
    Entry e = fileEntry("/f.bin", content, QString(), 0);
    // Drops the end of the stream but leaves the recorded uncompressed size right, so the decoder
    // runs out of input before reaching 200000 bytes.
    e.data.chop(cut);
    // With -10 the entry claims 199990 bytes while the stream yields 200000; with 10 it claims
    // 200010. Both must fail: too much output is as wrong as too little.
    e.uncompressed = quint64(content.size() + sizeChange);
    const QString archive = write("x.qz", buildArchive(QVector<Entry>{e}));
    QzArchive *handle = qzOpen(archive, 0, 'r', -1, QString());
    QVERIFY(handle);
    QCOMPARE(qzEntryOpenByIndex(handle, 0), 0);
    const QString target = root + "/f.bin";
    QCOMPARE(qzEntryExtractToFile(handle, target, nullptr), -1);
    QCOMPARE(handle->extractFailure, QzExtractFailure::Data);
    QVERIFY(!QFileInfo::exists(target));
    qzClose(handle);
}

void TestQzReader::readAcrossAVolumeEndDeciphersOnce()
{
    // The "abc" folder archive in 45-byte volumes: data bytes 44 and 45 lie in volumes 1 and 2.
    const QByteArray bytes = goldenFolderAbc();
    write("x.qz.001", bytes.mid(0, 45));
    write("x.qz.002", bytes.mid(45, 45));
    write("x.qz.003", bytes.mid(90, 45));
    // Three volumes of 45 bytes hold 135 of the 136 bytes, so this one has a single byte. The end
    // record, 110 to 135, is thus itself split between the third and fourth volumes, and opening
    // already depends on joined reads.
    write("x.qz.004", bytes.mid(135));
    QzArchive *handle = qzOpen(root + "/x.qz.001", 0, 'r', -1, QString());
    QVERIFY(handle);
    QCOMPARE(handle->volumeSize, qint64(45));
    QCOMPARE(handle->archiveSize, quint64(136));
    QCOMPARE(qzReaderEntryName(handle, 0), QString("d/"));
    qzSetPassword(handle, "abc");
    // Filled with a value that differs from both expected bytes, so a byte the read leaves
    // unwritten is noticed.
    uchar data[2] = {0xEE, 0xEE};
    // Switched on by hand so that the two data bytes are read through the cipher without a full
    // extraction. The read is served from two volumes; deciphering each part and then the whole
    // again would not give 03 00.
    handle->cipherActive = true;
    QCOMPARE(qzReadArchive(handle, 44, data, 2), quint64(2));
    handle->cipherActive = false;
    QCOMPARE(int(data[0]), 0x03);
    QCOMPARE(int(data[1]), 0x00);
    qzClose(handle);

    // The archive's own name finds its volumes too.
    handle = qzOpen(root + "/x.qz", 0, 'r', -1, QString());
    QVERIFY(handle);
    QCOMPARE(qzEntriesTotal(handle), 1);
    qzClose(handle);
}

void TestQzReader::volumesAndOwnFileStayApart()
{
    // A one-file x.qz beside an older split x.qz.001...: each reads as itself.
    const QByteArray split = goldenFolderAbc();
    write("x.qz.001", split.mid(0, 100));
    write("x.qz.002", split.mid(100));
    write("x.qz", goldenTextAbc());
    // When a file with the plain name exists it wins over the volumes beside it; the volumes are
    // then reached by naming the first one.
    QzArchive *own = qzOpen(root + "/x.qz", 0, 'r', -1, QString());
    QVERIFY(own);
    QCOMPARE(qzReaderEntryName(own, 0), QString("/a.txt"));
    qzClose(own);
    QzArchive *volumes = qzOpen(root + "/x.qz.001", 0, 'r', -1, QString());
    QVERIFY(volumes);
    QCOMPARE(qzReaderEntryName(volumes, 0), QString("d/"));
    qzClose(volumes);
}

void TestQzReader::emptyFirstVolumeIsNotAnArchive()
{
    write("x.qz.001", QByteArray());
    // The second volume is a complete archive on its own, so an open that skipped the empty first
    // one would succeed and fail this test.
    write("x.qz.002", goldenFolder());
    int error = 0;
    QVERIFY(!qzOpen(root + "/x.qz.001", 0, 'r', -1, QString(), &error));
    QCOMPARE(error, 8);
    error = 0;
    QVERIFY(!qzOpen(root + "/x.qz", 0, 'r', -1, QString(), &error));
    QCOMPARE(error, 8);
}

void TestQzReader::namesAreReadWithinTheirLength()
{
    const QByteArray empty = QByteArray::fromHex("0300");
    QVector<Entry> entries;
    // Lengths are given explicitly because the names contain zero bytes, at which QByteArray would
    // otherwise stop. Names hold two bytes per character: 4 bytes without a terminator give "a/",
    // a fifth odd byte is ignored, and a single byte makes no character, so the name is empty.
    for (const QByteArray &name : {QByteArray("a\0/\0", 4), QByteArray("a\0/\0x", 5), QByteArray("a", 1),
                                   QByteArray(), nameBytes("f/x")}) {
        Entry e;
        e.name = name;
        e.data = empty;
        entries << e;
    }
    // Marks "f/x", which has no trailing slash, as a folder through its attributes alone.
    entries.last().attributes = 0x10;
    const QString archive = write("x.qz", buildArchive(entries));
    QzArchive *handle = qzOpen(archive, 0, 'r', -1, QString());
    QVERIFY(handle);
    QCOMPARE(qzEntriesTotal(handle), 5);
    QCOMPARE(qzReaderEntryName(handle, 0), QString("a/"));
    QVERIFY(qzReaderIsDirectory(handle, 0));
    QCOMPARE(qzReaderEntryName(handle, 1), QString("a/"));
    QVERIFY(qzReaderIsDirectory(handle, 1));
    QCOMPARE(qzReaderEntryName(handle, 2), QString());
    QVERIFY(!qzReaderIsDirectory(handle, 2));
    QVERIFY(!qzReaderIsDirectory(handle, 3));
    QVERIFY(qzReaderIsDirectory(handle, 4));  // by its attribute
    QVERIFY(!qzReaderIsDirectory(handle, 5)); // out of range
    qzClose(handle);
}

void TestQzReader::overlongNameIsListedButNotOpened()
{
    const QByteArray empty = QByteArray::fromHex("0300");
    Entry first;
    first.name = nameBytes("first");
    first.data = empty;
    Entry longName;
    // 1002 characters and a terminator, two bytes each: 1003 * 2 = 2006.
    longName.name = nameBytes(QString(1002, QChar('n'))); // 2,006 bytes
    longName.data = empty;
    const QString archive = write("x.qz", buildArchive(QVector<Entry>{first, longName}));
    QzArchive *handle = qzOpen(archive, 0, 'r', -1, QString());
    QVERIFY(handle);
    QCOMPARE(qzEntryOpenByIndex(handle, 0), 0);
    QCOMPARE(qzEntryOpenByIndex(handle, 1), -1);
    // The refusal concerns opening only; the full name can still be listed, uncut.
    QCOMPARE(qzReaderEntryName(handle, 1), QString(1002, QChar('n')));
    qzClose(handle);
}

void TestQzReader::plainEntryBesideAPassword()
{
    // An entry written without password reads as it is while the handle holds one.
    const QByteArray content = mixedContent(5000, 6);
    const QString archive = writeArchiveOf("x.qz", content, QString());
    QzArchive *handle = qzOpen(archive, 0, 'r', -1, QString());
    QVERIFY(handle);
    qzSetPassword(handle, "abc");
    QCOMPARE(qzEntryOpenByIndex(handle, 0), 0);
    QVERIFY(!qzEntryIsEncrypted(handle));
    QCOMPARE(qzEntryExtractToFile(handle, root + "/f.bin", nullptr), 0);
    QVERIFY(readFile(root + "/f.bin") == content);
    qzClose(handle);
}

namespace {

// Answers the conflict question the way a job's choices would.
struct Answer : QzJobHooks
{
    int answer = QzTargetProceed;
    QString renameTo;
    int asked = 0;
    int settleExistingTarget(QString &target, const QDateTime &time) override
    {
        ++asked;
        // The time passed in has to be the entry's, not that of the file already there. Otherwise
        // the abort code makes the extraction's result differ from what the replacing and skipping
        // cases expect.
        if (time.toSecsSinceEpoch() != GoldenTime)
            return E_ABORT;
        // The target is a reference, so assigning to it redirects the extraction while the answer
        // remains "proceed".
        if (!renameTo.isEmpty() && QFileInfo::exists(target))
            target = renameTo;
        return answer;
    }
};

} // namespace

void TestQzReader::conflictAnswers()
{
    const QByteArray content = mixedContent(3000, 8);
    const QString archive = writeArchiveOf("x.qz", content, QString());
    const QString target = root + "/f.bin";
    // Far from GoldenTime, so the file's time tells whether it was replaced, and even, so that
    // two-second rounding couldn't alter it.
    const qint64 existingTime = 1000000000;
    struct Case
    {
        int answer;
        bool rename;
        int result;
    };
    for (const Case &c : {Case{QzTargetSkip, false, QzTargetSkip}, Case{E_ABORT, false, E_ABORT},
                          Case{QzTargetProceed, true, 0}, Case{QzTargetProceed, false, 0}}) {
        // init doesn't run between the cases of this loop, so the renamed file of an earlier case
        // has to be removed here.
        QFile::remove(root + "/f_1.bin");
        QVERIFY(writeFile(target, "existing"));
        QVERIFY(setTime(target, existingTime));
        Answer hooks;
        hooks.answer = c.answer;
        if (c.rename)
            hooks.renameTo = root + "/f_1.bin";
        QzArchive *handle = qzOpen(archive, 0, 'r', -1, QString());
        QVERIFY(handle);
        QCOMPARE(qzEntryOpenByIndex(handle, 0), 0);
        QCOMPARE(qzEntryExtractToFile(handle, target, &hooks), c.result);
        // Asked exactly once, also after a rename: the new name isn't put to the hook again.
        QCOMPARE(hooks.asked, 1);
        qzClose(handle);
        // Only "proceed" without a rename may change the existing file. Skip, abort and rename
        // must leave both its content and its time as they were.
        const bool replaced = c.answer == QzTargetProceed && !c.rename;
        QCOMPARE(readFile(target) == content, replaced);
        QCOMPARE(fileTime(target), replaced ? GoldenTime : existingTime);
        if (c.rename) {
            // The entry went to the new name, with its own time; the existing file is untouched.
            QVERIFY(readFile(root + "/f_1.bin") == content);
            QCOMPARE(fileTime(root + "/f_1.bin"), GoldenTime);
            QCOMPARE(readFile(target), QByteArray("existing"));
        } else {
            QVERIFY(!QFileInfo::exists(root + "/f_1.bin"));
        }
    }
}

void TestQzReader::refusedTargetFails()
{
    const QString archive = writeArchiveOf("x.qz", "content", QString());
    struct Refuse : QzJobHooks
    {
        bool acceptsTarget(const QString &) override { return false; }
    } refuse;
    QzArchive *handle = qzOpen(archive, 0, 'r', -1, QString());
    QVERIFY(handle);
    QCOMPARE(qzEntryOpenByIndex(handle, 0), 0);
    QCOMPARE(qzEntryExtractToFile(handle, root + "/f.bin", &refuse), -1);
    QCOMPARE(handle->extractFailure, QzExtractFailure::Target);
    QVERIFY(!QFileInfo::exists(root + "/f.bin"));
    // A folder in the target's place fails the entry and stays.
    QVERIFY(QDir().mkpath(root + "/d.bin"));
    QCOMPARE(qzEntryExtractToFile(handle, root + "/d.bin", nullptr), -1);
    QCOMPARE(handle->extractFailure, QzExtractFailure::Target);
    // Removing a failed target must not extend to a folder that was there before.
    QVERIFY(QFileInfo(root + "/d.bin").isDir());
    qzClose(handle);
}

void TestQzReader::replacedFileGetsOnlyTheOwnersWriteBit()
{
    const QString archive = writeArchiveOf("x.qz", "content", QString());
    const QString target = root + "/f.bin";
    QVERIFY(writeFile(target, "old"));
    QVERIFY(::chmod(QFile::encodeName(target).constData(), 0444) == 0);
    QzArchive *handle = qzOpen(archive, 0, 'r', -1, QString());
    QVERIFY(handle);
    QCOMPARE(qzEntryOpenByIndex(handle, 0), 0);
    QCOMPARE(qzEntryExtractToFile(handle, target, nullptr), 0);
    qzClose(handle);
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
    // The old mode 0444 gains only the owner's write bit, 0200, giving 0644; group and others get
    // no write access. The mask drops the file type and keeps permission and special bits.
    QCOMPARE(int(st.st_mode & 07777), 0644);
    QCOMPARE(readFile(target), QByteArray("content"));
}

void TestQzReader::replacedLinkIsTheLinkItself()
{
    const QString archive = writeArchiveOf("x.qz", "content", QString());
    const QString elsewhere = root + "/elsewhere.txt";
    QVERIFY(writeFile(elsewhere, "keep"));
    const QString target = root + "/f.bin";
    QVERIFY(QFile::link(elsewhere, target));
    QzArchive *handle = qzOpen(archive, 0, 'r', -1, QString());
    QVERIFY(handle);
    QCOMPARE(qzEntryOpenByIndex(handle, 0), 0);
    QCOMPARE(qzEntryExtractToFile(handle, target, nullptr), 0);
    qzClose(handle);
    // Writing through the link would leave it in place and overwrite the file it points to, which
    // has to keep its content.
    QVERIFY(!QFileInfo(target).isSymLink());
    QCOMPARE(readFile(target), QByteArray("content"));
    QCOMPARE(readFile(elsewhere), QByteArray("keep"));
}

void TestQzReader::extractionsInTwoThreads()
{
    const QByteArray content = mixedContent(3000000, 12);
    const QString archive = writeArchiveOf("x.qz", content, "abc");
    QVERIFY(!archive.isEmpty());
    // Starts at a value that isn't success, so a thread that returns early because it couldn't
    // open the archive or the entry is counted as failed.
    int results[2] = {1, 1};
    QList<QThread *> threads;
    for (int i = 0; i < 2; ++i) {
        const QString target = root + QString("/t%1.bin").arg(i);
        int *result = &results[i];
        // The strings are captured by value, but the result pointer leads into this function's
        // stack, so the threads have to finish before it returns. Each thread opens its own
        // handle; only the archive file is shared. The outcome is stored and checked later in the
        // main thread.
        threads << QThread::create([archive, target, result]() {
            QzArchive *handle = qzOpen(archive, 0, 'r', -1, QString());
            if (!handle)
                return;
            qzSetPassword(handle, "abc");
            if (qzEntryOpenByIndex(handle, 0) == 0)
                *result = qzEntryExtractToFile(handle, target, nullptr);
            qzClose(handle);
        });
    }
    for (QThread *thread : threads)
        thread->start();
    for (QThread *thread : threads) {
        // Waits up to two minutes per thread. The thread object belongs to the caller and may be
        // deleted only once it has finished.
        QVERIFY(thread->wait(120000));
        delete thread;
    }
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(results[i], 0);
        QVERIFY(readFile(root + QString("/t%1.bin").arg(i)) == content);
    }
}

// Supplies main() with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestQzReader)
#include "tst_qzreader.moc"
