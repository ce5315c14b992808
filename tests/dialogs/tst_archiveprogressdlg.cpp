/*
 * Drives the progress dialog and its worker thread over small archives that the 7z command packs
 * into a temporary folder, then checks texts, layout, buttons, questions, the outcome and the
 * files left behind. By default startCompress() and startExtract() run the dialog modally and
 * return after it has closed, so such cases queue their clicks in a ModalAnswerer before the
 * start. After setRunModal(false) the start returns at once, and the case acts on the dialog and
 * polls it. holdJobStart() and releaseJobStart() bracket what must happen while the worker is
 * surely alive. File decisions, silent mode, priority and translation outlive a dialog, so they
 * are reset between uses.
 */
#include "appstate.h"
#include "archiveprogressdlg.h"
#include "conflictchoices.h"
#include "filetree.h"
#include "modalanswerer.h"
#include "otheruser.h"
#include "systemutils.h"
#include "translation.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <atomic>

#include <sys/stat.h>
#include <unistd.h>

// The progress dialog with the real worker. Each job here ends on its own within a short time, so
// the cases that act during a job act at once after the start.
namespace {

// The nice value of every thread of this process.
QList<int> threadNiceValues()
{
    QList<int> values;
    const QStringList tasks =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        // A thread may end between the listing and this open; it is then left out rather than
        // counted with a wrong value.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // The command name may itself hold blanks and parentheses, so the cut is made after the
        // last closing parenthesis, not at the first blank.
        const QByteArray line = stat.readAll();
        // Fields after the command name in parentheses: state is field 3, nice field 19.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // The split list begins with field 3 at index 0, so field 19 is at index 16. A line that
        // is too short gives an empty value here, which reads as 0.
        values.append(fields.value(16).toInt());
    }
    return values;
}

// A file that cannot be opened gives a marker text that no case writes into a file, so a single
// comparison tells a missing file from an empty or a wrong one.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// Runs the 7z command in folder; its exit code, or -1 when it did not end in time.
int run7z(const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("7z"), arguments);
    // The wait also fails when the command could not be started, so -1 covers a machine without 7z
    // too. A command still running then is killed as process goes out of scope.
    if (!process.waitForFinished(20000))
        return -1;
    return process.exitCode();
}

// A copy under a name of its own, so that the password cache knows nothing of it.
QString freshCopy(const QString &archive, const QString &folder, const QString &name)
{
    const QString copy = QDir(folder).filePath(name);
    // QFile::copy() refuses to overwrite, so a copy left by an earlier use has to go first. A
    // failed copy gives a null string, which the caller must check.
    QFile::remove(copy);
    return QFile::copy(archive, copy) ? copy : QString();
}

// Names of the visible widgets at any depth below the dialog. The dialog must be on screen, since
// a child of a hidden window does not count as visible. Unnamed widgets and those with the qt_
// prefix, which Qt gives to its own inner parts, are left out. Sorting makes the result
// independent of the order in which the widgets were created.
QStringList visibleNames(QWidget *dialog)
{
    QStringList names;
    for (QWidget *widget : dialog->findChildren<QWidget *>()) {
        if (widget->isVisible() && !widget->objectName().isEmpty() &&
            !widget->objectName().startsWith(QLatin1String("qt_")))
            names << widget->objectName();
    }
    names.sort();
    return names;
}

} // namespace

// The archives are packed once in initTestCase() and shared by the cases, so a case must not
// change them. A case that damages an archive or needs one unknown to the password cache makes its
// own. Output goes to inner.txt or x.7z, which cleanup() removes, or to a place that belongs to
// one case.
class ArchiveProgressDlgTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void titles_data();
    void titles();
    void extractionLayout();
    void refusal_data();
    void refusal();
    void refusalSilent();
    void notStarted();
    void pauseBeforeFirstReport();
    void interrupt_data();
    void interrupt();
    void interruptCompress_data();
    void interruptCompress();
    void dontClose();
    void lowPriority();
    void destroyRunning_data();
    void destroyRunning();
    void questions_data();
    void questions();
    void passwordQuestion_data();
    void passwordQuestion();
    void errorBox();
    void existingTarget_data();
    void existingTarget();
    void passwordJob_data();
    void passwordJob();
    void corruptArchive_data();
    void corruptArchive();
    void accessQuestion_data();
    void accessQuestion();
    void russian_data();
    void russian();

private:
    // Removed with its contents when the test object is destroyed, so cases may leave files in it.
    QTemporaryDir folder;
    // The small file that most compress jobs pack. It lies directly in folder, beside the
    // archives, and is not changed after initTestCase().
    QString source;
    // docs/a.txt and docs/b.txt, packed by the 7z command: plain, with a password, and with a
    // password and encrypted headers.
    QString docs;
    QString docsZip;
    QString locked;
    QString lockedHeaders;
};

