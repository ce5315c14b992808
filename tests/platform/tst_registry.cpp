/*
 * Exercises the registry layer, which keeps its hives in ini files, both in this process and in
 * child copies of the same executable. The launcher must set XDG_CONFIG_HOME and XDG_CONFIG_DIRS,
 * which decide where the hive files lie. init and cleanup delete both files, so that cases share
 * no stored data. Functions ending in _data supply the rows that the test of the same name fetches
 * by column name. main picks the role: with --child it performs one read or write and answers
 * through exit code and standard output, otherwise it runs the test class.
 */
#include "registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using registry::Hive;
// Test columns and QFETCH handle a Hive through Qt's meta-type system, which has to know the type.
// The macro must stand at global scope, so it comes before the unnamed namespace.
Q_DECLARE_METATYPE(registry::Hive)

namespace {

// Tells a variable that is absent from one that is set but empty; the hive path rows test both.
const QString unsetMark = QStringLiteral("<unset>");

// Sets (or unsets, for unsetMark) an environment variable and restores it on destruction.
class ScopedEnv
{
public:
    // The old state is taken before the change. m_wasSet is needed besides the bytes, because
    // qgetenv gives an empty array for an unset variable as well as for an empty one, and the
    // destructor must restore the right one of the two.
    ScopedEnv(const char *name, const QString &value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name))
    {
        m_old = qgetenv(name);
        if (value == unsetMark)
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    }
    ~ScopedEnv()
    {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    // A copy would restore the variable a second time, possibly over a later change.
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char *m_name;
    bool m_wasSet;
    QByteArray m_old;
};

// Where the design puts each hive, worked out here from the environment the launcher gave us.
QString expectedHiveFile(Hive hive)
{
    // Uses the variables as they stand, with no fallback for unset, empty or relative values, so
    // the result holds only for folders set by the launcher. The fallbacks are covered by
    // hiveFilesFollowEnvironment with literal paths.
    if (hive == Hive::CurrentUser)
        return QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + "/tomlivar-registry/HKEY_CURRENT_USER.ini";
    // Only the first entry of the colon-separated list counts: "/m/one:/m/two" gives
    // "/m/one/tomlivar-registry/HKEY_LOCAL_MACHINE.ini".
    return QFile::decodeName(qgetenv("XDG_CONFIG_DIRS")).split(':').first() +
           "/tomlivar-registry/HKEY_LOCAL_MACHINE.ini";
}

void removeHiveFile(Hive hive)
{
    const QString path = registry::hiveFilePath(hive);
    // unwritableMachineHive and hiveReadable put a folder where the file belongs, and
    // QFile::remove does not delete folders. A path that does not exist is no error here, as the
    // results are not looked at.
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

struct ChildResult
{
    // Stays -1 when the child did not end normally, which differs from every code childMain
    // returns (0, 1, 2 and 64).
    int exitCode = -1;
    QString output;
};

// Runs this executable again as a separate process that uses the registry through the layer.
ChildResult runChild(const QStringList &arguments)
{
    QProcess child;
    // The mark must come first, because main looks for it in argv[1] only.
    child.start(QCoreApplication::applicationFilePath(), QStringList{"--child"} + arguments);
    // Waits at most 30 seconds. A child that cannot start, runs too long or crashes gives the
    // default result, so the caller's exit code check fails instead of the test hanging. A child
    // still running is killed when the QProcess is destroyed.
    if (!child.waitForFinished(30000) || child.exitStatus() != QProcess::NormalExit)
        return {};
    return {child.exitCode(), QString::fromUtf8(child.readAllStandardOutput())};
}

// The child's side: "read HIVE KEY NAME" prints the value as text, "write HIVE KEY NAME TEXT" stores it.
int childMain(const QStringList &args)
{
    // Both commands need at least the command, the hive's number, the key and the name. The exit
    // codes are 0 for done, 1 for a failed write, 2 for a value that does not exist and 64 for
    // wrong usage.
    if (args.size() < 4)
        return 64;
    const Hive hive = static_cast<Hive>(args.at(1).toInt());
    if (args.at(0) == "read") {
        // An absent value and a value with empty text would both print nothing, so the exit code
        // has to tell them apart.
        if (!registry::valueExists(hive, args.at(2), args.at(3)))
            return 2;
        const QByteArray text = registry::readValue(hive, args.at(2), args.at(3)).toString().toUtf8();
        // Written by length and without a line end, so that the parent can compare the output
        // exactly with the stored text.
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return 0;
    }
    // The value is stored as text whatever type it had before, so the parent compares it through
    // toString().
    if (args.at(0) == "write" && args.size() == 5)
        return registry::writeValue(hive, args.at(2), args.at(3), args.at(4)) ? 0 : 1;
    return 64;
}

QString arg(Hive hive)
{
    // The counterpart of the cast in childMain. The bare number is enough between the two
    // processes because both run the same executable and so share the same enum.
    return QString::number(static_cast<int>(hive));
}

} // namespace

class TestRegistry : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after each test function, and for a test with a data
    // table around each of its rows, so rows do not see each other's keys either.
    void init();
    void cleanup();

    void hiveFilesFollowEnvironment_data();
    void hiveFilesFollowEnvironment();
    void basicOperations_data();
    void basicOperations();
    void caseInsensitiveNames_data();
    void caseInsensitiveNames();
    void namesStayOneValue_data();
    void namesStayOneValue();
    void escapedNamesStayDistinct();
    void storedValueLeavesTheFile_data();
    void storedValueLeavesTheFile();
    void severalValuesInOneSave();
    void unnamedValueIsDefault();
    void classesRootView_data();
    void classesRootView();
    void classesRootListsBothHives();
    void classesRootNewKeysFollowParent_data();
    void classesRootNewKeysFollowParent();
    void childProcessSeesParentWrites_data();
    void childProcessSeesParentWrites();
    void unwritableMachineHive();
    void readOnlyMachineHive();
    void hiveReadable_data();
    void hiveReadable();
    void splitHivePath_data();
    void splitHivePath();
};

