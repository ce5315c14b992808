/*
 * Holds three plain functions to fixed tables: the context menu entries for a panel's state, the
 * commands for a key press, and the steps of a paste. Each takes simple values and returns a list,
 * so no panel has to be built. Results are compared in order, because the order of menu entries,
 * key bindings and paste steps is part of what is promised.
 */
#include "panelcommands.h"

#include <QtTest>

// QTest::addColumn and QFETCH carry values through Qt's metatype system, so these types must be
// declared to it before the tables below use them.
Q_DECLARE_METATYPE(PanelMenuState)
Q_DECLARE_METATYPE(QList<PanelMenuEntry>)
Q_DECLARE_METATYPE(QList<KeyCommand>)
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

// The panels' commands as data: the context menu's entries for each state of a panel, the window's
// key table, and the plan of a paste.
namespace {

using E = PanelMenuEntry;

// A menu opened on a row of a folder panel. The count may be 0, since the row under the pointer
// need not be selected. Fields that are not set keep the defaults of PanelMenuState.
PanelMenuState folderRow(int selected, bool singleArchive)
{
    PanelMenuState state;
    state.onRow = true;
    state.selectedRows = selected;
    state.singleArchiveSelected = singleArchive;
    return state;
}

// A menu in a panel that shows an archive; onRow false together with 0 selected rows stands for
// the empty area.
PanelMenuState archivePanel(bool onRow, bool modifiable, int selected)
{
    PanelMenuState state;
    state.onRow = onRow;
    state.showsArchive = true;
    state.archiveModifiable = modifiable;
    state.selectedRows = selected;
    return state;
}

} // namespace

class PanelCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void menuEntries_data();
    void menuEntries();
    void keyTable();
    void commandsForKey_data();
    void commandsForKey();
    void pastePlan_data();
    void pastePlan();
};

void PanelCommandsTest::menuEntries_data()
{
    QTest::addColumn<PanelMenuState>("state");
    QTest::addColumn<QList<PanelMenuEntry>>("entries");

    // A single archive adds the three extract entries ahead of the separator; otherwise the menu
    // equals that of a single file.
    QTest::newRow("folder panel, one archive")
        << folderRow(1, true)
        << QList<E>{E::AddToArchive, E::Extract, E::ExtractHere, E::ExtractToFolder, E::Separator,
                    E::CreateFolder, E::Copy,    E::Move,        E::Rename,          E::Delete};
    QTest::newRow("folder panel, one file")
        << folderRow(1, false)
        << QList<E>{E::AddToArchive, E::Separator, E::CreateFolder, E::Copy, E::Move, E::Rename, E::Delete};
    // Rename needs exactly one selected row, so it is missing here while Copy and Move stay.
    QTest::newRow("folder panel, two rows")
        << folderRow(2, false)
        << QList<E>{E::AddToArchive, E::Separator, E::CreateFolder, E::Copy, E::Move, E::Delete};
    // Copy, Move and Rename depend on the selection and drop out; AddToArchive and Delete are
    // offered for the row itself.
    QTest::newRow("folder panel, a row not selected")
        << folderRow(0, false) << QList<E>{E::AddToArchive, E::Separator, E::CreateFolder, E::Delete};
    PanelMenuState drive = folderRow(1, false);
    drive.rowIsDrive = true;
    drive.driveListShown = true;
    QTest::newRow("drive list, a drive") << drive << QList<E>{E::AddToArchive, E::Copy};
    // Left at its defaults, so this row also depends on what PanelMenuState starts with.
    PanelMenuState folderArea;
    QTest::newRow("folder panel, empty area") << folderArea << QList<E>{E::CreateFolder};
    PanelMenuState folderAreaAfterRar = folderArea;
    // This flag counts only while an archive is shown. A false value left over from an earlier
    // archive must not take CreateFolder away from a folder panel.
    folderAreaAfterRar.archiveModifiable = false;
    QTest::newRow("folder panel, empty area, the model last held a .rar")
        << folderAreaAfterRar << QList<E>{E::CreateFolder};
    PanelMenuState driveArea;
    driveArea.driveListShown = true;
    QTest::newRow("drive list, empty area") << driveArea << QList<E>{};
    QTest::newRow("gz panel, empty area") << archivePanel(false, false, 0) << QList<E>{};
    QTest::newRow("7z panel, one row")
        << archivePanel(true, true, 1)
        << QList<E>{E::Extract, E::CreateFolder, E::AddFiles, E::AddFolder, E::Delete, E::Rename};
    QTest::newRow("7z panel, two rows")
        << archivePanel(true, true, 2)
        << QList<E>{E::Extract, E::CreateFolder, E::AddFiles, E::AddFolder, E::Delete};
    // An archive that cannot be modified offers Extract on a row and, as the gz row shows, nothing
    // in its empty area.
    QTest::newRow("rar panel, a row") << archivePanel(true, false, 1) << QList<E>{E::Extract};
    QTest::newRow("7z panel, empty area")
        << archivePanel(false, true, 0) << QList<E>{E::CreateFolder, E::AddFiles, E::AddFolder};
}