void ArchiveProgressDlgTest::initTestCase()
{
    // Dates and numbers formatted through the default locale then look the same on every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(folder.isValid());
    source = folder.filePath(QStringLiteral("data.txt"));
    QFile out(source);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("some data");
    out.close();
    // The archive the extraction cases open: a real 7z holding one file that the folder lacks.
    QTemporaryDir staging;
    QVERIFY(staging.isValid());
    QFile inner(staging.filePath(QStringLiteral("inner.txt")));
    QVERIFY(inner.open(QIODevice::WriteOnly));
    inner.write("packed data");
    inner.close();
    QProcess pack;
    // The command runs inside staging, so the entry is called plain inner.txt and lands directly
    // in the destination, where cleanup() looks for it.
    pack.setWorkingDirectory(staging.path());
    pack.start(QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-t7z"),
                                      folder.filePath(QStringLiteral("a.7z")), QStringLiteral("inner.txt")});
    QVERIFY(pack.waitForFinished(20000));
    QCOMPARE(pack.exitCode(), 0);

    const QString src = folder.filePath(QStringLiteral("src"));
    filetree::writeFile(src + QStringLiteral("/docs/a.txt"), "archived a");
    filetree::writeFile(src + QStringLiteral("/docs/b.txt"), "archived b");
    docs = folder.filePath(QStringLiteral("docs.7z"));
    locked = folder.filePath(QStringLiteral("locked.7z"));
    lockedHeaders = folder.filePath(QStringLiteral("locked-headers.7z"));
    // Packed from within src, so the entries are docs/a.txt and docs/b.txt: extracting into "out"
    // gives out/docs/a.txt.
    QCOMPARE(run7z({"a", "-bd", docs, "docs"}, src), 0);
    docsZip = folder.filePath(QStringLiteral("docs.zip"));
    QCOMPARE(run7z({"a", "-bd", "-tzip", docsZip, "docs"}, src), 0);
    QCOMPARE(run7z({"a", "-bd", "-psecret", locked, "docs"}, src), 0);
    // With -mhe=on the list of files is encrypted as well, so the password is needed to open the
    // archive at all. In locked.7z the names can be read without it and only the data asks for it.
    // The two therefore reach the password question at different points of a job.
    QCOMPARE(run7z({"a", "-bd", "-psecret", "-mhe=on", lockedHeaders, "docs"}, src), 0);
}

void ArchiveProgressDlgTest::cleanup()
{
    // Each case starts without what an earlier one extracted or packed, so no job meets an existing file.
    QFile::remove(folder.filePath(QStringLiteral("inner.txt")));
    QFile::remove(folder.filePath(QStringLiteral("x.7z")));
    setSilentMode(false);
    // A case that stops half-way may leave the process at idle priority; lowPriority() requires
    // the normal class at its start.
    if (currentPriorityClass() != normalPriorityClass)
        setCurrentPriorityClass(normalPriorityClass);
}

void ArchiveProgressDlgTest::titles_data()
{
    QTest::addColumn<bool>("compress");
    QTest::addColumn<QString>("title");
    QTest::newRow("compress") << true << "Compressing x.7z";
    QTest::newRow("extract") << false << "Extracting a.7z";
}

void ArchiveProgressDlgTest::titles()
{
    QFETCH(bool, compress);
    QFETCH(QString, title);
    ArchiveProgressDlg dialog;
    // The title a dialog has before any job. refusal() relies on it too, to see that a refused job
    // never set its own title.
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Unpacking"));
    // Must come before the start: a modal start would return only after the dialog had closed, and
    // the check that it is visible would fail.
    dialog.setRunModal(false);
    if (compress) {
        CompressParams job;
        job.sources = QStringList{source};
        job.baseFolder = folder.path();
        job.archivePath = folder.filePath(QStringLiteral("x.7z"));
        dialog.startCompress(job);
    } else {
        ExtractParams job;
        job.archivePath = folder.filePath(QStringLiteral("a.7z"));
        job.destination = folder.path();
        dialog.startExtract(job);
    }
    QCOMPARE(dialog.windowTitle(), title);
    QVERIFY(dialog.isVisible());
    // The dialog closes by itself after the job. QTRY keeps the event loop running while it waits,
    // and the dialog needs that to learn of the end.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 10000);
    QVERIFY(dialog.jobThread()->isFinished());
}

void ArchiveProgressDlgTest::extractionLayout()
{
    // The complete set of named widgets that an extraction shows, so one widget more or less fails
    // the case. The list must stay in sorted order, because visibleNames() sorts its result and
    // the comparison goes by position.
    const QStringList common{"cbDontClose",   "lbElapsedText", "lbElapsedValue", "lbRemainText",
                             "lbRemainValue", "lbSpeedText",   "lbSpeedValue",   "lbTotalText",
                             "lbTotalValue",  "pbCancel",      "pbIdle",         "pbPause",
                             "pgProgress"};
    {
        ArchiveProgressDlg dialog;
        dialog.setRunModal(false);
        ExtractParams job;
        job.archivePath = folder.filePath(QStringLiteral("a.7z"));
        job.destination = folder.path();
        dialog.startExtract(job);
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QStringList names = visibleNames(&dialog);
        names.removeAll(QStringLiteral("qt_scrollarea_viewport"));
        QCOMPARE(names, common);
        auto *grid = dialog.findChild<QGridLayout *>(QStringLiteral("gridLayout"));
        int row, column, rowSpan, columnSpan;
        // With the compress figures gone, the speed has to move up: its caption to row 1, column
        // 0, and its value beside it in column 1.
        grid->getItemPosition(grid->indexOf(dialog.findChild<QWidget *>(QStringLiteral("lbSpeedText"))), &row,
                              &column, &rowSpan, &columnSpan);
        QCOMPARE(QPoint(row, column), QPoint(1, 0));
        grid->getItemPosition(grid->indexOf(dialog.findChild<QWidget *>(QStringLiteral("lbSpeedValue"))),
                              &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(QPoint(row, column), QPoint(1, 1));
        // An index of -1 means that the grid does not hold the widget. Hiding alone would not
        // pass, since a hidden widget keeps its place in the layout.
        for (const char *gone : {"lbCompressedText", "lblOperation", "txtOperation2", "lbExpectedSize"})
            QCOMPARE(grid->indexOf(dialog.findChild<QWidget *>(QLatin1String(gone))), -1);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 10000);
    }
    {
        // A compress job shows every figure.
        ArchiveProgressDlg dialog;
        dialog.setRunModal(false);
        CompressParams job;
        job.sources = QStringList{source};
        job.archivePath = folder.filePath(QStringLiteral("x.7z"));
        dialog.startCompress(job);
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QStringList names = visibleNames(&dialog);
        // Only the widgets that an extraction lacks are looked for here, so other visible names do
        // not matter, unlike the exact list above.
        for (const char *shown : {"lbCompressedValue", "lbProcessedValue", "lbExpectedSize",
                                  "lbCompressRateValue", "lblOperation", "txtOperation2"})
            QVERIFY2(names.contains(QLatin1String(shown)), shown);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 10000);
    }
}

