/*
 * Drives the compress, extract and mail flows and the command-line entry against real archives in
 * a temporary folder, then checks return values, files on disk, progress titles and message texts.
 * Each test tells a ModalAnswerer beforehand which dialogs to answer, makes one blocking call, and
 * afterwards asks the answerer for failures and unused steps. State that outlives a test is the
 * folder, the PATH variable, the mail log and the static conflict answers. initTestCase builds
 * three zips and a fake mail program once; init sweeps the folder and the records before every
 * row; cleanup puts PATH and silent mode back. Tests that empty PATH must restore it themselves
 * before they call 7z.
 */
#include "appstate.h"
#include "archivecommands.h"
#include "archiveflows.h"
#include "archivemail.h"
#include "conflictchoices.h"
#include "filetree.h"
#include "modalanswerer.h"

#include <QComboBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The flows and the archive commands in process, with the real dialogs and the real worker.
class ArchiveFlowsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void compressFlow_data();
    void compressFlow();
    void compressFlowWrites_data();
    void compressFlowWrites();
    void extractFlowFillsDestination();
    void extractFlowTakesTheDialog_data();
    void extractFlowTakesTheDialog();
    void mail();
    void mailWithoutMailer();
    void mailCommandWithoutMailer();
    void commands_data();
    void commands();
    void manyWithSkipPresetsLaterJobs();
    void manyHereWithCorruptMiddle();
    void failingTasks_data();
    void failingTasks();

private:
    QString makeZip(const QString &name);
    QByteArray contentOf(const QString &name) const;
    void useMailStub(bool present);
    QStringList mailCalls() const;
    // Watches the progress dialogs of a run: their titles in order.
    void watchProgress(ModalAnswerer &answerer);

    // Work area of the tests. init deletes whatever is in it except data.txt and the three zips,
    // so anything that must last longer has to be on that keep list or in tools.
    QTemporaryDir folder;
    // Holds the two PATH folders, "with" and "without", and mail.log. It is separate from folder
    // so that the sweep in init does not remove the stub.
    QTemporaryDir tools;
    QString source;
    // PATH as it was at start. The 7z command is found through it, so it has to come back after a
    // test has replaced it.
    QByteArray originalPath;
    // One title for each job in the order the jobs showed up, filled by watchProgress.
    QStringList progressTitles;
    // Runs parallel to progressTitles: entry i tells whether "skip, for all" was already chosen
    // when title i was first seen.
    QList<bool> skipPresetAtStart;
};

void ArchiveFlowsTest::initTestCase()
{
    // Set before any flow runs, because the tests compare English texts literally and the result
    // should not depend on the machine's locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(folder.isValid() && tools.isValid());
    // Saved before any call of useMailStub can overwrite the variable.
    originalPath = qgetenv("PATH");
    source = folder.filePath(QStringLiteral("data.txt"));
    QFile out(source);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("some data to pack\n");
    out.close();
    // Made once for the whole run. The names must match the keep list in init, or the first sweep
    // would delete them.
    for (const char *name : {"a.zip", "b.zip", "c.zip"})
        QVERIFY(!makeZip(QLatin1String(name)).isEmpty());

    QFile stub(tools.filePath(QStringLiteral("with/xdg-email")));
    // QFile does not create missing folders, so this has to come before stub.open.
    QVERIFY(QDir().mkpath(tools.filePath(QStringLiteral("with"))));
    // Stays empty, so a PATH made of this folder alone finds no program.
    QVERIFY(QDir().mkpath(tools.filePath(QStringLiteral("without"))));
    QVERIFY(stub.open(QIODevice::WriteOnly));
    // The script appends its arguments, joined by spaces, as one line for each call. A call with
    // the arguments --attach and /x/a.zip logs "--attach /x/a.zip", and the number of lines is the
    // number of calls.
    stub.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$TOMLIVAR_MAIL_LOG\"\n");
    // Closing writes the buffered script to disk before anything can run it.
    stub.close();
    // Without the execute bit the stub would not be found as a program on PATH.
    QVERIFY(stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // The child process inherits this variable and the script expands it, so the log path need not
    // be written into the script.
    qputenv("TOMLIVAR_MAIL_LOG", tools.filePath(QStringLiteral("mail.log")).toUtf8());
}

