/*
 * Drives one live main window the way a user does, with clicks, menu commands and modal dialogs,
 * and compares what it shows with the folders on disk and the stored settings. Preparation points
 * HOME at a private profile, builds a folder tree and starts the window. After that the tests
 * mostly send a panel somewhere with go() and let checkPanel() compare the view, its model, the
 * address bar, the saved path and the buttons. The window, the settings and the panel folders are
 * shared and carry over from test to test, so tests put back what they change, and init() restores
 * only the few things they rely on. Folder listings and translations arrive through the event
 * loop, hence the many retrying checks. The order of the slots counts: the last one deletes the
 * window.
 */
#include "addressbar.h"
#include "administratorlauncher.h"
#include "appfilter.h"
#include "archiveflows.h"
#include "busystate.h"
#include "clock.h"
#include "filesystemmodel.h"
#include "filetree.h"
#include "filetreeview.h"
#include "inputstate.h"
#include "mainwindow.h"
#include "modalanswerer.h"
#include "mysortfilterproxymodel.h"
#include "panelrows.h"
#include "programrun.h"
#include "settings.h"
#include "translation.h"
#include "urlspy.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <sys/stat.h>

// The real main window, once per run, on real folders made in the private temporary folder. Registered
// twice: the second run has a Russian system, where the known folders of a fake profiles tree are
// shown through the proxy.

// Records the input events that reach it.
class EventRecorder : public QWidget
{
public:
    // One entry per recorded event, in order of arrival. The busy test counts entries of one type,
    // so repeats must stay.
    QList<QEvent::Type> types;

protected:
    // Notes the event before the base class handles it. An event stopped by a filter on the
    // application never gets here, and that absence is what the busy test looks for.
    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            types.append(event->type());
            break;
        // Paint, show and similar events come at unpredictable times and are left out.
        default:
            break;
        }
        return QWidget::event(event);
    }
};

// Qt Test runs the private slots in the order they are declared here, so a new test belongs before
// windowDeleted().
class MainWindowTest : public QObject
{
    Q_OBJECT

public:
    static void initMain();

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Runs before every test function and again before every data row, so a row never inherits the
    // previous row's current panel.
    void init();

    void windowForm();
    void actions_data();
    void actions();
    void menus();
    void toolBar();
    void viewSettings();
    void icons_data();
    void icons();
    void viewOptions_data();
    void viewOptions();
    void viewOptionsWriteAllFour_data();
    void viewOptionsWriteAllFour();
    void secondUpButtonOnlyWithTwoPanels();
    void dualPanelToggleKeepsPlace();
    void actionStates_data();
    void actionStates();
    void busyStateSwallowsInput_data();
    void busyStateSwallowsInput();
    void busyStateClicks();
    void busyStateOfTheWindow();
    void language();
    void localeChange();
    void closeEndsAdministrator();
    void tickRecordsLeftButton();
    void settingsDialog();
    void aboutDialog();
    void navigation_data();
    void navigation();
    void upToDriveListAndBack();
    void upFromFolderUnderRoot();
    void doubleClicks_data();
    void doubleClicks();
    void homeButton();
    void knownFolderUsesProxy();
    void currentPanelFollowsClicks();
    void upButtonsPressAndRelease();
    void viewPressAndReleaseTellPanel();
    void selectedPathsKeepOrder();
    void selectedPathsEdgeRows();
    void targetDirectory_data();
    void targetDirectory();
    void targetDirectoryEdges();
    void itemIndexInProxy();
    void replacedSelectionModelGoes();
    void releaseAroundExtraction();
    void refreshShowsHiddenChange();
    void resetFileTrees();
    void resetIgnoredWhileActive();
    void windowDeleted();

private:
    // Which model the view of a panel must be showing: the file system model itself, or the sort
    // and filter proxy on top of it.
    enum Kind
    {
        Folder,
        Proxy
    };
    static MainWindow *window() { return MainWindow::instance(); }
    // Asks for the system locale and not the default one, because initTestCase() sets the default
    // to US English in both runs.
    static bool russian() { return QLocale::system().language() == QLocale::Russian; }
    QString t(const QString &relative = QString()) const;
    // Of the places these tests go to, only the home folder is a known folder, on a Russian system.
    static Kind kindOf(const QString &location)
    {
        return russian() && location == QDir::homePath() ? Proxy : Folder;
    }
    QString expand(QString text) const;
    QModelIndex rowOf(int panel, const QString &name) const;
    QStringList rowNames(int panel) const;
    void go(int panel, const QString &path);
    void select(int panel, const QStringList &names);
    void doubleClick(int panel, const QString &name);
    void checkPanel(int panel, const QString &location, Kind kind);
    void setDualPanel(bool on);

    // Removes the whole tree from disk when the test object goes.
    QTemporaryDir fixture;
    // Receives the file URLs that would otherwise start a program on the desktop. init() empties
    // its list, so a test sees only what it opened itself.
    UrlSpy urlSpy;
    // The actions whose enabled state depends on the place and the selection. actionStates()
    // checks the whole list for every row, so an action added here must be considered in all rows.
    QStringList allActions;
};

// Qt Test calls this before it creates the application object, so HOME already points at the
// private profile when the first Qt code asks for the home folder.
void MainWindowTest::initMain()
{
    // A profiles tree of its own: the home folder is one profile among others.
    const QString home = QDir::tempPath() + QStringLiteral("/profiles/user");
    // mkpath() makes the missing parents too, so "profiles" can later hold a sibling of the home
    // folder.
    QDir().mkpath(home);
    qputenv("HOME", home.toUtf8());
}

// Only joins text and checks nothing on disk, so it also serves for paths that must not exist. t()
// is the fixture folder without a trailing slash, and t("dir") adds "/dir" to it.
QString MainWindowTest::t(const QString &relative) const
{
    return relative.isEmpty() ? fixture.path() : fixture.path() + QLatin1Char('/') + relative;
}

// Turns the placeholders of the data rows into real paths: "<t>/dir" becomes the fixture path
// followed by "/dir". An empty text stays empty, and an empty location means the drive list.
QString MainWindowTest::expand(QString text) const
{
    text.replace(QStringLiteral("<t>"), fixture.path());
    text.replace(QStringLiteral("<home>"), QDir::homePath());
    return text;
}

void MainWindowTest::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Comes before the window starts, so that the run begins with known settings.
    writeDefaultSettings();
    // closeEndsAdministrator() closes the window and shows it again. With the default setting,
    // closing the last window would ask the application to quit in the middle of the run.
    QApplication::setQuitOnLastWindowClosed(false);
    // From here on, files the window hands to the desktop are only recorded in urlSpy.
    // cleanupTestCase() takes the handler away again.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &urlSpy, "open");
    QVERIFY(fixture.isValid());

    // "a\\b" is a single folder whose name holds one backslash, which is an ordinary character in
    // a name here. Parents such as "dir" and "acts" come into being along with their subfolders.
    for (const char *folder :
         {"start", "dir/sub", "acts/sub", "hidden", "D", "big", "a\\b",
          "\u043f\u0430\u043f\u043a\u0430 \u0441 \u043f\u0440\u043e\u0431\u0435\u043b\u043e\u043c"})
        QVERIFY(QDir().mkpath(t(QString::fromUtf8(folder))));
    filetree::writeFile(t("dir/inner.txt"), "inner\n");
    filetree::writeFile(t("readme.txt"), "read me\n");
    filetree::writeFile(t("a\\b/inside.txt"), "inside\n");
    filetree::writeFile(t("hidden/visible.txt"), "seen\n");
    // The leading dot is what makes this file hidden. "hidden" therefore lists one row or two,
    // depending on the ListHiddenItems setting.
    filetree::writeFile(t("hidden/.dot"), "unseen\n");
    for (const char *file : {"acts/f1.txt", "acts/f2.txt", "acts/inzip.txt"})
        filetree::writeFile(t(QLatin1String(file)), "data\n");
    // 7z runs inside "acts" and gets a bare file name, so the archive holds "inzip.txt" with no
    // folder in front. releaseAroundExtraction() counts on finding it directly in the destination.
    QCOMPARE(programrun::runTool(QStringLiteral("7z"),
                                 {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-bso0"),
                                  QStringLiteral("a.zip"), QStringLiteral("inzip.txt")},
                                 t("acts")),
             0);
    // Leaves the only copy inside a.zip.
    QVERIFY(QFile::remove(t("acts/inzip.txt")));
    // The pipe and the redirection need a shell.
    QCOMPARE(programrun::runTool(QStringLiteral("sh"),
                                 {QStringLiteral("-c"), QStringLiteral("echo gz | gzip > x.txt.gz")},
                                 t("acts")),
             0);
    // Fixed noise, equal in every run: the formula gives 13, 151, 38 and so on. The first byte is
    // not the "7" that starts a real 7z file, so the two files are archives by name only.
    QByteArray noise(4096, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    filetree::writeFile(t("bad.7z"), noise);
    filetree::writeFile(t("acts/bad.7z"), noise);
    // Opening a FIFO for reading blocks until somebody writes to it. Code that looked inside this
    // "archive" would hang the run instead of failing quietly.
    QCOMPARE(::mkfifo(QFile::encodeName(t("acts/p.zip")).constData(), 0600), 0);
    // A link whose target is a real folder. Going to it must end at the target's path.
    QVERIFY(QFile::link(t("dir"), t("ln")));
    // t() already starts with a slash, so the stored target starts with two. The window must still
    // show the path with one.
    QVERIFY(QFile::link(QLatin1Char('/') + t("dir"), t("ln2")));
    // Nothing ever creates the target, so the link exists while the file behind it does not.
    QVERIFY(QFile::link(t("nothing"), t("dangling")));
    // Enough rows for resetFileTrees() to scroll down to position 300. The files are empty because
    // only their number matters.
    for (int i = 1; i <= 500; ++i)
        filetree::writeFile(t(QStringLiteral("big/file%1").arg(i)), QByteArray());
    // The home folder's name in another case, and a known folder of the profile.
    QVERIFY(QDir().mkpath(QFileInfo(QDir::homePath()).path() + QStringLiteral("/USER")));
    // Pictures gets exactly two entries, this folder and a.png. knownFolderUsesProxy() counts
    // them.
    QVERIFY(QDir().mkpath(QDir::homePath() + QStringLiteral("/Pictures/Screenshots")));
    filetree::writeFile(QDir::homePath() + QStringLiteral("/Pictures/a.png"), "png");

    // A running stand-in for the administrator program: the window's start ends it.
    QProcess standIn;
    // Sleeps far longer than the check takes, so the process cannot end by itself first.
    standIn.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    QVERIFY(standIn.waitForStarted());
    adoptAdministratorHelper(standIn.processId());
    // The folder passed in is where panel 0 opens, as the wait for readme.txt below confirms.
    QVERIFY(MainWindow::instance()->init(t()));
    // Zero stands for no helper: after its start the window must no longer hold the process
    // adopted above.
    QCOMPARE(administratorHelperPid(), qint64(0));
    // Whatever state the process is in by now, kill() and the wait make sure it has ended before
    // the QProcess object is destroyed.
    standIn.kill();
    standIn.waitForFinished();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    // The listing fills in after the window is shown. No test starts before the first rows are
    // there.
    QTRY_VERIFY(rowOf(0, QStringLiteral("readme.txt")).isValid());

    // The two "ToCurrentArchive" actions are listed although no row of actionStates_data() enables
    // them, so they are checked to stay disabled everywhere.
    allActions = QStringList{"actAddToArchive",
                             "tbAddToArchive",
                             "actExtract",
                             "tbExtract",
                             "actExtractHere_2",
                             "actCreateDir",
                             "tbCreateDir",
                             "addFilesToCurrentArchive",
                             "addFolderToCurrentArchive",
                             "actCopy",
                             "tbCopy",
                             "actMove",
                             "tbMove",
                             "actRename",
                             "tbRename",
                             "actDelete",
                             "tbDelete"};
}

