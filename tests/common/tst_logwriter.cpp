/*
 * Tests the log writer from outside. Each case that logs runs in a child process, which startChild
 * launches with its own data root and temporary folder; runChild installs the handler, performs
 * the named case and prints "alive" at the end. The parent then judges the child's exit code and
 * output and the files it left behind. init replaces both folders before each test function and
 * row, so no run sees another's log unless a test starts two children itself.
 */
#include "logwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/stat.h>

// The writer keeps process state (the open file, the removal), so every case that needs a fresh
// start runs in a child process of this executable: tst_logwriter --child <case> <application> <log>.
namespace {

const char logFileName[] = "Test.log";
// 8 threads with 500 messages each make the 4000 lines that threadsWriteWholeLines expects.
const int threadCount = 8;
const int messagesPerThread = 500;

QString cyrillicText()
{
    return QString::fromUtf8("Привет, мир");
}

// Produces six lines, in this order; loggingOnCreatesAndAppends picks them by index, so a message
// added or moved here has to be followed there.
void writeChild()
{
    qDebug() << "first message";
    qWarning("a warning");
    // Without noquote the text would be logged in quotation marks.
    qInfo().noquote() << cyrillicText();
    debugLog("archive to open: x");
    logTiming(7);
    qDebug() << "last message";
}

void threadsChild()
{
    // Long lines give the threads more chance to cut into each other, and the fixed length lets
    // the parent see a lost piece.
    const QString padding(200, QLatin1Char('x'));
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // Captured by value: t changes while the threads start, and a reference would make several
        // of them use the same number.
        threads.emplace_back([t, padding] {
            for (int m = 0; m < messagesPerThread; ++m)
                qDebug().noquote() << QString("thread %1 message %2 %3").arg(t).arg(m).arg(padding);
        });
    }
    // All messages must be written before the child ends, and destroying a thread that was not
    // joined would terminate the program.
    for (std::thread &thread : threads)
        thread.join();
}

void removeChild()
{
    // Makes sure a log is open before the removal, so there is a file to move and a folder to
    // delete.
    qDebug() << "before removal";
    removeLogsAndAppData();
    qDebug() << "after removal";
    qWarning("warning after removal");
    debugLog("debug line after removal");
}

// "Logs" is a file: the first message finds no log. Once the obstacle is gone, a later message must
// not try again.
void logsFileChild()
{
    qDebug() << "cannot be logged";
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/Logs");
    qDebug() << "no second attempt";
}

int runChild(int argc, char **argv)
{
    // Counts the program, --child, the case, the application and the log name. An incomplete call
    // and an unknown case both return 2, which the parent takes as a failure.
    if (argc < 5)
        return 2;
    const QByteArray childCase = argv[2];
    QCoreApplication app(argc, argv);
    if (childCase == "reentry") {
        // Qt itself warns about a file name with a NUL in it while the handler makes the log's folders,
        // so the warning comes back into the handler on the same thread.
        QCoreApplication::setApplicationName(QString::fromLatin1("tl\0x", 4));
    } else {
        QCoreApplication::setApplicationName(QString::fromUtf8(argv[3]));
    }
    // Comes after the application name is set, since the log's folder is built from that name.
    installLogHandler(QString::fromUtf8(argv[4]));

    if (childCase == "write" || childCase == "reentry")
        writeChild();
    else if (childCase == "threads")
        threadsChild();
    else if (childCase == "remove")
        removeChild();
    else if (childCase == "logs-file")
        logsFileChild();
    else
        return 2;
    // Reached only if the case ran to its end. The log messages don't go to standard output, so
    // the parent can compare the whole text.
    std::printf("alive\n");
    return 0;
}

// Lists hidden entries and broken links too, so a test for "nothing created" misses nothing. Links
// to folders are listed but not entered. Sorted, because the iterator promises no order; a missing
// folder gives an empty list, as an empty one does.
QStringList entriesBelow(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(folder).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

// Gives the permission bits without the file type, or -1, which equals no mode, if the path
// doesn't exist. lstat doesn't follow links, so a link put in the log's place would not pass for
// the log.
int fileMode(const QString &path)
{
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = file.readAll();
    // A log cut off in its last line, or an empty one, comes back as one marker line. That has no
    // time stamp, so it fails the callers' checks even where one line is expected.
    if (!content.endsWith('\n'))
        return {"last line not ended"};
    return QString::fromUtf8(content).split('\n', Qt::SkipEmptyParts);
}

// A failed check returns from this helper only; the test is marked as failed but its next
// statements still run.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // The marker tells a missing file from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

const QRegularExpression timeStamp("^\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d ");

// The defaults stand for a failed run; exitCode stays -1 for a child that crashed or was killed.
struct ChildRun
{
    QString standardOutput;
    QString standardError;
    int exitCode = -1;
    bool finished = false;
};

} // namespace

