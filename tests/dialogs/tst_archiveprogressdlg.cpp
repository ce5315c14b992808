#include "appstate.h"
#include "archiveprogressdlg.h"
#include "conflictchoices.h"
#include "modalanswerer.h"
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
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <atomic>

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
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // Fields after the command name in parentheses: state is field 3, nice field 19.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        values.append(fields.value(16).toInt());
    }
    return values;
}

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
    void dontClose();
    void lowPriority();
    void destroyRunning_data();
    void destroyRunning();
    void questions_data();
    void questions();
    void passwordQuestion_data();
    void passwordQuestion();
    void errorBox();
    void russian();

private:
    QTemporaryDir folder;
    QString source;
};

void ArchiveProgressDlgTest::initTestCase()
{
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
    pack.setWorkingDirectory(staging.path());
    pack.start(QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-t7z"),
                                      folder.filePath(QStringLiteral("a.7z")), QStringLiteral("inner.txt")});
    QVERIFY(pack.waitForFinished(20000));
    QCOMPARE(pack.exitCode(), 0);
}

void ArchiveProgressDlgTest::cleanup()
{
    // Each case starts without what an earlier one extracted or packed, so no job meets an existing file.
    QFile::remove(folder.filePath(QStringLiteral("inner.txt")));
    QFile::remove(folder.filePath(QStringLiteral("x.7z")));
    setSilentMode(false);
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
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Unpacking"));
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
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 10000);
    QVERIFY(dialog.jobThread()->isFinished());
}

void ArchiveProgressDlgTest::extractionLayout()
{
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
        grid->getItemPosition(grid->indexOf(dialog.findChild<QWidget *>(QStringLiteral("lbSpeedText"))), &row,
                              &column, &rowSpan, &columnSpan);
        QCOMPARE(QPoint(row, column), QPoint(1, 0));
        grid->getItemPosition(grid->indexOf(dialog.findChild<QWidget *>(QStringLiteral("lbSpeedValue"))),
                              &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(QPoint(row, column), QPoint(1, 1));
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
        for (const char *shown : {"lbCompressedValue", "lbProcessedValue", "lbExpectedSize",
                                  "lbCompressRateValue", "lblOperation", "txtOperation2"})
            QVERIFY2(names.contains(QLatin1String(shown)), shown);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 10000);
    }
}

void ArchiveProgressDlgTest::refusal_data()
{
    QTest::addColumn<QString>("sourceFolder");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<bool>("refused");
    QTest::newRow("its own folder") << "D"
                                    << "D/a.7z" << true;
    QTest::newRow("a parent folder") << "D"
                                     << "D/E/a.7z" << true;
    QTest::newRow("the folder beside") << "D2"
                                       << "D/a.7z" << false;
    QTest::newRow("other case") << "Data"
                                << "data/a.7z" << false;
}

void ArchiveProgressDlgTest::refusal()
{
    QFETCH(QString, sourceFolder);
    QFETCH(QString, archive);
    QFETCH(bool, refused);
    for (const char *made : {"D/E", "D2", "Data", "data"})
        QVERIFY(QDir(folder.path()).mkpath(QLatin1String(made)));

    ModalAnswerer answerer;
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    if (refused)
        answerer.expect(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("OK")));
    ArchiveProgressDlg dialog;
    CompressParams job;
    job.sources = QStringList{source, folder.filePath(sourceFolder)};
    job.archivePath = folder.filePath(archive);
    QFile::remove(job.archivePath);
    dialog.startCompress(job);
    QVERIFY(answerer.waitForSteps());
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(dialog.hasFailed(), refused);
    QCOMPARE(QFileInfo::exists(job.archivePath), !refused);
    if (refused) {
        QCOMPARE(answerer.seen().value(0).title, QStringLiteral("Error"));
        QCOMPARE(answerer.seen().value(0).text,
                 QStringLiteral("Adding itself or its parent directory to the archive is not allowed."));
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
    setSilentMode(true);
    ModalAnswerer answerer;
    ArchiveProgressDlg dialog;
    CompressParams job;
    job.sources = QStringList{folder.filePath(QStringLiteral("D"))};
    job.archivePath = folder.filePath(QStringLiteral("D/a.7z"));
    dialog.startCompress(job);
    QTest::qWait(50);
    QCOMPARE(answerer.seen().size(), 0);
    QVERIFY(dialog.hasFailed());
    QVERIFY(!dialog.jobThread()->isRunning() && !dialog.jobThread()->isFinished());
}

void ArchiveProgressDlgTest::notStarted()
{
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
    dialog.startExtract(job);
    auto *pause = dialog.findChild<QPushButton *>(QStringLiteral("pbPause"));
    auto *passed = dialog.findChild<QLabel *>(QStringLiteral("lbElapsedValue"));
    pause->click();
    QCOMPARE(pause->text(), QStringLiteral("Resume"));
    QVERIFY(dialog.progressRecord().pause);
    const QString passedBefore = passed->text();
    const int elapsedBefore = dialog.progressRecord().elapsedMs;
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
    bool questionLeftOpen = false;
    if (answer.isEmpty())
        // Seen, never answered.
        answerer.expect(
            QStringLiteral("InterruptQuestion"), [](QWidget *) {},
            [&questionLeftOpen] {
                questionLeftOpen = true;
                return false;
            });
    else
        answerer.expect(QStringLiteral("InterruptQuestion"), ModalAnswerer::clickText(answer));
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));

    ExtractParams job;
    job.archivePath = folder.filePath(QStringLiteral("a.7z"));
    job.destination = folder.path();
    dialog.startExtract(job);
    // Modal: the start returned, so the dialog has closed.
    QVERIFY(!dialog.isVisible());
    QVERIFY(dialog.jobThread()->isFinished());
    if (!askedWhileRunning)
        QSKIP("the job ended before the question could be asked");
    const QList<ModalAnswerer::Seen> seen = answerer.seen();
    if (answer.isEmpty()) {
        QVERIFY(questionLeftOpen);
        QCOMPARE(dialog.progressRecord().cancel.load(), false);
        QVERIFY(dialog.findChildren<QMessageBox *>().isEmpty());
        return;
    }
    QVERIFY(seen.size() >= 2);
    QCOMPARE(seen.at(1).title, QStringLiteral("Interrupt"));
    QCOMPARE(seen.at(1).text, QStringLiteral("Are you sure you want to abort the operation?"));
    QCOMPARE(dialog.progressRecord().cancel.load(), answer == QLatin1String("Yes"));
    // "No" lets the job run on to its end; "Yes" ends it as failed.
    QCOMPARE(dialog.hasFailed(), answer == QLatin1String("Yes"));
}

