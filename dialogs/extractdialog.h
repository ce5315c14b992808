#pragma once

#include "extractparams.h"

#include <QDialog>

#include <memory>

namespace Ui {
class extractdialog;
}

// "Unpacking Options": confirms or changes one extraction before it runs. Accepting also presets the
// ConflictChoices pair of the chosen overwrite mode, which the job reads.
class ExtractDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ExtractDialog(QWidget *parent = nullptr);
    ~ExtractDialog() override;

    void setParams(const ExtractParams &params);
    ExtractParams params() const;

private slots:
    void on_pbOk_pressed();
    void on_pbCancel_pressed();
    void on_pbSelectDir_pressed();
    void on_extractdialog_accepted();
    void on_extractdialog_rejected();

private:
    bool isOwnFormatArchive() const;
    void fillOptions();
    void storeParams();

    std::unique_ptr<Ui::extractdialog> ui;
    ExtractParams job;
};
