/*
 * Drives SettingsDialog through its widgets and compares the outcome with the settings store, the
 * association file and the menu the shell extension builds. Expected texts sit in tables as
 * English sources and become Russian through CommittedTranslations when the language under test
 * asks for it. Before each test function and data row, init() deletes the three backing files and
 * reloads the translation, so a case starts from an empty store and writes what it needs. Tests
 * that need just widget state build a local dialog; those that send keys, close the window or
 * measure it take a shown one from openDialog(). Two storedState() snapshots, compared byte for
 * byte, show that a step in between wrote nothing.
 */
#include "archivepaths.h"
#include "committedtranslations.h"
#include "fileassociations.h"
#include "mainwindow.h"
#include "mimeappslist.h"
#include "panelcommands.h"
#include "registry.h"
#include "settings.h"
#include "settingsdialog.h"
#include "shellhost.h"
#include "translation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// The real dialog on the real settings store, file associations and shell extension. Registered with
// an English and with a Russian system language, and once more in the folder without the codec
// library.
namespace {

// The context the form's texts are looked up under. Menu bar texts carry "MainWindow" instead, see
// menuTexts().
const char *const context = "SettingsDialog";

// Ties a widget's object name to the English source of its text.
struct TextRow
{
    const char *objectName;
    const char *text;
};

// The order is binding: optionBoxes_data() pairs row i with entry i of its list of setting keys,
// so a box inserted here needs its key at the same position there.
const TextRow optionRows[] = {
    {"cbContextMenu", "Enable Explorer context menu"},
    {"cbRemoveDuplicates", "Eliminate duplication of the root directory"},
    {"cbRecycleBin", "Move deleted item(s) to trash"},
    {"cbUseSecondPanel", "Use another panel directory as target"},
    {"cbRemoveSourceFiles", "Delete source files when moving with conflicts"},
    {"cbAppendNumberToDirectory", "Append number to suggested path if directory exists"},
    {"cbListHiddenItems", "List hidden items"},
    {"cbArchiveHiddenItems", "Archive hidden items"},
    {"cbRememberLastDir", "Remember last opened path"},
    {"cbDoNotOpenSavedArchives", "Do not open archives on saved paths"},
};

// Shares its order with the field names and key texts in hotkeys_data(), and with the fields and
// commands in hotkeysAreTheWindowsKeys(). Row 2, for example, is label_6, lineEditMoveToTrash,
// "Ctrl+D or Del" and DeleteToRecycleBin.
const TextRow hotkeyLabelRows[] = {
    {"label_2", "Open/Execute Selected Item"},
    {"label_5", "Open Parent Directory"},
    {"label_6", "Move Selected Item(s) to Trash"},
    {"label_7", "Delete Selected Item(s)"},
    {"label_8", "Rename Selected Item"},
    {"label_9", "Refresh Panel"},
    {"label_10", "Create Folder"},
    {"label_11", "Put Focus on Address Bar"},
    {"label_12", "Copy Selected Item(s)"},
    {"label_13", "Cut Selected Item(s)"},
    {"label_14", "Paste Selected Item(s)"},
};

const CommittedTranslations &committed()
{
    // Built at the first call and shared from then on. initTestCase() makes that call and stops
    // the run if the texts did not load.
    static const CommittedTranslations texts;
    return texts;
}

bool systemIsRussian()
{
    // Asks QLocale::system(), not a default-constructed QLocale: initTestCase() sets the default
    // to US English, which would hide a Russian system.
    return QLocale::system().language() == QLocale::Russian;
}

// An English text of the form as it reads in the given language.
QString inLanguage(const QString &english, bool russian, const char *textContext = context)
{
    // English needs no lookup, since the source is its own expected text.
    return russian ? committed().russian(QLatin1String(textContext), english) : english;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from an empty one, so a step that
    // creates an empty file still changes storedState().
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<absent>");
    return file.readAll();
}

// Everything the dialog could write: both registry hives and the user's association file.
QList<QByteArray> storedState()
{
    // When two snapshots differ, QCOMPARE reports the index of the first difference: 0 is the user
    // hive, 1 the machine hive, 2 the association file.
    return {fileBytes(registry::hiveFilePath(registry::Hive::CurrentUser)),
            fileBytes(registry::hiveFilePath(registry::Hive::LocalMachine)), fileBytes(mimeAppsListPath())};
}

// Searches the whole tree below the dialog. The type is part of the search, so a widget with the
// right name but another class counts as missing. The warning puts the name in the log before null
// is returned.
template <typename T> T *child(const QWidget *dialog, const QString &name)
{
    T *found = dialog->findChild<T *>(name);
    if (!found)
        qWarning("no %s", qPrintable(name));
    return found;
}

QComboBox *languageBox(const QWidget *dialog)
{
    return child<QComboBox>(dialog, QStringLiteral("cbChangeLanguage"));
}

void pressClose(const QWidget *dialog)
{
    // click() runs the connected slots before it returns and works on a dialog that is not shown,
    // so callers read result() and the store on the next line.
    child<QPushButton>(dialog, QStringLiteral("pbClose"))->click();
}

// The association boxes in the order the dialog lays them out.
QList<QCheckBox *> associationBoxesOf(const QWidget *dialog)
{
    QList<QCheckBox *> boxes;
    const auto *layout = child<QVBoxLayout>(dialog, QStringLiteral("checkboxLayout"));
    // Walks the layout rather than findChildren(), because position is what the callers compare. A
    // missing layout gives an empty list. Spacers have no widget and other widgets fail the cast,
    // so both are skipped.
    for (int i = 0; layout && i < layout->count(); ++i) {
        if (auto *box = qobject_cast<QCheckBox *>(layout->itemAt(i)->widget()))
            boxes << box;
    }
    return boxes;
}

QStringList checkedAssociations(const QWidget *dialog)
{
    // Collected in layout order, so the result can be compared with a plain list such as 7z, zip.
    QStringList texts;
    for (const QCheckBox *box : associationBoxesOf(dialog)) {
        if (box->isChecked())
            texts << box->text();
    }
    return texts;
}

QCheckBox *associationBox(const QWidget *dialog, const QString &extension)
{
    for (QCheckBox *box : associationBoxesOf(dialog)) {
        // A box's text is the bare extension, without a dot, and the match is exact.
        if (box->text() == extension)
            return box;
    }
    qWarning("no association box %s", qPrintable(extension));
    return nullptr;
}

// The texts the form sets, with those of the main window's menu bar, each paired with the English
// source it should read as.
struct ShownText
{
    QString shown;
    QString english;
    // Kept per text because form and menu texts are joined into one list in switching(), yet are
    // translated under different contexts. Points to a literal, so copies of the struct may share
    // it.
    const char *textContext;
};

// Reads the widgets anew at each call. QTRY_COMPARE evaluates its expression repeatedly, so this
// is what lets it wait for a retranslation.
QList<ShownText> formTexts(const QWidget *dialog)
{
    QList<ShownText> texts;
    texts.append({dialog->windowTitle(), QStringLiteral("Settings"), context});
    const auto *tabs = child<QTabWidget>(dialog, QStringLiteral("tabWidget"));
    texts.append({tabs->tabText(0), QStringLiteral("General"), context});
    texts.append({tabs->tabText(1), QStringLiteral("Hotkeys"), context});
    for (const TextRow &row : optionRows)
        texts.append({child<QCheckBox>(dialog, QLatin1String(row.objectName))->text(),
                      QLatin1String(row.text), context});
    for (const TextRow &row : hotkeyLabelRows)
        texts.append(
            {child<QLabel>(dialog, QLatin1String(row.objectName))->text(), QLatin1String(row.text), context});
    texts.append({child<QLabel>(dialog, QStringLiteral("label_3"))->text(),
                  QStringLiteral("File Associations:"), context});
    texts.append(
        {child<QPushButton>(dialog, QStringLiteral("pbClose"))->text(), QStringLiteral("Close"), context});
    // Item 0 is the one language entry that gets translated; languageItems() expects "English" and
    // "Русский" to read the same in both languages.
    texts.append({languageBox(dialog)->itemText(0), QStringLiteral("Default"), context});
    return texts;
}

QList<ShownText> menuTexts(const MainWindow *window)
{
    // The actions of a menu bar are its top-level menus from left to right. Their texts keep the
    // mnemonic's ampersand, so the sources need it too, as in "F&ile".
    const QList<QAction *> menus = window->menuBar()->actions();
    const QStringList english{QStringLiteral("F&ile"), QStringLiteral("View"), QStringLiteral("S&ettings"),
                              QStringLiteral("H&elp")};
    QList<ShownText> texts;
    for (int i = 0; i < menus.size() && i < english.size(); ++i)
        texts.append({menus.at(i)->text(), english.at(i), "MainWindow"});
    return texts;
}

// Every text reads as in the given language; the first one that does not, otherwise empty.
QString wrongText(const QList<ShownText> &texts, bool russian)
{
    // Returns a sentence rather than a bool: compared with an empty QString, a failure prints the
    // source, the text shown and the text expected.
    for (const ShownText &text : texts) {
        const QString expected = inLanguage(text.english, russian, text.textContext);
        // An empty expectation means there is no translation to compare with. It is reported as
        // wrong, otherwise an empty widget text would match it.
        if (expected.isEmpty() || text.shown != expected)
            return QStringLiteral("\"%1\" reads \"%2\", not \"%3\"").arg(text.english, text.shown, expected);
    }
    return QString();
}

// A host that plays the file manager for the shell extension: whether the extension adds its submenu
// for one archive of the program's own format.
bool extensionAddsItsMenu()
{
    // A failed setup step also gives false. A false therefore says something about the setting
    // when the same steps gave true with the option on, which is how contextMenuOption() uses it.
    shellhost::Layout::Options options;
    shellhost::Layout layout(options);
    if (!layout.isValid())
        return false;
    const QString archive = layout.path(QStringLiteral("data.qz"));
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly) || file.write("qz") != 2)
        return false;
    // QFile buffers its writes; closing puts the two bytes on disk before the extension is handed
    // the path.
    file.close();
    shellhost::LoadedModule module(layout.modulePath());
    shellhost::Handler handler = shellhost::createHandler(module);
    if (!handler.isValid())
        return false;
    // Stands for the file manager's selection, here a single archive.
    const ComRef<shellhost::DataObject> data = shellhost::DataObject::create({archive});
    if (handler.init->Initialize(nullptr, data.get(), nullptr) != S_OK)
        return false;
    shell::HMENU menu = shellhost::makeHostMenu();
    // Offers insert position 1 and the command numbers 100 to 150. By the COM contract a
    // successful result carries the highest number used, as an offset from 100, plus one: commands
    // 100 to 102 give 3. Zero means nothing was added and a negative value is an error, hence the
    // test for a positive result below.
    const HRESULT added = handler.menu->QueryContextMenu(menu, 1, 100, 150, 0);
    const bool hasSubmenu = shellhost::menuTexts(menu).contains(QStringLiteral("Tomlivar"));
    // Drops the handler while its menu still exists. The module was declared before the handler
    // and goes out of scope after it, so the extension's code is still loaded when its objects are
    // released.
    handler = shellhost::Handler();
    shell::DestroyMenu(menu);
    return added > 0 && hasSubmenu;
}

