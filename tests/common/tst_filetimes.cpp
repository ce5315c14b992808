/*
 * Checks conversions between 100 ns file times, 32-bit time values and QDateTime, then sets and
 * reads back the times of real files, links and folders in a temporary tree. Where getFileTimes
 * isn't the thing under test, statusOf asks the system directly, as a second source. TZ is
 * process-wide state: roundTrip changes it and cleanup drops it again. Run as root, the program
 * starts a copy of itself as another user, and main makes that run the child instead of running
 * the tests.
 */
#include "filetimes.h"

#include "../support/otheruser.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A child run of this binary tries to change the times of the file this names.
constexpr char childPathVariable[] = "TOMLIVAR_SETTIMES_CHILD_PATH";

QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}

void setTimeZone(const QByteArray &zone)
{
    // The C library keeps the zone it has parsed, so tzset has to follow the change of TZ before
    // local times are computed again.
    qputenv("TZ", zone);
    ::tzset();
}

struct stat statusOf(const QString &path, bool followLink = true)
{
    // Zeroed because the results of the calls below are not looked at: a path that can't be read
    // gives times of 0, not leftover memory.
    struct stat status
    {
    };
    const QByteArray name = QFile::encodeName(path);
    if (followLink)
        ::stat(name.constData(), &status);
    else
        ::lstat(name.constData(), &status);
    return status;
}

} // namespace

class TestFileTimes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void conversions();
    void propVariantHoldsTheFileTime();
    void roundTrip_data();
    void roundTrip();
    void invalidDateTimeLeavesThatTime();
    void linkKeepsItsTarget();
    void foldersToo();
    void birthTimeFallsBackToModification();
    void othersFileIsLeftAlone();

private:
    QString makeFile(const QString &name);
    QTemporaryDir tree;
};

// Returns an empty string if the file can't be created. The byte is on its way to the disk before
// the return, as the QFile closes there, so no late write disturbs times set afterwards.
QString TestFileTimes::makeFile(const QString &name)
{
    const QString path = tree.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("x");
    return path;
}

void TestFileTimes::initTestCase()
{
    QVERIFY(tree.isValid());
}

void TestFileTimes::cleanup()
{
    // Runs after each test function and each data row, failed ones too, so a zone set by roundTrip
    // doesn't reach the next one.
    qunsetenv("TZ");
    ::tzset();
}

void TestFileTimes::conversions()
{
    QCOMPARE(fileTimeToDateTime(fileTimeOfUnixEpoch).toUTC(), utc(1970, 1, 1));
    QCOMPARE(fileTimeOfUnixEpoch, quint64(116444736000000000ULL));
    // The fraction of a second goes one way only.
    QCOMPARE(fileTimeToDateTime(fileTimeOfUnixEpoch + 9990000).toUTC(), utc(1970, 1, 1));
    // 999 ms are 999 * 10000 = 9990000 steps of 100 ns. The line above feeds the same count back
    // and gets the whole second.
    QCOMPARE(dateTimeToFileTime(utc(1970, 1, 1, 0, 0, 0, 999)), fileTimeOfUnixEpoch + 9990000);
    QCOMPARE(dateTimeToFileTime(utc(1601, 1, 1)), quint64(0));
    // Read unsigned, the value is 4294967295 seconds and lands in 2106; read signed it would be
    // -1, a second before 1970.
    QCOMPARE(timeTToDateTime(0xFFFFFFFFu).toUTC(), utc(2106, 2, 7, 6, 28, 15));
    QCOMPARE(timeTToDateTime(0).toUTC(), utc(1970, 1, 1));
    // The local wall time, whatever zone, as a fixed offset from UTC (no zone look-up per call).
    const QDateTime local = QDateTime::fromSecsSinceEpoch(1700000000, Qt::LocalTime);
    const QDateTime converted = fileTimeToDateTime(fileTimeOfUnixEpoch + quint64(1700000000) * 10000000);
    QCOMPARE(converted, local);
    // The comparison above only covers the instant, so the wall time is checked by itself. 19
    // characters are yyyy-MM-ddTHH:mm:ss; Qt adds an offset after that for a fixed-offset time but
    // not for a local one.
    QCOMPARE(converted.toString(Qt::ISODate).left(19), local.toString(Qt::ISODate).left(19));
    QCOMPARE(converted.offsetFromUtc(), local.offsetFromUtc());
}

