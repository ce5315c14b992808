/*
 * Tests how Tomlivar.desktop is registered for a MIME type in a mimeapps.list and taken back,
 * first on text alone and then on real files in temporary folders. The text table goes through
 * applyEdits to editMimeAppsText, where an absent file is an empty optional. The file tests call
 * updateMimeAppsList and then look at what is on disk: content, link, mode, inode, time, or that
 * nothing was made. The program has two roles, chosen in main by an environment variable: it runs
 * the tests, or it makes a single registration as the child that the unreadable-file test starts
 * when it runs as root.
 */
#include "mimeappslist.h"

#include "otheruser.h"
#include "programrun.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

// In a child run as another user: the file to register zip in.
constexpr char childPathVariable[] = "TST_MIMEAPPS_CHILD_PATH";

// Edits in order: "r" registers the row's type, "u" takes it back.
std::optional<QByteArray> applyEdits(std::optional<QByteArray> text, const QString &mimeType,
                                     const QString &edits)
{
    // Each result is the input of the next edit, so "ru" registers on the starting text and
    // unregisters on what that gave. Only 'r' registers; every other letter counts as taking back.
    for (const QChar edit : edits)
        text = editMimeAppsText(text, mimeType, edit == QLatin1Char('r'));
    return text;
}

// A null text in the table stands for "no file".
std::optional<QByteArray> fileText(const QByteArray &bytes)
{
    // Tests for null and not for empty, so that a file that exists without content stays distinct
    // from no file. The two give different results when registering: only the new file gets a
    // blank line between its groups.
    return bytes.isNull() ? std::nullopt : std::optional<QByteArray>(bytes);
}

// The exact text when registering starts from no file. A list of one new ID is written without a
// closing semicolon. Both the text table and the tests that read a file back compare with it.
const QByteArray ourZipFile = "[Added Associations]\n"
                              "application/zip=Tomlivar.desktop\n"
                              "\n"
                              "[Default Applications]\n"
                              "application/zip=Tomlivar.desktop\n";

} // namespace

// QtTest calls each private slot as a test of its own. A slot ending in _data fills the table for
// the slot without that ending, which then runs once per row. Each file test makes its own
// QTemporaryDir, so no test depends on files of another.
class MimeAppsListTest : public QObject
{
    Q_OBJECT

private slots:
    void edit_data();
    void edit();
    void path_data();
    void path();
    void linkStaysALink();
    void modeIsKept();
    void missingConfigFolderIsMade();
    void unregisteringMakesNoFile();
    void unchangedTextIsNotWritten();
    void unreadableFileIsLeftAlone();
    void folderInPlaceOfTheFile();
};