// Every visible label, check box and push button of the page (or of the dialog outside the tabs) is at
// least as wide as it asks to be; the first that is not, otherwise empty.
QString clippedControl(const QWidget *dialog)
{
    QList<QWidget *> controls;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        controls << label;
    // QAbstractButton also covers tool buttons, such as a tab bar's scroll arrows, whose width
    // says nothing about clipped text; the casts leave them out.
    for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
        if (qobject_cast<QCheckBox *>(button) || qobject_cast<QPushButton *>(button))
            controls << button;
    }
    for (const QWidget *control : qAsConst(controls)) {
        // Widgets on a tab page that is not current are not visible, so one call covers the
        // current page and what lies outside the tabs; size() calls this for each page in turn. A
        // button 80 wide that asks for 95 is reported as "80 < 95".
        if (control->isVisible() && control->width() < control->sizeHint().width())
            return QStringLiteral("%1 \"%2\": %3 < %4")
                .arg(control->objectName(), control->property("text").toString())
                .arg(control->width())
                .arg(control->sizeHint().width());
    }
    return QString();
}

} // namespace

// Qt Test runs the private slots in order of declaration and takes the rows of a test from the
// slot of the same name ending in _data. One main window serves the whole run, so a language
// chosen in one test stays in its menus until init() loads the system's again.
class SettingsDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void optionBoxes_data();
    void optionBoxes();
    void otherClosingStoresNothing_data();
    void otherClosingStoresNothing();
    void contextMenuOption();
    void associationBoxes();
    void associationsChecked();
    void associationsStored();
    void languageItems();
    void languageSelection_data();
    void languageSelection();
    void escapeInFreshHomeStoresNoLanguage();
    void switching();
    void switchingBackAndForthLeavesOneTranslator();
    void localeChange();
    void hotkeys_data();
    void hotkeys();
    void hotkeysAreTheWindowsKeys();
    void size_data();
    void size();

