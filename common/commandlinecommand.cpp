/*
 * Translates between the text of the command option and CommandLineCommand through one constant
 * table, in both directions. Text goes in through commandFromValue; commandValue and
 * commandNeedsFirstPath start from the constant and share findInfo.
 */
#include "commandlinecommand.h"

#include <iterator>

namespace {

// Other has no row. A new constant needs one here, or its text is read as Other and commandValue
// gives an empty string for it.
const CommandLineCommandInfo commandTable[] = {
    {CommandLineCommand::Compress, "a", true},
    {CommandLineCommand::CompressAndMail, "as", true},
    {CommandLineCommand::XmlTask, "xml", true},
    {CommandLineCommand::Extract, "e", true},
    {CommandLineCommand::ExtractHere, "eh", true},
    {CommandLineCommand::ExtractToOwnFolder, "ed", true},
    {CommandLineCommand::ExtractMany, "em", false},
    {CommandLineCommand::ExtractManyHere, "em_here", false},
    {CommandLineCommand::ExtractManyToArchiveDir, "em_to_archive_dir", false},
    {CommandLineCommand::Open, "o", true},
    {CommandLineCommand::OpenEmpty, "t", false},
    {CommandLineCommand::Register, "r", false},
    {CommandLineCommand::RemoveSharedDllCounter, "rc", false},
    {CommandLineCommand::Unregister, "ur", false},
};

const CommandLineCommandInfo *findInfo(CommandLineCommand command)
{
    for (const CommandLineCommandInfo &info : commandTable)
        if (info.command == command)
            return &info;
    return nullptr;
}

} // namespace

const CommandLineCommandInfo *commandLineCommands(int *count)
{
    // The rows carry no end mark, so a caller that walks them needs the count; a null pointer
    // skips it.
    if (count)
        *count = int(std::size(commandTable));
    return commandTable;
}

CommandLineCommand commandFromValue(const QString &value)
{
    // Whole strings are compared, so "e" cannot catch "eh" or "em".
    for (const CommandLineCommandInfo &info : commandTable)
        if (value == QLatin1String(info.value))
            return info.command;
    return CommandLineCommand::Other;
}

QString commandValue(CommandLineCommand command)
{
    const CommandLineCommandInfo *info = findInfo(command);
    return info ? QString::fromLatin1(info->value) : QString();
}

bool commandNeedsFirstPath(CommandLineCommand command)
{
    const CommandLineCommandInfo *info = findInfo(command);
    return info && info->needsFirstPath;
}
