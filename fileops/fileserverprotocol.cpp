/*
 * Turns a command number into printable text by indexing a table whose length is checked at
 * compile time.
 */
#include "fileserverprotocol.h"

namespace FileServerProtocol {

namespace {

// The position is the command number, so the entries must keep the enum's order; the assertion
// below catches a wrong count, not two swapped names.
constexpr const char *commandNames[] = {
    "OpenFile",      "ReadOpenFile",   "WriteOpenFile",   "SeekOpenFile",     "CloseFile",
    "RemovePath",    "SetPermissions", "StartCopy",       "CopyStatus",       "RenameFile",
    "MakeDirectory", "GetNestedFiles", "OpenFileSize",    "OpenFilePosition", "ReadFileAt",
    "WriteFileAt",   "FileSize",       "CanFileBeOpened", "CreateEmptyFile",  "CloseConnection",
    "Quit",
};
static_assert(sizeof commandNames / sizeof commandNames[0] == lastCommand + 1, "one name per command");

} // namespace

const char *commandName(int command)
{
    if (command < firstCommand || command > lastCommand)
        return "unknown";
    return commandNames[command];
}

} // namespace FileServerProtocol
