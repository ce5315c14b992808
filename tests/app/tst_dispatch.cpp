/*
 * Feeds argument lists to decideCommandLine() and compares the returned decision field by field,
 * without starting a program or opening a window. The two data functions hold the tables, one for
 * lists that parse and one for lists that must be refused, and the test beside each runs once per
 * row. The last test takes its input from the table behind commandLineCommands() instead, so a
 * value added there is tried without a new row here. The tests share no state.
 */
#include "commandline.h"

#include <QDir>
#include <QtTest>

// Lets the enum travel in a QVariant, which is how Qt Test stores a column's values. It has to
// stand at namespace scope, before addColumn and QFETCH use the type.
Q_DECLARE_METATYPE(CommandLineCommand)

// The dispatch decision is a function of the argument list alone; every row is one command line.
class DispatchTest : public QObject
{
    Q_OBJECT

private slots:
    void decision_data();
    void decision();
    void parseErrors_data();
    void parseErrors();
    void everyTableValueIsReached();
};

void DispatchTest::decision_data()
{
    using C = CommandLineCommand;
    // Each row must stream its values in the order of these columns and with exactly these types.
    // A mismatch compiles and only stops the test when it runs.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLineCommand>("command");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<bool>("missingFirstPath");
    QTest::addColumn<bool>("showDialog");
    QTest::addColumn<bool>("sendByMail");
    QTest::addColumn<QStringList>("sources");
    // Relative to the working folder; empty for no compress job.
    QTest::addColumn<QString>("baseFolder");
    QTest::addColumn<bool>("opensMainWindow");
    QTest::addColumn<QString>("mainWindowPath");

    const QStringList none;
    // clang-format off
    QTest::newRow("a") << QStringList{"-c=a", "x", "d/y"} << C::Compress << QStringList{"x", "d/y"} << false << true << false << QStringList{"x", "d/y"} << "." << false << "";
    QTest::newRow("a without path") << QStringList{"-c=a"} << C::Compress << none << true << false << false << none << "" << false << "";
    // The base folder comes from the first source: d/x gives d, while a bare x gives the working
    // folder.
    QTest::newRow("as") << QStringList{"-c=as", "d/x"} << C::CompressAndMail << QStringList{"d/x"} << false << true << true << QStringList{"d/x"} << "d" << false << "";
    QTest::newRow("as, long form") << QStringList{"--command", "as", "x"} << C::CompressAndMail << QStringList{"x"} << false << true << true << QStringList{"x"} << "." << false << "";
    QTest::newRow("xml") << QStringList{"-c=xml", "t.xml"} << C::XmlTask << QStringList{"t.xml"} << false << false << false << none << "" << false << "";
    QTest::newRow("e") << QStringList{"-c=e", "a.zip"} << C::Extract << QStringList{"a.zip"} << false << true << false << none << "" << false << "";
    QTest::newRow("eh") << QStringList{"-c", "eh", "a.zip"} << C::ExtractHere << QStringList{"a.zip"} << false << false << false << none << "" << false << "";
    QTest::newRow("ed") << QStringList{"-ced", "a.zip"} << C::ExtractToOwnFolder << QStringList{"a.zip"} << false << false << false << none << "" << false << "";
    QTest::newRow("em") << QStringList{"-c=em", "a.zip", "b.zip"} << C::ExtractMany << QStringList{"a.zip", "b.zip"} << false << true << false << none << "" << false << "";
    // No missing path here, unlike a and o: the dialog is shown with an empty list.
    QTest::newRow("em without path") << QStringList{"-c=em"} << C::ExtractMany << none << false << true << false << none << "" << false << "";
    QTest::newRow("em_here") << QStringList{"-c=em_here", "a.zip", "b.zip"} << C::ExtractManyHere << QStringList{"a.zip", "b.zip"} << false << false << false << none << "" << false << "";
    QTest::newRow("em_to_archive_dir") << QStringList{"--command=em_to_archive_dir", "a.zip"} << C::ExtractManyToArchiveDir << QStringList{"a.zip"} << false << false << false << none << "" << false << "";
    QTest::newRow("o") << QStringList{"-c=o", "a.zip", "b.zip"} << C::Open << QStringList{"a.zip", "b.zip"} << false << false << false << none << "" << true << "a.zip";
    QTest::newRow("o without path") << QStringList{"-c=o"} << C::Open << none << true << false << false << none << "" << false << "";
    // The window opens empty: a.zip is kept in paths but not passed to the window.
    QTest::newRow("t") << QStringList{"-c=t", "a.zip"} << C::OpenEmpty << QStringList{"a.zip"} << false << false << false << none << "" << true << "";
    QTest::newRow("r") << QStringList{"-c=r"} << C::Register << none << false << false << false << none << "" << false << "";
    QTest::newRow("rc") << QStringList{"-c=rc"} << C::RemoveSharedDllCounter << none << false << false << false << none << "" << false << "";
    QTest::newRow("ur") << QStringList{"-c=ur"} << C::Unregister << none << false << false << false << none << "" << false << "";
    QTest::newRow("values are case-sensitive") << QStringList{"-c=A", "x"} << C::Other << QStringList{"x"} << false << false << false << none << "" << true << "x";
    // In the rows for Other the window's path is the last argument as typed, even when it is an
    // option. So -c= itself is expected here, with paths empty.
    QTest::newRow("empty value") << QStringList{"-c="} << C::Other << none << false << false << false << none << "" << true << "-c=";
    QTest::newRow("unknown value alone") << QStringList{"-c=zzz"} << C::Other << none << false << false << false << none << "" << true << "-c=zzz";
    QTest::newRow("no argument") << QStringList{} << C::Other << none << false << false << false << none << "" << true << "";
    QTest::newRow("association's open command") << QStringList{"a.zip"} << C::Other << QStringList{"a.zip"} << false << false << false << none << "" << true << "a.zip";
    // The later -c replaces the earlier one, and b is no known value, so the result is Other and
    // not a return to Compress.
    QTest::newRow("last command wins") << QStringList{"-c=a", "-c=b"} << C::Other << none << false << false << false << none << "" << true << "-c=b";
    QTest::newRow("-t consumes its value") << QStringList{"-t", "x", "y"} << C::Other << QStringList{"y"} << false << false << false << none << "" << true << "y";
    QTest::newRow("-s consumes its value") << QStringList{"-s", "dir", "-c=eh", "a.zip"} << C::ExtractHere << QStringList{"a.zip"} << false << false << false << none << "" << false << "";
    QTest::newRow("-- ends the options") << QStringList{"--", "-c=a"} << C::Other << QStringList{"-c=a"} << false << false << false << none << "" << true << "-c=a";
    QTest::newRow("double quote in a source") << QStringList{"-c=a", "sub/x\"y", "z"} << C::Compress << QStringList{"sub/x\"y", "z"} << false << true << false << QStringList{"sub/x\"y", "z"} << "sub" << false << "";
    // clang-format on
}

