/*
 * Shows a destination in an editable field and lets the user type another or pick one from the
 * folder chooser. Field and result are the same thing: the chooser only rewrites the text, and
 * destination() reads it back whenever asked. The operation number selects nothing but the label
 * and the title.
 */
#include "copydialog.h"

#include "choosers.h"
#include "ui_copydialog.h"
#include "widgetutils.h"

#include <QDir>
#include <QPushButton>

#include <iterator>

namespace {

// Both texts are only marked for translation in the table; the constructor translates them with
// tr().
struct OperationTexts
{
    const char *label;
    const char *title;
};

// By operation: copy, move, delete.
const OperationTexts operationTexts[] = {
    {QT_TRANSLATE_NOOP("CopyDialog", "Copy to:"), QT_TRANSLATE_NOOP("CopyDialog", "Copy")},
    {QT_TRANSLATE_NOOP("CopyDialog", "Move to:"), QT_TRANSLATE_NOOP("CopyDialog", "Move")},
    {QT_TRANSLATE_NOOP("CopyDialog", "Delete:"), QT_TRANSLATE_NOOP("CopyDialog", "Delete")},
};

constexpr int chooserWidth = 30;

} // namespace

CopyDialog::CopyDialog(const QString &destination, int operation, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::copydialog>())
{
    ui->setupUi(this);
    ui->verticalLayout->setAlignment(Qt::AlignTop);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    // "..." fits in 30 pixels.
    setChooserButtonPadding(ui->pbSelectDir);
    ui->pbSelectDir->setFixedWidth(chooserWidth);
    ui->cbDstDirName->addItem(nativePathCopy(destination));
    // The number is checked before it is used as an index into the table.
    if (operation >= 0 && operation < int(std::size(operationTexts))) {
        ui->lblOperation->setText(tr(operationTexts[operation].label));
        setWindowTitle(tr(operationTexts[operation].title));
    }
    setAppWindowIcon(this);
}

CopyDialog::~CopyDialog() = default;

QString CopyDialog::destination() const
{
    return ui->cbDstDirName->currentText();
}

void CopyDialog::on_buttonBox_accepted()
{
    accept();
}

void CopyDialog::on_buttonBox_rejected()
{
    reject();
}

void CopyDialog::on_pbSelectDir_clicked()
{
    // An empty folder means the chooser was cancelled, and the text in the field then stays.
    const QString folder = chooseFolder(this, tr("Open Directory"), ui->cbDstDirName->currentText());
    if (!folder.isEmpty())
        ui->cbDstDirName->setCurrentText(QDir::toNativeSeparators(folder));
}
