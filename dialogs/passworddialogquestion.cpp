/*
 * Answers password questions with a modal dialog; unless it is accepted, the caller's string is
 * left empty.
 */
#include "passworddialogquestion.h"

#include "passworddialog.h"

bool PasswordDialogQuestion::askPassword(QString &password)
{
    password.clear();
    PasswordDialog dialog;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    password = dialog.password();
    return true;
}

void PasswordDialogQuestion::install()
{
    static PasswordDialogQuestion question;
    PasswordQuestion::install(&question);
}
