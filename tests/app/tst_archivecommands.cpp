/*
 * Runs the real MainWindow on archives and folders in a temporary fixture and checks what its
 * commands, context menu and keys do. One window serves all the tests: initTestCase() builds the
 * archives and starts it, and init() brings both panels back to known folders before each test.
 * Dialogs and menus run modally, so a test first tells a ModalAnswerer how to answer them and then
 * triggers the command; JobCounter counts the jobs that the command starts. Files on disk are not
 * reset between tests, so tests that change archives work on copies or in folders of their own.
 * File URLs go to a spy instead of the desktop.
 */
#include "addressbar.h"
#include "archivefixtures.h"
#include "archivepaths.h"
#include "carchivedatamodel.h"
#include "clock.h"
#include "compressdialog.h"
#include "extractdialog.h"
#include "filesystemmodel.h"
#include "filetree.h"
#include "filetreeview.h"
#include "inputstate.h"
#include "mainwindow.h"
#include "modalanswerer.h"
#include "panelrows.h"
#include "passworddialogquestion.h"
#include "settings.h"
#include "urlspy.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace archivefixtures;

// The real main window with archives in its panels: opening archives and entries from a path, the
// window's state around archive panels, the archive commands, the context menu and the keys.
namespace {

// The lines that the file commands still write in place of their work.
QStringList pendingCommands;
// Messages are passed on to this handler, so the test log still receives them; cleanupTestCase()
// puts it back.
QtMessageHandler previousHandler = nullptr;

void recordPendingCommands(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The name lies between the first character and the colon: for "xCopy: not available yet" end
    // is 5 and mid(1, 4) gives "Copy". An end of -1 (no such text) or 0 (no name before it)
    // records nothing.
    const int end = message.indexOf(QLatin1String(": not available yet"));
    if (end > 0)
        pendingCommands << message.mid(1, end - 1);
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

class ArchiveCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void openInnerFolder_data();
    void openInnerFolder();
    void openEntry_data();
    void openEntry();
    void upFromArchiveRoot();
    void overwrittenArchiveStaysWatched();
    void deletedArchiveMovesItsPanels();
    void actionsInArchivePanels_data();
    void actionsInArchivePanels();
    void settingsReloadArchives_data();
    void settingsReloadArchives();
    void dragTimesOfBothPanels();

    void addToArchive();
    void addToArchiveDoesNothing_data();
    void addToArchiveDoesNothing();
    void addFilesToQz();
    void addFilesRejected();
    void addDirectory();
    void addNothing();
    void extractFirstOfTwo();
    void extractWholeArchive();
    void extractFolderRow();
    void extractHere_data();
    void extractHere();
    void extractToOwnFolder_data();
    void extractToOwnFolder();

    void contextMenu_data();
    void contextMenu();
    void menuEntryRunsOnce();
    void rightClickInOtherPanel();

    void copyAndCutLists();
    void focusAddressBar();
    void backspaceInArchive();
    void returnKeys();
    void refreshKeys();
    void keysThatDoNothing();
    void renameKey();

private:
    static MainWindow *window() { return MainWindow::instance(); }
    // Without an argument this is the fixture folder itself, which init() shows in panel 0.
    QString t(const QString &relative = QString()) const { return fixture.filePath(relative); }
    QString copyOf(const QString &name, const QString &copyName);
    static QModelIndex rowNamed(int panel, const QString &name);
    static QStringList rowNames(int panel);
    void select(int panel, const QStringList &names);
    // The window active and the view with the keyboard focus, as keys reach it from a user.
    void focusView(int panel);
    void showFolder(int panel, const QString &folder);
    void showArchive(int panel, const QString &path);
    // The entries of the popup that the context menu shows at a row (or the empty area, for "").
    QStringList popupAt(int panel, const QString &row, bool *shown);
    QPoint pointOf(int panel, const QString &row);
    static QStringList filesBelow(const QString &folder);
    // "Extract the archive..." with its dialog accepted for destination; archive, if given, receives
    // the archive that the dialog was given.
    void extractWithDialogInto(const QString &destination, QString *archive = nullptr);

    // Shared by all the tests and removed with the test object. What one test writes here is still
    // there for the next.
    QTemporaryDir fixture;
    UrlSpy urlSpy;
    // Filled by openEntry() and checked in cleanupTestCase(), which needs at least one entry to
    // have been opened during the run.
    QStringList openedFolders;
};

void ArchiveCommandsTest::initTestCase()
{
    // The tests compare menu entries, titles and messages word for word in English, so the
    // language must not come from the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    writeDefaultSettings();
    // Windows and dialogs close all the time here; none of that may end the application.
    QApplication::setQuitOnLastWindowClosed(false);
    // From here on, opening a file URL calls the spy's open slot. The tests read the URL from
    // urlSpy.urls, and no other program is started.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &urlSpy, "open");
    PasswordDialogQuestion::install();
    previousHandler = qInstallMessageHandler(recordPendingCommands);
    QVERIFY(fixture.isValid());

    // a.zip by Python: no folder entries, a colon, a name leading out, a hidden entry.
    QVERIFY(pythonZip(t("a.zip"), {{"docs/x.txt", "x bytes", 0, 3},
                                   {"docs/y.txt", "y bytes", 0, 3},
                                   {"notes:1.txt", "notes bytes", 0, 3},
                                   {"../x", "outside", 0, 3},
                                   {".h", "hidden", 0x22, 0}}));
    // withdirs.zip by 7z, which lists its folders.
    filetree::writeFile(t("src/docs/x.txt"), "x bytes");
    // The three files below src are the contents of withdirs.zip, tree.7z, arch/x.zip and
    // arch/y.7z. The extraction tests expect exactly docs/sub/s.txt, docs/x.txt and top.txt, so a
    // file added here changes their lists.
    filetree::writeFile(t("src/docs/sub/s.txt"), "s bytes");
    filetree::writeFile(t("src/top.txt"), "top");
    QVERIFY(sevenZip(t("withdirs.zip"), t("src"), {QStringLiteral("-tzip")}));
    QVERIFY(sevenZip(t("tree.7z"), t("src")));
    // Folders to pack and to drop.
    for (const char *file : {"pack/f1.txt", "pack/f2.txt", "out/.keep", "arch/notes.txt"})
        filetree::writeFile(t(QLatin1String(file)), QByteArray("text of ") + file);
    QVERIFY(sevenZip(t("arch/x.zip"), t("src"), {QStringLiteral("-tzip")}));
    // Several tests show this archive directly and never change it. Tests that add to or delete an
    // archive take a copy of tree.7z instead.
    QVERIFY(sevenZip(t("arch/y.7z"), t("src")));
    // Folders that the panels show later are made before the window lists their parents: a folder
    // made meanwhile can be dropped again by the listing that started before it.
    for (const char *folder : {"copies", "own/plain", "own/numbered", "menu", "here/one_archive",
                               "here/two_archives", "here/text_typed_into_the_address_bar"})
        QVERIFY(QDir().mkpath(t(QLatin1String(folder))));

    // Comes last, when the fixture is complete, because the window starts by showing this folder.
    QVERIFY(MainWindow::instance()->init(t()));
    QVERIFY(QTest::qWaitForWindowExposed(window()));
}

void ArchiveCommandsTest::cleanupTestCase()
{
    // cleanupTestCase() also runs after a failed initTestCase(), which may have stopped before it
    // reached the window.
    if (MainWindow::exists())
        delete MainWindow::instance();
    // The folders of opened entries go with the window.
    QVERIFY(!openedFolders.isEmpty());
    for (const QString &folder : qAsConst(openedFolders))
        QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder));
    // The hooks installed in initTestCase() are global, so they are taken out one by one: the
    // password question, the URL handler and the message handler.
    PasswordQuestion::install(nullptr);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    qInstallMessageHandler(previousHandler);
    setClockMs({});
}

