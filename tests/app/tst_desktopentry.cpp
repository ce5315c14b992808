/*
 * Checks how the program's desktop entry is composed, where it belongs and how it gets onto the
 * disk, by calling desktopEntryText, applicationsFolder and updateDesktopEntry directly. The text
 * tests only compare strings, while the later ones create real files below the folders that the
 * XDG variables name. XDG_DATA_HOME has to be set for the run and must hold no entry yet. Tests
 * that change XDG_DATA_DIRS put the saved value back before their last check, so that a failure
 * can't leak into the next test.
 */
#include "desktopentry.h"
#include "programrun.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <utime.h>

namespace {

// Gives what follows "key=" on the first matching line, or a null string if there is none. The
// equals sign is part of the match, so that a longer key with the same beginning isn't taken.
QString lineOf(const QString &text, const QString &key)
{
    for (const QString &line : text.split('\n')) {
        if (line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    }
    return QString();
}

} // namespace

class DesktopEntryTest : public QObject
{
    Q_OBJECT

private slots:
    void wholeEntry();
    void quoting_data();
    void quoting();
    void folder_data();
    void folder();
    void writtenOnceAndRemoved();
    void unwritableFolder();
};

void DesktopEntryTest::wholeEntry()
{
    // Each MIME type is followed by a semicolon, the last one too. Exec is quoted and Icon is not;
    // the icon's path is the program's with its last part replaced.
    QCOMPARE(desktopEntryText({"application/zip", "application/x-7z-compressed"}, "/opt/t/Tomlivar"),
             QString("[Desktop Entry]\n"
                     "Type=Application\n"
                     "Name=Tomlivar\n"
                     "Exec=\"/opt/t/Tomlivar\" %F\n"
                     "Icon=/opt/t/ExplorerFileIcon.ico\n"
                     "Terminal=false\n"
                     "NoDisplay=true\n"
                     "MimeType=application/zip;application/x-7z-compressed;\n"));
}

void DesktopEntryTest::quoting_data()
{
    QTest::addColumn<QString>("appPath");
    // As the lines stand in the file: the quoting of Exec's argument, then the file's own escape of
    // the backslash.
    QTest::addColumn<QString>("exec");
    // Icon is no command argument, so it gets only the file's own escape: a backslash is doubled
    // once, and quotes, dollars and percent signs stay bare.
    QTest::addColumn<QString>("icon");

    QTest::newRow("blank") << "/a b/Tomlivar"
                           << "\"/a b/Tomlivar\" %F"
                           << "/a b/ExplorerFileIcon.ico";
    // Quoting turns the quote into \" and the file's escape then doubles that backslash, so the
    // line holds two backslashes before the quote.
    QTest::newRow("double quote") << "/a\"b/Tomlivar"
                                  << "\"/a\\\\\"b/Tomlivar\" %F"
                                  << "/a\"b/ExplorerFileIcon.ico";
    QTest::newRow("dollar") << "/a$b/Tomlivar"
                            << "\"/a\\\\$b/Tomlivar\" %F"
                            << "/a$b/ExplorerFileIcon.ico";
    QTest::newRow("backtick") << "/a`b/Tomlivar"
                              << "\"/a\\\\`b/Tomlivar\" %F"
                              << "/a`b/ExplorerFileIcon.ico";
    // One backslash becomes two by the quoting and four by the file's escape; in Icon it becomes
    // two.
    QTest::newRow("backslash") << "/a\\b/Tomlivar"
                               << "\"/a\\\\\\\\b/Tomlivar\" %F"
                               << "/a\\\\b/ExplorerFileIcon.ico";
    QTest::newRow("single quote") << "/a'b/Tomlivar"
                                  << "\"/a'b/Tomlivar\" %F"
                                  << "/a'b/ExplorerFileIcon.ico";
    // A literal percent sign is doubled, or it would begin a field code.
    QTest::newRow("percent sign") << "/a%Fb/Tomlivar"
                                  << "\"/a%%Fb/Tomlivar\" %F"
                                  << "/a%Fb/ExplorerFileIcon.ico";
    // The line break becomes a backslash and the letter n, with one backslash in both lines: this
    // escape belongs to the file and isn't doubled again.
    QTest::newRow("line break") << "/a\nb/Tomlivar"
                                << "\"/a\\nb/Tomlivar\" %F"
                                << "/a\\nb/ExplorerFileIcon.ico";
    QTest::newRow("all of them") << "/p q\"$`\\'/Tomlivar"
                                 << "\"/p q\\\\\"\\\\$\\\\`\\\\\\\\'/Tomlivar\" %F"
                                 << "/p q\"$`\\\\'/ExplorerFileIcon.ico";
}

void DesktopEntryTest::quoting()
{
    QFETCH(QString, appPath);
    QFETCH(QString, exec);
    QFETCH(QString, icon);
    const QString text = desktopEntryText({"application/zip"}, appPath);
    QCOMPARE(lineOf(text, "Exec"), exec);
    QCOMPARE(lineOf(text, "Icon"), icon);
    // Nothing in the path can add a line of its own.
    QCOMPARE(text.count('\n'), 8);
}

void DesktopEntryTest::folder_data()
{
    QTest::addColumn<bool>("useGlobal");
    QTest::addColumn<QString>("dataDirs");
    QTest::addColumn<QString>("expected");
    const QString user = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
    QTest::newRow("user") << false << "/m/one" << user;
    QTest::newRow("machine") << true << "/m/one:/m/two"
                             << "/m/one/applications";
    // The list splits into an empty entry, "rel/share" and "/m/two/". The first absolute one wins,
    // and its trailing slash must not give a double slash.
    QTest::newRow("machine, relative and empty entries skipped") << true << ":rel/share:/m/two/"
                                                                 << "/m/two/applications";
    // The null string tells folder() to unset the variable, which is different from setting it to
    // an empty value.
    QTest::newRow("machine, nothing set") << true << QString() << "/usr/share/applications";
}

void DesktopEntryTest::folder()
{
    QFETCH(bool, useGlobal);
    QFETCH(QString, dataDirs);
    QFETCH(QString, expected);
    const QByteArray saved = qgetenv("XDG_DATA_DIRS");
    if (dataDirs.isNull())
        qunsetenv("XDG_DATA_DIRS");
    else
        qputenv("XDG_DATA_DIRS", dataDirs.toUtf8());
    const QString folder = applicationsFolder(useGlobal);
    // Restored ahead of the comparison, because a failing QCOMPARE returns from the function at
    // once.
    qputenv("XDG_DATA_DIRS", saved);
    QCOMPARE(folder, expected);
}

// The steps build on each other: create, write the same again, write another list, remove. Their
// order can't be changed.
void DesktopEntryTest::writtenOnceAndRemoved()
{
    const QString path = applicationsFolder(false) + "/Tomlivar.desktop";
    QVERIFY(!QFileInfo::exists(path));
    updateDesktopEntry(false, {"application/zip"}, "/opt/t/Tomlivar");
    QCOMPARE(programrun::readFile(path), desktopEntryText({"application/zip"}, "/opt/t/Tomlivar").toUtf8());
    struct stat status;
    const QByteArray name = QFile::encodeName(path);
    QCOMPARE(::stat(name.constData(), &status), 0);
    QCOMPARE(status.st_mode & 0777, mode_t(0644));

    // The same entry again is not written; another list is.
    struct utimbuf old = {1000000000, 1000000000};
    // A time far in the past makes a rewrite visible; with the current time, a rewrite within the
    // same second could go unnoticed.
    QCOMPARE(::utime(name.constData(), &old), 0);
    updateDesktopEntry(false, {"application/zip"}, "/opt/t/Tomlivar");
    QCOMPARE(::stat(name.constData(), &status), 0);
    QCOMPARE(status.st_mtime, time_t(1000000000));
    updateDesktopEntry(false, {"application/zip", "application/x-tar"}, "/opt/t/Tomlivar");
    QCOMPARE(programrun::readFile(path),
             desktopEntryText({"application/zip", "application/x-tar"}, "/opt/t/Tomlivar").toUtf8());

    // The machine's entry is another file.
    const QString machine = applicationsFolder(true) + "/Tomlivar.desktop";
    QVERIFY(!QFileInfo::exists(machine));
    // An empty list of types removes the entry, but the folder around it stays.
    updateDesktopEntry(false, {}, "/opt/t/Tomlivar");
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(QFileInfo(applicationsFolder(false)).isDir());
}

void DesktopEntryTest::unwritableFolder()
{
    // A file where the applications folder belongs.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile blocker(dir.filePath("share"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray saved = qgetenv("XDG_DATA_DIRS");
    // The applications folder would have to be created below a regular file, which fails whatever
    // the user's rights are.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(dir.filePath("share")));
    // QtTest fails the test if this message doesn't come, so the failure has to be reported as
    // well as survived.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^desktop entry could not be written:"));
    updateDesktopEntry(true, {"application/zip"}, "/opt/t/Tomlivar");
    qputenv("XDG_DATA_DIRS", saved);
    QVERIFY(QFileInfo(dir.filePath("share")).isFile());
}

QTEST_GUILESS_MAIN(DesktopEntryTest)
#include "tst_desktopentry.moc"
