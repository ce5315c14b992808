/*
 * Starts the built program with its registration commands under temporary homes and checks what it
 * leaves in the registry hives, the MIME associations file, the desktop entries and the log. A
 * User stands for one home: run() starts a child process there, and look() turns this process's
 * registry layer to the same hives, so look() has to come before a test reads or seeds a key. The
 * two processes share state through files in those homes. What look() sets is process-wide, so the
 * hives read are those of the User looked at last.
 */
#include "archiveformats.h"
#include "programrun.h"
#include "registry.h"
#include "settings.h"

#include <QTemporaryDir>
#include <QtTest>

using registry::Hive;

namespace {

// Both prefixes end in a backslash, so a key name such as .zip or Tomlivar.zip is appended
// directly.
const QString classesKey = "Software\\Classes\\";
const QString fileExtsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";
// What unregisterCommand() expects to be left of the associations file once the program's lines
// are gone. It is compared character for character, the blank line between the groups included.
const QString emptyMimeApps = "[Added Associations]\n\n[Default Applications]\n";

// The registration rows the program offers beside the codec library: all but the compound tar
// formats and the second rar row.
QList<ArchiveFormat> registrationRows()
{
    QList<ArchiveFormat> rows;
    for (const ArchiveFormat &format : archiveFormats) {
        // Ids below 8 and the id 11 pass; 8, 9, 10 and whatever follows 11 are dropped. The choice
        // goes by id and not by position in the table.
        if (format.id < 8 || format.id == 11)
            rows << format;
    }
    return rows;
}

QString text(Hive hive, const QString &key, const QString &name = QString())
{
    return registry::readValue(hive, key, name).toString();
}

QString programFile()
{
    // canonicalFilePath() resolves symbolic links and gives an empty string when the file does not
    // exist. The result is compared with the path the program wrote about itself.
    return QFileInfo(QStringLiteral(TOMLIVAR_BIN_DIR "/Tomlivar")).canonicalFilePath();
}

// One user of the machine: a home of private folders. The machine's folders (the hive in etc, the
// applications in share) are those of the home given as `machine`, so that two users can share them.
class User
{
public:
    explicit User(const QString &home, const QString &machine = QString())
        : m_home(home), m_machine(machine.isEmpty() ? home : machine)
    {
    }

    QString home() const { return m_home; }
    QString mimeApps() const { return m_home + "/config/mimeapps.list"; }
    QString userEntry() const { return m_home + "/data/applications/Tomlivar.desktop"; }
    QString machineEntry() const { return m_machine + "/share/applications/Tomlivar.desktop"; }

    // Points this process's registry layer at the user's and the machine's hives.
    void look() const
    {
        // These have to be the folders that the child gets from run(), or the checks would read
        // other hives than the program wrote.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home + "/config"));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_machine + "/etc"));
    }

    // Runs the program and answers what it added to the log.
    QString run(const QStringList &arguments, int *exitCode = nullptr)
    {
        programrun::Launch launch;
        // A second user needs the other home's folders, which runProgram() is not told about, so
        // env sets them. With a home /b and a machine /a the child gets XDG_CONFIG_DIRS=/a/etc and
        // XDG_DATA_DIRS=/a/share:/usr/share.
        if (m_machine != m_home)
            launch.wrapper = QStringList{"env", "XDG_CONFIG_DIRS=" + m_machine + "/etc",
                                         "XDG_DATA_DIRS=" + m_machine + "/share:/usr/share"};
        const programrun::Run run = programrun::runProgram(arguments, m_home, m_home, launch);
        // A run that did not finish reports -1, so a comparison with 0 fails for it as well.
        if (exitCode)
            *exitCode = run.finished ? run.exitCode : -1;
        // The log grows from run to run. With 300 characters seen before and 450 now, the last 150
        // are returned; the first run of a User returns the log from its start.
        const QString added = run.log.mid(m_logSeen);
        m_logSeen = run.log.size();
        return added;
    }

private:
    QString m_home;
    QString m_machine;
    int m_logSeen = 0;
};

bool isRegistered(Hive hive, const ArchiveFormat &format)
{
    // For the extension zip, the default value of .zip has to name Tomlivar.zip, and the key of
    // that name holds the description, the open command and the icon. The space that begins the
    // description is part of the expected value.
    const QString progId = "Tomlivar." + format.extension;
    return text(hive, classesKey + '.' + format.extension) == progId &&
           text(hive, classesKey + progId) == " Archive Tomlivar" &&
           text(hive, classesKey + progId + "\\shell\\open\\command") == '"' + programFile() + "\" \"%1\"" &&
           text(hive, classesKey + progId + "\\DefaultIcon") ==
               '"' + QFileInfo(programFile()).path() + "/ExplorerFileIcon.ico\"";
}

bool hasAnyRow(Hive hive, const ArchiveFormat &format)
{
    // Not the opposite of isRegistered(): a single leftover makes this true. The extension's own
    // key may remain, as long as its default value no longer names the program, because others can
    // keep values in it.
    const QString progId = "Tomlivar." + format.extension;
    return text(hive, classesKey + '.' + format.extension) == progId ||
           registry::keyExists(hive, classesKey + progId) ||
           !text(hive, fileExtsKey + '.' + format.extension + "\\OpenWithList", "a").isEmpty();
}

// Both of the program's lines of a type, each directly below its group's header.
bool hasOurLines(const QString &mimeApps, const ArchiveFormat &format)
{
    // Counts occurrences in the whole file: two pass, one or three fail. The line break at the end
    // keeps out a line that lists more applications after this one.
    const QString line = format.mimeType + "=Tomlivar.desktop\n";
    return mimeApps.count(line) == 2 && mimeApps.contains("[Added Associations]\n") &&
           mimeApps.contains("[Default Applications]\n");
}

} // namespace

class RegistrationCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void registerCommand();
    void nextStartsOfAnotherUser();
    void noFlagNoRegistration();
    void unwritableMachineHive();
    void flagThatCannotBeCleared();
    void unregisterCommand();
};

void RegistrationCommandsTest::registerCommand()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    User user(home.path());
    int exitCode = -1;
    const QString log = user.run({"-c=r"}, &exitCode);
    QCOMPARE(exitCode, 0);
    QVERIFY2(log.contains("SupportedFormats: "), qPrintable(log));
    QVERIFY(log.contains("before SetRegisteredExtensions_global"));

    user.look();
    const QString mimeApps = QString::fromUtf8(programrun::readFile(user.mimeApps()));
    for (const ArchiveFormat &format : registrationRows()) {
        QVERIFY2(isRegistered(Hive::LocalMachine, format), qPrintable(format.extension));
        QVERIFY2(isRegistered(Hive::CurrentUser, format), qPrintable(format.extension));
        QVERIFY2(hasOurLines(mimeApps, format), qPrintable(format.extension));
    }
    // Besides filling both hives, the command sets this flag for the machine;
    // nextStartsOfAnotherUser() shows what a later start does with it.
    QVERIFY(readBoolSetting("globalRegistered", SettingsScope::System));
    // The launcher gives HOME a folder of its own: the user's file is the one in XDG_CONFIG_HOME.
    QVERIFY(!QFileInfo::exists(home.filePath(".config/mimeapps.list")));
    for (const QString &entry : {user.userEntry(), user.machineEntry()}) {
        const QString text = QString::fromUtf8(programrun::readFile(entry));
        QVERIFY2(text.contains("\nExec=\"" + programFile() + "\" %F\n"), qPrintable(entry));
    }
}

void RegistrationCommandsTest::nextStartsOfAnotherUser()
{
    QTemporaryDir first;
    QTemporaryDir second;
    QVERIFY(first.isValid() && second.isValid());
    User admin(first.path());
    int exitCode = -1;
    admin.run({"-c=r"}, &exitCode);
    QCOMPARE(exitCode, 0);

    // The two users share the etc and share folders of the first home, and with them the flag,
    // while the second user's own hive starts out empty.
    User other(second.path(), first.path());
    other.look();
    QVERIFY(!registry::keyExists(Hive::CurrentUser, classesKey + ".zip"));
    // The flag causes this registration, not the command: noFlagNoRegistration() gives the same
    // command without the flag and finds nothing registered.
    QVERIFY(other.run({"-c=rc"}).contains("before SetRegisteredExtensions_local"));
    // The pair of checks tells a flag set to false from one that was removed.
    QVERIFY(!readBoolSetting("globalRegistered", SettingsScope::System));
    QVERIFY(containsSetting("globalRegistered", SettingsScope::System));
    const QString mimeApps = QString::fromUtf8(programrun::readFile(other.mimeApps()));
    for (const ArchiveFormat &format : registrationRows()) {
        QVERIFY2(isRegistered(Hive::CurrentUser, format), qPrintable(format.extension));
        QVERIFY2(hasOurLines(mimeApps, format), qPrintable(format.extension));
    }
    QVERIFY(QFileInfo::exists(other.userEntry()));

    // The flag is spent: the start after that registers nothing.
    QVERIFY(QFile::remove(other.mimeApps()));
    const QString log = other.run({"-c=rc"});
    // With an empty log the negative checks below would pass even if the program had done nothing.
    QVERIFY(!log.isEmpty());
    QVERIFY(!log.contains("before SetRegisteredExtensions_local"));
    QVERIFY(!log.contains("SetRegisteredExtensions: "));
    QVERIFY(!QFileInfo::exists(other.mimeApps()));
}

void RegistrationCommandsTest::noFlagNoRegistration()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    User user(home.path());
    const QString log = user.run({"-c=rc"});
    QVERIFY(!log.isEmpty());
    QVERIFY(!log.contains("SetRegisteredExtensions"));
    user.look();
    QVERIFY(!registry::keyExists(Hive::CurrentUser, classesKey + ".zip"));
    QVERIFY(!QFileInfo::exists(user.mimeApps()));
    QVERIFY(!QFileInfo::exists(user.userEntry()));
}

