/*
 * Exercises the input and output streams against real files, both single ones and rows of numbered
 * volumes. Helpers create reproducible bytes, cut them into volumes and read results back through
 * QFile, independently of the streams. Each test gets a fresh temporary directory from init, and
 * cleanup checks that no codec object outlived the test. Beyond plain data transfer, the tests
 * cover seeking, file properties, refused files, failing writes, closing on another thread and
 * interface lookup.
 */
#include "comref.h"
#include "fileattributes.h"
#include "fileclosequeue.h"
#include "instream.h"
#include "livecodecobject.h"
#include "outstream.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The same seed yields the same bytes on each run, so a failing comparison can be repeated.
QByteArray pattern(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(generator.generate());
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The marker keeps a file that cannot be opened distinct from an empty one. No test expects this
// text as content.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A row of volumes base.001... with the given sizes, cut from bytes.
void makeRow(const QString &base, const QByteArray &bytes, const QList<int> &sizes)
{
    int offset = 0;
    for (int i = 0; i < sizes.size(); ++i) {
        // Volumes are numbered from 1, hence i + 1. A failing QVERIFY leaves only this helper: the
        // failure is recorded, but the calling test runs on.
        QVERIFY(writeFile(StreamBase::volumeFileName(base, i + 1), bytes.mid(offset, sizes[i])));
        offset += sizes[i];
    }
}

// Relies on Linux's /proc. The figure is only meaningful next to another one taken the same way,
// since it includes whatever the process already holds open.
int openDescriptorCount()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
}

ComRef<InStream> inStream(const QString &path, bool volumes)
{
    return ComRef<InStream>::shared(new InStream(nullptr, path, volumes));
}

ComRef<OutStream> outStream(const QString &path, bool volumes, qint64 volumeSize)
{
    return ComRef<OutStream>::shared(new OutStream(nullptr, path, volumes, volumeSize));
}

// Counts 100 ns steps since 1601; 11644473600 is the number of seconds from then to 1970. The
// division cuts off what does not fill a step: 123456789 ns become 1234567 ticks.
std::uint64_t statTicks(const struct timespec &time)
{
    return (std::uint64_t(time.tv_sec) + 11644473600ull) * 10000000ull + std::uint64_t(time.tv_nsec) / 100;
}

std::uint64_t ticksOf(const FILETIME &time)
{
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    return (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

} // namespace

class StreamsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readsAcrossVolumes_data();
    void readsAcrossVolumes();
    void randomReadsMatchTheRow();
    void writesVolumes_data();
    void writesVolumes();
    void rewriteKeepsTheRest();
    void volumeOneThousandHasFourDigits();
    void explicitVolumeSizeKeepsTheSuffix();
    void seekErrors();
    void smallWritesAndSeeksLandInPlace();
    void propsFillEveryField_data();
    void propsFillEveryField();
    void fifoFailsAtOnce();
    void refusesToWriteThroughALink();
    void failedWriteIsReported();
    void closesInBackground();
    void readsFromItsTestOpen();
    void queryInterface();

private:
    QTemporaryDir *dir = nullptr;
    int liveAtStart = 0;
};

// Qt Test calls this before each test function and before each data row, so no row sees files left
// by another.
void StreamsTest::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    liveAtStart = LiveCodecObject::count();
}

void StreamsTest::cleanup()
{
    delete dir;
    dir = nullptr;
    // The streams are held by locals of the test, which are gone by now. A higher count than at
    // the start means that a reference was leaked.
    QCOMPARE(LiveCodecObject::count(), liveAtStart);
}