class TestLogWriter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void formatsLogLine_data();
    void formatsLogLine();
    void loggingOffCreatesNothing_data();
    void loggingOffCreatesNothing();
    void loggingOnCreatesAndAppends();
    void threadsWriteWholeLines();
    void removesLogsAndAppData_data();
    void removesLogsAndAppData();
    void removalRefusesForeignFolders_data();
    void removalRefusesForeignFolders();
    void logsIsAFile();
    void warningInsideHandlerIsDropped();

private:
    ChildRun startChild(const QString &childCase, const QString &application,
                        const QByteArray &logSwitch = QByteArray("1"), const QByteArray &lang = QByteArray());

    QScopedPointer<QTemporaryDir> data;
    QScopedPointer<QTemporaryDir> temp;
};

void TestLogWriter::init()
{
    // Resetting the pointers deletes the previous folders from disk with everything in them.
    data.reset(new QTemporaryDir);
    temp.reset(new QTemporaryDir);
    QVERIFY(data->isValid());
    QVERIFY(temp->isValid());
}

// Runs a child case with a private data root and temporary folder.
ChildRun TestLogWriter::startChild(const QString &childCase, const QString &application,
                                   const QByteArray &logSwitch, const QByteArray &lang)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // On Linux, XDG_DATA_HOME decides where QStandardPaths puts application data and TMPDIR where
    // QDir::tempPath points, so the child stays out of the user's real folders.
    environment.insert("XDG_DATA_HOME", data->path());
    environment.insert("TMPDIR", temp->path());
    // Null and empty differ here: QByteArray() takes the variable away, while QByteArray("") sets
    // it to an empty value. loggingOffCreatesNothing has a row for each.
    if (logSwitch.isNull())
        environment.remove("TomlivarLog");
    else
        environment.insert("TomlivarLog", QString::fromLatin1(logSwitch));
    if (!lang.isEmpty())
        environment.insert("LANG", QString::fromLatin1(lang));

    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {"--child", childCase, application, logFileName});
    ChildRun run;
    run.finished = child.waitForFinished(30000);
    // The second wait collects the killed child, so that no running process is left when the
    // QProcess goes away and its output can still be read.
    if (!run.finished) {
        child.kill();
        child.waitForFinished();
    }
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    run.standardOutput = QString::fromUtf8(child.readAllStandardOutput());
    run.standardError = QString::fromUtf8(child.readAllStandardError());
    return run;
}

// A macro and not a function, because the checks return from the function they stand in; here that
// has to be the test itself.
#define VERIFY_CHILD_RAN(run)                                                                                \
    do {                                                                                                     \
        QVERIFY2((run).finished, "child hung");                                                              \
        QCOMPARE((run).exitCode, 0);                                                                         \
        QCOMPARE((run).standardOutput, QString("alive\n"));                                                  \
    } while (false)

void TestLogWriter::formatsLogLine_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("line");

    // 3 February must give 03/02, the day first; the month first would give 02/03.
    QTest::newRow("3 February, morning") << QDateTime(QDate(2024, 2, 3), QTime(9, 5, 7)) << "msg"
                                         << "03/02 09:05:07 msg";
    // The 999 ms are cut off. Rounding them up would show 01/01 00:00:00.
    QTest::newRow("last second of the year")
        << QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59, 999)) << "a b"
        << "31/12 23:59:59 a b";
    // The space after the time stays even with nothing behind it.
    QTest::newRow("midnight, empty message") << QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0)) << ""
                                             << "01/01 00:00:00 ";
    QTest::newRow("afternoon, Cyrillic") << QDateTime(QDate(2024, 10, 28), QTime(13, 0, 30)) << cyrillicText()
                                         << "28/10 13:00:30 " + cyrillicText();
}

void TestLogWriter::formatsLogLine()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, message);
    QFETCH(QString, line);
    QCOMPARE(formatLogLine(time, message), line);
}

// Only the exact text "1" switches logging on, so values that contain it, such as "11" or " 1",
// have to be refused like the rest.
void TestLogWriter::loggingOffCreatesNothing_data()
{
    QTest::addColumn<QByteArray>("logSwitch");
    QTest::newRow("unset") << QByteArray();
    QTest::newRow("0") << QByteArray("0");
    QTest::newRow("true") << QByteArray("true");
    QTest::newRow("leading space") << QByteArray(" 1");
    QTest::newRow("trailing space") << QByteArray("1 ");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("11") << QByteArray("11");
}

void TestLogWriter::loggingOffCreatesNothing()
{
    QFETCH(QByteArray, logSwitch);
    const ChildRun run = startChild("write", "LogApp", logSwitch);
    VERIFY_CHILD_RAN(run);
    // Not on the console either.
    QCOMPARE(run.standardError, QString());
    // Not even the program's folder may appear, so the switch has to be looked at before any
    // folder is made.
    QCOMPARE(entriesBelow(data->path()), QStringList());
    QCOMPARE(entriesBelow(temp->path()), QStringList());
}