// Each row holds the text before, the type, the edit letters and the exact text expected after the
// last edit. The comparison is byte for byte, so blank lines, semicolons and line ends in these
// strings all count.
void MimeAppsListTest::edit_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QString>("edits");
    QTest::addColumn<QByteArray>("after");

    // Default-constructed and therefore null. In the first column it means that there is no file
    // to start from, in the last that the edits must return no text.
    const QByteArray noFile;
    const QString zip = "application/zip";

    QTest::newRow("no file, register") << noFile << zip << "r" << ourZipFile;
    QTest::newRow("no file, unregister") << noFile << zip << "u" << noFile;
    // The second edit has to recognise our ID and leave the text as it is, with no second ID and
    // no added semicolon.
    QTest::newRow("registering twice") << noFile << zip << "rr" << ourZipFile;
    // Taking back removes the two lines but not the headers that registering made, so this round
    // trip does not end at "no file" again.
    QTest::newRow("register, then unregister, no file before")
        << noFile << zip << "ru" << QByteArray("[Added Associations]\n\n[Default Applications]\n");

    // Types whose names begin with another type's name keep their lines.
    const QByteArray prefixed = "[Added Associations]\n"
                                "application/x-xz-compressed-tar=a.desktop;\n"
                                "application/x-7z-compressed-tar=a.desktop;\n"
                                "application/x-tarz=a.desktop;\n"
                                "\n"
                                "[Default Applications]\n"
                                "application/x-xz-compressed-tar=a.desktop;\n"
                                "application/x-7z-compressed-tar=a.desktop;\n"
                                "application/x-tarz=a.desktop;\n";
    // application/x-xz is the beginning of application/x-xz-compressed-tar, and the other two
    // pairs are alike, so a search by leading text would hit the wrong line. The round trip must
    // add and remove only the line whose whole key matches.
    for (const char *type : {"application/x-xz", "application/x-7z-compressed", "application/x-tar"})
        QTest::newRow(qPrintable(QString("shared prefix ") + type)) << prefixed << type << "ru" << prefixed;
    // Shows the step in the middle of that round trip: the new line goes directly under each
    // header, above the lines already there, and x-tarz is not taken for x-tar.
    QTest::newRow("shared prefix, registered") << prefixed << "application/x-tar"
                                               << "r"
                                               << QByteArray("[Added Associations]\n"
                                                             "application/x-tar=Tomlivar.desktop\n"
                                                             "application/x-xz-compressed-tar=a.desktop;\n"
                                                             "application/x-7z-compressed-tar=a.desktop;\n"
                                                             "application/x-tarz=a.desktop;\n"
                                                             "\n"
                                                             "[Default Applications]\n"
                                                             "application/x-tar=Tomlivar.desktop\n"
                                                             "application/x-xz-compressed-tar=a.desktop;\n"
                                                             "application/x-7z-compressed-tar=a.desktop;\n"
                                                             "application/x-tarz=a.desktop;\n");

    // The groups stay in the order in which the file has them; each gets its line under its own
    // header.
    QTest::newRow("default group first") << QByteArray("[Default Applications]\n"
                                                       "application/x-tar=t.desktop\n"
                                                       "[Added Associations]\n"
                                                       "application/x-tar=t.desktop\n")
                                         << zip << "r"
                                         << QByteArray("[Default Applications]\n"
                                                       "application/zip=Tomlivar.desktop\n"
                                                       "application/x-tar=t.desktop\n"
                                                       "[Added Associations]\n"
                                                       "application/zip=Tomlivar.desktop\n"
                                                       "application/x-tar=t.desktop\n");
    // A missing group is appended at the end of the file, without a blank line before it, while
    // the existing group is edited in place.
    QTest::newRow("no added group") << QByteArray("# mine\n"
                                                  "[Default Applications]\n"
                                                  "application/x-tar=t.desktop\n")
                                    << zip << "r"
                                    << QByteArray("# mine\n"
                                                  "[Default Applications]\n"
                                                  "application/zip=Tomlivar.desktop\n"
                                                  "application/x-tar=t.desktop\n"
                                                  "[Added Associations]\n"
                                                  "application/zip=Tomlivar.desktop\n");
    // The last line has no newline, so one has to be added before the new header is appended.
    // Without it the header would run on behind "t.desktop" and no longer be a header.
    QTest::newRow("no added group, last line unterminated")
        << QByteArray("[Default Applications]\napplication/x-tar=t.desktop") << zip << "r"
        << QByteArray("[Default Applications]\n"
                      "application/zip=Tomlivar.desktop\n"
                      "application/x-tar=t.desktop\n"
                      "[Added Associations]\n"
                      "application/zip=Tomlivar.desktop\n");
    // With neither group present both are appended, Added Associations first. Unlike in a newly
    // made file, no blank line separates them.
    QTest::newRow("only comments") << QByteArray("# one\n# two\n") << zip << "r"
                                   << QByteArray("# one\n# two\n"
                                                 "[Added Associations]\n"
                                                 "application/zip=Tomlivar.desktop\n"
                                                 "[Default Applications]\n"
                                                 "application/zip=Tomlivar.desktop\n");
    QTest::newRow("empty file") << QByteArray("") << zip << "r"
                                << QByteArray("[Added Associations]\n"
                                              "application/zip=Tomlivar.desktop\n"
                                              "[Default Applications]\n"
                                              "application/zip=Tomlivar.desktop\n");
    // Unregistering adds no groups, and the result is still a text with no content and not "no
    // file".
    QTest::newRow("empty file, unregister") << QByteArray("") << zip << "u" << QByteArray("");

    // Another program's IDs stay behind ours, and come back as they were.
    const QByteArray other = "[Added Associations]\n"
                             "application/zip=other.desktop;\n"
                             "application/x-tar=t.desktop;\n"
                             "\n"
                             "[Default Applications]\n"
                             "application/zip=other.desktop;\n";
    // The old value "other.desktop;" becomes "Tomlivar.desktop;other.desktop;". Being first
    // matters, as programs that read the list take the first usable ID as the default.
    const QByteArray otherRegistered = "[Added Associations]\n"
                                       "application/zip=Tomlivar.desktop;other.desktop;\n"
                                       "application/x-tar=t.desktop;\n"
                                       "\n"
                                       "[Default Applications]\n"
                                       "application/zip=Tomlivar.desktop;other.desktop;\n";
    QTest::newRow("other IDs, register") << other << zip << "r" << otherRegistered;
    QTest::newRow("other IDs, register twice") << other << zip << "rr" << otherRegistered;
    // The round trip is exact because the zip line already stood first under both headers. A line
    // from further down would be moved up by registering, as the next row shows.
    QTest::newRow("other IDs, register and unregister") << other << zip << "ru" << other;
    // The zip line moves from second place to directly under its header, with its old ID behind
    // ours. The other group had no zip line and gets a new one, which has no closing semicolon.
    QTest::newRow("line moves after its header")
        << QByteArray("[Added Associations]\n"
                      "application/x-tar=t.desktop;\n"
                      "application/zip=other.desktop;\n"
                      "[Default Applications]\n")
        << zip << "r"
        << QByteArray("[Added Associations]\n"
                      "application/zip=Tomlivar.desktop;other.desktop;\n"
                      "application/x-tar=t.desktop;\n"
                      "[Default Applications]\n"
                      "application/zip=Tomlivar.desktop\n");
    // Earlier copies of our ID are dropped before it is put in front: "other;ours;ours;" becomes
    // "ours;other;". Registering thus leaves exactly one copy, wherever the old ones stood.
    QTest::newRow("our ID twice, behind another")
        << QByteArray("[Added Associations]\n"
                      "application/zip=other.desktop;Tomlivar.desktop;Tomlivar.desktop;\n"
                      "[Default Applications]\n"
                      "application/zip=other.desktop;Tomlivar.desktop;Tomlivar.desktop;\n")
        << zip << "r"
        << QByteArray("[Added Associations]\n"
                      "application/zip=Tomlivar.desktop;other.desktop;\n"
                      "[Default Applications]\n"
                      "application/zip=Tomlivar.desktop;other.desktop;\n");
    // Blanks around the key and around each ID do not count in the comparison, so both lines are
    // recognised as ours. No ID is left afterwards, and the whole line goes instead of staying
    // with an empty value.
    QTest::newRow("blanks around the equals sign, unregister")
        << QByteArray("[Added Associations]\n"
                      "application/zip = Tomlivar.desktop\n"
                      "[Default Applications]\n"
                      " application/zip= Tomlivar.desktop ; \n")
        << zip << "u" << QByteArray("[Added Associations]\n[Default Applications]\n");
    // Another ID is left, so the line stays and keeps its own spacing around the equals sign. The
    // shortened list is closed with a semicolon even though the input had none. The absent Default
    // Applications group is not added.
    QTest::newRow("blanks around the equals sign, other IDs kept")
        << QByteArray("[Added Associations]\n"
                      "application/zip = Tomlivar.desktop;other.desktop\n")
        << zip << "u"
        << QByteArray("[Added Associations]\n"
                      "application/zip = other.desktop;\n");
    // The zip line stands in the second section of the group but ends up under the first header,
    // with other.desktop behind our ID. The second header stays although nothing follows it any
    // more, so a type never gets one line per section.
    QTest::newRow("a second section of a group")
        << QByteArray("[Default Applications]\n"
                      "application/x-tar=t.desktop\n"
                      "[Default Applications]\n"
                      "application/zip=other.desktop\n")
        << zip << "r"
        << QByteArray("[Default Applications]\n"
                      "application/zip=Tomlivar.desktop;other.desktop;\n"
                      "application/x-tar=t.desktop\n"
                      "[Default Applications]\n"
                      "[Added Associations]\n"
                      "application/zip=Tomlivar.desktop\n");

    // Everything outside our two lines stays byte for byte, our ID in other groups included.
    const QByteArray mixed = "# associations\n"
                             "\n"
                             "[Removed Associations]\n"
                             "application/zip=Tomlivar.desktop;\n"
                             "  # indented comment\n"
                             "[Added Associations]\n"
                             "application/x-tar=t.desktop;\n"
                             "\n"
                             "[Other Group]\n"
                             "application/zip=Tomlivar.desktop\n"
                             "[Default Applications]\n"
                             "text/plain=editor.desktop\n";
    // The zip lines under Removed Associations and Other Group already name our ID. A search that
    // ignored the current header would take them for a registration, or edit them.
    QTest::newRow("comments and other groups") << mixed << zip << "r"
                                               << QByteArray("# associations\n"
                                                             "\n"
                                                             "[Removed Associations]\n"
                                                             "application/zip=Tomlivar.desktop;\n"
                                                             "  # indented comment\n"
                                                             "[Added Associations]\n"
                                                             "application/zip=Tomlivar.desktop\n"
                                                             "application/x-tar=t.desktop;\n"
                                                             "\n"
                                                             "[Other Group]\n"
                                                             "application/zip=Tomlivar.desktop\n"
                                                             "[Default Applications]\n"
                                                             "application/zip=Tomlivar.desktop\n"
                                                             "text/plain=editor.desktop\n");
    // Both groups exist beforehand, so registering adds just one line to each and taking back
    // leaves no new header behind.
    QTest::newRow("comments and other groups, round trip") << mixed << zip << "ru" << mixed;
    // The text does have an application/x-tar line, but its only ID is t.desktop, so there is
    // nothing of ours to remove.
    QTest::newRow("never ours, unregister") << mixed << "application/x-tar"
                                            << "u" << mixed;
    // The line inserted under an existing header ends in \r\n like its neighbours, while the group
    // appended at the end is written with \n.
    QTest::newRow("line ends of the file")
        << QByteArray("[Added Associations]\r\napplication/x-tar=t.desktop\r\n") << zip << "r"
        << QByteArray("[Added Associations]\r\n"
                      "application/zip=Tomlivar.desktop\r\n"
                      "application/x-tar=t.desktop\r\n"
                      "[Default Applications]\n"
                      "application/zip=Tomlivar.desktop\n");
}