private:
    MainWindow *window() const { return MainWindow::instance(); }
    // A dialog of the main window, shown, as the Settings command makes it.
    std::unique_ptr<SettingsDialog> openDialog();
};

void SettingsDialogTest::initTestCase()
{
    // Comes first because the Russian expectations all rest on these texts. A failure in this
    // function keeps the tests from running.
    QVERIFY(committed().isValid());
    // The association functions write a debug line for every step.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    // As at start-up.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Installed once, ahead of the first dialog and the first association call.
    installFileAssociationHooks();
    // Makes sure Qt sees the language the run was registered for. If LC_ALL overrides LANG with
    // another language, the run stops here instead of failing later in dozens of text comparisons.
    QCOMPARE(systemIsRussian(), qgetenv("LANG").startsWith("ru"));
    // Records which set of expectations applies: nine association boxes with the library, the qz
    // box alone without it.
    qInfo("codec library present: %d", int(isCodecLibraryAvailable()));
}

void SettingsDialogTest::init()
{
    // The result of remove() is ignored on purpose of order: a file that is already absent is the
    // state wanted here.
    QFile::remove(registry::hiveFilePath(registry::Hive::CurrentUser));
    QFile::remove(registry::hiveFilePath(registry::Hive::LocalMachine));
    QFile::remove(mimeAppsListPath());
    // 0 follows the system language, so a choice made by the previous test does not leak into this
    // one.
    loadTranslation(0);
    // Qt posts the language change to top-level windows; running the queue lets the main window
    // retranslate before the test begins.
    QCoreApplication::processEvents();
}