// Also runs when only some of the tests were chosen. In that case windowDeleted() may not have run
// and the window is still there to delete.
void MainWindowTest::cleanupTestCase()
{
    if (MainWindow::exists())
        delete MainWindow::instance();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void MainWindowTest::init()
{
    // Drops the fake clock of tickRecordsLeftButton(), also when that test stopped at a failed
    // check before its own reset.
    setClockMs({});
    urlSpy.urls.clear();
    if (MainWindow::exists()) {
        window()->setCurrentPanel(0);
        // Some rows, such as those of targetDirectory(), end with a single panel. The folders of
        // the panels are not reset, so a test must go to its own.
        setDualPanel(true);
    }
}

QModelIndex MainWindowTest::rowOf(int panel, const QString &name) const
{
    return panelrows::rowOf(window()->view(panel), name);
}

QStringList MainWindowTest::rowNames(int panel) const
{
    return panelrows::rowNamesOf(window()->view(panel));
}

// The location has changed when this returns and can be checked at once, but the rows may still be
// loading. Tests that need a row wait for it with QTRY. An empty path leads to the drive list.
void MainWindowTest::go(int panel, const QString &path)
{
    window()->goToPath(path, panel);
}

// Selects the rows in the order the names are given. selectedPathsKeepOrder() depends on this.
void MainWindowTest::select(int panel, const QStringList &names)
{
    panelrows::selectRows(window()->view(panel), names);
}

// Plays a double click with real mouse events on the row. The row must be in the current folder,
// and the helper waits until it has been listed.
void MainWindowTest::doubleClick(int panel, const QString &name)
{
    QTRY_VERIFY2(rowOf(panel, name).isValid(), qPrintable(name));
    FileTreeView *view = window()->view(panel);
    // Looked up again after the wait, since the row may have appeared only then.
    const QModelIndex index = rowOf(panel, name);
    // A row outside the visible part has its rectangle outside the viewport, and the click would
    // miss it.
    view->scrollTo(index);
    // The point is computed once. After the double click the view may show another folder, and the
    // index would no longer mean this row.
    const QPoint point = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, point);
}

// Compares everything that must agree on where a panel is. An empty location is the drive list.
// The comparisons do not wait, so the window must have settled before it returns from the
// navigation. A failed check leaves only this helper, and the calling test then continues, already
// marked as failed.
void MainWindowTest::checkPanel(int panel, const QString &location, Kind kind)
{
    MainWindow *w = window();
    FileTreeView *view = w->view(panel);
    FileSystemModel *model = w->fileModel(panel);
    if (kind == Proxy) {
        // The cast gives both sides of the comparison the same type.
        QCOMPARE(view->model(), static_cast<QAbstractItemModel *>(w->proxyModel(panel)));
        // The root index belongs to the proxy and could never equal an index of the file system
        // model, so it is mapped back first.
        QCOMPARE(w->proxyModel(panel)->mapToSource(view->rootIndex()), model->index(location));
    } else {
        QCOMPARE(view->model(), static_cast<QAbstractItemModel *>(model));
        QCOMPARE(view->rootIndex(), model->index(location));
    }
    QCOMPARE(model->currentRootPath(), location);
    auto *bar =
        w->findChild<AddressBar *>(panel == 0 ? QStringLiteral("addressBar") : QStringLiteral("addressBar1"));
    QCOMPARE(bar->text(), location);
    // Each panel has a key of its own, "Path/0" and "Path/1", and every move must be saved at
    // once.
    QCOMPARE(readSetting(QStringLiteral("Path/%1").arg(panel)).toString(), location);
    auto *up =
        w->findChild<QPushButton *>(panel == 0 ? QStringLiteral("pbGoBack") : QStringLiteral("pbGoBack2"));
    auto *home =
        w->findChild<QPushButton *>(panel == 0 ? QStringLiteral("pbGoHome") : QStringLiteral("pbGoHome2"));
    // Only the drive list has nothing above it. At "/" the button stays enabled, because the drive
    // list lies one step up.
    QCOMPARE(up->isEnabled(), !location.isEmpty());
    QCOMPARE(home->isEnabled(), location != QDir::homePath());
}

// Triggers the action only when its state differs, since a trigger flips it. It does not use
// setChecked(), which emits no triggered signal and so would not act like the menu command.
void MainWindowTest::setDualPanel(bool on)
{
    auto *action = window()->findChild<QAction *>(QStringLiteral("actDualPanel"));
    if (action->isChecked() != on)
        action->trigger();
}

// Runs as the first test, while the window still has the size and title it started with.
void MainWindowTest::windowForm()
{
    MainWindow *w = window();
    QCOMPARE(w->objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Tomlivar"));
    QCOMPARE(w->size(), QSize(908, 624));
    QCOMPARE(w->minimumSize(), QSize(400, 400));
    // This is Qt's own default maximum for a widget, so the window has no upper limit.
    QCOMPARE(w->maximumSize(), QSize(16777215, 16777215));
    QVERIFY(!w->documentMode());
    QVERIFY(!w->windowIcon().isNull());
    // Icons cannot be compared directly, so both are drawn at 32 pixels and the images compared.
    QCOMPARE(w->windowIcon().pixmap(32).toImage(),
             QIcon(QStringLiteral(":ico/Tomlivar.ico")).pixmap(32).toImage());
    QVERIFY(!w->centralWidget()->acceptDrops());
    QCOMPARE(w->centralWidget()->objectName(), QStringLiteral("centralWidget"));
    // The window itself takes drops. The central widget must not, or it would catch them before
    // the window does.
    QVERIFY(w->acceptDrops());
    QVERIFY(w->findChild<QWidget *>(QStringLiteral("secondPanel")));
    QVERIFY(w->statusBar()->currentMessage().isEmpty());
}

void MainWindowTest::actions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<QString>("toolTip");
    // A null tool tip means that the action sets none and the test does not look at it. The tool
    // bar's actions have no text, so their tool tip is the only wording they carry.
    const struct
    {
        const char *name;
        const char *text;
        bool checkable;
        const char *toolTip;
    } rows[] = {
        {"actAddToArchive", "Add to archive...", false, "Add to archive..."},
        {"actExtract", "Extract the archive...", false, nullptr},
        {"actExtractHere_2", "Extract here", false, nullptr},
        {"actCreateDir", "Create directory", false, nullptr},
        {"addFilesToCurrentArchive", "Add file(s)...", false, nullptr},
        {"addFolderToCurrentArchive", "Add Directory...", false, nullptr},
        {"actCopy", "Copy...", false, nullptr},
        {"actMove", "Move...", false, nullptr},
        {"actRename", "Rename", false, nullptr},
        {"actDelete", "Delete", false, nullptr},
        {"actClose", "Exit", false, nullptr},
        {"actViewPath", "Path", true, nullptr},
        {"actViewUp", "Up button", true, nullptr},
        {"actViewToolbar", "Toolbar", true, nullptr},
        {"actDualPanel", "Two-panel view", true, nullptr},
        {"actSettings", "Settings", false, nullptr},
        {"actAbout", "About", false, nullptr},
        {"tbAddToArchive", "", false, "Add to archive..."},
        {"tbExtract", "", false, "Extract the archive..."},
        {"tbCreateDir", "", false, "Create directory"},
        {"tbCopy", "", false, "Copy..."},
        {"tbMove", "", false, "Move..."},
        {"tbRename", "", false, "Rename"},
        {"tbDelete", "", false, "Delete"},
    };
    // A null pointer becomes an empty string, which the test reads as "do not compare".
    for (const auto &row : rows)
        QTest::newRow(row.name) << QString::fromLatin1(row.text) << row.checkable
                                << (row.toolTip ? QString::fromLatin1(row.toolTip) : QString());
}

