/*
 * Tests the settings functions by writing through one route and reading back through another: the
 * settings readers, the registry calls beneath them, or a second process. That process is this
 * same executable, started by runChild() with "--child", upon which main() goes to childMain()
 * instead of running the tests. The values live in hive files whose folders come from
 * XDG_CONFIG_HOME and XDG_CONFIG_DIRS, so both must be set beforehand. All tests share these
 * files, and init() and cleanup() delete them around each test and data row.
 */
#include "platformnames.h"
#include "registry.h"
#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstdio>

using registry::Hive;

namespace {

// A key with the typed value that writeDefaultSettings() must store for it. The type counts:
// nonPositiveInitVersionRewrites() inverts the bool entries and treats the remaining one as the
// version.
struct ExpectedDefault
{
    const char *key;
    QVariant value;
};

// This must be the complete list, since firstStartWritesDefaults() compares the stored names with
// it exactly: a default added to or dropped from writeDefaultSettings() has to change here too.
const ExpectedDefault expectedDefaults[] = {
    {"ViewPath", true},
    {"ViewUp", true},
    {"ViewToolbar", true},
    {"DualPanel", true},
    {"ContextMenuEnabled", true},
    {"RemoveDuplicatesRoot", false},
    {"InitVersion", qint64(1)},
    {"RecycleBin", true},
    {"UseSecondChannel", true},
    {"RemoveSourceFiles", false},
    {"ListHiddenItems", false},
    {"ArchiveHiddenItems", true},
    {"ShouldRememberLastDirectory", true},
    {"DoNotOpenSavedArchives", false},
};

// Marks the rows in which no path is saved at all, to keep them apart from the row that saves an
// empty string.
const QString nothingSaved = QStringLiteral("<nothing>");

// Built from the environment rather than asked from registry::hiveFilePath(), so that the tests
// check the file's place independently.
QString userHiveFile()
{
    return QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + "/tomlivar-registry/HKEY_CURRENT_USER.ini";
}

QString machineHiveFile()
{
    // XDG_CONFIG_DIRS is a list separated by colons and the machine hive is expected under its
    // first entry: "/tmp/m:/etc/xdg" leads to "/tmp/m/tomlivar-registry/HKEY_LOCAL_MACHINE.ini".
    return QFile::decodeName(qgetenv("XDG_CONFIG_DIRS")).split(':').first() +
           "/tomlivar-registry/HKEY_LOCAL_MACHINE.ini";
}

QString homeFolder()
{
    return QFile::decodeName(qgetenv("HOME"));
}

// Runs this executable again as another process that uses the settings store.
QString runChild(const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), QStringList{"--child"} + arguments);
    // A child that does not start, crashes or runs past 30 seconds counts as unfinished and is
    // reported as -1. Callers that pass no exitCode notice it only through the text they get back.
    const bool finished = child.waitForFinished(30000) && child.exitStatus() == QProcess::NormalExit;
    if (exitCode)
        *exitCode = finished ? child.exitCode() : -1;
    return QString::fromUtf8(child.readAllStandardOutput());
}

// "defaults" runs the first-start routine; "read KEY" prints "text|bool|number" as that process
// reads them; "write-bool KEY 0|1" and "write-number KEY N" store typed values.
int childMain(const QStringList &args)
{
    // value(0) gives an empty string when there are no arguments, so a bare "--child" falls
    // through to the last return instead of reading past the list.
    if (args.value(0) == "defaults") {
        writeDefaultSettings();
        return 0;
    }
    if (args.value(0) == "read" && args.size() == 2) {
        const QString key = args.at(1);
        const QByteArray line = QString("%1|%2|%3")
                                    .arg(readSetting(key).toString())
                                    .arg(readBoolSetting(key) ? 1 : 0)
                                    .arg(readLongLongSetting(key))
                                    .toUtf8();
        // Written with its exact length and no newline, so the parent can compare the whole output
        // with a text such as "true|1|0".
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        return 0;
    }
    if (args.value(0) == "write-bool" && args.size() == 3) {
        writeBoolSetting(args.at(1), args.at(2) == "1");
        return 0;
    }
    if (args.value(0) == "write-number" && args.size() == 3) {
        writeLongLongSetting(args.at(1), args.at(2).toLongLong());
        return 0;
    }
    // An unknown command or a wrong number of arguments stores nothing and ends with a code other
    // than 0, which the callers that ask for the exit code check.
    return 64;
}