void SettingsDialogTest::cleanupTestCase()
{
    // The window has to go while the application object still exists, and that object outlives
    // this function.
    delete MainWindow::instance();
}

// The main window is the parent, yet the caller owns the dialog. Destroying the dialog takes it
// off the parent's list of children, so there is no second delete as long as it goes before the
// window.
std::unique_ptr<SettingsDialog> SettingsDialogTest::openDialog()
{
    auto dialog = std::make_unique<SettingsDialog>(window());
    dialog->show();
    // A shown window is not laid out and able to take keys at once, so its exposure is awaited. A
    // timeout leaves a warning and the test goes on.
    if (!QTest::qWaitForWindowExposed(dialog.get()))
        qWarning("the dialog was not exposed");
    QCoreApplication::processEvents();
    return dialog;
}

void SettingsDialogTest::optionBoxes_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    // One key per entry of optionRows, in the same order. The keys are spelled out because they do
    // not follow from the object names: cbUseSecondPanel is stored as "UseSecondChannel".
    const char *const keys[] = {
        "ContextMenuEnabled",          "RemoveDuplicatesRoot",    "RecycleBin",      "UseSecondChannel",
        "RemoveSourceFiles",           "AppendNumberToDirectory", "ListHiddenItems", "ArchiveHiddenItems",
        "ShouldRememberLastDirectory", "DoNotOpenSavedArchives"};
    for (int i = 0; i < 10; ++i) {
        QTest::newRow(keys[i]) << QString::fromLatin1(optionRows[i].objectName)
                               << QString::fromLatin1(optionRows[i].text) << QString::fromLatin1(keys[i]);
    }
}

void SettingsDialogTest::optionBoxes()
{
    QFETCH(QString, objectName);
    QFETCH(QString, text);
    QFETCH(QString, key);

    // Stored true, false, then absent.
    for (const QVariant &stored : {QVariant(true), QVariant(false), QVariant()}) {
        QFile::remove(registry::hiveFilePath(registry::Hive::CurrentUser));
        // An invalid QVariant stands for "absent": nothing is written, and the file removed above
        // stays away.
        if (stored.isValid())
            QVERIFY(writeBoolSetting(key, stored.toBool()));
        const SettingsDialog dialog;
        const QCheckBox *box = child<QCheckBox>(&dialog, objectName);
        QVERIFY(box);
        // A missing value has to show as an unchecked box, the same as a stored false.
        QCOMPARE(box->isChecked(), stored.isValid() && stored.toBool());
        QCOMPARE(box->text(), inLanguage(text, systemIsRussian()));
    }

    // Toggled, then "Close": stored as shown; twice, so that both directions are seen.
    for (const bool expected : {true, false}) {
        // The loop above ended with no stored value, so this first dialog opens unchecked and the
        // click turns the box on. The second dialog loads the true stored by the first, and its
        // click turns the box off.
        SettingsDialog dialog;
        QCheckBox *box = child<QCheckBox>(&dialog, objectName);
        box->click();
        QCOMPARE(box->isChecked(), expected);
        pressClose(&dialog);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(readBoolSetting(key), expected);
    }
}

void SettingsDialogTest::otherClosingStoresNothing_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Escape") << true;
    QTest::newRow("close()") << false;
}

