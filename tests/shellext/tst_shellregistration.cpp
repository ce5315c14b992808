/*
 * Registers and unregisters private copies of the module and checks what that leaves in the
 * registry hives and the service menu folder. Results are read back through the registry functions
 * or as raw files, apart from the module's own answer. Failures are provoked by a folder in the
 * place of a file or by the immutable flag, and then both the answer and the captured debug lines
 * are checked. The last test runs a generated menu command through a shell and compares the
 * arguments the program received. Hives and menus are removed before and after each test, so no
 * test builds on another.
 */
#include "registry.h"
#include "shellhost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <memory>

#include <unistd.h>

using namespace shell;
using namespace shellhost;
using registry::Hive;

namespace {

const QString classId = QStringLiteral("{3F6D2B81-57C4-4E0A-8D19-A2C5E07B4F63}");
const QString classKey = "CLSID\\" + classId;
const QString serverKey = classKey + "\\InprocServer32";
// In each of these keys the default value is the class id, which leads to the module's path under
// serverKey.
const QStringList handlerKeys{
    "*\\shellex\\ContextMenuHandlers\\Tomlivar",
    "Directory\\shellex\\ContextMenuHandlers\\Tomlivar",
    "Folder\\shellex\\ContextMenuHandlers\\Tomlivar",
};
const QString settingsKey = QStringLiteral("Software\\Tomlivar\\Settings");
const QString classesPrefix = QStringLiteral("Software\\Classes\\");

QString machineHive()
{
    return registry::hiveFilePath(Hive::LocalMachine);
}

QString userHive()
{
    return registry::hiveFilePath(Hive::CurrentUser);
}

// Needs XDG_DATA_HOME, which init checks; if it were unset, the path would begin at the root
// folder.
QString serviceMenuFolder()
{
    return QFile::decodeName(qgetenv("XDG_DATA_HOME")) + "/kio/servicemenus";
}

// A file that cannot be opened gives the marker text, which keeps it apart from an empty file.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Some tests put a folder where the hive file belongs, and QFile::remove does not remove folders.
void removeHive(const QString &path)
{
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

// A file made immutable while this lives; the launcher clears the flag too before it removes the run's
// folders.
class ImmutableFile
{
public:
    explicit ImmutableFile(const QString &path) : m_path(path)
    {
        // execute gives the exit code, or a negative number if chattr cannot be started, so m_set
        // is true only when the command succeeded.
        m_set = QProcess::execute("chattr", {"+i", m_path}) == 0;
    }
    // A file with the flag can be neither changed nor removed. The object is a local of the test,
    // so the flag is cleared before cleanup removes the hive.
    ~ImmutableFile()
    {
        if (m_set)
            QProcess::execute("chattr", {"-i", m_path});
    }
    // A second object for the same file would clear the flag while the first still counts on it.
    ImmutableFile(const ImmutableFile &) = delete;
    ImmutableFile &operator=(const ImmutableFile &) = delete;
    // The successful command is not enough: opening for writing must really fail. ReadWrite does
    // not truncate, so the hive keeps its content if the open succeeds.
    bool holds() const { return m_set && !QFile(m_path).open(QIODevice::ReadWrite); }

private:
    QString m_path;
    bool m_set = false;
};

// The value that a line of a desktop entry gives, with the entry's escapes undone.
QString entryValue(const QString &text, const QString &group, const QString &key)
{
    QString current;
    for (const QString &line : text.split('\n')) {
        // A group line such as "[Desktop Entry]" has 15 characters; the 13 between the brackets
        // become the current group.
        if (line.startsWith('[')) {
            current = line.mid(1, line.size() - 2);
            continue;
        }
        // The equals sign belongs to the comparison, so the key Name does not match a line that
        // starts with Name[ru].
        if (current != group || !line.startsWith(key + '='))
            continue;
        QString value;
        const QString raw = line.mid(key.size() + 1);
        for (int i = 0; i < raw.size(); ++i) {
            // A backslash at the very end has no character to escape and is kept as it is.
            if (raw.at(i) != '\\' || i + 1 == raw.size()) {
                value += raw.at(i);
                continue;
            }
            const QChar next = raw.at(++i);
            // Any other escaped character stands for itself, so two backslashes give one. This
            // undoes the entry's own layer only: two backslashes and a quote in the file come out
            // as one backslash and a quote, still quoted for the command line.
            value += next == 'n'   ? QChar('\n')
                     : next == 't' ? QChar('\t')
                     : next == 'r' ? QChar('\r')
                     : next == 's' ? QChar(' ')
                                   : next;
        }
        // The first matching line in the group wins.
        return value;
    }
    // A missing group or key gives a null string, which the callers' comparisons then reject.
    return QString();
}

// A private copy of the module, loaded.
struct Copy
{
    explicit Copy(const QString &rootSuffix = {}) : layout(options(rootSuffix))
    {
        module = std::make_unique<LoadedModule>(layout.modulePath());
    }
    // Static, because the constructor calls it while the members are still being initialised.
    static Layout::Options options(const QString &rootSuffix)
    {
        Layout::Options options;
        options.rootSuffix = rootSuffix;
        return options;
    }
    bool isValid() const { return layout.isValid() && module->isLoaded(); }

    // Declared before module, so it is built first and destroyed last; the module is loaded from
    // its path.
    Layout layout;
    std::unique_ptr<LoadedModule> module;
};

HRESULT registerCapturing(const LoadedModule &module, QStringList *lines)
{
    // The capture has to start before the call and is finished right after it, so the lines belong
    // to this one registration.
    DebugCapture capture;
    const HRESULT answer = module.registerServer();
    *lines = capture.finish();
    return answer;
}

HRESULT unregisterCapturing(const LoadedModule &module, QStringList *lines)
{
    DebugCapture capture;
    const HRESULT answer = module.unregisterServer();
    *lines = capture.finish();
    return answer;
}

// Looks for a part of a line, so a test can ask for a path without fixing the wording around it.
bool anyLineHas(const QStringList &lines, const QString &text)
{
    for (const QString &line : lines) {
        if (line.contains(text))
            return true;
    }
    return false;
}

} // namespace

class ShellRegistrationTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void registerWritesRows();
    void secondRunChangesNothing();
    void userChoicesSurvive();
    void machineHiveUnwritable();
    void userHiveUnwritable();
    void unregisterWhenNothingIsThere();
    void unregisterCannotSee();
    void unregisterBothHives();
    void unregisterKeepsTheRest();
    void unregisterImmutableHive();
    void serviceMenus();
    void serviceMenuCommands_data();
    void serviceMenuCommands();
};