namespace {

// Makes an existing file unwritable while it lives: immutable for root, whom no mode bit stops,
// read-only file and folder for anyone else.
class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(const QString &path) : m_path(path), m_folder(QFileInfo(path).path())
    {
        if (::geteuid() == 0) {
            // Fails with a non-zero result where chattr is missing or the file system has no
            // immutable flag; m_locked is then false and the test is skipped.
            m_locked = QProcess::execute("chattr", {"+i", m_path}) == 0;
        } else {
            // The folder is locked too, because replacing a file by renaming another over it needs
            // write permission on the folder, not on the file. The execute bit stays, or the file
            // could not be reached for reading at all.
            m_locked = QFile::setPermissions(m_path, QFile::ReadOwner) &&
                       QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::ExeOwner);
        }
    }
    ~ReadOnlyFile() { unlock(); }
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    // Success of the commands is not enough, as a file system may accept a mode change without
    // enforcing it, so the file is also opened for writing as a trial.
    bool locked() const { return m_locked && !QFile(m_path).open(QIODevice::ReadWrite); }

    // Must bear being called twice: readOnlyMachineHive calls it halfway and the destructor calls
    // it again. When a check fails early, the destructor still runs before cleanup, which could
    // not delete a locked file.
    void unlock()
    {
        // The immutable flag has to go first, since while it is set not even root can change the
        // file's mode.
        if (::geteuid() == 0)
            QProcess::execute("chattr", {"-i", m_path});
        QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    }

private:
    QString m_path;
    QString m_folder;
    bool m_locked = false;
};

} // namespace

