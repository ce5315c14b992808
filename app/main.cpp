#include "appstate.h"
#include "archivecommands.h"
#include "commandline.h"
#include "fileassociations.h"
#include "inputstate.h"
#include "logwriter.h"
#include "mainwindowrun.h"
#include "passworddialogquestion.h"
#include "platformnames.h"
#include "settings.h"
#include "systemutils.h"
#include "translation.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDebug>
#include <QLocale>

namespace {

int notAvailableYet(const QString &what)
{
    printErrorLine(QStringLiteral("%1 is not available yet.").arg(what));
    return 3;
}

int dispatch(const CommandLineDecision &decision)
{
    if (decision.missingFirstPath) {
        printErrorLine(QCoreApplication::translate("main", "The command \"%1\" needs a path.")
                           .arg(commandValue(decision.command)));
        return 1;
    }
    if (decision.opensMainWindow)
        return runMainWindow(decision);

    switch (decision.command) {
    case CommandLineCommand::Register:
        registerSupportedFormats();
        return 0;
    case CommandLineCommand::RemoveSharedDllCounter:
        removeSharedDllCounter();
        return 0;
    case CommandLineCommand::Unregister:
        unregisterAndCleanUp();
        return 0;
    case CommandLineCommand::ExtractMany:
    case CommandLineCommand::ExtractManyHere:
    case CommandLineCommand::ExtractManyToArchiveDir:
        // No archive given means no job.
        if (decision.paths.isEmpty())
            return 0;
        return runArchiveCommand(decision);
    default:
        break;
    }
    const int code = runArchiveCommand(decision);
    if (code >= 0)
        return code;
    return notAvailableYet(QStringLiteral("The command \"%1\"").arg(commandValue(decision.command)));
}

} // namespace

int main(int argc, char *argv[])
{
    pinLocalTimeZone();
    // Names in archives and on disk are converted as UTF-8 whatever locale the run was given.
    useUtf8CharacterType();
    QApplication app(argc, argv);
    // The application-data folder follows this name, not the name the program was started under.
    QCoreApplication::setApplicationName(QLatin1String(names::mainProgram));
    installLogHandler(QLatin1String(names::mainLogFile));
    installInputStateFilter();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    loadTranslation(int(readLongLongSetting(QStringLiteral("DefaultLanguage"))));
    // An archive listed for browsing asks for its password in this thread.
    PasswordDialogQuestion::install();
    installFileAssociationHooks();

    const QStringList arguments = QCoreApplication::arguments();
    setAppFilePath(arguments.first());
    writeDefaultSettings();
    for (const QString &argument : arguments)
        qDebug() << argument;

    QCommandLineParser parser;
    addCommandLineOptions(parser);
    // Reports an unknown option or a missing value itself and ends the process with exit code 1.
    parser.process(app);

    migrateGlobalRegistration();
    return dispatch(decideCommandLine(arguments));
}
