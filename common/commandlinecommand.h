#pragma once

#include <QString>

// The values of the program's "command" option. The shell extension writes them ("-c=eh"), the
// program dispatches on them; a value outside the table opens the main window.
enum class CommandLineCommand
{
    Compress,                // "a"
    CompressAndMail,         // "as"
    XmlTask,                 // "xml"
    Extract,                 // "e"
    ExtractHere,             // "eh"
    ExtractToOwnFolder,      // "ed"
    ExtractMany,             // "em"
    ExtractManyHere,         // "em_here"
    ExtractManyToArchiveDir, // "em_to_archive_dir"
    Open,                    // "o"
    OpenEmpty,               // "t"
    Register,                // "r"
    RemoveSharedDllCounter,  // "rc"
    Unregister,              // "ur"
    Other                    // anything else, or no command option
};

struct CommandLineCommandInfo
{
    CommandLineCommand command;
    const char *value;
    // The command reads the first path and cannot run without one.
    bool needsFirstPath;
};

// The table, in the order in which values are compared (exactly, case-sensitive).
const CommandLineCommandInfo *commandLineCommands(int *count);

// The command a value selects; Other when the value is not in the table.
CommandLineCommand commandFromValue(const QString &value);
// The value of a command; empty for Other.
QString commandValue(CommandLineCommand command);
bool commandNeedsFirstPath(CommandLineCommand command);
