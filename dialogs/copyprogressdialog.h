#pragma once

#include "qtfilecopier.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>

#include <memory>

class ConflictDialog;

namespace Ui {
class CopyProgressDialog;
}

// Copies or moves a list of files and folders into one folder, one source after another, and shows
// the figures. Every engine error that needs a decision becomes a question, and the answer the engine
// call that goes on. Created on the heap and run modally; it deletes itself when it closes.
class CopyProgressDialog : public QDialog
{
    Q_OBJECT

public:
    CopyProgressDialog(const QStringList &sources, const QString &destination, QWidget *parent = nullptr,
                       bool move = false);
    // Cancels what the engine still has, and resets the file decisions (which ends the administrator
    // program).
    ~CopyProgressDialog() override;

public slots:
    void copyCompleted(bool error);
    void dataTransferProgress(int id, qint64 bytes);
    void error(int id, QtFileCopier::Error error, bool stopped);
    void finished(int id, bool error);
    void fileCopyStarted(int id);
    // Counts the sources and starts the first; runs once, after the dialog was first shown.
    void transfer();

private slots:
    void on_pbCancel_clicked();
    void on_CopyProgressDialog_rejected();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showErrorMessageAndClose(QtFileCopier::Error error);
    void processUserChoise(ConflictDialog *dialog, int id);
    // Runs a question; one closed without a button means cancel.
    void ask(ConflictDialog &dialog);
    void countSources();
    void countFolder(const QString &folder);
    void startNextSource();
    // The copy that a move made, when its source cannot be removed and the user gives up on that.
    void removeMovedCopy(int id);
    // Ends the engine's work, also a worker that waits for a decision.
    void abandon();
    void showCount();

    QStringList sources;
    // A child of the dialog, so that its signals can be watched.
    QtFileCopier copier;
    QString destination;
    qint64 startMs = 0;
    qint64 lastUpdateMs = 0;
    qint64 totalBytes = 0;
    qint64 doneBytes = 0;
    qint32 totalCount = 0;
    qint32 processedCount = 0;
    bool move;
    std::unique_ptr<Ui::CopyProgressDialog> ui;
    qint32 lastErrorId = -1;
    bool cancelled = false;
    qint64 previousTransferred = 0;

    bool destinationMissing = false;
    bool transferStarted = false;
    bool completed = false;
    // Paces the serving of the window while the sources are counted.
    QElapsedTimer countClock;
};