void StreamsTest::readsAcrossVolumes_data()
{
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<qint64>("expectedSize");
    QTest::addColumn<qint64>("at");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("expectedCount");
    // Bytes 900 to 1199: 100 come from the first volume and 200 from the second, all in a single
    // Read.
    QTest::newRow("300 at 900 spans two volumes")
        << QList<int>{1000, 1000, 500} << qint64(2500) << qint64(900) << 300 << 300;
    QTest::newRow("at the end of the row")
        << QList<int>{1000, 1000, 500} << qint64(2500) << qint64(2500) << 10 << 0;
    QTest::newRow("past the end") << QList<int>{1000, 1000, 500} << qint64(2500) << qint64(4000) << 10 << 0;
    QTest::newRow("up to a volume boundary")
        << QList<int>{1000, 1000} << qint64(2000) << qint64(1500) << 500 << 500;
    QTest::newRow("at the row's last boundary")
        << QList<int>{1000, 1000} << qint64(2000) << qint64(2000) << 10 << 0;
    // The row simply ends where the next volume is missing: of the 300 bytes asked for, the 100
    // that exist are returned, without an error.
    QTest::newRow("second volume missing") << QList<int>{1000} << qint64(1000) << qint64(900) << 300 << 100;
    QTest::newRow("whole row in one read")
        << QList<int>{1000, 1000, 500} << qint64(2500) << qint64(0) << 3000 << 2500;
    // The row holds 2 MiB + 5 bytes, so from offset 7 there are 2 MiB - 2 left. The minus binds
    // tighter than the streaming <<, so the last operand is one number.
    QTest::newRow("large read straight through") << QList<int>{1 << 20, 1 << 20, 5} << qint64((2 << 20) + 5)
                                                 << qint64(7) << (2 << 20) << (2 << 20) - 2;
}

void StreamsTest::readsAcrossVolumes()
{
    QFETCH(QList<int>, sizes);
    QFETCH(qint64, expectedSize);
    QFETCH(qint64, at);
    QFETCH(int, count);
    QFETCH(int, expectedCount);
    const QString base = dir->filePath(QStringLiteral("a.7z"));
    const QByteArray bytes = pattern(int(expectedSize), 7);
    makeRow(base, bytes, sizes);
    ComRef<InStream> stream = inStream(base + QStringLiteral(".001"), true);
    QVERIFY(stream->isMultiVolume());
    std::uint64_t total = 0;
    QCOMPARE(stream->GetSize(&total), S_OK);
    QCOMPARE(qint64(total), expectedSize);
    std::uint64_t now = 1;
    // Seeking beyond the end succeeds and keeps the position, as with 4000 in a row of 2500 bytes;
    // the read that follows then returns nothing.
    QCOMPARE(stream->Seek(at, 0, &now), S_OK);
    QCOMPARE(qint64(now), at);
    QByteArray out(count, '\0');
    // A value that no row expects, so a Read that leaves the count unset is noticed, even when the
    // answer should be 0.
    std::uint32_t got = 12345;
    QCOMPARE(stream->Read(out.data(), std::uint32_t(count), &got), S_OK);
    QCOMPARE(int(got), expectedCount);
    QCOMPARE(out.left(expectedCount), bytes.mid(int(at), expectedCount));
    // Reading opened nothing beyond what it needed.
    QVERIFY(!QFile::exists(StreamBase::volumeFileName(base, sizes.size() + 1)));
}

void StreamsTest::randomReadsMatchTheRow()
{
    const QString base = dir->filePath(QStringLiteral("r.zip"));
    const int volume = 300000;
    const QByteArray bytes = pattern(volume * 4 + 1234, 11);
    makeRow(base, bytes, {volume, volume, volume, volume, 1234});
    ComRef<InStream> stream = inStream(base + QStringLiteral(".001"), true);
    QRandomGenerator generator(3);
    for (int round = 0; round < 2000; ++round) {
        // Can lie up to 99 bytes past the end, so reads from beyond the row are part of the mix.
        const qint64 at = generator.bounded(bytes.size() + 100);
        // Mostly small reads as the handlers make them, some beyond the read-ahead size.
        const int count = round % 50 == 0 ? int(generator.bounded(3 << 20)) : int(generator.bounded(600));
        QVERIFY(stream->Seek(at, 0, nullptr) == S_OK);
        QByteArray out(count, '\0');
        std::uint32_t got = 0;
        QCOMPARE(stream->Read(out.data(), std::uint32_t(count), &got), S_OK);
        // The start is clamped to the size, and mid() shortens the count, which gives exactly the
        // bytes a single file would return.
        const QByteArray expected = bytes.mid(int(std::min<qint64>(at, bytes.size())), count);
        QCOMPARE(int(got), expected.size());
        // Names the round; as both seeds are fixed, the same round fails again on the next run.
        QVERIFY2(out.left(int(got)) == expected, qPrintable(QStringLiteral("round %1").arg(round)));
    }
}

