#include "panelcommands.h"

namespace {

constexpr int copyMode = 0;
constexpr int moveMode = 1;

QList<PanelMenuEntry> archiveRowMenu(const PanelMenuState &state)
{
    QList<PanelMenuEntry> entries{PanelMenuEntry::Extract};
    if (!state.archiveModifiable)
        return entries;
    entries << PanelMenuEntry::CreateFolder << PanelMenuEntry::AddFiles << PanelMenuEntry::AddFolder
            << PanelMenuEntry::Delete;
    if (state.selectedRows == 1)
        entries << PanelMenuEntry::Rename;
    return entries;
}

QList<PanelMenuEntry> folderRowMenu(const PanelMenuState &state)
{
    QList<PanelMenuEntry> entries{PanelMenuEntry::AddToArchive};
    if (state.singleArchiveSelected)
        entries << PanelMenuEntry::Extract << PanelMenuEntry::ExtractHere << PanelMenuEntry::ExtractToFolder;
    entries << PanelMenuEntry::Separator;
    if (!state.driveListShown)
        entries << PanelMenuEntry::CreateFolder;
    if (state.selectedRows >= 1)
        entries << PanelMenuEntry::Copy << PanelMenuEntry::Move;
    if (state.selectedRows == 1)
        entries << PanelMenuEntry::Rename;
    entries << PanelMenuEntry::Delete;
    return entries;
}

} // namespace

QList<PanelMenuEntry> panelMenuEntries(const PanelMenuState &state)
{
    if (state.onRow) {
        if (state.showsArchive)
            return archiveRowMenu(state);
        if (state.rowIsDrive)
            return {PanelMenuEntry::AddToArchive, PanelMenuEntry::Copy};
        return folderRowMenu(state);
    }
    if (!state.showsArchive)
        return state.driveListShown ? QList<PanelMenuEntry>()
                                    : QList<PanelMenuEntry>{PanelMenuEntry::CreateFolder};
    if (state.archiveModifiable)
        return {PanelMenuEntry::CreateFolder, PanelMenuEntry::AddFiles, PanelMenuEntry::AddFolder};
    return {};
}

const std::vector<KeyBinding> &keyBindings()
{
    static const std::vector<KeyBinding> table = {
        {Qt::Key_C, Qt::ControlModifier, Qt::NoModifier, KeyCommand::CopyToList},
        {Qt::Key_X, Qt::ControlModifier, Qt::NoModifier, KeyCommand::CutToList},
        {Qt::Key_V, Qt::ControlModifier, Qt::NoModifier, KeyCommand::Paste},
        {Qt::Key_D, Qt::ControlModifier, Qt::NoModifier, KeyCommand::DeleteToRecycleBin},
        {Qt::Key_D, Qt::AltModifier, Qt::NoModifier, KeyCommand::FocusAddressBar},
        {Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, Qt::NoModifier, KeyCommand::CreateFolder},
        {Qt::Key_R, Qt::ControlModifier, Qt::NoModifier, KeyCommand::Refresh},
        {Qt::Key_F5, Qt::NoModifier, Qt::NoModifier, KeyCommand::Refresh},
        {Qt::Key_Delete, Qt::NoModifier, Qt::ShiftModifier, KeyCommand::DeleteToRecycleBin},
        {Qt::Key_Delete, Qt::ShiftModifier, Qt::NoModifier, KeyCommand::DeleteForGood},
        {Qt::Key_F2, Qt::NoModifier, Qt::NoModifier, KeyCommand::Rename},
        {Qt::Key_Backspace, Qt::NoModifier, Qt::NoModifier, KeyCommand::GoUp},
        // The keypad's Enter (Qt::Key_Enter) is left to the widgets.
        {Qt::Key_Return, Qt::NoModifier, Qt::NoModifier, KeyCommand::Enter},
    };
    return table;
}

QList<KeyCommand> commandsForKey(int key, Qt::KeyboardModifiers modifiers)
{
    QList<KeyCommand> commands;
    for (const KeyBinding &binding : keyBindings()) {
        if (binding.key == key && (modifiers & binding.required) == binding.required &&
            !(modifiers & binding.refused))
            commands.append(binding.command);
    }
    return commands;
}

QList<PasteStep> pastePlan(const QStringList &copyList, const QStringList &cutList, bool showsArchive,
                           const QString &destination)
{
    QList<PasteStep> steps;
    if (showsArchive)
        return steps;
    if (!copyList.isEmpty())
        steps.append({copyMode, copyList, destination});
    if (!cutList.isEmpty())
        steps.append({moveMode, cutList, destination});
    return steps;
}
