/*
 * Prompts for one line of text, prefilled by the caller; accept and reject both end in done(),
 * which decides whether the dialog may close.
 */
#include "newfolderdialog.h"

#include "ui_newfolderdialog.h"
#include "widgetutils.h"

#include <QMessageBox>

NewFolderDialog::NewFolderDialog(const QString &initialName, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::NewFolderDialog>())
{
    ui->setupUi(this);
    setAppWindowIcon(this);
    ui->lineEdit->setText(initialName);
    ui->lineEdit->setFocus();
    adjustSize();
}

NewFolderDialog::~NewFolderDialog() = default;

QString NewFolderDialog::folderName() const
{
    return ui->lineEdit->text();
}

void NewFolderDialog::done(int result)
{
    // Tested here because accept() ends here however it is triggered; returning without
    // QDialog::done keeps the dialog open.
    if (result == QDialog::Accepted && ui->lineEdit->text().isEmpty()) {
        QMessageBox::warning(this, tr("Error"), tr("Enter folder name"), QMessageBox::Ok);
        return;
    }
    QDialog::done(result);
}

void NewFolderDialog::on_pbOk_pressed()
{
    accept();
}

void NewFolderDialog::on_pbCancel_pressed()
{
    ui->lineEdit->clear();
    reject();
}
