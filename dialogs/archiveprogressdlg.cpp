/*
 * Carries one archive job from its start call to the closing of the window. startCompress and
 * startExtract create the worker on the shared progress record and meet in startWorker, which
 * hands it to the runner and then shows the dialog. From there a 300 ms timer turns the record
 * into label texts, while the worker's questions reach the handler methods through the runner.
 * Pause and cancel go the other way, as flags set in the same record. Until finished() has run,
 * done() refuses to close a started dialog and asks about interrupting instead.
 */
#include "archiveprogressdlg.h"

#include "appstate.h"
#include "conflictchoices.h"
#include "conflictdialog.h"
#include "filearchive.h"
#include "logwriter.h"
#include "passworddialog.h"
#include "pathutils.h"
#include "systemutils.h"
#include "ui_archiveprogressdlg.h"
#include "widgetutils.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>

// The priority class read here only gives the member a defined value; both start methods read it
// again just before their job.
ArchiveProgressDlg::ArchiveProgressDlg(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::ArchiveProgressDlg>()),
      savedPriorityClass(currentPriorityClass())
{
    ui->setupUi(this);
    connect(&refreshTimer, &QTimer::timeout, this, &ArchiveProgressDlg::refreshDialog);
    // Queued, so that the question opens from the event loop after the button press or done() call
    // that emitted the signal has returned, not nested inside it.
    connect(this, &ArchiveProgressDlg::closeProperly, this, &ArchiveProgressDlg::closeProperlyHandler,
            Qt::QueuedConnection);
    refreshTimer.setTimerType(Qt::PreciseTimer);
    refreshTimer.setInterval(300);
    // The state of the priority button lives in this property; on_pbIdle_pressed reads and flips
    // it.
    ui->pbIdle->setProperty("IS_IDLE", false);
    setAppWindowIcon(this);

    // showFigures writes all eight labels from this record at each refresh, so the form's own
    // texts must be in it before the first one.
    figures.elapsed = ui->lbElapsedValue->text();
    figures.remain = ui->lbRemainValue->text();
    figures.processed = ui->lbProcessedValue->text();
    figures.total = ui->lbTotalValue->text();
    figures.compressed = ui->lbCompressedValue->text();
    figures.expectedSize = ui->lbExpectedSize->text();
    figures.speed = ui->lbSpeedValue->text();
    figures.compressRate = ui->lbCompressRateValue->text();
}

// The runner cancels a job that still runs without blocking the GUI thread, which the worker may
// wait for in a question.
ArchiveProgressDlg::~ArchiveProgressDlg()
{
    // Set first: if finished() still runs during the stop, it must not accept or change buttons,
    // and closeProperlyHandler must open no new question.
    destroying = true;
    refreshTimer.stop();
    // closeProperlyHandler may still be inside the question's exec(). With an answer other than
    // Yes it reads no member of this dialog afterwards, which matters because the dialog is gone
    // by then.
    if (interruptQuestion)
        interruptQuestion->done(QMessageBox::No);
    if (runner.stop(true))
        resetFileDecisions();
    // Covers a dialog destroyed without passing through done(), which otherwise puts the priority
    // back.
    if (started && currentPriorityClass() != savedPriorityClass)
        setCurrentPriorityClass(savedPriorityClass);
    // Members are destroyed in reverse order of declaration: progressInfo, then runner, then
    // worker. Without this reset the worker would outlive the record whose address it was given.
    worker.reset();
}

// Read once, at the end of startWorker, so it has an effect only when set before the start call.
void ArchiveProgressDlg::setRunModal(bool modal)
{
    runModal = modal;
}

bool ArchiveProgressDlg::hasFailed() const
{
    // A start that was refused, or none at all, did not do the job.
    return !worker || worker->hasFailed();
}

const CProgressInfo &ArchiveProgressDlg::progressRecord() const
{
    return progressInfo;
}

QThread *ArchiveProgressDlg::jobThread()
{
    return runner.jobThread();
}