// Without these variables the paths built here would not lead into folders set up for the run, so
// the test fails at once. The cleanup call also clears what an interrupted earlier run may have
// left.
void ShellRegistrationTest::init()
{
    QVERIFY(qEnvironmentVariableIsSet("XDG_CONFIG_DIRS") && qEnvironmentVariableIsSet("XDG_DATA_HOME"));
    cleanup();
}

// Qt Test also calls this after each test function and data row. What is already absent does no
// harm here, as the removals' results are not looked at.
void ShellRegistrationTest::cleanup()
{
    removeHive(userHive());
    removeHive(machineHive());
    QDir(serviceMenuFolder()).removeRecursively();
}

void ShellRegistrationTest::registerWritesRows()
{
    Copy copy;
    QVERIFY(copy.isValid());
    QCOMPARE(copy.module->registerServer(), S_OK);

    QCOMPARE(registry::readValue(Hive::ClassesRoot, serverKey, "").toString(),
             QFileInfo(copy.layout.modulePath()).canonicalFilePath());
    QCOMPARE(registry::readValue(Hive::ClassesRoot, serverKey, "ThreadingModel").toString(),
             QString("Apartment"));
    // Exactly the two values just read, the path and the threading model.
    QCOMPARE(registry::valueNames(Hive::ClassesRoot, serverKey).size(), 2);
    for (const QString &key : handlerKeys) {
        QCOMPARE(registry::readValue(Hive::ClassesRoot, key, "").toString(), classId);
        // The default value is read under the empty name but listed as "Default".
        QCOMPARE(registry::valueNames(Hive::ClassesRoot, key), QStringList{"Default"});
    }
    // The rows are the machine's; the user's hive holds the setting defaults and nothing else.
    QCOMPARE(registry::readValue(Hive::LocalMachine, classesPrefix + serverKey, "ThreadingModel").toString(),
             QString("Apartment"));
    // The view used above would show a row from either hive, so the user's hive is asked directly.
    QVERIFY(!registry::keyExists(Hive::CurrentUser, "Software\\Classes"));
    QCOMPARE(registry::valueNames(Hive::CurrentUser, settingsKey).size(), 14);
    QCOMPARE(registry::readValue(Hive::CurrentUser, settingsKey, "InitVersion").toLongLong(), 1);
}