void TestLogWriter::loggingOnCreatesAndAppends()
{
    const QString log = data->path() + "/LogApp/Logs/" + logFileName;

    const ChildRun first = startChild("write", "LogApp");
    VERIFY_CHILD_RAN(first);
    QCOMPARE(first.standardError, QString());
    // The folder follows the application name the program set, not its file name.
    QCOMPARE(entriesBelow(data->path()),
             QStringList({"LogApp", "LogApp/Logs", QString("LogApp/Logs/") + logFileName}));
    QCOMPARE(fileMode(log), 0600);

    const QStringList lines = readLines(log);
    QCOMPARE(lines.size(), 6);
    for (const QString &line : lines)
        QVERIFY2(timeStamp.match(line).hasMatch(), qPrintable(line));
    // The stamp "dd/MM hh:mm:ss " takes 5 + 1 + 8 + 1 = 15 characters, and the message starts
    // after it.
    QCOMPARE(lines.at(0).mid(15), QString("first message"));
    QCOMPARE(lines.at(1).mid(15), QString("a warning"));
    QCOMPARE(lines.at(2).mid(15), cyrillicText());
    // The number changes from run to run, so only its form is checked: the text in quotation
    // marks, spaces, then one to five digits.
    QVERIFY2(QRegularExpression("^\"archive to open: x\" +\\d{1,5} *$").match(lines.at(3).mid(15)).hasMatch(),
             qPrintable(lines.at(3)));
    QVERIFY2(QRegularExpression("^7 +\\d{1,5} +-?\\d+$").match(lines.at(4).mid(15)).hasMatch(),
             qPrintable(lines.at(4)));
    QCOMPARE(lines.at(5).mid(15), QString("last message"));

    // An older log that others could read becomes private when it is opened again; the lines are
    // UTF-8 whatever the locale says.
    QVERIFY(QFile::setPermissions(log, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QCOMPARE(fileMode(log), 0644);
    // The second child finds the log of the first one, now with mode 0644, and runs in the C
    // locale.
    const ChildRun second = startChild("write", "LogApp", "1", "C");
    VERIFY_CHILD_RAN(second);
    QCOMPARE(fileMode(log), 0600);
    const QStringList appended = readLines(log);
    QCOMPARE(appended.size(), 12);
    QCOMPARE(appended.mid(0, 6), lines);
    // Index 8 is 6 old lines plus 2, the third message of the second run.
    QCOMPARE(appended.at(8).mid(15), cyrillicText());
    for (const QString &line : appended)
        QVERIFY2(timeStamp.match(line).hasMatch(), qPrintable(line));
}

void TestLogWriter::threadsWriteWholeLines()
{
    const ChildRun run = startChild("threads", "LogApp");
    VERIFY_CHILD_RAN(run);
    const QStringList lines = readLines(data->path() + "/LogApp/Logs/" + logFileName);
    QCOMPARE(lines.size(), threadCount * messagesPerThread);

    // Anchored at both ends with exactly 200 x, so a line into which another thread has written
    // can't match.
    const QRegularExpression whole(
        "^\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d thread (\\d+) message (\\d+) x{200}$");
    QSet<QString> seen;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = whole.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line.left(80)));
        seen.insert(match.captured(1) + ":" + match.captured(2));
    }
    // The line count alone could hide a lost message behind a doubled one. 4000 different pairs of
    // thread and message in 4000 lines rule out both.
    QCOMPARE(seen.size(), threadCount * messagesPerThread);
}

void TestLogWriter::removesLogsAndAppData_data()
{
    QTest::addColumn<bool>("olderMovedLog");
    QTest::newRow("no b.log in the temporary folder") << false;
    QTest::newRow("b.log already in the temporary folder") << true;
}