void StreamsTest::writesVolumes_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("volumeSize");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<int>("expectedVolumes");
    // Writes of 7 do not line up with volumes of 1000: the one at offset 994 puts 6 bytes into the
    // first volume and 1 into the second.
    QTest::newRow("2500 in 1000, small writes") << 2500 << 1000 << 7 << 3;
    QTest::newRow("2500 in 1000, one write") << 2500 << 1000 << 2500 << 3;
    // Filling the second volume exactly must not leave an empty third one behind.
    QTest::newRow("ends on a boundary") << 2000 << 1000 << 100 << 2;
    // 5 MiB + 3 bytes fill two volumes of 2 MiB and leave 1 MiB + 3 for the third. Each write is
    // one byte over 1 MiB, so the writes drift against the boundaries.
    QTest::newRow("large writes across volumes") << (5 << 20) + 3 << (2 << 20) << (1 << 20) + 1 << 3;
}

void StreamsTest::writesVolumes()
{
    QFETCH(int, total);
    QFETCH(int, volumeSize);
    QFETCH(int, chunk);
    QFETCH(int, expectedVolumes);
    const QString base = dir->filePath(QStringLiteral("w.7z"));
    const QByteArray bytes = pattern(total, 5);
    ComRef<OutStream> stream = outStream(base, true, volumeSize);
    for (int at = 0; at < total; at += chunk) {
        const int n = std::min(chunk, total - at);
        std::uint32_t written = 0;
        QCOMPARE(stream->Write(bytes.constData() + at, std::uint32_t(n), &written), S_OK);
        QCOMPARE(int(written), n);
    }
    // Asking for the end moves nothing and opens nothing.
    std::uint64_t end = 0;
    QCOMPARE(stream->Seek(0, 2, &end), S_OK);
    QCOMPARE(int(end), total);
    // Closing comes before the files are read back, as written bytes may still be held in the
    // stream. Its result also reports failures that no Write returned.
    QVERIFY(stream->closeFile(true));
    QByteArray joined;
    for (int i = 1; i <= expectedVolumes; ++i) {
        const QByteArray part = readFile(StreamBase::volumeFileName(base, i));
        // The last volume takes the remainder and may be shorter; the others have to be full.
        if (i < expectedVolumes)
            QCOMPARE(part.size(), volumeSize);
        joined += part;
    }
    QVERIFY(joined == bytes);
    QVERIFY(!QFile::exists(StreamBase::volumeFileName(base, expectedVolumes + 1)));
    QStringList expectedFiles;
    for (int i = 1; i <= expectedVolumes; ++i)
        expectedFiles << StreamBase::volumeFileName(base, i);
    QCOMPARE(stream->writtenFiles(), expectedFiles);
}

void StreamsTest::rewriteKeepsTheRest()
{
    const QString base = dir->filePath(QStringLiteral("w.7z"));
    QByteArray bytes = pattern(2500, 9);
    ComRef<OutStream> stream = outStream(base, true, 1000);
    QCOMPARE(stream->Write(bytes.constData(), 2500, nullptr), S_OK);
    // Goes back to volume 1 after volume 3 was reached, as when an archive's header is filled in
    // last.
    QCOMPARE(stream->Seek(0, 0, nullptr), S_OK);
    const QByteArray header("0123456789");
    QCOMPARE(stream->Write(header.constData(), 10, nullptr), S_OK);
    QVERIFY(stream->closeFile(true));
    bytes.replace(0, 10, header);
    // Opening volume 1 again with truncation would lose its bytes 10 to 999, and this comparison
    // would fail.
    QVERIFY(readFile(base + ".001") + readFile(base + ".002") + readFile(base + ".003") == bytes);
    // Volume 1 was truncated once, when first opened.
    QCOMPARE(stream->writtenFiles().size(), 3);
}