void ShellRegistrationTest::secondRunChangesNothing()
{
    Copy copy;
    QVERIFY(copy.isValid());
    QCOMPARE(copy.module->registerServer(), S_OK);
    // The raw bytes are compared, so a rewrite that changes the order or the form of the file is
    // noticed even when the values stay equal.
    const QByteArray machine = fileBytes(machineHive());
    const QByteArray user = fileBytes(userHive());
    QCOMPARE(copy.module->registerServer(), S_OK);
    QCOMPARE(fileBytes(machineHive()), machine);
    QCOMPARE(fileBytes(userHive()), user);
}

void ShellRegistrationTest::userChoicesSurvive()
{
    Copy copy;
    QVERIFY(copy.isValid());
    QCOMPARE(copy.module->registerServer(), S_OK);
    // Registration writes the setting defaults, so the second run must fill in missing values only
    // and leave this one alone.
    QVERIFY(registry::writeValue(Hive::CurrentUser, settingsKey, "ContextMenuEnabled", false));
    QCOMPARE(copy.module->registerServer(), S_OK);
    QCOMPARE(registry::readValue(Hive::CurrentUser, settingsKey, "ContextMenuEnabled").toBool(), false);
}

void ShellRegistrationTest::machineHiveUnwritable()
{
    // A folder at the hive's path makes the file impossible to write, whatever rights the test
    // runs with.
    QVERIFY(QDir().mkpath(machineHive()));
    Copy copy;
    QVERIFY(copy.isValid());
    QStringList lines;
    // The answer tells which part failed: SELFREG_E_CLASS stands for the class rows, and E_FAIL in
    // the next test for the user's defaults.
    QCOMPARE(registerCapturing(*copy.module, &lines), SELFREG_E_CLASS);
    QVERIFY2(anyLineHas(lines, machineHive()), qPrintable(lines.join('\n')));
    QVERIFY(!registry::valueExists(Hive::ClassesRoot, serverKey, ""));
    // The user's defaults are still written.
    QCOMPARE(registry::valueNames(Hive::CurrentUser, settingsKey).size(), 14);
}

void ShellRegistrationTest::userHiveUnwritable()
{
    QVERIFY(QDir().mkpath(userHive()));
    Copy copy;
    QVERIFY(copy.isValid());
    QStringList lines;
    QCOMPARE(registerCapturing(*copy.module, &lines), E_FAIL);
    QVERIFY2(anyLineHas(lines, "defaults") && anyLineHas(lines, userHive()), qPrintable(lines.join('\n')));
    // The failure in the user's hive must not stop the class rows, so the machine's hive is
    // checked for all of them.
    QCOMPARE(registry::readValue(Hive::LocalMachine, classesPrefix + serverKey, "ThreadingModel").toString(),
             QString("Apartment"));
    for (const QString &key : handlerKeys)
        QCOMPARE(registry::readValue(Hive::LocalMachine, classesPrefix + key, "").toString(), classId);
}

void ShellRegistrationTest::unregisterWhenNothingIsThere()
{
    Copy copy;
    QVERIFY(copy.isValid());
    QCOMPARE(copy.module->unregisterServer(), S_OK);
    // Unregistering must not create files just to find that there is nothing to remove.
    QVERIFY(!QFileInfo::exists(userHive()));
    QVERIFY(!QFileInfo::exists(machineHive()));
    QVERIFY(!QFileInfo::exists(serviceMenuFolder()));
}

void ShellRegistrationTest::unregisterCannotSee()
{
    QVERIFY(QDir().mkpath(machineHive()));
    Copy copy;
    QVERIFY(copy.isValid());
    QStringList lines;
    // A hive that cannot be read does not prove that the rows are gone, so the answer is an error,
    // unlike the S_OK for absent files.
    QCOMPARE(unregisterCapturing(*copy.module, &lines), SELFREG_E_CLASS);
    QVERIFY2(anyLineHas(lines, machineHive()), qPrintable(lines.join('\n')));
}

