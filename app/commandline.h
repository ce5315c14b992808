#pragma once

#include "commandlinecommand.h"

#include <QString>
#include <QStringList>

class QCommandLineParser;

// Registers the program's three options ("s", "c", "t"); no help or version option.
void addCommandLineOptions(QCommandLineParser &parser);

// What one command line asks of the program, decided from the argument list alone (program name
// first, as QCoreApplication::arguments() gives it).
struct CommandLineDecision
{
    bool parsed = false;
    QString parseError;
    CommandLineCommand command = CommandLineCommand::Other;
    // The positional arguments, each a path as written.
    QStringList paths;
    // The command reads the first path and none was given: nothing runs.
    bool missingFirstPath = false;
    // The options dialog of the (first) job is shown.
    bool showDialog = false;
    bool sendByMail = false;
    // Compress commands: the sources and the folder that holds the first one.
    QStringList compressSources;
    QString compressBaseFolder;
    // Main-window branch: the archive to open, empty for none.
    bool opensMainWindow = false;
    QString mainWindowPath;
};

CommandLineDecision decideCommandLine(const QStringList &arguments);