void TestLogWriter::removesLogsAndAppData()
{
    QFETCH(bool, olderMovedLog);

    const QString d = data->path();
    QVERIFY(QDir().mkpath(d + "/LogApp/cache/inner"));
    writeFile(d + "/LogApp/cache/inner/file", "program data");
    // The neighbours' names begin with LogApp as well, so a removal that went by the start of the
    // name would take them along.
    QVERIFY(QDir().mkpath(d + "/LogAppSibling"));
    writeFile(d + "/LogAppSibling/keep", "other program");
    writeFile(d + "/LogApp.keep", "beside it");
    const QString movedLog = temp->path() + "/b.log";
    if (olderMovedLog)
        writeFile(movedLog, "older log\n");

    const ChildRun run = startChild("remove", "LogApp");
    VERIFY_CHILD_RAN(run);

    // The program's folder is gone, and the messages after the removal created nothing again.
    QCOMPARE(entriesBelow(d), QStringList({"LogApp.keep", "LogAppSibling", "LogAppSibling/keep"}));
    QCOMPARE(readFile(d + "/LogAppSibling/keep"), QByteArray("other program"));
    // A b.log from before must survive untouched. The last check then shows that the current log
    // wasn't put beside it under another name.
    if (olderMovedLog) {
        QCOMPARE(readFile(movedLog), QByteArray("older log\n"));
    } else {
        QCOMPARE(fileMode(movedLog), 0600);
        const QStringList lines = readLines(movedLog);
        // Only the message from before the removal is there; the later three went neither to the
        // moved file nor to a new one.
        QCOMPARE(lines.size(), 1);
        QVERIFY(timeStamp.match(lines.at(0)).hasMatch());
        QCOMPARE(lines.at(0).mid(15), QString("before removal"));
    }
    QCOMPARE(entriesBelow(temp->path()), QStringList({"b.log"}));
}

void TestLogWriter::removalRefusesForeignFolders_data()
{
    QTest::addColumn<QString>("application");
    QTest::addColumn<bool>("linkOut");
    // "x/.." makes the folder that holds Logs the data root itself.
    QTest::newRow("name climbing out") << "x/.." << false;
    QTest::newRow("folder is a link out of the data root") << "LogApp" << true;
}

void TestLogWriter::removalRefusesForeignFolders()
{
    QFETCH(QString, application);
    QFETCH(bool, linkOut);

    const QString d = data->path();
    QVERIFY(QDir().mkpath(d + "/LogAppSibling"));
    writeFile(d + "/LogAppSibling/keep", "other program");
    writeFile(d + "/top", "in the data root");
    const QString outside = temp->path() + "/outside";
    if (linkOut) {
        QVERIFY(QDir().mkpath(outside));
        writeFile(outside + "/keep", "elsewhere");
        // The child's Logs folder then lies inside "outside", and a removal that followed the link
        // would delete files elsewhere.
        QVERIFY(QFile::link(outside, d + "/LogApp"));
    }
    const QStringList before = entriesBelow(d);
    // Without the link this folder doesn't exist and the list is empty.
    const QStringList outsideBefore = entriesBelow(outside);

    const ChildRun run = startChild("remove", application);
    VERIFY_CHILD_RAN(run);

    const QStringList after = entriesBelow(d);
    // The child may leave entries of its own, so the lists aren't compared as equal; it only
    // matters that nothing from before is gone.
    for (const QString &entry : before)
        QVERIFY2(after.contains(entry), qPrintable(entry));
    QCOMPARE(readFile(d + "/LogAppSibling/keep"), QByteArray("other program"));
    QCOMPARE(readFile(d + "/top"), QByteArray("in the data root"));
    if (linkOut) {
        for (const QString &entry : outsideBefore)
            QVERIFY2(entriesBelow(outside).contains(entry), qPrintable(entry));
        QCOMPARE(readFile(outside + "/keep"), QByteArray("elsewhere"));
    }
    // The log itself still moved out, private.
    QCOMPARE(fileMode(temp->path() + "/b.log"), 0600);
}

void TestLogWriter::logsIsAFile()
{
    const QString appData = data->path() + "/LogApp";
    QVERIFY(QDir().mkpath(appData));
    writeFile(appData + "/Logs", "not a folder");

    const ChildRun run = startChild("logs-file", "LogApp");
    VERIFY_CHILD_RAN(run);
    // Failing to open the log must stay silent as well, with no message falling back to the
    // console.
    QCOMPARE(run.standardError, QString());
    // The child removed the obstacle after the first message; the second one did not try again.
    QCOMPARE(entriesBelow(data->path()), QStringList({"LogApp"}));
}

void TestLogWriter::warningInsideHandlerIsDropped()
{
    // The child ignores this name and sets one with a NUL inside, which can't be passed on the
    // command line.
    const ChildRun run = startChild("reentry", "unused");
    VERIFY_CHILD_RAN(run);
    // Qt prints a message raised inside a handler straight to standard error (it holds a per-thread
    // guard of its own); the program's own messages still never reach the console.
    const QStringList errorLines = run.standardError.split('\n', Qt::SkipEmptyParts);
    // If the warning never came up, the handler was not entered a second time and the test would
    // prove nothing.
    QVERIFY(!errorLines.isEmpty());
    for (const QString &line : errorLines)
        QCOMPARE(line, QString("Broken filename passed to function"));
    // Nothing may be created under a name cut short at the NUL either.
    QCOMPARE(entriesBelow(data->path()), QStringList());
}

int main(int argc, char **argv)
{
    // Decided before any application object exists, because runChild creates its own and a process
    // may hold only one.
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestLogWriter test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logwriter.moc"
