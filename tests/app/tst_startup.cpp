#include "registry.h"
#include "settings.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The real program, started under private folders of its own for every row.
class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void commandLine_data();
    void commandLine();
    void startupOrder();

private:
    struct Run
    {
        int exitCode = -1;
        QString standardError;
        QStringList logLines;
    };
    Run runProgram(const QTemporaryDir &home, const QStringList &arguments);
    static QString programPath() { return QStringLiteral(TOMLIVAR_BIN_DIR "/Tomlivar"); }
};

StartupTest::Run StartupTest::runProgram(const QTemporaryDir &home, const QStringList &arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_CONFIG_DIRS", home.filePath("etc"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("TomlivarLog", "1");
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home.path());
    process.start(programPath(), arguments);
    Run run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.standardError = QString::fromUtf8(process.readAllStandardError());
    QFile log(home.filePath("data/Tomlivar/Logs/Tomlivar.log"));
    if (log.open(QIODevice::ReadOnly))
        run.logLines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    return run;
}

void StartupTest::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // A regular expression the whole of standard error must match.
    QTest::addColumn<QString>("standardError");
    // A text some log line must contain; empty for "no such check".
    QTest::addColumn<QString>("logText");

    const QString parseError =
        "Tomlivar: (Unknown option '.*'\\.|Unknown options: .*|Missing value after '.*'\\.)\n";
    const QString needsPath = "Tomlivar: The command \"[a-z]+\" needs a path\\.\n";
    const QString noWindow = "Tomlivar: The main window is not available yet\\.\n";

    for (const char *args : {"-h", "--help", "-x", "-c", "--command", "-t", "-c=a -weird"})
        QTest::newRow(qPrintable(QString("parse error ") + args))
            << QString(args).split(' ') << 1 << parseError << "";
    for (const char *command : {"a", "as", "xml", "e", "eh", "ed", "o"})
        QTest::newRow(qPrintable(QString("needs a path ") + command))
            << QStringList{QString("-c=") + command} << 1 << needsPath << "";
    for (const char *command : {"em", "em_here", "em_to_archive_dir"})
        QTest::newRow(qPrintable(QString("no archive ") + command))
            << QStringList{QString("-c=") + command} << 0 << ""
            << "";
    // Registration reports nothing but debug lines.
    QTest::newRow("r") << QStringList{"-c=r"} << 0 << ""
                       << "before SetRegisteredExtensions_global";
    // Nothing to remove in a fresh registry: the command still ends normally and says why.
    QTest::newRow("rc") << QStringList{"-c=rc"} << 0 << ""
                        << "Failure: ";
    // A task file that is not there fails quietly: the log says which one.
    QTest::newRow("xml") << QStringList{"-c=xml", "t.xml"} << 1 << ""
                         << "\"xml path: t.xml\"";
    QTest::newRow("no argument") << QStringList{} << 3 << noWindow << "\"archive to open: \"";
    QTest::newRow("t") << QStringList{"-c=t", "a.zip"} << 3 << noWindow << "\"archive to open: \"";
    QTest::newRow("archive alone") << QStringList{"a.zip"} << 3 << noWindow << "\"archive to open: a.zip\"";
    QTest::newRow("o") << QStringList{"-c=o", "a.zip", "b.zip"} << 3 << noWindow
                       << "\"archive to open: a.zip\"";
    QTest::newRow("unknown value") << QStringList{"-c=zzz"} << 3 << noWindow << "\"archive to open: -c=zzz\"";
    QTest::newRow("upper case value")
        << QStringList{"-c=A", "x"} << 3 << noWindow << "\"archive to open: x\"";
    QTest::newRow("empty value") << QStringList{"-c="} << 3 << noWindow << "\"archive to open: -c=\"";
    QTest::newRow("spaces and Cyrillic") << QStringList{QString::fromUtf8("мой архив.zip")} << 3 << noWindow
                                         << QString::fromUtf8("\"archive to open: мой архив.zip\"");
}

void StartupTest::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, standardError);
    QFETCH(QString, logText);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const Run run = runProgram(home, arguments);
    QCOMPARE(run.exitCode, exitCode);
    const QRegularExpression expected(QRegularExpression::anchoredPattern(standardError));
    QVERIFY2(expected.match(run.standardError).hasMatch(), qPrintable(run.standardError));

    // The program path and then every argument, one line each, whatever happens after the parse.
    QVERIFY(run.logLines.size() > arguments.size());
    QVERIFY(run.logLines.at(0).contains("Tomlivar\""));
    for (int i = 0; i < arguments.size(); ++i)
        QVERIFY2(run.logLines.at(i + 1).contains('"' + arguments.at(i) + '"'),
                 qPrintable(run.logLines.at(i + 1)));
    if (exitCode == 1 && !standardError.isEmpty()) {
        // A parse error or a missing path ends the run before any work is logged.
        QCOMPARE(run.logLines.size(), arguments.size() + 1);
    }
    if (!logText.isEmpty()) {
        const bool found = std::any_of(run.logLines.begin(), run.logLines.end(),
                                       [&](const QString &line) { return line.contains(logText); });
        QVERIFY2(found, qPrintable(run.logLines.join('\n')));
    }
    for (const QString &line : run.logLines)
        QVERIFY2(QRegularExpression("^\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d ").match(line).hasMatch(),
                 qPrintable(line));
}

void StartupTest::startupOrder()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // Read and seed the child's hives through the registry layer of this process.
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_CONFIG_DIRS", home.filePath("etc").toUtf8());
    writeBoolSetting("globalRegistered", true, SettingsScope::System);
    QVERIFY(!containsSetting("InitVersion"));

    // The parse error ends the run, yet the defaults were written before it.
    const Run run = runProgram(home, {"-h"});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(readLongLongSetting("InitVersion"), 1);
    for (const char *key :
         {"ViewPath", "ViewUp", "ViewToolbar", "DualPanel", "ContextMenuEnabled", "RecycleBin",
          "UseSecondChannel", "ArchiveHiddenItems", "ShouldRememberLastDirectory"})
        QVERIFY2(readBoolSetting(key), key);
    for (const char *key :
         {"RemoveDuplicatesRoot", "RemoveSourceFiles", "ListHiddenItems", "DoNotOpenSavedArchives"}) {
        QVERIFY2(containsSetting(key), key);
        QVERIFY2(!readBoolSetting(key), key);
    }
    QCOMPARE(run.logLines.size(), 2);
    QVERIFY(run.logLines.at(0).contains('"' + programPath() + '"'));
    QVERIFY(run.logLines.at(1).endsWith(" \"-h\""));
    QVERIFY(readBoolSetting("globalRegistered", SettingsScope::System));
    QVERIFY(QFile::exists(home.filePath("config/tomlivar-registry/HKEY_CURRENT_USER.ini")));
}

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