void ArchiveProgressDlgTest::refusal_data()
{
    // Both paths are relative to folder. A job is refused when the archive would lie inside a
    // folder that is being packed, at any depth, as it would then have to take in itself.
    QTest::addColumn<QString>("sourceFolder");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<bool>("refused");
    QTest::newRow("its own folder") << "D"
                                    << "D/a.7z" << true;
    QTest::newRow("a parent folder") << "D"
                                     << "D/E/a.7z" << true;
    // D2 begins like D but neither folder contains the other, so a shared beginning of the names
    // must not be enough for a refusal.
    QTest::newRow("the folder beside") << "D2"
                                       << "D/a.7z" << false;
    // On a case-sensitive file system Data and data are two folders; a comparison that ignored
    // case would refuse this job.
    QTest::newRow("other case") << "Data"
                                << "data/a.7z" << false;
}

void ArchiveProgressDlgTest::refusal()
{
    QFETCH(QString, sourceFolder);
    QFETCH(QString, archive);
    QFETCH(bool, refused);
    // mkpath() also succeeds for a folder that exists, so every row can ask for all of them.
    for (const char *made : {"D/E", "D2", "Data", "data"})
        QVERIFY(QDir(folder.path()).mkpath(QLatin1String(made)));

    ModalAnswerer answerer;
    // The progress dialog itself appears only in rows that are not refused and needs no answer
    // there: it closes with its job. In refused rows the error box is the one step that has to
    // come.
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    if (refused)
        answerer.expect(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("OK")));
    ArchiveProgressDlg dialog;
    CompressParams job;
    job.sources = QStringList{source, folder.filePath(sourceFolder)};
    job.archivePath = folder.filePath(archive);
    // Two rows name D/a.7z. An archive left from an earlier run of the job would be met as an
    // existing file, and it would spoil the check of existence below.
    QFile::remove(job.archivePath);
    dialog.startCompress(job);
    QVERIFY(answerer.waitForSteps());
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(dialog.hasFailed(), refused);
    QCOMPARE(QFileInfo::exists(job.archivePath), !refused);
    if (refused) {
        // value(0) gives an empty record when nothing was seen, so a missing box shows up as a
        // failed comparison, not as an access beyond the end of the list.
        QCOMPARE(answerer.seen().value(0).title, QStringLiteral("Error"));
        QCOMPARE(answerer.seen().value(0).text,
                 QStringLiteral("Adding itself or its parent directory to the archive is not allowed."));
        // Neither running nor finished is the state of a QThread that was never started: the
        // refusal has to come before the worker begins, not as an error from it.
        QVERIFY(!dialog.jobThread()->isRunning());
        QVERIFY(!dialog.jobThread()->isFinished());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Unpacking"));
    } else {
        // The job ran: the thread started and ended.
        QVERIFY(dialog.jobThread()->isFinished());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Compressing a.7z"));
    }
}

void ArchiveProgressDlgTest::refusalSilent()
{
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("D")));
    // The same refusal as in the first row of refusal_data(), an archive inside its own source.
    // Silent mode must drop the box but not the failure, which hasFailed() still reports to the
    // caller.
    setSilentMode(true);
    ModalAnswerer answerer;
    ArchiveProgressDlg dialog;
    CompressParams job;
    job.sources = QStringList{folder.filePath(QStringLiteral("D"))};
    job.archivePath = folder.filePath(QStringLiteral("D/a.7z"));
    dialog.startCompress(job);
    // No step is expected, so there is nothing to wait for; the fixed time lets a box that opens
    // late be noticed.
    QTest::qWait(50);
    QCOMPARE(answerer.seen().size(), 0);
    QVERIFY(dialog.hasFailed());
    QVERIFY(!dialog.jobThread()->isRunning() && !dialog.jobThread()->isFinished());
}

void ArchiveProgressDlgTest::notStarted()
{
    // A dialog counts as failed until a job has succeeded, so a caller that asks after a refused
    // or missing start never reads success.
    ArchiveProgressDlg dialog;
    QVERIFY(dialog.hasFailed());
}

void ArchiveProgressDlgTest::pauseBeforeFirstReport()
{
    ArchiveProgressDlg dialog;
    dialog.setRunModal(false);
    ExtractParams job;
    job.archivePath = folder.filePath(QStringLiteral("a.7z"));
    job.destination = folder.path();
    // The job waits at its start until the pause is down.
    dialog.holdJobStart();
    dialog.startExtract(job);
    auto *pause = dialog.findChild<QPushButton *>(QStringLiteral("pbPause"));
    auto *passed = dialog.findChild<QLabel *>(QStringLiteral("lbElapsedValue"));
    // The click sets the pause flag in the progress record while the worker is still held, so the
    // worker finds it set when it is released.
    pause->click();
    QCOMPARE(pause->text(), QStringLiteral("Resume"));
    QVERIFY(dialog.progressRecord().pause);
    dialog.releaseJobStart();
    const QString passedBefore = passed->text();
    const int elapsedBefore = dialog.progressRecord().elapsedMs;
    // A second is ample for this small archive. If completed is still 0 after it, the worker
    // obeyed the pause before reporting any work. The unchanged label and elapsedMs show that
    // paused time is not counted as elapsed.
    QTest::qWait(1000);
    QCOMPARE(dialog.progressRecord().completed.load(), quint64(0));
    QCOMPARE(passed->text(), passedBefore);
    QCOMPARE(dialog.progressRecord().elapsedMs, elapsedBefore);
    pause->click();
    QCOMPARE(pause->text(), QStringLiteral("Pause"));
    QVERIFY(!dialog.progressRecord().pause);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 10000);
    QVERIFY(dialog.jobThread()->isFinished());
}

void ArchiveProgressDlgTest::interrupt_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("answer");
    QTest::newRow("Escape, No") << "escape"
                                << "No";
    QTest::newRow("close button, Yes") << "close"
                                       << "Yes";
    QTest::newRow("Cancel, Yes") << "cancel"
                                 << "Yes";
    QTest::newRow("Cancel, left open") << "cancel"
                                       << "";
}

