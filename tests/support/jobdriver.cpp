// Runs one archive job, given on the command line, through FileArchive in a worker thread, the way
// the archive progress dialog does: the questions cross to this main thread by blocking queued
// connections. Child-process tests (file-size limits, other users) and the benchmark use it.
//
//   jobdriver extract --archive A --destination D [--subfolder S] [--index N]... [--path-mode M]
//                     [--base-folder B] [--password P] [--keep-root]
//   jobdriver compress --archive A [--format F] [--level L] [--method M] [--update-mode M]
//                      [--password P] [--volume-size BYTES] [--base-folder B] [--delete N]...
//                      [--rename N --new-name X] [--archive-folder F] [--strip-prefix P]
//                      [--add-into-folder] [--threads N] [source...]
//   jobdriver list --archive A      lists as a panel does (main thread) and prints the entry count
//   common: [--direct] runs the job operation itself, not through process();
//           [--die-after-commit-step backup|replaced] ends the process with SIGKILL after that step
//           of an update's commit, as a crash or a power cut would;
//           [--answer-password P] answers password questions (without it they count as cancel);
//           [--conflict replace|skip|rename|rename-existing] answers existing targets for all;
//           [--print-time] prints the job's milliseconds on standard output.
// Error texts go to standard error, one a line, as "error: <text>". Exit code 0 when the job
// succeeded, 1 when it failed, 2 for a command line it cannot read.

#include "archivejobrunner.h"
#include "conflictchoices.h"
#include "cprogressinfo.h"
#include "filearchive.h"
#include "systemutils.h"
#include "updatelist.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>

#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace {

class QuestionAnswerer : public QObject
{
    Q_OBJECT

public:
    QString passwordAnswer;
    bool answersPasswords = false;

public slots:
    void onGetPassword(QString &password, bool &doCancel)
    {
        doCancel = !answersPasswords;
        if (answersPasswords)
            password = passwordAnswer;
    }
    void onError(QString text) { std::fprintf(stderr, "error: %s\n", text.toLocal8Bit().constData()); }
    // Nobody to ask: the question is closed, which cancels.
    void onCannotAccess(QString path)
    {
        std::fprintf(stderr, "cannot access: %s\n", path.toLocal8Bit().constData());
        ConflictChoices::cancel.set(true, true);
    }
    void onFileExists(QString path, QDateTime)
    {
        std::fprintf(stderr, "exists: %s\n", path.toLocal8Bit().constData());
        ConflictChoices::cancel.set(true, true);
    }
};

QList<int> intValues(const QStringList &texts, bool &ok)
{
    QList<int> values;
    ok = true;
    for (const QString &text : texts) {
        bool one = false;
        values.append(text.toInt(&one));
        ok = ok && one;
    }
    return values;
}

} // namespace