// Qt Test calls this before every data row, not just before every test function, so rows of one
// table do not see each other's files.
void ArchiveFlowsTest::init()
{
    progressTitles.clear();
    skipPresetAtStart.clear();
    // A missing log reads as "no calls" in mailCalls, so removing the file is enough to start the
    // count again.
    QFile::remove(tools.filePath(QStringLiteral("mail.log")));
    // ConflictChoices keeps its answers in static members, which outlive a row; an answer left
    // over from one row could decide a conflict in the next.
    resetFileDecisions();
    // What an earlier row extracted or packed would meet the next one as an existing file.
    const QStringList keep{QStringLiteral("data.txt"), QStringLiteral("a.zip"), QStringLiteral("b.zip"),
                           QStringLiteral("c.zip")};
    const QDir dir(folder.path());
    // Hidden is included so that dot files left by a test go too; NoDotAndDotDot keeps the loop
    // from deleting the folder itself or its parent.
    for (const QFileInfo &info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (keep.contains(info.fileName()))
            continue;
        // A link to a folder is removed as a file. Going into it with removeRecursively would
        // delete the contents of the folder it points to.
        if (info.isDir() && !info.isSymLink())
            QVERIFY(QDir(info.filePath()).removeRecursively());
        else
            QVERIFY(QFile::remove(info.filePath()));
    }
}

// Runs after a failed row as well, since a failing QVERIFY or QCOMPARE just returns from the test
// function. That is why the resets are here and not at the end of the tests.
void ArchiveFlowsTest::cleanup()
{
    // The xml command in failingTasks has to run without message boxes, while other tests wait for
    // one, so silence must not carry over.
    setSilentMode(false);
    qputenv("PATH", originalPath);
}

