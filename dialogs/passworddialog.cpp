/*
 * Prompts for a password and closes as accepted only with some text in the line, a rule that
 * done() enforces however the dialog is accepted.
 */
#include "passworddialog.h"

#include "ui_passworddialog.h"
#include "widgetutils.h"

#include <QMessageBox>

PasswordDialog::PasswordDialog(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::PasswordDialog>())
{
    ui->setupUi(this);
    setAppWindowIcon(this);
    ui->lineEdit->setFocus();
    adjustSize();
}

PasswordDialog::~PasswordDialog() = default;

QString PasswordDialog::password() const
{
    return ui->lineEdit->text();
}

void PasswordDialog::done(int result)
{
    if (result == QDialog::Accepted && ui->lineEdit->text().isEmpty()) {
        QMessageBox::warning(this, tr("Error"), tr("Enter archive password"), QMessageBox::Ok);
        return;
    }
    QDialog::done(result);
}

void PasswordDialog::on_pbOk_pressed()
{
    accept();
}

void PasswordDialog::on_pbCancel_pressed()
{
    // Emptied before closing, so password() returns nothing after this button.
    ui->lineEdit->clear();
    reject();
}
