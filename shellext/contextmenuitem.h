#pragma once

#include "commandlinecommand.h"

#include <QString>

#include <array>

// One row of the extension's submenu: the English text (translated in the context "QObject"), the
// row's command index, when it is shown, and the program command it starts.
struct ContextMenuItem
{
    const char *text;
    int command;
    // Shown only for exactly one selected path.
    bool singleOnly;
    // Shown only when every selected path is an archive.
    bool archivesOnly;
    // Shown only for two selected paths or more.
    bool severalOnly;
    CommandLineCommand option;
};

// The rows in menu order; a row's command index is its place in the table.
extern const std::array<ContextMenuItem, 9> contextMenuItems;
// Only its text is used, as the submenu's caption; it is never translated.
extern const ContextMenuItem contextMenuCaption;

// The row that starts command; null when no row does.
const ContextMenuItem *contextMenuItemFor(CommandLineCommand command);
// The option the program is started with for the row, such as "-c=eh".
QString commandOption(const ContextMenuItem &item);