void ArchiveCommandsTest::init()
{
    // Both records gather over the whole run. Clearing them lets a test count from zero.
    urlSpy.urls.clear();
    pendingCommands.clear();
    isLeftButtonPressed();
    auto *dual = window()->findChild<QAction *>(QStringLiteral("actDualPanel"));
    // The action toggles, so it is triggered only when the second panel is off.
    if (!dual->isChecked())
        dual->trigger();
    // Panel 1 at out matters to addToArchive(), which expects the new archive to be written there.
    showFolder(1, t("out"));
    showFolder(0, t());
    window()->setCurrentPanel(0);
}

void ArchiveCommandsTest::cleanup()
{
    // extractToOwnFolder() turns this on. It is turned off here and not in the test, because a
    // failed check leaves the test function at once, while cleanup() still runs.
    writeBoolSetting(QStringLiteral("AppendNumberToDirectory"), false);
    // Removes the fixed times that dragTimesOfBothPanels() sets, for the same reason.
    setClockMs({});
}

QString ArchiveCommandsTest::copyOf(const QString &name, const QString &copyName)
{
    // The copies folder is made before the window starts, so a panel can show it without waiting
    // for a new folder to be listed.
    return freshCopy(t(name), t(QStringLiteral("copies/") + copyName));
}

QModelIndex ArchiveCommandsTest::rowNamed(int panel, const QString &name)
{
    // The index is invalid while the view has no such row, so addToArchive() can wait on isValid()
    // for a row to appear.
    return panelrows::rowOf(window()->view(panel), name);
}

QStringList ArchiveCommandsTest::rowNames(int panel)
{
    return panelrows::rowNamesOf(window()->view(panel));
}

void ArchiveCommandsTest::select(int panel, const QStringList &names)
{
    panelrows::selectRows(window()->view(panel), names);
}

void ArchiveCommandsTest::focusView(int panel)
{
    window()->activateWindow();
    // A widget gets the keyboard focus only in an active window, so activation comes before
    // setFocus().
    QVERIFY(QTest::qWaitForWindowActive(window()));
    window()->view(panel)->setFocus();
}

void ArchiveCommandsTest::showFolder(int panel, const QString &folder)
{
    window()->goToPath(folder, panel);
    // A failed check in a helper leaves just the helper. The test that called it goes on, already
    // marked as failed, so later messages can be mere consequences of this one.
    QCOMPARE(window()->fileModel(panel)->currentRootPath(), folder);
}

void ArchiveCommandsTest::showArchive(int panel, const QString &path)
{
    // The path may lead on into the archive: arch/y.7z/docs shows the folder docs inside y.7z.
    window()->setPanelPath(path, panel, true);
    QVERIFY(window()->showsArchive(panel));
}

QPoint ArchiveCommandsTest::pointOf(int panel, const QString &row)
{
    // An empty name asks for the area below the rows: in a viewport of 400 by 300 the point is
    // (200, 290). That is empty only as long as the rows do not reach the bottom, so the folders
    // used this way must stay short.
    FileTreeView *view = window()->view(panel);
    if (row.isEmpty())
        return QPoint(view->viewport()->width() / 2, view->viewport()->height() - 10);
    const QModelIndex index = rowNamed(panel, row);
    // The rectangle read next is relative to the viewport, and a row scrolled out of view would
    // give a point outside it.
    view->scrollTo(index);
    return view->visualRect(index).center();
}

QStringList ArchiveCommandsTest::popupAt(int panel, const QString &row, bool *shown)
{
    // The menu blocks the call that shows it, so the step that closes it has to be in place
    // beforehand. If no menu comes, the step stays unused; here that is a valid result, reported
    // through shown, so failures() is not checked.
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("QMenu"), ModalAnswerer::closeWindow());
    // The slot receives a point and no panel, so the panel meant has to be the current one.
    window()->setCurrentPanel(panel);
    window()->onCustomContextMenu(pointOf(panel, row));
    *shown = !answerer.seen().isEmpty();
    return *shown ? answerer.seen().first().entries : QStringList();
}

QStringList ArchiveCommandsTest::filesBelow(const QString &folder)
{
    QStringList files;
    // Hidden files are included, so a stray one also shows up in a comparison. Folders are not
    // listed, so an empty folder leaves no trace, and a folder that does not exist gives an empty
    // list.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order, and the tests compare whole lists.
    files.sort();
    return files;
}

// Opening archives from a path.

void ArchiveCommandsTest::openInnerFolder_data()
{
    QTest::addColumn<QString>("archive");
    QTest::newRow("a zip with folder entries") << "withdirs.zip";
    // This archive has no entry for docs itself; the folder exists only through names such as
    // docs/x.txt.
    QTest::newRow("a zip without folder entries") << "a.zip";
}

void ArchiveCommandsTest::openInnerFolder()
{
    QFETCH(QString, archive);
    window()->setPanelPath(t(archive) + QStringLiteral("/docs"), 0, false);
    QVERIFY(window()->showsArchive(0));
    QCOMPARE(window()->archiveModel(0)->currentFolder(), QStringLiteral("docs"));
    QCOMPARE(window()->findChild<AddressBar *>(QStringLiteral("addressBar"))->text(),
             t(archive) + QStringLiteral("/docs"));
    // The watcher gets the archive on disk, not the longer path that leads into it.
    QVERIFY(window()->archiveFileWatcher().files().contains(t(archive)));
    // Going to a folder must not hand anything to the desktop.
    QVERIFY(urlSpy.urls.isEmpty());
}

