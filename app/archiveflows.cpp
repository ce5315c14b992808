/*
 * Carries a compress or extract job from its parameters through an optional options dialog to a
 * modal progress dialog, and turns that dialog's failure flag into a success result. Compression
 * works on its own copy of the parameters, while extraction changes the caller's record.
 */
#include "archiveflows.h"

#include "appstate.h"
#include "archiveformats.h"
#include "archivemail.h"
#include "archivepaths.h"
#include "archiveprogressdlg.h"
#include "compressdialog.h"
#include "extractdialog.h"
#include "panelfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

QString mailFailureText(const QString &archivePath)
{
    return QCoreApplication::translate(
               "archiveflows", "The archive %1 was made, but no mail program could be started to send it.")
        .arg(QDir::toNativeSeparators(archivePath));
}

bool compressWithDialog(CompressParams rec, bool sendByMail, bool showDialog, QString *unsentArchive)
{
    // Cleared before the first return, so a cancelled dialog cannot leave a path from an earlier
    // call.
    if (unsentArchive)
        unsentArchive->clear();
    if (showDialog) {
        CompressDialog dialog;
        dialog.setParams(rec);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        rec = dialog.params();
    }
    bool failed = true;
    {
        // The inner block destroys the progress dialog before the mail program is started or the
        // warning box opens.
        ArchiveProgressDlg progress;
        progress.setRunModal(true);
        progress.startCompress(rec);
        failed = progress.hasFailed();
    }
    // A failed or cancelled job leaves no archive, or a partial one, to attach.
    if (sendByMail && !failed && QFileInfo::exists(rec.archivePath) && !sendArchiveByMail(rec.archivePath)) {
        // The archive stays; the user learns that it was not sent.
        if (!isSilentMode())
            QMessageBox::warning(nullptr, QCoreApplication::translate("archiveflows", "Error"),
                                 mailFailureText(rec.archivePath), QMessageBox::Ok);
        if (unsentArchive)
            *unsentArchive = rec.archivePath;
        return false;
    }
    return !failed;
}

int updateFormatIndex(const QString &archivePath)
{
    return fileSuffix(archivePath) == QLatin1String("qz") ? int(qzFormatId) : int(sevenZipFormatId);
}

bool extractWithDialog(ExtractParams &rec, bool showDialog)
{
    // Filled in before the dialog is set up, so the dialog starts with it: "/data/a.7z" gives
    // "/data", a bare "a.7z" gives ".".
    if (rec.destination.isEmpty())
        rec.destination = QFileInfo(rec.archivePath).path();
    if (showDialog) {
        ExtractDialog dialog;
        dialog.setParams(rec);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        rec = dialog.params();
    }
    ArchiveProgressDlg progress;
    progress.setRunModal(true);
    // Release and restore enclose the job as a pair. The return for a cancelled dialog comes
    // earlier and so needs no restore; a new return between the two calls would skip it.
    releasePanelFolders();
    progress.startExtract(rec);
    restorePanelFolders();
    return !progress.hasFailed();
}
