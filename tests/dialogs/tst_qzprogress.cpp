/*
 * Runs the progress dialog on real compress and extract jobs in a temporary folder, then checks
 * the files on disk, the dialog's widgets and its progress record. The setup writes two source
 * trees and packs the small one into an archive that the extraction tests reuse, while tests that
 * must catch a job midway compress the larger tree. In a modal run the start call returns only
 * when the dialog is done, so every answer must be queued in a ModalAnswerer beforehand. With
 * setRunModal(false) the call returns at once, and the test clicks buttons and waits itself.
 */
#include "archiveprogressdlg.h"
#include "conflictchoices.h"
#include "modalanswerer.h"
#include "settings.h"
#include "systemutils.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

// The progress dialog running real jobs of the program's own format, which need no codec library.
namespace {

// QVERIFY returns from this helper only: a failed open marks the test as failed, yet the caller
// carries on.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// A missing file reads as an empty array, so comparing it with expected text fails instead of
// stopping the run.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The fixed seed makes the bytes repeatable: every call starts the same sequence again, so two
// calls with equal sizes return equal data.
QByteArray randomBytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(9);
    for (int i = 0; i < size; ++i)
        data[i] = char(generator.bounded(256));
    return data;
}

// Reads the nice value of every thread in this process from Linux's /proc. A thread that ends
// between the listing and the open is skipped.
QList<int> threadNiceValues()
{
    QList<int> values;
    const QStringList tasks =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The thread name stands in parentheses and may itself hold spaces or parentheses, so
        // counting starts after the last one. In "12 (a b) S 1 ..." the remainder begins at "S",
        // which is field 3 of the stat line; index 16 is therefore field 19, the nice value.
        values.append(line.mid(line.lastIndexOf(')') + 2).split(' ').value(16).toInt());
    }
    return values;
}

} // namespace

// Qt Test calls initTestCase once, then init and cleanup around every data row. All tests share
// one folder that lives as long as this object, so each row needs file names of its own.
class QzProgressTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void existingTarget_data();
    void existingTarget();
    void password_data();
    void password();
    void pauseBeforeFirstReport();
    void interrupt_data();
    void interrupt();
    void dontCloseAfterSuccess();
    void lowPriorityDuringJob();
    void destroyDuringJob_data();
    void destroyDuringJob();

private:
    CompressParams compressJob(const QString &archive, const QString &source,
                               const QString &password = {}) const;
    // Makes an archive through a modal progress dialog; false when the job failed.
    bool make(const CompressParams &job);

    QTemporaryDir folder;
    QString small;
    QString big;
    QString smallArchive;
};

void QzProgressTest::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    writeDefaultSettings();
    QVERIFY(folder.isValid());
    small = folder.filePath(QStringLiteral("small/docs"));
    writeFile(small + QStringLiteral("/a.txt"), "archived a");
    writeFile(small + QStringLiteral("/b.txt"), "archived b");
    big = folder.filePath(QStringLiteral("big/data"));
    // Four files of 3 << 20 = 3145728 bytes each, 12 MiB together, give the job enough work to be
    // caught while it runs.
    for (int i = 0; i < 4; ++i)
        writeFile(big + QStringLiteral("/part%1.bin").arg(i), randomBytes(3 << 20));
    smallArchive = folder.filePath(QStringLiteral("small.qz"));
    // A failure here keeps all the tests from running, so they can rely on the small archive being
    // there.
    QVERIFY(make(compressJob(smallArchive, small)));
}

void QzProgressTest::init()
{
    resetFileDecisions();
}

// Runs even after a test has stopped at a failed check, so a lowered priority does not carry over
// into the next row.
void QzProgressTest::cleanup()
{
    if (currentPriorityClass() != normalPriorityClass)
        setCurrentPriorityClass(normalPriorityClass);
}

CompressParams QzProgressTest::compressJob(const QString &archive, const QString &source,
                                           const QString &password) const
{
    CompressParams job;
    job.sources = QStringList{source};
    // Entry paths start below the parent of the source: small/docs is stored as docs/a.txt, which
    // is where the extraction tests look for it.
    job.baseFolder = QFileInfo(source).absolutePath();
    job.archivePath = archive;
    job.formatIndex = 7;
    job.password = password;
    return job;
}

// The progress dialog is a modal window too, hence the ignore. Any failure the answerer recorded
// makes the result false, even if the archive was written.
bool QzProgressTest::make(const CompressParams &job)
{
    ModalAnswerer answerer;
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    ArchiveProgressDlg dialog;
    dialog.startCompress(job);
    return !dialog.hasFailed() && answerer.failures().isEmpty() && QFileInfo(job.archivePath).isFile();
}

void QzProgressTest::existingTarget_data()
{
    QTest::addColumn<bool>("closeQuestion");
    QTest::newRow("Skip") << false;
    QTest::newRow("closed without a button") << true;
}