void PanelCommandsTest::menuEntries()
{
    QFETCH(PanelMenuState, state);
    QFETCH(QList<PanelMenuEntry>, entries);
    QCOMPARE(panelMenuEntries(state), entries);
}

void PanelCommandsTest::keyTable()
{
    using K = KeyCommand;
    // All modifiers in "required" must be held and none in "refused" may be. Others are ignored,
    // which is why F5 with Ctrl still refreshes.
    struct Row
    {
        int key;
        Qt::KeyboardModifiers required;
        Qt::KeyboardModifiers refused;
        KeyCommand command;
    };
    const Row expected[] = {
        {Qt::Key_C, Qt::ControlModifier, {}, K::CopyToList},
        {Qt::Key_X, Qt::ControlModifier, {}, K::CutToList},
        {Qt::Key_V, Qt::ControlModifier, {}, K::Paste},
        {Qt::Key_D, Qt::ControlModifier, {}, K::DeleteToRecycleBin},
        {Qt::Key_D, Qt::AltModifier, {}, K::FocusAddressBar},
        {Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, {}, K::CreateFolder},
        {Qt::Key_R, Qt::ControlModifier, {}, K::Refresh},
        {Qt::Key_F5, {}, {}, K::Refresh},
        {Qt::Key_Delete, {}, Qt::ShiftModifier, K::DeleteToRecycleBin},
        {Qt::Key_Delete, Qt::ShiftModifier, {}, K::DeleteForGood},
        {Qt::Key_F2, {}, {}, K::Rename},
        {Qt::Key_Backspace, {}, {}, K::GoUp},
        {Qt::Key_Return, {}, {}, K::Enter},
    };
    const std::vector<KeyBinding> &table = keyBindings();
    // Checked first, as the loop indexes both tables with the same i; on a mismatch QCOMPARE
    // returns before expected could be read past its end.
    QCOMPARE(table.size(), std::size(expected));
    for (size_t i = 0; i < table.size(); ++i) {
        QCOMPARE(table[i].key, expected[i].key);
        QCOMPARE(table[i].required, expected[i].required);
        QCOMPARE(table[i].refused, expected[i].refused);
        QCOMPARE(table[i].command, expected[i].command);
    }
}

