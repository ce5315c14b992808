/*
 * Checks the arithmetic and texts of the progress display without a dialog or a job.
 * nextProgressFigures() derives each set of figures from the previous set, a snapshot of the job,
 * the milliseconds passed and a frozen flag, so the tests feed it made-up states or chain calls
 * from an empty one. The expected strings hold English separators, which is why initTestCase()
 * fixes the locale first.
 */
#include "progressfigures.h"

#include <QtTest>

#include <limits>

// QtTest columns hand their values over by metatype, so both types must be declared before the
// first addColumn() or QFETCH that uses them.
Q_DECLARE_METATYPE(ProgressFigures)
Q_DECLARE_METATYPE(ProgressSnapshot)

namespace {

// The letters are markers: a field that still reads "P" or "S" was kept, and any other text was
// newly computed. Left at 00:00:07 and the bar at 40 serve the same end.
ProgressFigures shown(qint64 elapsedMs, qint64 scanMs)
{
    ProgressFigures figures;
    figures.elapsedMs = elapsedMs;
    figures.scanMs = scanMs;
    figures.elapsed = QStringLiteral("E");
    figures.remain = QStringLiteral("00:00:07");
    figures.processed = QStringLiteral("P");
    figures.total = QStringLiteral("T");
    figures.compressed = QStringLiteral("C");
    figures.expectedSize = QStringLiteral("-");
    figures.speed = QStringLiteral("S");
    figures.compressRate = QStringLiteral("R");
    figures.barMaximum = 100;
    figures.barValue = 40;
    return figures;
}

ProgressSnapshot snapshot(E_ArchiveOperation operation, quint64 completed, quint64 total, quint64 packed = 0,
                          quint64 expected = 0)
{
    ProgressSnapshot s;
    s.operation = operation;
    s.completed = completed;
    s.total = total;
    s.packedCompleted = packed;
    s.expectedSize = expected;
    return s;
}

} // namespace

class ProgressFiguresTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void step_data();
    void step();
    void busyBarUntilFirstOperation();
    void durationText_data();
    void durationText();
};

void ProgressFiguresTest::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void ProgressFiguresTest::step_data()
{
    QTest::addColumn<ProgressFigures>("previous");
    QTest::addColumn<ProgressSnapshot>("record");
    QTest::addColumn<qint64>("stepMs");
    QTest::addColumn<bool>("frozen");
    // elapsed|remain|processed|total|compressed|expected|speed|rate|bar value
    QTest::addColumn<QString>("expected");
    QTest::addColumn<qint64>("elapsedMs");

    const E_ArchiveOperation compressing = ArchiveOperationCompressing;
    QTest::newRow("scanning shows - but Passed")
        << shown(0, 0) << snapshot(ArchiveOperationScanning, 100, 200) << qint64(1500) << false
        << "00:00:01|-|-|-|-|-|-|-|50" << qint64(1500);
    // The clock ignores the 5000 ms and the texts stay, yet the bar still moves from 40 to 50.
    QTest::newRow("paused keeps Passed, Speed and Left")
        << shown(3000, 0) << snapshot(compressing, 100, 200, 50) << qint64(5000) << true
        << "E|00:00:07|P|T|C|-|S|R|50" << qint64(3000);
    // 6000 ms passed minus 4000 ms of scanning leaves 2 s: 2000 B in 2 s is 1,000 B/s, and the
    // missing 4000 B take 4 s.
    QTest::newRow("speed from the end of scanning")
        << shown(4000, 4000) << snapshot(compressing, 2000, 6000) << qint64(2000) << false
        << "00:00:06|00:00:04|1.95 KB|5.86 KB|0 B|-|1,000 B/s|-|33" << qint64(6000);
    // Working time is 4000 - 4000 = 0, so the speed reads 0 B/s and Left keeps its old text
    // instead of dividing by zero.
    QTest::newRow("no speed while no time after scanning")
        << shown(4000, 4000) << snapshot(compressing, 2000, 6000) << qint64(0) << false
        << "00:00:04|00:00:07|1.95 KB|5.86 KB|0 B|-|0 B/s|-|33" << qint64(4000);
    QTest::newRow("ratio 352/541") << shown(1000, 0) << snapshot(compressing, 541, 1082, 352) << qint64(1000)
                                   << false << "00:00:02|00:00:02|541 B|1.06 KB|352 B|-|270 B/s|65%|50"
                                   << qint64(2000);
    // Exactly 10000 ms is still too early for a forecast; the row that reaches 10001 ms gets one.
    QTest::newRow("no forecast at 10 s")
        << shown(9000, 0) << snapshot(compressing, 1000, 2000, 500) << qint64(1000) << false
        << "00:00:10|00:00:10|1,000 B|1.95 KB|500 B|-|100 B/s|50%|50" << qint64(10000);
    QTest::newRow("no forecast without packed bytes")
        << shown(20000, 0) << snapshot(compressing, 1000, 2000, 0) << qint64(1000) << false
        << "00:00:21|00:00:21|1,000 B|1.95 KB|0 B|-|47 B/s|-|50" << qint64(21000);
    // The ratio 500/1000 applied to the total of 4000 gives 2000 B, shown as 1.95 KB.
    QTest::newRow("forecast after 10 s")
        << shown(10000, 0) << snapshot(compressing, 1000, 4000, 500) << qint64(1) << false
        << "00:00:10|00:00:30|1,000 B|3.91 KB|500 B|1.95 KB|99 B/s|50%|25" << qint64(10001);
    // The job's own 3072 B wins over the ratio's 2000 B and needs no 10 s wait.
    QTest::newRow("expected size from the job")
        << shown(1000, 0) << snapshot(compressing, 1000, 4000, 500, 3072) << qint64(1000) << false
        << "00:00:02|00:00:06|1,000 B|3.91 KB|500 B|3.00 KB|500 B/s|50%|25" << qint64(2000);
    QTest::newRow("total 0 keeps the bar and Left")
        << shown(1000, 0) << snapshot(compressing, 10, 0) << qint64(1000) << false
        << "00:00:02|00:00:07|10 B|0 B|0 B|-|5 B/s|-|40" << qint64(2000);
    // 300 of 200 would be 150 %, so the bar stops at 100. The unsigned difference 200 - 300 would
    // wrap to a huge number, so Left keeps its text.
    QTest::newRow("completed above total keeps Left, bar at most 100")
        << shown(1000, 0) << snapshot(compressing, 300, 200) << qint64(1000) << false
        << "00:00:02|00:00:07|300 B|200 B|0 B|-|150 B/s|-|100" << qint64(2000);
    // The speed rounds down to 0 B/s, yet Left is computed and reaches the limit 99:59:59, as does
    // a Passed time of just over 100 hours.
    QTest::newRow("absurd remaining time")
        << shown(360000000, 0) << snapshot(compressing, 1, std::numeric_limits<quint64>::max()) << qint64(1)
        << false << "99:59:59|99:59:59|1 B|8.00 EiB|0 B|-|0 B/s|-|0" << qint64(360000001);
}

