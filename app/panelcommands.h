#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>

#include <vector>

// What the panels offer, as data: the entries of the context menu, the window's fixed keys and the
// plan of a paste. The main window gives each entry its text and runs its command.

enum class PanelMenuEntry
{
    AddToArchive,
    Extract,
    ExtractHere,
    ExtractToFolder,
    Separator,
    CreateFolder,
    Copy,
    Move,
    Rename,
    Delete,
    AddFiles,
    AddFolder
};

// The panel as the context menu sees it.
struct PanelMenuState
{
    // A row with a path is at the point of the request.
    bool onRow = false;
    bool showsArchive = false;
    // The archive shown can take new, renamed and deleted entries.
    bool archiveModifiable = false;
    // That row names a file-system root.
    bool rowIsDrive = false;
    // Exactly one archive of a known format is selected in a folder panel.
    bool singleArchiveSelected = false;
    // The panel lists the drives.
    bool driveListShown = false;
    int selectedRows = 0;
};

// The entries in menu order; none means that no menu is shown.
QList<PanelMenuEntry> panelMenuEntries(const PanelMenuState &state);

enum class KeyCommand
{
    CopyToList,
    CutToList,
    Paste,
    DeleteToRecycleBin,
    FocusAddressBar,
    CreateFolder,
    Refresh,
    DeleteForGood,
    Rename,
    GoUp,
    Enter
};

// A key runs its command when every modifier of required is held and none of refused.
struct KeyBinding
{
    int key;
    Qt::KeyboardModifiers required;
    Qt::KeyboardModifiers refused;
    KeyCommand command;
};

const std::vector<KeyBinding> &keyBindings();
// The commands of a key, in table order (Ctrl+Alt+D runs two).
QList<KeyCommand> commandsForKey(int key, Qt::KeyboardModifiers modifiers);

// One copy (mode 0) or move (mode 1) of a paste.
struct PasteStep
{
    int mode;
    QStringList files;
    QString destination;

    bool operator==(const PasteStep &other) const
    {
        return mode == other.mode && files == other.files && destination == other.destination;
    }
};

// Nothing with both lists empty or in an archive panel; otherwise the copied files, then the cut
// ones, into destination. The lists stay as they are, so a second paste repeats both.
QList<PasteStep> pastePlan(const QStringList &copyList, const QStringList &cutList, bool showsArchive,
                           const QString &destination);