void StreamsTest::volumeOneThousandHasFourDigits()
{
    const QString base = dir->filePath(QStringLiteral("one.7z"));
    const QByteArray bytes = pattern(1001, 2);
    // With one byte per volume, the byte at offset n belongs to volume n + 1, so offset 998 is in
    // .999 and offset 999 in .1000. Numbers are padded to three digits and simply grow beyond
    // that.
    ComRef<OutStream> stream = outStream(base, true, 1);
    QCOMPARE(stream->Write(bytes.constData(), 1001, nullptr), S_OK);
    QVERIFY(stream->closeFile(true));
    QCOMPARE(readFile(base + QStringLiteral(".999")), bytes.mid(998, 1));
    QCOMPARE(readFile(base + QStringLiteral(".1000")), bytes.mid(999, 1));
    QCOMPARE(readFile(base + QStringLiteral(".1001")), bytes.mid(1000, 1));
    QVERIFY(!QFile::exists(base + QStringLiteral(".1002")));
}

void StreamsTest::explicitVolumeSizeKeepsTheSuffix()
{
    const QString path = dir->filePath(QStringLiteral("x.001"));
    ComRef<OutStream> stream = outStream(path, true, 100);
    // With a volume size given, a name ending in .001 is taken as the base name and not as the
    // first volume. The first file is therefore x.001.001.
    QCOMPARE(stream->streamPath(), path);
    QCOMPARE(stream->Write("abc", 3, nullptr), S_OK);
    QVERIFY(stream->closeFile(true));
    QCOMPARE(readFile(path + QStringLiteral(".001")), QByteArray("abc"));
}

void StreamsTest::seekErrors()
{
    const QString path = dir->filePath(QStringLiteral("s"));
    QVERIFY(writeFile(path, "abcdef"));
    ComRef<InStream> stream = inStream(path, false);
    std::uint64_t now = 0;
    QCOMPARE(stream->Seek(3, 0, &now), S_OK);
    QCOMPARE(stream->Seek(-1, 0, &now), HRESULT(0x80070083));
    // Origin 1 counts from the current position: 3 - 4 is -1, before the start, and is refused
    // like the absolute -1 above.
    QCOMPARE(stream->Seek(-4, 1, &now), HRESULT(0x80070083));
    QCOMPARE(stream->Seek(0, 3, &now), HRESULT(0x80030001));
    // None of the three failed seeks moved the position.
    QCOMPARE(stream->currentPosition(), qint64(3));
    // Origin 2 counts from the end: 6 - 2 is 4, so the read below asks for 8 bytes and gets the
    // last two.
    QCOMPARE(stream->Seek(-2, 2, &now), S_OK);
    QCOMPARE(int(now), 4);
    char out[8] = {};
    std::uint32_t got = 0;
    QCOMPARE(stream->Read(out, 8, &got), S_OK);
    QCOMPARE(QByteArray(out, int(got)), QByteArray("ef"));
}