void TestRegistry::init()
{
    // The launcher gives each run private folders; each case starts from empty hives.
    QVERIFY(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"));
    QVERIFY(qEnvironmentVariableIsSet("XDG_CONFIG_DIRS"));
    // cleanup has normally removed these already, but a run that was interrupted leaves its files
    // behind. basicOperations, for one, starts by checking that its key does not exist.
    removeHiveFile(Hive::CurrentUser);
    removeHiveFile(Hive::LocalMachine);
}

void TestRegistry::cleanup()
{
    removeHiveFile(Hive::CurrentUser);
    removeHiveFile(Hive::LocalMachine);
}

void TestRegistry::hiveFilesFollowEnvironment_data()
{
    // clang-format off
    QTest::addColumn<Hive>("hive");
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<QString>("configDirs");
    QTest::addColumn<QString>("expected"); // "~" stands for the home folder

    const QString user = "/tomlivar-registry/HKEY_CURRENT_USER.ini";
    const QString machine = "/tomlivar-registry/HKEY_LOCAL_MACHINE.ini";
    QTest::newRow("user: XDG_CONFIG_HOME") << Hive::CurrentUser << "/cfg/home" << "/m" << "/cfg/home" + user;
    // Unset, empty and relative values lead to the same default, because the XDG base directory
    // rules accept absolute paths only.
    QTest::newRow("user: unset") << Hive::CurrentUser << unsetMark << "/m" << "~/.config" + user;
    QTest::newRow("user: empty") << Hive::CurrentUser << "" << "/m" << "~/.config" + user;
    QTest::newRow("user: relative") << Hive::CurrentUser << "cfg" << "/m" << "~/.config" + user;
    QTest::newRow("machine: first entry")
        << Hive::LocalMachine << "/c" << "/m/one:/m/two" << "/m/one" + machine;
    // The slash must not be doubled or change the result: "/m/one/" and "/m/one" name the same
    // file.
    QTest::newRow("machine: trailing slash") << Hive::LocalMachine << "/c" << "/m/one/" << "/m/one" + machine;
    QTest::newRow("machine: unset") << Hive::LocalMachine << "/c" << unsetMark << "/etc/xdg" + machine;
    QTest::newRow("machine: empty") << Hive::LocalMachine << "/c" << "" << "/etc/xdg" + machine;
    // An unusable first entry leads straight to /etc/xdg; the usable "/x" behind it is not tried.
    // The same holds for the relative entries below.
    QTest::newRow("machine: empty first entry")
        << Hive::LocalMachine << "/c" << ":/x" << "/etc/xdg" + machine;
    QTest::newRow("machine: relative first entry")
        << Hive::LocalMachine << "/c" << "rel/dir:/x" << "/etc/xdg" + machine;
    QTest::newRow("machine: dot") << Hive::LocalMachine << "/c" << ".:/x" << "/etc/xdg" + machine;
    // The root is refused although it is an absolute path. The next row shows that this is judged
    // after cleaning the path, as "/m/..//" comes down to "/".
    QTest::newRow("machine: the root") << Hive::LocalMachine << "/c" << "/" << "/etc/xdg" + machine;
    QTest::newRow("machine: the root, spelled long")
        << Hive::LocalMachine << "/c" << "/m/..//" << "/etc/xdg" + machine;
    // The view has no file of its own and answers with an empty path, so only the other two hives
    // have files to remove or compare.
    QTest::newRow("classes root is a view") << Hive::ClassesRoot << "/c" << "/m" << "";
    // clang-format on
}

void TestRegistry::hiveFilesFollowEnvironment()
{
    QFETCH(Hive, hive);
    QFETCH(QString, configHome);
    QFETCH(QString, configDirs);
    QFETCH(QString, expected);
    // The home folder does not depend on the two variables changed below, so the mark can be
    // replaced before they are set.
    if (expected.startsWith('~'))
        expected.replace(0, 1, QDir::homePath());

    // Both objects live until the function returns, also when a failed check returns early, so
    // cleanup works on the launcher's folders again.
    const ScopedEnv home("XDG_CONFIG_HOME", configHome);
    const ScopedEnv dirs("XDG_CONFIG_DIRS", configDirs);
    const QString path = registry::hiveFilePath(hive);
    QCOMPARE(path, expected);
    if (hive == Hive::LocalMachine) {
        // The folder that holds "tomlivar-registry" is never the file system's root.
        const QString holder = QFileInfo(QFileInfo(path).path()).path();
        // holder is the path without its last two parts:
        // "/m/one/tomlivar-registry/HKEY_LOCAL_MACHINE.ini" gives "/m/one".
        QVERIFY2(holder != "/" && QDir::isAbsolutePath(holder), qPrintable(path));
    }
}

void TestRegistry::basicOperations_data()
{
    // clang-format off
    QTest::addColumn<Hive>("hive");
    QTest::addColumn<Hive>("storedHive"); // the file that must receive the data
    // Goes before the key to find the same data directly in storedHive. In the classes root row,
    // "Software\Tomlivar Test\Sub" in the view is "Software\Classes\Software\Tomlivar Test\Sub" in
    // the machine's hive.
    QTest::addColumn<QString>("storedPrefix");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("user, text") << Hive::CurrentUser << Hive::CurrentUser << "" << QVariant("plain text");
    // Mixes characters that mean something in ini syntax, such as the equals sign, semicolon,
    // brackets, quotes and backslash, with Cyrillic letters, so that missing escaping or a wrong
    // encoding shows up.
    QTest::newRow("user, awkward text") << Hive::CurrentUser << Hive::CurrentUser << ""
                                        << QVariant(QString::fromUtf8("a = b; #c [d] \"e\" * \\f Ключ"));
    // 1 shifted by 40 is 1099511627776, which needs more than 32 bits, so a value cut down to int
    // would not compare equal.
    QTest::newRow("user, number")
        << Hive::CurrentUser << Hive::CurrentUser << "" << QVariant(qint64(1) << 40);
    QTest::newRow("machine, text") << Hive::LocalMachine << Hive::LocalMachine << "" << QVariant("machine");
    QTest::newRow("machine, bool") << Hive::LocalMachine << Hive::LocalMachine << "" << QVariant(true);
    QTest::newRow("classes root, text")
        << Hive::ClassesRoot << Hive::LocalMachine << "Software\\Classes\\" << QVariant("a class");
    // clang-format on
}

void TestRegistry::basicOperations()
{
    QFETCH(Hive, hive);
    QFETCH(Hive, storedHive);
    QFETCH(QString, storedPrefix);
    QFETCH(QVariant, value);

    const QString parent = "Software\\Tomlivar Test";
    const QString key = parent + "\\Sub";

    QVERIFY(!registry::keyExists(hive, key));
    // An empty string is the answer for a key that does not exist; for an existing one openKey
    // returns its path as stored.
    QVERIFY(registry::openKey(hive, key).isEmpty());
    QVERIFY(registry::createKey(hive, key));
    QVERIFY(registry::keyExists(hive, key));
    // Only the deeper key was created, so its missing parents must have been made along with it.
    QVERIFY(registry::keyExists(hive, parent));
    QCOMPARE(registry::openKey(hive, key), key);
    QCOMPARE(registry::subKeys(hive, parent), QStringList{"Sub"});
    QVERIFY(registry::valueNames(hive, key).isEmpty());

    QVERIFY(!registry::valueExists(hive, key, "Name"));
    QVERIFY(!registry::readValue(hive, key, "Name").isValid());
    QVERIFY(registry::writeValue(hive, key, "Name", value));
    QVERIFY(registry::valueExists(hive, key, "Name"));
    QCOMPARE(registry::readValue(hive, key, "Name"), value);
    QCOMPARE(registry::valueNames(hive, key), QStringList{"Name"});
    QVERIFY(registry::subKeys(hive, key).isEmpty());

    // The data lands in the file the design names, and only there.
    QCOMPARE(registry::readValue(storedHive, storedPrefix + key, "Name"), value);
    QVERIFY(QFileInfo(expectedHiveFile(storedHive)).isFile());
    // For the classes root row the other hive is the user's. The view has to look there for the
    // key too, and that look must not create a file.
    const Hive otherHive = storedHive == Hive::CurrentUser ? Hive::LocalMachine : Hive::CurrentUser;
    QVERIFY(!QFileInfo::exists(expectedHiveFile(otherHive)));

    QVERIFY(registry::writeValue(hive, key, "Other", "x"));
    QVERIFY(registry::deleteValue(hive, key, "Name"));
    QVERIFY(!registry::valueExists(hive, key, "Name"));
    // Deleting something that is not there reports false; deleteTree is held to the same rule
    // below.
    QVERIFY(!registry::deleteValue(hive, key, "Name"));
    QCOMPARE(registry::valueNames(hive, key), QStringList{"Other"});
    QCOMPARE(registry::readValue(hive, key, "Other"), QVariant("x"));

    // A key outlives its last value.
    QVERIFY(registry::deleteValue(hive, key, "Other"));
    QVERIFY(registry::keyExists(hive, key));
    QVERIFY(registry::valueNames(hive, key).isEmpty());

    // Deeper lies inside the tree about to be deleted and Sibling beside it, so the checks see
    // both a deletion that stops too early and one that goes too far.
    QVERIFY(registry::writeValue(hive, key + "\\Deeper", "v", 1));
    QVERIFY(registry::writeValue(hive, parent + "\\Sibling", "v", 2));
    QVERIFY(registry::deleteTree(hive, key));
    QVERIFY(!registry::keyExists(hive, key));
    QVERIFY(!registry::keyExists(hive, key + "\\Deeper"));
    QVERIFY(!registry::valueExists(hive, key + "\\Deeper", "v"));
    QVERIFY(!registry::deleteTree(hive, key));
    QVERIFY(registry::keyExists(hive, parent));
    QCOMPARE(registry::subKeys(hive, parent), QStringList{"Sibling"});
    QCOMPARE(registry::readValue(hive, parent + "\\Sibling", "v"), QVariant(2));

    // The parent survives losing its only subkey, and a hive's root cannot be deleted.
    QVERIFY(registry::deleteTree(hive, parent + "\\Sibling"));
    QVERIFY(registry::keyExists(hive, parent));
    QVERIFY(!registry::deleteTree(hive, ""));
    QVERIFY(registry::keyExists(hive, parent));
}

// The hive file's modification time, put back to a day long past, tells whether a write saved it.
namespace {

// Times are compared in whole seconds, so two saves within one second would look alike. Moving the
// time far back makes a save after this call visible without waiting. The file must exist already;
// -1 reports that its time could not be set.
qint64 backdatedHiveTime(Hive hive)
{
    const QByteArray path = QFile::encodeName(registry::hiveFilePath(hive));
    // utimensat expects the access time first and the modification time second.
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    if (::utimensat(AT_FDCWD, path.constData(), past, 0) != 0)
        return -1;
    // Read back from the file instead of returning the constant, so that the later comparison uses
    // what the file system really stored.
    return QFileInfo(registry::hiveFilePath(hive)).lastModified().toSecsSinceEpoch();
}

// time must come from backdatedHiveTime. Every save between that call and this one counts, so a
// test takes the time right before the write it is interested in.
bool hiveSavedSince(Hive hive, qint64 time)
{
    return QFileInfo(registry::hiveFilePath(hive)).lastModified().toSecsSinceEpoch() != time;
}

} // namespace

void TestRegistry::storedValueLeavesTheFile_data()
{
    QTest::addColumn<QVariant>("first");
    QTest::addColumn<QVariant>("second");
    // Tells whether the second write must touch the file. A write that changes nothing still has
    // to return true, as the test checks the result in every row.
    QTest::addColumn<bool>("saved");
    QTest::newRow("same text") << QVariant("a") << QVariant("a") << false;
    QTest::newRow("other text") << QVariant("a") << QVariant("b") << true;
    QTest::newRow("same flag") << QVariant(true) << QVariant(true) << false;
    QTest::newRow("other flag") << QVariant(true) << QVariant(false) << true;
    QTest::newRow("same number") << QVariant(qint64(5)) << QVariant(qint64(5)) << false;
    // Only plain values are compared as text; anything else is written again.
    QTest::newRow("same list") << QVariant(QStringList{"a", "b"}) << QVariant(QStringList{"a", "b"}) << true;
}

void TestRegistry::storedValueLeavesTheFile()
{
    QFETCH(QVariant, first);
    QFETCH(QVariant, second);
    QFETCH(bool, saved);
    const QString key = "Software\\Tomlivar Test";
    QVERIFY(registry::writeValue(Hive::CurrentUser, key, "Name", first));
    // Has to follow the first write, which creates the file that is backdated here.
    const qint64 before = backdatedHiveTime(Hive::CurrentUser);
    QVERIFY(before >= 0);
    QVERIFY(registry::writeValue(Hive::CurrentUser, key, "Name", second));
    QCOMPARE(hiveSavedSince(Hive::CurrentUser, before), saved);
    QCOMPARE(registry::readValue(Hive::CurrentUser, key, "Name").toString(), second.toString());
}

void TestRegistry::severalValuesInOneSave()
{
    const QString key = "Software\\Tomlivar Test\\Several";
    const QList<QPair<QString, QVariant>> values = {
        {"Text", QVariant("t")}, {"Flag", QVariant(true)}, {"Number", QVariant(qint64(1) << 40)}};
    QVERIFY(registry::writeValues(Hive::CurrentUser, key, values));
    // The names come back sorted and not in the order written: Text went in first and is listed
    // last.
    QCOMPARE(registry::valueNames(Hive::CurrentUser, key), (QStringList{"Flag", "Number", "Text"}));
    for (const auto &value : values)
        QCOMPARE(registry::readValue(Hive::CurrentUser, key, value.first).toString(),
                 value.second.toString());
    // Nothing new: the file stays as it is; one value new: it is saved with the rest kept.
    const qint64 before = backdatedHiveTime(Hive::CurrentUser);
    QVERIFY(registry::writeValues(Hive::CurrentUser, key, values));
    // As this write left the file alone, the backdated time is still in place and before can serve
    // for the next check too.
    QVERIFY(!hiveSavedSince(Hive::CurrentUser, before));
    // Text repeats its stored value, so New alone has to cause the save. Flag and Number are not
    // in this list and must remain, as writeValues adds to a key and does not replace its
    // contents.
    QVERIFY(registry::writeValues(Hive::CurrentUser, key, {{"Text", QVariant("t")}, {"New", QVariant("n")}}));
    QVERIFY(hiveSavedSince(Hive::CurrentUser, before));
    QCOMPARE(registry::valueNames(Hive::CurrentUser, key), (QStringList{"Flag", "New", "Number", "Text"}));
}

void TestRegistry::caseInsensitiveNames_data()
{
    // clang-format off
    QTest::addColumn<Hive>("hive");
    QTest::addColumn<QString>("firstKey");
    QTest::addColumn<QString>("firstName");
    // The later spelling differs from the first in letter case only and must reach the same entry.
    QTest::addColumn<QString>("laterKey");
    QTest::addColumn<QString>("laterName");

    QTest::newRow("ascii") << Hive::CurrentUser << "Software\\MyApp" << "ShowAll" << "SOFTWARE\\myapp"
                           << "showALL";
    // Folding ASCII letters alone would not be enough here, since "Ключ" and "КЛЮЧ" would then be
    // two keys.
    QTest::newRow("cyrillic") << Hive::CurrentUser << QString::fromUtf8("Software\\Ключ")
                              << QString::fromUtf8("Имя") << QString::fromUtf8("software\\КЛЮЧ")
                              << QString::fromUtf8("иМЯ");
    // Only the backslash separates keys. "Dir/Sub" is therefore one key directly under Software,
    // and its slash must come back unchanged.
    QTest::newRow("slash and percent") << Hive::LocalMachine << "Software\\Dir/Sub" << "A/b%"
                                       << "software\\dir/SUB" << "a/B%";
    QTest::newRow("classes root") << Hive::ClassesRoot << "Software\\MyType" << "Name" << "SOFTWARE\\MYTYPE"
                                  << "NAME";
    // clang-format on
}

void TestRegistry::caseInsensitiveNames()
{
    QFETCH(Hive, hive);
    QFETCH(QString, firstKey);
    QFETCH(QString, firstName);
    QFETCH(QString, laterKey);
    QFETCH(QString, laterName);

    QVERIFY(registry::writeValue(hive, firstKey, firstName, 1));
    QVERIFY(registry::keyExists(hive, laterKey));
    QVERIFY(registry::valueExists(hive, laterKey, laterName));
    QVERIFY(registry::writeValue(hive, laterKey, laterName, 2));
    // Creating a key that exists under another spelling succeeds but must add nothing; the subKeys
    // checks below would list a second entry.
    QVERIFY(registry::createKey(hive, laterKey));

    QCOMPARE(registry::readValue(hive, firstKey, firstName), QVariant(2));
    // The first spelling wins: the write as "showALL" changed the value to 2 but left "ShowAll" as
    // the stored name. The same goes for key names, as openKey and subKeys show next.
    QCOMPARE(registry::valueNames(hive, laterKey), QStringList{firstName});
    QCOMPARE(registry::openKey(hive, laterKey), firstKey);
    // Cuts off the last part of the path: "SOFTWARE\myapp" gives "SOFTWARE", under which the only
    // subkey must be "MyApp".
    const QString laterParent = laterKey.section('\\', 0, -2);
    QCOMPARE(registry::subKeys(hive, laterParent), QStringList{firstKey.section('\\', -1)});
    QCOMPARE(registry::subKeys(hive, ""), QStringList{firstKey.section('\\', 0, 0)});

    QVERIFY(registry::deleteValue(hive, laterKey, laterName));
    QVERIFY(!registry::valueExists(hive, firstKey, firstName));
    QVERIFY(registry::deleteTree(hive, laterKey));
    QVERIFY(!registry::keyExists(hive, firstKey));
}

void TestRegistry::namesStayOneValue_data()
{
    // clang-format off
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");

    // A value name may contain both kinds of slash. It must stay one name and not turn into a
    // chain of subkeys.
    QTest::newRow("path as value name") << "Software\\K" << "/a/b\\c";
    QTest::newRow("slashes only") << "Software\\K" << "//";
    // This name looks like an escaped slash. If it went into a percent-escaped file as it is, it
    // would be read back as "/".
    QTest::newRow("escape look-alike") << "Software\\K" << "%2F";
    QTest::newRow("percent") << "Software\\K" << "100%";
    QTest::newRow("marker look-alike") << "Software\\K" << "%key";
    QTest::newRow("path as key name") << "Software\\x/y/z" << "/";
    QTest::newRow("escape look-alike key") << "Software\\%2Fq%25" << "v";
    // clang-format on
}

void TestRegistry::namesStayOneValue()
{
    QFETCH(QString, key);
    QFETCH(QString, name);

    QVERIFY(registry::writeValue(Hive::CurrentUser, key, name, "v"));
    QCOMPARE(registry::valueNames(Hive::CurrentUser, key), QStringList{name});
    QCOMPARE(registry::readValue(Hive::CurrentUser, key, name), QVariant("v"));
    QVERIFY(registry::subKeys(Hive::CurrentUser, key).isEmpty());
    // The last part of the path must come back as a single subkey, so "x/y/z" may not be split
    // into three levels.
    QCOMPARE(registry::subKeys(Hive::CurrentUser, "Software"), QStringList{key.section('\\', -1)});
    QCOMPARE(registry::openKey(Hive::CurrentUser, key), key);

    // Another process parses the file afresh, so the name must survive the round trip through it.
    const ChildResult child = runChild({"read", arg(Hive::CurrentUser), key, name});
    QCOMPARE(child.exitCode, 0);
    QCOMPARE(child.output, QString("v"));

    QVERIFY(registry::deleteValue(Hive::CurrentUser, key, name));
    QVERIFY(registry::keyExists(Hive::CurrentUser, key));
    QVERIFY(registry::valueNames(Hive::CurrentUser, key).isEmpty());
}

void TestRegistry::escapedNamesStayDistinct()
{
    const QString key = "Software\\Distinct";
    // Several of these are percent-encoded forms of others: "/" becomes "%2F", which in turn
    // becomes "%252F", and "a/b" becomes "a%2Fb". If the percent sign itself were not escaped, two
    // of them would end up as one entry.
    const QStringList names = {"/", "%2F", "%252F", "%", "%25", "a/b", "a%2Fb"};
    for (const QString &name : names)
        QVERIFY(registry::writeValue(Hive::CurrentUser, key, name, "value of " + name));
    // Both lists are sorted, as only the set of names matters. A lost or merged name shows here,
    // and a mixed-up one in the values, since each value repeats its own name.
    QStringList stored = registry::valueNames(Hive::CurrentUser, key);
    stored.sort();
    QStringList expected = names;
    expected.sort();
    QCOMPARE(stored, expected);
    for (const QString &name : names)
        QCOMPARE(registry::readValue(Hive::CurrentUser, key, name), QVariant("value of " + name));
}

void TestRegistry::unnamedValueIsDefault()
{
    const QString key = "Software\\Unnamed";
    // The empty name and "Default", in any letter case, mean one and the same value, which is
    // listed as "Default". The write as "default" below must therefore replace "d" with "e", and
    // deleting by the empty name must remove it.
    QVERIFY(registry::writeValue(Hive::CurrentUser, key, "", "d"));
    QCOMPARE(registry::readValue(Hive::CurrentUser, key, "Default"), QVariant("d"));
    QCOMPARE(registry::valueNames(Hive::CurrentUser, key), QStringList{"Default"});
    QVERIFY(registry::writeValue(Hive::CurrentUser, key, "default", "e"));
    QCOMPARE(registry::readValue(Hive::CurrentUser, key, ""), QVariant("e"));
    QVERIFY(registry::deleteValue(Hive::CurrentUser, key, ""));
    QVERIFY(!registry::valueExists(Hive::CurrentUser, key, "Default"));
}

void TestRegistry::classesRootView_data()
{
    // clang-format off
    QTest::addColumn<QVariant>("userValue"); // invalid: the user has no such key
    QTest::addColumn<QVariant>("machineValue");
    QTest::addColumn<QVariant>("expectedRead");
    // Tells where a change through the view lands: in the user's hive if the class exists there,
    // otherwise in the machine's.
    QTest::addColumn<bool>("writesToUser");

    QTest::newRow("machine only") << QVariant() << QVariant("m") << QVariant("m") << false;
    QTest::newRow("user only") << QVariant("u") << QVariant() << QVariant("u") << true;
    // With the class in both hives, the user's value hides the machine's.
    QTest::newRow("both") << QVariant("u") << QVariant("m") << QVariant("u") << true;
    // With the class in neither hive there is nothing to read, and a write creates it in the
    // machine's hive.
    QTest::newRow("neither") << QVariant() << QVariant() << QVariant() << false;
    // clang-format on
}

void TestRegistry::classesRootView()
{
    QFETCH(QVariant, userValue);
    QFETCH(QVariant, machineValue);
    QFETCH(QVariant, expectedRead);
    QFETCH(bool, writesToUser);

    const QString userKey = "Software\\Classes\\.tlv";
    // The view ignores case on the way down as well.
    const QString machineKey = "SOFTWARE\\classes\\.TLV";
    if (userValue.isValid())
        QVERIFY(registry::writeValue(Hive::CurrentUser, userKey, "", userValue));
    if (machineValue.isValid())
        QVERIFY(registry::writeValue(Hive::LocalMachine, machineKey, "", machineValue));

    QCOMPARE(registry::keyExists(Hive::ClassesRoot, ".tlv"), userValue.isValid() || machineValue.isValid());
    QCOMPARE(registry::valueExists(Hive::ClassesRoot, ".tlv", ""), expectedRead.isValid());
    QCOMPARE(registry::readValue(Hive::ClassesRoot, ".tlv", ""), expectedRead);

    // Neither hive has a value of this name yet, so only the place of the key can decide where it
    // goes.
    QVERIFY(registry::writeValue(Hive::ClassesRoot, ".tlv", "New", "w"));
    QCOMPARE(registry::readValue(Hive::ClassesRoot, ".tlv", "New"), QVariant("w"));
    QCOMPARE(registry::valueExists(Hive::CurrentUser, userKey, "New"), writesToUser);
    // userKey serves for the machine's hive as well because case is ignored; the key there was
    // written as "SOFTWARE\classes\.TLV".
    QCOMPARE(registry::valueExists(Hive::LocalMachine, userKey, "New"), !writesToUser);

    // A new subkey goes to the hive that holds its parent, here the same one that has just
    // received New.
    QVERIFY(registry::createKey(Hive::ClassesRoot, ".tlv\\shell"));
    QCOMPARE(registry::keyExists(Hive::CurrentUser, userKey + "\\shell"), writesToUser);
    QCOMPARE(registry::keyExists(Hive::LocalMachine, userKey + "\\shell"), !writesToUser);

    QVERIFY(registry::deleteValue(Hive::ClassesRoot, ".tlv", "New"));
    QVERIFY(!registry::valueExists(Hive::ClassesRoot, ".tlv", "New"));

    // Deleting through the view removes the key it writes to; the machine's copy may show through.
    QVERIFY(registry::deleteTree(Hive::ClassesRoot, ".tlv"));
    // In the row with both values, deleting the user's "u" uncovers the machine's "m". In the rows
    // that write to the machine, its own key is the one deleted, so the read finds nothing.
    QCOMPARE(registry::readValue(Hive::ClassesRoot, ".tlv", ""), writesToUser ? machineValue : QVariant());
    QVERIFY(!registry::keyExists(writesToUser ? Hive::CurrentUser : Hive::LocalMachine, userKey));
    // An empty key means the view's own root, which is refused like the root of a real hive.
    QVERIFY(!registry::deleteTree(Hive::ClassesRoot, ""));
}

void TestRegistry::classesRootListsBothHives()
{
    QVERIFY(registry::writeValue(Hive::CurrentUser, "Software\\Classes\\.a", "", "user a"));
    QVERIFY(registry::writeValue(Hive::CurrentUser, "Software\\Classes\\Shared", "FromUser", 1));
    QVERIFY(registry::writeValue(Hive::LocalMachine, "Software\\Classes\\.b", "", "machine b"));
    // The same class as Shared above in another letter case. The merged list must hold it once, in
    // the user's spelling.
    QVERIFY(registry::writeValue(Hive::LocalMachine, "Software\\Classes\\SHARED", "FromMachine", 2));

    QStringList keys = registry::subKeys(Hive::ClassesRoot, "");
    keys.sort();
    QCOMPARE(keys, (QStringList{".a", ".b", "Shared"}));
    QStringList names = registry::valueNames(Hive::ClassesRoot, "shared");
    names.sort();
    QCOMPARE(names, (QStringList{"FromMachine", "FromUser"}));
    // Hiding works value by value, not for the whole key: the user's Shared lacks FromMachine, so
    // the machine's copy supplies it.
    QCOMPARE(registry::readValue(Hive::ClassesRoot, "Shared", "FromMachine"), QVariant(2));
    // The stored spelling is returned, the user's where both hives have the key. For ".B" only the
    // machine's hive can answer.
    QCOMPARE(registry::openKey(Hive::ClassesRoot, "SHARED"), QString("Shared"));
    QCOMPARE(registry::openKey(Hive::ClassesRoot, ".B"), QString(".b"));
}

// A new key goes to the hive that already holds its deepest existing parent. If both reach equally
// deep the user's hive gets it, and if neither has a parent below Software\Classes the machine's
// does.
void TestRegistry::classesRootNewKeysFollowParent_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("userKeys");
    QTest::addColumn<QStringList>("machineKeys");
    QTest::addColumn<QString>("newKey");
    QTest::addColumn<bool>("inUser");

    QTest::newRow("user overrides the class")
        << QStringList{".tlv"} << QStringList{".tlv"} << ".tlv\\shell" << true;
    QTest::newRow("machine has the deeper parent")
        << QStringList{".tlv"} << QStringList{".tlv\\shell"} << ".tlv\\shell\\open" << false;
    // The different letter case checks that the search for the deepest parent ignores case too:
    // ".TLV\Shell" must match the user's ".tlv\shell".
    QTest::newRow("user has the deeper parent")
        << QStringList{".tlv\\shell"} << QStringList{".tlv"} << ".TLV\\Shell\\open" << true;
    QTest::newRow("machine only") << QStringList{} << QStringList{".tlv"} << ".tlv\\shell" << false;
    // Software\Classes does exist in the user's hive here because of ".other", but that alone does
    // not draw an unrelated class there.
    QTest::newRow("user has other classes") << QStringList{".other"} << QStringList{} << ".tlv" << false;
    // clang-format on
}