void RegistrationCommandsTest::unwritableMachineHive()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    User user(home.path());
    user.look();
    // A folder where the hive file belongs cannot be written, not even by root.
    QVERIFY(QDir().mkpath(registry::hiveFilePath(Hive::LocalMachine)));
    int exitCode = -1;
    // The exit code stays 0 although the machine's half cannot be written, and the user's half has
    // to be complete.
    user.run({"-c=r"}, &exitCode);
    QCOMPARE(exitCode, 0);

    const QString mimeApps = QString::fromUtf8(programrun::readFile(user.mimeApps()));
    for (const ArchiveFormat &format : registrationRows()) {
        QVERIFY2(isRegistered(Hive::CurrentUser, format), qPrintable(format.extension));
        QVERIFY2(hasOurLines(mimeApps, format), qPrintable(format.extension));
    }
    // Had the folder been replaced by a file, the hive would have been writable and the run would
    // prove nothing about a failed write.
    QVERIFY(QFileInfo(registry::hiveFilePath(Hive::LocalMachine)).isDir());
}

void RegistrationCommandsTest::flagThatCannotBeCleared()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    User user(home.path());
    user.look();
    // Written before the file is locked: the hive has to exist for chattr, and it takes no change
    // afterwards.
    writeBoolSetting("globalRegistered", true, SettingsScope::System);
    const QString hive = registry::hiveFilePath(Hive::LocalMachine);
    if (QProcess::execute("chattr", {"+i", hive}) != 0)
        QSKIP("this file system or user cannot make the hive file immutable");
    // The check macros return from the function when they fail, so the unlocking sits in a
    // destructor. It is declared after home and therefore runs first, which lets the temporary
    // folder delete the file.
    struct Unlock
    {
        QString path;
        ~Unlock() { QProcess::execute("chattr", {"-i", path}); }
    } unlock{hive};

    for (int start = 1; start <= 2; ++start) {
        QVERIFY(!registry::keyExists(Hive::CurrentUser, classesKey + ".zip"));
        int exitCode = -1;
        const QString log = user.run({"-c=rc"}, &exitCode);
        QCOMPARE(exitCode, 0);
        QVERIFY2(log.contains("before SetRegisteredExtensions_local"), qPrintable(QString::number(start)));
        // The flag is still set because it could not be cleared, and so the second start has to
        // register again.
        QVERIFY(readBoolSetting("globalRegistered", SettingsScope::System));
        for (const ArchiveFormat &format : registrationRows())
            QVERIFY2(isRegistered(Hive::CurrentUser, format), qPrintable(format.extension));
        // Taken back by hand, so that the next start shows it registers again.
        QVERIFY(registry::deleteTree(Hive::CurrentUser, classesKey + ".zip"));
    }
}

void RegistrationCommandsTest::unregisterCommand()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    User user(home.path());
    int exitCode = -1;
    user.run({"-c=r"}, &exitCode);
    QCOMPARE(exitCode, 0);

    user.look();
    // One foreign value goes into the .zip key that the program uses too, so unregistering has to
    // take out its own values there and leave the key.
    const QStringList foreignKeys = {classesKey + ".zip", classesKey + "Other.zip",
                                     classesKey + "Other.zip\\shell\\open\\command", classesKey + ".foo"};
    for (const Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
        for (const QString &key : foreignKeys)
            QVERIFY(registry::writeValue(hive, key, "Foreign", "kept"));
    }
    const QByteArray foreignLine = "text/plain=editor.desktop\n";
    QVERIFY(programrun::writeFile(user.mimeApps(), programrun::readFile(user.mimeApps()) + foreignLine));
    // Shows that the program's data folder exists at this point, so that its absence after the
    // next run means it was removed.
    QVERIFY(QFileInfo::exists(home.filePath("data/Tomlivar/Logs/Tomlivar.log")));

    user.run({"-c=ur"}, &exitCode);
    QCOMPARE(exitCode, 0);
    for (const Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
        for (const ArchiveFormat &format : registrationRows())
            QVERIFY2(!hasAnyRow(hive, format), qPrintable(registry::hiveName(hive) + ' ' + format.extension));
        for (const QString &key : foreignKeys)
            QCOMPARE(text(hive, key, "Foreign"), QString("kept"));
    }
    QVERIFY(!registry::keyExists(Hive::CurrentUser, "Software\\Tomlivar"));
    QCOMPARE(QString::fromUtf8(programrun::readFile(user.mimeApps())), emptyMimeApps + foreignLine);
    QVERIFY(!QFileInfo::exists(user.userEntry()));
    QVERIFY(!QFileInfo::exists(user.machineEntry()));
    QVERIFY(!QFileInfo::exists(home.filePath("data/Tomlivar")));
    // The log folder went with data/Tomlivar, so the lines are looked for in this file, the one of
    // the ur command included.
    const QString log = QString::fromUtf8(programrun::readFile(home.filePath("tmp/b.log")));
    QVERIFY(log.contains("before SetRegisteredExtensions_global"));
    QVERIFY(log.contains("\"-c=ur\""));
}

QTEST_GUILESS_MAIN(RegistrationCommandsTest)
#include "tst_registrationcommands.moc"
