/*
 * Parses the arguments into a CommandLineDecision and runs nothing itself. A parse error or a
 * missing first path returns early with its own flag or text; otherwise the switch fills in what
 * the command needs, such as the compress sources or the main window's path. Only the command
 * option and the positional arguments are used for the decision.
 */
#include "commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

namespace {

const char commandOption[] = "c";

} // namespace

void addCommandLineOptions(QCommandLineParser &parser)
{
    parser.addOption(QCommandLineOption({QStringLiteral("s"), QStringLiteral("source-directory")},
                                        QCoreApplication::translate("main", "Source directory <directory>."),
                                        QCoreApplication::translate("main", "directory")));
    parser.addOption(QCommandLineOption({QLatin1String(commandOption), QStringLiteral("command")},
                                        QCoreApplication::translate("main", "command"),
                                        QCoreApplication::translate("main", "command")));
    parser.addOption(QCommandLineOption({QStringLiteral("t"), QStringLiteral("target")},
                                        QCoreApplication::translate("main", "output archive or dir"),
                                        QCoreApplication::translate("main", "output archive or dir")));
}

CommandLineDecision decideCommandLine(const QStringList &arguments)
{
    CommandLineDecision decision;
    QCommandLineParser parser;
    addCommandLineOptions(parser);
    // parse() reports an error through its result, where process() would print it and end the
    // program.
    if (!parser.parse(arguments)) {
        decision.parseError = parser.errorText();
        return decision;
    }
    decision.parsed = true;
    decision.command = parser.isSet(QLatin1String(commandOption))
                           ? commandFromValue(parser.value(QLatin1String(commandOption)))
                           : CommandLineCommand::Other;
    decision.paths = parser.positionalArguments();

    // This has to come before the switch, whose cases call paths.first() and rely on a non-empty
    // list.
    if (commandNeedsFirstPath(decision.command) && decision.paths.isEmpty()) {
        decision.missingFirstPath = true;
        return decision;
    }

    switch (decision.command) {
    case CommandLineCommand::Compress:
    case CommandLineCommand::CompressAndMail:
        decision.showDialog = true;
        decision.sendByMail = decision.command == CommandLineCommand::CompressAndMail;
        // Every starter passes an argument list, so the first source is taken as given.
        decision.compressSources = decision.paths;
        // The first source alone sets the base folder: /home/u/a.txt gives /home/u. A relative
        // path is resolved against the current folder.
        decision.compressBaseFolder = QFileInfo(decision.paths.first()).absolutePath();
        break;
    case CommandLineCommand::Extract:
    case CommandLineCommand::ExtractMany:
        decision.showDialog = true;
        break;
    case CommandLineCommand::Open:
        decision.opensMainWindow = true;
        decision.mainWindowPath = decision.paths.first();
        break;
    case CommandLineCommand::OpenEmpty:
        decision.opensMainWindow = true;
        break;
    // The first argument is the program's own name, so a size of 1 opens the window without a
    // path, while "program x.zip" has size 2 and opens x.zip. The raw last argument is used, not
    // the parsed paths.
    case CommandLineCommand::Other:
        decision.opensMainWindow = true;
        // The file associations start the program with the archive as its only argument.
        if (arguments.size() > 1)
            decision.mainWindowPath = arguments.last();
        break;
    default:
        break;
    }
    return decision;
}