void QzProgressTest::existingTarget()
{
    QFETCH(bool, closeQuestion);
    const QString destination =
        folder.filePath(closeQuestion ? QStringLiteral("x-closed") : QStringLiteral("x-skip"));
    // Only a.txt is put in the way; b.txt has no conflict and shows whether the job went on after
    // the question.
    writeFile(destination + QStringLiteral("/docs/a.txt"), "mine");
    ModalAnswerer answerer;
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    answerer.expect(QStringLiteral("ConflictDialog"), closeQuestion
                                                          ? ModalAnswerer::closeWindow()
                                                          : ModalAnswerer::clickText(QStringLiteral("Skip")));
    ArchiveProgressDlg dialog;
    ExtractParams job;
    job.archivePath = smallArchive;
    job.destination = destination;
    dialog.startExtract(job);
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(answerer.pendingSteps(), 0);
    QCOMPARE(answerer.seen().value(0).title, QStringLiteral("File exists"));
    QCOMPARE(contentOf(destination + QStringLiteral("/docs/a.txt")), QByteArray("mine"));
    // Both rows keep the existing file, but closing the question without a choice counts as a
    // failed job, while Skip lets it succeed.
    QCOMPARE(dialog.hasFailed(), closeQuestion);
    if (!closeQuestion)
        QCOMPARE(contentOf(destination + QStringLiteral("/docs/b.txt")), QByteArray("archived b"));
}

void QzProgressTest::password_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("failed");
    QTest::newRow("wrong, then right") << QStringList{"wrong", "secret"} << false;
    QTest::newRow("cancelled") << QStringList{""} << true;
}

void QzProgressTest::password()
{
    QFETCH(QStringList, answers);
    QFETCH(bool, failed);
    // The row's tag becomes part of the name, with spaces replaced: "wrong, then right" gives
    // locked-wrong,_then_right.qz. QFile::copy below refuses to overwrite, so the names must
    // differ between rows.
    const QString made =
        folder.filePath(QStringLiteral("locked-%1.qz").arg(QTest::currentDataTag()).replace(' ', '_'));
    QVERIFY(make(compressJob(made, small, QStringLiteral("secret"))));
    // A copy under another name: the password cache does not know it.
    const QString archive = made + QStringLiteral(".copy.qz");
    QVERIFY(QFile::copy(made, archive));
    const QString destination = archive + QStringLiteral(".out");

    ModalAnswerer answerer;
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    // One step is queued per answer, so the wrong password has to lead to exactly one more
    // question; a missing one would stay pending.
    for (const QString &answer : answers)
        answerer.expect(QStringLiteral("PasswordDialog"), ModalAnswerer::answerPassword(answer));
    ArchiveProgressDlg dialog;
    ExtractParams job;
    job.archivePath = archive;
    job.destination = destination;
    dialog.startExtract(job);
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(answerer.pendingSteps(), 0);
    QCOMPARE(dialog.hasFailed(), failed);
    if (!failed) {
        QCOMPARE(contentOf(destination + QStringLiteral("/docs/a.txt")), QByteArray("archived a"));
        QCOMPARE(contentOf(destination + QStringLiteral("/docs/b.txt")), QByteArray("archived b"));
    } else {
        QVERIFY(!QFileInfo::exists(destination + QStringLiteral("/docs/a.txt")));
    }
}

void QzProgressTest::pauseBeforeFirstReport()
{
    const QString archive = folder.filePath(QStringLiteral("paused.qz"));
    ArchiveProgressDlg dialog;
    dialog.setRunModal(false);
    // The job waits at its start until the pause is down.
    dialog.holdJobStart();
    dialog.startCompress(compressJob(archive, big));
    auto *pause = dialog.findChild<QPushButton *>(QStringLiteral("pbPause"));
    auto *passed = dialog.findChild<QLabel *>(QStringLiteral("lbElapsedValue"));
    // Clicked while the job is still held, so the job finds the pause already set when it is
    // released.
    pause->click();
    QVERIFY(dialog.jobThread()->isRunning());
    dialog.releaseJobStart();
    const QString passedBefore = passed->text();
    const int elapsedBefore = dialog.progressRecord().elapsedMs;
    // qWait keeps the event loop running, so timers and queued updates get their chance to change
    // the label or the elapsed time; both must stand still.
    QTest::qWait(1000);
    QCOMPARE(passed->text(), passedBefore);
    QCOMPARE(dialog.progressRecord().elapsedMs, elapsedBefore);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.progressRecord().completed.load(), quint64(0));
    // The second click resumes the job, and the dialog then hides by itself on success.
    pause->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 60000);
    QVERIFY(!dialog.hasFailed());
    QVERIFY(QFileInfo(archive).isFile());
}

void QzProgressTest::interrupt_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("No") << "No";
    QTest::newRow("Yes") << "Yes";
}