void SettingsDialogTest::otherClosingStoresNothing()
{
    QFETCH(bool, escape);
    // One option stored on and one stored off, so the clicks below change stored values in both
    // directions.
    QVERIFY(writeBoolSetting(QStringLiteral("RecycleBin"), true));
    QVERIFY(writeBoolSetting(QStringLiteral("ListHiddenItems"), false));
    // 0 and 6 are the numbers of 7z and zip, see associationBoxes().
    SetRegisteredExtensions_local({0, 6});
    // Taken after the setup, so it holds the prepared values and not an empty store.
    const QList<QByteArray> before = storedState();

    std::unique_ptr<SettingsDialog> dialog = openDialog();
    for (const TextRow &row : optionRows)
        child<QCheckBox>(dialog.get(), QLatin1String(row.objectName))->click();
    for (QCheckBox *box : associationBoxesOf(dialog.get()))
        box->click();
    if (escape)
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
    else
        QVERIFY(dialog->close());
    QCoreApplication::processEvents();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    // The dialog is destroyed before the comparison, so a write during destruction would show up
    // as well.
    dialog.reset();
    QCOMPARE(storedState(), before);
}

void SettingsDialogTest::contextMenuOption()
{
    // A round trip: on, switched off in one dialog, switched on again in another.
    // extensionAddsItsMenu() loads the module and creates a handler at each call, so the stored
    // value is what carries the choice across.
    QVERIFY(writeBoolSetting(QStringLiteral("ContextMenuEnabled"), true));
    QVERIFY(extensionAddsItsMenu());
    {
        SettingsDialog dialog;
        QCheckBox *box = child<QCheckBox>(&dialog, QStringLiteral("cbContextMenu"));
        QVERIFY(box->isChecked());
        box->click();
        pressClose(&dialog);
    }
    QVERIFY(!extensionAddsItsMenu());
    {
        SettingsDialog dialog;
        QCheckBox *box = child<QCheckBox>(&dialog, QStringLiteral("cbContextMenu"));
        QVERIFY(!box->isChecked());
        box->click();
        pressClose(&dialog);
    }
    QVERIFY(extensionAddsItsMenu());
}

void SettingsDialogTest::associationBoxes()
{
    const SettingsDialog dialog;
    QStringList texts;
    QStringList names;
    QList<int> indexes;
    for (const QCheckBox *box : associationBoxesOf(&dialog)) {
        texts << box->text();
        names << box->objectName();
        // The number by which the association functions know the format;
        // SetRegisteredExtensions_local() and registeredFormats_local() use the same numbering.
        indexes << box->property("format_index").toInt();
        QVERIFY(box->isCheckable());
    }
    if (isCodecLibraryAvailable()) {
        QCOMPARE(texts, (QStringList{"7z", "bz2", "gz", "tar", "wim", "xz", "zip", "qz", "rar"}));
        QCOMPARE(names, (QStringList{"cbAssociations0", "cbAssociations1", "cbAssociations2",
                                     "cbAssociations3", "cbAssociations4", "cbAssociations5",
                                     "cbAssociations6", "cbAssociations7", "cbAssociations11"}));
        // A format's number is its own, not its place in the layout: "rar" is the ninth box,
        // position 8, yet has number 11 and is named cbAssociations11.
        QCOMPARE(indexes, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 11}));
    } else {
        QCOMPARE(texts, QStringList{"qz"});
        QCOMPARE(names, QStringList{"cbAssociations7"});
        // Without the codec library qz is the one format left, and it keeps number 7 although it
        // is now the first box.
        QCOMPARE(indexes, QList<int>{7});
    }
    // No other box of that name family.
    int named = 0;
    // Searches the whole dialog rather than the layout, so a box created but not laid out would
    // raise the count.
    for (const QCheckBox *box : dialog.findChildren<QCheckBox *>()) {
        if (box->objectName().startsWith(QLatin1String("cbAssociations")))
            ++named;
    }
    QCOMPARE(named, texts.size());
}

void SettingsDialogTest::associationsChecked()
{
    SetRegisteredExtensions_local({0, 6});
    const SettingsDialog dialog;
    // The registration is the same in both runs. Without the library there are no boxes for 7z and
    // zip, and qz was not registered, so nothing is checked.
    QCOMPARE(checkedAssociations(&dialog),
             (isCodecLibraryAvailable() ? QStringList{"7z", "zip"} : QStringList()));
}

void SettingsDialogTest::associationsStored()
{
    // Starts from 7z and zip. With the library the clicks take zip (6) away and add qz (7), while
    // 7z (0) is left alone: {0, 6} becomes {0, 7}.
    SetRegisteredExtensions_local({0, 6});
    {
        SettingsDialog dialog;
        if (isCodecLibraryAvailable())
            associationBox(&dialog, QStringLiteral("zip"))->click();
        associationBox(&dialog, QStringLiteral("qz"))->click();
        pressClose(&dialog);
    }
    if (!isCodecLibraryAvailable()) {
        // Every format the dialog does not offer is taken back for the user.
        QCOMPARE(registeredFormats_local(), QList<int>{7});
        return;
    }
    QCOMPARE(registeredFormats_local(), (QList<int>{0, 7}));
    const QList<QByteArray> lines = fileBytes(mimeAppsListPath()).split('\n');
    // Whole lines are compared, so an entry that named a further application after this one would
    // not match.
    QVERIFY(lines.contains("application/x-7z-compressed=Tomlivar.desktop"));
    QVERIFY(lines.contains("application/qz=Tomlivar.desktop"));
    // The prefix is enough here: zip must have no entry left, whichever application it might name.
    for (const QByteArray &line : lines)
        QVERIFY2(!line.startsWith("application/zip="), line.constData());
}

