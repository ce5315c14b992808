#pragma once

#include <QDialog>
#include <QList>

#include <memory>

class QCheckBox;

namespace Ui {
class SettingsDialog;
}

// The program's options, the current user's file associations, the interface language and the main
// window's fixed keys. The options and the associations are stored when "Close" is pressed and
// dropped when the dialog is closed any other way; a language is stored and applied as it is chosen.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsDialog(QWidget *parent = nullptr);
    ~SettingsDialog() override;

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void on_pbClose_pressed();
    void onLanguageChanged(int index);

private:
    void fillLanguageBox();
    void createAssociationBoxes();
    void fillHotkeyTexts();

    std::unique_ptr<Ui::SettingsDialog> ui;
    QList<QCheckBox *> associationBoxes;
};