void ArchiveCommandsTest::openEntry_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("inner");
    // The folder that the panel is in at the end, whether or not something was opened.
    QTest::addColumn<QString>("folder");
    // The bytes of the entry opened, or empty for nothing opened.
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("a file in a folder") << ""
                                        << "docs/x.txt"
                                        << "docs" << QByteArray("x bytes");
    // The panel starts deep inside another archive, so a folder or listing kept from there would
    // show in the result.
    QTest::newRow("right after another archive") << "tree.7z/docs/sub"
                                                 << "docs/y.txt"
                                                 << "docs" << QByteArray("y bytes");
    QTest::newRow("a colon at the root") << ""
                                         << "notes:1.txt"
                                         << "" << QByteArray("notes bytes");
    QTest::newRow("a name leading out") << ""
                                        << "../x"
                                        << ".." << QByteArray();
    QTest::newRow("a hidden entry") << ""
                                    << ".h"
                                    << "" << QByteArray();
    // When the name is not found, the panel stays at the root of the archive and does not go to
    // docs.
    QTest::newRow("a name not in the folder") << ""
                                              << "docs/missing.txt"
                                              << "" << QByteArray();
}

void ArchiveCommandsTest::openEntry()
{
    QFETCH(QString, before);
    QFETCH(QString, inner);
    QFETCH(QString, folder);
    QFETCH(QByteArray, bytes);
    if (!before.isEmpty())
        showArchive(0, t(before));
    ModalAnswerer answerer;
    // The progress dialog may or may not appear, depending on how long the work takes. ignore()
    // accepts both, while expect() asks for the dialog to come.
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    window()->setPanelPath(t("a.zip/") + inner, 0, false);
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QVERIFY(window()->showsArchive(0));
    QCOMPARE(window()->archiveModel(0)->archiveFileName(), t("a.zip"));
    QCOMPARE(window()->archiveModel(0)->currentFolder(), folder);
    // Nothing was opened, so there is no folder to check or to remember for cleanupTestCase().
    if (bytes.isEmpty()) {
        QVERIFY(urlSpy.urls.isEmpty());
        return;
    }
    QCOMPARE(urlSpy.urls.size(), 1);
    const QString opened = urlSpy.urls.first().toLocalFile();
    QCOMPARE(programrun::readFile(opened), bytes);
    // In a new private folder of the temporary folder.
    QString privateFolder = QFileInfo(opened).absolutePath();
    // Climbs to the folder directly below the temporary folder: from /tmp/p1/docs, for the file
    // x.txt, to /tmp/p1. The size check ends the climb at "/" for a file that lies elsewhere, and
    // the comparison after the loop then fails.
    while (QFileInfo(privateFolder).absolutePath() != QDir::tempPath() && privateFolder.size() > 1)
        privateFolder = QFileInfo(privateFolder).absolutePath();
    QCOMPARE(QFileInfo(privateFolder).absolutePath(), QDir::tempPath());
    struct stat status;
    QCOMPARE(::stat(QFile::encodeName(privateFolder).constData(), &status), 0);
    // The mask removes the file type from st_mode and leaves the permissions: all for the owner,
    // none for anyone else.
    QCOMPARE(int(status.st_mode & 0777), 0700);
    // Each opening must get a folder of its own, even for the same archive.
    QVERIFY(!openedFolders.contains(privateFolder));
    openedFolders << privateFolder;
}

void ArchiveCommandsTest::upFromArchiveRoot()
{
    // Both panels show an archive, so that going up in one can be seen to leave the other alone.
    showArchive(1, t("arch/y.7z"));
    showArchive(0, t("a.zip"));
    window()->setCurrentPanel(1);
    window()->goUp();
    QCOMPARE(window()->fileModel(1)->currentRootPath(), t("arch"));
    // The archive just left becomes the current row, so the user keeps their place in the folder.
    QCOMPARE(window()->view(1)->currentIndex(), window()->fileModel(1)->index(t("arch/y.7z")));
    QVERIFY(window()->showsArchive(0));
    window()->setCurrentPanel(0);
    window()->goUp();
    QCOMPARE(window()->fileModel(0)->currentRootPath(), t());
    QCOMPARE(window()->view(0)->currentIndex(), window()->fileModel(0)->index(t("a.zip")));
}

void ArchiveCommandsTest::overwrittenArchiveStaysWatched()
{
    const QString archive = copyOf(QStringLiteral("tree.7z"), QStringLiteral("watched.7z"));
    showArchive(0, archive);
    QSignalSpy changes(&window()->archiveFileWatcher(), &QFileSystemWatcher::fileChanged);
    // QFileSystemWatcher drops a file that is removed or replaced. Round 1 shows that the window
    // adds the path again, and round 2 that the new watch is in place for another overwrite.
    for (int round = 1; round <= 2; ++round) {
        filetree::writeFile(t(QStringLiteral("late/r%1.txt").arg(round)), "late");
        QVERIFY(sevenZip(archive, t("late"), {}, {QStringLiteral("r%1.txt").arg(round)}));
        // One overwrite can send more than one signal, so the count is a lower bound.
        QTRY_VERIFY(changes.count() >= round);
        QTRY_VERIFY(window()->archiveFileWatcher().files().contains(archive));
    }
    QVERIFY(window()->showsArchive(0));
}

void ArchiveCommandsTest::deletedArchiveMovesItsPanels()
{
    // A copy, because the test deletes it; y.7z in the other panel has to stay.
    const QString doomed = copyOf(QStringLiteral("tree.7z"), QStringLiteral("doomed.7z"));
    showArchive(1, t("arch/y.7z"));
    showArchive(0, doomed);
    QVERIFY(QFile::remove(doomed));
    QTRY_VERIFY(!window()->showsArchive(0));
    // The panel falls back to the folder that held the archive.
    QCOMPARE(window()->fileModel(0)->currentRootPath(), t("copies"));
    QVERIFY(window()->showsArchive(1));
    QCOMPARE(window()->archiveModel(1)->archiveFileName(), t("arch/y.7z"));
}

void ArchiveCommandsTest::actionsInArchivePanels_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QStringList>("enabled");
    // These three need nothing but reading, so they are on for both formats. The 7z row adds the
    // commands that change an archive; for the rar they stay off.
    const QStringList fixed{"actExtract", "tbExtract", "actExtractHere_2"};
    QTest::newRow("7z") << "arch/y.7z"
                        << fixed + QStringList{"actCreateDir",
                                               "tbCreateDir",
                                               "addFilesToCurrentArchive",
                                               "addFolderToCurrentArchive",
                                               "actRename",
                                               "tbRename",
                                               "actDelete",
                                               "tbDelete"};
    QTest::newRow("rar") << "<rar>" << fixed;
}

