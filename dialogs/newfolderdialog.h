#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class NewFolderDialog;
}

// Asks for the name of a new folder; refuses to be accepted while the line is empty.
class NewFolderDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NewFolderDialog(const QString &initialName, QWidget *parent = nullptr);
    ~NewFolderDialog() override;

    QString folderName() const;

    void done(int result) override;

private slots:
    void on_pbOk_pressed();
    void on_pbCancel_pressed();

private:
    std::unique_ptr<Ui::NewFolderDialog> ui;
};