void MainWindowTest::actions()
{
    QFETCH(QString, text);
    QFETCH(bool, checkable);
    QFETCH(QString, toolTip);
    // The row's tag is the object name of the action.
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    // Finds every action of that name to prove there is just one. The other tests use findChild(),
    // which would silently take the first of several.
    const QList<QAction *> found = window()->findChildren<QAction *>(name);
    QCOMPARE(found.size(), 1);
    QAction *action = found.first();
    QCOMPARE(action->text(), text);
    QCOMPARE(action->isCheckable(), checkable);
    QVERIFY(action->shortcut().isEmpty());
    QVERIFY(action->shortcuts().isEmpty());
    // Qt makes up a missing tool tip from the text and strips the dots: "Add to archive..." would
    // give "Add to archive". A match with the dots shows that the tool tip was set on purpose.
    if (!toolTip.isEmpty())
        QCOMPARE(action->toolTip(), toolTip);
    // Qt derives a missing icon text in the same way, without the dots, so equality here also
    // means it was set explicitly.
    if (name == QLatin1String("actAddToArchive"))
        QCOMPARE(action->iconText(), text);
    // With no text, a missing icon would leave an empty button on the tool bar.
    if (name.startsWith(QLatin1String("tb")))
        QVERIFY(!action->icon().isNull());
}

void MainWindowTest::menus()
{
    QMenuBar *bar = window()->menuBar();
    QCOMPARE(bar->objectName(), QStringLiteral("menuBar"));
    QStringList titles;
    QStringList names;
    for (QAction *action : bar->actions()) {
        titles << action->text();
        names << action->menu()->objectName();
    }
    QCOMPARE(titles, (QStringList{"F&ile", "View", "S&ettings", "H&elp"}));
    QCOMPARE(names, (QStringList{"menu", "menu_4", "mnSettings", "menu_3"}));

    // Gives the entries of a menu in the order shown, with "|" for a separator, so one comparison
    // covers names, order and grouping.
    auto entries = [](const QString &menuName) {
        QStringList list;
        for (QAction *action : MainWindow::instance()->findChild<QMenu *>(menuName)->actions())
            list << (action->isSeparator() ? QStringLiteral("|") : action->objectName());
        return list;
    };
    // These are object names and not texts, so the check does not depend on the language.
    QCOMPARE(entries(QStringLiteral("menu")),
             (QStringList{"actAddToArchive", "actExtract", "actExtractHere_2", "|", "actCreateDir",
                          "addFilesToCurrentArchive", "addFolderToCurrentArchive", "actCopy", "actMove",
                          "actRename", "actDelete", "|", "actClose"}));
    QCOMPARE(entries(QStringLiteral("menu_4")),
             (QStringList{"actViewPath", "actViewUp", "actViewToolbar", "actDualPanel"}));
    QCOMPARE(entries(QStringLiteral("mnSettings")), QStringList{"actSettings"});
    QCOMPARE(entries(QStringLiteral("menu_3")), QStringList{"actAbout"});
}

void MainWindowTest::toolBar()
{
    auto *bar = window()->findChild<QToolBar *>(QStringLiteral("toolBar"));
    QVERIFY(bar);
    QStringList list;
    for (QAction *action : bar->actions()) {
        list << (action->isSeparator() ? QStringLiteral("|") : action->objectName());
        QVERIFY(action->text().isEmpty());
    }
    QCOMPARE(list, (QStringList{"tbAddToArchive", "tbExtract", "|", "tbCreateDir", "tbCopy", "tbMove",
                                "tbRename", "tbDelete"}));
    // Equals the size of the tool bar's pictures, so they are drawn unscaled.
    QCOMPARE(bar->iconSize(), QSize(32, 32));
    QVERIFY(!bar->isMovable());
    QVERIFY(!bar->isFloatable());
    QCOMPARE(window()->toolBarArea(bar), Qt::TopToolBarArea);
    QCOMPARE(bar->windowTitle(), QStringLiteral("toolBar"));
    QVERIFY(bar->statusTip().isEmpty());
    QVERIFY(bar->whatsThis().isEmpty());
    // A right click on the tool bar opens no menu, neither its own nor the window's.
    QCOMPARE(bar->contextMenuPolicy(), Qt::PreventContextMenu);
    // The event is sent straight to the bar. The pending events are then processed so that a menu
    // opened with a delay would be noticed too.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(300, 10), bar->mapToGlobal(QPoint(300, 10)));
    QCoreApplication::sendEvent(bar, &event);
    QCoreApplication::processEvents();
    QVERIFY(!QApplication::activePopupWidget());
}

void MainWindowTest::viewSettings()
{
    for (int panel = 0; panel < 2; ++panel) {
        FileTreeView *view = window()->view(panel);
        QCOMPARE(view->objectName(),
                 panel == 0 ? QStringLiteral("fileTreeView") : QStringLiteral("fileTreeView2"));
        QCOMPARE(view->editTriggers(), QAbstractItemView::EditTriggers(QAbstractItemView::EditKeyPressed));
        QCOMPARE(view->dragDropMode(), QAbstractItemView::DragDrop);
        QVERIFY(view->dragDropOverwriteMode());
        QCOMPARE(view->defaultDropAction(), Qt::MoveAction);
        QVERIFY(view->dragEnabled());
        QVERIFY(view->acceptDrops());
        QVERIFY(view->showDropIndicator());
        QCOMPARE(view->selectionMode(), QAbstractItemView::ExtendedSelection);
        // The panel is a flat list: no branches are drawn and nothing unfolds in place, so folders
        // are entered by navigation alone.
        QVERIFY(!view->rootIsDecorated());
        QVERIFY(!view->itemsExpandable());
        QVERIFY(view->isSortingEnabled());
        QCOMPARE(view->header()->sortIndicatorSection(), 0);
        QCOMPARE(view->header()->sortIndicatorOrder(), Qt::AscendingOrder);
        QVERIFY(view->allColumnsShowFocus());
        QCOMPARE(view->header()->defaultSectionSize(), 300);
        QVERIFY(view->uniformRowHeights());
        QCOMPARE(view->contextMenuPolicy(), Qt::CustomContextMenu);
        QVERIFY(view->isColumnHidden(2));
        QVERIFY(!view->isColumnHidden(1));
        // The view must know its own panel number, because it sends that number along when it
        // reports a press or release.
        QCOMPARE(view->index(), panel);
    }
}

void MainWindowTest::icons_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<int>("size");
    // The tool bar's pictures at 32 pixels. The loop after it lists the panel buttons' pictures at
    // 16.
    for (const char *name : {"Add", "Extract", "Folder", "Copy", "Move", "Rename", "Delete"})
        QTest::newRow(name) << QStringLiteral(":ico/%1.png").arg(QLatin1String(name)) << 32;
    for (const char *name : {"GoUp", "GoHome"})
        QTest::newRow(name) << QStringLiteral(":ico/%1.png").arg(QLatin1String(name)) << 16;
}

void MainWindowTest::icons()
{
    QFETCH(QString, resource);
    QFETCH(int, size);
    const QPixmap pixmap(resource);
    // A pixmap is null when the resource is missing or cannot be read.
    QVERIFY(!pixmap.isNull());
    QCOMPARE(pixmap.size(), QSize(size, size));
    // Only the rows for the panel buttons come in here. Both of them check all four buttons.
    if (size == 16) {
        // The panel buttons show them at their own size.
        for (const char *name : {"pbGoBack", "pbGoBack2", "pbGoHome", "pbGoHome2"}) {
            auto *button = window()->findChild<QPushButton *>(QLatin1String(name));
            QCOMPARE(button->iconSize(), QSize(16, 16));
            QVERIFY(!button->icon().isNull());
            QVERIFY(button->isFlat());
            QVERIFY(button->text().isEmpty());
        }
    }
}