// Returns the archive's full path, or an empty string when staging, writing or packing fails;
// initTestCase turns an empty result into a failure.
QString ArchiveFlowsTest::makeZip(const QString &name)
{
    // Each archive holds its own file (a.zip holds a.txt), so extracting it beside itself, or several
    // into one folder, meets no existing file.
    const QString archive = folder.filePath(name);
    // "a.zip" gives the entry "a.txt", and its content is that name plus a newline. commands()
    // relies on this to work out the expected bytes from a file name alone.
    const QString entry = QFileInfo(name).completeBaseName() + QStringLiteral(".txt");
    QTemporaryDir staging;
    QFile file(staging.filePath(entry));
    if (!staging.isValid() || !file.open(QIODevice::WriteOnly))
        return QString();
    file.write(entry.toUtf8() + '\n');
    // The data has to be on disk before the 7z process reads the file.
    file.close();
    QProcess zip;
    // Packing from inside the staging folder with a bare name stores the entry as "a.txt", without
    // any folder in front of it.
    zip.setWorkingDirectory(staging.path());
    zip.start(QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-tzip"), archive, entry});
    // waitForFinished also returns false when 7z could not be started, so a missing tool ends here
    // too.
    if (!zip.waitForFinished(20000) || zip.exitCode() != 0)
        return QString();
    return archive;
}

// Returns "<missing>" for a file that cannot be opened, so that a failed comparison tells an
// absent file from an empty one.
QByteArray ArchiveFlowsTest::contentOf(const QString &name) const
{
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// The 7z command's verdict on an archive: its exit code, -1 when it did not end in time.
static int testedBy7z(const QString &archive)
{
    QProcess process;
    // The "t" command unpacks without writing and checks the data, so exit code 0 means more than
    // a readable listing. A 7z that is not on PATH also ends in -1, so callers that replaced PATH
    // restore it first.
    process.start(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-bd"), archive});
    if (!process.waitForFinished(20000))
        return -1;
    return process.exitCode();
}

void ArchiveFlowsTest::useMailStub(bool present)
{
    // Without the stub, the PATH holds no mail program at all, not even the system's own.
    if (!present) {
        qputenv("PATH", tools.filePath(QStringLiteral("without")).toUtf8());
        return;
    }
    // The stub's folder goes first, so its xdg-email is found before one of the system. The rest
    // of PATH stays usable for other programs.
    qputenv("PATH", tools.filePath(QStringLiteral("with")).toUtf8() + ':' + originalPath);
}

// Gives one string for each call of the stub. A log that does not exist yields an empty list, the
// same as no calls, and skipping empty parts drops the piece after the last newline.
QStringList ArchiveFlowsTest::mailCalls() const
{
    QFile log(tools.filePath(QStringLiteral("mail.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Must be called before the flow starts, because the flow returns only after its dialogs have
// closed.
void ArchiveFlowsTest::watchProgress(ModalAnswerer &answerer)
{
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"), [this](QWidget *dialog) {
        // The handler may see the same dialog more than once; a title is added only when it
        // differs from the last one. Two jobs in a row with equal titles would therefore count as
        // one, which is why the archives in a run have different names.
        if (progressTitles.isEmpty() || progressTitles.last() != dialog->windowTitle()) {
            progressTitles << dialog->windowTitle();
            // Both flags are read at the moment the title is new, that is, before the job can be
            // over and its answers cleared.
            skipPresetAtStart << (ConflictChoices::skip.chosen && ConflictChoices::skip.forAll);
        }
    });
}

// Rows in which no archive may appear. An empty error means that no message box is expected.
void ArchiveFlowsTest::compressFlow_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("showDialog");
    QTest::addColumn<bool>("sendByMail");
    QTest::addColumn<QStringList>("progress");
    QTest::addColumn<QString>("error");

    // data.txt is a regular file, so the folder that "data.txt/x.7z" needs cannot be created. The
    // job starts, hence one progress title, and then fails.
    QTest::newRow("target under a regular file")
        << "data.txt/x.7z" << false << false << QStringList{"Compressing x.7z"} << "Cannot create directory";
    QTest::newRow("failed job sends no mail")
        << "data.txt/x.qz" << false << true << QStringList{"Compressing x.qz"} << "Cannot create directory";
    QTest::newRow("cancelled dialog") << "x.7z" << true << true << QStringList{} << "";
}

// Checks that a failed or cancelled compression returns false, leaves no archive and sends
// nothing.
void ArchiveFlowsTest::compressFlow()
{
    QFETCH(QString, target);
    QFETCH(bool, showDialog);
    QFETCH(bool, sendByMail);
    QFETCH(QStringList, progress);
    QFETCH(QString, error);
    // The mailer is there in every row. An empty log then shows that the flow did not try to send,
    // and not merely that there was nothing to send with.
    useMailStub(true);

    CompressParams rec;
    rec.sources = QStringList{source};
    rec.baseFolder = folder.path();
    rec.archivePath = folder.filePath(target);
    // The format is not left to the file name: a .qz target gets its index here, and the other
    // rows keep the default of CompressParams.
    if (target.endsWith(QLatin1String(".qz")))
        rec.formatIndex = 7;
    ModalAnswerer answerer;
    watchProgress(answerer);
    // Expectations are queued before the call, since compressWithDialog does not come back while a
    // dialog is open.
    if (showDialog)
        answerer.expect(QStringLiteral("CompressDialog"), ModalAnswerer::click(QStringLiteral("pbCancel")));
    if (!error.isEmpty())
        answerer.expect(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("OK")));
    QCOMPARE(compressWithDialog(rec, sendByMail, showDialog), false);
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    // failures() covers what went wrong while answering; a step still pending means that an
    // expected dialog never came.
    QCOMPARE(answerer.pendingSteps(), 0);
    QCOMPARE(progressTitles, progress);
    if (!error.isEmpty())
        QCOMPARE(answerer.seen().last().text, error);
    QVERIFY(!QFileInfo::exists(rec.archivePath));
    // A mail program runs as a process of its own and may write its log late, so an immediate
    // check for an empty log would prove little.
    QTest::qWait(300);
    QCOMPARE(mailCalls(), QStringList{});
}

// Each format index is paired with the suffix it belongs to: 0 with .7z, 6 with .zip, 10 with
// .tar.gz.
void ArchiveFlowsTest::compressFlowWrites_data()
{
    QTest::addColumn<int>("formatIndex");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("sendByMail");
    QTest::addColumn<bool>("mailer");
    QTest::newRow("7z") << 0 << "x.7z" << false << true;
    QTest::newRow("zip, mailed") << 6 << "x.zip" << true << true;
    QTest::newRow("tar.gz, mailed") << 10 << "x.tar.gz" << true << true;
    QTest::newRow("7z, no mailer on PATH") << 0 << "y.7z" << true << false;
}

// Checks the flow without its dialog: the archive must be sound in every row, while the return
// value also depends on the mail step.
void ArchiveFlowsTest::compressFlowWrites()
{
    QFETCH(int, formatIndex);
    QFETCH(QString, target);
    QFETCH(bool, sendByMail);
    QFETCH(bool, mailer);
    useMailStub(mailer);
    CompressParams rec;
    rec.sources = QStringList{source};
    rec.baseFolder = folder.path();
    rec.archivePath = folder.filePath(target);
    rec.formatIndex = formatIndex;
    ModalAnswerer answerer;
    watchProgress(answerer);
    // A mail that cannot be sent is said, and fails the flow; the archive stays.
    const bool mailFails = sendByMail && !mailer;
    if (mailFails)
        answerer.expect(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("OK")));
    QCOMPARE(compressWithDialog(rec, sendByMail, false), !mailFails);
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(answerer.pendingSteps(), 0);
    if (mailFails)
        QCOMPARE(answerer.seen().last().text, mailFailureText(rec.archivePath));
    QCOMPARE(progressTitles, QStringList{"Compressing " + target});
    // In the row without a mailer PATH holds no 7z either, and testedBy7z would return -1. The
    // flow packed the archive under that same PATH, so it does not find its packer there.
    qputenv("PATH", originalPath);
    QCOMPARE(testedBy7z(rec.archivePath), 0);
    const QStringList expected =
        sendByMail && mailer ? QStringList{"--attach " + rec.archivePath} : QStringList{};
    // This waits until the first call is logged. With an empty expectation it would succeed at
    // once and show nothing, so it is skipped and the fixed wait below does the work.
    if (!expected.isEmpty())
        QTRY_COMPARE(mailCalls(), expected);
    // Started once, and only when there is a mailer.
    QTest::qWait(300);
    QCOMPARE(mailCalls(), expected);
}

// The destination is left empty on purpose. The flow takes rec by reference and fills in the
// folder of the archive, which the caller can read afterwards.
void ArchiveFlowsTest::extractFlowFillsDestination()
{
    ExtractParams rec;
    rec.archivePath = folder.filePath(QStringLiteral("a.zip"));
    ModalAnswerer answerer;
    watchProgress(answerer);
    extractWithDialog(rec, false);
    QCOMPARE(rec.destination, folder.path());
    QCOMPARE(progressTitles, QStringList{"Extracting a.zip"});
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QVERIFY(QFileInfo::exists(folder.filePath(QStringLiteral("a.txt"))));
}

void ArchiveFlowsTest::extractFlowTakesTheDialog_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("accepted") << true;
    QTest::newRow("cancelled") << false;
}

void ArchiveFlowsTest::extractFlowTakesTheDialog()
{
    QFETCH(bool, accept);
    ExtractParams rec;
    rec.archivePath = folder.filePath(QStringLiteral("a.zip"));
    // A value other than the default, so that the test can tell whether the dialog's result
    // replaced it.
    rec.subfolder = QStringLiteral("sub");
    const QString typed = folder.filePath(QStringLiteral("chosen"));
    ModalAnswerer answerer;
    watchProgress(answerer);
    answerer.expect(QStringLiteral("extractdialog"), [&](QWidget *dialog) {
        // The dialog shows the filled-in destination.
        QCOMPARE(dialog->findChild<QComboBox *>(QStringLiteral("cbDstDirName"))->currentText(),
                 folder.path());
        // The mode has to be set before the click below, because the click closes the dialog.
        // Looking it up by text keeps the test independent of the order of the list; the accepted
        // branch expects mode 4 for it.
        auto *rewrite = dialog->findChild<QComboBox *>(QStringLiteral("cbRewrite"));
        rewrite->setCurrentIndex(rewrite->findText(QStringLiteral("Rename existing")));
        ModalAnswerer::typeAndClick(QStringLiteral("cbDstDirName"), typed,
                                    accept ? QStringLiteral("pbOk") : QStringLiteral("pbCancel"))(dialog);
    });
    const bool result = extractWithDialog(rec, true);
    QVERIFY(answerer.failures().isEmpty());
    QCOMPARE(answerer.pendingSteps(), 0);
    if (accept) {
        // Accepting moves the typed path and the mode into rec and empties the subfolder.
        QCOMPARE(rec.destination, typed);
        QCOMPARE(rec.overwriteMode, 4);
        QCOMPARE(rec.subfolder, QString());
        QCOMPARE(progressTitles, QStringList{"Extracting a.zip"});
    } else {
        QCOMPARE(result, false);
        // Cancelling drops the typed path and the mode, but the destination filled in before the
        // dialog opened stays in rec.
        QCOMPARE(rec.destination, folder.path());
        QCOMPARE(rec.overwriteMode, 0);
        QCOMPARE(rec.subfolder, QStringLiteral("sub"));
        QCOMPARE(progressTitles, QStringList{});
    }
}

void ArchiveFlowsTest::mail()
{
    useMailStub(true);
    const QString archive = folder.filePath(QStringLiteral("a.zip"));
    QVERIFY(sendArchiveByMail(archive));
    QTRY_COMPARE(mailCalls(), QStringList{"--attach " + archive});
    // Time for a second, unwanted start to reach the log before the calls are counted.
    QTest::qWait(200);
    QCOMPARE(mailCalls().size(), 1);
}

// The same failure as in compressFlowWrites, but through the command line, where it has to show up
// as exit code 1.
void ArchiveFlowsTest::mailCommandWithoutMailer()
{
    useMailStub(false);
    ModalAnswerer answerer;
    watchProgress(answerer);
    // The order matters: first the compress dialog is accepted, then the box about the mail is
    // closed.
    answerer.expect(QStringLiteral("CompressDialog"), ModalAnswerer::click(QStringLiteral("pbOk")));
    answerer.expect(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("OK")));
    const int code = runArchiveCommand(decideCommandLine({"Tomlivar", "-c=as", source}));
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(answerer.pendingSteps(), 0);
    // The archive was made, but not sent as asked: the command fails.
    QCOMPARE(code, 1);
    // The name comes from the single source: data.txt becomes data.7z beside it.
    const QString archive = folder.filePath(QStringLiteral("data.7z"));
    QCOMPARE(answerer.seen().last().text, mailFailureText(archive));
    qputenv("PATH", originalPath);
    QCOMPARE(testedBy7z(archive), 0);
}