// A Qt message handler is a plain function without a context argument, so what it collects has to
// sit outside it. panelStartPath() clears the list before each capture.
QStringList capturedMessages;

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedMessages << message;
}

} // namespace

// Two slots, savePanelPath() and panelStartPath(), have the names of the functions they test, so
// those functions are called with a leading :: inside this class.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void storeSitsInTheUserHive();
    void firstStartWritesDefaults();
    void writesAnswerWhetherStored_data();
    void writesAnswerWhetherStored();
    void changedValueSurvives_data();
    void changedValueSurvives();
    void nonPositiveInitVersionRewrites_data();
    void nonPositiveInitVersionRewrites();
    void absentKeys_data();
    void absentKeys();
    void readersConvert_data();
    void readersConvert();
    void otherProcessValuesReadAsText();
    void globalRegisteredIsMachineWide();
    void workerThreadWriteSeenAtOnce();
    void slashNamesSubkey();
    void savePanelPath_data();
    void savePanelPath();
    void panelStartPath_data();
    void panelStartPath();
};

void TestSettings::init()
{
    // Both checks come before the removals: QVERIFY returns on failure, so without the two
    // variables no hive file is deleted and the test does not run.
    QVERIFY(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"));
    QVERIFY(qEnvironmentVariableIsSet("XDG_CONFIG_DIRS"));
    // A missing file is the usual case here and merely makes remove() return false, so the result
    // is not looked at.
    QFile::remove(registry::hiveFilePath(Hive::CurrentUser));
    QFile::remove(registry::hiveFilePath(Hive::LocalMachine));
}

void TestSettings::cleanup()
{
    // Removes what the test stored, also after a failed check. It cannot delete a folder or an
    // immutable file, so writesAnswerWhetherStored() has to undo those itself.
    init();
}

void TestSettings::storeSitsInTheUserHive()
{
    QCOMPARE(settingsKeyPath(), QString("Software\\Tomlivar\\Settings"));
    // platform keeps its own copy of the folder name; the two must agree.
    QCOMPARE(QFileInfo(registry::hiveFilePath(Hive::CurrentUser)).dir().dirName(),
             QString(names::registryFolder));
    QCOMPARE(QFileInfo(registry::hiveFilePath(Hive::LocalMachine)).dir().dirName(),
             QString(names::registryFolder));

    // A single write in the default scope must create the user's hive file and leave the machine's
    // hive absent.
    writeSetting("ViewPath", true);
    QVERIFY(QFileInfo(userHiveFile()).isFile());
    QVERIFY(!QFileInfo::exists(machineHiveFile()));
    QCOMPARE(registry::readValue(Hive::CurrentUser, "Software\\Tomlivar\\Settings", "ViewPath"),
             QVariant(true));
}

void TestSettings::firstStartWritesDefaults()
{
    // The key has to be absent at first, otherwise the comparison of names below could pass on
    // values stored earlier.
    QVERIFY(!registry::keyExists(Hive::CurrentUser, settingsKeyPath()));
    writeDefaultSettings();

    QStringList expectedNames;
    for (const ExpectedDefault &setting : expectedDefaults)
        expectedNames << setting.key;
    expectedNames.sort();
    QStringList stored = registry::valueNames(Hive::CurrentUser, settingsKeyPath());
    // Both lists are sorted, so the names have to match but the order in which the store returns
    // them does not matter.
    stored.sort();
    QCOMPARE(stored, expectedNames);

    for (const ExpectedDefault &setting : expectedDefaults) {
        QCOMPARE(readSetting(setting.key), setting.value);
        // Another process reads the values back as text.
        const QString child = runChild({"read", setting.key});
        // The child prints "text|bool|number". For "ViewPath" that is "true|1|0", whose sections 0
        // and 1 are "true" and "1"; for "InitVersion" it is "1|1|1".
        QCOMPARE(child.section('|', 0, 0), setting.value.toString());
        QCOMPARE(child.section('|', 1, 1), QString(setting.value.toBool() ? "1" : "0"));
    }
    // A slash in a key would open a subkey. No default has one, so all of them sit directly in the
    // settings key.
    QVERIFY(registry::subKeys(Hive::CurrentUser, settingsKeyPath()).isEmpty());
}

void TestSettings::writesAnswerWhetherStored_data()
{
    // clang-format off
    QTest::addColumn<QString>("hive");
    QTest::addColumn<bool>("defaultsAnswer");
    QTest::addColumn<bool>("writeAnswer");

    QTest::newRow("fresh") << "absent" << true << true;
    QTest::newRow("defaults already written") << "initialised" << true << true;
    QTest::newRow("a folder in place of the hive file") << "folder" << false << false;
    // A positive "InitVersion" leaves nothing to write, which is no failure.
    QTest::newRow("immutable, defaults written") << "immutable initialised" << true << false;
    // Here the version asks for a rewrite, so the locked file does make writeDefaultSettings()
    // fail, unlike in the row above.
    QTest::newRow("immutable, InitVersion 0") << "immutable zero" << false << false;
    // clang-format on
}

void TestSettings::writesAnswerWhetherStored()
{
    QFETCH(QString, hive);
    QFETCH(bool, defaultsAnswer);
    QFETCH(bool, writeAnswer);

    const QString file = userHiveFile();
    // The "hive" text is matched in parts: "immutable initialised" both writes the defaults here
    // and locks the file below. This preparation has to come before the lock, which would refuse
    // it.
    if (hive.endsWith("initialised"))
        QVERIFY(writeDefaultSettings());
    if (hive.endsWith("zero"))
        QVERIFY(writeLongLongSetting("InitVersion", 0));
    // A folder at the hive file's own path means that no file can be opened or created there.
    if (hive == "folder")
        QVERIFY(QDir().mkpath(file));
    const bool immutable = hive.startsWith("immutable");
    if (immutable) {
        const bool locked = QProcess::execute("chattr", {"+i", file}) == 0;
        // chattr may be missing, be refused or have no effect, so an attempt to open the file for
        // writing decides as well. ReadWrite does not truncate, so the probe leaves the contents
        // alone. The flag is taken off again before skipping, or cleanup() could not delete the
        // file.
        if (!locked || QFile(file).open(QIODevice::ReadWrite)) {
            QProcess::execute("chattr", {"-i", file});
            QSKIP("this file system cannot make the hive file immutable");
        }
    }

    // The four answers are only kept here and compared after the lock or the folder is gone. A
    // failed QCOMPARE returns at once and would otherwise leave behind something that cleanup()
    // cannot remove.
    const bool defaults = writeDefaultSettings();
    const bool text = writeSetting("ViewPath", false);
    const bool flag = writeBoolSetting("ViewUp", false);
    const bool number = writeLongLongSetting("Number", 3);
    if (immutable)
        QProcess::execute("chattr", {"-i", file});
    if (hive == "folder")
        QVERIFY(QDir(file).removeRecursively());

    QCOMPARE(defaults, defaultsAnswer);
    QCOMPARE(text, writeAnswer);
    QCOMPARE(flag, writeAnswer);
    QCOMPARE(number, writeAnswer);
    // What was answered as stored is there, and nothing else.
    QCOMPARE(readLongLongSetting("Number") == 3, writeAnswer);
}

void TestSettings::changedValueSurvives_data()
{
    // clang-format off
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("changed");

    QTest::newRow("ViewPath off") << "ViewPath" << QVariant(false);
    QTest::newRow("DoNotOpenSavedArchives on") << "DoNotOpenSavedArchives" << QVariant(true);
    // The raised version is itself a changed value: 7 is positive, so it must neither cause a
    // rewrite nor be set back to 1.
    QTest::newRow("InitVersion raised") << "InitVersion" << QVariant(qint64(7));
    // clang-format on
}

void TestSettings::changedValueSurvives()
{
    QFETCH(QString, key);
    QFETCH(QVariant, changed);

    writeDefaultSettings();
    writeSetting(key, changed);
    // The second call finds a positive "InitVersion", so it has to leave the changed value alone.
    writeDefaultSettings();
    QCOMPARE(readSetting(key), changed);

    // Another process, which reads "InitVersion" as text, must not rewrite it either.
    int exitCode = -1;
    runChild({"defaults"}, &exitCode);
    QCOMPARE(exitCode, 0);
    // Compared as text, so the check holds whether this process still has the typed value or has
    // read it back from the file.
    QCOMPARE(readSetting(key).toString(), changed.toString());
}

void TestSettings::nonPositiveInitVersionRewrites_data()
{
    // clang-format off
    QTest::addColumn<QVariant>("initVersion");
    QTest::addColumn<bool>("rewrites");

    QTest::newRow("0") << QVariant(qint64(0)) << true;
    QTest::newRow("-5") << QVariant(qint64(-5)) << true;
    // Text that is not a number converts to 0, so "x" and the empty text count as not positive.
    QTest::newRow("x") << QVariant("x") << true;
    QTest::newRow("text 0") << QVariant("0") << true;
    QTest::newRow("text -5") << QVariant("-5") << true;
    QTest::newRow("empty text") << QVariant("") << true;
    QTest::newRow("1") << QVariant(qint64(1)) << false;
    QTest::newRow("text 2") << QVariant("2") << false;
    // clang-format on
}

void TestSettings::nonPositiveInitVersionRewrites()
{
    QFETCH(QVariant, initVersion);
    QFETCH(bool, rewrites);

    writeDefaultSettings();
    // The user's own choices: every flag the other way round.
    for (const ExpectedDefault &setting : expectedDefaults) {
        // "InitVersion" is the one entry that is not a bool; it gets its value from the data row
        // below.
        if (setting.value.userType() == QMetaType::Bool)
            writeBoolSetting(setting.key, !setting.value.toBool());
    }
    writeSetting("InitVersion", initVersion);

    writeDefaultSettings();
    for (const ExpectedDefault &setting : expectedDefaults) {
        QVariant expected = setting.value;
        // When nothing is rewritten, each flag keeps its inverted value and the version stays as
        // stored. In the row "text 2", "ViewPath" is expected to be false and "InitVersion" to be
        // "2"; in the row "0" they are true and 1 again.
        if (!rewrites)
            expected =
                setting.value.userType() == QMetaType::Bool ? QVariant(!setting.value.toBool()) : initVersion;
        // QVERIFY2 is used for its message, which names the key that differs; QCOMPARE would not
        // say which turn of the loop failed.
        QVERIFY2(readSetting(setting.key) == expected, setting.key);
    }
}

void TestSettings::absentKeys_data()
{
    // clang-format off
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("scope");

    QTest::newRow("ContextMenuEnabled") << "ContextMenuEnabled" << int(SettingsScope::User);
    QTest::newRow("DefaultLanguage") << "DefaultLanguage" << int(SettingsScope::User);
    QTest::newRow("Path/1") << "Path/1" << int(SettingsScope::User);
    // Several slashes in one key, to cover nested subkeys that do not exist yet.
    QTest::newRow("deep subkey") << "A/B/C" << int(SettingsScope::User);
    QTest::newRow("globalRegistered") << "globalRegistered" << int(SettingsScope::System);
    // clang-format on
}

void TestSettings::absentKeys()
{
    QFETCH(QString, key);
    QFETCH(int, scope);
    const SettingsScope settingsScope = SettingsScope(scope);

    // An absent key gives an invalid QVariant, false and 0, and asking for it must not create it,
    // which the containsSetting() check after the first two reads shows.
    QVERIFY(!readSetting(key, settingsScope).isValid());
    QVERIFY(!readBoolSetting(key, settingsScope));
    QVERIFY(!containsSetting(key, settingsScope));
    if (settingsScope == SettingsScope::User)
        QCOMPARE(readLongLongSetting(key), qint64(0));

    // Storing false separates "absent" from "false": readBoolSetting() answers false before and
    // after, and only containsSetting() and isValid() change.
    writeBoolSetting(key, false, settingsScope);
    QVERIFY(containsSetting(key, settingsScope));
    QVERIFY(readSetting(key, settingsScope).isValid());
    QVERIFY(!readBoolSetting(key, settingsScope));
}

void TestSettings::readersConvert_data()
{
    // clang-format off
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("asBool"); // -1: no rule for this text
    QTest::addColumn<qint64>("asNumber");

    QTest::newRow("text true") << QVariant("true") << 1 << qint64(0);
    QTest::newRow("text false") << QVariant("false") << 0 << qint64(0);
    QTest::newRow("text 1") << QVariant("1") << 1 << qint64(1);
    QTest::newRow("text 0") << QVariant("0") << 0 << qint64(0);
    // As a bool, number text is true unless it is zero, so a negative number counts as true.
    QTest::newRow("text -5") << QVariant("-5") << 1 << qint64(-5);
    QTest::newRow("text x") << QVariant("x") << -1 << qint64(0);
    // The largest qint64, which a detour through int or double would not preserve.
    QTest::newRow("text large") << QVariant("9223372036854775807") << 1 << qint64(9223372036854775807LL);
    // A typed true converts to the number 1, while the text "true" above gives 0. The same flag
    // can thus read differently as a number in the process that wrote it and in one that got it
    // from the file.
    QTest::newRow("bool true") << QVariant(true) << 1 << qint64(1);
    QTest::newRow("bool false") << QVariant(false) << 0 << qint64(0);
    QTest::newRow("number") << QVariant(qint64(96)) << 1 << qint64(96);
    // clang-format on
}

void TestSettings::readersConvert()
{
    QFETCH(QVariant, stored);
    QFETCH(int, asBool);
    QFETCH(qint64, asNumber);

    writeSetting("DefaultLanguage", stored);
    // A negative asBool leaves the bool unchecked for that row; the number is compared in every
    // row.
    if (asBool >= 0)
        QCOMPARE(readBoolSetting("DefaultLanguage"), asBool == 1);
    QCOMPARE(readLongLongSetting("DefaultLanguage"), asNumber);
}

void TestSettings::otherProcessValuesReadAsText()
{
    // Written here with their types, read there as text.
    writeBoolSetting("ListHiddenItems", true);
    writeLongLongSetting("DefaultLanguage", 96);
    // The last field is 0 because the child sees the text "true", which is not a number. In the
    // next line "96" converts in all three fields.
    QCOMPARE(runChild({"read", "ListHiddenItems"}), QString("true|1|0"));
    QCOMPARE(runChild({"read", "DefaultLanguage"}), QString("96|1|96"));

    // Written there, read here: the readers convert the text.
    int exitCode = -1;
    runChild({"write-bool", "ArchiveHiddenItems", "0"}, &exitCode);
    QCOMPARE(exitCode, 0);
    runChild({"write-number", "CurrentPanel", "-7"}, &exitCode);
    QCOMPARE(exitCode, 0);
    // The type shows that the value came from the file as text. readBoolSetting() must then take
    // "0" as false, though the string is not empty.
    QCOMPARE(readSetting("ArchiveHiddenItems").userType(), int(QMetaType::QString));
    QVERIFY(containsSetting("ArchiveHiddenItems"));
    QVERIFY(!readBoolSetting("ArchiveHiddenItems"));
    QCOMPARE(readLongLongSetting("CurrentPanel"), qint64(-7));
}

void TestSettings::globalRegisteredIsMachineWide()
{
    writeBoolSetting("globalRegistered", true, SettingsScope::System);

    QVERIFY(readBoolSetting("globalRegistered", SettingsScope::System));
    QVERIFY(containsSetting("globalRegistered", SettingsScope::System));
    // The default scope must not fall back to the machine's value: all three readers have to act
    // as if the key did not exist.
    QVERIFY(!containsSetting("globalRegistered"));
    QVERIFY(!readBoolSetting("globalRegistered"));
    QVERIFY(!readSetting("globalRegistered").isValid());

    QVERIFY(QFileInfo(machineHiveFile()).isFile());
    QVERIFY(!QFileInfo::exists(userHiveFile()));
    QVERIFY(
        registry::readValue(Hive::LocalMachine, "Software\\Tomlivar\\Settings", "globalRegistered").toBool());
    QVERIFY(!registry::valueExists(Hive::CurrentUser, "Software\\Tomlivar\\Settings", "globalRegistered"));
}

void TestSettings::workerThreadWriteSeenAtOnce()
{
    // Each round stores a new text, so a stale "Path/2" from the round before cannot pass. The
    // number changes only once: "from worker 0" has 13 characters and "from worker 10" has 14.
    for (int round = 0; round < 20; ++round) {
        const QString text = QString("from worker %1").arg(round);
        QThread *worker = QThread::create([text] {
            writeSetting("Path/2", text);
            writeLongLongSetting("CurrentPanel", text.size());
        });
        worker->start();
        // wait() returns after the worker has ended, so its writes come before the reads below. An
        // old value here would mean that this thread reads from a copy of its own.
        QVERIFY(worker->wait(10000));
        delete worker;
        QCOMPARE(readSetting("Path/2").toString(), text);
        QCOMPARE(readLongLongSetting("CurrentPanel"), qint64(text.size()));
    }
}

void TestSettings::slashNamesSubkey()
{
    writeSetting("Path/1", "p1");
    // The part before the slash becomes a subkey and the rest the value name: "Path/1" is the
    // value "1" in "Settings\Path". The checks after this rule out a value literally called
    // "Path/1".
    QCOMPARE(registry::readValue(Hive::CurrentUser, settingsKeyPath() + "\\Path", "1"), QVariant("p1"));
    QCOMPARE(registry::subKeys(Hive::CurrentUser, settingsKeyPath()), QStringList{"Path"});
    QVERIFY(!registry::valueExists(Hive::CurrentUser, settingsKeyPath(), "Path/1"));
    QVERIFY(registry::valueNames(Hive::CurrentUser, settingsKeyPath()).isEmpty());
    // Written as "Path/1" and found as "path/1", so the lookup ignores case.
    QCOMPARE(readSetting("path/1"), QVariant("p1"));
    QVERIFY(containsSetting("Path/1"));
    QVERIFY(!containsSetting("Path/2"));
}

void TestSettings::savePanelPath_data()
{
    // clang-format off
    QTest::addColumn<int>("panel");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("stored");

    QTest::newRow("trailing backslash") << 1 << "C:\\data\\" << "C:\\data";
    // The root loses its backslash like any other folder, so "C:\" is stored as "C:".
    QTest::newRow("drive root") << 2 << "C:\\" << "C:";
    QTest::newRow("trailing slash stays") << 1 << "C:/data/" << "C:/data/";
    QTest::newRow("native path") << 2 << "/home/u" << "/home/u";
    // In C++ escapes: the path ends in two backslashes and the stored text in one.
    QTest::newRow("only one backslash goes") << 1 << "C:\\data\\\\" << "C:\\data\\";
    QTest::newRow("inner backslash stays") << 1 << "/tmp/a\\b" << "/tmp/a\\b";
    QTest::newRow("panel 10") << 10 << "/srv/x" << "/srv/x";
    // clang-format on
}

void TestSettings::savePanelPath()
{
    QFETCH(int, panel);
    QFETCH(QString, path);
    QFETCH(QString, stored);

    ::savePanelPath(panel, path);
    const QString number = QString::number(panel);
    QCOMPARE(registry::readValue(Hive::CurrentUser, settingsKeyPath() + "\\Path", number).toString(), stored);
    QCOMPARE(readSetting("Path/" + number).toString(), stored);
    // The panel number is the whole value name, so panel 10 is stored as "10", and saving one
    // panel creates no value for another.
    QCOMPARE(registry::valueNames(Hive::CurrentUser, settingsKeyPath() + "\\Path"), QStringList{number});
}

void TestSettings::panelStartPath_data()
{
    // clang-format off
    QTest::addColumn<QString>("saved"); // "<t>" is the temporary tree
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("doNotOpen");
    QTest::addColumn<QString>("expected"); // "~" is $HOME
    QTest::addColumn<QString>("tailLine"); // empty: no such debug line
    QTest::addColumn<bool>("fileExistsLine");

    // The saved path is split at the file that exists: "<t>/a/b.zip" is the possible archive and
    // "x/y" the tail. The start folder is then the one that holds the archive.
    QTest::newRow("inside an archive, not reopened")
        << "<t>/a/b.zip/x/y" << true << true << "<t>/a"
        << "remainingTail: x/y  possibleArchivePath: <t>/a/b.zip" << true;
    // Nothing follows the archive, so the tail is empty. The one space before it and the two after
    // it remain, which makes the three spaces in the expected line.
    QTest::newRow("the archive itself, not reopened")
        << "<t>/a/b.zip" << true << true << "<t>/a"
        << "remainingTail:   possibleArchivePath: <t>/a/b.zip" << true;
    // With reopening allowed the saved path comes back whole, and the search for an archive leaves
    // no debug line.
    QTest::newRow("inside an archive, reopened")
        << "<t>/a/b.zip/x/y" << true << false << "<t>/a/b.zip/x/y" << "" << false;
    // The search runs here too, but "<t>/a" is a folder and not a file, so the path is kept and
    // "FileExists" is not logged.
    QTest::newRow("plain folder, not reopened")
        << "<t>/a" << true << true << "<t>/a" << "remainingTail:   possibleArchivePath: <t>/a" << false;
    QTest::newRow("plain folder") << "<t>/a" << true << false << "<t>/a" << "" << false;
    // A path of which nothing exists below "<t>" is returned as saved, not replaced by the home
    // folder.
    QTest::newRow("missing folder, not reopened")
        << "<t>/gone/x" << true << true << "<t>/gone/x" << "remainingTail:   possibleArchivePath: <t>/gone/x"
        << false;
    QTest::newRow("nothing saved") << nothingSaved << true << false << "~" << "" << false;
    // The search runs even on an empty path and logs both parts empty; the home folder is the
    // answer all the same.
    QTest::newRow("nothing saved, not reopened")
        << nothingSaved << true << true << "~" << "remainingTail:   possibleArchivePath: " << false;
    QTest::newRow("empty saved path") << "" << true << false << "~" << "" << false;
    QTest::newRow("not remembered") << "<t>/a" << false << false << "~" << "" << false;
    // "Not remembered" comes first: the home folder is returned and the archive search does not
    // run, although doNotOpen is set.
    QTest::newRow("not remembered, archive") << "<t>/a/b.zip/x/y" << false << true << "~" << "" << false;
    // clang-format on
}

void TestSettings::panelStartPath()
{
    QFETCH(QString, saved);
    QFETCH(bool, remember);
    QFETCH(bool, doNotOpen);
    QFETCH(QString, expected);
    QFETCH(QString, tailLine);
    QFETCH(bool, fileExistsLine);

    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    const QString t = tree.path();
    QVERIFY(QDir().mkpath(t + "/a"));
    QFile archive(t + "/a/b.zip");
    QVERIFY(archive.open(QIODevice::WriteOnly));
    // Two bytes are no complete archive, so the expected paths rest on b.zip being an existing
    // file and not on its contents.
    archive.write("PK");
    archive.close();
    // The temporary folder has a new name in every run, so the rows carry "<t>" and it is filled
    // in here, in the log line as well.
    saved.replace("<t>", t);
    expected.replace("<t>", t);
    tailLine.replace("<t>", t);
    if (expected == "~")
        expected = homeFolder();

    writeBoolSetting("ShouldRememberLastDirectory", remember);
    writeBoolSetting("DoNotOpenSavedArchives", doNotOpen);
    // Another panel's folder must not leak into panel 1.
    ::savePanelPath(2, t);
    // With nothingSaved the value for panel 1 stays absent, while an empty path is really stored;
    // both must lead to the home folder.
    if (saved != nothingSaved)
        ::savePanelPath(1, saved);

    capturedMessages.clear();
    // The handler is swapped for this one call and put back before the comparisons. A failed
    // comparison returns early and would otherwise leave it installed, swallowing later messages.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    const QString result = ::panelStartPath(1);
    qInstallMessageHandler(previous);

    QCOMPARE(result, expected);
    const QString log = capturedMessages.join('\n');
    if (tailLine.isEmpty())
        QVERIFY2(!log.contains("remainingTail"), qPrintable(log));
    else
        QVERIFY2(log.contains(tailLine), qPrintable(log));
    // Checked both ways: the line must be there when a file was found on the path and must be
    // missing in the other rows.
    QVERIFY2(log.contains("FileExists") == fileExistsLine, qPrintable(log));
}

// Written out instead of using a QTEST macro, because the child has to branch off before QtTest
// reads the arguments. The application object comes first, as both app.arguments() and the path in
// runChild() need it. mid(2) drops the program name and "--child", so "--child read ViewPath"
// reaches childMain() as "read", "ViewPath".
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "--child") == 0)
        return childMain(app.arguments().mid(2));
    TestSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings.moc"
