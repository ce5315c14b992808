/*
 * Checks the helpers of systemutils.h: the version text, the millisecond sleep, the count of job
 * threads and the pinning of TZ. The cases that change process state, the affinity mask or TZ, put
 * it back before they compare the result, so a failed comparison doesn't carry over into the next
 * case.
 */
#include "systemutils.h"

#include <QElapsedTimer>
#include <QtTest>

#include <sched.h>
#include <stdlib.h>

class TestSystemUtils : public QObject
{
    Q_OBJECT

private slots:
    void version();
    void sleeps_data();
    void sleeps();
    void jobThreadsFollowTheProcessors();
    void localTimeZonePinned_data();
    void localTimeZonePinned();
};

void TestSystemUtils::version()
{
    QCOMPARE(applicationVersion(), QString("1.7.0"));
}

void TestSystemUtils::sleeps_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<int>("atLeast");
    QTest::newRow("50 ms") << 50 << 50;
    QTest::newRow("zero") << 0 << 0;
    QTest::newRow("negative is zero") << -5 << 0;
}

void TestSystemUtils::sleeps()
{
    QFETCH(int, ms);
    QFETCH(int, atLeast);
    QElapsedTimer timer;
    timer.start();
    sleepMs(ms);
    QVERIFY(timer.elapsed() >= atLeast);
    // The extra second allows for a busy machine, yet still catches a negative value taken as a
    // huge unsigned wait: for -5 the sleep has to end in under 1000 ms.
    QVERIFY(timer.elapsed() < atLeast + 1000);
}

// A thread allowed on one processor keeps one busy, whatever the machine has.
void TestSystemUtils::jobThreadsFollowTheProcessors()
{
    cpu_set_t all;
    CPU_ZERO(&all);
    QCOMPARE(::sched_getaffinity(0, sizeof all, &all), 0);
    QCOMPARE(jobThreadCount(), CPU_COUNT(&all));
    int first = 0;
    // The first allowed processor need not be number 0. The loop ends because the mask of a
    // running thread holds at least one.
    while (!CPU_ISSET(first, &all))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    QCOMPARE(::sched_setaffinity(0, sizeof one, &one), 0);
    const int count = jobThreadCount();
    QCOMPARE(::sched_setaffinity(0, sizeof all, &all), 0);
    QCOMPARE(count, 1);
}

void TestSystemUtils::localTimeZonePinned_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("unset") << QByteArray() << QByteArray(":/etc/localtime");
    QTest::newRow("set by the user") << QByteArray("Europe/Moscow") << QByteArray("Europe/Moscow");
    QTest::newRow("set empty (UTC)") << QByteArray("") << QByteArray("");
}

void TestSystemUtils::localTimeZonePinned()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    const QByteArray saved = qgetenv("TZ");
    const bool wasSet = qEnvironmentVariableIsSet("TZ");
    // A null array stands for an unset variable, any other for the value to set.
    if (before.isNull())
        qunsetenv("TZ");
    else
        ::setenv("TZ", before.constData(), 1);
    pinLocalTimeZone();
    // Both results are read before TZ is restored and checked after it, since a failing check
    // leaves the function at once.
    const bool set = qEnvironmentVariableIsSet("TZ");
    const QByteArray value = qgetenv("TZ");
    if (wasSet)
        qputenv("TZ", saved);
    else
        qunsetenv("TZ");
    QVERIFY(set);
    QCOMPARE(value, after);
}

QTEST_GUILESS_MAIN(TestSystemUtils)
#include "tst_systemutils.moc"
