#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class PasswordDialog;
}

// Asks for an archive's password; refuses to be accepted while the line is empty.
class PasswordDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PasswordDialog(QWidget *parent = nullptr);
    ~PasswordDialog() override;

    QString password() const;

    void done(int result) override;

private slots:
    void on_pbOk_pressed();
    void on_pbCancel_pressed();

private:
    std::unique_ptr<Ui::PasswordDialog> ui;
};