void ShellRegistrationTest::unregisterBothHives()
{
    Copy copy;
    QVERIFY(copy.isValid());
    QCOMPARE(copy.module->registerServer(), S_OK);
    // The user's own copy of the class key, which the view shows first.
    QVERIFY(registry::writeValue(Hive::CurrentUser, classesPrefix + serverKey, "", "/elsewhere/Tomlivar.so"));
    QCOMPARE(registry::readValue(Hive::ClassesRoot, serverKey, "").toString(),
             QString("/elsewhere/Tomlivar.so"));

    QCOMPARE(copy.module->unregisterServer(), S_OK);
    // Both hives are checked by themselves. Had only the user's rows been removed, the machine's
    // would show through the view again.
    QVERIFY(!registry::keyExists(Hive::CurrentUser, classesPrefix + classKey));
    QVERIFY(!registry::keyExists(Hive::LocalMachine, classesPrefix + classKey));
    QVERIFY(!registry::keyExists(Hive::ClassesRoot, classKey));
    for (const QString &key : handlerKeys)
        QVERIFY2(!registry::keyExists(Hive::ClassesRoot, key), qPrintable(key));
}

void ShellRegistrationTest::unregisterKeepsTheRest()
{
    Copy copy;
    QVERIFY(copy.isValid());
    QCOMPARE(copy.module->registerServer(), S_OK);
    const QString sibling = "*\\shellex\\ContextMenuHandlers\\Other";
    // Another handler's key beside the module's own, to show that the shared parent key is not
    // removed with its other content.
    QVERIFY(registry::writeValue(Hive::ClassesRoot, sibling, "", "{00000000-1111-2222-3333-444444444444}"));
    QVERIFY(registry::writeValue(Hive::CurrentUser, settingsKey, "DualPanel", false));

    QCOMPARE(copy.module->unregisterServer(), S_OK);
    for (const QString &key : QStringList{classKey} + handlerKeys) {
        QVERIFY2(registry::valueNames(Hive::ClassesRoot, key).isEmpty(), qPrintable(key));
        QVERIFY2(registry::subKeys(Hive::ClassesRoot, key).isEmpty(), qPrintable(key));
    }
    QCOMPARE(registry::readValue(Hive::ClassesRoot, sibling, "").toString(),
             QString("{00000000-1111-2222-3333-444444444444}"));
    QCOMPARE(registry::subKeys(Hive::ClassesRoot, "*\\shellex\\ContextMenuHandlers"), QStringList{"Other"});
    // DualPanel is one of the 14 defaults, so writing it leaves the count as it was; unregistering
    // keeps the settings, the changed one included.
    QCOMPARE(registry::valueNames(Hive::CurrentUser, settingsKey).size(), 14);
    QCOMPARE(registry::readValue(Hive::CurrentUser, settingsKey, "DualPanel").toBool(), false);
}

void ShellRegistrationTest::unregisterImmutableHive()
{
    Copy copy;
    QVERIFY(copy.isValid());
    QCOMPARE(copy.module->registerServer(), S_OK);
    // Locked only after the registration, which has to write this very file.
    ImmutableFile lock(machineHive());
    if (!lock.holds())
        QSKIP("this file system refuses the immutable flag");

    QStringList lines;
    QCOMPARE(unregisterCapturing(*copy.module, &lines), SELFREG_E_CLASS);
    QVERIFY2(anyLineHas(lines, machineHive()), qPrintable(lines.join('\n')));
    // The refused write must leave every row in place, with nothing half removed.
    QCOMPARE(registry::readValue(Hive::ClassesRoot, serverKey, "ThreadingModel").toString(),
             QString("Apartment"));
    for (const QString &key : handlerKeys)
        QCOMPARE(registry::readValue(Hive::ClassesRoot, key, "").toString(), classId);
}