void ArchiveCommandsTest::actionsInArchivePanels()
{
    QFETCH(QString, archive);
    QFETCH(QStringList, enabled);
    // The rar lies among the fixtures of the source tree, not in the temporary folder, so its path
    // does not go through t().
    const QString path = archive == QLatin1String("<rar>")
                             ? QStringLiteral(TOMLIVAR_FIXTURES_DIR "/rar/rar4-stored.rar")
                             : t(archive);
    showArchive(0, path);
    // One row is selected because commands such as rename and delete work on a row. value(0) gives
    // an empty name, and not an assertion, if the archive shows no rows.
    select(0, {rowNames(0).value(0)});
    // Every command action; the view options, Settings, About and Exit are always there.
    const QStringList always{"actViewPath", "actViewUp", "actViewToolbar", "actDualPanel",
                             "actSettings", "actAbout",  "actClose"};
    QStringList all;
    for (const QAction *action : window()->findChildren<QAction *>()) {
        if (!action->objectName().isEmpty() && !always.contains(action->objectName()))
            all << action->objectName();
    }
    // Pins the number of command actions. A new named action in the window fails here until it is
    // counted and placed in the lists of this test, or named among those that are always there.
    QCOMPARE(all.size(), 17);
    QStringList on;
    for (const QString &name : all) {
        auto *action = window()->findChild<QAction *>(name);
        QVERIFY2(action, qPrintable(name));
        if (action->isEnabled())
            on << name;
    }
    QStringList expected = enabled;
    // findChildren() returns the actions in the order of the object tree, so both lists are sorted
    // before the comparison.
    on.sort();
    expected.sort();
    QCOMPARE(on, expected);
    // New files and extractions go beside the archive.
    writeBoolSetting(QStringLiteral("UseSecondChannel"), false);
    QCOMPARE(window()->targetDirectory(), QFileInfo(path).absolutePath());
    // Turned on again for the tests that follow, where the other panel's folder is the target.
    writeBoolSetting(QStringLiteral("UseSecondChannel"), true);
}

void ArchiveCommandsTest::settingsReloadArchives_data()
{
    QTest::addColumn<bool>("change");
    QTest::newRow("a setting changed") << true;
    QTest::newRow("nothing changed") << false;
}

void ArchiveCommandsTest::settingsReloadArchives()
{
    QFETCH(bool, change);
    showArchive(1, t("arch/y.7z"));
    showArchive(0, t("a.zip"));
    // A reload resets the model, so the number of resets tells how often each panel was read: once
    // after a change, and not at all if the dialog was closed as it was.
    QSignalSpy first(window()->archiveModel(0), &QAbstractItemModel::modelReset);
    QSignalSpy second(window()->archiveModel(1), &QAbstractItemModel::modelReset);
    const bool hiddenBefore = readBoolSetting(QStringLiteral("ArchiveHiddenItems"));
    // The real dialog: "Archive hidden items" toggled or left, then "Close".
    ModalAnswerer answerer;
    // This runs when the dialog is up. The box is clicked before pbClose, as a user would do it,
    // so the change passes through the dialog's own handling.
    answerer.expect(QStringLiteral("SettingsDialog"), [change](QWidget *dialog) {
        if (change)
            dialog->findChild<QCheckBox *>(QStringLiteral("cbArchiveHiddenItems"))->click();
        ModalAnswerer::click(QStringLiteral("pbClose"))(dialog);
    });
    // The command is called by its name, so a renamed slot does not fail at compile time;
    // invokeMethod() returns false and the check fails here.
    QVERIFY(QMetaObject::invokeMethod(window(), "doSettings"));
    // The answers may be given after the slot has returned, so the settings are read only once the
    // steps are done.
    QVERIFY(answerer.waitForSteps());
    QCOMPARE(answerer.failures(), QStringList());
    QCOMPARE(readBoolSetting(QStringLiteral("ArchiveHiddenItems")), change ? !hiddenBefore : hiddenBefore);
    QCOMPARE(first.count(), change ? 1 : 0);
    QCOMPARE(second.count(), change ? 1 : 0);
    QVERIFY(window()->showsArchive(0) && window()->showsArchive(1));
    // Puts the setting back, so that later tests see the same entries as before.
    writeBoolSetting(QStringLiteral("ArchiveHiddenItems"), hiddenBefore);
}

void ArchiveCommandsTest::dragTimesOfBothPanels()
{
    showArchive(0, t("arch/y.7z"));
    showArchive(1, QStringLiteral(TOMLIVAR_FIXTURES_DIR "/rar/rar5-compressed.rar"));
    ModalAnswerer answerer;
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    // The rar5 archive cannot be extracted here, which brings up a message. It is closed with OK,
    // or the drag would wait for it.
    answerer.ignore(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("OK")));
    const qint64 base = 1800000000000;
    struct Drag
    {
        int panel;
        qint64 at;
    };
    // The second panel fails later than the first succeeds; then the first succeeds once more.
    for (const Drag &drag : {Drag{0, base}, Drag{1, base + 1000}, Drag{0, base + 600}}) {
        // The time is fixed per drag, so the results can be compared exactly. The third drag, at
        // base + 600, has an earlier time than the second, at base + 1000.
        setClockMs([drag] { return drag.at; });
        CArchiveDataModel *model = window()->archiveModel(drag.panel);
        // Plays a drag without the mouse: take the data, ask for the file list, which extracts the
        // entry, then remove the temporary folder. The caller owns the object that mimeData()
        // returns.
        std::unique_ptr<QMimeData> data(model->mimeData({model->index(0, 0)}));
        model->createData(QStringLiteral("text/uri-list"));
        model->removeDragTempDir();
    }
    QCOMPARE(window()->archiveModel(0)->lastCreateDataTime(), base + 600);
    QCOMPARE(window()->archiveModel(1)->lastCreateDataTime(), base + 1000);
    // The window reports the later time of the two panels, 1000 against 600, and not that of the
    // latest call.
    QCOMPARE(window()->lastDragExtractTime(), base + 1000);
    // Panel 0 has had no failure, so its time is still zero and the window's value comes from
    // panel 1.
    QCOMPARE(window()->archiveModel(0)->lastFailedExtractTime(), qint64(0));
    QCOMPARE(window()->lastFailedDragExtractTime(), base + 1000);
}

// Archive commands.

void ArchiveCommandsTest::addToArchive()
{
    showFolder(0, t("pack"));
    select(0, {"f1.txt", "f2.txt"});
    const QString proposed =
        suggestArchiveBaseName({t("pack/f1.txt"), t("pack/f2.txt")}, window()->targetDirectory());
    // Two files of one folder give the archive the name of that folder, pack, in the target
    // directory out. Pinning the value keeps the comparison below from resting on the helper
    // alone.
    QCOMPARE(proposed, t("out/pack"));
    QString shown;
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("CompressDialog"), [&shown](QWidget *dialog) {
        // Read before the click, because the dialog is finished afterwards.
        shown = dialog->findChild<QComboBox *>(QStringLiteral("cbArchiveName"))->currentText();
        ModalAnswerer::click(QStringLiteral("pbOk"))(dialog);
    });
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    QVERIFY(QMetaObject::invokeMethod(window(), "doAddToArchive"));
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    // With the extension of the format the dialog offers first.
    QCOMPARE(shown, proposed + QStringLiteral(".7z"));
    QVERIFY(QFileInfo::exists(t("out/pack.7z")));
    // The t command of 7z tests the archive and exits with 0 when it is intact, which says more
    // than the file's existence.
    QCOMPARE(programrun::runTool(QStringLiteral("7z"), {QStringLiteral("t"), t("out/pack.7z")}), 0);
    // The file system model lists a new file a little later, hence the wait.
    QTRY_VERIFY(rowNamed(1, QStringLiteral("pack.7z")).isValid());
}

