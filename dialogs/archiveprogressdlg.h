#pragma once

#include "archivejobrunner.h"
#include "compressparams.h"
#include "cprogressinfo.h"
#include "extractparams.h"
#include "progressfigures.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <memory>

class FileArchive;
class QMessageBox;

namespace Ui {
class ArchiveProgressDlg;
}

// Runs one archive job in a worker thread of its own and shows its progress; answers the worker's
// questions (password, existing target, denied access) and closes when the job has ended, unless
// the user asked to keep it open. Not reused for a second job.
class ArchiveProgressDlg : public QDialog
{
    Q_OBJECT

public:
    explicit ArchiveProgressDlg(QWidget *parent = nullptr);
    // A job still running is cancelled, and its thread is waited for while the questions it may
    // still ask are answered as cancelled.
    ~ArchiveProgressDlg() override;

    // Modal (the default): the start returns when the dialog has closed.
    void setRunModal(bool modal);
    void startCompress(CompressParams job);
    void startExtract(ExtractParams job);
    // The job failed, was cancelled, or was never started.
    bool hasFailed() const;

    // While the job runs, closing asks whether to interrupt it.
    void done(int result) override;

    // The job begins once the dialog is on screen. A caller that must set something the job meets at
    // its first step (a test pressing pause) holds it longer, before the start, and releases it.
    void holdJobStart();
    void releaseJobStart();

    // The record shared with the worker, and the worker's thread; for the tests.
    const CProgressInfo &progressRecord() const;
    QThread *jobThread();

signals:
    void closeProperly();

public slots:
    void on_pbCancel_pressed();
    void finished();
    QString getOperationString(E_ArchiveOperation o);
    void refreshDialog();
    void closeProperlyHandler();
    void on_pbIdle_pressed();
    void on_pbPause_pressed();
    void handleFileAccessDenied(QString filePath);
    void handleFileExists(QString filePath, QDateTime modifiedTime);
    void progressErrorHandler(QString errorMessage);
    void getPassword(QString &password, bool &doCancel);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The archive is to be written into a folder that is one of the sources.
    bool refusesSources(const CompressParams &job);
    void startWorker(const QString &title);
    void showOnlyExtractionFigures();
    void showFigures();

    std::unique_ptr<Ui::ArchiveProgressDlg> ui;
    ExtractParams extractJob;
    CompressParams compressJob;
    QTimer refreshTimer;
    std::unique_ptr<FileArchive> worker;
    // Owns the worker's thread.
    ArchiveJobRunner runner;
    CProgressInfo progressInfo;
    bool jobFinished = false;
    bool closable = false;
    bool paused = false;
    int savedPriorityClass;
    bool runModal = true;

    ProgressFigures figures;
    qint64 lastRefreshMs = 0;
    bool started = false;
    bool shownOnce = false;
    bool destroying = false;
    QPointer<QMessageBox> interruptQuestion;
};