// Calls the mail step directly. No answerer is set up, so the call has to report the missing
// mailer by its return value alone.
void ArchiveFlowsTest::mailWithoutMailer()
{
    qputenv("PATH", tools.filePath(QStringLiteral("without")).toUtf8());
    QVERIFY(!sendArchiveByMail(folder.filePath(QStringLiteral("a.zip"))));
    QTest::qWait(200);
    QCOMPARE(mailCalls(), QStringList{});
}

// Rows for the extract and compress commands. All of them expect exit code 0, including the
// cancelled ones.
void ArchiveFlowsTest::commands_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Steps: "extractdialog:cancel", "extractdialog:ok:<destination>", "CompressDialog:ok".
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("progress");
    // Below the folder: "name" must exist afterwards, "!name" must not.
    QTest::addColumn<QStringList>("files");

    const QString a = folder.filePath(QStringLiteral("a.zip"));
    const QString b = folder.filePath(QStringLiteral("b.zip"));
    const QString c = folder.filePath(QStringLiteral("c.zip"));
    QTest::newRow("a") << QStringList{"-c=a", source} << QStringList{"CompressDialog:ok"}
                       << QStringList{"Compressing data.7z"} << QStringList{"data.7z"};
    // The folder "elsewhere" does not exist beforehand, so the extraction also has to create it.
    QTest::newRow("e") << QStringList{"-c=e", a}
                       << QStringList{"extractdialog:ok:" + folder.filePath("elsewhere")}
                       << QStringList{"Extracting a.zip"} << QStringList{"elsewhere/a.txt", "!a.txt"};
    QTest::newRow("e cancelled") << QStringList{"-c=e", a} << QStringList{"extractdialog:cancel"}
                                 << QStringList{} << QStringList{"!a.txt"};
    QTest::newRow("eh") << QStringList{"-c=eh", a} << QStringList{} << QStringList{"Extracting a.zip"}
                        << QStringList{"a.txt"};
    QTest::newRow("ed") << QStringList{"-c=ed", a} << QStringList{} << QStringList{"Extracting a.zip"}
                        << QStringList{"a/a.txt", "!a.txt"};
    // One dialog serves the whole run. Cancelling it skips a.zip, and b.zip is still extracted
    // without a second question.
    QTest::newRow("em, first cancelled") << QStringList{"-c=em", a, b} << QStringList{"extractdialog:cancel"}
                                         << QStringList{"Extracting b.zip"} << QStringList{"b.txt", "!a.txt"};
    QTest::newRow("em_here") << QStringList{"-c=em_here", a, b, c} << QStringList{}
                             << QStringList{"Extracting a.zip", "Extracting b.zip", "Extracting c.zip"}
                             << QStringList{"a.txt", "b.txt", "c.txt"};
    QTest::newRow("em_to_archive_dir") << QStringList{"-c=em_to_archive_dir", a, b} << QStringList{}
                                       << QStringList{"Extracting a.zip", "Extracting b.zip"}
                                       << QStringList{"a/a.txt", "b/b.txt", "!a.txt", "!b.txt"};
    QTest::newRow("em without paths")
        << QStringList{"-c=em"} << QStringList{} << QStringList{} << QStringList{};
}

