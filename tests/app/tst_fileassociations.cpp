/*
 * Checks what registering and unregistering archive extensions leaves in the user's and the
 * machine's registry hive, the desktop entry, the mimeapps list and the log. Before each test the
 * hive files, the list and both desktop entries are deleted, while the stub that stands for the
 * program stays the same throughout. A test seeds values, calls the registration functions and
 * reads the state back. The tables use short forms for keys and for the program's name, which the
 * helpers at the top expand.
 */
#include "appstate.h"
#include "archiveformats.h"
#include "desktopentry.h"
#include "fileassociationhooks.h"
#include "fileassociations.h"
#include "logwriter.h"
#include "mimeappslist.h"
#include "programrun.h"
#include "registry.h"
#include "translation.h"

#include <QProcess>
#include <QtTest>

using registry::Hive;

namespace {

// Both prefixes end in a backslash, so a key name can be appended directly.
const QString classesKey = "Software\\Classes\\";
const QString fileExtsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";
// Stands for the program's file name in the tables.
const QString ownName = "@";

// "C\" is the user's classes, "X\" the user's Explorer key of ".zip".
QString expandKey(const QString &key)
{
    // Two characters, the letter and its backslash, are cut off: "C\.7z" becomes
    // "Software\Classes\.7z" and "X\UserChoice" becomes the UserChoice key under ".zip" in
    // FileExts. Any other key passes unchanged, so full paths can stand in the same rows.
    if (key.startsWith("C\\"))
        return classesKey + key.mid(2);
    if (key.startsWith("X\\"))
        return fileExtsKey + ".zip\\" + key.mid(2);
    return key;
}

// An empty name means the key's default value. A missing value reads as an empty string, so tests
// that must tell missing from empty ask hasValue as well.
QString text(Hive hive, const QString &key, const QString &name = QString())
{
    return registry::readValue(hive, key, name).toString();
}

bool hasValue(Hive hive, const QString &key, const QString &name = QString())
{
    return registry::valueExists(hive, key, name);
}

void removePath(const QString &path)
{
    // The folder case is needed after folderWhereMimeAppsBelongs, which leaves a folder at the
    // list's path. A path that doesn't exist is no error here.
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

// "key|name|value" rows, written to the user's hive.
void seed(const QStringList &rows)
{
    for (const QString &row : rows) {
        // Empty parts are kept, so "C\.zip||Other.zip" has an empty name and sets the default
        // value. A value can't contain "|" itself.
        const QStringList parts = row.split('|');
        QVERIFY(registry::writeValue(Hive::CurrentUser, expandKey(parts.at(0)), parts.at(1), parts.at(2)));
    }
}

bool isRegistrationRow(int id)
{
    // Ids 11 and 12 are both rar. Only the first of them registers the extension, so 12 is left
    // out.
    return id < 8 || id == 11;
}

QString programName()
{
    return QFileInfo(appFilePath()).fileName();
}

// Letters as "a=value b=value", "@" for the program's file name; letters not named have no value.
QMap<QString, QString> letters(const QString &spec)
{
    QMap<QString, QString> map;
    // An empty spec gives an empty map. "a= b=other" gives two entries, with "a" present but
    // empty, which is not the same as "a" not being named. Values can't contain blanks.
    for (const QString &pair : spec.split(' ', Qt::SkipEmptyParts)) {
        const QString value = pair.mid(2);
        map.insert(pair.left(1), value == ownName ? programName() : value);
    }
    return map;
}

QString allLettersTaken()
{
    QStringList pairs;
    // Both places of %1 are filled, giving "a=othera b=otherb" and so on up to z.
    for (char c = 'a'; c <= 'z'; ++c)
        pairs << QString("%1=other%1").arg(QChar(c));
    return pairs.join(' ');
}

// What one run added to the log.
class LogWatch
{
public:
    // Remembers the log's size in bytes, so it must be created before the call it watches. The cut
    // is made on the bytes, before they are decoded, because a count of characters would differ
    // after any non-ASCII text.
    LogWatch() : m_start(programrun::readFile(logFilePath()).size()) {}
    QString added() const { return QString::fromUtf8(programrun::readFile(logFilePath()).mid(m_start)); }

private:
    int m_start;
};

} // namespace

class FileAssociationsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void zipForAnEmptyUser();
    void openWithList_data();
    void openWithList();
    void unregister_data();
    void unregister();
    void machineWide();
    void registeredFormatsTable_data();
    void registeredFormatsTable();
    void rarCountsTwice();
    void supportedFormats();
    void removesOnlyTheSettingsKey();
    void folderWhereMimeAppsBelongs();
    void russianName();
    void settingsDialogHooks();
    void desktopSeesTheDefault();

private:
    QString m_stub;
};