void ArchiveCommandsTest::addToArchiveDoesNothing_data()
{
    QTest::addColumn<bool>("inArchive");
    QTest::newRow("in an archive panel") << true;
    QTest::newRow("nothing selected") << false;
}

void ArchiveCommandsTest::addToArchiveDoesNothing()
{
    QFETCH(bool, inArchive);
    if (inArchive) {
        showArchive(0, t("arch/y.7z"));
        select(0, {"docs"});
    } else {
        showFolder(0, t("pack"));
        window()->view(0)->clearSelection();
    }
    // No step is set, so any dialog would show up in seen(). Together with the job count this
    // proves that the command ended without asking or doing anything.
    ModalAnswerer answerer;
    JobCounter jobs;
    QVERIFY(QMetaObject::invokeMethod(window(), "doAddToArchive"));
    QVERIFY(answerer.seen().isEmpty());
    QCOMPARE(jobs.count(), 0);
}

void ArchiveCommandsTest::addFilesToQz()
{
    filetree::writeFile(t("qzhome/src/docs/old.txt"), "old");
    // Both files lie beside the archive, since that is the folder in which the dialog opens.
    filetree::writeFile(t("qzhome/one.txt"), "one");
    filetree::writeFile(t("qzhome/two.txt"), "two");
    const QString archive = t("qzhome/box.qz");
    // Packed relative to src, so the entry is docs/old.txt and not src/docs/old.txt.
    QVERIFY(qzArchive(archive, {t("qzhome/src/docs")}, t("qzhome/src")));
    // The panel is inside docs, so the files chosen later must become docs/one.txt and
    // docs/two.txt.
    showArchive(0, archive + QStringLiteral("/docs"));

    QWidget *parent = nullptr;
    // Start values that the dialog cannot produce. If the step never runs, the comparisons below
    // fail instead of passing by chance.
    QString caption = QStringLiteral("<unset>");
    QString directory;
    int mode = -1;
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("QFileDialog"), [&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        parent = dialog->parentWidget();
        caption = dialog->windowTitle();
        directory = dialog->directory().absolutePath();
        mode = int(dialog->fileMode());
        // Several names are typed in quotes with spaces between them, the form that QFileDialog
        // reads as a list.
        ModalAnswerer::typeFileNames(QStringLiteral("\"one.txt\" \"two.txt\""))(modal);
    });
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    JobCounter jobs;
    QVERIFY(QMetaObject::invokeMethod(window(), "doAddFilesToCurrentArchive"));
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(parent, static_cast<QWidget *>(window()));
    // No caption given: the dialog shows its own default title.
    QCOMPARE(caption, QFileDialog::tr("Open"));
    QCOMPARE(directory, t("qzhome"));
    QCOMPARE(mode, int(QFileDialog::ExistingFiles));
    // Two files, but one job: they are added together.
    QCOMPARE(jobs.count(), 1);
    QStringList listed = listedByProgram(archive);
    listed.sort();
    QCOMPARE(listed, (QStringList{"docs", "docs/old.txt", "docs/one.txt", "docs/two.txt"}));
    FileTreeView *view = window()->view(0);
    // The first of the added files becomes the current row, and the view has scrolled so that at
    // least part of it can be seen.
    QCOMPARE(view->currentIndex().data().toString(), QStringLiteral("one.txt"));
    QCOMPARE(view->currentIndex().column(), 0);
    QVERIFY(view->viewport()->rect().intersects(view->visualRect(view->currentIndex())));
}

void ArchiveCommandsTest::addFilesRejected()
{
    const QString archive = copyOf(QStringLiteral("tree.7z"), QStringLiteral("rejected.7z"));
    // The hash shows that the archive stays the same byte for byte, not only in its listing.
    const QByteArray before = fileHash(archive);
    showArchive(0, archive + QStringLiteral("/docs"));
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("QFileDialog"),
                    [](QWidget *dialog) { qobject_cast<QDialog *>(dialog)->reject(); });
    JobCounter jobs;
    QVERIFY(QMetaObject::invokeMethod(window(), "doAddFilesToCurrentArchive"));
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    // Without this, the test would also pass if the dialog had never been shown.
    QCOMPARE(answerer.pendingSteps(), 0);
    QCOMPARE(jobs.count(), 0);
    QCOMPARE(fileHash(archive), before);
}

void ArchiveCommandsTest::addDirectory()
{
    const QString archive = copyOf(QStringLiteral("tree.7z"), QStringLiteral("withpics.7z"));
    // pics lies beside the archive in copies. The name typed below is relative, and the dialog
    // starts in the archive's folder.
    filetree::writeFile(t("copies/pics/p1.png"), "png");
    filetree::writeFile(t("copies/pics/deep/p2.png"), "png2");
    showArchive(0, archive + QStringLiteral("/docs"));
    int mode = -1;
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("QFileDialog"), [&mode](QWidget *modal) {
        mode = int(qobject_cast<QFileDialog *>(modal)->fileMode());
        ModalAnswerer::typeFileNames(QStringLiteral("pics"))(modal);
    });
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    QVERIFY(QMetaObject::invokeMethod(window(), "doAddFolderToCurrentArchive"));
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(mode, int(QFileDialog::Directory));
    const QStringList listed = listedBy7z(archive);
    // p2.png shows that subfolders are added too, and docs/x.txt that the earlier contents are
    // kept.
    for (const char *entry : {"docs/pics", "docs/pics/p1.png", "docs/pics/deep/p2.png", "docs/x.txt"})
        QVERIFY2(listed.contains(QLatin1String(entry)), qPrintable(listed.join(' ')));
    QVERIFY(rowNamed(0, QStringLiteral("pics")).isValid());
    QCOMPARE(window()->view(0)->currentIndex().data().toString(), QStringLiteral("pics"));
}

void ArchiveCommandsTest::addNothing()
{
    JobCounter jobs;
    // An empty list of files must end before a job is started, so y.7z is not touched.
    window()->addFilesToArchive(t("arch/y.7z"), QString(), {}, false);
    QCOMPARE(jobs.count(), 0);
}