void MainWindowTest::viewOptions_data()
{
    QTest::addColumn<bool>("dual");
    QTest::addColumn<bool>("up");
    QTest::addColumn<bool>("path");
    QTest::addColumn<bool>("toolbar");
    // The columns are dual panel, up buttons, address bars and tool bar, in the order in which
    // viewOptions() fetches them.
    QTest::newRow("all on") << true << true << true << true;
    QTest::newRow("all off") << false << false << false << false;
    QTest::newRow("one panel") << false << true << true << true;
    QTest::newRow("no up buttons") << true << false << true << true;
    QTest::newRow("no paths") << true << true << false << true;
    QTest::newRow("no tool bar") << true << true << true << false;
    QTest::newRow("one panel, only the tool bar") << false << false << false << true;
}

void MainWindowTest::viewOptions()
{
    QFETCH(bool, dual);
    QFETCH(bool, up);
    QFETCH(bool, path);
    QFETCH(bool, toolbar);
    MainWindow *w = window();
    // Ties each setting to its action, so that writing, checking and comparing run over one list.
    const struct
    {
        const char *key;
        const char *action;
        bool value;
    } options[] = {{"DualPanel", "actDualPanel", dual},
                   {"ViewUp", "actViewUp", up},
                   {"ViewPath", "actViewPath", path},
                   {"ViewToolbar", "actViewToolbar", toolbar}};
    // As start-up does: the settings check the actions, and the window follows them.
    for (const auto &option : options)
        writeBoolSetting(QLatin1String(option.key), option.value);
    for (const auto &option : options)
        w->findChild<QAction *>(QLatin1String(option.action))
            ->setChecked(readBoolSetting(QLatin1String(option.key)));
    // setChecked() emits no triggered signal, so the window has to be told to follow the new
    // states. invokeMethod() returns false if there is no slot of this name.
    QVERIFY(QMetaObject::invokeMethod(w, "refreshPanelItemsVisibility"));

    // isVisible() is true only when the parents are visible as well. That is why the parts of the
    // second panel are expected as "dual && up" and "dual && path".
    auto visible = [w](const char *name) {
        return w->findChild<QWidget *>(QLatin1String(name))->isVisible();
    };
    QCOMPARE(visible("secondPanel"), dual);
    QCOMPARE(visible("pbGoBack"), up);
    QCOMPARE(visible("pbGoBack2"), dual && up);
    QCOMPARE(visible("addressBar"), path);
    QCOMPARE(visible("addressBar1"), dual && path);
    QCOMPARE(visible("toolBar"), toolbar);
    // The home button of the first panel belongs to no option and must survive even the row that
    // turns everything off.
    QVERIFY(visible("pbGoHome"));
    QCOMPARE(visible("pbGoHome2"), dual);
    QCOMPARE(w->isDualPanel(), dual);
    // Applying the options must not change what is stored.
    for (const auto &option : options)
        QCOMPARE(readBoolSetting(QLatin1String(option.key)), option.value);

    // Turns everything on again for the tests that follow. init() would bring back only the second
    // panel.
    for (const auto &option : options)
        w->findChild<QAction *>(QLatin1String(option.action))->setChecked(true);
    w->refreshPanelItemsVisibility();
}

void MainWindowTest::viewOptionsWriteAllFour_data()
{
    QTest::addColumn<QString>("toggled");
    for (const char *action : {"actDualPanel", "actViewUp", "actViewPath", "actViewToolbar"})
        QTest::newRow(action) << QString::fromLatin1(action);
}

void MainWindowTest::viewOptionsWriteAllFour()
{
    QFETCH(QString, toggled);
    MainWindow *w = window();
    const QStringList keys{"DualPanel", "ViewUp", "ViewPath", "ViewToolbar"};
    const QStringList actionNames{"actDualPanel", "actViewUp", "actViewPath", "actViewToolbar"};
    // Two rounds: the first turns the option off, the second turns it on again, so the window ends
    // as it began.
    for (int round = 0; round < 2; ++round) {
        // Stale values everywhere: each toggle writes every one of them.
        for (int i = 0; i < keys.size(); ++i)
            writeBoolSetting(keys.at(i), !w->findChild<QAction *>(actionNames.at(i))->isChecked());
        w->findChild<QAction *>(toggled)->trigger();
        for (int i = 0; i < keys.size(); ++i)
            QCOMPARE(readBoolSetting(keys.at(i)), w->findChild<QAction *>(actionNames.at(i))->isChecked());
    }
    QVERIFY(w->findChild<QAction *>(toggled)->isChecked());
}

void MainWindowTest::secondUpButtonOnlyWithTwoPanels()
{
    MainWindow *w = window();
    auto *upAction = w->findChild<QAction *>(QStringLiteral("actViewUp"));
    auto *secondUp = w->findChild<QPushButton *>(QStringLiteral("pbGoBack2"));
    // The steps below count on the option being on at the start.
    QVERIFY(upAction->isChecked());
    setDualPanel(false);
    upAction->trigger();
    // One panel: the hidden panel's button keeps what it had.
    QVERIFY(!w->findChild<QPushButton *>(QStringLiteral("pbGoBack"))->isVisible());
    // isHidden() tells whether the button itself was hidden, whatever its parents do. isVisible()
    // would be false here simply because the panel is hidden.
    QVERIFY(!secondUp->isHidden());
    setDualPanel(true);
    // The option is still off, so the returning panel must catch up and hide its button.
    QVERIFY(!secondUp->isVisible());
    upAction->trigger();
    QVERIFY(secondUp->isVisible());
}

void MainWindowTest::dualPanelToggleKeepsPlace()
{
    // Panel 1 is given a place different from its usual ones, so that a reset to some default
    // would be seen.
    go(1, t("dir"));
    setDualPanel(false);
    QVERIFY(!readBoolSetting(QStringLiteral("DualPanel")));
    QVERIFY(!window()->findChild<QWidget *>(QStringLiteral("secondPanel"))->isVisible());
    setDualPanel(true);
    QVERIFY(readBoolSetting(QStringLiteral("DualPanel")));
    QVERIFY(window()->view(1)->isVisible());
    checkPanel(1, t("dir"), Folder);
    // Showing the second panel again must not make it the current one.
    QCOMPARE(window()->currentPanelIndex(), 0);
}

void MainWindowTest::actionStates_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("selection");
    // The enabled actions; all others are disabled.
    QTest::addColumn<QStringList>("enabled");

    const QStringList add{"actAddToArchive", "tbAddToArchive"};
    const QStringList extract{"actExtract", "tbExtract", "actExtractHere_2"};
    const QStringList create{"actCreateDir", "tbCreateDir"};
    const QStringList copyMove{"actCopy", "tbCopy", "actMove", "tbMove"};
    const QStringList rename{"actRename", "tbRename"};
    const QStringList remove{"actDelete", "tbDelete"};
    // Everything a single selected item allows, whether file or folder. Extraction is added only
    // for the rows with an archive.
    const QStringList one = add + create + copyMove + rename + remove;
    QTest::newRow("nothing selected") << "<t>/acts" << QStringList() << create;
    QTest::newRow("one file") << "<t>/acts" << QStringList{"f1.txt"} << one;
    // Renaming needs exactly one item, so it drops out while the rest stays.
    QTest::newRow("two files") << "<t>/acts" << QStringList{"f1.txt", "f2.txt"}
                               << add + create + copyMove + remove;
    QTest::newRow("one folder") << "<t>/acts" << QStringList{"sub"} << one;
    QTest::newRow("a.zip alone") << "<t>/acts" << QStringList{"a.zip"} << one + extract;
    QTest::newRow("x.txt.gz alone") << "<t>/acts" << QStringList{"x.txt.gz"} << one + extract;
    // Detected by its suffix, so it counts as an archive.
    QTest::newRow("bad.7z alone") << "<t>/acts" << QStringList{"bad.7z"} << one + extract;
    // A FIFO named like an archive is never opened to look.
    QTest::newRow("FIFO p.zip alone") << "<t>/acts" << QStringList{"p.zip"} << one;
    // Extraction needs the archive to be the only selected item.
    QTest::newRow("a.zip and a file")
        << "<t>/acts" << QStringList{"a.zip", "f1.txt"} << add + create + copyMove + remove;
    QTest::newRow("drive list, nothing selected") << "" << QStringList() << QStringList();
    // Only packing and copying come on; everything else stays as in the row before.
    QTest::newRow("drive list, / selected")
        << "" << QStringList{"/"} << QStringList{"actAddToArchive", "tbAddToArchive", "actCopy", "tbCopy"};
}

void MainWindowTest::actionStates()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, selection);
    QFETCH(QStringList, enabled);
    go(0, expand(folder));
    // Waits for the listing, as the rows must exist before they can be selected. The drive list
    // holds no such file, so it is not waited for.
    if (!folder.isEmpty())
        QTRY_VERIFY(rowOf(0, QStringLiteral("x.txt.gz")).isValid());
    QCOMPARE(window()->currentPanelIndex(), 0);
    select(0, selection);
    for (const QString &name : allActions) {
        QAction *action = window()->findChild<QAction *>(name);
        QVERIFY2(action, qPrintable(name));
        // Puts the action's name into the message, since a bare comparison of two booleans would
        // not tell which action failed.
        QVERIFY2(action->isEnabled() == enabled.contains(name), qPrintable(name));
    }
}

