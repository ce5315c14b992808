/*
 * Checks, on real files in temporary directories, how Unix modes and archive timestamps become
 * file metadata. Each _data slot fills a table, and Qt Test runs the slot of the same name once
 * per row. Attributes are tested as a pure conversion from a mode and as a change to a path, whose
 * mode is then read back. Times go in as PROPVARIANT values and are compared with what stat
 * reports.
 */
#include "fileattributes.h"
#include "filetimes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// lstat reports a link itself and not its target. A failed call gives 0, which matches none of the
// modes expected below, so a missing file still fails the comparison.
mode_t modeOf(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

// Ticks count 100 ns steps since 1601 and are split into two 32-bit halves. The reserved fields
// carry the precision and the nanoseconds that do not fill a tick.
PROPVARIANT fileTimeValue(std::uint64_t ticks, std::uint16_t precision = 0, std::uint16_t nanoseconds = 0)
{
    PROPVARIANT value;
    std::memset(&value, 0, sizeof value);
    value.vt = VT_FILETIME;
    value.wReserved1 = precision;
    value.wReserved2 = nanoseconds;
    value.filetime.dwLowDateTime = std::uint32_t(ticks);
    value.filetime.dwHighDateTime = std::uint32_t(ticks >> 32);
    return value;
}

} // namespace

class FileAttributesTest : public QObject
{
    Q_OBJECT

private slots:
    void fromMode_data();
    void fromMode();
    void apply_data();
    void apply();
    void neverThroughALink();
    void timesCrossAsTheStoredInstant_data();
    void timesCrossAsTheStoredInstant();
};

void FileAttributesTest::fromMode_data()
{
    QTest::addColumn<std::uint32_t>("mode");
    QTest::addColumn<std::uint32_t>("attributes");
    // The mode sits in the upper 16 bits, 0x8000 marks it as present and the low byte holds
    // Windows flags: 0100644 is 0x81A4, which with 0x8000 and 0x20 gives 0x81A48020.
    QTest::newRow("0644 file") << std::uint32_t(0100644) << std::uint32_t(0x81A48020);
    QTest::newRow("0755 folder") << std::uint32_t(040755) << std::uint32_t(0x41ED8010);
    QTest::newRow("0444 file") << std::uint32_t(0100444) << std::uint32_t(0x81248021);
}

void FileAttributesTest::fromMode()
{
    QFETCH(std::uint32_t, mode);
    QFETCH(std::uint32_t, attributes);
    QCOMPARE(attributesFromMode(mode), attributes);
}

void FileAttributesTest::apply_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<int>("startMode");
    QTest::addColumn<std::uint32_t>("attributes");
    QTest::addColumn<int>("expectedMode");
    QTest::newRow("unix mode") << false << 0600 << std::uint32_t(0x81E88020) << 0750;
    // Bits above 0777 are not taken over: 04755 ends as 0755 here, and 01777 as 0777 in the next
    // row.
    QTest::newRow("setuid dropped") << false << 0600 << std::uint32_t((0104755u << 16) | 0x8020) << 0755;
    QTest::newRow("sticky folder dropped") << true << 0700 << std::uint32_t((041777u << 16) | 0x8010) << 0777;
    // Without 0x8000 there is no Unix mode to apply. The read-only flag then takes the write bits
    // off the current mode, so 0664 becomes 0444.
    QTest::newRow("windows read-only") << false << 0664 << std::uint32_t(0x21) << 0444;
    QTest::newRow("windows plain leaves the mode") << false << 0640 << std::uint32_t(0x20) << 0640;
}

void FileAttributesTest::apply()
{
    QFETCH(bool, folder);
    QFETCH(int, startMode);
    QFETCH(std::uint32_t, attributes);
    QFETCH(int, expectedMode);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x"));
    if (folder)
        QCOMPARE(::mkdir(QFile::encodeName(path).constData(), 0700), 0);
    else
        QVERIFY(QFile(path).open(QIODevice::WriteOnly));
    // Set explicitly, because the umask filters the mode that a file or folder is created with.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(startMode)), 0);
    QVERIFY(setFileAttributes(path, attributes));
    QCOMPARE(int(modeOf(path) & 07777), expectedMode);
}

void FileAttributesTest::neverThroughALink()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target"));
    QVERIFY(QFile(target).open(QIODevice::WriteOnly));
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0600), 0);
    const QString link = dir.filePath(QStringLiteral("link"));
    QVERIFY(QFile::link(target, link));
    // Applied through the link, this value would turn the target's 0600 into 0777.
    QVERIFY(!setFileAttributes(link, 0x81FF8020));
    QCOMPARE(int(modeOf(target) & 07777), 0600);
}

void FileAttributesTest::timesCrossAsTheStoredInstant_data()
{
    QTest::addColumn<quint64>("ticks");
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("extraNanoseconds");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<long>("nanoseconds");
    // 2023-11-14 22:13:20.1234567 UTC.
    const quint64 base = (1700000000ull + 11644473600ull) * 10000000ull + 1234567;
    QTest::newRow("100 ns") << base << 23 << 0 << qint64(1700000000) << 123456700L;
    // 1234567 ticks past the second are 123456700 ns. Precision 25 adds the extra 89; with 23, as
    // in the next row, they are dropped.
    QTest::newRow("1 ns adds the rest") << base << 25 << 89 << qint64(1700000000) << 123456789L;
    QTest::newRow("rest ignored without 1 ns") << base << 23 << 89 << qint64(1700000000) << 123456700L;
    QTest::newRow("unix seconds") << (1600000000ull + 11644473600ull) * 10000000ull << 1 << 0
                                  << qint64(1600000000) << 0L;
}

void FileAttributesTest::timesCrossAsTheStoredInstant()
{
    QFETCH(quint64, ticks);
    QFETCH(int, precision);
    QFETCH(int, extraNanoseconds);
    QFETCH(qint64, seconds);
    QFETCH(long, nanoseconds);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t"));
    QVERIFY(QFile(path).open(QIODevice::WriteOnly));
    const timespec before[2] = {{1000, 5}, {2000, 7}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), before, 0), 0);
    PROPVARIANT empty;
    std::memset(&empty, 0, sizeof empty);
    // Zeroed values have the type VT_EMPTY, so only the last argument, the modification time,
    // gives a time to set.
    setFileTimes(path, empty, empty,
                 fileTimeValue(ticks, std::uint16_t(precision), std::uint16_t(extraNanoseconds)));
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QCOMPARE(qint64(info.st_mtim.tv_sec), seconds);
    QCOMPARE(long(info.st_mtim.tv_nsec), nanoseconds);
    // A time the archive does not give stays as it was.
    QCOMPARE(qint64(info.st_atim.tv_sec), qint64(1000));
    QCOMPARE(long(info.st_atim.tv_nsec), 5L);
}

QTEST_GUILESS_MAIN(FileAttributesTest)
#include "tst_fileattributes.moc"