void ArchiveFlowsTest::commands()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, progress);
    QFETCH(QStringList, files);

    ModalAnswerer answerer;
    watchProgress(answerer);
    for (const QString &step : steps) {
        // "extractdialog:ok:/tmp/x" splits into three parts, and everything from the third on is
        // joined again, so a destination containing a colon survives. "CompressDialog:ok" has two
        // parts and just presses the button.
        const QStringList parts = step.split(':');
        if (parts.value(1) == QLatin1String("cancel"))
            answerer.expect(parts.value(0), ModalAnswerer::click(QStringLiteral("pbCancel")));
        else if (parts.size() > 2)
            answerer.expect(parts.value(0),
                            ModalAnswerer::typeAndClick(QStringLiteral("cbDstDirName"),
                                                        parts.mid(2).join(':'), QStringLiteral("pbOk")));
        else
            answerer.expect(parts.value(0), ModalAnswerer::click(QStringLiteral("pbOk")));
    }
    // The first element takes the place of the program name, as in argv.
    const int code = runArchiveCommand(decideCommandLine(QStringList{"Tomlivar"} + arguments));
    QCOMPARE(code, 0);
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(answerer.pendingSteps(), 0);
    QCOMPARE(progressTitles, progress);
    for (const QString &file : files) {
        if (file.startsWith('!')) {
            QVERIFY2(!QFileInfo::exists(folder.filePath(file.mid(1))), qPrintable(file));
        } else {
            QVERIFY2(QFileInfo(folder.filePath(file)).isFile(), qPrintable(file));
            // Each archive's one file holds its own name.
            if (file.endsWith(QLatin1String(".txt")))
                QCOMPARE(contentOf(file), QFileInfo(file).fileName().toUtf8() + '\n');
            else
                QCOMPARE(testedBy7z(folder.filePath(file)), 0);
        }
    }
}