void MainWindowTest::busyStateSwallowsInput_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("passesWhileBusy");
    QTest::newRow("press") << int(QEvent::MouseButtonPress) << false;
    QTest::newRow("release") << int(QEvent::MouseButtonRelease) << false;
    QTest::newRow("double click") << int(QEvent::MouseButtonDblClick) << false;
    QTest::newRow("key press") << int(QEvent::KeyPress) << false;
    QTest::newRow("key release") << int(QEvent::KeyRelease) << false;
    // Moves are the one kind let through while busy, so the test does not simply expect silence.
    QTest::newRow("move") << int(QEvent::MouseMove) << true;
}

void MainWindowTest::busyStateSwallowsInput()
{
    QFETCH(int, type);
    QFETCH(bool, passesWhileBusy);
    // A window of its own, unrelated to the main window, which shows that the busy state covers
    // the whole application.
    EventRecorder recorder;
    // Qt discards moves with no button held for a widget that does not track the mouse. Without
    // this line the move row would count nothing even when not busy.
    recorder.setMouseTracking(true);
    recorder.resize(100, 100);
    recorder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&recorder));
    // Builds the same event anew for both calls, so the busy state is the only difference between
    // them.
    auto send = [&] {
        const auto eventType = QEvent::Type(type);
        if (eventType == QEvent::KeyPress || eventType == QEvent::KeyRelease) {
            QKeyEvent event(eventType, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QCoreApplication::sendEvent(&recorder, &event);
        } else {
            const Qt::MouseButton button = eventType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
            // The button argument names what changed, and the buttons after it are those still
            // held once the event has happened. For a release that set is therefore empty.
            QMouseEvent event(eventType, QPointF(10, 10), recorder.mapToGlobal(QPoint(10, 10)), button,
                              eventType == QEvent::MouseButtonRelease ? Qt::NoButton
                                                                      : Qt::MouseButtons(button),
                              Qt::NoModifier);
            QCoreApplication::sendEvent(&recorder, &event);
        }
    };

    // Two beginnings on purpose, for the single end further down.
    beginBusy();
    beginBusy();
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    send();
    QCOMPARE(recorder.types.count(QEvent::Type(type)), passesWhileBusy ? 1 : 0);
    // One end for any number of beginnings.
    endBusy();
    QVERIFY(!QApplication::overrideCursor());
    send();
    // The list keeps growing: a swallowed kind goes from 0 to 1, a move from 1 to 2.
    QCOMPARE(recorder.types.count(QEvent::Type(type)), passesWhileBusy ? 2 : 1);
}

// The same rule seen from a widget's side: neither a click nor the space bar may press a button
// while busy.
void MainWindowTest::busyStateClicks()
{
    QPushButton button(QStringLiteral("press me"));
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QSignalSpy clicked(&button, &QPushButton::clicked);
    beginBusy();
    beginBusy();
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::keyClick(&button, Qt::Key_Space);
    QCOMPARE(clicked.count(), 0);
    endBusy();
    // Proves that the button does react to this very click, so the zero above was due to the busy
    // state.
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
}

void MainWindowTest::busyStateOfTheWindow()
{
    BusyState *state = BusyState::installed();
    // The window is itself the installed busy state. It is converted to that base before
    // comparing, as the address of a base part can differ from that of the whole object.
    QCOMPARE(state, static_cast<BusyState *>(window()));
    QVERIFY(state->exists());
    state->beginBusy();
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    state->endBusy();
    QVERIFY(!QApplication::overrideCursor());
}

namespace {

// One action with the wording it has in the source language. An empty text marks an action of the
// tool bar, which has only a tool tip.
struct WindowText
{
    const char *name;
    const char *text;
    // Only where the action has a tool tip of its own.
    const char *toolTip;
};

// The texts also serve as keys for the translation, so they must match the source texts letter for
// letter. A text that is not found comes back untranslated.
const WindowText windowTextTable[] = {
    {"actAddToArchive", "Add to archive...", "Add to archive..."},
    {"actExtract", "Extract the archive...", nullptr},
    {"actExtractHere_2", "Extract here", nullptr},
    {"actCreateDir", "Create directory", nullptr},
    {"addFilesToCurrentArchive", "Add file(s)...", nullptr},
    {"addFolderToCurrentArchive", "Add Directory...", nullptr},
    {"actCopy", "Copy...", nullptr},
    {"actMove", "Move...", nullptr},
    {"actRename", "Rename", nullptr},
    {"actDelete", "Delete", nullptr},
    {"actClose", "Exit", nullptr},
    {"actViewPath", "Path", nullptr},
    {"actViewUp", "Up button", nullptr},
    {"actViewToolbar", "Toolbar", nullptr},
    {"actDualPanel", "Two-panel view", nullptr},
    {"actSettings", "Settings", nullptr},
    {"actAbout", "About", nullptr},
    {"tbAddToArchive", "", "Add to archive..."},
    {"tbExtract", "", "Extract the archive..."},
    {"tbCreateDir", "", "Create directory"},
    {"tbCopy", "", "Copy..."},
    {"tbMove", "", "Move..."},
    {"tbRename", "", "Rename"},
    {"tbDelete", "", "Delete"},
};

// The texts of the menus, the actions and the tool tips as the window shows them.
QStringList windowTexts()
{
    // Builds the list as title, menu titles, then one "text|tool tip" entry per action, such as
    // "Copy...|" for the menu and "|Copy..." for the tool bar. translatedTexts() has to keep the
    // same order and form.
    MainWindow *w = MainWindow::instance();
    QStringList texts{w->windowTitle()};
    for (QAction *action : w->menuBar()->actions())
        texts << action->text();
    for (const WindowText &entry : windowTextTable) {
        QAction *action = w->findChild<QAction *>(QLatin1String(entry.name));
        // The tool tip is included only where the action has its own, because Qt derives the
        // others from the text.
        texts << action->text() + QLatin1Char('|') + (entry.toolTip ? action->toolTip() : QString());
    }
    return texts;
}

// The same texts as the translation in use gives them.
QStringList translatedTexts()
{
    // The context must be the one under which the window's texts are translated, otherwise the
    // lookup finds nothing.
    auto tr = [](const char *text) { return QCoreApplication::translate("MainWindow", text); };
    QStringList texts{tr("Tomlivar"), tr("F&ile"), tr("View"), tr("S&ettings"), tr("H&elp")};
    // Empty texts are kept empty and never looked up.
    for (const WindowText &entry : windowTextTable)
        texts << (*entry.text ? tr(entry.text) : QString()) + QLatin1Char('|') +
                     (entry.toolTip ? tr(entry.toolTip) : QString());
    return texts;
}

} // namespace

void MainWindowTest::language()
{
    // The reference both for proving that the texts changed and for the return at the end.
    const QStringList english = windowTexts();
    loadTranslation(96);
    // The change of language reaches the window through the event loop, so the comparison is
    // repeated until it fits.
    QTRY_COMPARE(windowTexts(), translatedTexts());
    // If the translation had failed to load, both lists would be in English and still be equal.
    // This check and the literal menu title below rule that out.
    QVERIFY(windowTexts() != english);
    QCOMPARE(window()->menuBar()->actions().first()->text(), QString::fromUtf8("&\u0424\u0430\u0439\u043b"));
    loadTranslation(31);
    QTRY_COMPARE(windowTexts(), english);
    QCOMPARE(window()->menuBar()->actions().first()->text(), QStringLiteral("F&ile"));
}

void MainWindowTest::localeChange()
{
    if (!russian())
        QSKIP("the system language is not Russian here");
    loadTranslation(31);
    // Starts from English, so that the event has something to change.
    QTRY_COMPARE(window()->menuBar()->actions().first()->text(), QStringLiteral("F&ile"));
    const QStringList english = windowTexts();
    QEvent change(QEvent::LocaleChange);
    // Only the window gets the event, and it must load the language of the system by itself.
    QCoreApplication::sendEvent(window(), &change);
    QTRY_COMPARE(windowTexts(), translatedTexts());
    QVERIFY(windowTexts() != english);
    // Later tests compare English texts, such as the title "Error" in navigation(), so English has
    // to come back.
    loadTranslation(31);
    QTRY_COMPARE(windowTexts(), english);
}

void MainWindowTest::closeEndsAdministrator()
{
    QProcess standIn;
    // Again a plain process in the place of the helper, as at the start of the run. This time
    // closing the window must let go of it.
    standIn.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    QVERIFY(standIn.waitForStarted());
    adoptAdministratorHelper(standIn.processId());
    QCOMPARE(administratorHelperPid(), standIn.processId());
    QVERIFY(window()->close());
    QCOMPARE(administratorHelperPid(), qint64(0));
    standIn.kill();
    standIn.waitForFinished();
    // Later tests click into this window, so it has to be on screen again.
    window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
}

void MainWindowTest::tickRecordsLeftButton()
{
    const qint64 moment = 1700000000123;
    // The clock is frozen, so the recorded time can be compared exactly instead of within some
    // tolerance.
    setClockMs([moment] { return moment; });
    // Clears an earlier press, which could otherwise be taken for this one.
    setLastLeftButtonDownTime(0);
    // The press goes to the native window handle and not to a widget, so it passes through Qt's
    // whole input path as a real one would.
    QWindow *handle = window()->windowHandle();
    // Five pixels above the lower edge, so that the press lands below the panels and changes
    // nothing in them.
    const QPoint point(450, window()->height() - 5);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, point);
    // The press is recorded with some delay, so the button stays down until the time shows up.
    QTRY_COMPARE(lastLeftButtonDownTime(), moment);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, point);
    isLeftButtonPressed();
    setClockMs({});
}