// Only folders can contain the archive, so plain files among the sources are passed over. With
// /data as a source and /data/out.zip as the archive, the job would meet the file it is writing.
// In silent mode the text is reported without a message box, which would wait for a click.
bool ArchiveProgressDlg::refusesSources(const CompressParams &job)
{
    for (const QString &source : job.sources) {
        if (QFileInfo(source).isDir() && isAncestorDirectory(source, job.archivePath)) {
            const QString text = tr("Adding itself or its parent directory to the archive is not allowed.");
            if (isSilentMode())
                reportUnattendedFailure(text);
            else
                QMessageBox::warning(this, tr("Error"), text, QMessageBox::Ok);
            return true;
        }
    }
    return false;
}

// A refused job returns before a worker exists, and hasFailed() then reports failure.
void ArchiveProgressDlg::startCompress(CompressParams job)
{
    if (refusesSources(job))
        return;
    savedPriorityClass = currentPriorityClass();
    worker = std::make_unique<FileArchive>(&progressInfo);
    worker->setCompressParams(job);
    compressJob = job;
    // startWorker tells the two kinds of job apart by the archive path in extractJob, so the job
    // that is not run is blanked.
    extractJob = ExtractParams();
    startWorker(tr("Compressing ") + QFileInfo(job.archivePath).fileName());
}

void ArchiveProgressDlg::startExtract(ExtractParams job)
{
    savedPriorityClass = currentPriorityClass();
    worker = std::make_unique<FileArchive>(&progressInfo);
    worker->setExtractParams(job);
    extractJob = job;
    compressJob = CompressParams();
    startWorker(tr("Extracting ") + QFileInfo(job.archivePath).fileName());
}

// The widgets are spread over two layouts. removeWidget does nothing for a widget its layout does
// not hold, so both calls can be made for each one; hide() is still needed, as leaving a layout
// does not make a widget invisible.
void ArchiveProgressDlg::showOnlyExtractionFigures()
{
    for (QWidget *widget :
         {static_cast<QWidget *>(ui->lbCompressedText), static_cast<QWidget *>(ui->lbCompressedValue),
          static_cast<QWidget *>(ui->lbProcessedText), static_cast<QWidget *>(ui->lbProcessedValue),
          static_cast<QWidget *>(ui->lbExpectedSizeText), static_cast<QWidget *>(ui->lbExpectedSize),
          static_cast<QWidget *>(ui->lbCompressRateText), static_cast<QWidget *>(ui->lbCompressRateValue),
          static_cast<QWidget *>(ui->lblOperation), static_cast<QWidget *>(ui->txtOperation2)}) {
        ui->verticalLayout->removeWidget(widget);
        ui->gridLayout->removeWidget(widget);
        widget->hide();
    }
    ui->gridLayout->removeWidget(ui->lbSpeedText);
    ui->gridLayout->removeWidget(ui->lbSpeedValue);
    ui->gridLayout->addWidget(ui->lbSpeedText, 1, 0);
    ui->gridLayout->addWidget(ui->lbSpeedValue, 1, 1);
}

// The runner needs the worker and the answers before startJob(), and the start is held until the
// window is up. Showing comes last because exec() returns only when the dialog has closed.
void ArchiveProgressDlg::startWorker(const QString &title)
{
    started = true;
    setWindowTitle(title);
    ui->txtOperation2->setStyleSheet(QStringLiteral("* { background-color: rgba(0, 0, 0, 0); }"));
    if (!extractJob.archivePath.isEmpty())
        showOnlyExtractionFigures();

    runner.setWorker(worker.get());
    runner.answerWith(ArchiveJobRunner::answersBy(
        this, &ArchiveProgressDlg::handleFileExists, &ArchiveProgressDlg::handleFileAccessDenied,
        &ArchiveProgressDlg::getPassword, &ArchiveProgressDlg::progressErrorHandler,
        &ArchiveProgressDlg::finished));
    // Released once the dialog is shown: the job's first questions and reports find it on screen.
    runner.holdStart();
    runner.startJob();
    // A dialog already on screen gets no show event from the calls below, so the start is released
    // here; shownOnce keeps showEvent from releasing it again.
    if (isVisible()) {
        shownOnce = true;
        runner.releaseStart();
    }
    progressInfo.elapsedMs = 0;
    lastRefreshMs = progressClockMs();
    // A range of 0 to 0 makes the bar a busy indicator, until showFigures has a maximum to set.
    ui->pgProgress->setRange(0, 0);
    refreshTimer.start();
    refreshDialog();
    adjustSize();
    if (runModal)
        exec();
    else
        show();
}