// Gathered writes, seeks back and forth and writes past the buffer end in a random mix end up
// exactly where a plain file would have them.
void StreamsTest::smallWritesAndSeeksLandInPlace()
{
    const QString path = dir->filePath(QStringLiteral("mix"));
    ComRef<OutStream> stream = outStream(path, false, -1);
    QByteArray model;
    QRandomGenerator generator(17);
    qint64 position = 0;
    for (int round = 0; round < 3000; ++round) {
        if (generator.bounded(10) == 0) {
            // The bound includes the end itself but nothing past it, so no write leaves a gap that
            // the model would have to fill.
            position = generator.bounded(model.size() + 1);
            QCOMPARE(stream->Seek(position, 0, nullptr), S_OK);
        }
        // Every 200th round may write up to 199999 bytes, the others fewer than 3000. A length of
        // 0 is possible and has to succeed too.
        const int n = round % 200 == 0 ? int(generator.bounded(200000)) : int(generator.bounded(3000));
        const QByteArray piece = pattern(n, quint32(round));
        QCOMPARE(stream->Write(piece.constData(), std::uint32_t(n), nullptr), S_OK);
        // The model is grown first so that replace() overwrites exactly n bytes and never changes
        // the length.
        if (model.size() < position + n)
            model.resize(int(position + n));
        model.replace(int(position), n, piece);
        position += n;
    }
    QVERIFY(stream->closeFile(true));
    QVERIFY(readFile(path) == model);
}

void StreamsTest::propsFillEveryField_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<std::uint32_t>("windowsBits");
    QTest::newRow("0640 file") << 0640 << std::uint32_t(0x20);
    QTest::newRow("0444 file") << 0444 << std::uint32_t(0x21);
}