void TestFileTimes::propVariantHoldsTheFileTime()
{
    PROPVARIANT value{};
    value.vt = VT_UI4;
    dateTimeToPropVariant(utc(2040, 6, 1, 12, 0, 0, 250), value);
    QCOMPARE(value.vt, VT_FILETIME);
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    const quint64 fileTime = (quint64(value.filetime.dwHighDateTime) << 32) | value.filetime.dwLowDateTime;
    QCOMPARE(fileTime, dateTimeToFileTime(utc(2040, 6, 1, 12, 0, 0, 250)));
}

void TestFileTimes::roundTrip_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("access");
    QTest::addColumn<QDateTime>("modification");

    // The second zone is a POSIX rule and needs no zone database: five hours behind UTC, four from
    // the second Sunday in March to the first in November. The winter and summer rows cover both
    // offsets.
    for (const char *zone : {"UTC", "EST5EDT,M3.2.0,M11.1.0"}) {
        const QByteArray z(zone);
        QTest::newRow(qPrintable(z + ", winter"))
            << z << utc(2021, 1, 15, 8, 30, 5) << utc(2020, 12, 24, 23, 59, 59);
        // In the second zone these are 00:00:01 on 1 July and 23:59:58 on 30 June, on either side
        // of local midnight.
        QTest::newRow(qPrintable(z + ", summer"))
            << z << utc(2022, 7, 1, 4, 0, 1) << utc(2022, 7, 1, 3, 59, 58);
        // 1 June 2040 is 2222121600 seconds, past the signed 32-bit limit of 2147483647 but within
        // the unsigned one.
        QTest::newRow(qPrintable(z + ", after 2038")) << z << utc(2040, 6, 1) << utc(2040, 6, 1, 1, 2, 3);
    }
}

void TestFileTimes::roundTrip()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, access);
    QFETCH(QDateTime, modification);
    setTimeZone(zone);
    const QString path = makeFile("round.txt");
    QVERIFY(!path.isEmpty());

    // Date-time form, given in local time as callers do.
    setFileTimes(path, QDateTime(), access.toLocalTime(), modification.toLocalTime());
    quint64 gotAccess = 0, gotModification = 0;
    getFileTimes(path, nullptr, &gotAccess, &gotModification);
    QCOMPARE(fileTimeToDateTime(gotAccess).toUTC(), access);
    QCOMPARE(fileTimeToDateTime(gotModification).toUTC(), modification);
    QCOMPARE(fileTimeToDateTime(gotModification).date().year(), modification.date().year());

    // Time-value form, 32 bits read unsigned.
    const quint32 accessSeconds = quint32(access.toSecsSinceEpoch() - 3600);
    // The seconds lie one and two hours before the times set above, so a second call that changed
    // nothing would fail.
    const quint32 modificationSeconds = quint32(modification.toSecsSinceEpoch() - 7200);
    setFileTimes(path, 0u, accessSeconds, modificationSeconds);
    getFileTimes(path, nullptr, &gotAccess, &gotModification);
    QCOMPARE(fileTimeToDateTime(gotAccess).toUTC(), timeTToDateTime(accessSeconds).toUTC());
    QCOMPARE(fileTimeToDateTime(gotModification).toUTC(), modification.addSecs(-7200));
    QCOMPARE(qint64(statusOf(path).st_mtime), modification.toSecsSinceEpoch() - 7200);
}

void TestFileTimes::invalidDateTimeLeavesThatTime()
{
    const QString path = makeFile("invalid.txt");
    QVERIFY(!path.isEmpty());
    setFileTimes(path, QDateTime(), utc(2001, 1, 1), utc(2002, 2, 2));

    // The invalid access time leaves 2001 in place, and the valid creation time of 2030 must not
    // end up in either of the other two.
    setFileTimes(path, utc(2030, 1, 1), QDateTime(), utc(2003, 3, 3));
    QCOMPARE(qint64(statusOf(path).st_atime), utc(2001, 1, 1).toSecsSinceEpoch());
    QCOMPARE(qint64(statusOf(path).st_mtime), utc(2003, 3, 3).toSecsSinceEpoch());

    setFileTimes(path, QDateTime(), utc(2004, 4, 4), QDateTime());
    QCOMPARE(qint64(statusOf(path).st_atime), utc(2004, 4, 4).toSecsSinceEpoch());
    QCOMPARE(qint64(statusOf(path).st_mtime), utc(2003, 3, 3).toSecsSinceEpoch());
}