void ArchiveProgressDlgTest::interrupt()
{
    QFETCH(QString, how);
    QFETCH(QString, answer);
    ArchiveProgressDlg dialog;
    ModalAnswerer answerer;
    // Noted inside the step and checked after the start has returned: a QVERIFY within the lambda
    // would only leave the lambda, not the case.
    bool askedWhileRunning = false;
    answerer.expect(QStringLiteral("ArchiveProgressDlg"), [&](QWidget *modal) {
        askedWhileRunning = dialog.jobThread()->isRunning();
        if (how == QLatin1String("escape"))
            ModalAnswerer::key(Qt::Key_Escape)(modal);
        else if (how == QLatin1String("close"))
            ModalAnswerer::closeWindow()(modal);
        else
            ModalAnswerer::click(QStringLiteral("pbCancel"))(modal);
    });
    // The job is held at its start until the question is there, so that it is asked while the job
    // runs.
    bool questionLeftOpen = false;
    if (answer.isEmpty())
        // Seen, never answered.
        answerer.expect(
            QStringLiteral("InterruptQuestion"), [](QWidget *) {},
            [&questionLeftOpen, &dialog] {
                // This condition stays false, so the step is never carried out and the question
                // remains on screen. Its first call releases the worker; the flag keeps later
                // calls from releasing it again. The job then ends underneath the open question,
                // and the dialog has to close in spite of it.
                if (!questionLeftOpen)
                    dialog.releaseJobStart();
                questionLeftOpen = true;
                return false;
            });
    else {
        answerer.expect(QStringLiteral("InterruptQuestion"), ModalAnswerer::clickText(answer));
        // Back at the progress dialog, the answer is in the record.
        answerer.expect(QStringLiteral("ArchiveProgressDlg"),
                        [&dialog](QWidget *) { dialog.releaseJobStart(); });
    }
    // Covers the progress dialog once the steps above are done, while it is still open until the
    // job ends.
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));

    ExtractParams job;
    job.archivePath = folder.filePath(QStringLiteral("a.7z"));
    job.destination = folder.path();
    // The hold has to precede the start. Without it the tiny job could end before the first step
    // is carried out, and there would be nothing left to interrupt.
    dialog.holdJobStart();
    dialog.startExtract(job);
    // Modal: the start returned, so the dialog has closed.
    QVERIFY(!dialog.isVisible());
    QVERIFY(dialog.jobThread()->isFinished());
    QVERIFY(askedWhileRunning);
    const QList<ModalAnswerer::Seen> seen = answerer.seen();
    if (answer.isEmpty()) {
        QVERIFY(questionLeftOpen);
        // A question that nobody answered must not cancel the job, and it must be gone together
        // with the dialog rather than stay behind as an orphan.
        QCOMPARE(dialog.progressRecord().cancel.load(), false);
        QVERIFY(dialog.findChildren<QMessageBox *>().isEmpty());
        return;
    }
    // The steps are recorded in order: entry 0 is the progress dialog on which the key or button
    // was used, entry 1 the question that this brought up.
    QVERIFY(seen.size() >= 2);
    QCOMPARE(seen.at(1).title, QStringLiteral("Interrupt"));
    QCOMPARE(seen.at(1).text, QStringLiteral("Are you sure you want to abort the operation?"));
    QCOMPARE(dialog.progressRecord().cancel.load(), answer == QLatin1String("Yes"));
    // "No" lets the job run on to its end; "Yes" ends it as failed.
    QCOMPARE(dialog.hasFailed(), answer == QLatin1String("Yes"));
}

void ArchiveProgressDlgTest::interruptCompress_data()
{
    // The format is picked by its index and not by the ending of the name, so each row has to give
    // a pair that fits.
    QTest::addColumn<int>("formatIndex");
    QTest::addColumn<QString>("name");
    QTest::newRow("7z") << 0 << "x.7z";
    QTest::newRow("zip") << 6 << "x.zip";
    // Here a tar stage comes before the gzip one, so an interrupted job has two files of its own
    // to clear away.
    QTest::newRow("tar.gz") << 10 << "x.tar.gz";
}

