#pragma once

#include <QtGlobal>

// The request-reply protocol between the main program's FileClient and the administrator program.
// Every request is a command number line followed by its fields; numbers are decimal 64-bit text,
// strings are one line each (they may hold neither "\n" nor "\0"), raw blocks follow the line that
// gives their length.
namespace FileServerProtocol {

enum FileServerCommand
{
    OpenFile = 0,
    ReadOpenFile = 1,
    WriteOpenFile = 2,
    SeekOpenFile = 3,
    CloseFile = 4,
    RemovePath = 5,
    SetPermissions = 6,
    StartCopy = 7,
    CopyStatus = 8,
    RenameFile = 9,
    MakeDirectory = 10,
    GetNestedFiles = 11,
    OpenFileSize = 12,
    OpenFilePosition = 13,
    ReadFileAt = 14,
    WriteFileAt = 15,
    FileSize = 16,
    CanFileBeOpened = 17,
    CreateEmptyFile = 18,
    CloseConnection = 19,
    Quit = 20,
};

constexpr int firstCommand = OpenFile;
constexpr int lastCommand = Quit;

// The command's name, for warnings; "unknown" outside the table.
const char *commandName(int command);

constexpr quint16 defaultPort = 1024;
// The largest raw block either side sends or accepts.
constexpr qint64 maxBlockSize = 16 * 1024 * 1024;
// The longest line either side accepts, line feed included.
constexpr qint64 maxLineLength = 64 * 1024;
// Each wait for more data.
constexpr int dataWaitMs = 30000;

// The CopyStatus answer when there is no copy (also the client's answer when the request fails):
// CannotOpenDestinationFile, which the copy dialog offers to retry.
constexpr int noCopyStatus = 8;

} // namespace FileServerProtocol