QString ArchiveProgressDlg::getOperationString(E_ArchiveOperation o)
{
    switch (o) {
    case ArchiveOperationCompressing:
        return tr("Compressing:");
    case ArchiveOperationScanning:
    case ArchiveOperationScanningUnused:
        return tr("Scanning:");
    case ArchiveOperationExtracting:
        return tr("Extracting:");
    default:
        return QString();
    }
}

void ArchiveProgressDlg::showFigures()
{
    ui->lbElapsedValue->setText(figures.elapsed);
    ui->lbRemainValue->setText(figures.remain);
    ui->lbProcessedValue->setText(figures.processed);
    ui->lbTotalValue->setText(figures.total);
    ui->lbCompressedValue->setText(figures.compressed);
    ui->lbExpectedSize->setText(figures.expectedSize);
    ui->lbSpeedValue->setText(figures.speed);
    ui->lbCompressRateValue->setText(figures.compressRate);
    if (ui->pgProgress->maximum() == 0 && figures.barMaximum != 0)
        ui->pgProgress->setRange(0, figures.barMaximum);
    ui->pgProgress->setValue(figures.barValue);
}

// Each call measures the step since the previous one, and the timer also runs during a pause.
// After a pause of ten seconds the next step is therefore about 300 ms, not ten seconds.
void ArchiveProgressDlg::refreshDialog()
{
    const ProgressSnapshot snapshot = ProgressSnapshot::of(progressInfo);
    ui->lblOperation->setText(getOperationString(snapshot.operation));
    setTextEditAutoHeight(ui->txtOperation2, QDir::toNativeSeparators(progressInfo.currentFile()));

    // The dialog's own monotonic clock: a change of the wall clock must not count as job time.
    const qint64 now = progressClockMs();
    const qint64 step = now - lastRefreshMs;
    lastRefreshMs = now;
    figures = nextProgressFigures(figures, snapshot, step, jobFinished || paused);
    // The record holds an int, which is full after about 24.8 days in milliseconds; the cap keeps
    // it from turning negative.
    progressInfo.elapsedMs = int(qMin<qint64>(figures.elapsedMs, std::numeric_limits<int>::max()));
    showFigures();
}

// finished() may relabel this button as Close, so what a press does depends on jobFinished.
void ArchiveProgressDlg::on_pbCancel_pressed()
{
    if (jobFinished)
        done(QDialog::Accepted);
    else
        emit closeProperly();
}

// exec() runs an event loop of its own, in which another close request can arrive; a non-null
// interruptQuestion keeps it from opening a second box. The job is not paused while the question
// is open.
void ArchiveProgressDlg::closeProperlyHandler()
{
    if (jobFinished || destroying || interruptQuestion)
        return;
    // The box is a child of this dialog and can be deleted with it during exec(). The QPointer is
    // then null, and the delete at the end does nothing.
    QPointer<QMessageBox> question = new QMessageBox(QMessageBox::Question, tr("Interrupt"),
                                                     tr("Are you sure you want to abort the operation?"),
                                                     QMessageBox::Yes | QMessageBox::No, this);
    question->setObjectName(QStringLiteral("InterruptQuestion"));
    question->button(QMessageBox::Yes)->setText(tr("Yes"));
    question->button(QMessageBox::No)->setText(tr("No"));
    question->setFixedSize(question->sizeHint());
    interruptQuestion = question;
    const int answer = question->exec();
    // The job may have ended meanwhile; the question then closed by itself and means nothing.
    if (answer == QMessageBox::Yes && !jobFinished)
        progressInfo.cancel = true;
    delete question;
}