void ProgressFiguresTest::step()
{
    QFETCH(ProgressFigures, previous);
    QFETCH(ProgressSnapshot, record);
    QFETCH(qint64, stepMs);
    QFETCH(bool, frozen);
    QFETCH(QString, expected);
    QFETCH(qint64, elapsedMs);

    const ProgressFigures next = nextProgressFigures(previous, record, stepMs, frozen);
    const QString got = QStringList{next.elapsed, next.remain,       next.processed,
                                    next.total,   next.compressed,   next.expectedSize,
                                    next.speed,   next.compressRate, QString::number(next.barValue)}
                            .join('|');
    QCOMPARE(got, expected);
    // Compared apart from the texts, which drop the milliseconds.
    QCOMPARE(next.elapsedMs, elapsedMs);
    QCOMPARE(next.barMaximum, 100);
}

void ProgressFiguresTest::busyBarUntilFirstOperation()
{
    ProgressFigures figures;
    figures = nextProgressFigures(figures, snapshot(ArchiveOperationNone, 0, 0), 300, false);
    // A maximum of 0 makes QProgressBar show its busy state.
    QCOMPARE(figures.barMaximum, 0);
    figures = nextProgressFigures(figures, snapshot(ArchiveOperationExtracting, 25, 100), 300, false);
    QCOMPARE(figures.barMaximum, 100);
    QCOMPARE(figures.barValue, 25);
    // Scanning time is not speed time: 600 ms of scanning, then 1 s of extraction.
    figures = ProgressFigures();
    figures = nextProgressFigures(figures, snapshot(ArchiveOperationScanning, 0, 0), 600, false);
    QCOMPARE(figures.scanMs, qint64(600));
    // 1600 ms minus 600 ms of scanning is 1 s for 4096 B; counting the scan would give 2.50 KB/s.
    figures = nextProgressFigures(figures, snapshot(ArchiveOperationExtracting, 4096, 8192), 1000, false);
    QCOMPARE(figures.speed, QStringLiteral("4.00 KB/s"));
    QCOMPARE(figures.remain, QStringLiteral("00:00:01"));
}

void ProgressFiguresTest::durationText_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "00:00:00";
    QTest::newRow("negative") << qint64(-5) << "00:00:00";
    // Hours run on past 24: 90061 s is 25 h, 1 min and 1 s.
    QTest::newRow("past a day") << qint64(25 * 3600 + 61) << "25:01:01";
    QTest::newRow("huge") << std::numeric_limits<qint64>::max() << "99:59:59";
}

void ProgressFiguresTest::durationText()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(progressDurationText(seconds), text);
}

QTEST_MAIN(ProgressFiguresTest)
#include "tst_progressfigures.moc"