void MimeAppsListTest::edit()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, mimeType);
    QFETCH(QString, edits);
    QFETCH(QByteArray, after);

    const std::optional<QByteArray> result = applyEdits(fileText(before), mimeType, edits);
    // Compares whether there is a text before comparing the text itself, so that "no file" and
    // "empty file" cannot pass for each other. QCOMPARE leaves the function on a mismatch.
    QCOMPARE(result.has_value(), !after.isNull());
    if (result)
        QCOMPARE(*result, after);
}

void MimeAppsListTest::path_data()
{
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<QString>("expected");
    QTest::newRow("XDG_CONFIG_HOME set") << "/x/conf"
                                         << "/x/conf/mimeapps.list";
    // The null string tells path() to unset the variable for this row.
    QTest::newRow("XDG_CONFIG_HOME unset") << QString() << QDir::homePath() + "/.config/mimeapps.list";
}

void MimeAppsListTest::path()
{
    QFETCH(QString, configHome);
    QFETCH(QString, expected);
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    if (configHome.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
    const QString path = mimeAppsListPath();
    // Has to come before QCOMPARE, which returns from the function on a failure and would leave
    // the row's value in the environment for the tests that follow.
    qputenv("XDG_CONFIG_HOME", saved);
    QCOMPARE(path, expected);
}

// An update that put a new file at the given path, for example by renaming a temporary one over
// it, would replace the link and leave its target with the old text. Link and target are therefore
// both checked after each of the two updates.
void MimeAppsListTest::linkStaysALink()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(dir.filePath("dotfiles")));
    const QString target = dir.filePath("dotfiles/mimeapps.list");
    const QByteArray before = "[Default Applications]\ntext/plain=editor.desktop\n";
    QVERIFY(programrun::writeFile(target, before));
    const QString link = dir.filePath("mimeapps.list");
    // The link text is relative, so it has to be resolved from the folder of the link and not from
    // the working directory of the process.
    QVERIFY(QFile::link("dotfiles/mimeapps.list", link));

    updateMimeAppsList(link, "application/zip", true);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(programrun::readFile(target), *editMimeAppsText(before, "application/zip", true));
    updateMimeAppsList(link, "application/zip", false);
    QVERIFY(QFileInfo(link).isSymLink());
    // The expected text is not "before": registering appended an Added Associations group, whose
    // header stays when the line is taken back. Applying the same two edits gives the right text.
    QCOMPARE(programrun::readFile(target),
             *editMimeAppsText(editMimeAppsText(before, "application/zip", true), "application/zip", false));
}

