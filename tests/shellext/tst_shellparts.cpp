/*
 * Checks the two functions by their results alone, without loading the module. For the program
 * search it creates empty files below a temporary folder and compares the path found for a given
 * module path. For the service menus it compares the text with the expected desktop entries, then
 * feeds in program paths with special characters and looks at the Exec line that comes out.
 */
#include "mainprogram.h"
#include "servicemenu.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// The parts of the shell extension that are pure functions of their input: where the program is
// looked for, and the service menus' text.
class ShellPartsTest : public QObject
{
    Q_OBJECT

private slots:
    void mainProgram_data();
    void mainProgram();
    void serviceMenuText();
    void execQuoting_data();
    void execQuoting();
};

void ShellPartsTest::mainProgram_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("programs"); // made below the temporary folder
    QTest::addColumn<QString>("module");       // "/" paths are absolute, others below the temporary folder
    QTest::addColumn<QString>("expected");

    QTest::newRow("beside the program") << QStringList{"app/Tomlivar"} << "app/Tomlivar.so" << "app/Tomlivar";
    QTest::newRow("one folder below it") << QStringList{"app/Tomlivar"} << "app/shellext/Tomlivar.so" << "app/Tomlivar";
    QTest::newRow("beside wins over above") << QStringList{"app/Tomlivar", "app/shellext/Tomlivar"}
                                            << "app/shellext/Tomlivar.so" << "app/shellext/Tomlivar";
    // The folder above is taken even without the program, so that starting it reports the failure.
    QTest::newRow("nowhere") << QStringList{} << "app/shellext/Tomlivar.so" << "app/Tomlivar";
    // The root folder has no folder above it to fall back on, so the answer is empty.
    QTest::newRow("in the root folder") << QStringList{} << "/Tomlivar.so" << "";
    // clang-format on
}

void ShellPartsTest::mainProgram()
{
    QFETCH(QStringList, programs);
    QFETCH(QString, module);
    QFETCH(QString, expected);

    // This row looks beside "/Tomlivar.so", outside the temporary folder. A real "/Tomlivar" would
    // be found there and the expected empty answer would not come.
    if (module.startsWith('/') && QFileInfo::exists("/Tomlivar"))
        QSKIP("this machine has a program in its root folder");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const QString &program : programs) {
        // Opening a file for writing does not create its folder, so the folder is made first. An
        // empty file is enough for the program to be found.
        QVERIFY(QDir().mkpath(QFileInfo(folder.filePath(program)).path()));
        QFile file(folder.filePath(program));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString modulePath = module.startsWith('/') ? module : folder.filePath(module);
    // filePath of an empty name would still give a path in the temporary folder, so an empty
    // expectation is compared as an empty string.
    QCOMPARE(mainProgramFor(modulePath), expected.isEmpty() ? QString() : folder.filePath(expected));
}

void ShellPartsTest::serviceMenuText()
{
    // The leading :: reaches the free function, which the test slot of the same name hides inside
    // the class.
    QCOMPARE(::serviceMenuText(ServiceMenu::AnySelection, "/opt/tl/Tomlivar"),
             QString::fromUtf8("[Desktop Entry]\n"
                               "Type=Service\n"
                               "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
                               "MimeType=all/allfiles;inode/directory;\n"
                               "X-KDE-Submenu=Tomlivar\n"
                               "Actions=a;as;\n"
                               "\n"
                               "[Desktop Action a]\n"
                               "Name=Add to archive...\n"
                               "Name[ru]=Добавить в архив...\n"
                               "Exec=\"/opt/tl/Tomlivar\" -c=a -- %F\n"
                               "\n"
                               "[Desktop Action as]\n"
                               "Name=Add to archive and send...\n"
                               "Name[ru]=Добавить в архив и отправить...\n"
                               "Exec=\"/opt/tl/Tomlivar\" -c=as -- %F\n"));

    // The extract items, only for the types the program reads.
    const QString extract = ::serviceMenuText(ServiceMenu::Archives, "/opt/tl/Tomlivar");
    // The action's name is written with dashes, while its command keeps the underscores of
    // em_to_archive_dir.
    QVERIFY(extract.contains("\nActions=e;eh;em-to-archive-dir;\n"));
    QVERIFY(extract.contains("\nMimeType=application/x-7z-compressed;application/x-bzip2;application/x-gzip;"
                             "application/x-tar;application/x-ms-wim;application/x-xz;application/zip;"
                             "application/qz;application/x-rar-compressed;\n"));
    QVERIFY(extract.contains("\nExec=\"/opt/tl/Tomlivar\" -c=e -- %F\n"));
    QVERIFY(extract.contains("\nExec=\"/opt/tl/Tomlivar\" -c=eh -- %F\n"));
    QVERIFY(extract.contains("\nExec=\"/opt/tl/Tomlivar\" -c=em_to_archive_dir -- %F\n"));
    QVERIFY(extract.contains(QString::fromUtf8("\nName[ru]=Извлечь здесь\n")));
    // The blank ends the option, so this looks for the add command itself and not for an option
    // that merely begins with the same letter.
    QVERIFY(!extract.contains("-c=a "));
}

void ShellPartsTest::execQuoting_data()
{
    // clang-format off
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");

    QTest::newRow("plain") << "/opt/tl/Tomlivar" << "\"/opt/tl/Tomlivar\" -c=a -- %F";
    QTest::newRow("a blank") << "/opt/my tools/Tomlivar" << "\"/opt/my tools/Tomlivar\" -c=a -- %F";
    // Quoted by the desktop-entry rule, then the value's own backslash escaped.
    QTest::newRow("a quote") << "/opt/a\"b/Tomlivar" << "\"/opt/a\\\\\"b/Tomlivar\" -c=a -- %F";
    // The dollar sign first gets one backslash by the quoting rule, then that backslash is
    // doubled, so the file holds two before it. The backticks go the same way.
    QTest::newRow("dollar and backtick") << "/opt/$x`y`/Tomlivar" << "\"/opt/\\\\$x\\\\`y\\\\`/Tomlivar\" -c=a -- %F";
    // One backslash becomes two by the quoting rule and four by the value's escaping.
    QTest::newRow("a backslash") << "/opt/a\\b/Tomlivar" << "\"/opt/a\\\\\\\\b/Tomlivar\" -c=a -- %F";
    // A single percent sign would start a field code such as %F, so it is doubled.
    QTest::newRow("a percent sign") << "/opt/100%/Tomlivar" << "\"/opt/100%%/Tomlivar\" -c=a -- %F";
    // The line feed turns into a backslash and an n. Only the value's escaping applies to it, so
    // the backslash stays single.
    QTest::newRow("a line feed") << "/opt/a\nb/Tomlivar" << "\"/opt/a\\nb/Tomlivar\" -c=a -- %F";
    // clang-format on
}

void ShellPartsTest::execQuoting()
{
    QFETCH(QString, program);
    QFETCH(QString, exec);

    // The text has 16 lines and ends with a line feed, so the split gives 17 parts, the last one
    // empty. A raw line feed in the path would give 18.
    const QStringList lines = ::serviceMenuText(ServiceMenu::AnySelection, program).split('\n');
    // The first Exec line belongs to action a. With no such line value(0) gives an empty string,
    // and the comparison fails instead of reading past the list.
    QCOMPARE(lines.filter(QRegularExpression("^Exec=")).value(0), "Exec=" + exec);
    // Every line of the entry is one line of the file.
    QCOMPARE(lines.size(), 17);
}

QTEST_APPLESS_MAIN(ShellPartsTest)
#include "tst_shellparts.moc"