void FileAssociationsTest::initTestCase()
{
    installLogHandler("associations.log");
    // An executable stub in a folder whose name needs quoting, so that the desktop takes the entry
    // as a program it can start.
    const QString folder = QDir::tempPath() + "/stub dir \"$`\\'";
    QVERIFY(QDir().mkpath(folder));
    m_stub = folder + "/tomlivar-stub";
    QFile stub(m_stub);
    QVERIFY(stub.open(QIODevice::WriteOnly));
    stub.write("#!/bin/sh\nexit 0\n");
    stub.close();
    QVERIFY(stub.setPermissions(stub.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
    // The expected commands, icon paths and list entries below are all built from this path.
    setAppFilePath(m_stub);
    QCOMPARE(appFilePath(), m_stub);
}

void FileAssociationsTest::init()
{
    // QtTest calls this before each data row too, so rows of one table don't see each other's
    // values.
    removePath(registry::hiveFilePath(Hive::CurrentUser));
    removePath(registry::hiveFilePath(Hive::LocalMachine));
    removePath(mimeAppsListPath());
    removePath(applicationsFolder(false) + "/Tomlivar.desktop");
    removePath(applicationsFolder(true) + "/Tomlivar.desktop");
}

void FileAssociationsTest::zipForAnEmptyUser()
{
    const Hive user = Hive::CurrentUser;
    // A choice remembered for another program, which registering has to remove along with its key.
    QVERIFY(registry::writeValue(user, fileExtsKey + ".zip\\UserChoice", "ProgId", "Other.zip"));
    // Other programs' values under rows that end unregistered.
    const QStringList foreign = {"C\\.7z||Other.7z", "C\\.tar|Content Type|application/x-tar",
                                 "C\\Other.7z\\shell\\open\\command||other \"%1\""};
    seed(foreign);

    const LogWatch log;
    // Format id 6 is zip throughout these tests. The second argument chooses the hive: false for
    // the user's, true for the machine's.
    SetRegisteredExtensions({6}, false);

    QCOMPARE(text(user, classesKey + ".zip"), QString("Tomlivar.zip"));
    QCOMPARE(text(user, classesKey + "Tomlivar.zip"), QString(" Archive Tomlivar"));
    const QString folder = QFileInfo(m_stub).path();
    QCOMPARE(text(user, classesKey + "Tomlivar.zip\\DefaultIcon"), '"' + folder + "/ExplorerFileIcon.ico\"");
    QCOMPARE(text(user, classesKey + "Tomlivar.zip\\shell\\open\\command"), '"' + m_stub + "\" \"%1\"");
    const QString openWith = fileExtsKey + ".zip\\OpenWithList";
    QCOMPARE(text(user, openWith, "a"), QString("tomlivar-stub"));
    // The letter used last stands first in MRUList.
    QVERIFY(text(user, openWith, "MRUList").startsWith('a'));
    QVERIFY(!registry::keyExists(user, fileExtsKey + ".zip\\UserChoice"));

    for (const ArchiveFormat &format : archiveFormats) {
        if (!isRegistrationRow(format.id) || format.id == 6)
            continue;
        const QString ext = format.extension;
        // Compared with our ProgId rather than expected empty, because the seeded .7z row has a
        // default of another program.
        QVERIFY2(text(user, classesKey + '.' + ext) != "Tomlivar." + ext, qPrintable(ext));
        QVERIFY2(!registry::keyExists(user, classesKey + "Tomlivar." + ext), qPrintable(ext));
        QVERIFY2(!registry::keyExists(user, fileExtsKey + '.' + ext + "\\OpenWithList"), qPrintable(ext));
    }
    for (const QString &row : foreign) {
        const QStringList parts = row.split('|');
        QCOMPARE(text(user, expandKey(parts.at(0)), parts.at(1)), parts.at(2));
    }
    QVERIFY(!registry::keyExists(Hive::LocalMachine, classesKey + ".zip"));

    // The list didn't exist before the run, so the expected text is what editing a missing file
    // gives.
    QCOMPARE(programrun::readFile(mimeAppsListPath()),
             *editMimeAppsText(std::nullopt, "application/zip", true));
    QCOMPARE(programrun::readFile(applicationsFolder(false) + "/Tomlivar.desktop"),
             desktopEntryText({"application/zip"}, m_stub).toUtf8());
    QVERIFY(!QFileInfo::exists(applicationsFolder(true) + "/Tomlivar.desktop"));
    QCOMPARE(registeredFormats_local(), QList<int>{6});
    // One notification for the whole run, not one for each format.
    QCOMPARE(log.added().count("shell notified: file associations changed"), 1);
}

void FileAssociationsTest::openWithList_data()
{
    QTest::addColumn<QString>("before");
    // A null list is no value.
    QTest::addColumn<QString>("mruBefore");
    // "r" registers zip alone, "u" unregisters everything.
    QTest::addColumn<QString>("runs");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("mruAfter");

    // clang-format off
    QTest::newRow("empty")                     << ""               << QString() << "r"  << "a=@"                << "a";
    QTest::newRow("registered twice")          << ""               << QString() << "rr" << "a=@"                << "a";
    // Every place of our letter is dropped and one is put in front: "bab" loses both b's, leaving
    // "a", and becomes "ba".
    QTest::newRow("ours listed twice")         << "b=@"            << "bab"     << "r"  << "b=@"                << "ba";
    // a and b are taken, so ours gets c, the first free letter, and goes in front of "ba".
    QTest::newRow("two others")                << "a=other b=more" << "ba"      << "r"  << "a=other b=more c=@" << "cba";
    QTest::newRow("ours behind another")       << "a=other b=@"    << "abb"     << "r"  << "a=other b=@"        << "ba";
    QTest::newRow("an empty letter is free")   << "a= b=other"     << "b"       << "r"  << "a=@ b=other"        << "ab";
    // With no letter free, neither the letters nor the list change.
    QTest::newRow("all letters taken")         << allLettersTaken() << "abc"    << "r"  << allLettersTaken()    << "abc";
    // The value at our letter is removed and so are its places: "bab" without b is "a".
    QTest::newRow("unregister")                << "a=other b=@"    << "bab"     << "u"  << "a=other"            << "a";
    QTest::newRow("unregister after register") << "a=other"        << "a"       << "ru" << "a=other"            << "a";
    // No letter holds our name, so the order is left alone.
    QTest::newRow("unregister, never ours")    << "a=other"        << "ba"      << "u"  << "a=other"            << "ba";
    QTest::newRow("unregister, no list")       << ""               << QString() << "u"  << ""                   << QString();
    // clang-format on
}

void FileAssociationsTest::openWithList()
{
    QFETCH(QString, before);
    QFETCH(QString, mruBefore);
    QFETCH(QString, runs);
    QFETCH(QString, after);
    QFETCH(QString, mruAfter);

    const Hive user = Hive::CurrentUser;
    const QString key = fileExtsKey + ".zip\\OpenWithList";
    const QMap<QString, QString> seeded = letters(before);
    for (auto it = seeded.begin(); it != seeded.end(); ++it)
        QVERIFY(registry::writeValue(user, key, it.key(), it.value()));
    // A null string leaves MRUList unwritten, while an empty one would write an empty value.
    if (!mruBefore.isNull())
        QVERIFY(registry::writeValue(user, key, "MRUList", mruBefore));

    // The runs are made in order: "ru" registers zip and then passes an empty list, which
    // unregisters everything.
    for (const QChar run : runs)
        SetRegisteredExtensions(run == 'r' ? QList<int>{6} : QList<int>{}, false);

    const QMap<QString, QString> expected = letters(after);
    // All 26 letters are checked, so an entry written under an unexpected letter fails too.
    // Presence and text are compared separately, since both a missing and an empty letter read as
    // empty text.
    for (char c = 'a'; c <= 'z'; ++c) {
        const QString letter(QChar{c});
        QCOMPARE(hasValue(user, key, letter), expected.contains(letter));
        QCOMPARE(text(user, key, letter), expected.value(letter));
    }
    QCOMPARE(hasValue(user, key, "MRUList"), !mruAfter.isNull());
    QCOMPARE(text(user, key, "MRUList"), mruAfter.isNull() ? QString() : mruAfter);
    // Unregistering must not create the list's key when there was none.
    if (before.isEmpty() && runs == "u")
        QVERIFY(!registry::keyExists(user, key));
}

void FileAssociationsTest::unregister_data()
{
    QTest::addColumn<bool>("registerFirst");
    // "key|name|value" rows, seeded after the registration.
    QTest::addColumn<QStringList>("seeds");
    // Rows that hold after unregistering.
    QTest::addColumn<QStringList>("kept");
    // "key|name" values, or "key" alone for keys, that are gone.
    QTest::addColumn<QStringList>("gone");

    const QStringList none;
    // The seeds replace the default that registering has just set. It is no longer ours, so it
    // stays, while our ProgId key and our letter still go.
    QTest::newRow("another program's default")
        << true
        << QStringList{"C\\.zip||Other.zip", "C\\.zip|Content Type|application/zip",
                       "C\\.zip\\OpenWithProgids|Other.zip|", "C\\.zip\\ShellNew|NullFile|"}
        << QStringList{"C\\.zip||Other.zip", "C\\.zip|Content Type|application/zip",
                       "C\\.zip\\OpenWithProgids|Other.zip|", "C\\.zip\\ShellNew|NullFile|"}
        << QStringList{"C\\Tomlivar.zip", "X\\OpenWithList|a"};
    // The ProgId key goes as a whole, with values and subkeys that others have put in it.
    QTest::newRow("the ProgId key, with a subkey of another's")
        << true
        << QStringList{"C\\Tomlivar.zip\\shell\\edit\\command||editor \"%1\"", "C\\Tomlivar.zip|Extra|x"}
        << none << QStringList{"C\\Tomlivar.zip"};
    // Registering takes letter a. Of the seeded order "aba" only the other program's b remains.
    QTest::newRow("the letter and its place in the list")
        << true << QStringList{"X\\OpenWithList|b|other", "X\\OpenWithList|MRUList|aba"}
        << QStringList{"X\\OpenWithList|b|other", "X\\OpenWithList|MRUList|b"}
        << QStringList{"X\\OpenWithList|a"};
    // Tomlivar.zip and Tomlivar64.zip both count as ours, though nothing was registered in this
    // run.
    QTest::newRow("open-with ProgIds")
        << false
        << QStringList{"X\\OpenWithProgids|Tomlivar.zip|", "X\\OpenWithProgids|Tomlivar64.zip|",
                       "X\\OpenWithProgids|Other.zip|"}
        << QStringList{"X\\OpenWithProgids|Other.zip|"}
        << QStringList{"X\\OpenWithProgids|Tomlivar.zip", "X\\OpenWithProgids|Tomlivar64.zip"};
    // "C\.zip|" ends in an empty name and so means the default value. Without the bar it would
    // demand that the whole key be gone, but the key still holds Content Type.
    QTest::newRow("the other build's default")
        << false << QStringList{"C\\.zip||Tomlivar64.zip", "C\\.zip|Content Type|application/zip"}
        << QStringList{"C\\.zip|Content Type|application/zip"} << QStringList{"C\\.zip|"};
    QTest::newRow("our default") << true << QStringList{"C\\.zip|Content Type|application/zip"}
                                 << QStringList{"C\\.zip|Content Type|application/zip"}
                                 << QStringList{"C\\.zip|"};
    // Unregistering leaves UserChoice alone, even when it names our ProgId; only registering
    // removes it.
    QTest::newRow("a remembered choice stays") << false << QStringList{"X\\UserChoice|ProgId|Tomlivar.zip"}
                                               << QStringList{"X\\UserChoice|ProgId|Tomlivar.zip"} << none;
}

void FileAssociationsTest::unregister()
{
    QFETCH(bool, registerFirst);
    QFETCH(QStringList, seeds);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, gone);

    if (registerFirst)
        SetRegisteredExtensions({6}, false);
    // Seeded after registering, so that the seeds can overwrite what it wrote.
    seed(seeds);
    UnregisterExtensions_local();

    const Hive user = Hive::CurrentUser;
    for (const QString &row : kept) {
        const QStringList parts = row.split('|');
        // Presence is checked first because some kept rows, such as NullFile, have an empty value,
        // which a missing one would match.
        QVERIFY2(hasValue(user, expandKey(parts.at(0)), parts.at(1)), qPrintable(row));
        QCOMPARE(text(user, expandKey(parts.at(0)), parts.at(1)), parts.at(2));
    }
    for (const QString &row : gone) {
        const QStringList parts = row.split('|');
        if (parts.size() == 1)
            QVERIFY2(!registry::keyExists(user, expandKey(row)), qPrintable(row));
        else
            QVERIFY2(!hasValue(user, expandKey(parts.at(0)), parts.at(1)), qPrintable(row));
    }
    // This holds for the remembered choice as well: a UserChoice with our ProgId doesn't make a
    // format registered by itself.
    QVERIFY(registeredFormats_local().isEmpty());
}

void FileAssociationsTest::machineWide()
{
    const Hive user = Hive::CurrentUser;
    const Hive machine = Hive::LocalMachine;
    // The .7z rows look like an earlier registration for the user alone. The machine-wide call
    // names only zip and must not clear them.
    seed({"X\\UserChoice|ProgId|Other.zip", "C\\.7z||Tomlivar.7z",
          fileExtsKey + ".7z\\OpenWithProgids|Tomlivar.7z|",
          fileExtsKey + ".7z\\OpenWithList|a|" + programName(), fileExtsKey + ".7z\\OpenWithList|MRUList|a"});

    SetRegisteredExtensions({6}, true);

    // The machine's hive lies under the first folder of XDG_CONFIG_DIRS, the part before the first
    // colon.
    QVERIFY(registry::hiveFilePath(machine).startsWith(
        qEnvironmentVariable("XDG_CONFIG_DIRS").section(':', 0, 0)));
    QVERIFY(QFileInfo(registry::hiveFilePath(machine)).isFile());
    QCOMPARE(text(machine, classesKey + ".zip"), QString("Tomlivar.zip"));
    QCOMPARE(text(machine, classesKey + "Tomlivar.zip"), QString(" Archive Tomlivar"));
    QCOMPARE(text(machine, classesKey + "Tomlivar.zip\\shell\\open\\command"), '"' + m_stub + "\" \"%1\"");
    QCOMPARE(::registeredFormats(true), QList<int>{6});

    // The user's own rows stay as they were, but for the remembered choice.
    QVERIFY(!registry::keyExists(user, classesKey + ".zip"));
    QVERIFY(!registry::keyExists(user, fileExtsKey + ".zip\\OpenWithList"));
    QVERIFY(!registry::keyExists(user, fileExtsKey + ".zip\\UserChoice"));
    QCOMPARE(text(user, classesKey + ".7z"), QString("Tomlivar.7z"));
    QVERIFY(hasValue(user, fileExtsKey + ".7z\\OpenWithProgids", "Tomlivar.7z"));
    QCOMPARE(text(user, fileExtsKey + ".7z\\OpenWithList", "a"), programName());
    QCOMPARE(text(user, fileExtsKey + ".7z\\OpenWithList", "MRUList"), QString("a"));

    // The list is the same file for both kinds of registration; the desktop entry goes to the
    // machine's applications folder instead.
    QCOMPARE(programrun::readFile(mimeAppsListPath()),
             *editMimeAppsText(std::nullopt, "application/zip", true));
    QCOMPARE(programrun::readFile(applicationsFolder(true) + "/Tomlivar.desktop"),
             desktopEntryText({"application/zip"}, m_stub).toUtf8());
    QVERIFY(!QFileInfo::exists(applicationsFolder(false) + "/Tomlivar.desktop"));

    UnregisterExtensions_global();
    QVERIFY(!registry::keyExists(machine, classesKey + "Tomlivar.zip"));
    QVERIFY(!hasValue(machine, classesKey + ".zip"));
    QVERIFY(!QFileInfo::exists(applicationsFolder(true) + "/Tomlivar.desktop"));
    // The list isn't deleted when its last entry goes: the two section headings remain.
    QCOMPARE(programrun::readFile(mimeAppsListPath()),
             QByteArray("[Added Associations]\n\n[Default Applications]\n"));
}

void FileAssociationsTest::registeredFormatsTable_data()
{
    QTest::addColumn<QString>("userChoice");
    QTest::addColumn<bool>("counts");
    // A null choice writes no UserChoice at all, while the next row writes an empty one. Neither
    // hides the registration.
    QTest::newRow("no remembered choice") << QString() << true;
    QTest::newRow("an empty choice") << "" << true;
    QTest::newRow("our ProgId") << "Tomlivar.zip" << true;
    QTest::newRow("the other build's ProgId") << "Tomlivar64.zip" << true;
    QTest::newRow("another program") << "Other.zip" << false;
}

void FileAssociationsTest::registeredFormatsTable()
{
    QFETCH(QString, userChoice);
    QFETCH(bool, counts);
    // Format 0 gets no choice in any row, so it stays in the result and shows that only the format
    // with the foreign choice drops out.
    SetRegisteredExtensions({0, 6}, false);
    if (!userChoice.isNull())
        QVERIFY(
            registry::writeValue(Hive::CurrentUser, fileExtsKey + ".zip\\UserChoice", "ProgId", userChoice));
    QCOMPARE(registeredFormats_local(), counts ? (QList<int>{0, 6}) : (QList<int>{0}));
    // The machine's choice keys are its own.
    QVERIFY(::registeredFormats(true).isEmpty());
}

void FileAssociationsTest::rarCountsTwice()
{
    // The first row of the extension registers both.
    SetRegisteredExtensions({11}, false);
    // Reading back reports each row of the extension, so 11 brings 12 with it. The inner
    // parentheses are needed because the macro would otherwise split its arguments at the comma in
    // the braces.
    QCOMPARE(registeredFormats_local(), (QList<int>{11, 12}));
    QCOMPARE(text(Hive::CurrentUser, fileExtsKey + ".rar\\OpenWithList", "MRUList"), QString("a"));
    // The second row is no registration row of its own: naming it alone registers nothing.
    SetRegisteredExtensions({12}, false);
    // The list passed is the whole set wanted: naming 12 alone also removes the rar registration
    // made above.
    QVERIFY(registeredFormats_local().isEmpty());
    // Naming both rows must not enter the shared MIME type twice.
    SetRegisteredExtensions({11, 12}, false);
    QCOMPARE(programrun::readFile(applicationsFolder(false) + "/Tomlivar.desktop"),
             desktopEntryText({"application/x-rar-compressed"}, m_stub).toUtf8());
}

void FileAssociationsTest::supportedFormats()
{
    const LogWatch log;
#ifdef TOMLIVAR_NO_CODEC
    // A build without the codec supports this single format.
    const QList<int> expected = {7};
#else
    // The registration rows together with 12, the second rar row.
    const QList<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, 11, 12};
#endif
    QCOMPARE(SupportedFormats(), expected);
    // One call writes one log line, however many formats it finds.
    QCOMPARE(log.added().count("SupportedFormats: "), 1);
}