void MimeAppsListTest::modeIsKept()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("mimeapps.list");
    QVERIFY(programrun::writeFile(path, "[Added Associations]\n"));
    // Narrower than what a new file gets under a usual umask, so a replacement file that did not
    // take over the mode would be noticed.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    updateMimeAppsList(path, "application/zip", true);
    // Proves that the file was really written; without a write the mode would be kept in any case.
    QVERIFY(programrun::readFile(path).contains("application/zip=Tomlivar.desktop"));
    struct stat status;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    // The mask drops the file type bits of st_mode and keeps the permission, setuid, setgid and
    // sticky bits.
    QCOMPARE(status.st_mode & 07777, mode_t(0600));
}

void MimeAppsListTest::missingConfigFolderIsMade()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Three nested folders are missing, so creating only the last one would not be enough.
    const QString path = dir.filePath("not/yet/config/mimeapps.list");
    updateMimeAppsList(path, "application/zip", true);
    QCOMPARE(programrun::readFile(path), ourZipFile);
}

void MimeAppsListTest::unregisteringMakesNoFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("config/mimeapps.list");
    updateMimeAppsList(path, "application/zip", false);
    QVERIFY(!QFileInfo::exists(path));
    // The parent folder was missing too. This catches an update that makes the folder before it
    // knows that there is nothing to write.
    QVERIFY(!QFileInfo::exists(dir.filePath("config")));
}