// The job is held in pause once it has begun, so that "Yes" certainly meets it half-way.
void ArchiveProgressDlgTest::interruptCompress()
{
    QFETCH(int, formatIndex);
    QFETCH(QString, name);
    const QString big = folder.filePath(QStringLiteral("big.bin"));
    if (!QFileInfo::exists(big)) {
        // Random bytes hardly compress, so these 16 MiB (16777216 bytes, filled as 4194304 numbers
        // of four bytes) keep each packer busy long enough to be paused. The array may start
        // uninitialized because the fill covers all of it. The fixed seed gives the same data on
        // every run, and the file is kept for the later rows.
        QByteArray data(16 << 20, Qt::Uninitialized);
        QRandomGenerator generator(7);
        generator.fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
        filetree::writeFile(big, data);
    }
    // A folder for each row, so that the listing at the end shows just what this job left.
    const QString target = folder.filePath(QStringLiteral("interrupted-") + QTest::currentDataTag());
    QVERIFY(QDir().mkpath(target));

    ArchiveProgressDlg dialog;
    ModalAnswerer answerer;
    // The last argument holds the click back until the worker has reported some progress. Pausing
    // earlier would test a job that has not yet written anything.
    answerer.expect(QStringLiteral("ArchiveProgressDlg"), ModalAnswerer::click(QStringLiteral("pbPause")),
                    [&dialog] { return dialog.progressRecord().completed > 0; });
    // Escape is pressed while the job is paused, so the job cannot end before the question is
    // answered. "Yes" therefore has to reach a worker that is waiting in its pause; if it did not,
    // startCompress() would never return.
    answerer.expect(QStringLiteral("ArchiveProgressDlg"), ModalAnswerer::key(Qt::Key_Escape));
    answerer.expect(QStringLiteral("InterruptQuestion"), ModalAnswerer::clickText(QStringLiteral("Yes")));
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    CompressParams job;
    job.sources = QStringList{big};
    job.baseFolder = folder.path();
    job.archivePath = QDir(target).filePath(name);
    job.formatIndex = formatIndex;
    dialog.startCompress(job);
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(answerer.pendingSteps(), 0);
    QVERIFY(dialog.jobThread()->isFinished());
    QVERIFY(dialog.hasFailed());
    // No archive, and nothing of one: no volume, temporary or first-stage file.
    QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void ArchiveProgressDlgTest::dontClose()
{
    ArchiveProgressDlg dialog;
    dialog.setRunModal(false);
    // Set before the start, as the small job may be over before a later click could take effect.
    dialog.findChild<QCheckBox *>(QStringLiteral("cbDontClose"))->setChecked(true);
    ExtractParams job;
    job.archivePath = folder.filePath(QStringLiteral("a.7z"));
    job.destination = folder.path();
    dialog.startExtract(job);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.jobThread()->isFinished(), 10000);
    auto *cancel = dialog.findChild<QPushButton *>(QStringLiteral("pbCancel"));
    // The thread may be finished before the dialog has handled the news, so the new text of the
    // button is polled, not compared once.
    QTRY_COMPARE(cancel->text(), QStringLiteral("Close"));
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("pbIdle"))->isVisible());
    QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("pbPause"))->isVisible());
    QVERIFY(cancel->isVisible());
    // Gives a delayed automatic close the time to happen; the dialog must still be there
    // afterwards.
    QTest::qWait(400);
    QVERIFY(dialog.isVisible());
    cancel->click();
    QVERIFY(!dialog.isVisible());
    // The button that was Cancel during the job now closes a dialog whose job succeeded, so the
    // result is Accepted, not Rejected.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void ArchiveProgressDlgTest::lowPriority()
{
    QCOMPARE(currentPriorityClass(), normalPriorityClass);
    ArchiveProgressDlg dialog;
    dialog.setRunModal(false);
    ExtractParams job;
    job.archivePath = folder.filePath(QStringLiteral("a.7z"));
    job.destination = folder.path();
    // Held at its start, so that the worker is alive while the priority is read.
    dialog.holdJobStart();
    dialog.startExtract(job);
    auto *idle = dialog.findChild<QPushButton *>(QStringLiteral("pbIdle"));
    idle->click();
    QVERIFY(dialog.jobThread()->isRunning());
    // Linux keeps a nice value for each thread. Lowering the calling thread alone would leave a
    // worker that already runs at its old value, so the case reads every thread and not just its
    // own.
    const QList<int> during = threadNiceValues();
    QCOMPARE(idle->text(), QStringLiteral("Normal priority"));
    QCOMPARE(idle->property("IS_IDLE").toBool(), true);
    QCOMPARE(currentPriorityClass(), idlePriorityClass);
    // The worker is one of them.
    QVERIFY(during.size() >= 2);
    // A list of as many 19s as there are threads, 19 being the lowest priority that nice knows.
    // One thread left at 0 fails the comparison.
    QCOMPARE(during, QVector<int>(during.size(), 19).toList());
    dialog.releaseJobStart();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 10000);
    // The dialog has to give back the normal class itself at the end of the job; cleanup() comes
    // too late to hide that it did not.
    QCOMPARE(currentPriorityClass(), normalPriorityClass);
    // Going back from 19 to 0 raises the priority, which Linux allows only with the privilege for
    // it or a suitable RLIMIT_NICE. The case needs a user who has one of them.
    const QList<int> after = threadNiceValues();
    QCOMPARE(after, QVector<int>(after.size(), 0).toList());
}

void ArchiveProgressDlgTest::destroyRunning_data()
{
    QTest::addColumn<bool>("paused");
    QTest::newRow("running") << false;
    QTest::newRow("paused") << true;
}

void ArchiveProgressDlgTest::destroyRunning()
{
    QFETCH(bool, paused);
    // Held by a pointer so that the case chooses the moment of destruction and can still look at
    // the flag afterwards.
    auto dialog = std::make_unique<ArchiveProgressDlg>();
    dialog->setRunModal(false);
    CompressParams job;
    job.sources = QStringList{source};
    job.archivePath = folder.filePath(QStringLiteral("x.7z"));
    // Held at its start: the dialog goes while its job surely runs.
    dialog->holdJobStart();
    dialog->startCompress(job);
    if (paused)
        dialog->findChild<QPushButton *>(QStringLiteral("pbPause"))->click();
    QThread *thread = dialog->jobThread();
    // The flag is set in the worker thread and read in this one, hence atomic. It is shared so
    // that the connected lambda owns it too and cannot write to a variable that is gone if the
    // case returns early.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    // A direct connection runs in the thread that emits the signal. A queued one would wait for
    // the event loop of this thread, which does not run between the destruction and the check, so
    // the flag would stay false.
    connect(
        thread, &QThread::finished, thread, [ended] { *ended = true; }, Qt::DirectConnection);
    QVERIFY(thread->isRunning());
    // The destructor has to end the worker and wait for it, although the worker is held at its
    // start and in the second row paused as well. Returning sooner would leave the flag false, and
    // Qt aborts the program when a QThread object is destroyed while its thread runs.
    dialog.reset();
    QVERIFY(*ended);
}

// The question slots as the worker's blocking connections call them; the road from a running job
// comes with the jobs.
void ArchiveProgressDlgTest::questions_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("answer");
    // Index of the one entry in ConflictChoices that the answer has to mark; forAll tells whether
    // its second flag is set too.
    QTest::addColumn<int>("pair");
    QTest::addColumn<bool>("forAll");
    QTest::newRow("exists, Skip") << true << "Skip" << int(ConflictChoices::Skip) << false;
    QTest::newRow("exists, Replace All") << true << "Replace All" << int(ConflictChoices::Replace) << true;
    // Closing the question counts as Cancel and is stored for all files, although no such button
    // was clicked.
    QTest::newRow("exists, closed") << true << "" << int(ConflictChoices::Cancel) << true;
    QTest::newRow("denied, Retry") << false << "Retry" << int(ConflictChoices::Retry) << false;
    QTest::newRow("denied, Skip All") << false << "Skip All" << int(ConflictChoices::Skip) << true;
    QTest::newRow("denied, closed") << false << "" << int(ConflictChoices::Cancel) << true;
}

