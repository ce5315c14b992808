#include "deleteprogressdialog.h"

#include "conflictchoices.h"
#include "conflictdialog.h"
#include "filedeleter.h"
#include "filedeleterfactory.h"
#include "ui_deleteprogressdialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

DeleteProgressDialog::DeleteProgressDialog(const QStringList &paths, bool toRecycleBin, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::DeleteProgressDialog>()), paths(paths),
      toRecycleBin(toRecycleBin), deleter(createFileDeleter(paths, toRecycleBin, &progress)),
      refreshTimer(new QTimer(this))
{
    // The one dialog that keeps the default window icon and title-bar buttons.
    ui->setupUi(this);
    setFixedSize(size());
    setWindowTitle(tr("Deleting..."));
    refreshTimer->setObjectName(QStringLiteral("refreshTimer"));
    refreshTimer->setTimerType(Qt::PreciseTimer);
}

// The thread is never destroyed while it runs: the worker may wait in a question that only this
// thread can answer, so the job is cancelled, arriving questions are answered as cancelled, and
// events are served until the thread has ended.
DeleteProgressDialog::~DeleteProgressDialog()
{
    destroying = true;
    refreshTimer->stop();
    if (interruptQuestion)
        interruptQuestion->done(QMessageBox::No);
    if (thread.isRunning()) {
        if (!finishedFlag) {
            progress.cancel = true;
            ConflictChoices::cancel.set(true, true);
        }
        thread.quit();
        while (!thread.wait(10)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            thread.quit();
        }
    }
    delete deleter;
    resetFileDecisions();
}

const DeleteProgress &DeleteProgressDialog::progressRecord() const
{
    return progress;
}

QThread *DeleteProgressDialog::workerThread()
{
    return &thread;
}

// Show events come again after a minimise and restore; the work starts once.
void DeleteProgressDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!started)
        start();
}

void DeleteProgressDialog::start()
{
    started = true;
    ui->pgProgress->setRange(0, 100);
    connect(refreshTimer, &QTimer::timeout, this, &DeleteProgressDialog::refreshDialog);
    connect(this, &DeleteProgressDialog::closeProperly, this, &DeleteProgressDialog::closeProperlyHandler,
            Qt::QueuedConnection);
    deleter->moveToThread(&thread);
    connect(deleter, &FileDeleter::finished, this, &DeleteProgressDialog::onDeleterFinished,
            Qt::QueuedConnection);
    connect(deleter, &FileDeleter::cannotAccessFile, this, &DeleteProgressDialog::handleFileAccessDenied,
            Qt::BlockingQueuedConnection);
    connect(&thread, &QThread::started, deleter, &FileDeleter::deletePaths);
    thread.start(QThread::InheritPriority);
    refreshTimer->start(300);
    refreshDialog();
}

void DeleteProgressDialog::refreshDialog()
{
    const int handled = progress.count;
    const int total = paths.size();
    ui->lbFilesDeleted->setText(tr("Deleting...") + QLatin1Char(' ') + QString::number(handled) +
                                QLatin1Char('/') + QString::number(total));
    // Nothing to delete is all done.
    ui->pgProgress->setValue(total > 0 ? int(qint64(handled) * 100 / total) : 100);
    ui->lbCurrentFile->setText(QDir::toNativeSeparators(progress.currentPath()));
}

void DeleteProgressDialog::on_pbCancel_clicked()
{
    if (!closing)
        emit closeProperly();
}

void DeleteProgressDialog::on_DeleteProgressDialog_rejected()
{
    closing = true;
}

void DeleteProgressDialog::closeProperlyHandler()
{
    if (finishedFlag) {
        accept();
        return;
    }
    if (destroying || interruptQuestion)
        return;
    QPointer<QMessageBox> question = new QMessageBox(QMessageBox::Question, tr("Interrupt"),
                                                     tr("Are you sure you want to abort the operation?"),
                                                     QMessageBox::Yes | QMessageBox::No, this);
    question->setObjectName(QStringLiteral("InterruptQuestion"));
    question->button(QMessageBox::Yes)->setText(tr("Yes"));
    question->button(QMessageBox::No)->setText(tr("No"));
    interruptQuestion = question;
    const int answer = question->exec();
    // The work may have ended meanwhile; the question then closed by itself and means nothing.
    if (answer == QMessageBox::Yes && !finishedFlag)
        progress.cancel = true;
    delete question;
}

void DeleteProgressDialog::done(int result)
{
    if (started && !finishedFlag) {
        emit closeProperly();
        return;
    }
    QDialog::done(result);
}

void DeleteProgressDialog::handleFileAccessDenied(QString path)
{
    if (destroying) {
        ConflictChoices::cancel.set(true, true);
        return;
    }
    ConflictDialog dialog(this);
    dialog.setAccessDenied(path, false, true);
    // A question closed without an answer ends the job.
    if (dialog.exec() != QDialog::Accepted)
        ConflictChoices::cancel.set(true, true);
}

void DeleteProgressDialog::onDeleterFinished()
{
    finishedFlag = true;
    refreshDialog();
    if (interruptQuestion)
        interruptQuestion->done(QMessageBox::No);
    // The worker asks nothing after it reported the end, so this wait cannot hold a question up.
    thread.quit();
    thread.wait(3000);
    refreshTimer->stop();
    if (!destroying) {
        if (ui->cbDontClose->isChecked())
            ui->pbCancel->setText(tr("Close"));
        else
            accept();
    }
    resetFileDecisions();
}