void FileAssociationsTest::removesOnlyTheSettingsKey()
{
    const Hive user = Hive::CurrentUser;
    // Everything under Software\Tomlivar has to go, at any depth. TomlivarOther begins with the
    // same letters but is a separate key, so matching by prefix alone would wrongly remove it.
    seed({"Software\\Tomlivar\\Settings|InitVersion|1", "Software\\Tomlivar\\Settings\\Path|1|/x",
          "Software\\Tomlivar\\Deeper\\Still|V|v", "Software\\TomlivarOther|V|v", "C\\.zip||Other.zip",
          "C\\Other.zip\\DefaultIcon||o.ico"});
    SetRegisteredExtensions({6, 0}, false);
    // Taken after registering, so that our own class keys are among those that must survive.
    const QStringList classesBefore = registry::subKeys(user, classesKey);
    const QString zipBefore = text(user, classesKey + ".zip");

    removeSettingsKey();
    QVERIFY(!registry::keyExists(user, "Software\\Tomlivar"));
    QCOMPARE(text(user, "Software\\TomlivarOther", "V"), QString("v"));
    QCOMPARE(registry::subKeys(user, classesKey), classesBefore);
    QCOMPARE(text(user, classesKey + ".zip"), zipBefore);
    QCOMPARE(text(user, classesKey + "Other.zip\\DefaultIcon"), QString("o.ico"));
    // Registered as 6, 0 but read back as 0, 6: the result doesn't follow the order of the call.
    QCOMPARE(registeredFormats_local(), (QList<int>{0, 6}));
}