void ArchiveProgressDlgTest::questions()
{
    QFETCH(bool, exists);
    QFETCH(QString, answer);
    QFETCH(int, pair);
    QFETCH(bool, forAll);
    // The decisions are shared by the whole process, not kept in the dialog. A choice left by an
    // earlier case would show up among the flags checked below.
    resetFileDecisions();
    ArchiveProgressDlg dialog;
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("ConflictDialog"),
                    answer.isEmpty() ? ModalAnswerer::key(Qt::Key_Escape) : ModalAnswerer::clickText(answer));
    if (exists)
        dialog.handleFileExists(source, QDateTime::currentDateTime());
    else
        dialog.handleFileAccessDenied(source);
    QVERIFY(answerer.failures().isEmpty());
    QCOMPARE(answerer.seen().value(0).title,
             exists ? QStringLiteral("File exists") : QStringLiteral("Access denied"));
    // Exactly one entry may be marked. After "Replace All" the Replace entry has both flags set
    // and the others have none; after "Skip" the Skip entry has chosen set but forAll clear.
    for (int i = 0; i < ConflictChoices::Count; ++i) {
        QCOMPARE(ConflictChoices::at(i).chosen.load(), i == pair);
        QCOMPARE(ConflictChoices::at(i).forAll.load(), i == pair && forAll);
    }
    resetFileDecisions();
}

void ArchiveProgressDlgTest::passwordQuestion_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accept");
    QTest::newRow("answered") << "secret" << true;
    QTest::newRow("cancelled") << "typed" << false;
}

void ArchiveProgressDlgTest::passwordQuestion()
{
    QFETCH(QString, typed);
    QFETCH(bool, accept);
    ArchiveProgressDlg dialog;
    ModalAnswerer answerer;
    answerer.expect(
        QStringLiteral("PasswordDialog"),
        ModalAnswerer::typeAndClick(QStringLiteral("lineEdit"), typed,
                                    accept ? QStringLiteral("pbOk") : QStringLiteral("pbCancel")));
    // Both variables start with the wrong value, so the slot has to write each of them: an
    // untouched password would still read "stale", and an untouched doCancel would be the opposite
    // of what is expected. In the cancelled row the text already typed has to be dropped.
    QString password = QStringLiteral("stale");
    bool doCancel = !accept;
    dialog.getPassword(password, doCancel);
    QVERIFY(answerer.failures().isEmpty());
    QCOMPARE(doCancel, !accept);
    QCOMPARE(password, accept ? typed : QString());
    // The question is gone with its answer.
    QVERIFY(dialog.findChildren<QDialog *>().isEmpty());
}

void ArchiveProgressDlgTest::errorBox()
{
    ArchiveProgressDlg dialog;
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("OK")));
    // Called directly, without a job: the slot shows its box modally and returns once the queued
    // step has clicked OK.
    dialog.progressErrorHandler(QStringLiteral("Cannot open file x"));
    QVERIFY(answerer.failures().isEmpty());
    QCOMPARE(answerer.seen().value(0).title + "|" + answerer.seen().value(0).text,
             QStringLiteral("Error|Cannot open file x"));
}

void ArchiveProgressDlgTest::existingTarget_data()
{
    QTest::addColumn<bool>("zip");
    QTest::addColumn<bool>("closeQuestion");
    QTest::newRow("7z, Skip") << false << false;
    QTest::newRow("7z, closed without a button") << false << true;
    QTest::newRow("zip, Skip") << true << false;
    QTest::newRow("zip, closed without a button") << true << true;
}

