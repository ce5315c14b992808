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
    void mainWindowBranch_data();
    void mainWindowBranch();
    void startupOrder();

private:
    struct Run
    {
        // Stays -1 when the program does not start, crashes or runs out of time, a value no row
        // expects.
        int exitCode = -1;
        QString standardError;
        QStringList logLines;
    };
    Run runProgram(const QTemporaryDir &home, const QStringList &arguments);
    QProcessEnvironment environment(const QTemporaryDir &home) const;
    static QString programPath() { return QStringLiteral(TOMLIVAR_BIN_DIR "/Tomlivar"); }
};

QProcessEnvironment StartupTest::environment(const QTemporaryDir &home) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_CONFIG_DIRS", home.filePath("etc"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("TomlivarLog", "1");
    return env;
}

StartupTest::Run StartupTest::runProgram(const QTemporaryDir &home, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(environment(home));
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
    // A task file that is not there fails with no box: standard error says why, the log which one.
    QTest::newRow("xml") << QStringList{"-c=xml", "t.xml"} << 1
                         << "Tomlivar: The task t\\.xml cannot be read or names no file\\.\n"
                         << "\"xml path: t.xml\"";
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
    if (exitCode == 1 && !standardError.isEmpty() && logText.isEmpty()) {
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

void StartupTest::mainWindowBranch_data()
{
    QTest::addColumn<QStringList>("arguments");
    // What the program says it opens, and then where it says it sends panel 0.
    QTest::addColumn<QString>("archiveToOpen");
    QTest::addColumn<QString>("panelPath");
    // Where panel 0 is in the end ("<home>" is the run's home folder).
    QTest::addColumn<QString>("location");
    // A panel-0 place saved before the run; empty for none.
    QTest::addColumn<QString>("saved");

    QTest::newRow("no argument") << QStringList{} << ""
                                 << "<home>"
                                 << "<home>"
                                 << "";
    QTest::newRow("no argument, a saved place") << QStringList{} << ""
                                                << "<home>/saved"
                                                << "<home>/saved"
                                                << "<home>/saved";
    QTest::newRow("folder") << QStringList{"<home>/dir"} << "<home>/dir"
                            << "<home>/dir"
                            << "<home>/dir"
                            << "";
    QTest::newRow("o with two paths") << QStringList{"-c=o", "<home>/dir", "<home>/x"} << "<home>/dir"
                                      << "<home>/dir"
                                      << "<home>/dir"
                                      << "";
    // As typed in a shell: the panel shows it as an absolute path.
    QTest::newRow("relative folder") << QStringList{"dir"} << "dir"
                                     << "dir"
                                     << "<home>/dir"
                                     << "";
    QTest::newRow("t") << QStringList{"-c=t", "a.zip"} << ""
                       << "<home>"
                       << "<home>"
                       << "";
    // A place that is not there sends the panel home without a box.
    QTest::newRow("archive alone") << QStringList{"a.zip"} << "a.zip"
                                   << "a.zip"
                                   << "<home>"
                                   << "";
    QTest::newRow("unknown value") << QStringList{"-c=zzz"} << "-c=zzz"
                                   << "-c=zzz"
                                   << "<home>"
                                   << "";
    QTest::newRow("upper case value") << QStringList{"-c=A", "x"} << "x"
                                      << "x"
                                      << "<home>"
                                      << "";
    QTest::newRow("empty value") << QStringList{"-c="} << "-c="
                                 << "-c="
                                 << "<home>"
                                 << "";
    QTest::newRow("spaces and Cyrillic")
        << QStringList{QString::fromUtf8("мой архив.zip")} << QString::fromUtf8("мой архив.zip")
        << QString::fromUtf8("мой архив.zip") << "<home>"
        << "";
}

void StartupTest::mainWindowBranch()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, archiveToOpen);
    QFETCH(QString, panelPath);
    QFETCH(QString, location);
    QFETCH(QString, saved);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const auto expand = [&home](QString text) { return text.replace(QStringLiteral("<home>"), home.path()); };
    for (QString &argument : arguments)
        argument = expand(argument);
    QVERIFY(QDir().mkpath(home.filePath("dir")));
    QVERIFY(QDir().mkpath(home.filePath("saved")));
    // Read and seed the run's settings through the registry layer of this process.
    const QByteArray ownConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray ownConfigDirs = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_CONFIG_DIRS", home.filePath("etc").toUtf8());
    if (!saved.isEmpty())
        savePanelPath(0, expand(saved));

    QProcess process;
    process.setProcessEnvironment(environment(home));
    process.setWorkingDirectory(home.path());
    process.start(programPath(), arguments);
    QVERIFY(process.waitForStarted());
    const QString logPath = home.filePath("data/Tomlivar/Logs/Tomlivar.log");
    auto log = [&logPath] {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // The window runs until it is closed: it has to be ended from here.
    QTRY_VERIFY_WITH_TIMEOUT(log().contains(QStringLiteral("\"Setting panel path: ")), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(readSetting(QStringLiteral("Path/0")).toString(), expand(location), 30000);
    QCOMPARE(process.state(), QProcess::Running);
    process.kill();
    process.waitForFinished();

    const QString text = log();
    const int opened =
        text.indexOf(QStringLiteral("\"archive to open: ") + expand(archiveToOpen) + QLatin1Char('"'));
    const int panel =
        text.indexOf(QStringLiteral("\"Setting panel path: ") + expand(panelPath) + QLatin1Char('"'));
    QVERIFY2(opened >= 0, qPrintable(text));
    QVERIFY2(panel > opened, qPrintable(text));
    qputenv("XDG_CONFIG_HOME", ownConfig);
    qputenv("XDG_CONFIG_DIRS", ownConfigDirs);
}

void StartupTest::startupOrder()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // Read and seed the child's hives through the registry layer of this process.
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    // Both variables must be set before the settings calls below, so that this process and the
    // child use the same files.
    qputenv("XDG_CONFIG_DIRS", home.filePath("etc").toUtf8());
    writeBoolSetting("globalRegistered", true, SettingsScope::System);
    // Proves the starting point: an InitVersion found after the run was written by the child.
    QVERIFY(!containsSetting("InitVersion"));

    // The parse error ends the run, yet the defaults were written before it.
    const Run run = runProgram(home, {"-h"});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(readLongLongSetting("InitVersion"), 1);
    // These defaults are on, so reading true is enough to show that they were written.
    for (const char *key :
         {"ViewPath", "ViewUp", "ViewToolbar", "DualPanel", "ContextMenuEnabled", "RecycleBin",
          "UseSecondChannel", "ArchiveHiddenItems", "ShouldRememberLastDirectory"})
        QVERIFY2(readBoolSetting(key), key);
    for (const char *key :
         {"RemoveDuplicatesRoot", "RemoveSourceFiles", "ListHiddenItems", "DoNotOpenSavedArchives"}) {
        // A missing key could read as false too, so its presence is checked before its value.
        QVERIFY2(containsSetting(key), key);
        QVERIFY2(!readBoolSetting(key), key);
    }
    // Exactly the program path and "-h": writing the defaults adds no line to the log.
    QCOMPARE(run.logLines.size(), 2);
    QVERIFY(run.logLines.at(0).contains('"' + programPath() + '"'));
    QVERIFY(run.logLines.at(1).endsWith(" \"-h\""));
    // The seeded system value has to survive the writing of the defaults.
    QVERIFY(readBoolSetting("globalRegistered", SettingsScope::System));
    QVERIFY(QFile::exists(home.filePath("config/tomlivar-registry/HKEY_CURRENT_USER.ini")));
}

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