void TestRegistry::classesRootNewKeysFollowParent()
{
    QFETCH(QStringList, userKeys);
    QFETCH(QStringList, machineKeys);
    QFETCH(QString, newKey);
    QFETCH(bool, inUser);

    for (const QString &key : userKeys)
        QVERIFY(registry::createKey(Hive::CurrentUser, "Software\\Classes\\" + key));
    for (const QString &key : machineKeys)
        QVERIFY(registry::createKey(Hive::LocalMachine, "Software\\Classes\\" + key));

    // Writing a value creates its key on the way, so the hive has to be chosen while the key
    // itself exists in neither of them.
    QVERIFY(registry::writeValue(Hive::ClassesRoot, newKey, "v", 1));
    const QString stored = "Software\\Classes\\" + newKey;
    QCOMPARE(registry::valueExists(Hive::CurrentUser, stored, "v"), inUser);
    QCOMPARE(registry::valueExists(Hive::LocalMachine, stored, "v"), !inUser);
    QCOMPARE(registry::readValue(Hive::ClassesRoot, newKey, "v"), QVariant(1));
}

void TestRegistry::childProcessSeesParentWrites_data()
{
    // clang-format off
    QTest::addColumn<Hive>("hive");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text"); // how another process sees the value

    QTest::newRow("user text") << Hive::CurrentUser << "Software\\P" << "Name" << QVariant("one") << "one";
    QTest::newRow("user awkward text")
        << Hive::CurrentUser << QString::fromUtf8("Software\\Кл") << "a=b"
        << QVariant(QString::fromUtf8("x = y; #z [w] \"q\" Ключ"))
        << QString::fromUtf8("x = y; #z [w] \"q\" Ключ");
    QTest::newRow("user number") << Hive::CurrentUser << "Software\\P" << "N" << QVariant(qint64(42)) << "42";
    // childMain prints values through toString(), so a bool arrives as the word and not as a
    // number.
    QTest::newRow("machine bool") << Hive::LocalMachine << "Software\\P" << "B" << QVariant(true) << "true";
    QTest::newRow("machine path name") << Hive::LocalMachine << "Software\\P" << "/a/b\\c" << QVariant("p")
                                       << "p";
    // The empty name is passed on as an empty argument, so the child still counts four arguments
    // and finds the unnamed value.
    QTest::newRow("classes root") << Hive::ClassesRoot << ".tlv" << "" << QVariant("cls") << "cls";
    // clang-format on
}