void SettingsDialogTest::languageItems()
{
    const SettingsDialog dialog;
    const QComboBox *box = languageBox(&dialog);
    QCOMPARE(box->count(), 3);
    QCOMPARE(box->itemText(0), inLanguage(QStringLiteral("Default"), systemIsRussian()));
    // The item data is the number stored under "DefaultLanguage", and 370 is the one for
    // "Default". languageSelection_data() relies on these three pairs of position and number.
    QCOMPARE(box->itemData(0).toInt(), 370);
    QCOMPARE(box->itemText(1), QStringLiteral("English"));
    QCOMPARE(box->itemData(1).toInt(), 31);
    QCOMPARE(box->itemText(2), QString::fromUtf8("Русский"));
    QCOMPARE(box->itemData(2).toInt(), 96);
}

void SettingsDialogTest::languageSelection_data()
{
    QTest::addColumn<QVariant>("stored");
    // The position in the language box. It is separate from the language of the texts, since the
    // two can differ, as they do for 42.
    QTest::addColumn<int>("selected");
    // "system", "English" or "Russian".
    QTest::addColumn<QString>("language");

    QTest::newRow("absent") << QVariant() << 0 << "system";
    QTest::newRow("0") << QVariant(0) << 0 << "system";
    QTest::newRow("370") << QVariant(370) << 0 << "system";
    QTest::newRow("31") << QVariant(31) << 1 << "English";
    QTest::newRow("96") << QVariant(96) << 2 << "Russian";
    // No item has it: "Default" is selected, yet the number installs no translation.
    QTest::newRow("42, no such item") << QVariant(42) << 0 << "English";
    QTest::newRow("the text 96, as another process leaves it")
        << QVariant(QStringLiteral("96")) << 2 << "Russian";
}

void SettingsDialogTest::languageSelection()
{
    QFETCH(QVariant, stored);
    QFETCH(int, selected);
    QFETCH(QString, language);

    // The "absent" row carries an invalid QVariant and leaves the key out of the store.
    if (stored.isValid())
        QVERIFY(writeSetting(QStringLiteral("DefaultLanguage"), stored));
    // As start-up does.
    loadTranslation(int(readLongLongSetting(QStringLiteral("DefaultLanguage"))));
    const QList<QByteArray> before = storedState();

    std::unique_ptr<SettingsDialog> dialog = openDialog();
    QCOMPARE(languageBox(dialog.get())->currentIndex(), selected);
    // "system" is resolved at run time: a stored 370 selects item 0 in both runs, but expects
    // Russian texts just on a Russian system.
    const bool russian =
        language == QLatin1String("Russian") || (language == QLatin1String("system") && systemIsRussian());
    QCOMPARE(wrongText(formTexts(dialog.get()), russian), QString());
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    dialog.reset();
    // Opening the dialog writes nothing, whatever was stored.
    QCOMPARE(storedState(), before);
}

void SettingsDialogTest::escapeInFreshHomeStoresNoLanguage()
{
    std::unique_ptr<SettingsDialog> dialog = openDialog();
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    // Asks for the key and not for its value, because a stored 370 would select "Default" just as
    // an absent key does.
    QVERIFY(!containsSetting(QStringLiteral("DefaultLanguage")));
}

