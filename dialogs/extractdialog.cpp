/*
 * Lets the user confirm or change one extract job. setParams copies the job, fills the option
 * boxes to suit the archive's format and then selects the job's values in them. The dialog's
 * accepted and rejected signals bring the outcome back into the job that params() returns. On
 * acceptance the overwrite choice also goes into ConflictChoices as a standing answer; after a
 * rejection the destination is empty.
 */
#include "extractdialog.h"

#include "archivepaths.h"
#include "choosers.h"
#include "conflictchoices.h"
#include "ui_extractdialog.h"
#include "widgetutils.h"

ExtractDialog::ExtractDialog(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::extractdialog>())
{
    ui->setupUi(this);
}

ExtractDialog::~ExtractDialog() = default;

// Only the exact suffix: "a.QZ" goes to the codec library like any other archive.
bool ExtractDialog::isOwnFormatArchive() const
{
    return fileSuffix(job.archivePath) == QLatin1String("qz");
}

// Appends without clearing the boxes, so a second setParams on the same dialog would list the
// options twice.
void ExtractDialog::fillOptions()
{
    const bool ownFormat = isOwnFormatArchive();
    ui->cbNoDuplicates->hide();
    // The entries carry their mode as data because position and mode differ: "Full paths" is mode
    // 0 but comes third here, and first for the own format.
    if (!ownFormat) {
        ui->cbPathType->addItem(tr("Relative paths"), 2);
        ui->cbPathType->addItem(tr("Without paths"), 1);
        ui->cbNoDuplicates->show();
    }
    ui->cbPathType->addItem(tr("Full paths"), 0);
    ui->cbRewrite->addItem(tr("With confirmation"), 0);
    ui->cbRewrite->addItem(tr("Without confirmation"), 1);
    if (!ownFormat) {
        ui->cbRewrite->addItem(tr("Skip"), 2);
        ui->cbRewrite->addItem(tr("Rename automatically"), 3);
        ui->cbRewrite->addItem(tr("Rename existing"), 4);
    }
    ui->cbRewrite->setCurrentIndex(0);
    setAppWindowIcon(this);
    const int side = ui->cbDstDirName->height();
    ui->pbSelectDir->setFixedSize(side, side);
    adjustSize();
}

void ExtractDialog::setParams(const ExtractParams &params)
{
    job = params;
    fillOptions();
    const QString destination = nativePathCopy(job.destination);
    // Reuses an entry that is already listed instead of adding it twice; paths that differ only in
    // case count as different.
    int index = ui->cbDstDirName->findText(destination, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        ui->cbDstDirName->addItem(destination);
        index = ui->cbDstDirName->count() - 1;
    }
    ui->cbDstDirName->setCurrentIndex(index);
    // Has to follow fillOptions, which creates the entries searched here.
    selectComboItemByData(ui->cbPathType, job.pathMode);
    selectComboItemByData(ui->cbRewrite, job.overwriteMode);
    ui->cbNoDuplicates->setChecked(job.eliminateRootDuplication);
}

ExtractParams ExtractDialog::params() const
{
    return job;
}

void ExtractDialog::on_pbOk_pressed()
{
    accept();
}

void ExtractDialog::on_pbCancel_pressed()
{
    reject();
}

void ExtractDialog::on_pbSelectDir_pressed()
{
    const QString folder = chooseFolder(this, tr("Open Directory"), ui->cbDstDirName->currentText());
    if (!folder.isEmpty())
        ui->cbDstDirName->setCurrentText(folder);
}

// Connected through its name by setupUi. Under another name OK would still close the dialog, but
// the choices would not reach the job.
void ExtractDialog::on_extractdialog_accepted()
{
    storeParams();
}

void ExtractDialog::on_extractdialog_rejected()
{
    job.destination.clear();
}

void ExtractDialog::storeParams()
{
    job.destination = ui->cbDstDirName->currentText();
    job.subfolder.clear();
    job.overwriteMode = comboCurrentData(ui->cbRewrite).toInt();
    job.eliminateRootDuplication = ui->cbNoDuplicates->isChecked();
    job.pathMode = comboCurrentData(ui->cbPathType).toInt();
    // The mode number is also the index for ConflictChoices::at, so only numbers within the known
    // range go through. "Skip", for example, is mode 2 and sets at(2) for all conflicts.
    if (job.overwriteMode >= ConflictChoices::WithConfirmation &&
        job.overwriteMode <= ConflictChoices::RenameExisting)
        ConflictChoices::at(job.overwriteMode).set(true, true);
}