// A single accepted dialog has to govern three jobs. The mode is chosen once, and the files must
// survive all three.
void ArchiveFlowsTest::manyWithSkipPresetsLaterJobs()
{
    ModalAnswerer answerer;
    watchProgress(answerer);
    answerer.expect(QStringLiteral("extractdialog"), [](QWidget *dialog) {
        auto *rewrite = dialog->findChild<QComboBox *>(QStringLiteral("cbRewrite"));
        rewrite->setCurrentIndex(rewrite->findText(QStringLiteral("Skip")));
        ModalAnswerer::click(QStringLiteral("pbOk"))(dialog);
    });
    // Every archive's file already lies in the destination: "Skip" keeps each one, with no question.
    const QStringList existing{"a.txt", "b.txt", "c.txt"};
    for (const QString &name : existing) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Different from what makeZip packs ("a.txt" plus a newline), so an overwritten file would
        // show in the comparison.
        file.write("kept");
    }
    const QString a = folder.filePath(QStringLiteral("a.zip"));
    const QString b = folder.filePath(QStringLiteral("b.zip"));
    const QString c = folder.filePath(QStringLiteral("c.zip"));
    QCOMPARE(runArchiveCommand(decideCommandLine({"Tomlivar", "-c=em", a, b, c})), 0);
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    for (const QString &name : existing) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("kept"));
    }
    QCOMPARE(progressTitles, (QStringList{"Extracting a.zip", "Extracting b.zip", "Extracting c.zip"}));
    // Each job's end clears the answers; every later job starts with the accepted mode again.
    QCOMPARE(skipPresetAtStart, (QList<bool>{true, true, true}));
}