void PanelCommandsTest::commandsForKey_data()
{
    using K = KeyCommand;
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QList<KeyCommand>>("commands");

    const Qt::KeyboardModifiers none;
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << Qt::KeyboardModifiers(Qt::ControlModifier)
                            << QList<K>{K::CopyToList};
    QTest::newRow("C alone") << int(Qt::Key_C) << none << QList<K>{};
    QTest::newRow("X alone") << int(Qt::Key_X) << none << QList<K>{};
    // Required modifiers are a minimum and not an exact match. Ctrl+Alt satisfies both bindings of
    // D, so two commands come back, in the order of the table.
    QTest::newRow("Ctrl+Alt+D") << int(Qt::Key_D) << (Qt::ControlModifier | Qt::AltModifier)
                                << QList<K>{K::DeleteToRecycleBin, K::FocusAddressBar};
    QTest::newRow("Alt+D") << int(Qt::Key_D) << Qt::KeyboardModifiers(Qt::AltModifier)
                           << QList<K>{K::FocusAddressBar};
    QTest::newRow("Ctrl+Shift+N") << int(Qt::Key_N) << (Qt::ControlModifier | Qt::ShiftModifier)
                                  << QList<K>{K::CreateFolder};
    QTest::newRow("Ctrl+N") << int(Qt::Key_N) << Qt::KeyboardModifiers(Qt::ControlModifier) << QList<K>{};
    QTest::newRow("F5 with Ctrl") << int(Qt::Key_F5) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                  << QList<K>{K::Refresh};
    QTest::newRow("Delete") << int(Qt::Key_Delete) << none << QList<K>{K::DeleteToRecycleBin};
    // The plain Delete binding requires nothing, so it would match here as well if it did not
    // refuse Shift, and both delete commands would be returned.
    QTest::newRow("Shift+Delete") << int(Qt::Key_Delete) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                  << QList<K>{K::DeleteForGood};
    // Qt reports the keypad key as Key_Enter, which differs from Key_Return, and only the latter
    // has a binding.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                  << QList<K>{};
    QTest::newRow("Return") << int(Qt::Key_Return) << none << QList<K>{K::Enter};
}

void PanelCommandsTest::commandsForKey()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QList<KeyCommand>, commands);
    // The leading :: selects the function under test; without it the name would resolve to this
    // slot.
    QCOMPARE(::commandsForKey(key, modifiers), commands);
}

void PanelCommandsTest::pastePlan_data()
{
    QTest::addColumn<QStringList>("copyList");
    QTest::addColumn<QStringList>("cutList");
    QTest::addColumn<bool>("inArchive");
    // "mode:file,file" per step.
    QTest::addColumn<QStringList>("steps");

    const QStringList two{"/a/f1", "/a/f2"};
    const QStringList one{"/b/g"};
    QTest::newRow("both empty") << QStringList{} << QStringList{} << false << QStringList{};
    QTest::newRow("copied files") << two << QStringList{} << false << QStringList{"0:/a/f1,/a/f2"};
    QTest::newRow("cut files") << QStringList{} << one << false << QStringList{"1:/b/g"};
    // Each list that is not empty gives one step, with mode 0 for copied and 1 for cut files.
    QTest::newRow("both, copy first") << two << one << false << QStringList{"0:/a/f1,/a/f2", "1:/b/g"};
    // Both lists are filled, yet an archive panel as the target gives no steps at all.
    QTest::newRow("in an archive panel") << two << one << true << QStringList{};
}

void PanelCommandsTest::pastePlan()
{
    QFETCH(QStringList, copyList);
    QFETCH(QStringList, cutList);
    QFETCH(bool, inArchive);
    QFETCH(QStringList, steps);
    const QStringList copyBefore = copyList;
    const QStringList cutBefore = cutList;
    QStringList plan;
    for (const PasteStep &step : ::pastePlan(copyList, cutList, inArchive, QStringLiteral("/dest"))) {
        QCOMPARE(step.destination, QStringLiteral("/dest"));
        // Flattens a step to the form used in the table: mode 0 with two files becomes
        // "0:/a/f1,/a/f2". The destination is the same in each row and is checked separately
        // above.
        plan << QString::number(step.mode) + QLatin1Char(':') + step.files.join(QLatin1Char(','));
    }
    QCOMPARE(plan, steps);
    // Making the plan must not empty or change the lists, hence the copies taken before the call.
    QCOMPARE(copyList, copyBefore);
    QCOMPARE(cutList, cutBefore);
}

QTEST_MAIN(PanelCommandsTest)
#include "tst_panelcommands.moc"
