#include "settingsdialog.h"

#include "archiveformats.h"
#include "archivepaths.h"
#include "fileassociationhooks.h"
#include "settings.h"
#include "translation.h"
#include "ui_settingsdialog.h"
#include "widgetutils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

namespace {

// The language numbers of the language box: "Default" follows the system.
constexpr int defaultLanguage = 370;
constexpr int englishLanguage = QLocale::English;
constexpr int russianLanguage = QLocale::Russian;

const QString languageKey = QStringLiteral("DefaultLanguage");

// The option boxes and their settings, in the order "Close" stores them.
struct OptionBox
{
    QCheckBox *Ui::SettingsDialog::*box;
    const char *key;
};
const OptionBox optionBoxes[] = {
    {&Ui::SettingsDialog::cbContextMenu, "ContextMenuEnabled"},
    {&Ui::SettingsDialog::cbRemoveDuplicates, "RemoveDuplicatesRoot"},
    {&Ui::SettingsDialog::cbRecycleBin, "RecycleBin"},
    {&Ui::SettingsDialog::cbUseSecondPanel, "UseSecondChannel"},
    {&Ui::SettingsDialog::cbRemoveSourceFiles, "RemoveSourceFiles"},
    {&Ui::SettingsDialog::cbListHiddenItems, "ListHiddenItems"},
    {&Ui::SettingsDialog::cbArchiveHiddenItems, "ArchiveHiddenItems"},
    {&Ui::SettingsDialog::cbRememberLastDir, "ShouldRememberLastDirectory"},
    {&Ui::SettingsDialog::cbDoNotOpenSavedArchives, "DoNotOpenSavedArchives"},
    {&Ui::SettingsDialog::cbAppendNumberToDirectory, "AppendNumberToDirectory"},
};

// The main window's fixed keys, one row of the "Hotkeys" page each; 0 where a row has one key.
struct HotkeyRow
{
    QLineEdit *Ui::SettingsDialog::*edit;
    int key;
    int otherKey;
};
const HotkeyRow hotkeyRows[] = {
    {&Ui::SettingsDialog::lineEditOpenSelected, Qt::Key_Return, 0},
    {&Ui::SettingsDialog::lineEditOpenParent, Qt::Key_Backspace, 0},
    {&Ui::SettingsDialog::lineEditMoveToTrash, Qt::CTRL | Qt::Key_D, Qt::Key_Delete},
    {&Ui::SettingsDialog::lineEditDeleteSelected, Qt::SHIFT | Qt::Key_Delete, 0},
    {&Ui::SettingsDialog::lineEditRenameSelected, Qt::Key_F2, 0},
    {&Ui::SettingsDialog::lineEditRefreshPanel, Qt::CTRL | Qt::Key_R, Qt::Key_F5},
    {&Ui::SettingsDialog::lineEditCreateFolder, Qt::CTRL | Qt::SHIFT | Qt::Key_N, 0},
    {&Ui::SettingsDialog::lineEditPutFocus, Qt::ALT | Qt::Key_D, 0},
    {&Ui::SettingsDialog::lineEditCopySelected, Qt::CTRL | Qt::Key_C, 0},
    {&Ui::SettingsDialog::lineEditCutSelected, Qt::CTRL | Qt::Key_X, 0},
    {&Ui::SettingsDialog::lineEditPasteSelected, Qt::CTRL | Qt::Key_V, 0},
};

QString nativeKeyText(int key)
{
    return QKeySequence(key).toString(QKeySequence::NativeText);
}

} // namespace

SettingsDialog::SettingsDialog(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::SettingsDialog>())
{
    ui->setupUi(this);
    // The page's own layout keeps the grid at the page's size; the dialog takes the size its rows
    // need, and grows when a language switch makes them longer.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    for (const OptionBox &option : optionBoxes)
        ((*ui).*option.box)->setChecked(readBoolSetting(QLatin1String(option.key)));

    fillLanguageBox();
    createAssociationBoxes();
    fillHotkeyTexts();

    ui->checkboxLayout->addStretch();
    ui->verticalLayout->setAlignment(ui->buttonLayout, Qt::AlignRight);

    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setAppWindowIcon(this);
    ui->tabWidget->setCurrentIndex(0);
}

// The association boxes go first, then the form.
SettingsDialog::~SettingsDialog()
{
    qDeleteAll(associationBoxes);
    associationBoxes.clear();
}

void SettingsDialog::fillLanguageBox()
{
    QComboBox *box = ui->cbChangeLanguage;
    box->addItem(tr("Default"), defaultLanguage);
    box->addItem(QStringLiteral("English"), englishLanguage);
    box->addItem(QString::fromUtf8("Русский"), russianLanguage);
    // A stored number that no item has (an absent setting reads 0) leaves "Default" selected.
    selectComboItemByData(box, int(readLongLongSetting(languageKey)));
    // Connected only now, so that filling the box stores nothing.
    connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this, &SettingsDialog::onLanguageChanged);
}

void SettingsDialog::createAssociationBoxes()
{
    const QList<int> registered = associatedFormats();
    const bool codecAvailable = isCodecLibraryAvailable();
    for (const ArchiveFormat &format : archiveFormats) {
        if (!isAssociationRow(format.id) || (!codecAvailable && format.id != qzFormatId))
            continue;
        auto *box = new QCheckBox(this);
        box->setText(format.extension);
        box->setObjectName(QStringLiteral("cbAssociations%1").arg(format.id));
        box->setCheckable(true);
        box->setChecked(registered.contains(format.id));
        box->setVisible(true);
        box->setProperty("format_index", format.id);
        box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        ui->checkboxLayout->addWidget(box);
        associationBoxes.append(box);
    }
    ui->verticalLayout1->setAlignment(ui->checkboxLayout, Qt::AlignLeft | Qt::AlignTop);
}

// Made once: they stay in the language they were made in.
void SettingsDialog::fillHotkeyTexts()
{
    for (const HotkeyRow &row : hotkeyRows) {
        QString text = nativeKeyText(row.key);
        if (row.otherKey)
            text += tr(" or ") + nativeKeyText(row.otherKey);
        QLineEdit *edit = (*ui).*row.edit;
        edit->setText(text);
        edit->setReadOnly(true);
    }
}

void SettingsDialog::onLanguageChanged(int index)
{
    const int language = ui->cbChangeLanguage->itemData(index).toInt();
    loadTranslation(language);
    writeLongLongSetting(languageKey, language);
    // The item is not part of the form, so the language change leaves it alone.
    ui->cbChangeLanguage->setItemText(0, tr("Default"));
}

void SettingsDialog::on_pbClose_pressed()
{
    for (const OptionBox &option : optionBoxes)
        writeBoolSetting(QLatin1String(option.key), ((*ui).*option.box)->isChecked());

    QList<int> checked;
    for (const QCheckBox *box : qAsConst(associationBoxes)) {
        if (box->isChecked())
            checked << box->property("format_index").toInt();
    }
    associateFormats(checked);
    accept();
}

void SettingsDialog::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::LocaleChange:
        // The system's language, whatever was chosen here.
        loadTranslation(QLocale::system().language());
        break;
    case QEvent::LanguageChange:
        ui->retranslateUi(this);
        ui->cbChangeLanguage->setItemText(0, tr("Default"));
        break;
    default:
        break;
    }
    QDialog::changeEvent(event);
}