void StreamsTest::propsFillEveryField()
{
    QFETCH(int, mode);
    QFETCH(std::uint32_t, windowsBits);
    const QString path = dir->filePath(QStringLiteral("p"));
    QVERIFY(writeFile(path, pattern(777, 1)));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
    // The nanoseconds end in digits below 100, so the conversion to ticks has to cut them off.
    const timespec times[2] = {{1600000000, 123456789}, {1700000000, 987654321}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    // For mode 0640 the regular file mode is 0x81A0, which gives 0x81A08020.
    const std::uint32_t expectedAttributes = 0x8000u | (std::uint32_t(info.st_mode) << 16) | windowsBits;

    // Properties are asked for once before the stream has read anything and once after a read;
    // both have to give the same kind of answer.
    for (bool opened : {false, true}) {
        ComRef<InStream> stream = inStream(path, false);
        if (opened) {
            char byte;
            QCOMPARE(stream->Read(&byte, 1, nullptr), S_OK);
            // The read may have moved the access time.
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        }
        CStreamFileProps props;
        // The fill makes a field that is left unwritten stand out, including those whose correct
        // value is 0.
        std::memset(&props, 0xCC, sizeof props);
        QCOMPARE(stream->GetProps2(&props), S_OK);
        QCOMPARE(props.Size, std::uint64_t(777));
        QCOMPARE(props.Attrib, expectedAttributes);
        QCOMPARE(props.VolID, std::uint64_t(0));
        QCOMPARE(props.NumLinks, std::uint32_t(0));
        QCOMPARE(props.FileID_Low, std::uint64_t(0));
        QCOMPARE(props.FileID_High, std::uint64_t(0));
        QCOMPARE(ticksOf(props.ATime), statTicks(info.st_atim));
        QCOMPARE(ticksOf(props.MTime), statTicks(info.st_mtim));
        // utimensat cannot set this time, so there is no chosen value to expect. The test asks
        // that it was written and, further down, that both calls agree.
        QVERIFY(ticksOf(props.CTime) != 0xCCCCCCCCCCCCCCCCull);

        std::uint64_t size = 0xCCCCCCCCCCCCCCCCull;
        FILETIME c, a, m;
        std::memset(&c, 0xCC, sizeof c);
        std::memset(&a, 0xCC, sizeof a);
        std::memset(&m, 0xCC, sizeof m);
        std::uint32_t attributes = 0xCCCCCCCC;
        QCOMPARE(stream->GetProps(&size, &c, &a, &m, &attributes), S_OK);
        QCOMPARE(size, std::uint64_t(777));
        QCOMPARE(attributes, expectedAttributes);
        QCOMPARE(ticksOf(a), statTicks(info.st_atim));
        QCOMPARE(ticksOf(m), statTicks(info.st_mtim));
        QCOMPARE(ticksOf(c), ticksOf(props.CTime));
        // Each output is optional; a caller may pass null for those it does not want.
        QCOMPARE(stream->GetProps(nullptr, nullptr, nullptr, nullptr, nullptr), S_OK);
    }
}

void StreamsTest::fifoFailsAtOnce()
{
    const QString path = dir->filePath(QStringLiteral("x.7z"));
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QElapsedTimer timer;
    timer.start();
    ComRef<InStream> stream = inStream(path, true);
    QVERIFY(!stream->canFileBeOpened());
    char byte;
    // The count has to be set to 0 on failure as well, or a caller would take 7 for bytes read.
    std::uint32_t got = 7;
    QCOMPARE(stream->Read(&byte, 1, &got), E_FAIL);
    QCOMPARE(got, 0u);
    QVERIFY(timer.elapsed() < 2000);
}

void StreamsTest::refusesToWriteThroughALink()
{
    const QString target = dir->filePath(QStringLiteral("elsewhere"));
    QVERIFY(writeFile(target, "keep"));
    const QString link = dir->filePath(QStringLiteral("link"));
    QVERIFY(QFile::link(target, link));
    ComRef<OutStream> stream = outStream(link, false, -1);
    // The link's name is already taken, so exclusive creation fails; the ordinary open done by
    // Write has to refuse it too.
    QVERIFY(!stream->createExclusive());
    QCOMPARE(stream->Write("new", 3, nullptr), E_FAIL);
    QVERIFY(!stream->closeFile(true));
    // Comparing the content also shows that the target was not truncated by an attempt to open it.
    QCOMPARE(readFile(target), QByteArray("keep"));
}

void StreamsTest::failedWriteIsReported()
{
    const QString path = dir->filePath(QStringLiteral("limited"));
    // The file size limit applies to a whole process, so it is set in a child and the test process
    // keeps its own.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // Ignoring SIGXFSZ makes a write over the limit fail with an error instead of killing the
    // child. _exit then ends the child without running the exit handlers inherited from the test
    // process.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100000, 100000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int status = 0;
        {
            // The loop tries up to 300000 bytes against a limit of 100000. Because small writes
            // may be gathered, the error can surface in a later Write or only in closeFile, and
            // either one counts.
            ComRef<OutStream> stream = outStream(path, false, -1);
            const QByteArray small(1000, 'x');
            bool writeFailed = false;
            for (int i = 0; i < 300 && !writeFailed; ++i)
                writeFailed = stream->Write(small.constData(), 1000, nullptr) != S_OK;
            const bool closed = stream->closeFile(true);
            // 1: a failure was seen; 2: everything claimed success.
            status = (writeFailed || !closed) ? 1 : 2;
        }
        ::_exit(status);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // False if a signal ended the child, in which case the exit status would mean nothing.
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 1);
}

void StreamsTest::closesInBackground()
{
    QElapsedTimer timer;
    timer.start();
    waitForPendingCloses();
    // With nothing queued, waiting must return practically at once.
    QVERIFY(timer.elapsed() < 50);
    // Taken after the wait, so closes left over from earlier tests cannot distort the baseline.
    const int descriptorsBefore = openDescriptorCount();
    const QString path = dir->filePath(QStringLiteral("c"));
    QVERIFY(writeFile(path, "0123456789"));
    // A file that was only read is closed by its reader as the stream goes.
    for (int i = 0; i < 100; ++i) {
        ComRef<InStream> stream = inStream(path, false);
        char byte;
        QCOMPARE(stream->Read(&byte, 1, nullptr), S_OK);
    }
    // There is no wait before this check: the readers have to have closed their files by
    // themselves.
    QCOMPARE(pendingCloseCount(), 0);
    QCOMPARE(openDescriptorCount(), descriptorsBefore);
    // A written file whose stream is abandoned goes to the closing thread.
    for (int i = 0; i < 100; ++i) {
        ComRef<OutStream> stream = outStream(dir->filePath(QStringLiteral("w%1").arg(i)), false, -1);
        QCOMPARE(stream->Write("w", 1, nullptr), S_OK);
    }
    // The streams were dropped without closeFile, so their descriptors and contents are only
    // certain after this wait.
    waitForPendingCloses();
    QCOMPARE(pendingCloseCount(), 0);
    QCOMPARE(openDescriptorCount(), descriptorsBefore);
    // The single byte has to reach the disk even though nobody closed the stream explicitly.
    for (int i = 0; i < 100; ++i)
        QCOMPARE(readFile(dir->filePath(QStringLiteral("w%1").arg(i))), QByteArray("w"));
}