int main(int argc, char *argv[])
{
    // As the program does.
    pinLocalTimeZone();
    // A write beyond a file-size limit must fail as a write error, not end the process.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication application(argc, argv);

    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("job"), QStringLiteral("extract or compress"));
    const auto option = [&parser](const char *name, bool takesValue = true) {
        const QString text = QLatin1String(name);
        parser.addOption(takesValue ? QCommandLineOption(text, text, QStringLiteral("value"))
                                    : QCommandLineOption(text, text));
        return text;
    };
    const QString archive = option("archive"), destination = option("destination"),
                  subfolder = option("subfolder"), index = option("index"), pathMode = option("path-mode"),
                  baseFolder = option("base-folder"), password = option("password"),
                  keepRoot = option("keep-root", false), format = option("format"), level = option("level"),
                  method = option("method"), updateMode = option("update-mode"),
                  volumeSize = option("volume-size"), deleteIndex = option("delete"),
                  rename = option("rename"), newName = option("new-name"),
                  archiveFolder = option("archive-folder"), stripPrefix = option("strip-prefix"),
                  addIntoFolder = option("add-into-folder", false), direct = option("direct", false),
                  answerPassword = option("answer-password"), conflict = option("conflict"),
                  printTime = option("print-time", false), threads = option("threads"),
                  dieAfter = option("die-after-commit-step");
    if (!parser.parse(application.arguments()) || parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "%s\n", parser.errorText().toLocal8Bit().constData());
        return 2;
    }
    const QStringList positional = parser.positionalArguments();
    const QString kind = positional.first();

    if (kind == QLatin1String("list")) {
        FileArchive browser(nullptr);
        QElapsedTimer timer;
        timer.start();
        const bool listed = browser.openArchive(parser.value(archive));
        const qint64 elapsedMs = timer.elapsed();
        std::printf("%d\n", browser.itemCount());
        if (parser.isSet(printTime))
            std::printf("%lld\n", static_cast<long long>(elapsedMs));
        return listed ? 0 : 1;
    }

    CProgressInfo progress;
    FileArchive worker(&progress);
    bool ok = true;
    if (kind == QLatin1String("extract")) {
        ExtractParams job;
        job.archivePath = parser.value(archive);
        job.destination = parser.value(destination);
        job.subfolder = parser.value(subfolder);
        job.itemIndexes = intValues(parser.values(index), ok);
        if (parser.isSet(pathMode))
            job.pathMode = parser.value(pathMode).toInt();
        job.baseFolder = parser.value(baseFolder);
        job.password = parser.value(password);
        if (parser.isSet(keepRoot))
            job.eliminateRootDuplication = false;
        worker.setExtractParams(job);
    } else if (kind == QLatin1String("compress")) {
        CompressParams job;
        job.archivePath = parser.value(archive);
        if (parser.isSet(format))
            job.formatIndex = parser.value(format).toInt();
        if (parser.isSet(level))
            job.level = parser.value(level).toInt();
        if (parser.isSet(method))
            job.methodIndex = parser.value(method).toInt();
        if (parser.isSet(updateMode))
            job.updateMode = parser.value(updateMode).toInt();
        job.password = parser.value(password);
        if (parser.isSet(volumeSize))
            job.volumeSize = parser.value(volumeSize).toLongLong();
        if (parser.isSet(threads))
            job.threadCount = parser.value(threads).toInt();
        job.baseFolder = parser.value(baseFolder);
        job.deleteIndexes = intValues(parser.values(deleteIndex), ok);
        if (parser.isSet(rename))
            job.renameIndex = parser.value(rename).toLongLong();
        job.newName = parser.value(newName);
        job.archiveFolder = parser.value(archiveFolder);
        job.stripPrefix = parser.value(stripPrefix);
        job.addIntoFolder = parser.isSet(addIntoFolder);
        job.sources = positional.mid(1);
        worker.setCompressParams(job);
    } else {
        ok = false;
    }
    if (!ok) {
        std::fprintf(stderr, "unknown job or malformed number\n");
        return 2;
    }

    if (parser.isSet(dieAfter)) {
        const CommitStep fatal = parser.value(dieAfter) == QLatin1String("backup")
                                     ? CommitStep::BackupMade
                                     : CommitStep::ArchiveReplaced;
        CommitFileFunctions functions;
        functions.afterStep = [fatal](CommitStep step) {
            if (step == fatal)
                ::kill(::getpid(), SIGKILL);
        };
        setCommitFileFunctions(functions);
    }

    const QString conflictAnswer = parser.value(conflict);
    if (conflictAnswer == QLatin1String("replace"))
        ConflictChoices::replace.set(true, true);
    else if (conflictAnswer == QLatin1String("skip"))
        ConflictChoices::skip.set(true, true);
    else if (conflictAnswer == QLatin1String("rename"))
        ConflictChoices::rename.set(true, true);
    else if (conflictAnswer == QLatin1String("rename-existing"))
        ConflictChoices::renameExisting.set(true, true);

    QuestionAnswerer answerer;
    answerer.answersPasswords = parser.isSet(answerPassword);
    answerer.passwordAnswer = parser.value(answerPassword);
    ArchiveJobRunner runner(&worker);
    runner.answerWith(ArchiveJobRunner::answersBy(
        &answerer, conflictAnswer.isEmpty() ? &QuestionAnswerer::onFileExists : nullptr,
        &QuestionAnswerer::onCannotAccess, &QuestionAnswerer::onGetPassword, &QuestionAnswerer::onError,
        nullptr));

    QElapsedTimer timer;
    qint64 elapsedMs = 0;
    const bool runDirect = parser.isSet(direct);
    runner.startJob([&] {
        timer.start();
        if (runDirect) {
            const ExtractParams extractJob = worker.extractParams();
            const CompressParams compressJob = worker.compressParams();
            if (!extractJob.archivePath.isEmpty())
                worker.extract(extractJob);
            else
                worker.compress(compressJob);
        } else {
            worker.process();
        }
        elapsedMs = timer.elapsed();
        QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    application.exec();
    runner.stop(false);

    if (parser.isSet(printTime))
        std::printf("%lld\n", static_cast<long long>(elapsedMs));
    return worker.hasFailed() ? 1 : 0;
}

#include "jobdriver.moc"
