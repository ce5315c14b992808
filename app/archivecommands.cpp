/*
 * Turns a command line decision into job parameters, runs the jobs one after another through the
 * dialog flows and reduces the outcome to an exit code. The dispatcher at the end picks the helper
 * and checks for missing paths before a helper takes the first one. Failed extractions and
 * compressions leave the code at 0; an unsent mail or a failed task makes it 1.
 */
#include "archivecommands.h"

#include "appstate.h"
#include "archiveflows.h"
#include "archivepaths.h"
#include "conflictchoices.h"
#include "logwriter.h"
#include "taskfile.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

int runCompress(const CommandLineDecision &decision)
{
    CompressParams rec;
    rec.sources = decision.compressSources;
    rec.baseFolder = decision.compressBaseFolder;
    // Only a proposal: the options dialog opens with it, and the accepted dialog's values replace
    // the whole record.
    rec.archivePath = suggestArchiveBaseName(rec.sources, rec.baseFolder);
    QString unsent;
    compressWithDialog(rec, decision.sendByMail, true, &unsent);
    // The job's own outcome is not the command's; an archive that was not sent as asked is.
    if (!unsent.isEmpty()) {
        printErrorLine(mailFailureText(unsent));
        return 1;
    }
    return 0;
}

int runTask(const QString &path)
{
    debugLog(QStringLiteral("xml path: ") + path);
    TaskFile task = readTaskFile(path);
    // Switched on before the first report and before the job starts, and not switched back here.
    setSilentMode(true);
    if (task.files.isEmpty()) {
        debugLog(QStringLiteral("xml task without files, or unreadable: ") + path);
        reportUnattendedFailure(
            QCoreApplication::translate("main", "The task %1 cannot be read or names no file.").arg(path));
        return 1;
    }
    // Comparing the count before and after shows whether the job reported its own failure: 2 then
    // 3 means it did, while 2 and 2 adds the general line below.
    const int reportedBefore = unattendedFailureCount();
    const bool done = task.kind == TaskFile::Kind::Compress ? compressWithDialog(task.compress, false, false)
                                                            : extractWithDialog(task.extract, false);
    // A script that gets exit code 1 always learns why: at least this line when the job said nothing.
    if (!done && unattendedFailureCount() == reportedBefore)
        reportUnattendedFailure(QCoreApplication::translate("main", "The task %1 failed.").arg(path));
    return done ? 0 : 1;
}

int runSingleExtraction(const CommandLineDecision &decision)
{
    ExtractParams rec;
    const QString first = decision.paths.first();
    rec.archivePath = first;
    // For "/data/a.7z" the second branch gives "/data", the folder that holds the archive.
    rec.destination = decision.command == CommandLineCommand::ExtractToOwnFolder
                          ? suggestExtractDirectory(first, true)
                          : QFileInfo(first).path();
    // Only the plain extract command shows the options dialog. The result is dropped, so a
    // cancelled dialog also ends with 0.
    extractWithDialog(rec, decision.command == CommandLineCommand::Extract);
    return 0;
}

int runManyExtractions(const CommandLineDecision &decision)
{
    // One record serves the whole loop. The flow writes the accepted dialog's values back into it,
    // so the later archives of ExtractMany reuse the destination and options chosen for the first.
    ExtractParams rec;
    bool first = true;
    for (const QString &path : decision.paths) {
        rec.archivePath = path;
        switch (decision.command) {
        case CommandLineCommand::ExtractMany:
            if (first) {
                rec.destination = QFileInfo(path).path();
                extractWithDialog(rec, true);
                first = false;
                continue;
            }
            // The first job's end cleared the answers; the later archives keep the accepted
            // overwrite mode only when its pair is chosen again.
            if (rec.overwriteMode > ConflictChoices::WithConfirmation &&
                rec.overwriteMode <= ConflictChoices::RenameExisting)
                ConflictChoices::at(rec.overwriteMode).set(true, true);
            break;
        case CommandLineCommand::ExtractManyHere:
            rec.destination = QFileInfo(path).path();
            break;
        default:
            // Of the commands dispatched here only ExtractManyToArchiveDir gets this far; each
            // archive has its destination worked out anew.
            rec.destination = suggestExtractDirectory(path, true);
            break;
        }
        extractWithDialog(rec, false);
    }
    return 0;
}

} // namespace

int runArchiveCommand(const CommandLineDecision &decision)
{
    switch (decision.command) {
    case CommandLineCommand::Compress:
    case CommandLineCommand::CompressAndMail:
        return decision.paths.isEmpty() ? 1 : runCompress(decision);
    case CommandLineCommand::XmlTask:
        return decision.paths.isEmpty() ? 1 : runTask(decision.paths.first());
    case CommandLineCommand::Extract:
    case CommandLineCommand::ExtractHere:
    case CommandLineCommand::ExtractToOwnFolder:
        return decision.paths.isEmpty() ? 1 : runSingleExtraction(decision);
    case CommandLineCommand::ExtractMany:
    case CommandLineCommand::ExtractManyHere:
    case CommandLineCommand::ExtractManyToArchiveDir:
        // Needs no check for paths: an empty list runs no round of the loop and gives 0.
        return runManyExtractions(decision);
    default:
        // Lies outside the exit codes 0 and 1, so the caller can tell that no archive command was
        // run.
        return -1;
    }
}