// The access test of a file to read is the stream's own open: the file read is the one tested, and
// reading ends at the size it had then.
void StreamsTest::readsFromItsTestOpen()
{
    const QString path = dir->filePath(QStringLiteral("tested"));
    QVERIFY(writeFile(path, "0123456789"));
    ComRef<InStream> stream = inStream(path, false);
    // From here on the stream holds the file open, which fixes both the file and its size of 10
    // bytes.
    QVERIFY(stream->canFileBeOpened());
    {
        QFile grown(path);
        QVERIFY(grown.open(QIODevice::Append));
        QCOMPARE(grown.write("grown"), qint64(5));
    }
    const QString held = dir->filePath(QStringLiteral("held"));
    // The rename moves the opened file away and a different one takes its name. Opening by path
    // again would read that one instead.
    QVERIFY(::rename(QFile::encodeName(path).constData(), QFile::encodeName(held).constData()) == 0);
    QVERIFY(writeFile(path, "another file, which takes the name"));
    QByteArray data(64, '\0');
    std::uint32_t got = 0;
    QCOMPARE(stream->Read(data.data(), std::uint32_t(data.size()), &got), S_OK);
    QCOMPARE(data.left(int(got)), QByteArray("0123456789"));
    // At the remembered end a read succeeds with 0 bytes, although the file on disk now has 15.
    QCOMPARE(stream->Read(data.data(), std::uint32_t(data.size()), &got), S_OK);
    QCOMPARE(got, 0u);
}

void StreamsTest::queryInterface()
{
    const QString path = dir->filePath(QStringLiteral("q"));
    QVERIFY(writeFile(path, "q"));
    ComRef<InStream> in = inStream(path, false);
    // Not null at first, so the check below proves that a failed lookup clears the pointer.
    void *found = reinterpret_cast<void *>(1);
    QCOMPARE(in->QueryInterface(IID_IOutStream, &found), E_NOINTERFACE);
    QVERIFY(!found);
    ComRef<IStreamGetProps2> props;
    QCOMPARE(in->QueryInterface(IID_IStreamGetProps2, props.putVoid()), S_OK);
    ComRef<IStreamGetSize> size;
    QCOMPARE(in->QueryInterface(IID_IStreamGetSize, size.putVoid()), S_OK);
    std::uint64_t total = 0;
    QCOMPARE(size->GetSize(&total), S_OK);
    QCOMPARE(total, std::uint64_t(1));
    ComRef<OutStream> out = outStream(dir->filePath(QStringLiteral("o")), false, -1);
    QCOMPARE(out->QueryInterface(IID_IInStream, &found), E_NOINTERFACE);
    QVERIFY(!found);
    ComRef<IOutStream> asOut;
    QCOMPARE(out->QueryInterface(IID_IOutStream, asOut.putVoid()), S_OK);
    // The count of 3 is made up of out, asOut and this call. The Release that follows gives the
    // third back; without it the stream would survive and cleanup would fail.
    QCOMPARE(asOut->AddRef(), 3u);
    asOut->Release();
}

QTEST_GUILESS_MAIN(StreamsTest)
#include "tst_streams.moc"