// The Settings command runs the real dialog: "List hidden items" ticked, then "Close".
void MainWindowTest::settingsDialog()
{
    // The ticks below flip the box, so the test needs a known starting value.
    writeBoolSetting(QStringLiteral("ListHiddenItems"), false);
    go(0, t("hidden"));
    go(1, t("hidden"));
    QTRY_COMPARE(rowNames(0), QStringList{"visible.txt"});
    QTRY_COMPARE(rowNames(1), QStringList{"visible.txt"});

    QWidget *parentSeen = nullptr;
    // Runs while the dialog is open and the command that opened it is still waiting for it. It
    // must therefore be queued before the command is triggered.
    const auto toggleHiddenAndClose = [&parentSeen](QWidget *dialog) {
        parentSeen = dialog->parentWidget();
        QCheckBox *box = dialog->findChild<QCheckBox *>(QStringLiteral("cbListHiddenItems"));
        // In here a failed check leaves only this function, not the test.
        QVERIFY(box);
        box->click();
        ModalAnswerer::click(QStringLiteral("pbClose"))(dialog);
    };
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("SettingsDialog"), toggleHiddenAndClose);
    window()->findChild<QAction *>(QStringLiteral("actSettings"))->trigger();
    QVERIFY(answerer.waitForSteps());
    QCOMPARE(answerer.failures(), QStringList());
    // The pointer is only compared, to show that the dialog belongs to the window.
    QCOMPARE(parentSeen, static_cast<QWidget *>(window()));
    QVERIFY(readBoolSetting(QStringLiteral("ListHiddenItems")));
    // Both panels must follow the new setting, not just the current one.
    QTRY_VERIFY(rowNames(0).contains(QStringLiteral(".dot")));
    QTRY_VERIFY(rowNames(1).contains(QStringLiteral(".dot")));

    // The same steps once more untick the box. This time the command is called as a slot, without
    // its action.
    answerer.expect(QStringLiteral("SettingsDialog"), toggleHiddenAndClose);
    QVERIFY(QMetaObject::invokeMethod(window(), "doSettings"));
    QVERIFY(answerer.waitForSteps());
    QTRY_COMPARE(rowNames(0), QStringList{"visible.txt"});
    QTRY_COMPARE(rowNames(1), QStringList{"visible.txt"});

    // Escape drops what was ticked.
    answerer.expect(QStringLiteral("SettingsDialog"), [](QWidget *dialog) {
        dialog->findChild<QCheckBox *>(QStringLiteral("cbListHiddenItems"))->click();
        ModalAnswerer::key(Qt::Key_Escape)(dialog);
    });
    QVERIFY(QMetaObject::invokeMethod(window(), "doSettings"));
    QVERIFY(answerer.waitForSteps());
    QCOMPARE(answerer.failures(), QStringList());
    QVERIFY(!readBoolSetting(QStringLiteral("ListHiddenItems")));
    // No waiting here: after a cancelled dialog the rows must be those from before.
    QCOMPARE(rowNames(0), QStringList{"visible.txt"});
}

void MainWindowTest::aboutDialog()
{
    QWidget *parentSeen = nullptr;
    ModalAnswerer answerer;
    // Queued before the command runs, because trigger() does not return until the dialog is
    // closed.
    answerer.expect(QStringLiteral("AboutDialog"), [&parentSeen](QWidget *dialog) {
        parentSeen = dialog->parentWidget();
        ModalAnswerer::key(Qt::Key_Escape)(dialog);
    });
    window()->findChild<QAction *>(QStringLiteral("actAbout"))->trigger();
    QVERIFY(answerer.waitForSteps());
    QCOMPARE(answerer.failures(), QStringList());
    QCOMPARE(parentSeen, static_cast<QWidget *>(window()));
}

void MainWindowTest::navigation_data()
{
    // What is typed or passed as the path, with placeholders for the fixture and home folders.
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("silent");
    // The working folder to set for the call, which matters only for relative input. Empty leaves
    // it alone.
    QTest::addColumn<QString>("workingFolder");
    QTest::addColumn<QString>("location");
    // The text of the "Error" box that must come first; empty for none.
    QTest::addColumn<QString>("box");
    // The file that must be handed to the desktop, empty when nothing may be opened.
    QTest::addColumn<QString>("opened");

    const QString missing = QStringLiteral("The specified path does not exist");
    QTest::newRow("folder with a trailing /") << "<t>/dir/" << false << ""
                                              << "<t>/dir"
                                              << ""
                                              << "";
    // Resolved against the working folder of the process, here the fixture folder, so "dir"
    // becomes "<t>/dir".
    QTest::newRow("relative folder") << "dir" << false << "<t>"
                                     << "<t>/dir"
                                     << ""
                                     << "";
    QTest::newRow("root") << "/" << false << ""
                          << "/"
                          << ""
                          << "";
    // A path that does not exist leads to the home folder. The silent flag decides only whether a
    // box is shown first.
    QTest::newRow("missing, silent") << "<t>/missing/x" << true << ""
                                     << "<home>"
                                     << ""
                                     << "";
    QTest::newRow("missing, with box") << "<t>/missing/x" << false << ""
                                       << "<home>" << missing << "";
    // A file is opened and the panel stays where navigation() had put it, in "start".
    QTest::newRow("plain file") << "<t>/readme.txt" << false << ""
                                << "<t>/start"
                                << ""
                                << "<t>/readme.txt";
    // The archive cannot be entered, so the panel ends in the folder that holds it.
    QTest::newRow("inside a damaged archive") << "<t>/bad.7z/docs" << false << ""
                                              << "<t>"
                                              << ""
                                              << "";
    // The panel shows the path of the target, not that of the link.
    QTest::newRow("link to a folder") << "<t>/ln" << false << ""
                                      << "<t>/dir"
                                      << ""
                                      << "";
    QTest::newRow("link with a doubled /") << "<t>/ln2" << false << ""
                                           << "<t>/dir"
                                           << ""
                                           << "";
    // The backslash must not be turned into a separator, which would look for "b" inside "a".
    QTest::newRow("backslash in a name") << "<t>/a\\b" << false << ""
                                         << "<t>/a\\b"
                                         << ""
                                         << "";
    QTest::newRow("Cyrillic and spaces")
        << QString::fromUtf8(
               "<t>/\u043f\u0430\u043f\u043a\u0430 \u0441 \u043f\u0440\u043e\u0431\u0435\u043b\u043e\u043c")
        << true << ""
        << QString::fromUtf8(
               "<t>/\u043f\u0430\u043f\u043a\u0430 \u0441 \u043f\u0440\u043e\u0431\u0435\u043b\u043e\u043c")
        << ""
        << "";
    QTest::newRow("doubled / inside") << "<t>//dir" << true << ""
                                      << "<t>/dir"
                                      << ""
                                      << "";
    // Nothing opens it to look: it is handed to the system's handler.
    QTest::newRow("FIFO named like an archive") << "<t>/acts/p.zip" << false << ""
                                                << "<t>/start"
                                                << ""
                                                << "<t>/acts/p.zip";
}

void MainWindowTest::navigation()
{
    QFETCH(QString, input);
    QFETCH(bool, silent);
    QFETCH(QString, workingFolder);
    QFETCH(QString, location);
    QFETCH(QString, box);
    QFETCH(QString, opened);
    // A fixed starting place, which gives the rows that expect the panel to stay put something
    // definite to expect.
    go(0, t("start"));
    checkPanel(0, t("start"), Folder);
    // The working folder belongs to the whole process, so it is remembered and put back.
    const QString previousFolder = QDir::currentPath();
    if (!workingFolder.isEmpty())
        QVERIFY(QDir::setCurrent(expand(workingFolder)));

    ModalAnswerer answerer;
    // Set up before the call, since a box would hold up setPanelPath() until somebody answers it.
    if (!box.isEmpty())
        answerer.expect(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("OK")));
    else if (input.contains(QLatin1String("bad.7z")))
        // The listing may report the damaged archive; that is the archive model's own box.
        answerer.ignore(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("OK")));
    window()->setPanelPath(expand(input), 0, silent);
    // Put back before the first check, because a failing check would leave the function early.
    QDir::setCurrent(previousFolder);

    checkPanel(0, expand(location), kindOf(expand(location)));
    if (!box.isEmpty()) {
        QCOMPARE(answerer.pendingSteps(), 0);
        // Exactly one box: the error must not be reported twice.
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().first().title, QStringLiteral("Error"));
        QCOMPARE(answerer.seen().first().text, box);
    } else if (!input.contains(QLatin1String("bad.7z"))) {
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
        QVERIFY(answerer.seen().isEmpty());
    }
    if (opened.isEmpty())
        QVERIFY(urlSpy.urls.isEmpty());
    else
        QCOMPARE(urlSpy.urls, QList<QUrl>{QUrl::fromLocalFile(expand(opened))});
    // The listing proves that the panel shows the folder with the odd name and not merely its
    // path.
    if (location.contains(QLatin1String("a\\b")))
        QTRY_COMPARE(rowNames(0), QStringList{"inside.txt"});
}

