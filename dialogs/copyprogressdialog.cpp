/*
 * Copies or moves a list of sources into one folder, with QtFileCopier doing the work. The first
 * show schedules transfer(), which counts entries and bytes and queues the first source; each time
 * the copier is done, copyCompleted queues the next, until the list is empty. An error on which
 * the copier stops arrives in error(), which answers from a standing choice or asks the user; the
 * waiting worker goes on only after an answer such as skip, retry or overwrite. Once cancelled is
 * set, no further source is queued and no question is asked.
 */
#include "copyprogressdialog.h"

#include "appstate.h"
#include "conflictchoices.h"
#include "conflictdialog.h"
#include "directorylisting.h"
#include "elevatedfileops.h"
#include "networkpaths.h"
#include "progressfigures.h"
#include "settings.h"
#include "ui_copyprogressdialog.h"
#include "widgetutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

#include <iterator>

#include <sys/stat.h>

namespace {

// The engine's error codes, by number.
const char *const errorTexts[] = {
    QT_TRANSLATE_NOOP("CopyProgressDialog", "No error."),
    QT_TRANSLATE_NOOP("CopyProgressDialog", "Source does not exist."),
    QT_TRANSLATE_NOOP("CopyProgressDialog", "Destination already exists.."),
    QT_TRANSLATE_NOOP("CopyProgressDialog", "Source directory omitted."),
    QT_TRANSLATE_NOOP("CopyProgressDialog", "Source file omitted."),
    QT_TRANSLATE_NOOP("CopyProgressDialog", "Path to destination does not exist."),
    QT_TRANSLATE_NOOP("CopyProgressDialog", "Cannot create destination directory."),
    QT_TRANSLATE_NOOP("CopyProgressDialog", "Cannot open source file."),
    QT_TRANSLATE_NOOP("CopyProgressDialog", "Cannot open destination file."),
    QT_TRANSLATE_NOOP("CopyProgressDialog", "Cannot remove destination file."),
    QT_TRANSLATE_NOOP("CopyProgressDialog", "Cannot create symbolic link."),
    QT_TRANSLATE_NOOP("CopyProgressDialog", "Cannot read source file."),
    QT_TRANSLATE_NOOP("CopyProgressDialog", "Cannot write destination file."),
    QT_TRANSLATE_NOOP("CopyProgressDialog", "Cannot remove source."),
    QT_TRANSLATE_NOOP("CopyProgressDialog", "Canceled."),
};

// The screen shows new figures at most this often.
constexpr qint64 redrawIntervalMs = 500;
// While the sources are counted, the window is served at least this often.
constexpr qint64 countPumpIntervalMs = 10;
constexpr qint64 secondsPerDay = 24 * 3600;

// Describes a link itself, not its target. When it returns false, info holds nothing usable.
bool lstatPath(const QString &path, struct stat &info)
{
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// A link to a folder is not a folder here, so startNextSource hands it over as a single item and
// not as a tree.
bool isFolder(const QString &path)
{
    struct stat info;
    return lstatPath(path, info) && S_ISDIR(info.st_mode);
}

// A time of day, as a clock shows a duration: past a day it wraps.
QString clockText(qint64 seconds)
{
    // 90061 seconds are one day, one hour, one minute and one second; the remainder 3661 shows as
    // 01:01:01. A negative duration shows as 00:00:00.
    seconds = qMax<qint64>(0, seconds) % secondsPerDay;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

CopyProgressDialog::CopyProgressDialog(const QStringList &sources, const QString &destination,
                                       QWidget *parent, bool move)
    : QDialog(parent), sources(sources), copier(this), destination(destination), move(move),
      ui(std::make_unique<Ui::CopyProgressDialog>())
{
    struct stat info;
    // A server path that cannot be reached yet gets one attempt to connect. It must come before
    // the folder check at the end of the constructor, which alone decides whether the destination
    // is there.
    if (!lstatPath(destination, info) && destination.startsWith(QLatin1Char('\\')))
        connectNetworkServer(destination);

    ui->setupUi(this);
    setFixedSize(size());
    if (move)
        setWindowTitle(tr("Moving..."));
    for (QLabel *value : {ui->lbElapsedValue, ui->lbRemainValue, ui->lbSpeedValue, ui->lbTotalValue,
                          ui->lbCountValue, ui->lbProcessedValue})
        value->setContentsMargins(0, 0, 20, 0);

    // The copier reports more often than the window redraws; dataTransferProgress drops the
    // reports that come too early.
    copier.setProgressInterval(100);
    connect(&copier, &QtFileCopier::done, this, &CopyProgressDialog::copyCompleted);
    connect(&copier, &QtFileCopier::dataTransferProgress, this, &CopyProgressDialog::dataTransferProgress);
    connect(&copier, &QtFileCopier::error, this, &CopyProgressDialog::error);
    connect(&copier, &QtFileCopier::finished, this, qOverload<int, bool>(&CopyProgressDialog::finished));
    connect(&copier, &QtFileCopier::started, this, &CopyProgressDialog::fileCopyStarted);
    // Shown as a busy bar until dataTransferProgress draws its first figures.
    ui->pgProgress->setRange(0, 0);
    setAppWindowIcon(this);
    // The dialog deletes itself on closing, so it has to be created with new, and a caller must
    // not rely on its pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    // Nothing can be copied into a folder that is not there: said once, and the dialog then ends as
    // soon as it is shown.
    if (!(::stat(QFile::encodeName(destination).constData(), &info) == 0 && S_ISDIR(info.st_mode))) {
        // stat() follows links, so a link to a folder is accepted as a destination. The message
        // below cannot close a dialog that is not visible yet; showEvent reads this flag and does
        // it.
        destinationMissing = true;
        showErrorMessageAndClose(QtFileCopier::PathToDestinationDoesNotExist);
    }
}

// The decisions are shared beyond this dialog; clearing them keeps an answer for all from reaching
// the next operation.
CopyProgressDialog::~CopyProgressDialog()
{
    copier.cancelAll();
    resetFileDecisions();
}

// Only the first show starts anything; a later one must not begin a second transfer. The zero
// timers let the show finish before the dialog is closed or the counting begins.
void CopyProgressDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (transferStarted)
        return;
    transferStarted = true;
    if (destinationMissing)
        QTimer::singleShot(0, this, &QDialog::reject);
    else
        QTimer::singleShot(0, this, &CopyProgressDialog::transfer);
}

void CopyProgressDialog::transfer()
{
    // Taken before the count, so the elapsed time and the average speed include the time spent
    // counting.
    startMs = progressClockMs();
    countSources();
    // countSources serves the event loop, so a cancel may have arrived during the count.
    if (cancelled)
        return;
    ui->lbTotalValue->setText(progressSizeText(quint64(totalBytes)));
    showCount();
    // With nothing queued the copier would not report an end, so the completion is called
    // directly.
    if (sources.isEmpty()) {
        copyCompleted(false);
        return;
    }
    startNextSource();
}

// The count takes what the engine will queue: the folder itself, every entry below it, hidden ones
// included, links as entries of 0 bytes (never followed) and folders at 0 bytes.
void CopyProgressDialog::countSources()
{
    countClock.start();
    QCoreApplication::processEvents();
    for (const QString &source : qAsConst(sources)) {
        if (cancelled)
            return;
        struct stat info;
        if (lstatPath(source, info) && S_ISDIR(info.st_mode)) {
            countFolder(source);
        } else {
            ++totalCount;
            if (S_ISREG(info.st_mode))
                totalBytes += info.st_size;
        }
    }
}

// Calls itself for each subfolder. The clock is a member shared by all levels, so the interval
// also holds across many small folders.
void CopyProgressDialog::countFolder(const QString &folder)
{
    ++totalCount;
    QVector<DirectoryEntry> entries;
    listDirectory(folder, entries, true);
    for (const DirectoryEntry &entry : qAsConst(entries)) {
        if (countClock.elapsed() >= countPumpIntervalMs) {
            QCoreApplication::processEvents();
            countClock.restart();
        }
        // The events just served may have set this; each level checks it at its next entry, so the
        // whole recursion unwinds.
        if (cancelled)
            return;
        if (entry.isDirectory()) {
            countFolder(joinPath(folder, entry.name));
        } else {
            ++totalCount;
            totalBytes += entry.size;
        }
    }
}

// The source leaves the list as it is queued, so an empty list in copyCompleted means the last one
// has been handed over. The folder calls return a list, empty when nothing was queued, and the
// file calls return a negative number for the same.
void CopyProgressDialog::startNextSource()
{
    if (cancelled || sources.isEmpty())
        return;
    const QString source = sources.takeFirst();
    bool queued;
    if (isFolder(source))
        queued =
            !(move ? copier.moveDirectory(source, destination) : copier.copyDirectory(source, destination))
                 .isEmpty();
    else
        queued = (move ? copier.move(source, destination) : copier.copy(source, destination)) >= 0;
    // Nothing that can come to an end was queued: the source has gone meanwhile.
    if (!queued)
        showErrorMessageAndClose(QtFileCopier::SourceDoesNotExist);
}

void CopyProgressDialog::fileCopyStarted(int id)
{
    ui->lbCurrentFile->setText(QDir::toNativeSeparators(copier.sourceFilePath(id)));
}

// bytes counts only the current file, so the finished ones are added from doneBytes. The speed
// shown is the average since the start, while the remaining time uses the last interval. With
// 30000000 bytes done, 20000000 at the last redraw 500 ms ago and 130000000 in total, the current
// speed is 20000000 per second and 00:00:05 remains.
void CopyProgressDialog::dataTransferProgress(int id, qint64 bytes)
{
    Q_UNUSED(id);
    const qint64 elapsed = progressClockMs() - startMs;
    const qint64 sinceUpdate = elapsed - lastUpdateMs;
    // Besides limiting the redraws, this keeps the divisor below at 500 or more.
    // previousTransferred is updated only on a redraw too, so bytes and time cover the same
    // interval.
    if (sinceUpdate < redrawIntervalMs)
        return;
    lastUpdateMs = elapsed;
    if (ui->pgProgress->maximum() == 0)
        ui->pgProgress->setRange(0, 100);
    const qint64 transferred = doneBytes + bytes;
    const qint64 currentSpeed = (transferred - previousTransferred) * 1000 / sinceUpdate;
    const qint64 averageSpeed = elapsed > 0 ? transferred * 1000 / elapsed : 0;
    QString speed = progressSizeText(quint64(qMax<qint64>(0, averageSpeed))) + tr("/s");
    ui->lbSpeedValue->setText(speed);
    // In 64 bits: a tiny speed gives more seconds than an int holds.
    if (currentSpeed > 0)
        ui->lbRemainValue->setText(clockText((totalBytes - transferred) / currentSpeed));
    ui->lbProcessedValue->setText(progressSizeText(quint64(qMax<qint64>(0, transferred))));
    // Sources made only of empty files total 0 bytes and would divide by zero. The bounds hold the
    // bar at 100 when a file has grown since the count.
    if (totalBytes > 0)
        ui->pgProgress->setValue(int(qBound<qint64>(0, transferred * 100 / totalBytes, 100)));
    ui->lbElapsedValue->setText(clockText(elapsed / 1000));
    previousTransferred = transferred;
    showCount();
}

// Adds the size of the file now at the destination, so an item that left none there adds nothing.
void CopyProgressDialog::finished(int id, bool error)
{
    Q_UNUSED(error);
    ++processedCount;
    struct stat info;
    if (lstatPath(copier.destinationFilePath(id), info) && S_ISREG(info.st_mode))
        doneBytes += info.st_size;
    // Elevation chosen for one item ends with that item; chosen for all, it stays on.
    setElevatedMode(isElevationChosenForAll());
}

void CopyProgressDialog::showCount()
{
    ui->lbCountValue->setText(QStringLiteral("%1/%2").arg(processedCount).arg(totalCount));
}

// Runs once for each queued source, not once for the whole job. A report after a cancel or after
// the end is ignored, so accept() is not called twice.
void CopyProgressDialog::copyCompleted(bool error)
{
    Q_UNUSED(error);
    setElevatedMode(isElevationChosenForAll());
    if (cancelled || completed)
        return;
    if (!sources.isEmpty()) {
        startNextSource();
        return;
    }
    completed = true;
    showCount();
    if (!ui->cbDontClose->isChecked())
        accept();
    // Once, after the last source: an answer for all holds for every source of the list.
    resetFileDecisions();
}

// Closing the question without pressing a button counts as a cancel of the whole operation.
void CopyProgressDialog::ask(ConflictDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        ConflictChoices::cancel.set(true, true);
}

// A choice for all is looked up first, and the user is asked only when none applies. A name
// conflict passes its id on to processUserChoise, whereas the cases of denied access pass -1,
// which rules out deleting the source of a skipped item.
void CopyProgressDialog::error(int id, QtFileCopier::Error error, bool stopped)
{
    // Only a worker that waits needs an answer, and none is asked for once the copy is given up.
    if (!stopped || cancelled) {
        lastErrorId = id;
        if (stopped)
            copier.skip();
        return;
    }
    switch (error) {
    case QtFileCopier::DestinationAlreadyExists:
        if (!isFolder(copier.sourceFilePath(id))) {
            if (isSkipAllChosen()) {
                copier.skipAll();
            } else if (isRenameAllChosen()) {
                copier.renameAll();
            } else if (isReplaceAllChosen()) {
                copier.overwriteAll();
            } else {
                // The dialog writes only the pair of the button pressed, so the answer for the
                // previous item must be gone before it runs.
                resetItemDecisions();
                ConflictDialog dialog(this);
                dialog.setCopyConflict(copier.sourceFilePath(id), copier.destinationFilePath(id));
                ask(dialog);
                processUserChoise(&dialog, id);
            }
            break;
        }
        // A folder whose name a file takes at the destination: the folder cannot be made there.
        Q_FALLTHROUGH();
    case QtFileCopier::CannotCreateDestinationDirectory:
    case QtFileCopier::CannotOpenDestinationFile:
    case QtFileCopier::CannotRemoveDestinationFile:
        // If the same item fails twice in a row, renaming did not help; the user is asked then,
        // instead of renaming without end.
        if (isSkipAllChosen()) {
            copier.skipAll();
        } else if (isRenameAllChosen() && id != lastErrorId) {
            copier.renameAll();
        } else {
            resetItemDecisions();
            ConflictDialog dialog(this);
            dialog.setAccessDenied(copier.destinationFilePath(id), false, false);
            ask(dialog);
            processUserChoise(&dialog, -1);
        }
        break;
    case QtFileCopier::CannotOpenSourceFile:
    case QtFileCopier::CannotRemoveSource:
        if (isSkipAllChosen()) {
            copier.skipAll();
        } else {
            resetItemDecisions();
            ConflictDialog dialog(this);
            dialog.setAccessDenied(copier.sourceFilePath(id), false, false);
            ask(dialog);
            // The copy has been made but its source stays. Giving up here removes the copy, so
            // that a move does not leave the file in both places. It has to happen before
            // processUserChoise, which lets the worker go on or closes the dialog.
            if (error == QtFileCopier::CannotRemoveSource &&
                (ConflictChoices::skip.chosen || ConflictChoices::cancel.chosen))
                removeMovedCopy(id);
            processUserChoise(&dialog, -1);
        }
        break;
    case QtFileCopier::Canceled:
        break;
    default:
        showErrorMessageAndClose(error);
        break;
    }
    // Kept for the next call, which compares it to recognise a repeated failure of the same item.
    lastErrorId = id;
}

// Only a file's own copy goes: a folder at the destination already holds the moved entries, whose
// sources are gone.
void CopyProgressDialog::removeMovedCopy(int id)
{
    struct stat info;
    if (isFolder(copier.sourceFilePath(id)) || !lstatPath(copier.destinationFilePath(id), info) ||
        S_ISDIR(info.st_mode))
        return;
    elevatedRemovePath(copier.destinationFilePath(id), false);
}

// The order decides: cancel ends everything, skip comes next, and elevation is only a mode that is
// switched on before the remaining answers. The administrator button alone therefore falls through
// to retry(), now elevated. The answers for all are tested before their single forms.
void CopyProgressDialog::processUserChoise(ConflictDialog *dialog, int id)
{
    Q_UNUSED(dialog);
    if (ConflictChoices::cancel.chosen) {
        abandon();
        close();
        return;
    }
    if (ConflictChoices::skip.chosen) {
        if (ConflictChoices::skip.forAll) {
            copier.skipAll();
            return;
        }
        // Fetched before skip(), which lets the worker move on from this item.
        const QString source = id >= 0 ? copier.sourceFilePath(id) : QString();
        copier.skip();
        // In a move with this setting on, the source of a file skipped because its target exists
        // is deleted as well. A skip for all has already returned above and deletes nothing here.
        if (move && id >= 0 && readBoolSetting(QStringLiteral("RemoveSourceFiles")))
            elevatedRemovePath(source, false);
        resetSkipDecision();
        return;
    }
    if (ConflictChoices::asAdministrator.chosen)
        setElevatedMode(true);
    if (isReplaceAllChosen())
        copier.overwriteAll();
    else if (ConflictChoices::replace.chosen)
        copier.overwrite();
    else if (isRenameAllChosen())
        copier.renameAll();
    else if (ConflictChoices::rename.chosen)
        copier.rename();
    else
        copier.retry();
}

void CopyProgressDialog::abandon()
{
    // Set before the copier is called, so that an error it reports from now on is answered with a
    // skip and not with a question.
    cancelled = true;
    copier.cancelAll();
    // A worker that waits for a decision goes on to its end as cancelled.
    copier.skip();
}

void CopyProgressDialog::showErrorMessageAndClose(QtFileCopier::Error error)
{
    // A code outside the table is shown as its bare number.
    const int code = int(error);
    const QString text =
        code >= 0 && code < int(std::size(errorTexts)) ? tr(errorTexts[code]) : QString::number(code);
    const QString message = move ? tr("An error occurred while moving. %1").arg(text)
                                 : tr("An error occurred while copying. %1").arg(text);
    // The box blocks until it is read; only then is the copy given up and a waiting worker
    // released.
    QMessageBox::warning(this, tr("Error"), message, QMessageBox::Ok);
    abandon();
    // Not yet shown, the dialog ends when it is.
    if (isVisible())
        close();
}

void CopyProgressDialog::on_pbCancel_clicked()
{
    copier.cancelAll();
    reject();
}

// Cancel, Escape and the window's close button all reject the dialog and so end here, which is why
// cancelled is set in this slot and not in the button's own.
void CopyProgressDialog::on_CopyProgressDialog_rejected()
{
    cancelled = true;
    copier.cancelAll();
}