void SettingsDialogTest::switching()
{
    const bool russianSystem = systemIsRussian();
    // The other language than the system's.
    const int chosenIndex = russianSystem ? 1 : 2;
    // Has to match chosenIndex: item 1 carries 31, item 2 carries 96.
    const qint64 chosenNumber = russianSystem ? 31 : 96;

    std::unique_ptr<SettingsDialog> dialog = openDialog();
    QCOMPARE(wrongText(formTexts(dialog.get()), russianSystem), QString());
    // Setting the index from code emits currentIndexChanged but not activated, so the test counts
    // on the dialog reacting to the former.
    languageBox(dialog.get())->setCurrentIndex(chosenIndex);
    // Stored at once, before the dialog closes.
    QCOMPARE(readLongLongSetting(QStringLiteral("DefaultLanguage")), chosenNumber);
    // The change reaches the windows through the event queue, so the texts are polled. The menu
    // texts show that the main window switches too, not just the dialog.
    QTRY_COMPARE(wrongText(formTexts(dialog.get()) + menuTexts(window()), !russianSystem), QString());
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    // Escape rejects the dialog but does not take the language back, unlike the boxes in
    // otherClosingStoresNothing().
    QCOMPARE(readLongLongSetting(QStringLiteral("DefaultLanguage")), chosenNumber);
    dialog.reset();

    // "Default" follows the system again, and says so.
    dialog = openDialog();
    QCOMPARE(languageBox(dialog.get())->currentIndex(), chosenIndex);
    languageBox(dialog.get())->setCurrentIndex(0);
    QCOMPARE(readLongLongSetting(QStringLiteral("DefaultLanguage")), qint64(370));
    QTRY_COMPARE(wrongText(formTexts(dialog.get()) + menuTexts(window()), russianSystem), QString());
}

void SettingsDialogTest::switchingBackAndForthLeavesOneTranslator()
{
    std::unique_ptr<SettingsDialog> dialog = openDialog();
    QComboBox *box = languageBox(dialog.get());
    // Russian is chosen twice with English in between. If one of the translators stayed installed,
    // the texts would still be Russian after loadTranslation(31) below.
    for (const int index : {2, 1, 2}) {
        box->setCurrentIndex(index);
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE(wrongText(formTexts(dialog.get()), true), QString());
    loadTranslation(31);
    QTRY_COMPARE(wrongText(formTexts(dialog.get()) + menuTexts(window()), false), QString());
}

void SettingsDialogTest::localeChange()
{
    const bool russianSystem = systemIsRussian();
    const qint64 chosenNumber = russianSystem ? 31 : 96;
    std::unique_ptr<SettingsDialog> dialog = openDialog();
    languageBox(dialog.get())->setCurrentIndex(russianSystem ? 1 : 2);
    QTRY_COMPARE(wrongText(formTexts(dialog.get()), !russianSystem), QString());

    // The system's language wins over the explicit choice, which stays stored.
    QEvent change(QEvent::LocaleChange);
    // sendEvent() delivers at once and takes no ownership, so the event may live on the stack.
    QCoreApplication::sendEvent(dialog.get(), &change);
    QTRY_COMPARE(wrongText(formTexts(dialog.get()), russianSystem), QString());
    QCOMPARE(readLongLongSetting(QStringLiteral("DefaultLanguage")), chosenNumber);
}

void SettingsDialogTest::hotkeys_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("shown");

    // Fields, key texts and hotkeyLabelRows are parallel lists of eleven.
    const char *const edits[] = {"lineEditOpenSelected",   "lineEditOpenParent",     "lineEditMoveToTrash",
                                 "lineEditDeleteSelected", "lineEditRenameSelected", "lineEditRefreshPanel",
                                 "lineEditCreateFolder",   "lineEditPutFocus",       "lineEditCopySelected",
                                 "lineEditCutSelected",    "lineEditPasteSelected"};
    const char *const shown[] = {"Return", "Backspace",    "Ctrl+D or Del", "Shift+Del",
                                 "F2",     "Ctrl+R or F5", "Ctrl+Shift+N",  "Alt+D",
                                 "Ctrl+C", "Ctrl+X",       "Ctrl+V"};
    for (int i = 0; i < 11; ++i) {
        QTest::newRow(edits[i]) << QString::fromLatin1(hotkeyLabelRows[i].objectName)
                                << QString::fromLatin1(hotkeyLabelRows[i].text)
                                << QString::fromLatin1(edits[i]) << QString::fromLatin1(shown[i]);
    }
}

void SettingsDialogTest::hotkeys()
{
    QFETCH(QString, label);
    QFETCH(QString, text);
    QFETCH(QString, edit);
    QFETCH(QString, shown);

    const bool russian = systemIsRussian();
    const SettingsDialog dialog;
    QCOMPARE(child<QLabel>(&dialog, label)->text(), inLanguage(text, russian));
    const QLineEdit *line = child<QLineEdit>(&dialog, edit);
    QVERIFY(line->isReadOnly());
    // The blanks belong to the source text, so the translation must bring its own.
    const QString joiner = inLanguage(QStringLiteral(" or "), russian);
    QVERIFY(!joiner.isEmpty());
    // The joiner alone is translated; key names such as "Ctrl+D" read the same in both languages.
    QCOMPARE(line->text(), QString(shown).replace(QStringLiteral(" or "), joiner));
}

