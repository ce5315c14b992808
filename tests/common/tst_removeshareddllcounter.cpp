/*
 * Runs the program twice as a child process and checks that it deletes its own shared counter and
 * leaves the counter of another library alone. The test sets the configuration folders for itself
 * and hands the same ones to the child, so both work on one store. The first run must log a
 * deletion and its success, the second finds nothing and must log a failure. Both runs write to
 * one growing log, so the second round of checks starts where the first run's lines end.
 */
#include "registry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The real program's "rc" command against the registry stand-in, both seeded and read by this process
// through the same folders the program gets.
class TestRemoveSharedDllCounter : public QObject
{
    Q_OBJECT

private slots:
    void removesOnlyItsValue();

private:
    struct Run
    {
        // Stays -1 when the program did not start, ran out of time or crashed, so a comparison
        // with 0 catches these cases too.
        int exitCode = -1;
        QStringList logLines;
    };
    Run runProgram();

    QTemporaryDir home;
};

static const QString sharedDlls = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

TestRemoveSharedDllCounter::Run TestRemoveSharedDllCounter::runProgram()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_CONFIG_DIRS", home.filePath("etc"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("TomlivarLog", "1");
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(TOMLIVAR_BIN_DIR "/Tomlivar", {"-c=rc"});
    Run run;
    if (!process.waitForFinished(30000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    QFile log(home.filePath("data/Tomlivar/Logs/Tomlivar.log"));
    // A log that cannot be opened leaves the list empty; lineWith() then gives -1 and the check on
    // the first marker fails.
    if (log.open(QIODevice::ReadOnly))
        run.logLines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    return run;
}

// Gives the index in the whole list, not one counted from the start position, so a result can
// serve as the start of the next search.
static int lineWith(const QStringList &lines, const QString &text, int from = 0)
{
    for (int i = from; i < lines.size(); ++i) {
        if (lines.at(i).contains(text))
            return i;
    }
    return -1;
}

void TestRemoveSharedDllCounter::removesOnlyItsValue()
{
    QVERIFY(home.isValid());
    // Set before the first registry call, so that the seeding below goes to the folders that
    // runProgram() gives the child.
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_CONFIG_DIRS", home.filePath("etc").toUtf8());
    // The program names the value after its own folder; it holds "/", which the store must keep whole.
    const QString ours = QDir(TOMLIVAR_BIN_DIR).canonicalPath() + "/Tomlivar.so";
    const QString other = "/opt/other/Other.so";
    QVERIFY(registry::writeValue(registry::Hive::LocalMachine, sharedDlls, ours, 1));
    QVERIFY(registry::writeValue(registry::Hive::LocalMachine, sharedDlls, other, 3));
    QVERIFY(registry::valueExists(registry::Hive::LocalMachine, sharedDlls, ours));

    const Run first = runProgram();
    QCOMPARE(first.exitCode, 0);
    QVERIFY(!registry::valueExists(registry::Hive::LocalMachine, sharedDlls, ours));
    QVERIFY(registry::valueExists(registry::Hive::LocalMachine, sharedDlls, other));
    QCOMPARE(registry::readValue(registry::Hive::LocalMachine, sharedDlls, other).toInt(), 3);

    const int start = lineWith(first.logLines, "Removing shared dll counter.");
    QVERIFY2(start >= 0, qPrintable(first.logLines.join('\n')));
    // Each search starts at the line found before, which proves the order: announcement, command,
    // then success.
    const int command = lineWith(first.logLines, "command DELETE", start);
    QVERIFY2(command > start, qPrintable(first.logLines.join('\n')));
    QVERIFY2(first.logLines.at(command).contains("SharedDLLs") && first.logLines.at(command).contains(ours) &&
                 first.logLines.at(command).contains("/f"),
             qPrintable(first.logLines.at(command)));
    QVERIFY2(lineWith(first.logLines, "success", command) > command, qPrintable(first.logLines.join('\n')));
    QCOMPARE(lineWith(first.logLines, "Failure: "), -1);

    // Nothing left to remove: the run still ends normally and gives the reason.
    const Run second = runProgram();
    QCOMPARE(second.exitCode, 0);
    // The log still holds the first run's lines. If that run left 12, the search starts at index
    // 12 and sees just what the second run added.
    const int failure = lineWith(second.logLines, "Failure: ", first.logLines.size());
    QVERIFY2(failure > 0, qPrintable(second.logLines.join('\n')));
    QVERIFY(second.logLines.at(failure).section("Failure: ", 1).trimmed().size() > 3);
    QCOMPARE(lineWith(second.logLines, "success", first.logLines.size()), -1);
    QVERIFY(registry::valueExists(registry::Hive::LocalMachine, sharedDlls, other));
}

QTEST_GUILESS_MAIN(TestRemoveSharedDllCounter)
#include "tst_removeshareddllcounter.moc"