void TestRegistry::childProcessSeesParentWrites()
{
    QFETCH(Hive, hive);
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(QString, text);

    QVERIFY(registry::writeValue(hive, key, name, value));
    // The child knows nothing of the parent's memory and finds the value through the file alone.
    // The changed letter case, for example "SOFTWARE\P" and "name", makes it search without regard
    // to case as well.
    ChildResult child = runChild({"read", arg(hive), key.toUpper(), name.toLower()});
    QCOMPARE(child.exitCode, 0);
    QCOMPARE(child.output, text);

    // And the other way round: this process sees at once what the child stored, even at the same size.
    const QString changed = QString(text).replace(0, 1, text.at(0) == 'Z' ? "Y" : "Z");
    // changed differs from text in its first character only: "one" becomes "Zne" and "42" becomes
    // "Z2". The file may thus keep its size, so a check of the size alone could miss the change.
    child = runChild({"write", arg(hive), key, name, changed});
    QCOMPARE(child.exitCode, 0);
    // No reload is asked for, so the read itself has to notice that another process has changed
    // the file.
    QCOMPARE(registry::readValue(hive, key, name).toString(), changed);

    // Code 2 shows that the child ran and found no such value, as opposed to -1 for a child that
    // failed.
    child = runChild({"read", arg(hive), key, "Absent"});
    QCOMPARE(child.exitCode, 2);
}