void MimeAppsListTest::unchangedTextIsNotWritten()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("mimeapps.list");
    updateMimeAppsList(path, "application/zip", true);
    // An old time shows any write, however quick.
    const QByteArray name = QFile::encodeName(path);
    struct utimbuf old = {1000000000, 1000000000};
    QCOMPARE(::utime(name.constData(), &old), 0);
    struct stat before;
    QCOMPARE(::stat(name.constData(), &before), 0);

    // Neither call has anything to change: zip is already registered, and x-tar never was.
    updateMimeAppsList(path, "application/zip", true);
    updateMimeAppsList(path, "application/x-tar", false);
    struct stat after;
    QCOMPARE(::stat(name.constData(), &after), 0);
    // A new inode would reveal a file replaced by renaming, even one with the old time copied onto
    // it; the modification time reveals a write in place.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtime, before.st_mtime);
    QCOMPARE(programrun::readFile(path), ourZipFile);
}

void MimeAppsListTest::unreadableFileIsLeftAlone()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("config");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/mimeapps.list";
    const QByteArray before = "[Default Applications]\ntext/plain=editor.desktop\n";
    QVERIFY(programrun::writeFile(path, before));
    // The owner may write but not read. An update that treated the failed read as an empty file
    // could thus overwrite it and lose the text/plain line.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0200), 0);

    if (::geteuid() != 0) {
        // Has to be set before the call. It also makes the test fail if the message does not come.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^mimeapps.list cannot be read, left alone:"));
        updateMimeAppsList(path, "application/zip", true);
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0600), 0);
        QCOMPARE(programrun::readFile(path), before);
        return;
    }
    // Root reads every file: a child run as nobody, who owns the folder and may write the file, but
    // not read it.
    const QString copy = otheruser::copyOfTestProgram(dir.filePath("program"));
    QVERIFY(!copy.isEmpty());
    // QTemporaryDir gives access to its owner only, so the child's user could reach neither the
    // program copy nor the list without this.
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    // Owning the folder and the file, the child could write or replace the list; only the missing
    // read permission stands in the way.
    QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(childPathVariable, path);
    child.setProcessEnvironment(env);
    child.start("setpriv", otheruser::asNobody(copy));
    QVERIFY(child.waitForFinished(30000));
    // The child branch of main returns 0 whether or not the file was changed, so the message and
    // the bytes below carry the proof.
    QCOMPARE(child.exitCode(), 0);
    QVERIFY2(
        QString::fromUtf8(child.readAllStandardError()).contains("mimeapps.list cannot be read, left alone:"),
        "no debug line");
    QCOMPARE(programrun::readFile(path), before);
}

void MimeAppsListTest::folderInPlaceOfTheFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("mimeapps.list");
    QVERIFY(QDir().mkpath(path));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^mimeapps.list is not a file, left alone:"));
    updateMimeAppsList(path, "application/zip", true);
    QVERIFY(QFileInfo(path).isDir());
    // Also rules out a list or temporary file left inside the folder.
    QVERIFY(QDir(path).isEmpty());
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString childPath = qEnvironmentVariable(childPathVariable);
    // Decided before any test starts, since otherwise the child would run the whole suite again.
    // An unset variable gives an empty string, which is the normal run.
    if (!childPath.isEmpty()) {
        updateMimeAppsList(childPath, QStringLiteral("application/zip"), true);
        return 0;
    }
    MimeAppsListTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mimeappslist.moc"
