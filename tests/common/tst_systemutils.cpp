/*
 * Checks the version text and that sleepMs() waits at least the time asked for, with a negative
 * time counting as zero.
 */
#include "systemutils.h"

#include <QElapsedTimer>
#include <QtTest>

class TestSystemUtils : public QObject
{
    Q_OBJECT

private slots:
    void version();
    void sleeps_data();
    void sleeps();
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
    // The upper limit allows a second of delay on a busy machine but still catches a negative time
    // taken as a huge one.
    QVERIFY(timer.elapsed() < atLeast + 1000);
}

QTEST_GUILESS_MAIN(TestSystemUtils)
#include "tst_systemutils.moc"