void ArchiveCommandsTest::extractFirstOfTwo()
{
    showFolder(0, t("arch"));
    // Both selected files are archives, but the dialog takes one. It has to be x.zip, the first.
    select(0, {"x.zip", "y.7z"});
    QString archive;
    extractWithDialogInto(t("extracted/first"), &archive);
    QCOMPARE(archive, t("arch/x.zip"));
    QCOMPARE(filesBelow(t("extracted/first")), (QStringList{"docs/sub/s.txt", "docs/x.txt", "top.txt"}));
}

void ArchiveCommandsTest::extractWithDialogInto(const QString &destination, QString *archive)
{
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("extractdialog"), [&](QWidget *modal) {
        // The parameters are read while the dialog is still open, before the click on pbOk ends
        // it.
        if (archive)
            *archive = qobject_cast<ExtractDialog *>(modal)->params().archivePath;
        ModalAnswerer::typeAndClick(QStringLiteral("cbDstDirName"), destination,
                                    QStringLiteral("pbOk"))(modal);
    });
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    QVERIFY(QMetaObject::invokeMethod(window(), "doExtract"));
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    // Fails if the command returned without showing the dialog.
    QCOMPARE(answerer.pendingSteps(), 0);
}

void ArchiveCommandsTest::extractWholeArchive()
{
    showArchive(0, t("arch/y.7z"));
    // With no row selected, the command means the whole archive.
    window()->view(0)->clearSelection();
    extractWithDialogInto(t("extracted/whole"));
    QCOMPARE(filesBelow(t("extracted/whole")), (QStringList{"docs/sub/s.txt", "docs/x.txt", "top.txt"}));
}

void ArchiveCommandsTest::extractFolderRow()
{
    showArchive(0, t("arch/y.7z/docs"));
    select(0, {"sub"});
    extractWithDialogInto(t("extracted/row"));
    // The paths start at the folder shown: it is sub/s.txt, not docs/sub/s.txt.
    QCOMPARE(filesBelow(t("extracted/row")), QStringList{"sub/s.txt"});
}

void ArchiveCommandsTest::extractHere_data()
{
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("extracts");
    QTest::newRow("one archive") << QStringList{"x.zip"} << "" << true;
    QTest::newRow("two archives") << QStringList{"x.zip", "y.7z"} << "" << false;
    // Text that was typed but not confirmed must not become the destination.
    QTest::newRow("text typed into the address bar") << QStringList{"x.zip"} << "elsewhere" << true;
}

void ArchiveCommandsTest::extractHere()
{
    QFETCH(QStringList, selected);
    QFETCH(QString, typed);
    QFETCH(bool, extracts);
    // The tag of the row names its folder: "one archive" becomes here/one_archive. The folders are
    // made in initTestCase(), so a new row here needs its folder added there.
    const QString folder = t(QStringLiteral("here/%1").arg(QTest::currentDataTag()).replace(' ', '_'));
    for (const QString &name : selected)
        QVERIFY(QFile::copy(t(QStringLiteral("arch/") + name), folder + QLatin1Char('/') + name));
    showFolder(0, folder);
    select(0, selected);
    if (!typed.isEmpty())
        window()->findChild<AddressBar *>(QStringLiteral("addressBar"))->addressEdit()->setText(typed);
    const QString previous = QDir::currentPath();
    // If the typed word were used as a relative path, the files would land in out/elsewhere. The
    // last check of the test looks for that folder.
    QVERIFY(QDir::setCurrent(t("out")));
    ModalAnswerer answerer;
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    JobCounter jobs;
    QVERIFY(QMetaObject::invokeMethod(window(), "doExtractHere"));
    // The current directory belongs to the whole process, so it is put back before the checks,
    // which can leave the function.
    QDir::setCurrent(previous);
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    // Nothing but the progress dialog.
    QVERIFY(answerer.seen().isEmpty() || answerer.seen().first().name == QLatin1String("ArchiveProgressDlg"));
    QCOMPARE(jobs.count(), extracts ? 1 : 0);
    // The archives themselves remain in the folder, so they belong to the expected list in both
    // cases.
    QStringList expected = selected;
    if (extracts)
        expected << "docs/sub/s.txt"
                 << "docs/x.txt"
                 << "top.txt";
    expected.sort();
    QCOMPARE(filesBelow(folder), expected);
    QVERIFY(!QFileInfo::exists(t("out/elsewhere")));
}

void ArchiveCommandsTest::extractToOwnFolder_data()
{
    QTest::addColumn<bool>("folderThere");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("made");
    QTest::newRow("x.zip") << false << "Extract to x"
                           << "x";
    // x is taken and numbering is on, so the menu offers x_1, and the files must go there and not
    // into x.
    QTest::newRow("x/ present, numbered") << true << "Extract to x_1"
                                          << "x_1";
}

void ArchiveCommandsTest::extractToOwnFolder()
{
    QFETCH(bool, folderThere);
    QFETCH(QString, entry);
    QFETCH(QString, made);
    // The two rows use separate folders, so the x made by the first cannot count as present in the
    // second.
    const QString folder = t(QStringLiteral("own/%1").arg(folderThere ? "numbered" : "plain"));
    QVERIFY(QFile::copy(t("arch/x.zip"), folder + QStringLiteral("/x.zip")));
    if (folderThere) {
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/x")));
        writeBoolSetting(QStringLiteral("AppendNumberToDirectory"), true);
    }
    showFolder(0, folder);
    select(0, {"x.zip"});
    ModalAnswerer answerer;
    QStringList entries;
    // entries is captured by reference and read after the menu has closed; the texts are gathered
    // before the choice, while the actions are there.
    answerer.expect(QStringLiteral("QMenu"), [&entries, entry](QWidget *menu) {
        for (QAction *action : menu->actions())
            entries << action->text();
        ModalAnswerer::chooseMenuEntry(entry)(menu);
    });
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    window()->onCustomContextMenu(pointOf(0, QStringLiteral("x.zip")));
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    // Gives the full list of entries if the expected one is not among them.
    QVERIFY2(entries.contains(entry), qPrintable(entries.join('|')));
    QCOMPARE(filesBelow(folder + QLatin1Char('/') + made),
             (QStringList{"docs/sub/s.txt", "docs/x.txt", "top.txt"}));
}

// The context menu.