void ArchiveProgressDlgTest::existingTarget()
{
    QFETCH(bool, zip);
    QFETCH(bool, closeQuestion);
    // A decision for all files left from before would settle the conflict without the question
    // that this case waits for.
    resetFileDecisions();
    // Each row gets a destination of its own, with blanks replaced: "7z, Skip" becomes
    // "existing-7z,_Skip". No row then meets files that another one extracted.
    const QString destination = folder.filePath(
        QStringLiteral("existing-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
    // Only a.txt is in the way. b.txt has no conflict and comes later in the archive, so its
    // presence tells whether the job went on after the answer.
    filetree::writeFile(destination + QStringLiteral("/docs/a.txt"), "mine");
    ModalAnswerer answerer;
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    answerer.expect(QStringLiteral("ConflictDialog"), closeQuestion
                                                          ? ModalAnswerer::closeWindow()
                                                          : ModalAnswerer::clickText(QStringLiteral("Skip")));
    ArchiveProgressDlg dialog;
    ExtractParams job;
    job.archivePath = zip ? docsZip : docs;
    job.destination = destination;
    dialog.startExtract(job);
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(answerer.pendingSteps(), 0);
    // One question in all: the conflict is not asked twice, b.txt raises none, and closing the
    // question brings up no error box.
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().value(0).title, QStringLiteral("File exists"));
    QCOMPARE(contentOf(destination + QStringLiteral("/docs/a.txt")), QByteArray("mine"));
    QCOMPARE(dialog.hasFailed(), closeQuestion);
    // Skip goes on with the next entry; a question closed without an answer ends the job there.
    QCOMPARE(contentOf(destination + QStringLiteral("/docs/b.txt")),
             closeQuestion ? QByteArray("<missing>") : QByteArray("archived b"));
}

void ArchiveProgressDlgTest::passwordJob_data()
{
    QTest::addColumn<bool>("headersEncrypted");
    // Each answer: a password typed and accepted, or "" for Cancel.
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("failed");
    // Four ways of answering for each of the two archives, eight rows in all. newRow() copies the
    // tag, so the joined temporary may go at the end of the statement.
    for (const bool headers : {false, true}) {
        const QByteArray kind = headers ? "headers encrypted, " : "";
        QTest::newRow(kind + "right") << headers << QStringList{"secret"} << false;
        QTest::newRow(kind + "wrong, then right") << headers << QStringList{"wrong", "secret"} << false;
        QTest::newRow(kind + "cancelled") << headers << QStringList{""} << true;
        QTest::newRow(kind + "wrong, then cancelled") << headers << QStringList{"wrong", ""} << true;
    }
}

void ArchiveProgressDlgTest::passwordJob()
{
    QFETCH(bool, headersEncrypted);
    QFETCH(QStringList, answers);
    QFETCH(bool, failed);
    // Makes the tag fit for a file name, a run of blanks and commas becoming one underscore:
    // "headers encrypted, wrong, then right" gives headers_encrypted_wrong_then_right.
    const QString tag =
        QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("[ ,]+"), "_");
    const QString archive = freshCopy(headersEncrypted ? lockedHeaders : locked, folder.path(),
                                      QStringLiteral("pw-") + tag + ".7z");
    QVERIFY(!archive.isEmpty());
    const QString destination = folder.filePath(QStringLiteral("pw-out-") + tag);

    ModalAnswerer answerer;
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    // The steps are used up in this order, one for each time the dialog asks. For "wrong, then
    // right" the first question gets the wrong password and the second the right one.
    for (const QString &answer : answers)
        answerer.expect(QStringLiteral("PasswordDialog"), ModalAnswerer::answerPassword(answer));
    ArchiveProgressDlg dialog;
    ExtractParams job;
    job.archivePath = archive;
    job.destination = destination;
    dialog.startExtract(job);
    // One question per answer and no box: a wrong password is asked again, not reported.
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(answerer.pendingSteps(), 0);
    QCOMPARE(answerer.seen().size(), answers.size());
    QVERIFY(dialog.jobThread()->isFinished());
    QCOMPARE(dialog.hasFailed(), failed);
    // With readable headers the names are known before the password is, so a job could create its
    // files too early. After a cancel neither of them may exist, not even empty.
    if (failed) {
        QVERIFY(!QFileInfo::exists(destination + QStringLiteral("/docs/a.txt")));
        QVERIFY(!QFileInfo::exists(destination + QStringLiteral("/docs/b.txt")));
    } else {
        QCOMPARE(contentOf(destination + QStringLiteral("/docs/a.txt")), QByteArray("archived a"));
        QCOMPARE(contentOf(destination + QStringLiteral("/docs/b.txt")), QByteArray("archived b"));
    }
}

void ArchiveProgressDlgTest::corruptArchive_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("extracted");
    // The damage touches the bytes of two.txt alone, so one.txt comes out whole and the error
    // names just the second file.
    QTest::newRow("damaged data") << "flip"
                                  << "Internal error of unpacker two.txt" << QStringList{"one.txt"};
    // A 7z archive keeps its list of files at the end. Half the file has the signature but no
    // list, so it cannot be opened and nothing is extracted.
    QTest::newRow("truncated") << "truncate"
                               << "Cannot extract archive. Format is not supported" << QStringList{};
    QTest::newRow("not an archive") << "garbage"
                                    << "Cannot extract archive. Format is not supported" << QStringList{};
}

void ArchiveProgressDlgTest::corruptArchive()
{
    QFETCH(QString, damage);
    QFETCH(QString, text);
    QFETCH(QStringList, extracted);
    // Stored, not solid: each file's bytes lie in the archive as they are, with a checksum of their own.
    const QString staging = folder.filePath(QStringLiteral("corrupt-src-") + damage);
    // Long and distinctive enough to be found again among the raw bytes of the archive.
    const QByteArray second = "the second file, whose bytes get damaged";
    filetree::writeFile(staging + QStringLiteral("/one.txt"), "the first file");
    filetree::writeFile(staging + QStringLiteral("/two.txt"), second);
    const QString archive = folder.filePath(QStringLiteral("corrupt-") + damage + QStringLiteral(".7z"));
    // The 7z command adds to an archive that exists, so one left behind would not be made afresh.
    QFile::remove(archive);
    QCOMPARE(run7z({"a", "-bd", "-mx0", "-ms=off", archive, "one.txt", "two.txt"}, staging), 0);
    QFile file(archive);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    if (damage == QLatin1String("flip")) {
        const int at = bytes.indexOf(second);
        // Fails if the text is not in the archive as it stands, which would mean that the data was
        // compressed after all and the damage would hit nothing.
        QVERIFY(at > 0);
        // Flips one bit, so the length and the headers stay right and only the checksum of two.txt
        // fails. Offset 5 is the first "e" of "second": 0x65 becomes 0x45, a capital "E".
        bytes[at + 5] = char(bytes.at(at + 5) ^ 0x20);
    } else if (damage == QLatin1String("truncate")) {
        bytes.truncate(bytes.size() / 2);
    } else {
        bytes = QByteArray(4096, 'x');
    }
    // Reading has left the position at the end. Emptying the file removes the old tail, which a
    // shorter content would not overwrite, and going back to 0 keeps the new bytes from starting
    // behind a gap.
    QVERIFY(file.resize(0));
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    // Closed before the job starts, so that no byte is still waiting in the buffer when the
    // archive is opened.
    file.close();

    const QString destination = folder.filePath(QStringLiteral("corrupt-out-") + damage);
    ModalAnswerer answerer;
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    answerer.expect(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("OK")));
    ArchiveProgressDlg dialog;
    ExtractParams job;
    job.archivePath = archive;
    job.destination = destination;
    dialog.startExtract(job);
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(answerer.pendingSteps(), 0);
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().value(0).title, QStringLiteral("Error"));
    QCOMPARE(answerer.seen().value(0).text, text);
    QVERIFY(dialog.hasFailed());
    // A destination that was never created lists as empty, which fits the rows that extract
    // nothing. In the damaged row a two.txt left behind would fail the comparison.
    QStringList files = QDir(destination).entryList(QDir::Files);
    files.sort();
    QCOMPARE(files, extracted);
}