void FileAssociationsTest::folderWhereMimeAppsBelongs()
{
    // With a folder at its path the list can't be written. The registry part must succeed all the
    // same, and the folder must stay.
    QVERIFY(QDir().mkpath(mimeAppsListPath()));
    SetRegisteredExtensions({6}, false);
    QCOMPARE(text(Hive::CurrentUser, classesKey + ".zip"), QString("Tomlivar.zip"));
    QCOMPARE(registeredFormats_local(), QList<int>{6});
    QVERIFY(QFileInfo(mimeAppsListPath()).isDir());
}

void FileAssociationsTest::russianName()
{
    loadTranslation(96);
    SetRegisteredExtensions({6}, false);
    // Loaded before the check because a failing QCOMPARE leaves the function at once and would
    // keep the Russian texts for the tests after it. The name was stored when registering, so this
    // load doesn't change it.
    loadTranslation(31);
    QCOMPARE(text(Hive::CurrentUser, classesKey + "Tomlivar.zip"), QString::fromUtf8(" архив Tomlivar"));
}

void FileAssociationsTest::settingsDialogHooks()
{
    // With empty hooks, asking gives an empty list and associating changes nothing in the
    // registry.
    setFileAssociationHooks({}, {});
    QVERIFY(associatedFormats().isEmpty());
    associateFormats({6});
    QVERIFY(!registry::keyExists(Hive::CurrentUser, classesKey + ".zip"));

    installFileAssociationHooks();
    // With the hooks installed, the same calls reach the user's registration, and an empty list
    // clears it.
    associateFormats({6, 0});
    QCOMPARE(registeredFormats_local(), (QList<int>{0, 6}));
    QCOMPARE(associatedFormats(), (QList<int>{0, 6}));
    associateFormats({});
    QVERIFY(associatedFormats().isEmpty());
}

