#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class copydialog;
}

// Confirms or changes the destination folder of a copy or a move before it runs. The text is
// returned as typed or chosen; the caller checks it.
class CopyDialog : public QDialog
{
    Q_OBJECT

public:
    // operation: 0 copy, 1 move, 2 delete; anything else keeps the form's copy texts.
    CopyDialog(const QString &destination, int operation, QWidget *parent = nullptr);
    ~CopyDialog() override;

    QString destination() const;

private slots:
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();
    void on_pbSelectDir_clicked();

private:
    std::unique_ptr<Ui::copydialog> ui;
};