void TestRegistry::unwritableMachineHive()
{
    const QString key = "Software\\K";
    // Both writes must work at first, so that later failures are due to the folder put in place of
    // the file. Before also shows whether old contents are still served from memory.
    QVERIFY(registry::writeValue(Hive::LocalMachine, key, "Before", "b"));
    QVERIFY(registry::writeValue(Hive::CurrentUser, key, "User", "u"));

    // A folder in place of the file cannot be written, not even by root.
    const QString path = registry::hiveFilePath(Hive::LocalMachine);
    // The file has to go first, as mkpath cannot create a folder where a file has the same name.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkpath(path));

    // Without its file the hive must look empty at once, although this process has just written to
    // it.
    QVERIFY(!registry::keyExists(Hive::LocalMachine, key));
    QVERIFY(!registry::valueExists(Hive::LocalMachine, key, "Before"));
    QVERIFY(!registry::readValue(Hive::LocalMachine, key, "Before").isValid());
    QVERIFY(registry::subKeys(Hive::LocalMachine, "").isEmpty());
    QVERIFY(registry::valueNames(Hive::LocalMachine, key).isEmpty());
    QVERIFY(registry::openKey(Hive::LocalMachine, key).isEmpty());

    // A failed change must report false and must not be visible afterwards. If it were kept in
    // memory only, the check that follows would find it.
    QVERIFY(!registry::writeValue(Hive::LocalMachine, key, "After", "a"));
    QVERIFY(!registry::valueExists(Hive::LocalMachine, key, "After"));
    QVERIFY(!registry::createKey(Hive::LocalMachine, "Software\\Empty"));
    QVERIFY(!registry::keyExists(Hive::LocalMachine, "Software\\Empty"));
    QVERIFY(!registry::deleteValue(Hive::LocalMachine, key, "Before"));
    QVERIFY(!registry::deleteTree(Hive::LocalMachine, key));

    // Writes through the view that would land in the machine's classes are lost the same way.
    QVERIFY(!registry::writeValue(Hive::ClassesRoot, ".x", "", "y"));
    QVERIFY(!registry::readValue(Hive::ClassesRoot, ".x", "").isValid());

    // A fresh process has only the disk to go by, so this shows that nothing of the lost write is
    // stored.
    const ChildResult child = runChild({"read", arg(Hive::LocalMachine), key, "After"});
    QCOMPARE(child.exitCode, 2);

    QVERIFY(QFileInfo(path).isDir());
    // The failed writes may leave nothing behind in the folder, such as a temporary or a lock
    // file. The Hidden and System filters are needed to see dot files and special entries too.
    QVERIFY(QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));

    // The user's hive is unaffected.
    QCOMPARE(registry::readValue(Hive::CurrentUser, key, "User"), QVariant("u"));
    QVERIFY(registry::writeValue(Hive::CurrentUser, key, "More", "m"));
    QCOMPARE(registry::readValue(Hive::CurrentUser, key, "More"), QVariant("m"));
}

