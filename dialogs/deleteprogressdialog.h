#pragma once

#include "deleteprogress.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QThread>

#include <memory>

class FileDeleter;
class QMessageBox;
class QShowEvent;
class QTimer;

namespace Ui {
class DeleteProgressDialog;
}

// Deletes a list of files and folders, for good or into the trash, in a worker thread of its own,
// and shows how far it has got. The work starts when the dialog is first shown; the caller runs it
// modally. Access questions are asked with the conflict dialog; closing while the work runs asks
// whether to interrupt it, and the dialog closes only after the worker has ended.
class DeleteProgressDialog : public QDialog
{
    Q_OBJECT

public:
    DeleteProgressDialog(const QStringList &paths, bool toRecycleBin, QWidget *parent = nullptr);
    // Work still running is cancelled and waited for, its questions answered as cancelled.
    ~DeleteProgressDialog() override;

    // While the worker runs, closing asks whether to interrupt it instead.
    void done(int result) override;

    // The record shared with the worker, and the worker's thread; for the tests.
    const DeleteProgress &progressRecord() const;
    QThread *workerThread();

signals:
    void closeProperly();

private slots:
    void refreshDialog();
    void closeProperlyHandler();
    void handleFileAccessDenied(QString path);
    void onDeleterFinished();
    void on_pbCancel_clicked();
    void on_DeleteProgressDialog_rejected();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void start();

    std::unique_ptr<Ui::DeleteProgressDialog> ui;
    const QStringList paths;
    const bool toRecycleBin;
    DeleteProgress progress;
    FileDeleter *deleter;
    QThread thread;
    QTimer *refreshTimer;
    bool started = false;
    bool finishedFlag = false;
    bool closing = false;
    bool destroying = false;
    QPointer<QMessageBox> interruptQuestion;
};