void ArchiveProgressDlgTest::dontClose()
{
    ArchiveProgressDlg dialog;
    dialog.setRunModal(false);
    dialog.findChild<QCheckBox *>(QStringLiteral("cbDontClose"))->setChecked(true);
    ExtractParams job;
    job.archivePath = folder.filePath(QStringLiteral("a.7z"));
    job.destination = folder.path();
    dialog.startExtract(job);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.jobThread()->isFinished(), 10000);
    auto *cancel = dialog.findChild<QPushButton *>(QStringLiteral("pbCancel"));
    QTRY_COMPARE(cancel->text(), QStringLiteral("Close"));
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("pbIdle"))->isVisible());
    QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("pbPause"))->isVisible());
    QVERIFY(cancel->isVisible());
    QTest::qWait(400);
    QVERIFY(dialog.isVisible());
    cancel->click();
    QVERIFY(!dialog.isVisible());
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
    dialog.startExtract(job);
    auto *idle = dialog.findChild<QPushButton *>(QStringLiteral("pbIdle"));
    idle->click();
    const bool workerAlive = dialog.jobThread()->isRunning();
    const QList<int> during = threadNiceValues();
    QCOMPARE(idle->text(), QStringLiteral("Normal priority"));
    QCOMPARE(idle->property("IS_IDLE").toBool(), true);
    QCOMPARE(currentPriorityClass(), idlePriorityClass);
    if (workerAlive) {
        // The worker is one of them.
        QVERIFY(during.size() >= 2);
    }
    QCOMPARE(during, QVector<int>(during.size(), 19).toList());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 10000);
    QCOMPARE(currentPriorityClass(), normalPriorityClass);
    const QList<int> after = threadNiceValues();
    QCOMPARE(after, QVector<int>(after.size(), 0).toList());
    if (!workerAlive)
        QSKIP("the job ended before the priority changed");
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
    auto dialog = std::make_unique<ArchiveProgressDlg>();
    dialog->setRunModal(false);
    CompressParams job;
    job.sources = QStringList{source};
    job.archivePath = folder.filePath(QStringLiteral("x.7z"));
    dialog->startCompress(job);
    if (paused)
        dialog->findChild<QPushButton *>(QStringLiteral("pbPause"))->click();
    QThread *thread = dialog->jobThread();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    connect(
        thread, &QThread::finished, thread, [ended] { *ended = true; }, Qt::DirectConnection);
    const bool wasRunning = thread->isRunning();
    dialog.reset();
    QVERIFY(*ended);
    if (!wasRunning)
        QSKIP("the job ended before the dialog was destroyed");
}

// The question slots as the worker's blocking connections call them; the road from a running job
// comes with the jobs.
void ArchiveProgressDlgTest::questions_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("pair");
    QTest::addColumn<bool>("forAll");
    QTest::newRow("exists, Skip") << true << "Skip" << int(ConflictChoices::Skip) << false;
    QTest::newRow("exists, Replace All") << true << "Replace All" << int(ConflictChoices::Replace) << true;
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
    dialog.progressErrorHandler(QStringLiteral("Cannot open file x"));
    QVERIFY(answerer.failures().isEmpty());
    QCOMPARE(answerer.seen().value(0).title + "|" + answerer.seen().value(0).text,
             QStringLiteral("Error|Cannot open file x"));
}

void ArchiveProgressDlgTest::russian()
{
    loadTranslation(96);
    {
        ArchiveProgressDlg dialog;
        dialog.setRunModal(false);
        dialog.findChild<QCheckBox *>(QStringLiteral("cbDontClose"))->setChecked(true);
        CompressParams job;
        job.sources = QStringList{source};
        job.archivePath = folder.filePath(QStringLiteral("x.7z"));
        dialog.startCompress(job);
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QString::fromUtf8("Сжатие x.7z"));
        QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("pbIdle"))->text(),
                 QString::fromUtf8("Низкий приоритет"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lbElapsedText"))->text(),
                 QString::fromUtf8("Прошло:"));
        auto check = [&dialog] {
            for (QAbstractButton *button : dialog.findChildren<QAbstractButton *>()) {
                if (button->isVisible())
                    QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
            }
        };
        check();
        QTRY_COMPARE_WITH_TIMEOUT(dialog.findChild<QPushButton *>(QStringLiteral("pbCancel"))->text(),
                                  QString::fromUtf8("Закрыть"), 10000);
        check();
    }
    loadTranslation(31);
}

QTEST_MAIN(ArchiveProgressDlgTest)
#include "tst_archiveprogressdlg.moc"