void DispatchTest::decision()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLineCommand, command);
    QFETCH(QStringList, paths);
    QFETCH(bool, missingFirstPath);
    QFETCH(bool, showDialog);
    QFETCH(bool, sendByMail);
    QFETCH(QStringList, sources);
    QFETCH(QString, baseFolder);
    QFETCH(bool, opensMainWindow);
    QFETCH(QString, mainWindowPath);

    // The list begins with the program's path, as in QCoreApplication::arguments(), and no
    // expected paths list contains it.
    const CommandLineDecision d = decideCommandLine(QStringList{"/opt/x/Tomlivar"} + arguments);
    QVERIFY(d.parsed);
    QCOMPARE(d.command, command);
    QCOMPARE(d.paths, paths);
    QCOMPARE(d.missingFirstPath, missingFirstPath);
    QCOMPARE(d.showDialog, showDialog);
    QCOMPARE(d.sendByMail, sendByMail);
    QCOMPARE(d.compressSources, sources);
    // Worked out at run time because the table cannot know the working folder. Started in /w, a
    // dot becomes /w and d becomes /w/d; cleanPath removes the dot that could otherwise remain.
    const QString expectedBase =
        baseFolder.isEmpty() ? QString() : QDir::cleanPath(QDir::current().absoluteFilePath(baseFolder));
    QCOMPARE(d.compressBaseFolder, expectedBase);
    QCOMPARE(d.opensMainWindow, opensMainWindow);
    QCOMPARE(d.mainWindowPath, mainWindowPath);
}

void DispatchTest::parseErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("-h") << QStringList{"-h"} << "Unknown option 'h'.";
    QTest::newRow("--help") << QStringList{"--help"} << "Unknown option 'help'.";
    QTest::newRow("-c without value") << QStringList{"-c"} << "Missing value after '-c'.";
    QTest::newRow("-t without value") << QStringList{"x", "-t"} << "Missing value after '-t'.";
    // A single dash starts a cluster of one-letter options, so the message names five of them. The
    // valid -c=a before it does not save the list.
    QTest::newRow("-weird") << QStringList{"-c=a", "-weird"} << "Unknown options: w, e, i, r, d.";
}

void DispatchTest::parseErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const CommandLineDecision d = decideCommandLine(QStringList{"Tomlivar"} + arguments);
    QVERIFY(!d.parsed);
    QCOMPARE(d.parseError, error);
    // A list that does not parse must not fall through to the main window, as an unknown command
    // value does.
    QVERIFY(!d.opensMainWindow);
}

void DispatchTest::everyTableValueIsReached()
{
    int count = 0;
    // count starts at 0, so a table that reports nothing fails at the size check below instead of
    // passing with an empty loop.
    const CommandLineCommandInfo *table = commandLineCommands(&count);
    QSet<int> seen;
    for (int i = 0; i < count; ++i) {
        QStringList arguments{"Tomlivar", QStringLiteral("-c=%1").arg(QLatin1String(table[i].value)), "p"};
        const CommandLineDecision d = decideCommandLine(arguments);
        QCOMPARE(d.command, table[i].command);
        // The way back as well: were two values mapped to one command, the value that
        // commandValue() does not return would fail here.
        QCOMPARE(commandValue(d.command), QLatin1String(table[i].value));
        seen.insert(int(d.command));
    }
    // Every command except "other" has exactly one value.
    QCOMPARE(seen.size(), int(CommandLineCommand::Other));
}

QTEST_MAIN(DispatchTest)
#include "tst_dispatch.moc"