void TestRegistry::readOnlyMachineHive()
{
    const QString key = "Software\\K";
    QVERIFY(registry::writeValue(Hive::LocalMachine, key, "Before", "b"));
    QVERIFY(registry::writeValue(Hive::LocalMachine, "Software\\Classes\\.m", "", "machine class"));

    // Both writes come before this line because the file must exist to be locked. The object lives
    // until the function returns, so skipping the test also unlocks the file.
    ReadOnlyFile lock(registry::hiveFilePath(Hive::LocalMachine));
    if (!lock.locked())
        QSKIP("this file system cannot make the hive file unwritable");

    // A failed change must not linger in the process: the hive stays readable as it is on disk.
    QVERIFY(!registry::writeValue(Hive::LocalMachine, key, "After", "a"));
    // Here the file can still be read, so unlike with the folder in its place, the old contents
    // must remain available after a failed change.
    QCOMPARE(registry::readValue(Hive::LocalMachine, key, "Before"), QVariant("b"));
    QVERIFY(!registry::valueExists(Hive::LocalMachine, key, "After"));
    QVERIFY(!registry::deleteValue(Hive::LocalMachine, key, "Before"));
    QVERIFY(!registry::createKey(Hive::LocalMachine, "Software\\Empty"));
    QVERIFY(!registry::deleteTree(Hive::LocalMachine, key));
    // The class exists only in the machine's hive, so the write belongs there and has to fail. It
    // must not move over to the user's hive, where the new value would hide "machine class".
    QVERIFY(!registry::writeValue(Hive::ClassesRoot, ".m", "", "changed"));
    QCOMPARE(registry::readValue(Hive::ClassesRoot, ".m", ""), QVariant("machine class"));
    QCOMPARE(registry::valueNames(Hive::LocalMachine, key), QStringList{"Before"});
    // The complete list shows two things at once: "Empty" was not added and "K" was not removed by
    // the failed calls above.
    QCOMPARE(registry::subKeys(Hive::LocalMachine, "Software"), (QStringList{"Classes", "K"}));

    // Once the file can be written again, the lost writes stay lost.
    lock.unlock();
    // Changes still held in memory would reach the file with this save, so After, Empty and the
    // key K are checked once more behind it.
    QVERIFY(registry::writeValue(Hive::LocalMachine, key, "Later", "l"));
    QVERIFY(!registry::valueExists(Hive::LocalMachine, key, "After"));
    QVERIFY(registry::keyExists(Hive::LocalMachine, key));
    QVERIFY(!registry::keyExists(Hive::LocalMachine, "Software\\Empty"));
    QCOMPARE(registry::readValue(Hive::ClassesRoot, ".m", ""), QVariant("machine class"));
    const ChildResult child = runChild({"read", arg(Hive::LocalMachine), key, "After"});
    QCOMPARE(child.exitCode, 2);
}