void ShellRegistrationTest::serviceMenus()
{
    Copy copy;
    QVERIFY(copy.isValid());
    QCOMPARE(copy.module->registerServer(), S_OK);
    for (const QString name : {"Tomlivar.desktop", "Tomlivar-extract.desktop"}) {
        // The permission check masks out the 0x0700 digit, which tells the current user's rights.
        // What remains, 0x7055, is read, write and execute for the owner, and read and execute for
        // group and others, or 755 in octal.
        const QFileInfo menu(serviceMenuFolder() + '/' + name);
        QVERIFY2(menu.isFile(), qPrintable(name));
        // The file manager runs only executable service menus.
        QCOMPARE(int(menu.permissions() & 0x7077), 0x7055);
        QCOMPARE(entryValue(QString::fromUtf8(fileBytes(menu.filePath())), "Desktop Entry", "Type"),
                 QString("Service"));
    }
    QCOMPARE(copy.module->unregisterServer(), S_OK);
    // Hidden entries count too, so a temporary file left behind by the writing would be found.
    QVERIFY(QDir(serviceMenuFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

    // A menu that cannot be stored is a failed registration.
    QVERIFY(QDir().mkpath(serviceMenuFolder() + "/Tomlivar.desktop"));
    QStringList lines;
    // The folder created in the place of the menu file keeps it from being written, and the
    // captured lines have to name that path.
    QCOMPARE(registerCapturing(*copy.module, &lines), SELFREG_E_CLASS);
    QVERIFY2(anyLineHas(lines, serviceMenuFolder() + "/Tomlivar.desktop"), qPrintable(lines.join('\n')));
}

void ShellRegistrationTest::serviceMenuCommands_data()
{
    // clang-format off
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("option");

    QTest::newRow("add") << "Tomlivar.desktop" << "a" << "-c=a";
    QTest::newRow("add and send") << "Tomlivar.desktop" << "as" << "-c=as";
    QTest::newRow("extract") << "Tomlivar-extract.desktop" << "e" << "-c=e";
    QTest::newRow("extract here") << "Tomlivar-extract.desktop" << "eh" << "-c=eh";
    QTest::newRow("extract each") << "Tomlivar-extract.desktop" << "em-to-archive-dir" << "-c=em_to_archive_dir";
    // clang-format on
}

void ShellRegistrationTest::serviceMenuCommands()
{
    QFETCH(QString, fileName);
    QFETCH(QString, action);
    QFETCH(QString, option);

    // The program's folder holds a blank, a quote and characters the shell would expand.
    Copy copy(" a\"b $HOME `x` 100%");
    QVERIFY(copy.isValid());
    QCOMPARE(copy.module->registerServer(), S_OK);
    const QString text = QString::fromUtf8(fileBytes(serviceMenuFolder() + '/' + fileName));
    // An action group takes effect only if the Actions list names it, so the list is checked
    // before the group is read.
    QVERIFY(entryValue(text, "Desktop Entry", "Actions").split(';').contains(action));
    QString exec = entryValue(text, "Desktop Action " + action, "Exec");
    QVERIFY2(exec.endsWith(" %F"), qPrintable(exec));

    // The file manager puts the selection in place of %F, each path an argument of its own.
    const QStringList paths{copy.layout.path("one file.zip"),
                            copy.layout.path(QString::fromUtf8("архив.7z"))};
    // Cuts off %F and keeps the blank before it, so that the paths can follow directly.
    exec.chop(2);
    // Single quotes keep the shell from expanding the paths. That works because neither the
    // folder's suffix nor the file names contain a single quote.
    for (const QString &path : paths)
        exec += "'" + path + "' ";
    // The 100% in the program's path was written as 100%%. The shell does not know this rule, so
    // it is undone here as the file manager would do it.
    exec.replace("%%", "%");
    // The shell takes away the remaining quoting, the backslashes before the quote, the dollar
    // sign and the backticks, and so has to arrive at the program's real path.
    QCOMPARE(QProcess::execute("/bin/sh", {"-c", exec}), 0);
    QVERIFY(copy.layout.waitForRecords(1));
    // A record is one start's whole argument list, beginning with the program's path.
    QByteArrayList expected{QFile::encodeName(copy.layout.programPath()), option.toUtf8(), "--"};
    for (const QString &path : paths)
        expected << QFile::encodeName(path);
    // Exactly one record is expected: a single start receives the whole selection, with each path
    // as one argument despite its blanks.
    QCOMPARE(copy.layout.records(), QList<QByteArrayList>{expected});
}

QTEST_APPLESS_MAIN(ShellRegistrationTest)
#include "tst_shellregistration.moc"