void ArchiveProgressDlgTest::accessQuestion_data()
{
    QTest::addColumn<int>("formatIndex");
    QTest::addColumn<QString>("name");
    // The program's own writer reports the file it cannot create without asking.
    QTest::addColumn<bool>("asks");
    QTest::newRow("7z") << 0 << "x.7z" << true;
    QTest::newRow("zip") << 6 << "x.zip" << true;
    QTest::newRow("qz") << 7 << "x.qz" << false;
}

// Root writes into any folder, so as root the case runs in a copy of this program as nobody.
void ArchiveProgressDlgTest::accessQuestion()
{
    QFETCH(int, formatIndex);
    QFETCH(QString, name);
    QFETCH(bool, asks);
    if (::geteuid() == 0) {
        QString output;
        // The argument has the form that Qt Test takes on its command line, function and row, such
        // as accessQuestion:zip, so the copy runs this one row. Its output is shown if it fails.
        QVERIFY2(
            otheruser::runCaseAsNobody(QStringLiteral("accessQuestion:") + QTest::currentDataTag(), output),
            qPrintable(output));
        return;
    }

    const QString shut = folder.filePath(QStringLiteral("shut-") + QTest::currentDataTag());
    QVERIFY(QDir().mkpath(shut));
    // Mode 0555 lets everyone list and enter the folder but lets no ordinary user create a file in
    // it.
    QCOMPARE(::chmod(QFile::encodeName(shut).constData(), 0555), 0);
    resetFileDecisions();
    ModalAnswerer answerer;
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    QString sentence;
    if (asks)
        answerer.expect(QStringLiteral("ConflictDialog"), [&sentence](QWidget *question) {
            sentence = question->findChild<QLabel *>(QStringLiteral("lblTopTitle"))->text() + '|' +
                       question->findChild<QLabel *>(QStringLiteral("lblUpperInfo"))->text();
            ModalAnswerer::clickText(QStringLiteral("Skip"))(question);
        });
    // Skipping the archive itself leaves the job with nothing to write to, so the error box
    // follows the question. For qz it is the only box.
    answerer.expect(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("OK")));
    ArchiveProgressDlg dialog;
    CompressParams job;
    job.sources = QStringList{source};
    job.baseFolder = folder.path();
    job.archivePath = QDir(shut).filePath(name);
    job.formatIndex = formatIndex;
    dialog.startCompress(job);
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(answerer.pendingSteps(), 0);
    QCOMPARE(answerer.seen().size(), asks ? 2 : 1);
    if (asks) {
        QCOMPARE(answerer.seen().first().title, QStringLiteral("Access denied"));
        QCOMPARE(sentence, "Error happened during attempt to open file:|" + job.archivePath + '\n');
    }
    QCOMPARE(answerer.seen().last().title, QStringLiteral("Error"));
    QCOMPARE(answerer.seen().last().text, QStringLiteral("Cannot create file ") + job.archivePath);
    QVERIFY(dialog.hasFailed());
    // A failed job leaves no temporary file either; hidden entries are listed too, so that one
    // with a leading dot would be noticed.
    QCOMPARE(QDir(shut).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(::access(QFile::encodeName(shut).constData(), W_OK) != 0);
}

void ArchiveProgressDlgTest::russian_data()
{
    QTest::addColumn<bool>("compress");
    QTest::addColumn<QString>("title");
    QTest::newRow("compress") << true << QString::fromUtf8("Сжатие x.7z");
    QTest::newRow("extract") << false << QString::fromUtf8("Извлечение a.7z");
}

void ArchiveProgressDlgTest::russian()
{
    QFETCH(bool, compress);
    QFETCH(QString, title);
    // A folder for this case alone, so neither the new archive nor the extracted file can meet one
    // that is already there and bring up a question.
    QTemporaryDir out;
    QVERIFY(out.isValid());
    // The translation is installed before the dialog is built, so its texts are Russian from the
    // start. The inner block destroys the dialog before the last line goes back to English for the
    // following cases.
    loadTranslation(96);
    {
        ArchiveProgressDlg dialog;
        dialog.setRunModal(false);
        // Keeps the dialog open after the job, so its texts can be read however fast the job is
        // and the final state of the buttons can be measured as well.
        dialog.findChild<QCheckBox *>(QStringLiteral("cbDontClose"))->setChecked(true);
        if (compress) {
            CompressParams job;
            job.sources = QStringList{source};
            job.archivePath = out.filePath(QStringLiteral("x.7z"));
            dialog.startCompress(job);
        } else {
            ExtractParams job;
            job.archivePath = folder.filePath(QStringLiteral("a.7z"));
            job.destination = out.path();
            dialog.startExtract(job);
        }
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), title);
        QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("pbIdle"))->text(),
                 QString::fromUtf8("Низкий приоритет"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lbElapsedText"))->text(),
                 QString::fromUtf8("Прошло:"));
        QCOMPARE(dialog.findChild<QCheckBox *>(QStringLiteral("cbDontClose"))->text(),
                 QString::fromUtf8("Не закрывать это окно после операции"));
        // A button narrower than its size hint would cut off its text, and translated texts can be
        // longer than the English ones. Hidden buttons are passed over, as the layout gives them
        // no current size.
        auto check = [&dialog] {
            for (QAbstractButton *button : dialog.findChildren<QAbstractButton *>()) {
                if (button->isVisible())
                    QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
            }
        };
        check();
        // The changed text marks the end of the job. The set of visible buttons and their widths
        // are different from then on, so they are measured a second time.
        QTRY_COMPARE_WITH_TIMEOUT(dialog.findChild<QPushButton *>(QStringLiteral("pbCancel"))->text(),
                                  QString::fromUtf8("Закрыть"), 10000);
        check();
    }
    loadTranslation(31);
}

QTEST_MAIN(ArchiveProgressDlgTest)
#include "tst_archiveprogressdlg.moc"