void TestFileTimes::linkKeepsItsTarget()
{
    const QString target = makeFile("target.txt");
    const QString link = tree.filePath("link.txt");
    QVERIFY(QFile::link(target, link));
    setFileTimes(target, QDateTime(), utc(2010, 1, 1), utc(2010, 1, 2));

    setFileTimes(link, QDateTime(), utc(2015, 5, 5), utc(2016, 6, 6));
    // With false, statusOf looks at the link itself, which must carry 2016 while its target keeps
    // the 2010 times.
    QCOMPARE(qint64(statusOf(link, false).st_mtime), utc(2016, 6, 6).toSecsSinceEpoch());
    QCOMPARE(qint64(statusOf(target).st_mtime), utc(2010, 1, 2).toSecsSinceEpoch());
    QCOMPARE(qint64(statusOf(target).st_atime), utc(2010, 1, 1).toSecsSinceEpoch());
}

void TestFileTimes::foldersToo()
{
    const QString folder = tree.filePath("folder");
    QVERIFY(QDir().mkpath(folder));
    setFileTimes(folder, 0u, 1000000000u, 1100000000u);
    QCOMPARE(qint64(statusOf(folder).st_mtime), qint64(1100000000));
    QCOMPARE(qint64(statusOf(folder).st_atime), qint64(1000000000));
}

void TestFileTimes::birthTimeFallsBackToModification()
{
    // The process file system keeps no birth times.
    const QString path = "/proc/self/stat";
    QVERIFY(!QFileInfo(path).birthTime().isValid());
    // The start values differ, so the comparison fails if the call writes neither.
    quint64 creation = 0, modification = 1;
    getFileTimes(path, &creation, nullptr, &modification);
    QCOMPARE(creation, modification);

    // Where there is one, it is used.
    const QString file = makeFile("born.txt");
    // The file was born just now, so moving its modification back to 2001 pulls the two apart and
    // shows which one the creation time came from.
    setFileTimes(file, QDateTime(), utc(2001, 1, 1), utc(2001, 1, 1));
    getFileTimes(file, &creation, nullptr, &modification);
    if (QFileInfo(file).birthTime().isValid())
        QVERIFY(creation > modification);
    else
        QCOMPARE(creation, modification);
}

void TestFileTimes::othersFileIsLeftAlone()
{
    if (::geteuid() != 0) {
        // An ordinary user may not touch the times of a file of root's.
        const struct stat before = statusOf("/etc/passwd");
        setFileTimes("/etc/passwd", 0u, 1u, 1u);
        setFileTimes("/etc/passwd", QDateTime(), utc(2000, 1, 1), utc(2000, 1, 1));
        QCOMPARE(qint64(statusOf("/etc/passwd").st_mtime), qint64(before.st_mtime));
        return;
    }
    // Root may change anything: ask a child run of this binary as nobody, in a folder it may enter.
    QTemporaryDir folder(QDir::tempPath() + "/others-XXXXXX");
    QVERIFY(folder.isValid());
    // QTemporaryDir makes its folder for the owner only; without this the other user could reach
    // neither the file nor the program copy.
    QCOMPARE(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    const QString path = folder.filePath("root.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    setFileTimes(path, QDateTime(), utc(2012, 1, 1), utc(2012, 1, 2));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(childPathVariable, path);
    child.setProcessEnvironment(env);
    const QString copy = otheruser::copyOfTestProgram(folder.filePath("program"));
    QVERIFY(!copy.isEmpty());
    child.start("setpriv", otheruser::asNobody(copy));
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    // The uid shows that the child had really given up root, and the word after it that both
    // setFileTimes calls returned.
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), QString("uid=65534 done"));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(qint64(statusOf(path).st_mtime), utc(2012, 1, 2).toSecsSinceEpoch());
    QCOMPARE(qint64(statusOf(path).st_atime), utc(2012, 1, 1).toSecsSinceEpoch());
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Looked up before the tests: with the variable set, this run only tries both forms of
    // setFileTimes and reports its user. The parent judges the result by the file's times, not by
    // this exit code alone.
    const QString childPath = qEnvironmentVariable(childPathVariable);
    if (!childPath.isEmpty()) {
        setFileTimes(childPath, 0u, 1u, 1u);
        setFileTimes(childPath, QDateTime(), utc(2000, 1, 1), utc(2000, 1, 1));
        std::printf("uid=%u done\n", unsigned(::geteuid()));
        return 0;
    }
    TestFileTimes test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filetimes.moc"