void MainWindowTest::upToDriveListAndBack()
{
    go(0, QStringLiteral("/"));
    checkPanel(0, QStringLiteral("/"), Folder);
    // Press and release are sent one by one, as the first panel's button already acts on the
    // press.
    QTest::mousePress(window()->findChild<QPushButton *>(QStringLiteral("pbGoBack")), Qt::LeftButton);
    QTest::mouseRelease(window()->findChild<QPushButton *>(QStringLiteral("pbGoBack")), Qt::LeftButton);
    // The drive list, through the proxy, with its one drive.
    checkPanel(0, QString(), Proxy);
    QTRY_COMPARE(rowNames(0), QStringList{"/"});
    // The way back: entering the only drive must also switch the view from the proxy to the file
    // system model.
    doubleClick(0, QStringLiteral("/"));
    checkPanel(0, QStringLiteral("/"), Folder);
}

void MainWindowTest::upFromFolderUnderRoot()
{
    // Cutting "/tmp" at its last slash would leave an empty path, which means the drive list. The
    // step up must give "/" instead.
    go(0, QStringLiteral("/tmp"));
    window()->goUp();
    checkPanel(0, QStringLiteral("/"), Folder);
}

void MainWindowTest::doubleClicks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("opened");
    QTest::newRow("folder") << "dir"
                            << "<t>/dir"
                            << "";
    // The panel stays in place and nothing goes to the desktop, because the file counts as an
    // archive by its suffix.
    QTest::newRow("damaged archive") << "bad.7z"
                                     << "<t>"
                                     << "";
    QTest::newRow("link to a folder") << "ln"
                                      << "<t>/dir"
                                      << "";
    QTest::newRow("link whose target starts with //") << "ln2"
                                                      << "<t>/dir"
                                                      << "";
    QTest::newRow("plain file") << "readme.txt"
                                << "<t>"
                                << "<t>/readme.txt";
    // The link is handed over under its own path, as its target cannot be shown.
    QTest::newRow("dangling link") << "dangling"
                                   << "<t>"
                                   << "<t>/dangling";
}

void MainWindowTest::doubleClicks()
{
    QFETCH(QString, name);
    QFETCH(QString, location);
    QFETCH(QString, opened);
    go(0, t());
    ModalAnswerer answerer;
    // Opening the damaged archive may bring up a message. It is answered if it comes and not
    // required.
    answerer.ignore(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("OK")));
    doubleClick(0, name);
    checkPanel(0, expand(location), Folder);
    if (opened.isEmpty())
        QVERIFY(urlSpy.urls.isEmpty());
    else
        QCOMPARE(urlSpy.urls, QList<QUrl>{QUrl::fromLocalFile(expand(opened))});
}

void MainWindowTest::homeButton()
{
    auto *home = window()->findChild<QPushButton *>(QStringLiteral("pbGoHome"));
    go(0, t("dir"));
    QVERIFY(home->isEnabled());
    // Only the press is sent before the check: the home button must act without waiting for the
    // release.
    QTest::mousePress(home, Qt::LeftButton);
    checkPanel(0, QDir::homePath(), kindOf(QDir::homePath()));
    QVERIFY(!home->isEnabled());
    QTest::mouseRelease(home, Qt::LeftButton);

    // The same name in another case is another folder here.
    const QString otherCase = QFileInfo(QDir::homePath()).path() + QStringLiteral("/USER");
    // Differs from the home folder only in upper case, so the button must compare names exactly
    // and stay enabled.
    go(0, otherCase);
    QCOMPARE(window()->fileModel(0)->currentRootPath(), otherCase);
    QVERIFY(home->isEnabled());

    auto *secondHome = window()->findChild<QPushButton *>(QStringLiteral("pbGoHome2"));
    go(1, t("dir"));
    QTest::mouseClick(secondHome, Qt::LeftButton);
    // Using a button of the second panel also makes that panel the current one.
    QCOMPARE(window()->currentPanelIndex(), 1);
    checkPanel(1, QDir::homePath(), kindOf(QDir::homePath()));
}

void MainWindowTest::knownFolderUsesProxy()
{
    if (!russian())
        QSKIP("known folders have shown names on a Russian system only");
    const QString pictures = QDir::homePath() + QStringLiteral("/Pictures");
    go(0, pictures);
    checkPanel(0, pictures, Proxy);
    // The rows are counted through the view's own model, which is the proxy here, under its root
    // index.
    QTRY_COMPARE(window()->view(0)->model()->rowCount(window()->view(0)->rootIndex()), 2);
    QVERIFY(rowOf(0, QStringLiteral("a.png")).isValid());
    // Leaving the known folder must bring the file system model back into the view.
    go(0, t("dir"));
    checkPanel(0, t("dir"), Folder);
}

void MainWindowTest::currentPanelFollowsClicks()
{
    go(0, t("dir"));
    go(1, t());
    window()->setCurrentPanel(0);
    // Gives panel 0 a selection, which the click in the other panel has to clear.
    select(0, {QStringLiteral("inner.txt")});
    QTRY_VERIFY(rowOf(1, QStringLiteral("readme.txt")).isValid());
    FileTreeView *view = window()->view(1);
    const QModelIndex row = rowOf(1, QStringLiteral("readme.txt"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(row).center());
    QCOMPARE(window()->currentPanelIndex(), 1);
    // The current panel is saved at the click, not only when the program ends.
    QCOMPARE(readLongLongSetting(QStringLiteral("CurrentPanel")), qint64(1));
    QVERIFY(window()->view(0)->selectionModel()->selectedRows().isEmpty());
    QCOMPARE(view->selectionModel()->selectedRows(), QModelIndexList{row});
    isLeftButtonPressed();
}

// The two buttons differ on purpose of this check: the first goes up on the press, the second only
// on the release. Both must go up exactly one folder.
void MainWindowTest::upButtonsPressAndRelease()
{
    auto *first = window()->findChild<QPushButton *>(QStringLiteral("pbGoBack"));
    auto *second = window()->findChild<QPushButton *>(QStringLiteral("pbGoBack2"));
    go(0, t("dir"));
    go(1, t("dir"));
    // Starts with the other panel current, so that the change caused by the press can be seen.
    window()->setCurrentPanel(1);
    QTest::mousePress(first, Qt::LeftButton);
    checkPanel(0, t(), Folder);
    QCOMPARE(window()->currentPanelIndex(), 0);
    QTest::mouseRelease(first, Qt::LeftButton);
    // The release must not go up a second time, which would leave the fixture folder.
    checkPanel(0, t(), Folder);

    QTest::mousePress(second, Qt::LeftButton);
    // After the press alone the second panel is still where it was.
    checkPanel(1, t("dir"), Folder);
    QTest::mouseRelease(second, Qt::LeftButton);
    checkPanel(1, t(), Folder);
    QCOMPARE(window()->currentPanelIndex(), 1);
    isLeftButtonPressed();
}

void MainWindowTest::viewPressAndReleaseTellPanel()
{
    go(0, t());
    go(1, t());
    for (int panel = 0; panel < 2; ++panel) {
        FileTreeView *view = window()->view(panel);
        QTRY_VERIFY(rowOf(panel, QStringLiteral("readme.txt")).isValid());
        const QPoint point = view->visualRect(rowOf(panel, QStringLiteral("readme.txt"))).center();
        // A new spy for each panel, so the counts start at zero both times.
        QSignalSpy told(view, &FileTreeView::changeCurrentTreeView);
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, point);
        QCOMPARE(told.count(), 1);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, point);
        // The view reports twice, once for the press and once for the release, each time with its
        // own panel number.
        QCOMPARE(told.count(), 2);
        QCOMPARE(told.at(0).at(0).toInt(), panel);
        QCOMPARE(told.at(1).at(0).toInt(), panel);
        QCOMPARE(window()->currentPanelIndex(), panel);
    }
    isLeftButtonPressed();
}

void MainWindowTest::selectedPathsKeepOrder()
{
    go(0, t("acts"));
    // This order is neither alphabetical nor its reverse, so a sorted result would be noticed.
    select(0, {QStringLiteral("f2.txt"), QStringLiteral("a.zip"), QStringLiteral("f1.txt")});
    QCOMPARE(window()->selectedPaths(), (QStringList{t("acts/f2.txt"), t("acts/a.zip"), t("acts/f1.txt")}));
    // Counts rows and not cells, though a row has several columns.
    QCOMPARE(window()->selectedRowCount(), 3);
}

void MainWindowTest::selectedPathsEdgeRows()
{
    go(0, t());
    // A test for existence follows the link and would say no. The link itself can still be copied
    // or deleted, so its path has to be in the list.
    select(0, {QStringLiteral("dangling")});
    QCOMPARE(window()->selectedPaths(), QStringList{t("dangling")});
    go(0, QString());
    // With nothing selected in the drive list there must be no path at all, not an empty one.
    QVERIFY(window()->selectedPaths().isEmpty());
    select(0, {QStringLiteral("/")});
    QCOMPARE(window()->selectedPaths(), QStringList{"/"});
}