void TestRegistry::hiveReadable_data()
{
    // clang-format off
    QTest::addColumn<QString>("user");    // "absent", "file" or "folder" where the hive file belongs
    QTest::addColumn<QString>("machine");
    QTest::addColumn<bool>("userReadable");
    QTest::addColumn<bool>("machineReadable");

    // A missing file is simply an empty hive and counts as readable. Among these rows only a
    // folder in its place makes a hive unreadable.
    QTest::newRow("both absent") << "absent" << "absent" << true << true;
    QTest::newRow("both stored") << "file" << "file" << true << true;
    QTest::newRow("user folder") << "folder" << "file" << false << true;
    QTest::newRow("machine folder") << "absent" << "folder" << true << false;
    QTest::newRow("both folders") << "folder" << "folder" << false << false;
    // clang-format on
}

void TestRegistry::hiveReadable()
{
    QFETCH(QString, user);
    QFETCH(QString, machine);
    QFETCH(bool, userReadable);
    QFETCH(bool, machineReadable);

    const QList<QPair<Hive, QString>> setup{{Hive::CurrentUser, user}, {Hive::LocalMachine, machine}};
    // "absent" needs no step of its own, as init has already removed both hive files.
    for (const auto &[hive, form] : setup) {
        if (form == "file")
            QVERIFY(registry::writeValue(hive, "Software\\K", "V", "v"));
        // mkpath also makes the missing parent folders, so this works without an earlier write to
        // the hive.
        if (form == "folder")
            QVERIFY(QDir().mkpath(registry::hiveFilePath(hive)));
    }

    QCOMPARE(registry::isHiveReadable(Hive::CurrentUser), userReadable);
    QCOMPARE(registry::isHiveReadable(Hive::LocalMachine), machineReadable);
    // The view draws on both hives, so one unreadable hive is enough to make it unreadable.
    QCOMPARE(registry::isHiveReadable(Hive::ClassesRoot), userReadable && machineReadable);
    // Asking creates nothing.
    for (const auto &[hive, form] : setup)
        QCOMPARE(QFileInfo::exists(registry::hiveFilePath(hive)), form != "absent");
}

void TestRegistry::splitHivePath_data()
{
    // clang-format off
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("splits");
    // In rows that do not split, Hive::LocalMachine with an empty key path stands for untouched
    // outputs, as these are the values the test starts from.
    QTest::addColumn<Hive>("hive");
    QTest::addColumn<QString>("keyPath");

    // Only the hive's name and one separator are cut off. The rest is passed on as it is, with the
    // trailing backslash.
    QTest::newRow("classes root") << "HKEY_CLASSES_ROOT\\CLSID\\{X}\\InprocServer32\\" << true
                                  << Hive::ClassesRoot << "CLSID\\{X}\\InprocServer32\\";
    QTest::newRow("current user") << "HKEY_CURRENT_USER\\Software\\Tomlivar" << true << Hive::CurrentUser
                                  << "Software\\Tomlivar";
    QTest::newRow("local machine") << "HKEY_LOCAL_MACHINE\\Software" << true << Hive::LocalMachine
                                   << "Software";
    QTest::newRow("any case") << "hkey_Classes_root\\*\\shellex" << true << Hive::ClassesRoot
                              << "*\\shellex";
    QTest::newRow("the hive itself") << "HKEY_CURRENT_USER" << true << Hive::CurrentUser << "";
    QTest::newRow("the hive and a separator") << "HKEY_CURRENT_USER\\" << true << Hive::CurrentUser << "";
    // After the hive's name the path must end or go on with a backslash. Comparing the beginning
    // alone would take this for HKEY_CURRENT_USER and leave "S\Software" as the rest.
    QTest::newRow("a longer name") << "HKEY_CURRENT_USERS\\Software" << false << Hive::LocalMachine << "";
    QTest::newRow("no hive") << "Software\\Tomlivar" << false << Hive::LocalMachine << "";
    QTest::newRow("short form") << "HKCR\\CLSID" << false << Hive::LocalMachine << "";
    QTest::newRow("slash") << "HKEY_CLASSES_ROOT/CLSID" << false << Hive::LocalMachine << "";
    QTest::newRow("leading separator") << "\\HKEY_CLASSES_ROOT\\CLSID" << false << Hive::LocalMachine << "";
    QTest::newRow("empty") << "" << false << Hive::LocalMachine << "";
    // clang-format on
}

void TestRegistry::splitHivePath()
{
    QFETCH(QString, path);
    QFETCH(bool, splits);
    QFETCH(Hive, hive);
    QFETCH(QString, keyPath);

    // A failed split leaves the outputs as they were.
    Hive gotHive = Hive::LocalMachine;
    QString gotKeyPath;
    QCOMPARE(registry::splitHivePath(path, gotHive, gotKeyPath), splits);
    QCOMPARE(gotHive, hive);
    QCOMPARE(gotKeyPath, keyPath);
}

int main(int argc, char **argv)
{
    // Both roles need the application object: the tests take the path of this executable from it,
    // and the child its decoded arguments.
    QCoreApplication app(argc, argv);
    // Must come before qExec, which would read the mark as an option of its own. mid(2) then drops
    // the program's path and the mark, so that childMain finds the command at index 0.
    if (argc >= 2 && qstrcmp(argv[1], "--child") == 0)
        return childMain(app.arguments().mid(2));
    TestRegistry test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_registry.moc"