void ArchiveFlowsTest::manyHereWithCorruptMiddle()
{
    // a.zip, then a stored 7z whose one file is damaged, then a tar.gz made by tar.
    const QString staging = folder.filePath(QStringLiteral("staging"));
    // The text is long enough to be found again in the archive. Stored without compression, it
    // lies there byte for byte.
    const QByteArray damaged = "the contents that get damaged\n";
    filetree::writeFile(staging + QStringLiteral("/b.txt"), damaged);
    filetree::writeFile(staging + QStringLiteral("/c.txt"), "c.txt\n");
    const QString a = folder.filePath(QStringLiteral("a.zip"));
    const QString b = folder.filePath(QStringLiteral("b.7z"));
    const QString c = folder.filePath(QStringLiteral("c.tar.gz"));
    QProcess pack;
    pack.setWorkingDirectory(staging);
    pack.start(QStringLiteral("7z"), {"a", "-bd", "-mx0", b, "b.txt"});
    QVERIFY(pack.waitForFinished(20000));
    QCOMPARE(pack.exitCode(), 0);
    pack.start(QStringLiteral("tar"), {"czf", c, "c.txt"});
    QVERIFY(pack.waitForFinished(20000));
    QCOMPARE(pack.exitCode(), 0);
    QVERIFY(QDir(staging).removeRecursively());
    {
        QFile file(b);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const int at = file.readAll().indexOf(damaged);
        // A missing text gives -1, and a 7z file begins with its header, so a real match lies
        // beyond 0.
        QVERIFY(at > 0);
        // Offset 4 is the "c" of "contents": the stored text becomes "the Xontents...". The size
        // stays the same, so the archive still opens and the damage shows up only when the data is
        // checked.
        QVERIFY(file.seek(at + 4));
        QCOMPARE(file.write("X"), qint64(1));
    }

    ModalAnswerer answerer;
    watchProgress(answerer);
    answerer.expect(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("OK")));
    // The command returns 0 although b.7z fails. The error is shown in one box, and c.tar.gz is
    // extracted after it.
    QCOMPARE(runArchiveCommand(decideCommandLine({"Tomlivar", "-c=em_here", a, b, c})), 0);
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(answerer.pendingSteps(), 0);
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().title, QStringLiteral("Error"));
    QCOMPARE(answerer.seen().first().text, QStringLiteral("Internal error of unpacker b.txt"));
    QCOMPARE(progressTitles, (QStringList{"Extracting a.zip", "Extracting b.7z", "Extracting c.tar.gz"}));
    QCOMPARE(contentOf(QStringLiteral("a.txt")), QByteArray("a.txt\n"));
    QCOMPARE(contentOf(QStringLiteral("c.txt")), QByteArray("c.txt\n"));
    // Nothing of the damaged file stays, and nothing of the tar's first stage.
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("b.txt"))));
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("c.tar"))));
}