// The page shows the window's own keys: every key it names runs that row's command in the window's
// key table, and every key of that table is on the page.
void SettingsDialogTest::hotkeysAreTheWindowsKeys()
{
    // Same order as the fields below, one command per row. A row may name several keys, but they
    // all have to run this one command.
    const KeyCommand rowCommands[] = {KeyCommand::Enter,
                                      KeyCommand::GoUp,
                                      KeyCommand::DeleteToRecycleBin,
                                      KeyCommand::DeleteForGood,
                                      KeyCommand::Rename,
                                      KeyCommand::Refresh,
                                      KeyCommand::CreateFolder,
                                      KeyCommand::FocusAddressBar,
                                      KeyCommand::CopyToList,
                                      KeyCommand::CutToList,
                                      KeyCommand::Paste};
    const char *const edits[] = {"lineEditOpenSelected",   "lineEditOpenParent",     "lineEditMoveToTrash",
                                 "lineEditDeleteSelected", "lineEditRenameSelected", "lineEditRefreshPanel",
                                 "lineEditCreateFolder",   "lineEditPutFocus",       "lineEditCopySelected",
                                 "lineEditCutSelected",    "lineEditPasteSelected"};
    const QString joiner = inLanguage(QStringLiteral(" or "), systemIsRussian());
    const SettingsDialog dialog;
    QSet<int> shown;
    for (int row = 0; row < 11; ++row) {
        const QString text = child<QLineEdit>(&dialog, QLatin1String(edits[row]))->text();
        for (const QString &keyText : text.split(joiner)) {
            // Parsed as NativeText because that is the form meant for display. The count makes
            // sure that a piece between joiners is a single key combination.
            const QKeySequence sequence = QKeySequence::fromString(keyText, QKeySequence::NativeText);
            QCOMPARE(sequence.count(), 1);
            const int combined = sequence[0];
            // One int holds the key and its modifiers. Shift+Del is 0x03000007, which splits into
            // the key 0x01000007 and the Shift bit 0x02000000.
            const int key = combined & ~int(Qt::KeyboardModifierMask);
            const auto modifiers = Qt::KeyboardModifiers(combined & int(Qt::KeyboardModifierMask));
            // Compared with a one-element list, so a key that runs a second command fails too. Del
            // alone must give DeleteToRecycleBin, and with Shift DeleteForGood.
            QVERIFY2(commandsForKey(key, modifiers) == QList<KeyCommand>{rowCommands[row]},
                     qPrintable(keyText));
            shown.insert(combined);
        }
    }
    // The reverse direction: a binding is rebuilt as key plus required modifiers, the same form as
    // the values collected above, so a binding absent from the page fails and is named.
    for (const KeyBinding &binding : keyBindings())
        QVERIFY2(shown.contains(binding.key | int(binding.required)),
                 qPrintable(QKeySequence(binding.key | int(binding.required)).toString()));
}

void SettingsDialogTest::size_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("switchToRussian");
    QTest::newRow("English") << 31 << false;
    QTest::newRow("Russian") << 96 << false;
    // The other rows build the dialog in its language; this one retranslates a dialog that is
    // already open and must resize itself.
    QTest::newRow("English, then Russian chosen") << 31 << true;
}

void SettingsDialogTest::size()
{
    QFETCH(int, language);
    QFETCH(bool, switchToRussian);

    // Has to precede openDialog(), so that the dialog is built and measured in this language.
    loadTranslation(language);
    std::unique_ptr<SettingsDialog> dialog = openDialog();
    const QSize before = dialog->size();
    if (switchToRussian) {
        languageBox(dialog.get())->setCurrentIndex(2);
        QTRY_COMPARE(wrongText(formTexts(dialog.get()), true), QString());
        // The Russian texts are longer: the dialog grows to fit them.
        QTRY_VERIFY(dialog->width() > before.width());
    }
    auto *tabs = child<QTabWidget>(dialog.get(), QStringLiteral("tabWidget"));
    for (int page = 0; page < tabs->count(); ++page) {
        // Making the page current shows its controls, and the events that follow lay them out
        // before they are measured.
        tabs->setCurrentIndex(page);
        QCoreApplication::processEvents();
        QCOMPARE(clippedControl(dialog.get()), QString());
    }
    // Equal limits mean that the user cannot resize the dialog, so it has to fit its texts by
    // itself.
    QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
    // Lower bounds, not exact values, since the width texts need depends on the fonts.
    QVERIFY2(dialog->width() >= 429 && dialog->height() >= 395,
             qPrintable(QStringLiteral("%1 x %2").arg(dialog->width()).arg(dialog->height())));
}

// Supplies a main() with a QApplication, which widgets require. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(SettingsDialogTest)
#include "tst_settingsdialog.moc"