void QzProgressTest::interrupt()
{
    QFETCH(QString, answer);
    const QString archive = folder.filePath(QStringLiteral("interrupted-%1.qz").arg(answer));
    ArchiveProgressDlg dialog;
    // Declared after the dialog and so destroyed before it: the queued step below holds a
    // reference to the dialog.
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("ArchiveProgressDlg"), ModalAnswerer::key(Qt::Key_Escape));
    answerer.expect(QStringLiteral("InterruptQuestion"), ModalAnswerer::clickText(answer));
    // The job is held at its start until the answer is in the record, so that the answer meets it.
    answerer.expect(QStringLiteral("ArchiveProgressDlg"), [&dialog](QWidget *) { dialog.releaseJobStart(); });
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    // startCompress blocks here until the dialog closes, so the release can only come from a
    // queued step. Without that step the job would stay held.
    dialog.holdJobStart();
    dialog.startCompress(compressJob(archive, big));
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(answerer.pendingSteps(), 0);
    const bool yes = answer == QLatin1String("Yes");
    QCOMPARE(dialog.hasFailed(), yes);
    QCOMPARE(QFileInfo::exists(archive), !yes);
    // No partial archive and no leftover of one beside it.
    if (yes)
        QCOMPARE(QDir(folder.path())
                     .entryList({QStringLiteral("interrupted-Yes*")}, QDir::AllEntries | QDir::Hidden),
                 QStringList{});
}

void QzProgressTest::dontCloseAfterSuccess()
{
    ArchiveProgressDlg dialog;
    dialog.setRunModal(false);
    // Set before the start, so that it already applies when the job ends.
    dialog.findChild<QCheckBox *>(QStringLiteral("cbDontClose"))->setChecked(true);
    ExtractParams job;
    job.archivePath = smallArchive;
    job.destination = folder.filePath(QStringLiteral("kept-open"));
    dialog.startExtract(job);
    auto *cancel = dialog.findChild<QPushButton *>(QStringLiteral("pbCancel"));
    // The button's changed text is the sign that the job has ended; its next click closes the
    // dialog.
    QTRY_COMPARE_WITH_TIMEOUT(cancel->text(), QStringLiteral("Close"), 20000);
    QVERIFY(!dialog.hasFailed());
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("pbPause"))->isVisible());
    QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("pbIdle"))->isVisible());
    QCOMPARE(dialog.findChild<QProgressBar *>(QStringLiteral("pgProgress"))->value(), 100);
    cancel->click();
    QVERIFY(!dialog.isVisible());
}

void QzProgressTest::lowPriorityDuringJob()
{
    const QString archive = folder.filePath(QStringLiteral("idle.qz"));
    ArchiveProgressDlg dialog;
    dialog.setRunModal(false);
    dialog.startCompress(compressJob(archive, big));
    // Held in pause, so that the worker is certainly alive while the priority is read.
    dialog.findChild<QPushButton *>(QStringLiteral("pbPause"))->click();
    dialog.findChild<QPushButton *>(QStringLiteral("pbIdle"))->click();
    QVERIFY(dialog.jobThread()->isRunning());
    const QList<int> during = threadNiceValues();
    // Expects at least the GUI thread and the worker. An empty list would otherwise pass the
    // comparison below.
    QVERIFY(during.size() >= 2);
    // On Linux each thread has its own nice value, so all of them are compared; a thread left at 0
    // would show up.
    QCOMPARE(during, QVector<int>(during.size(), 19).toList());
    dialog.findChild<QPushButton *>(QStringLiteral("pbPause"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 60000);
    QVERIFY(!dialog.hasFailed());
    QCOMPARE(currentPriorityClass(), normalPriorityClass);
    const QList<int> after = threadNiceValues();
    QCOMPARE(after, QVector<int>(after.size(), 0).toList());
}

void QzProgressTest::destroyDuringJob_data()
{
    QTest::addColumn<bool>("paused");
    QTest::newRow("running") << false;
    QTest::newRow("paused") << true;
}

void QzProgressTest::destroyDuringJob()
{
    QFETCH(bool, paused);
    const QString archive = folder.filePath(QStringLiteral("destroyed-%1.qz").arg(int(paused)));
    // Held by pointer so that the test can destroy the dialog at a chosen moment.
    auto dialog = std::make_unique<ArchiveProgressDlg>();
    dialog->setRunModal(false);
    // One thread, so that the job still writes for a good while after its first data.
    CompressParams job = compressJob(archive, big);
    job.threadCount = 1;
    dialog->startCompress(job);
    if (paused)
        dialog->findChild<QPushButton *>(QStringLiteral("pbPause"))->click();
    // Into the job itself: the running job has written its first data and is not done yet.
    if (paused)
        QTest::qWait(400);
    else
        QTRY_VERIFY_WITH_TIMEOUT(dialog->progressRecord().completed.load() > 0, 20000);
    QThread *thread = dialog->jobThread();
    // If the thread had already finished, the connection below would come too late and the flag
    // would stay false.
    QVERIFY(thread->isRunning());
    // The lambda shares ownership of the flag, which therefore outlives either side; it is atomic
    // because the worker thread sets it while this thread reads it.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    // A direct connection sets the flag in the thread that emits the signal. A queued one would
    // need an event loop to deliver it before the check below.
    connect(
        thread, &QThread::finished, thread, [ended] { *ended = true; }, Qt::DirectConnection);
    dialog.reset();
    // Checked without any waiting: the dialog's destructor must not return before the job thread
    // has ended, whether it was running or paused.
    QVERIFY(*ended);
    QVERIFY(!QFileInfo::exists(archive));
}

QTEST_MAIN(QzProgressTest)
#include "tst_qzprogress.moc"