void ArchiveCommandsTest::contextMenu_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("row");
    // Empty with shown false: no menu.
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QStringList>("entries");

    // A separator appears in the recorded entries as this dash, so its place in the menu is
    // checked too.
    const QString sep = QStringLiteral("\u2014");
    QTest::newRow("folder panel, an archive") << "arch" << QStringList{"x.zip"} << "x.zip" << true
                                              << QStringList{"Add to archive...",
                                                             "Extract the archive...",
                                                             "Extract here",
                                                             "Extract to x",
                                                             sep,
                                                             "Create directory",
                                                             "Copy...",
                                                             "Move...",
                                                             "Rename",
                                                             "Delete"};
    QTest::newRow("folder panel, a file")
        << "arch" << QStringList{"notes.txt"} << "notes.txt" << true
        << QStringList{
               "Add to archive...", sep, "Create directory", "Copy...", "Move...", "Rename", "Delete"};
    // Rename needs a single row, and with two rows the extract entries are gone although one of
    // them is an archive.
    QTest::newRow("folder panel, two rows")
        << "arch" << QStringList{"x.zip", "notes.txt"} << "notes.txt" << true
        << QStringList{"Add to archive...", sep, "Create directory", "Copy...", "Move...", "Delete"};
    QTest::newRow("drive list, a drive")
        << "<drives>" << QStringList{"/"} << "/" << true << QStringList{"Add to archive...", "Copy..."};
    QTest::newRow("folder panel, empty area")
        << "arch" << QStringList{} << "" << true << QStringList{"Create directory"};
    // A new directory cannot be made among the drives, so there is nothing to offer and no menu
    // opens.
    QTest::newRow("drive list, empty area") << "<drives>" << QStringList{} << "" << false << QStringList{};
    QTest::newRow("gz panel, empty area") << "<gz>" << QStringList{} << "" << false << QStringList{};
    QTest::newRow("7z panel, one row")
        << "<7z>" << QStringList{"docs"} << "docs" << true
        << QStringList{"Extract the archive...", "Create directory", "Add file(s)...",
                       "Add directory...",       "Delete",           "Rename"};
    QTest::newRow("7z panel, two rows") << "<7z>" << QStringList{"docs", "top.txt"} << "top.txt" << true
                                        << QStringList{"Extract the archive...", "Create directory",
                                                       "Add file(s)...", "Add directory...", "Delete"};
    // A rar is only read, so extraction is the one entry left.
    QTest::newRow("rar panel, a row")
        << "<rar>" << QStringList{"test.txt"} << "test.txt" << true << QStringList{"Extract the archive..."};
    // The texts are compared exactly, including case: the empty area has "Add Directory...", a row
    // "Add directory...".
    QTest::newRow("7z panel, empty area")
        << "<7z>" << QStringList{} << "" << true
        << QStringList{"Create directory", "Add file(s)...", "Add Directory..."};
    // A folder shown after a rar must offer its own commands again and not keep the limits of the
    // archive.
    QTest::newRow("folder panel, empty area, after a rar")
        << "<after rar>" << QStringList{} << "" << true << QStringList{"Create directory"};
}

void ArchiveCommandsTest::contextMenu()
{
    QFETCH(QString, place);
    QFETCH(QStringList, selected);
    QFETCH(QString, row);
    QFETCH(bool, shown);
    QFETCH(QStringList, entries);
    const QString rar = QStringLiteral(TOMLIVAR_FIXTURES_DIR "/rar/rar4-stored.rar");
    if (place == QLatin1String("<drives>")) {
        // An empty path shows the list of drives.
        window()->goToPath(QString(), 0);
    } else if (place == QLatin1String("<gz>")) {
        // Made when the first row needs it and then kept, so the command does not run twice.
        if (!QFileInfo::exists(t("arch/n.txt.gz")))
            QCOMPARE(programrun::runTool(QStringLiteral("sh"),
                                         {QStringLiteral("-c"), QStringLiteral("echo n | gzip > n.txt.gz")},
                                         t("arch")),
                     0);
        showArchive(0, t("arch/n.txt.gz"));
    } else if (place == QLatin1String("<7z>")) {
        showArchive(0, t("arch/y.7z"));
    } else if (place == QLatin1String("<rar>")) {
        showArchive(0, rar);
    } else if (place == QLatin1String("<after rar>")) {
        showArchive(0, rar);
        showFolder(0, t("arch"));
    } else {
        showFolder(0, t(place));
    }
    select(0, selected);
    bool menuShown = false;
    const QStringList popup = popupAt(0, row, &menuShown);
    // Whether a menu came is compared first; an empty list alone would not tell a menu without
    // entries from no menu.
    QCOMPARE(menuShown, shown);
    QCOMPARE(popup, entries);
}

void ArchiveCommandsTest::menuEntryRunsOnce()
{
    const QString folder = t("menu");
    QVERIFY(QFile::copy(t("arch/x.zip"), folder + QStringLiteral("/x.zip")));
    showFolder(0, folder);
    select(0, {"x.zip"});
    ModalAnswerer answerer;
    // The entry is triggered inside the menu, and the call that showed the menu also returns
    // afterwards. The job count below makes sure that the command does not run from both places.
    answerer.expect(QStringLiteral("QMenu"), ModalAnswerer::chooseMenuEntry(QStringLiteral("Extract here")));
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    JobCounter jobs;
    window()->onCustomContextMenu(pointOf(0, QStringLiteral("x.zip")));
    // Done by the time the menu's run has returned, and once.
    QCOMPARE(jobs.count(), 1);
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/top.txt")));
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    // The menu went with its run.
    QTRY_VERIFY(window()->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
}

void ArchiveCommandsTest::rightClickInOtherPanel()
{
    showFolder(1, t("arch"));
    // The click goes to panel 1 while panel 0 is current, so the window has to switch panels
    // before it builds the menu.
    window()->setCurrentPanel(0);
    select(1, {});
    FileTreeView *view = window()->view(1);
    const QPoint point = pointOf(1, QString());
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("QMenu"), ModalAnswerer::closeWindow());
    // A real event is sent to the viewport. popupAt() would not do here, because it makes the
    // panel current itself and so hides what is tested.
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, view->viewport()->mapToGlobal(point));
    QCoreApplication::sendEvent(view->viewport(), &event);
    QCOMPARE(window()->currentPanelIndex(), 1);
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().entries, QStringList{"Create directory"});
}

// Keys.

void ArchiveCommandsTest::copyAndCutLists()
{
    showFolder(0, t("pack"));
    select(0, {"f1.txt", "f2.txt"});
    FileTreeView *view = window()->view(0);
    focusView(0);
    const QStringList both{t("pack/f1.txt"), t("pack/f2.txt")};
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    // The two lists exclude each other: Ctrl+C fills one and empties the other, and Ctrl+X does
    // the reverse.
    QCOMPARE(window()->copiedPaths(), both);
    QCOMPARE(window()->cutPaths(), QStringList());
    QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(window()->copiedPaths(), QStringList());
    QCOMPARE(window()->cutPaths(), both);
    // The selection is changed so that a list wrongly filled by a plain C or X would hold one file
    // and not two.
    select(0, {"f1.txt"});
    QTest::keyClick(view, Qt::Key_C);
    QTest::keyClick(view, Qt::Key_X);
    QCOMPARE(window()->copiedPaths(), QStringList());
    QCOMPARE(window()->cutPaths(), both);
    // A paste moves through the file commands, and keeps the lists. Into the files' own folder, the move
    // is refused before anything runs.
    ModalAnswerer answerer;
    // Set before the paste, which answers with this message. It names f1.txt, the first of the two
    // files.
    answerer.expect(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("OK")));
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    QVERIFY(answerer.waitForSteps());
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(answerer.seen().first().text,
             QStringLiteral("Source and destination files are the same. ") + t("pack/f1.txt"));
    QVERIFY(QFileInfo::exists(t("pack/f1.txt")) && QFileInfo::exists(t("pack/f2.txt")));
    // The refused move leaves the cut list as it was, so the paste can be repeated in another
    // folder.
    QCOMPARE(window()->cutPaths(), both);
}