// progressDialogs tells how far a task gets: 0 means it is turned down before a job starts, 1
// means the job starts and then fails. An empty archive column means there is no target to look
// for.
void ArchiveFlowsTest::failingTasks_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<int>("progressDialogs");

    QTest::newRow("missing task file") << ""
                                       << "" << 0;
    QTest::newRow("root other than Main")
        << "<Task><operation>Compress</operation><files><file>data.txt</file></files></Task>"
        << "" << 0;
    QTest::newRow("no file entries") << "<Main><operation>Compress</operation><target>t.7z</target></Main>"
                                     << "t.7z" << 0;
    QTest::newRow("target under a regular file") << "<Main><operation>Compress</operation><target>data.txt/"
                                                    "t.7z</target><files><file>data.txt</file></files></Main>"
                                                 << "data.txt/t.7z" << 1;
    QTest::newRow("own folder into itself")
        << "<Main><operation>Compress</operation><target>self.7z</target><files><file></file></files></Main>"
        << "self.7z" << 0;
    QTest::newRow("missing archive")
        << "<Main><target>out</target><files><file>none.zip</file></files></Main>"
        << "" << 1;
}

void ArchiveFlowsTest::failingTasks()
{
    QFETCH(QString, xml);
    QFETCH(QString, archive);
    QFETCH(int, progressDialogs);
    const QString task = folder.filePath(QStringLiteral("task.xml"));
    QFile::remove(task);
    // An empty text means that no task file is written at all. Otherwise the file is closed at the
    // end of this block, before the command reads it.
    if (!xml.isEmpty()) {
        QFile file(task);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(xml.toUtf8());
    }
    ModalAnswerer answerer;
    watchProgress(answerer);
    QCOMPARE(runArchiveCommand(decideCommandLine({"Tomlivar", "-c=xml", task})), 1);
    // Silent: no box at all, and no archive left.
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(answerer.seen().size(), 0);
    QCOMPARE(progressTitles.size(), progressDialogs);
    if (!archive.isEmpty())
        QVERIFY(!QFileInfo::exists(folder.filePath(archive)));
}

// Supplies main with a QApplication. The moc include after it is needed because the class with
// Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(ArchiveFlowsTest)
#include "tst_archiveflows.moc"
