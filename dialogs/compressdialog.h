#pragma once

#include "archiveformat.h"
#include "compressparams.h"

#include <QDialog>

#include <memory>

namespace Ui {
class CompressDialog;
}

// "Packing options": confirms or changes one compress job before it runs. It neither stores settings
// nor starts the job; the caller reads params() after the dialog was accepted.
class CompressDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CompressDialog(QWidget *parent = nullptr);
    ~CompressDialog() override;

    void setParams(const CompressParams &params);
    CompressParams params() const;

    // The size of a volume text ("10M", "650M - CD"), or -1 when it names none of at least 1000
    // bytes. An empty text is no volume at all and is not asked here.
    static qint64 parseVolumeSize(const QString &text);

private slots:
    void on_pbOk_pressed();
    void on_pbCancel_pressed();
    void on_cbFormat_currentIndexChanged(int index);
    void on_pbOpenDialog_pressed();
    void on_cbPassword_toggled(bool checked);

private:
    void fillFormatOptions();
    void updateArchiveName(const ArchiveFormat &format);
    const ArchiveFormat &selectedFormat() const;
    void updatePasswordLine();

    std::unique_ptr<Ui::CompressDialog> ui;
    CompressParams job;
};