void ArchiveCommandsTest::focusAddressBar()
{
    focusView(0);
    auto *bar = window()->findChild<AddressBar *>(QStringLiteral("addressBar"));
    FileTreeView *view = window()->view(0);
    QTest::keyClick(view, Qt::Key_D, Qt::AltModifier);
    QTRY_VERIFY(bar->hasFocus());
    QCOMPARE(pendingCommands, QStringList());
    // Ctrl+Alt+D asks to delete the selection as well.
    select(0, {"pack"});
    // Takes the focus away from the bar. Otherwise the wait for it below would succeed at once and
    // show nothing.
    view->setFocus();
    ModalAnswerer answerer;
    // The question is answered with No, because pack is used by other tests and has to survive.
    answerer.expect(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("No")));
    QTest::keyClick(view, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    // Offscreen nothing gives the window back its activation when the question has closed.
    window()->activateWindow();
    QTRY_VERIFY(bar->hasFocus());
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().title, QStringLiteral("Delete"));
    QVERIFY(QFileInfo(t("pack")).isDir());
}

void ArchiveCommandsTest::backspaceInArchive()
{
    showArchive(0, t("arch/y.7z/docs"));
    focusView(0);
    QTest::keyClick(window()->view(0), Qt::Key_Backspace);
    // Backspace goes up one folder inside the archive. From docs that is the root, shown by an
    // empty current folder, and the panel still shows the archive.
    QVERIFY(window()->showsArchive(0));
    QCOMPARE(window()->archiveModel(0)->currentFolder(), QString());
}

void ArchiveCommandsTest::returnKeys()
{
    focusView(0);
    // In the second address bar, a path that is not there.
    auto *bar = window()->findChild<AddressBar *>(QStringLiteral("addressBar1"));
    // Panel 0 has the focus and is current until here, so the check for panel 1 further down shows
    // a real change.
    bar->addressEdit()->setFocus();
    QTRY_VERIFY(bar->hasFocus());
    bar->addressEdit()->setText(t("missing/place"));
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("OK")));
    QTest::keyClick(bar->addressEdit(), Qt::Key_Return);
    // The message may come after the key event has returned, so the test waits for the answer
    // before it reads what was seen.
    QVERIFY(answerer.waitForSteps());
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().title, QStringLiteral("Error"));
    QCOMPARE(answerer.seen().first().text, QStringLiteral("The specified path does not exist"));
    QCOMPARE(window()->currentPanelIndex(), 1);
    // After the message the panel shows the home folder; neither out, where it was, nor the
    // nearest existing folder of the path.
    QCOMPARE(window()->fileModel(1)->currentRootPath(), QDir::homePath());

    // On a folder row of an archive: it is entered.
    showArchive(0, t("arch/y.7z"));
    FileTreeView *view = window()->view(0);
    view->setFocus();
    // Return acts on the current row, so it is enough to set that one.
    view->setCurrentIndex(rowNamed(0, QStringLiteral("docs")));
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(window()->archiveModel(0)->currentFolder(), QStringLiteral("docs"));
}

void ArchiveCommandsTest::refreshKeys()
{
    showFolder(0, t("pack"));
    focusView(0);
    FileTreeView *view = window()->view(0);
    for (const auto &key : {std::make_pair(Qt::Key_F5, Qt::KeyboardModifiers()),
                            std::make_pair(Qt::Key_R, Qt::KeyboardModifiers(Qt::ControlModifier))}) {
        // Made anew for each key, so the second key cannot pass with the signals of the first.
        QSignalSpy roots(window()->fileModel(0), &QFileSystemModel::rootPathChanged);
        QTest::keyClick(view, key.first, key.second);
        // The folder is let go and read again.
        QVERIFY(roots.count() >= 2);
        QCOMPARE(window()->fileModel(0)->currentRootPath(), t("pack"));
    }
}

void ArchiveCommandsTest::keysThatDoNothing()
{
    showArchive(0, t("arch/y.7z"));
    focusView(0);
    FileTreeView *view = window()->view(0);
    view->setCurrentIndex(rowNamed(0, QStringLiteral("docs")));
    // Enter on the keypad is a key of its own in Qt, apart from Return, and it does not open the
    // folder.
    QTest::keyClick(view, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(window()->archiveModel(0)->currentFolder(), QString());
    ModalAnswerer answerer;
    QTest::keyClick(view, Qt::Key_N, Qt::ControlModifier);
    // Gives a dialog that opens late the time to appear before its absence is checked.
    QTest::qWait(50);
    QVERIFY(answerer.seen().isEmpty());
    // Ctrl+Shift+N asks for the name of a new folder of the archive.
    answerer.expect(QStringLiteral("NewFolderDialog"), ModalAnswerer::click(QStringLiteral("pbCancel")));
    QTest::keyClick(view, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    // The answerer has watched both keys, so a single window means that it came from Ctrl+Shift+N.
    QCOMPARE(answerer.seen().size(), 1);
}

void ArchiveCommandsTest::renameKey()
{
    showFolder(0, t("pack"));
    select(0, {"f1.txt"});
    focusView(0);
    FileTreeView *view = window()->view(0);
    // The view takes F2 for its own editor.
    QTest::keyClick(view, Qt::Key_F2);
    // The view's editor for a file name is a line edit that takes the focus, which is how the test
    // recognises it.
    QVERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
    QCOMPARE(pendingCommands, QStringList());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Elsewhere it reaches the window's rename command.
    auto *home = window()->findChild<QPushButton *>(QStringLiteral("pbGoHome2"));
    // The first editor has to be gone, or the next wait for a line edit could find that one
    // instead of a new one.
    QTRY_VERIFY(!qobject_cast<QLineEdit *>(QApplication::focusWidget()));
    home->setFocus();
    QTest::keyClick(home, Qt::Key_F2);
    QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
    // The window's command opens the editor in the panel's view, though the key was pressed on a
    // button outside it.
    QVERIFY(view->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Escape ends both editors without a rename, so the file keeps its name.
    QVERIFY(QFileInfo::exists(t("pack/f1.txt")));
}

QTEST_MAIN(ArchiveCommandsTest)
#include "tst_archivecommands.moc"