void MainWindowTest::targetDirectory_data()
{
    QTest::addColumn<bool>("secondChannel");
    QTest::addColumn<bool>("dual");
    // Tells whether the other panel's folder is expected. That takes both the setting and a
    // visible second panel, so it is true in one row of four.
    QTest::addColumn<bool>("otherPanel");
    QTest::newRow("second channel, two panels") << true << true << true;
    QTest::newRow("second channel, one panel") << true << false << false;
    QTest::newRow("no second channel, two panels") << false << true << false;
    QTest::newRow("no second channel, one panel") << false << false << false;
}

void MainWindowTest::targetDirectory()
{
    QFETCH(bool, secondChannel);
    QFETCH(bool, dual);
    QFETCH(bool, otherPanel);
    // The panels get different folders, otherwise the result would not tell which one was used.
    go(0, t("dir"));
    go(1, t("acts"));
    window()->setCurrentPanel(0);
    writeBoolSetting(QStringLiteral("UseSecondChannel"), secondChannel);
    setDualPanel(dual);
    QCOMPARE(window()->targetDirectory(), otherPanel ? t("acts") : t("dir"));
    // Put back to on, the value targetDirectoryEdges() also leaves behind.
    writeBoolSetting(QStringLiteral("UseSecondChannel"), true);
}

void MainWindowTest::targetDirectoryEdges()
{
    // With this setting off the answer comes from the current panel, even though both panels are
    // shown.
    writeBoolSetting(QStringLiteral("UseSecondChannel"), false);
    go(0, t("dir"));
    writeBoolSetting(QStringLiteral("ShouldRememberLastDirectory"), false);
    QCOMPARE(window()->targetDirectory(), t("dir"));
    writeBoolSetting(QStringLiteral("ShouldRememberLastDirectory"), true);
    // The root must come back as "/" and not lose its only slash, which would turn it into the
    // drive list.
    go(0, QStringLiteral("/"));
    QCOMPARE(window()->targetDirectory(), QStringLiteral("/"));
    writeBoolSetting(QStringLiteral("UseSecondChannel"), true);
}

// The index must belong to the model the view is showing, since a view cannot use one from another
// model. In the drive list that is the proxy, in a plain folder the file system model.
void MainWindowTest::itemIndexInProxy()
{
    go(0, QString());
    const QModelIndex index = window()->getItemIndexInView(QStringLiteral("/"), 0);
    QVERIFY(index.isValid());
    QCOMPARE(index.model(), static_cast<const QAbstractItemModel *>(window()->proxyModel(0)));
    QCOMPARE(index.data().toString(), QStringLiteral("/"));
    go(0, t());
    QCOMPARE(window()->getItemIndexInView(t("dir"), 0).model(),
             static_cast<const QAbstractItemModel *>(window()->fileModel(0)));
}

void MainWindowTest::replacedSelectionModelGoes()
{
    go(0, t());
    // Becomes null by itself when the object is deleted, so the check below does not touch freed
    // memory.
    QPointer<QItemSelectionModel> before = window()->view(0)->selectionModel();
    // Switches the view to the proxy. Qt gives a view a new selection model along with a new model
    // but does not delete the old one, so the window has to do that itself.
    go(0, QString());
    QCOMPARE(window()->view(0)->model(), static_cast<QAbstractItemModel *>(window()->proxyModel(0)));
    QVERIFY(!before);
    // The new one still tells the window of every change.
    select(0, {QStringLiteral("/")});
    QVERIFY(window()->findChild<QAction *>(QStringLiteral("actCopy"))->isEnabled());
    // Returning replaces the selection model once more. The selection is gone with it, and the
    // action must follow.
    go(0, t());
    QVERIFY(!window()->findChild<QAction *>(QStringLiteral("actCopy"))->isEnabled());
}

void MainWindowTest::releaseAroundExtraction()
{
    // On the Russian system panel 1 shows a known folder through the proxy.
    const QString second = russian() ? QDir::homePath() + QStringLiteral("/Pictures") : t("dir");
    go(0, t("D"));
    go(1, second);
    // Both panels must be fully set up before the extraction, or their return afterwards would
    // prove little.
    QTRY_VERIFY(window()->view(1)->model()->rowCount(window()->view(1)->rootIndex()) > 0);

    QList<QStringList> rootsWhileOpen;
    ModalAnswerer answerer;
    // May be called more than once while the dialog is open, so it notes both root paths at every
    // call.
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"), [&rootsWhileOpen](QWidget *) {
        rootsWhileOpen << QStringList{MainWindow::instance()->fileModel(0)->rootPath(),
                                      MainWindow::instance()->fileModel(1)->rootPath()};
    });
    ExtractParams job;
    job.archivePath = t("acts/a.zip");
    job.destination = t("D");
    QVERIFY(extractWithDialog(job, false));
    // Without this the loop below would pass with nothing to check.
    QVERIFY(!rootsWhileOpen.isEmpty());
    // While the extraction runs neither model may hold a folder. An empty root path is how a
    // released model shows.
    for (const QStringList &roots : rootsWhileOpen)
        QCOMPARE(roots, (QStringList{QString(), QString()}));
    QVERIFY(answerer.failures().isEmpty());

    checkPanel(0, t("D"), Folder);
    // The second panel had no part in the extraction, yet it was released as well and has to
    // return with the right model.
    checkPanel(1, second, russian() ? Proxy : Folder);
    // Shows both that the file was extracted and that the panel is listing its folder again.
    QTRY_VERIFY(rowOf(0, QStringLiteral("inzip.txt")).isValid());
    QTRY_VERIFY(window()->view(1)->model()->rowCount(window()->view(1)->rootIndex()) > 0);
}

void MainWindowTest::refreshShowsHiddenChange()
{
    writeBoolSetting(QStringLiteral("ListHiddenItems"), false);
    go(0, t("hidden"));
    QTRY_COMPARE(rowNames(0), QStringList{"visible.txt"});
    writeBoolSetting(QStringLiteral("ListHiddenItems"), true);
    // Refreshes panel 0 only. The new filter must take effect without going to another folder.
    QVERIFY(QMetaObject::invokeMethod(window(), "refreshFileTree", Q_ARG(int, 0)));
    QTRY_COMPARE(rowNames(0), (QStringList{".dot", "visible.txt"}));
    checkPanel(0, t("hidden"), Folder);
    // Turns the setting off again, both to check the way back and to leave it as the other tests
    // expect it.
    writeBoolSetting(QStringLiteral("ListHiddenItems"), false);
    QVERIFY(QMetaObject::invokeMethod(window(), "refreshFileTree", Q_ARG(int, 0)));
    QTRY_COMPARE(rowNames(0), QStringList{"visible.txt"});
}

void MainWindowTest::resetFileTrees()
{
    go(1, t("dir"));
    go(0, t("big"));
    QTRY_VERIFY(rowOf(0, QStringLiteral("file500")).isValid());
    FileTreeView *view = window()->view(0);
    // A scroll bar cuts a larger value down to its maximum, so there must be room for 300 before
    // it is set.
    QTRY_VERIFY(view->verticalScrollBar()->maximum() > 300);
    view->verticalScrollBar()->setValue(300);
    QCOMPARE(view->verticalScrollBar()->value(), 300);
    // Kept only to compare addresses. The old models may be gone after the reset and must not be
    // used through these pointers.
    FileSystemModel *before[2] = {window()->fileModel(0), window()->fileModel(1)};

    // A reset is carried out only while the application is inactive, so the change of state is
    // simulated first.
    QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
    QCoreApplication::sendEvent(qApp, &inactive);
    QVERIFY(!window()->isApplicationActive());
    QVERIFY(QMetaObject::invokeMethod(window(), "doResetFileTrees"));
    // The models are replaced by new ones, not just refreshed, while the places stay the same.
    QVERIFY(window()->fileModel(0) != before[0]);
    QVERIFY(window()->fileModel(1) != before[1]);
    checkPanel(0, t("big"), Folder);
    checkPanel(1, t("dir"), Folder);
    QTRY_VERIFY(rowOf(0, QStringLiteral("file500")).isValid());
    // The old position can be reached only once the new model has listed enough rows, so it comes
    // back with a delay.
    QTRY_COMPARE(view->verticalScrollBar()->value(), 300);
}

// The opposite case: while the user works in the window the models stay the same objects. The
// event also ends the inactive state left by the previous test.
void MainWindowTest::resetIgnoredWhileActive()
{
    FileSystemModel *before[2] = {window()->fileModel(0), window()->fileModel(1)};
    QApplicationStateChangeEvent active(Qt::ApplicationActive);
    QCoreApplication::sendEvent(qApp, &active);
    QVERIFY(window()->isApplicationActive());
    QVERIFY(QMetaObject::invokeMethod(window(), "doResetFileTrees"));
    QCOMPARE(window()->fileModel(0), before[0]);
    QCOMPARE(window()->fileModel(1), before[1]);
}

// Has to stay the last test, as the others use the window without asking whether it exists.
void MainWindowTest::windowDeleted()
{
    delete MainWindow::instance();
    QVERIFY(!MainWindow::exists());
    // The window was the installed busy state, so its end must clear that pointer too. Otherwise a
    // later call would reach a deleted object.
    QCOMPARE(BusyState::installed(), static_cast<BusyState *>(nullptr));
}

// Creates the application and runs the slots. The class with Q_OBJECT is defined in a source file,
// so the generated code has to be included after it.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