// accept(), reject() and the window's close button all end up here in QDialog, so this one check
// covers them. The result of a refused call is dropped. A dialog that never started a job closes
// at once.
void ArchiveProgressDlg::done(int result)
{
    if (!jobFinished && started) {
        emit closeProperly();
        return;
    }
    if (started)
        setCurrentPriorityClass(savedPriorityClass);
    QDialog::done(result);
}

void ArchiveProgressDlg::holdJobStart()
{
    runner.holdStart();
}

void ArchiveProgressDlg::releaseJobStart()
{
    runner.releaseStart();
}

// A show before the job is started releases nothing, and neither does a later one, such as after
// hiding the window.
void ArchiveProgressDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!started || shownOnce)
        return;
    shownOnce = true;
    // After the show has gone through the event loop, when the window is up.
    QMetaObject::invokeMethod(
        this, [this] { runner.releaseStart(); }, Qt::QueuedConnection);
}

void ArchiveProgressDlg::on_pbPause_pressed()
{
    paused = !paused;
    ui->pbPause->setText(paused ? tr("Resume") : tr("Pause"));
    progressInfo.pause = paused;
}

// The text names what the next press does, not the current state. Switching back selects the
// normal class; the class found at the start returns only when the dialog closes.
void ArchiveProgressDlg::on_pbIdle_pressed()
{
    const bool idle = !ui->pbIdle->property("IS_IDLE").toBool();
    ui->pbIdle->setProperty("IS_IDLE", idle);
    ui->pbIdle->setText(idle ? tr("Normal priority") : tr("Low priority"));
    setCurrentPriorityClass(idle ? idlePriorityClass : normalPriorityClass);
}

// The last refresh runs before jobFinished is set, so that it is still computed as for a running
// job. jobFinished must be set before accept(), or done() would ask about interrupting instead of
// closing. The file decisions are cleared at the end, so that an answer for all does not reach the
// next job.
void ArchiveProgressDlg::finished()
{
    refreshDialog();
    jobFinished = closable = true;
    if (interruptQuestion)
        interruptQuestion->done(QMessageBox::No);
    // The worker asks nothing after it reported the end, so this wait cannot hold a question up.
    runner.finishThread(3000);
    if (!destroying) {
        if (ui->cbDontClose->isChecked()) {
            ui->pbIdle->hide();
            ui->pbPause->hide();
            ui->pbCancel->setText(tr("Close"));
        } else {
            accept();
        }
    }
    resetFileDecisions();
}

// The worker gets its answer through the two references; the password is cleared first, so a
// cancelled dialog leaves no earlier text in it.
void ArchiveProgressDlg::getPassword(QString &password, bool &doCancel)
{
    password.clear();
    PasswordDialog dialog(this);
    doCancel = dialog.exec() != QDialog::Accepted;
    if (!doCancel)
        password = dialog.password();
}

// Nothing is returned here: the button pressed leaves its answer in ConflictChoices.
void ArchiveProgressDlg::handleFileExists(QString filePath, QDateTime modifiedTime)
{
    ConflictDialog dialog(this);
    dialog.setFileExists(filePath, modifiedTime);
    // A question closed without an answer must never replace the existing file.
    if (dialog.exec() != QDialog::Accepted)
        ConflictChoices::cancel.set(true, true);
}

void ArchiveProgressDlg::handleFileAccessDenied(QString filePath)
{
    ConflictDialog dialog(this);
    dialog.setAccessDenied(filePath, false, false);
    if (dialog.exec() != QDialog::Accepted)
        ConflictChoices::cancel.set(true, true);
}

void ArchiveProgressDlg::progressErrorHandler(QString errorMessage)
{
    QMessageBox::warning(this, tr("Error"), errorMessage, QMessageBox::Ok);
}