void FileAssociationsTest::desktopSeesTheDefault()
{
    const QString gio = QStandardPaths::findExecutable("gio");
    // Without gio the test fails instead of being skipped.
    QVERIFY2(!gio.isEmpty(), "gio (package libglib2.0-bin) is needed");
    // Starts gio anew on each call, so the answer reflects the files as they are then. If it
    // doesn't finish in 30 seconds, the result is an empty string.
    const auto defaultApplication = [&gio]() {
        QProcess process;
        process.start(gio, {"mime", "application/zip"});
        if (!process.waitForFinished(30000))
            return QString();
        return QString::fromUtf8(process.readAllStandardOutput()).section('\n', 0, 0);
    };

    SetRegisteredExtensions({6}, false);
    // Only the end of gio's first line is compared, so the wording before the entry's name doesn't
    // matter.
    QVERIFY2(defaultApplication().endsWith(": Tomlivar.desktop"), qPrintable(defaultApplication()));

    UnregisterExtensions_local();
    QVERIFY2(!defaultApplication().endsWith(": Tomlivar.desktop"), qPrintable(defaultApplication()));
    QVERIFY(!QFileInfo::exists(applicationsFolder(false) + "/Tomlivar.desktop"));
}

QTEST_MAIN(FileAssociationsTest)
#include "tst_fileassociations.moc"
