/*
 * Runs a file manager window with two panels, each of which can show a folder, the drive list or
 * the inside of an archive. Each panel has one view that is switched between a folder model, a
 * proxy over it and an archive model; the model the view holds at the moment tells what the panel
 * shows. init() has to run before the panels are used, because it fills the arrays the other
 * methods index by panel number. Navigation ends in goToPath() or showArchive(), while menu,
 * toolbar and key commands act on the current panel.
 */
#include "mainwindow.h"

#include "aboutdialog.h"
#include "addressbar.h"
#include "administratorlauncher.h"
#include "appstate.h"
#include "archiveflows.h"
#include "archivepaths.h"
#include "archiveprogressdlg.h"
#include "carchivedatamodel.h"
#include "clock.h"
#include "compressparams.h"
#include "conflictchoices.h"
#include "conflictdialog.h"
#include "copydialog.h"
#include "copyprogressdialog.h"
#include "deleteprogressdialog.h"
#include "elevatedfileops.h"
#include "extractparams.h"
#include "filecommands.h"
#include "filesystemmodel.h"
#include "filetreeview.h"
#include "inputstate.h"
#include "knownfolders.h"
#include "localfileops.h"
#include "logwriter.h"
#include "mysortfilterproxymodel.h"
#include "networkpaths.h"
#include "newfolderdialog.h"
#include "pathutils.h"
#include "safetargetpath.h"
#include "settings.h"
#include "settingsdialog.h"
#include "systemutils.h"
#include "translation.h"
#include "ui_mainwindow.h"
#include "widgetutils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimerEvent>
#include <QUrl>

#include <algorithm>
#include <cerrno>

namespace {

// The constructor sets this and the destructor clears it, so instance() also finds a window that
// was created directly, and creates a new one after the old one is gone.
MainWindow *theWindow = nullptr;

// Period of the tick in timerEvent(), which reads server folders again and notes whether the left
// mouse button is down.
constexpr int tickIntervalMs = 100;
// Wait of the single-shot refreshTimer. Starting a running timer begins the wait anew, so several
// renames in quick succession end in one refresh.
constexpr int refreshDelayMs = 100;
// A rewritten archive is replaced, not changed in place: give the writer time to put the new one there.
constexpr int archiveChangeSettleMs = 200;
// Column that neither panel shows; setViewModel() hides it again whenever it puts a model in
// place.
constexpr int hiddenColumn = 2;

// The root folder each panel showed before an extraction or a deletion let go of it.
QString releasedRootPaths[2];

// fromLocalFile() keeps characters that have a meaning in a URL as part of the path: a file
// "a#1.txt" would otherwise be cut at the "#".
void openWithSystem(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString homeFolder()
{
    return QDir::homePath();
}

// Takes off one slash at most: "/home/u/" becomes "/home/u", while "/" has size 1 and is left
// alone.
void chopTrailingSlash(QString &path)
{
    // "/" stays: it is a folder here. A trailing "\" is part of a name.
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
}

} // namespace

MainWindow *MainWindow::instance()
{
    if (!theWindow)
        theWindow = new MainWindow;
    return theWindow;
}

// Makes the widgets only; models, connections and start folders follow in init(). The tick timer
// already runs from here on, which is why timerEvent() first tests that both folder models exist.
MainWindow::MainWindow() : QMainWindow(nullptr), ui(new Ui::MainWindow)
{
    theWindow = this;
    setPresent(true);
    ui->setupUi(this);
    setAppWindowIcon(this);
    tickTimerId = startTimer(tickIntervalMs, Qt::CoarseTimer);
    ui->centralWidget->setAcceptDrops(false);
    BusyState::install(this);
}

// Takes things apart from the outside in: first the views let go of their models, then the models
// are deleted, and ui goes last because the views belong to it. Changing the order would leave a
// view working on a model that is being destroyed.
MainWindow::~MainWindow()
{
    BusyState::install(nullptr);
    // qApp is null when the application object has gone before the window.
    if (qApp)
        qApp->removeEventFilter(this);
    ui->fileTreeView->setModel(nullptr);
    ui->fileTreeView2->setModel(nullptr);
    // Each folder goes with everything that was opened from it.
    qDeleteAll(openedItemDirs);
    openedItemDirs.clear();
    // In each panel the proxy goes before the folder model it reads from.
    for (int panel = 0; panel < 2; ++panel) {
        delete archiveModels[panel];
        delete proxyModels[panel];
        delete fileModels[panel];
        archiveModels[panel] = nullptr;
        proxyModels[panel] = nullptr;
        fileModels[panel] = nullptr;
    }
    delete ui;
    theWindow = nullptr;
    setPresent(false);
}

// The order matters: the arrays come before setupPanel(), which uses them, and setupToolBar()
// comes before the connections and updateActions(), which use the toolbar actions. The panels get
// their folders at the very end, when everything that reacts to a change of folder is in place.
// The result is true in every case.
bool MainWindow::init(const QString &path)
{
    views = {ui->fileTreeView, ui->fileTreeView2};
    upButtons = {ui->pbGoBack, ui->pbGoBack2};
    homeButtons = {ui->pbGoHome, ui->pbGoHome2};
    addressBars = {ui->addressBar, ui->addressBar1};

    refreshTimer.setSingleShot(true);
    refreshTimer.setInterval(refreshDelayMs);

    setupPanel(0, path);
    setupPanel(1, QString());
    connect(&archiveWatcher, &QFileSystemWatcher::fileChanged, this, &MainWindow::archiveFileChanged);
    setupToolBar();
    for (int panel = 0; panel < 2; ++panel)
        setViewModel(panel, fileModels[panel]);

    // All four check marks are loaded before refreshPanelItemsVisibility() runs, since that method
    // writes all four back to the settings. Calling it earlier would overwrite a saved value with
    // the default state of its action.
    ui->actViewUp->setChecked(readBoolSetting(QStringLiteral("ViewUp")));
    ui->actViewPath->setChecked(readBoolSetting(QStringLiteral("ViewPath")));
    ui->actViewToolbar->setChecked(readBoolSetting(QStringLiteral("ViewToolbar")));
    ui->actDualPanel->setChecked(readBoolSetting(QStringLiteral("DualPanel")));
    // The window is not visible yet, so this call does not send the second panel to its saved
    // folder; that happens further down, after show().
    refreshPanelItemsVisibility();

    connect(ui->actClose, &QAction::triggered, this, &QWidget::close);
    for (QAction *action : {ui->actAddToArchive, tbAddToArchive})
        connect(action, &QAction::triggered, this, &MainWindow::doAddToArchive);
    for (QAction *action : {ui->actExtract, tbExtract})
        connect(action, &QAction::triggered, this, &MainWindow::doExtract);
    connect(ui->actExtractHere_2, &QAction::triggered, this, &MainWindow::doExtractHere);
    // The setting "RecycleBin" decides, as for every other delete that asks for the recycle bin.
    for (QAction *action : {ui->actDelete, tbDelete})
        connect(action, &QAction::triggered, this, [this] { doDelete(true); });
    connect(ui->actAbout, &QAction::triggered, this, &MainWindow::doAbout);
    connect(ui->actSettings, &QAction::triggered, this, &MainWindow::doSettings);
    for (QAction *action : {ui->actRename, tbRename})
        connect(action, &QAction::triggered, this, &MainWindow::doRename);
    for (QAction *action : {ui->actCreateDir, tbCreateDir})
        connect(action, &QAction::triggered, this, &MainWindow::doCreateDir);
    for (QAction *action : {ui->actCopy, tbCopy})
        connect(action, &QAction::triggered, this, &MainWindow::doCopy);
    for (QAction *action : {ui->actMove, tbMove})
        connect(action, &QAction::triggered, this, &MainWindow::doMove);
    for (QAction *action : {ui->actViewUp, ui->actViewPath, ui->actViewToolbar, ui->actDualPanel})
        connect(action, &QAction::triggered, this, &MainWindow::refreshPanelItemsVisibility);
    connect(ui->addFilesToCurrentArchive, &QAction::triggered, this, &MainWindow::doAddFilesToCurrentArchive);
    connect(ui->addFolderToCurrentArchive, &QAction::triggered, this,
            &MainWindow::doAddFolderToCurrentArchive);
    connect(&refreshTimer, &QTimer::timeout, this, &MainWindow::doRefreshFileTrees);
    for (int panel = 0; panel < 2; ++panel) {
        // Finishes a scroll position that doResetFileTrees() could not restore at once. With 400
        // pending and a maximum of 250 nothing happens; when more rows raise the maximum to 420,
        // the bar is set to 400 and the pending value goes back to -1, which means that none is
        // waiting.
        connect(views[panel]->verticalScrollBar(), &QScrollBar::rangeChanged, this,
                [this, panel](int, int maximum) {
                    if (pendingScroll[panel] >= 0 && maximum >= pendingScroll[panel]) {
                        views[panel]->verticalScrollBar()->setValue(pendingScroll[panel]);
                        pendingScroll[panel] = -1;
                    }
                });
    }

    updateActions(currentPanel);
    setAcceptDrops(true);
    // Installed on the application because eventFilter() waits for a change of the application's
    // state, which is not sent to this window.
    qApp->installEventFilter(this);
    // Also ends an administrator program left from before.
    resetFileDecisions();

    // The window is shown and its events are handled before any folder is read, so it can appear
    // even when a start folder is slow.
    show();
    QCoreApplication::processEvents();

    // The second panel goes first because setPanelPath() makes its panel the current one and gives
    // it the focus; the call for panel 0 below therefore leaves the first panel current.
    if (dualPanel)
        setPanelPath(panelStartPath(1), 1, true);
    // A path given by the caller wins over the saved one. Both calls are silent: a start path that
    // no longer exists leads to the home folder without a message.
    const QString startPath = path.isEmpty() ? panelStartPath(0) : path;
    debugLog(QStringLiteral("Setting panel path: ") + startPath);
    setPanelPath(startPath, 0, true);
    return true;
}

// Builds the toolbar from a table and stores each action in its member, so that init() can connect
// it together with the menu action of the same command. The order of the table is the order on the
// toolbar.
void MainWindow::setupToolBar()
{
    struct ToolAction
    {
        // Address of the member that receives the action; null marks a separator, and the other
        // two fields are then not read.
        QAction **member;
        const char *name;
        const char *icon;
    };
    const ToolAction actions[] = {
        {&tbAddToArchive, "tbAddToArchive", ":ico/Add.png"},
        {&tbExtract, "tbExtract", ":ico/Extract.png"},
        {nullptr, nullptr, nullptr},
        {&tbCreateDir, "tbCreateDir", ":ico/Folder.png"},
        {&tbCopy, "tbCopy", ":ico/Copy.png"},
        {&tbMove, "tbMove", ":ico/Move.png"},
        {&tbRename, "tbRename", ":ico/Rename.png"},
        {&tbDelete, "tbDelete", ":ico/Delete.png"},
    };
    for (const ToolAction &entry : actions) {
        if (!entry.member) {
            ui->toolBar->addSeparator();
            continue;
        }
        QAction *action = ui->toolBar->addAction(QIcon(QLatin1String(entry.icon)), QString());
        action->setObjectName(QLatin1String(entry.name));
        *entry.member = action;
    }
    // The actions are made without text, and the tool tips come from the same method that a change
    // of language calls.
    retranslateToolBar();
}

void MainWindow::retranslateToolBar()
{
    // One action stands for all of them, since setupToolBar() makes them in one pass. This covers
    // a language change that arrives before the toolbar has been filled.
    if (!tbAddToArchive)
        return;
    tbAddToArchive->setToolTip(tr("Add to archive..."));
    tbExtract->setToolTip(tr("Extract the archive..."));
    tbCreateDir->setToolTip(tr("Create directory"));
    tbCopy->setToolTip(tr("Copy..."));
    tbMove->setToolTip(tr("Move..."));
    tbRename->setToolTip(tr("Rename"));
    tbDelete->setToolTip(tr("Delete"));
}

// Treats the check marks of the four view actions as the truth: it stores them as settings and
// then shows or hides the widgets to match. It runs once at start-up and again each time one of
// those actions is triggered.
void MainWindow::refreshPanelItemsVisibility()
{
    const bool upShown = ui->actViewUp->isChecked();
    const bool pathShown = ui->actViewPath->isChecked();
    const bool toolBarShown = ui->actViewToolbar->isChecked();
    writeBoolSetting(QStringLiteral("ViewUp"), upShown);
    writeBoolSetting(QStringLiteral("ViewPath"), pathShown);
    writeBoolSetting(QStringLiteral("ViewToolbar"), toolBarShown);
    writeBoolSetting(QStringLiteral("DualPanel"), ui->actDualPanel->isChecked());

    const bool wasDual = dualPanel;
    dualPanel = ui->actDualPanel->isChecked();
    ui->secondPanel->setVisible(dualPanel);
    ui->pbGoBack->setVisible(upShown);
    ui->addressBar->setVisible(pathShown);
    ui->toolBar->setVisible(toolBarShown);
    // While the second panel is hidden its own widgets are left as they are. Turning the dual view
    // on runs this method again, which brings them up to date.
    if (dualPanel) {
        ui->pbGoBack2->setVisible(upShown);
        ui->addressBar1->setVisible(pathShown);
    }

    // A second panel that start-up left alone (the view was off then) goes to its saved place the first
    // time it is shown; the current panel stays the current one.
    if (dualPanel && !wasDual && fileModels[1] && !navigated[1] && isVisible()) {
        // setPanelPath() makes panel 1 current and moves the focus there, so the number is kept
        // here and both are put back afterwards.
        const int current = currentPanel;
        setPanelPath(panelStartPath(1), 1, true);
        setCurrentPanel(current);
        views[current]->setFocus();
    }
}

void MainWindow::selectionChanged(const QItemSelection &, const QItemSelection &)
{
    updateActions(currentPanel);
}

void MainWindow::mySelectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    selectionChanged(selected, deselected);
}

// An empty folder path stands for the drive list, whereas "/" is an ordinary folder. A panel that
// shows an archive gives at least the archive path and a separator, so it never counts as the
// drive list.
bool MainWindow::isDriveListShown() const
{
    return currentDirectory().isEmpty();
}

// True for exactly one selected row, in a folder panel, whose file is recognised as an archive. An
// invalid root index means that the view is at the top of its model, where drives are listed and
// not archives.
bool MainWindow::isSingleArchiveSelected() const
{
    if (showsArchive(currentPanel) || !views[currentPanel]->rootIndex().isValid() || selectedRowCount() != 1)
        return false;
    const QStringList paths = selectedPaths();
    // A selected item that has vanished from the disk gives a row but no path. all_of() is true
    // for an empty list, so without this test such a row would count as an archive.
    if (paths.isEmpty())
        return false;
    return std::all_of(paths.begin(), paths.end(), [](const QString &path) {
        ArchiveFormat format;
        return isArchiveWithFormat(path, format);
    });
}

// Enables each command's menu and toolbar action together, from the selection and the kind of
// place shown. The number of selected rows comes from the current panel, while the drive list and
// archive tests for several actions look at the panel passed in. It has to run after each change
// of selection, folder or model.
void MainWindow::updateActions(int panel)
{
    if (!views[panel] || !tbAddToArchive)
        return;
    const int selected = selectedRowCount();
    const bool driveList = !views[panel]->rootIndex().isValid();
    const bool inArchive = showsArchive(panel);
    const bool modifiable = archiveModels[panel] && archiveModels[panel]->canAddToArchive();
    const bool currentInArchive = showsArchive(currentPanel);

    // One drive selected in the drive list: it can be packed or copied, and nothing else changes.
    if (selected == 1 && !currentInArchive) {
        QString path = getCurrentIndexPath();
        if (!path.isEmpty()) {
            // "C:" alone is not a root path; with the slash it becomes "C:/", which QFileInfo
            // recognises as a root.
            if (path.endsWith(QLatin1Char(':')))
                path += QLatin1Char('/');
            if (QFileInfo(path).isRoot()) {
                for (QAction *action : {ui->actAddToArchive, tbAddToArchive, ui->actCopy, tbCopy})
                    action->setEnabled(true);
                return;
            }
        }
    }

    auto set = [](std::initializer_list<QAction *> actions, bool enabled) {
        for (QAction *action : actions)
            action->setEnabled(enabled);
    };
    // Inside an archive any number of selected rows will do; in a folder it has to be a single
    // archive.
    const bool extractable = (inArchive && selected > 0) || isSingleArchiveSelected();
    set({ui->actAddToArchive, tbAddToArchive}, !driveList && selected > 0 && !inArchive);
    set({ui->actExtractHere_2}, extractable);
    set({ui->actExtract, tbExtract}, extractable);
    set({ui->actDelete, tbDelete},
        currentInArchive ? selected > 0 && modifiable : !driveList && selected > 0);
    set({ui->actRename, tbRename},
        currentInArchive ? selected == 1 && modifiable : !driveList && selected == 1);
    set({ui->actCreateDir, tbCreateDir}, currentInArchive ? modifiable : !driveList && !isDriveListShown());
    set({ui->addFilesToCurrentArchive, ui->addFolderToCurrentArchive}, inArchive && modifiable);
    set({ui->actCopy, tbCopy}, !driveList && !inArchive && selected > 0);
    set({ui->actMove, tbMove}, !driveList && !inArchive && selected > 0);
}

void MainWindow::doAbout()
{
    AboutDialog dialog(this);
    dialog.exec();
}

// Notes three settings before the dialog opens, so that the archives are read again only when one
// of those three differs afterwards.
void MainWindow::doSettings()
{
    hiddenItemsBefore = readBoolSetting(QStringLiteral("ListHiddenItems"));
    archiveHiddenItemsBefore = readBoolSetting(QStringLiteral("ArchiveHiddenItems"));
    languageBefore = int(readLongLongSetting(QStringLiteral("DefaultLanguage")));

    {
        // It stores its options itself and installs a language as it is chosen.
        SettingsDialog dialog(this);
        dialog.exec();
    }

    // The folder models take the setting over in every case; only the reload of the archives below
    // depends on a change.
    for (FileSystemModel *model : fileModels) {
        if (model)
            model->applyHiddenItemsSetting();
    }
    if (readBoolSetting(QStringLiteral("ListHiddenItems")) == hiddenItemsBefore &&
        readBoolSetting(QStringLiteral("ArchiveHiddenItems")) == archiveHiddenItemsBefore &&
        readLongLongSetting(QStringLiteral("DefaultLanguage")) == qint64(languageBefore))
        return;
    refreshArchiveModels();
}

void MainWindow::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == tickTimerId) {
        // Until init() has made both models the tick ends here, before the mouse button is looked
        // at.
        if (!fileModels[0] || !fileModels[1])
            return;
        for (FileSystemModel *model : fileModels) {
            // A server root is listed by the model itself; setting it again reads it again.
            const QString root = model->rootPath();
            // Only server folders are read again on the tick. The root is emptied first, so that
            // the second call is a real change for the model.
            if (isUncPath(root)) {
                model->setRootFolder(QString());
                model->setRootFolder(root);
            }
        }
    } else {
        QMainWindow::timerEvent(event);
    }
    // While the button is held, each tick moves this time forward, so after the release it tells
    // when the button was last seen down, to within about one tick.
    if (isLeftButtonPressed())
        setLastLeftButtonDownTime(clockMs());
}

// Watches without taking anything away: the event goes on to the base class. It keeps
// applicationActive up to date, which doResetFileTrees() reads.
bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ApplicationStateChange) {
        applicationActive =
            static_cast<QApplicationStateChangeEvent *>(event)->applicationState() == Qt::ApplicationActive;
    }
    return QMainWindow::eventFilter(watched, event);
}

// One key can stand for several commands, which run in the order of the list; the base class gets
// the event afterwards in either case.
void MainWindow::keyPressEvent(QKeyEvent *event)
{
    for (const KeyCommand command : commandsForKey(event->key(), event->modifiers()))
        runKeyCommand(command);
    QMainWindow::keyPressEvent(event);
}

void MainWindow::runKeyCommand(KeyCommand command)
{
    switch (command) {
    case KeyCommand::CopyToList:
        // Copying and cutting each empty the other list, so at most one of them holds paths when a
        // paste comes. Selecting nothing, or being inside an archive, gives an empty list.
        copyList = selectedPaths();
        cutList.clear();
        break;
    case KeyCommand::CutToList:
        cutList = selectedPaths();
        copyList.clear();
        break;
    case KeyCommand::Paste: {
        // The root index of the view gives the folder the panel shows; in an archive panel
        // getIndexPath() returns an item name instead, and pastePlan() is told which of the two
        // cases it has.
        const QString destination = getIndexPath(getRootIndex(currentPanel));
        // Each step runs without the destination dialog, since the place is already known from the
        // panel.
        for (const PasteStep &step : pastePlan(copyList, cutList, showsArchive(currentPanel), destination))
            copyOrMoveWithDialog(step.mode, false, step.files, step.destination);
        break;
    }
    case KeyCommand::DeleteToRecycleBin:
        doDelete(true);
        break;
    case KeyCommand::FocusAddressBar:
        addressBars[currentPanel]->setFocus();
        break;
    case KeyCommand::CreateFolder:
        doCreateDir();
        break;
    case KeyCommand::Refresh:
        doRefreshFileTrees();
        break;
    case KeyCommand::DeleteForGood:
        doDelete(false);
        break;
    case KeyCommand::Rename:
        doRename();
        break;
    case KeyCommand::GoUp:
        // Looks redundant, but it also clears the selection in the other panel and brings the
        // actions up to date before the folder changes.
        setCurrentPanel(currentPanel);
        goUp();
        break;
    case KeyCommand::Enter:
        // The address bars are asked first: with the cursor in one of them, Enter follows the
        // typed text and does not open the current item. A path that does not exist is reported
        // here, unlike at start-up.
        if (addressBars[0]->hasFocus())
            setPanelPath(addressBars[0]->text(), 0, false);
        else if (addressBars[1]->hasFocus())
            setPanelPath(addressBars[1]->text(), 1, false);
        else if (views[currentPanel]->currentIndex().isValid())
            fileTreeViewDoubleClick();
        break;
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    stopAdministratorHelper();
    event->accept();
}

void MainWindow::showEvent(QShowEvent *)
{
}

// A new system locale loads another translation. Installing a translator makes Qt send
// LanguageChange, and that second event is the one that renews the texts.
void MainWindow::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::LocaleChange:
        loadTranslation(int(QLocale::system().language()));
        break;
    case QEvent::LanguageChange:
        ui->retranslateUi(this);
        // retranslateUi() knows only the widgets of the form; the toolbar actions are made in code
        // and need their own pass.
        retranslateToolBar();
        break;
    default:
        break;
    }
    QMainWindow::changeEvent(event);
}

// Panels.

void MainWindow::setupPanel(int panel, const QString &)
{
    // The archive model and the proxy are made once for each panel and stay until the window goes.
    // The folder model is different: connectFileModel() makes it and may replace it later.
    archiveModels[panel] = new CArchiveDataModel(this);
    proxyModels[panel] = new MySortFilterProxyModel(this);
    proxyModels[panel]->setDynamicSortFilter(true);

    FileTreeView *view = views[panel];
    view->setIndex(panel);
    view->setDefaultDropAction(Qt::MoveAction);
    connect(view, &FileTreeView::changeCurrentTreeView, this, &MainWindow::setCurrentPanel);
    connect(archiveModels[panel], &CArchiveDataModel::addToArchive, this, &MainWindow::addFilesToArchive);
    connect(archiveModels[panel], &CArchiveDataModel::openItemRequested, this, &MainWindow::doOpen);

    addressBars[panel]->setIndex(panel);
    // setPanelPath() is overloaded, so the version with two arguments has to be named for the
    // connection. It is the one that reports a wrong path to the user.
    connect(addressBars[panel], &AddressBar::addressChanged, this,
            QOverload<const QString &, int>::of(&MainWindow::setPanelPath));

    view->setColumnHidden(hiddenColumn, true);
    view->setAcceptDrops(true);
    view->setDropIndicatorShown(true);
    view->sortByColumn(0, Qt::AscendingOrder);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setDragDropMode(QAbstractItemView::DragDrop);
    // Lets Qt measure one row and use its height for all of them, which matters in folders with
    // very many entries.
    view->setUniformRowHeights(true);

    const QPixmap up(QStringLiteral(":ico/GoUp.png"));
    upButtons[panel]->setIcon(up);
    upButtons[panel]->setIconSize(up.size());
    upButtons[panel]->setEnabled(false);
    const QPixmap home(QStringLiteral(":ico/GoHome.png"));
    homeButtons[panel]->setIcon(home);
    homeButtons[panel]->setIconSize(home.size());
    homeButtons[panel]->setEnabled(true);

    // Comes last because it puts the model into the view and the proxy that were prepared above.
    connectFileModel(panel);
}

// Gives a panel a fresh folder model, at start-up and again from doResetFileTrees(). The new model
// has no root folder yet, so the caller has to follow with goToPath().
void MainWindow::connectFileModel(int panel)
{
    FileSystemModel *previous = fileModels[panel];
    auto *model = new FileSystemModel(this);
    model->setReadOnly(false);
    // Functions are handed over, not values: the times change with each drag out of an archive,
    // and the model is to see the newest ones when it asks.
    model->setDragExtractTimes([this] { return lastDragExtractTime(); },
                               [this] { return lastFailedDragExtractTime(); });
    connect(model, &QFileSystemModel::fileRenamed, this, &MainWindow::doFileRenamed);
    fileModels[panel] = model;
    setViewModel(panel, model);
    proxyModels[panel]->setSourceModel(model);
    connect(model, &FileSystemModel::copyFiles, this, &MainWindow::copyFiles);
    connect(model, &FileSystemModel::moveFiles, this, &MainWindow::moveFiles);
    connect(model, &FileSystemModel::renameItem, this, &MainWindow::renameItem);
    connect(model, &FileSystemModel::transferError, this, &MainWindow::transferError);
    // Deleted only after the view and the proxy have been moved to the new model, so neither is
    // left with the old one. On the first call there is no old model, and deleting null does
    // nothing.
    delete previous;
}

// The one place where a panel's view gets another model, so that the hidden column and the
// selection signal are never forgotten in the switch.
void MainWindow::setViewModel(int panel, QAbstractItemModel *model)
{
    FileTreeView *view = views[panel];
    // With the same model nothing is set again, so the view keeps its selection and its root.
    if (view->model() != model) {
        // The view makes a selection model of its own for the new model and leaves the old one.
        QItemSelectionModel *previous = view->selectionModel();
        view->setModel(model);
        if (previous != view->selectionModel())
            delete previous;
    }
    view->setColumnHidden(hiddenColumn, true);
    // The selection model changes together with the model, so the signal has to be connected anew.
    // This code also runs when the model stays the same; the unique connection then prevents a
    // second call of the slot for each change.
    if (view->selectionModel())
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &MainWindow::selectionChanged, Qt::UniqueConnection);
}

// Compares the models themselves. Whether an archive name is set would not answer the question, as
// the archive model outlives the panel's visit to it.
bool MainWindow::showsArchive(int panel) const
{
    return views[panel] && archiveModels[panel] && views[panel]->model() == archiveModels[panel];
}

bool MainWindow::showsProxy(int panel) const
{
    return views[panel] && proxyModels[panel] && views[panel]->model() == proxyModels[panel];
}

// Turns an index of the folder model into one the view accepts; sourceIndexOf() goes the other
// way. An index works only with the model that made it, so mixing the two up gives wrong or
// invalid items.
QModelIndex MainWindow::viewIndexOf(int panel, const QModelIndex &fileModelIndex) const
{
    return showsProxy(panel) ? proxyModels[panel]->mapFromSource(fileModelIndex) : fileModelIndex;
}

QModelIndex MainWindow::sourceIndexOf(int panel, const QModelIndex &viewIndex) const
{
    // Asks the index which model it comes from, not the view, so an index that already belongs to
    // the folder model passes through unchanged.
    if (viewIndex.isValid() && viewIndex.model() == proxyModels[panel])
        return proxyModels[panel]->mapToSource(viewIndex);
    return viewIndex;
}

// Selections live in one panel at a time: making a panel current clears the other one, and
// commands can rely on the current panel alone. A number other than 0 or 1 is ignored.
void MainWindow::setCurrentPanel(int panel)
{
    if (panel != 0 && panel != 1)
        return;
    currentPanel = panel;
    if (views[otherPanel(panel)])
        views[otherPanel(panel)]->clearSelection();
    writeLongLongSetting(QStringLiteral("CurrentPanel"), panel);
    updateActions(panel);
}

void MainWindow::setPanelPath(const QString &path, int panelIndex)
{
    setPanelPath(path, panelIndex, false);
}

void MainWindow::setPanelPath2(const QString &path, int panelIndex)
{
    setPanelPath(path, panelIndex, false);
}

// Decides what a path stands for: a folder is shown, an archive is opened at the inner path, any
// other existing file goes to the system, and a missing one leads to the home folder. The panel
// becomes current before that is known, so it is current even after a failure.
void MainWindow::setPanelPath(QString path, int panelIndex, bool isSilent)
{
    if ((panelIndex != 0 && panelIndex != 1) || !fileModels[panelIndex])
        return;
    // A shell passes relative paths, and the folder model would keep one as given.
    if (!path.isEmpty() && QDir::isRelativePath(path))
        path = QDir::current().absoluteFilePath(path);
    setCurrentPanel(panelIndex);
    views[panelIndex]->setFocus();
    chopTrailingSlash(path);
    debugLog(QStringLiteral("going to: ") + path);

    const QFileInfo info(path);
    if (!info.exists() && isUncPath(path))
        connectNetworkServer(path);
    if (info.isDir()) {
        // The slash chopped above is put back so that "C:" means the root of the drive; for
        // "/home/u/" cleanPath() takes it off again.
        goToPath(QDir::cleanPath(path + QLatin1Char('/')), panelIndex);
        return;
    }

    QString innerPath;
    const QString archivePath = splitArchivePath(path, innerPath);
    const QFileInfo archive(archivePath);
    if (!archive.exists()) {
        if (!isSilent)
            QMessageBox::warning(this, tr("Error"), tr("The specified path does not exist"));
        goToPath(homeFolder(), panelIndex);
        return;
    }
    if (isArchive(archivePath)) {
        // An archive that cannot be opened still leads somewhere useful: the panel shows the
        // folder that holds it.
        if (!showArchive(panelIndex, archivePath, innerPath))
            goToPath(archive.absolutePath(), panelIndex);
    } else {
        openWithSystem(path);
    }
    qDebug() << "after setPanelPath 1";
}

// Opens the archive first and touches the panel only when that worked. After a false result the
// view still shows what it did before, and the caller decides where to go.
bool MainWindow::showArchive(int panel, const QString &archivePath, const QString &innerPath)
{
    if (!archiveModels[panel]->openArchive(archivePath, innerPath))
        return false;
    // Both panels may show the same archive, and returning to one is common, so a path that is
    // already watched is not added a second time.
    if (!archiveWatcher.files().contains(archivePath))
        archiveWatcher.addPath(archivePath);
    watchedArchivePath = archivePath;
    navigated[panel] = true;
    setViewModel(panel, archiveModels[panel]);
    updatePanelAddress(panel);
    updateActions(panel);
    return true;
}

// The common end of folder navigation: picks the model, sets the root, then brings address and
// actions up to date. It takes the path by value because it normalizes it and may replace it with
// the target of a link. An empty path means the drive list.
void MainWindow::goToPath(QString path, int panel)
{
    if ((panel != 0 && panel != 1) || !fileModels[panel])
        return;
    normalizePath(path);
    savePanelPath(panel, path);
    navigated[panel] = true;
    // A scroll position still waiting belongs to the folder that is being left; kept, it would
    // move the new one.
    pendingScroll[panel] = -1;
    FileSystemModel *model = fileModels[panel];
    MySortFilterProxyModel *proxy = proxyModels[panel];
    FileTreeView *view = views[panel];

    // The drive list, and folders whose items may show translated names, go through the proxy.
    if (path.isEmpty() || hasLocalizedFolderName(path)) {
        if (!showsProxy(panel)) {
            view->reset();
            // Needed each time the proxy comes back into use, because the other branch takes its
            // source away.
            proxy->setSourceModel(model);
            setViewModel(panel, proxy);
        }
        // The view gets its root through the proxy here. An index taken straight from the folder
        // model would not belong to the model the view holds.
        model->setRootFolder(path);
        view->setRootIndex(proxy->mapFromSource(model->index(path)));
    } else {
        if (view->model() != model) {
            // A proxy nobody looks at would follow every change of a big folder for nothing.
            proxy->setSourceModel(nullptr);
            setViewModel(panel, model);
        }
        // A linked folder is replaced by its target, so the address bar and a later step up work
        // from the real place and not from the link.
        const QFileInfo info(path);
        if (info.isSymLink()) {
            path = info.symLinkTarget();
            normalizePath(path);
        }
        if (isUncPath(path)) {
            // The model lists the server itself once its root is set.
            model->setRootFolder(QString());
            view->setRootIndex(model->index(QString()));
            // Handles what emptying the root has caused before the server is set as the new root.
            QCoreApplication::processEvents();
            model->setRootFolder(path);
        } else {
            model->setRootFolder(path);
            view->setRootIndex(model->index(path));
            model->setRootFolder(path);
        }
    }
    view->clearSelection();
    updatePanelAddress(panel);
    updateActions(panel);
}

void MainWindow::goHome(int panel)
{
    setCurrentPanel(panel);
    goToPath(homeFolder(), panel);
}

// Text for the address bar, with native separators. For an archive it joins both parts:
// "/tmp/a.zip" opened at "docs" gives "/tmp/a.zip/docs". For the drive list it is empty.
QString MainWindow::panelLocation(int panel) const
{
    QString location;
    if (showsArchive(panel))
        location = archiveModels[panel]->archiveFileName() + QLatin1Char('/') +
                   archiveModels[panel]->currentFolder();
    else if (fileModels[panel])
        location = fileModels[panel]->currentRootPath();
    location = QDir::toNativeSeparators(QFileInfo(location).filePath());
    normalizePath(location);
    return location;
}

// To be called after each move, inside archives too. It saves the place as well, so that the panel
// can start there the next time.
void MainWindow::updatePanelAddress(int panel)
{
    const QString location = panelLocation(panel);
    // An empty location is the drive list, and there is nothing above it.
    upButtons[panel]->setEnabled(!location.isEmpty());
    // The home button is off while the panel is at home. Both sides use native separators;
    // otherwise the same folder could compare as different.
    homeButtons[panel]->setEnabled(
        location.compare(QDir::toNativeSeparators(homeFolder()), pathCaseSensitivity) != 0);
    addressBars[panel]->setAddress(location);
    savePanelPath(panel, location);
}

// Leaves an archive step by step: first through its inner folders, then from its top to the folder
// that holds it.
void MainWindow::goUp()
{
    const int panel = currentPanel;
    if (showsArchive(panel)) {
        CArchiveDataModel *model = archiveModels[panel];
        if (!model->currentFolder().isEmpty()) {
            model->cdUp();
            updatePanelAddress(panel);
            updateActions(panel);
            return;
        }
        const QString archivePath = model->archiveFileName();
        goToPath(QFileInfo(archivePath).absolutePath(), panel);
        // The archive just left becomes the current item. Its index is mapped because goToPath()
        // may have put that folder behind the proxy.
        views[panel]->setCurrentIndex(viewIndexOf(panel, fileModels[panel]->index(archivePath)));
        return;
    }
    // "/" is a real folder here: only going up from it, or from a place whose parent is gone, shows the
    // drive list.
    const QString current = currentDirectory();
    // Stays empty when there is nowhere to go up to, and goToPath() takes that as the drive list.
    // From "/home/u" it becomes "/home"; from "/" it remains empty.
    QString parent;
    if (!current.isEmpty() && current != QLatin1String("/")) {
        parent = QFileInfo(current).path();
        if (!QFileInfo(parent).isDir())
            parent.clear();
    }
    goToPath(parent, panel);
    views[panel]->clearSelection();
}

// Opens the current item, whether a double click, Enter or an action asked for it: folders and
// archives inside the panel, other files with the system. It reads the current panel, so callers
// set that first.
void MainWindow::fileTreeViewDoubleClick()
{
    const int panel = currentPanel;
    FileTreeView *view = views[panel];
    if (showsArchive(panel)) {
        const QModelIndex index = view->currentIndex();
        if (!index.isValid())
            return;
        if (archiveModels[panel]->isFolder(index)) {
            archiveModels[panel]->enterFolder(index);
            updatePanelAddress(panel);
            updateActions(panel);
        } else {
            doOpen();
        }
        return;
    }

    const QString path = getCurrentIndexPath();
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (info.isDir()) {
        qDebug() << "current Index Is Directory: " << path;
        // A linked folder on a server is handed to the system; a link to any other folder is
        // followed within the panel.
        if (info.isSymLink()) {
            const QString target = info.symLinkTarget();
            qDebug() << "current Index Is isSymlink: ";
            qDebug() << "targetPath: " << target;
            if (isUncPath(target)) {
                const QUrl url = QUrl::fromLocalFile(target + QLatin1Char('/'));
                qDebug() << "Opening target: " << url;
                QDesktopServices::openUrl(url);
            } else {
                goToPath(target, panel);
            }
        } else {
            goToPath(path, panel);
        }
        return;
    }
    if (isArchive(path)) {
        // An archive that cannot be opened leaves the panel where it is.
        showArchive(panel, path, QString());
        return;
    }
    openWithSystem(path);
}

void MainWindow::on_openArchive()
{
    fileTreeViewDoubleClick();
}

// Extracts one item into a temporary folder of its own and opens the result with the system. With
// a name the item is looked up in the archive folder shown; without one the current item is taken.
void MainWindow::doOpen(const QString &name)
{
    const int panel = currentPanel;
    CArchiveDataModel *model = archiveModels[panel];
    auto *folder = new QTemporaryDir;
    // The folder is kept until the window is destroyed, since the program that opens the file may
    // go on reading it. It is added to the list before the validity test, so it is freed even when
    // it could not be created.
    openedItemDirs.append(folder);

    ExtractParams job;
    job.archivePath = model->archiveFileName();
    QString itemName;
    if (!name.isEmpty()) {
        job.itemIndexes = {model->archiveIndexAtRow(model->rowOfName(name))};
        itemName = name;
    } else {
        const QModelIndex current = views[panel]->currentIndex();
        job.itemIndexes = {model->archiveIndexAt(current)};
        itemName = model->itemName(current);
    }
    job.destination = folder->path();
    if (!folder->isValid())
        return;

    // The place the extraction writes the item to, by the one rule that every extraction follows; a
    // name that rule refuses is written nowhere and opens nothing.
    const QString inner = model->currentFolder();
    openedItemPath =
        safeTargetPath(folder->path(), inner.isEmpty() ? itemName : inner + QLatin1Char('/') + itemName);
    // The folder is new, so nothing should be at this path yet; if something is, it is neither
    // written over nor opened.
    if (openedItemPath.isEmpty() || somethingAt(openedItemPath))
        return;
    // The dialog lives only within the inner block, so it is gone before another program comes up;
    // its outcome is copied out while it still exists.
    bool failed = true;
    {
        ArchiveProgressDlg progress;
        progress.setRunModal(true);
        progress.startExtract(job);
        failed = progress.hasFailed();
    }
    // Only a regular file is opened. isFile() follows links and would accept a link to a file,
    // which is why links are ruled out separately.
    const QFileInfo written(openedItemPath);
    if (!failed && written.isFile() && !written.isSymLink())
        openWithSystem(openedItemPath);
}

// Makes the same choice between proxy and folder model as goToPath(), but leaves the root alone.
// The source is set again because goToPath() removes it from a proxy that is not in use.
void MainWindow::changeFileModelIfNeeded(const QString &clickedPath, int panel)
{
    if (hasLocalizedFolderName(clickedPath)) {
        if (proxyModels[panel]->sourceModel() != fileModels[panel])
            proxyModels[panel]->setSourceModel(fileModels[panel]);
        setViewModel(panel, proxyModels[panel]);
    } else {
        setViewModel(panel, fileModels[panel]);
    }
}

// Meant to be called in pairs around work that changes the folder: first with false, which stores
// the root and empties the model, then with true, which brings it back. Leaving out the second
// call would keep the view at the top with its painting switched off.
void MainWindow::releasePanelModel(int panel, bool restore)
{
    FileSystemModel *model = fileModels[panel];
    FileTreeView *view = views[panel];
    if (!model || !view)
        return;
    QCoreApplication::processEvents();
    if (!restore) {
        releasedRootPaths[panel] = model->currentRootPath();
        view->setUpdatesEnabled(false);
    }
    const QString root = restore ? releasedRootPaths[panel] : QString();
    // When letting go, root is empty and the model no longer stays on the folder; when restoring,
    // it is the path stored by the first call.
    model->setRootFolder(root);
    // A view that shows the proxy takes only proxy indexes, and one that shows an archive keeps its root.
    if (!showsArchive(panel))
        view->setRootIndex(viewIndexOf(panel, model->index(root)));
    if (restore)
        view->setUpdatesEnabled(true);
    QCoreApplication::processEvents();
}

// Reads a panel's folder again by taking the root away and giving it back. After a folder has been
// created it also selects the new one and opens its name for editing.
void MainWindow::refreshFileTree(int panel)
{
    FileSystemModel *model = fileModels[panel];
    if (!model)
        return;
    model->applyHiddenItemsSetting();
    // The view shows an archive and not this model, so there is no root to renew and no item to
    // select.
    if (showsArchive(panel))
        return;
    const QString root = model->currentRootPath();
    model->setRootFolder(QString());
    QCoreApplication::processEvents();
    model->setRootFolder(root);
    model->applyHiddenItemsSetting();
    QCoreApplication::processEvents();
    FileTreeView *view = views[panel];
    // Set by createFolder(). Both panels may show the folder, so doRefreshFileTrees() empties it
    // only after the second panel has been done.
    if (!newFolderPath.isEmpty()) {
        const QModelIndex index = viewIndexOf(panel, model->index(newFolderPath));
        view->setCurrentIndex(index);
        view->edit(index);
    }
    view->scrollTo(view->currentIndex());
}

// The current panel comes last, so that whatever it selects or edits is not disturbed by work on
// the other one.
void MainWindow::doRefreshFileTrees()
{
    refreshFileTree(otherPanel(currentPanel));
    refreshFileTree(currentPanel);
    newFolderPath.clear();
}

// Replaces both folder models with new ones and returns each panel to its saved folder and scroll
// position. It does nothing while the application is active, so the rows do not change under the
// user's hands.
void MainWindow::doResetFileTrees()
{
    if (applicationActive)
        return;
    struct Scroll
    {
        int vertical;
        int horizontal;
    };
    Scroll scrolls[2];
    for (int panel = 0; panel < 2; ++panel)
        scrolls[panel] = {views[panel]->verticalScrollBar()->value(),
                          views[panel]->horizontalScrollBar()->value()};
    const int other = otherPanel(currentPanel);
    // The scroll values have been taken before this point, as new models start empty and the old
    // positions are lost with them.
    connectFileModel(other);
    connectFileModel(currentPanel);
    goToPath(panelStartPath(other), other);
    goToPath(panelStartPath(currentPanel), currentPanel);
    QCoreApplication::processEvents();
    for (int panel = 0; panel < 2; ++panel) {
        QScrollBar *vertical = views[panel]->verticalScrollBar();
        // A scroll bar limits the value to its current maximum, so reading it back shows whether
        // the position was reached. The rest is left to the rangeChanged handler from init().
        // goToPath() clears the pending value, so it has to be set after that call.
        vertical->setValue(scrolls[panel].vertical);
        // The new model is still reading the folder: the rest of the rows arrive later.
        if (vertical->value() != scrolls[panel].vertical)
            pendingScroll[panel] = scrolls[panel].vertical;
        views[panel]->horizontalScrollBar()->setValue(scrolls[panel].horizontal);
    }
    newFolderPath.clear();
}

// Tells a rewritten archive from one that is gone. After the pause a file at the same path means
// rewritten and the panels stay; no file means that the panels showing it move to its folder.
void MainWindow::archiveFileChanged(const QString &path)
{
    sleepMs(archiveChangeSettleMs);
    if (QFileInfo::exists(path)) {
        // Rewritten or replaced: the new file is watched again.
        archiveWatcher.addPath(path);
        return;
    }
    // An archive model keeps the name of the last archive after its panel has left it: only a panel
    // that still shows the archive leaves it.
    for (int panel = 0; panel < 2; ++panel) {
        if (showsArchive(panel) && archiveModels[panel]->archiveFileName() == path)
            goToPath(QFileInfo(path).absolutePath(), panel);
    }
}

// Removes the temporary folders used for dragging items out; the models keep their archives.
void MainWindow::clearArchiveModels()
{
    for (CArchiveDataModel *model : archiveModels) {
        if (model)
            model->removeDragTempDir();
    }
}

void MainWindow::refreshArchiveModels()
{
    for (CArchiveDataModel *model : archiveModels) {
        if (model)
            model->reload();
    }
}

// In an archive panel this joins the archive and its inner folder, which is no folder on the disk.
// Code that needs a real one first makes sure that no archive is shown.
QString MainWindow::currentDirectory() const
{
    if (showsArchive(currentPanel)) {
        const CArchiveDataModel *model = archiveModels[currentPanel];
        return model->archiveFileName() + QDir::separator() + model->currentFolder();
    }
    return fileModels[currentPanel] ? fileModels[currentPanel]->currentRootPath() : QString();
}

// Proposes where files should go. With the setting on and both panels visible it is the other
// panel's folder: with "/a" current and "/b" beside it, the result is "/b". If the other panel
// shows an archive, the current panel is used.
QString MainWindow::targetDirectory() const
{
    int panel = currentPanel;
    if (readBoolSetting(QStringLiteral("UseSecondChannel")) && dualPanel && !showsArchive(otherPanel(panel)))
        panel = otherPanel(panel);
    // Files cannot be copied into an archive this way, so the folder that holds it is proposed.
    QString target = showsArchive(panel) ? QFileInfo(archiveModels[panel]->archiveFileName()).absolutePath()
                                         : panelLocation(panel);
    // The drive list has no location; the current panel's saved place fills in.
    if (target.isEmpty())
        target = panelStartPath(currentPanel);
    chopTrailingSlash(target);
    return target;
}

// One index for each selected row, already mapped to the folder model, so the result can be passed
// to its methods whichever model the view holds.
QModelIndexList MainWindow::selectedSourceIndexes() const
{
    FileTreeView *view = views[currentPanel];
    if (!view || !view->selectionModel())
        return {};
    QModelIndexList rows = view->selectionModel()->selectedRows(0);
    if (showsProxy(currentPanel)) {
        for (QModelIndex &index : rows)
            index = proxyModels[currentPanel]->mapToSource(index);
    }
    return rows;
}

int MainWindow::selectedRowCount() const
{
    FileTreeView *view = views[currentPanel];
    if (!view || !view->selectionModel())
        return 0;
    return view->selectionModel()->selectedRows(0).size();
}

// The paths behind the selection, and an empty list for an archive panel; several commands use
// that as their test for a folder. Items that no longer exist are left out, so there may be fewer
// paths than selected rows.
QStringList MainWindow::selectedPaths() const
{
    if (showsArchive(currentPanel) || !fileModels[currentPanel])
        return {};
    QStringList paths;
    for (const QModelIndex &index : selectedSourceIndexes()) {
        const QFileInfo info = fileModels[currentPanel]->itemFileInfo(index);
        // A dangling link is there too: later commands can act on it.
        const bool present = info.exists() || info.isSymLink();
        // A root such as "/" has no file name and would fail the first test, so it is let in by
        // its own condition.
        if ((!info.fileName().isEmpty() && present) || info.isRoot()) {
            QString path = info.filePath();
            normalizePath(path);
            paths.append(path);
        }
    }
    return paths;
}

// The meaning depends on the panel: a full path in a folder, only the item's name in an archive.
QString MainWindow::getIndexPath(const QModelIndex &index) const
{
    if (showsArchive(currentPanel))
        return archiveModels[currentPanel]->itemName(index);
    if (!fileModels[currentPanel])
        return QString();
    return fileModels[currentPanel]->itemFilePath(sourceIndexOf(currentPanel, index));
}

// Works on the item with the cursor, which need not be selected. It is empty for an archive panel
// and when there is no current item.
QString MainWindow::getCurrentIndexPath() const
{
    if (showsArchive(currentPanel) || !fileModels[currentPanel])
        return QString();
    const QModelIndex index = sourceIndexOf(currentPanel, views[currentPanel]->currentIndex());
    if (!index.isValid())
        return QString();
    return fileModels[currentPanel]->itemFileInfo(index).filePath();
}

QModelIndex MainWindow::getRootIndex(int panel) const
{
    return sourceIndexOf(panel, views[panel]->rootIndex());
}

QModelIndex MainWindow::getItemIndexInView(const QString &path, int panel) const
{
    return viewIndexOf(panel, fileModels[panel]->index(path));
}

// A drag may have started from either panel, so the later of the two times counts; 0 means that no
// model reported one.
qint64 MainWindow::lastFailedDragExtractTime() const
{
    qint64 latest = 0;
    for (CArchiveDataModel *model : archiveModels) {
        if (model)
            latest = std::max(latest, model->lastFailedExtractTime());
    }
    return latest;
}

qint64 MainWindow::lastDragExtractTime() const
{
    qint64 latest = 0;
    for (CArchiveDataModel *model : archiveModels) {
        if (model)
            latest = std::max(latest, model->lastCreateDataTime());
    }
    return latest;
}

// setupUi() connects slots of the form on_object_signal by their names. Renaming the slot or the
// widget breaks the connection without an error from the compiler.
void MainWindow::on_fileTreeView_clicked(const QModelIndex &)
{
    setCurrentPanel(0);
}

void MainWindow::on_fileTreeView2_clicked(const QModelIndex &)
{
    setCurrentPanel(1);
}

// The panel has to be current before the call, because the opening code looks only at the current
// one.
void MainWindow::on_fileTreeView_doubleClicked(const QModelIndex &)
{
    setCurrentPanel(0);
    fileTreeViewDoubleClick();
}

void MainWindow::on_fileTreeView2_doubleClicked(const QModelIndex &)
{
    setCurrentPanel(1);
    fileTreeViewDoubleClick();
}

void MainWindow::on_pbGoBack_pressed()
{
    setCurrentPanel(0);
    goUp();
}

void MainWindow::on_pbGoBack2_clicked()
{
    setCurrentPanel(1);
    goUp();
}

void MainWindow::on_pbGoHome_pressed()
{
    goHome(0);
}

void MainWindow::on_pbGoHome2_pressed()
{
    goHome(1);
}

// File commands.

namespace {

// Paths and names may hold "<" or "&": these boxes show their text as it stands.
void showErrorBox(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, MainWindow::tr("Error"), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void showInvalidNameBox(const QString &name)
{
    // The first text is looked up under the name of Qt's own class, so Qt's translation of it
    // serves if one is loaded.
    showInvalidFileNameBox(
        nullptr, QCoreApplication::translate("QFileSystemModel", "Invalid filename"), name,
        MainWindow::tr("can not be used."),
        MainWindow::tr("Try using another name, with fewer characters or no punctuations marks."));
}

// The access question of folder creation and rename; false when the attempts end there. "Retry as
// administrator" turns elevated mode on for the next attempt.
bool askToRetryAccess(QWidget *parent, const QString &path)
{
    // The answers of the previous question of this loop do not count for this one.
    ConflictChoices::skip.set(false, false);
    ConflictChoices::retry.set(false, false);
    ConflictDialog question(parent);
    question.setAccessDenied(path, true, false);
    // Closing the question without an answer counts as giving up.
    if (question.exec() != QDialog::Accepted)
        return false;
    // The mode stays on after this function returns, so the loops that call it have to end with
    // resetFileDecisions().
    if (ConflictChoices::asAdministrator.chosen)
        setElevatedMode(true);
    return !ConflictChoices::skip.chosen;
}

// Both numbers say that rights are missing, which another attempt as administrator may solve.
// Errors such as ENOENT would come back unchanged.
bool isRefusedAccess(int error)
{
    return error == EACCES || error == EPERM;
}

} // namespace

// Mode 1 moves and any other value copies. With an empty list the selection is taken and a
// destination proposed, which the user confirms in the dialog; a paste passes its own files and
// destination and skips the dialog.
void MainWindow::copyOrMoveWithDialog(int mode, bool showDialog, QStringList files, QString destination)
{
    QString proposed = destination;
    if (files.isEmpty()) {
        files = selectedPaths();
        proposed = targetDirectory();
        if (proposed.isEmpty())
            proposed = getIndexPath(getRootIndex(currentPanel));
    }
    // Without sources the progress dialog would wait for an end that never comes.
    if (files.isEmpty())
        return;
    if (showDialog) {
        CopyDialog dialog(proposed, mode, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        destination = dialog.destination();
    }
    // The copy takes the destination in the form that was checked.
    destination = absoluteTransferDestination(destination);
    if (!checkTransferPaths(files, destination))
        return;
    auto *progress = new CopyProgressDialog(files, destination, this, mode == 1);
    progress->exec();
}

// An empty refusal text means that the transfer may start; otherwise the text is shown and the
// caller must stop.
bool MainWindow::checkTransferPaths(const QStringList &files, const QString &destination)
{
    const QString refusal = transferRefusal(files, destination);
    if (refusal.isEmpty())
        return true;
    showErrorBox(this, refusal);
    return false;
}

void MainWindow::doCopy()
{
    if (showsArchive(currentPanel))
        return;
    // Empty arguments make the shared method take the selection and propose a target itself.
    copyOrMoveWithDialog(0, true, QStringList(), QString());
}

void MainWindow::doMove()
{
    if (showsArchive(currentPanel))
        return;
    copyOrMoveWithDialog(1, true, QStringList(), QString());
}

void MainWindow::copyFiles(QStringList filesToCopy, QString destinationPath)
{
    if (filesToCopy.isEmpty())
        return;
    destinationPath = absoluteTransferDestination(destinationPath);
    if (checkTransferPaths(filesToCopy, destinationPath)) {
        // Deletes itself when it closes: only the result of its run is used.
        auto *progress = new CopyProgressDialog(filesToCopy, destinationPath, this, false);
        progress->exec();
    }
    // Runs after a refused copy as well: files dragged out of an archive lie in a temporary folder
    // that is no longer needed. moveFiles() is stricter, because there the folder may hold the
    // only copy of what is left.
    clearArchiveModels();
}

void MainWindow::moveFiles(QStringList filesToCopy, QString destinationPath)
{
    if (filesToCopy.isEmpty())
        return;
    destinationPath = absoluteTransferDestination(destinationPath);
    if (!checkTransferPaths(filesToCopy, destinationPath))
        return;
    // exec() returns 0 for a dialog that was rejected, and that is the case in which the drag
    // folders are kept.
    auto *progress = new CopyProgressDialog(filesToCopy, destinationPath, this, true);
    // A move out of a drag folder that did not end keeps what is still there.
    if (progress->exec() != 0)
        clearArchiveModels();
}

void MainWindow::transferError(QString fileName)
{
    showErrorBox(this, tr("Source and destination files are the same. %1").arg(fileName));
}

// In an archive the deletion is an update job that names the entries to drop; in a folder the user
// is asked first and a progress dialog does the work. With nothing selected only the actions are
// brought up to date.
void MainWindow::doDelete(bool isToRecycleBin)
{
    const int panel = currentPanel;
    // Both have to agree: a command for permanent deletion passes false and never uses the recycle
    // bin, and the setting can turn it off for the others.
    const bool toRecycleBin = isToRecycleBin && readBoolSetting(QStringLiteral("RecycleBin"));
    if (selectedRowCount() == 0) {
        updateActions(panel);
        return;
    }
    FileTreeView *view = views[panel];

    if (showsArchive(panel)) {
        CArchiveDataModel *model = archiveModels[panel];
        if (!model->canAddToArchive())
            return;
        CompressParams job;
        job.archivePath = model->archiveFileName();
        job.deleteIndexes = model->archiveIndexesForSelection(view->selectionModel()->selectedIndexes());
        job.formatIndex = updateFormatIndex(job.archivePath);
        // Both panels list the archive anew: entry indexes are positions, and a second panel on it must
        // not keep the old ones.
        if (!job.deleteIndexes.isEmpty())
            runArchiveUpdate(job);
        updateActions(panel);
        return;
    }

    // The drive list, or a file-system root, is never deleted.
    const QModelIndexList rows = selectedSourceIndexes();
    FileSystemModel *model = fileModels[panel];
    const bool rootSelected = std::any_of(rows.begin(), rows.end(), [model](const QModelIndex &index) {
        return model->itemFileInfo(index).isRoot();
    });
    if (isDriveListShown() || rootSelected) {
        updateActions(panel);
        return;
    }

    // The question names the item only when there is exactly one; otherwise the name is empty and
    // the number of rows is what counts.
    const QString singleName = rows.size() == 1 ? model->itemFileInfo(rows.first()).fileName() : QString();
    QMessageBox question(QMessageBox::Question, tr("Delete"), deleteQuestionText(rows.size(), singleName),
                         QMessageBox::Yes | QMessageBox::No);
    question.setTextFormat(Qt::PlainText);
    question.button(QMessageBox::Yes)->setText(tr("Yes"));
    question.button(QMessageBox::No)->setText(tr("No"));
    if (question.exec() == QMessageBox::Yes) {
        // The paths are collected before the panel lets go of the folder. The indexes in rows
        // belong to the present state of the model and may not outlive the change of root below.
        QStringList paths;
        for (const QModelIndex &index : rows)
            paths.append(model->itemFileInfo(index).filePath());
        view->clearSelection();
        releasePanelModel(panel, false);
        if (!paths.isEmpty()) {
            DeleteProgressDialog progress(paths, toRecycleBin, nullptr);
            progress.exec();
        }
        // Restores what the call with false took away, however the deletion ended.
        releasePanelModel(panel, true);
    }
    updateActions(panel);
}

// In a folder the directory is made at once and named afterwards in the view. In an archive the
// name is asked first, and an empty folder made in a temporary place is then added to the archive.
void MainWindow::doCreateDir()
{
    const int panel = currentPanel;
    FileTreeView *view = views[panel];
    if (showsArchive(panel)) {
        CArchiveDataModel *model = archiveModels[panel];
        // An archive that cannot be updated would only fail.
        if (!model->canAddToArchive())
            return;
        setCustomIsFolderRenamed(view);
        const QString proposal =
            proposedArchiveFolderName([model](const QString &name) { return model->containsName(name); });
        QString name;
        {
            NewFolderDialog dialog(proposal);
            if (dialog.exec() != QDialog::Accepted)
                return;
            name = dialog.folderName();
        }
        // A name already in the folder would turn that entry into an empty folder.
        const QString innerPath = newArchiveFolderPath(model->currentFolder(), name);
        if (innerPath.isEmpty() || model->containsName(name)) {
            showInvalidNameBox(name);
            return;
        }
        // A private place of our own: nothing that another user planted can enter the archive, and only
        // this folder is ever removed.
        QTemporaryDir staging(QDir::tempPath() + QStringLiteral("/Tomlivar_XXXXXX"));
        if (!staging.isValid())
            return;
        // The extra level serves as the base of the job, and the path below it is the path in the
        // archive: with the inner path "docs/new" the folder is made at "a/docs/new" and the base
        // is "a".
        const QString stagingRoot = staging.path() + QStringLiteral("/a");
        const QString folder = stagingRoot + QLatin1Char('/') + innerPath;
        if (!QDir().mkpath(folder))
            return;
        CompressParams job;
        job.archivePath = model->archiveFileName();
        job.baseFolder = stagingRoot;
        job.sources = QStringList{folder};
        job.formatIndex = updateFormatIndex(job.archivePath);
        job.addIntoFolder = true;
        runArchiveUpdate(job);
        // Only after the update has returned, since the job reads the folder from here. The early
        // returns above leave the removal to the destructor.
        staging.remove();
        // The update has reloaded the model, so the row is looked up by name now; a row number
        // from before would not fit.
        const QModelIndex row = model->index(model->rowOfName(name), 0);
        view->setCurrentIndex(row);
        view->scrollTo(row);
        return;
    }
    if (isDriveListShown())
        return;
    setCustomIsFolderRenamed(view);
    createFolder(uniqueFileName(currentDirectory() + QDir::separator() + tr("New folder"),
                                QStringLiteral(" (%1)"), true));
}

// Tries until the folder exists or the user gives up; each failure leads to the access question,
// which may switch to administrator rights for the next round.
void MainWindow::createFolder(QString newFolderName)
{
    normalizePath(newFolderName);
    for (;;) {
        // Has to be set before the refresh, which reads it to find the new folder and open its
        // name for editing.
        newFolderPath = newFolderName;
        if (elevatedMkpath(newFolderName)) {
            refreshFileTree(currentPanel);
            break;
        }
        if (!askToRetryAccess(this, newFolderName))
            break;
    }
    // Ends an administrator program that a "Retry as administrator" started.
    resetFileDecisions();
}

// Only starts the editor in the view. For a folder the new name comes back through the model's
// renameItem signal, and the renaming itself happens in renameItem().
void MainWindow::doRename()
{
    const int panel = currentPanel;
    if (showsArchive(panel) && !archiveModels[panel]->canAddToArchive())
        return;
    FileTreeView *view = views[panel];
    if (!view->selectionModel())
        return;
    const QModelIndexList rows = view->selectionModel()->selectedRows(0);
    if (rows.size() != 1)
        return;
    const QModelIndex index = rows.first();
    view->scrollTo(index);
    view->edit(index);
    setCustomEditIndex(view, index);
}

// Tries again as long as missing rights are the reason and the user wants to go on. A name that is
// refused ends the loop before anything is touched, and an unchanged name does not enter it.
void MainWindow::renameItem(QString fileName, QString newFileName)
{
    if (fileName != newFileName) {
        for (;;) {
            if (isRenameRefused(fileName, newFileName)) {
                showInvalidNameBox(shownNewName(fileName, newFileName));
                break;
            }
            // An elevated attempt leaves no error number of its own: its failure asks again.
            const bool elevated = isElevatedOperation();
            // Cleared so that an error left by an earlier call cannot be taken for the reason of
            // this failure.
            errno = 0;
            if (elevatedReplaceFile(fileName, newFileName))
                break;
            // Read at once, because almost any later call may change it.
            const int error = errno;
            // An ordinary attempt that fails with EACCES goes on to the question, while one that
            // fails with ENOENT shows the name box and ends. An elevated attempt skips this test,
            // whatever the number says.
            if (!elevated && !isRefusedAccess(error)) {
                showInvalidNameBox(shownNewName(fileName, newFileName));
                break;
            }
            if (!askToRetryAccess(this, fileName))
                break;
        }
    }
    resetFileDecisions();
}

void MainWindow::doFileRenamed(const QString &, const QString &, const QString &)
{
    // Goes through the timer so that the refresh does not run inside the model's own signal, and
    // several renames share one.
    refreshTimer.start();
}

void MainWindow::setCustomEditIndex(QAbstractItemView *fileTreeView, const QModelIndex &index)
{
    if (auto *view = qobject_cast<FileTreeView *>(fileTreeView))
        view->setEditIndex(index);
}

void MainWindow::setCustomIsFolderRenamed(QAbstractItemView *fileTreeView, bool value)
{
    // The cast gives null for any other kind of view, and the call then has no effect.
    if (auto *view = qobject_cast<FileTreeView *>(fileTreeView))
        view->setFolderRenamed(value);
}

// Archive commands.

void MainWindow::runArchiveUpdate(const CompressParams &job)
{
    // Changes to an existing archive made in this window pass through here. Both panels are loaded
    // again whatever the outcome, because both may show the archive and hold entry positions from
    // before the change.
    compressWithDialog(job, false, false);
    refreshArchiveModels();
}

void MainWindow::doAddToArchive()
{
    if (showsArchive(currentPanel))
        return;
    CompressParams job;
    job.sources = selectedPaths();
    if (job.sources.isEmpty())
        return;
    // The shown folder is the base of the job, and the selected items lie directly in it.
    job.baseFolder = currentDirectory();
    job.archivePath = suggestArchiveBaseName(job.sources, targetDirectory());
    // The folder is read again only when the job reports success; the delay of the timer applies
    // here too.
    if (compressWithDialog(job, false, true))
        refreshTimer.start();
    refreshArchiveModels();
}

void MainWindow::doAddToCurrentArchive(bool isFolderMode)
{
    const int panel = currentPanel;
    if (!showsArchive(panel))
        return;
    CArchiveDataModel *model = archiveModels[panel];
    QFileDialog dialog(this, QString(), QFileInfo(model->archiveFileName()).absolutePath());
    // Several files can be chosen at once, but only one folder.
    dialog.setFileMode(isFolderMode ? QFileDialog::Directory : QFileDialog::ExistingFiles);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return;

    CompressParams job;
    job.archivePath = model->archiveFileName();
    job.sources = chosen;
    job.archiveFolder = model->currentFolder();
    // Files chosen together come from one folder, so the first one gives the base for all:
    // "/tmp/x/a.txt" gives "/tmp/x". For a chosen folder it is the parent, which keeps the
    // folder's own name below the base.
    job.baseFolder = QFileInfo(chosen.first()).absolutePath();
    job.addIntoFolder = true;
    if (isFolderMode)
        job.stripPrefix = job.baseFolder;
    job.formatIndex = updateFormatIndex(job.archivePath);
    runArchiveUpdate(job);

    // Looked up after the reload. With several files, the first one chosen becomes the current
    // item.
    const QModelIndex added = model->index(model->rowOfName(QFileInfo(chosen.first()).fileName()), 0);
    views[panel]->setCurrentIndex(added);
    views[panel]->scrollTo(added);
}

void MainWindow::doAddFilesToCurrentArchive()
{
    doAddToCurrentArchive(false);
}

void MainWindow::doAddFolderToCurrentArchive()
{
    doAddToCurrentArchive(true);
}

// Called by an archive model when files are dropped on it. The archive and the inner folder come
// with the signal, so the drop need not have gone to the current panel.
void MainWindow::addFilesToArchive(QString archivePath, QString archiveFolder, QStringList filesToAdd,
                                   bool shouldClearTheSoure)
{
    // A move drop adds the files and leaves them where they are, as a copy does.
    Q_UNUSED(shouldClearTheSoure)
    if (filesToAdd.isEmpty())
        return;
    CompressParams job;
    job.archivePath = archivePath;
    job.sources = filesToAdd;
    job.archiveFolder = archiveFolder;
    // The folder of the first file serves as the base for the whole drop.
    job.baseFolder = QFileInfo(filesToAdd.first()).absolutePath();
    job.addIntoFolder = true;
    job.formatIndex = updateFormatIndex(archivePath);
    runArchiveUpdate(job);
    // Files dragged out of an archive came from a drag folder, which has served its purpose.
    clearArchiveModels();
}

// Inside an archive it extracts the selected entries, and in a folder the first selected file is
// taken as the archive. The target comes from targetDirectory(), so it may be the other panel's
// folder.
void MainWindow::doExtract()
{
    ExtractParams job;
    job.destination = targetDirectory();
    if (showsArchive(currentPanel)) {
        CArchiveDataModel *model = archiveModels[currentPanel];
        job.archivePath = model->archiveFileName();
        // Nothing selected: the whole archive.
        job.itemIndexes =
            model->archiveIndexesForSelection(views[currentPanel]->selectionModel()->selectedIndexes());
        job.baseFolder = model->currentFolder();
        normalizePath(job.baseFolder);
    } else {
        const QStringList paths = selectedPaths();
        if (paths.isEmpty())
            return;
        job.archivePath = paths.first();
    }
    extractWithDialog(job, true);
}

void MainWindow::doExtractHere()
{
    const QStringList paths = selectedPaths();
    // An archive panel gives no paths at all, so this test also keeps the command away from there.
    if (paths.size() != 1)
        return;
    ExtractParams job;
    job.archivePath = paths.first();
    // The folder the panel shows, not text that may have been typed into its address bar since.
    job.destination = currentDirectory();
    extractWithDialog(job, false);
}

void MainWindow::doExtractToDirectory()
{
    const QStringList paths = selectedPaths();
    if (paths.size() != 1)
        return;
    ExtractParams job;
    // The same suggestion supplies the menu text, so the folder named in the menu is the one used
    // here.
    job.destination = suggestDirectoryToExtract();
    job.archivePath = paths.first();
    extractWithDialog(job, false);
}

QString MainWindow::suggestDirectoryToExtract()
{
    const QStringList paths = selectedPaths();
    if (paths.isEmpty())
        return QString();
    return suggestExtractDirectory(paths.first(), paths.size() == 1);
}

// The context menu.

PanelMenuState MainWindow::panelMenuState(const QPoint &point) const
{
    // Gathers what the choice of menu entries depends on, at the moment of the click. The current
    // panel has to be the one that was clicked, since both the point and the selection are read
    // from it.
    const int panel = currentPanel;
    PanelMenuState state;
    const QModelIndex index = views[panel]->indexAt(point);
    QString path = index.isValid() ? getIndexPath(index) : QString();
    // A click on empty space gives an invalid index and an empty path; the menu is then about the
    // folder and not about an item.
    state.onRow = !path.isEmpty();
    state.showsArchive = showsArchive(panel);
    state.archiveModifiable = archiveModels[panel] && archiveModels[panel]->canAddToArchive();
    if (!state.showsArchive && state.onRow) {
        if (path.endsWith(QLatin1Char(':')))
            path += QLatin1Char('/');
        state.rowIsDrive = QFileInfo(path).isRoot();
    }
    state.singleArchiveSelected = isSingleArchiveSelected();
    state.driveListShown = isDriveListShown();
    state.selectedRows = selectedRowCount();
    return state;
}

QString MainWindow::menuEntryText(PanelMenuEntry entry, bool onRow)
{
    switch (entry) {
    case PanelMenuEntry::AddToArchive:
        return tr("Add to archive...");
    case PanelMenuEntry::Extract:
        return tr("Extract the archive...");
    case PanelMenuEntry::ExtractHere:
        return tr("Extract here");
    case PanelMenuEntry::ExtractToFolder:
        // Shows only the last part of the suggested path: "/tmp/data" reads as "Extract to data".
        return tr("Extract to ") + QFileInfo(suggestDirectoryToExtract()).fileName();
    case PanelMenuEntry::CreateFolder:
        return tr("Create directory");
    case PanelMenuEntry::Copy:
        return tr("Copy...");
    case PanelMenuEntry::Move:
        return tr("Move...");
    case PanelMenuEntry::Rename:
        return tr("Rename");
    case PanelMenuEntry::Delete:
        return tr("Delete");
    case PanelMenuEntry::AddFiles:
        return tr("Add file(s)...");
    case PanelMenuEntry::AddFolder:
        // Two separate source texts that differ only in case; each needs its own translation
        // entry.
        return onRow ? tr("Add directory...") : tr("Add Directory...");
    case PanelMenuEntry::Separator:
        break;
    }
    return QString();
}

// Leads each entry to the method its toolbar or menu-bar action uses, where there is one. Without
// a default branch the compiler can warn when a new entry is added but not handled.
void MainWindow::runMenuEntry(PanelMenuEntry entry)
{
    switch (entry) {
    case PanelMenuEntry::AddToArchive:
        doAddToArchive();
        break;
    case PanelMenuEntry::Extract:
        doExtract();
        break;
    case PanelMenuEntry::ExtractHere:
        doExtractHere();
        break;
    case PanelMenuEntry::ExtractToFolder:
        doExtractToDirectory();
        break;
    case PanelMenuEntry::CreateFolder:
        doCreateDir();
        break;
    case PanelMenuEntry::Copy:
        doCopy();
        break;
    case PanelMenuEntry::Move:
        doMove();
        break;
    case PanelMenuEntry::Rename:
        doRename();
        break;
    case PanelMenuEntry::Delete:
        // Asks for the recycle bin, but doDelete() still checks the setting.
        doDelete(true);
        break;
    case PanelMenuEntry::AddFiles:
        doAddFilesToCurrentArchive();
        break;
    case PanelMenuEntry::AddFolder:
        doAddFolderToCurrentArchive();
        break;
    case PanelMenuEntry::Separator:
        break;
    }
}

void MainWindow::onCustomContextMenu(const QPoint &point)
{
    const PanelMenuState state = panelMenuState(point);
    const QList<PanelMenuEntry> entries = panelMenuEntries(state);
    // An empty popup would only wait for a click that closes it.
    if (entries.isEmpty())
        return;
    // Made for this request and gone, with its actions, when it has closed.
    QMenu menu(this);
    for (const PanelMenuEntry entry : entries) {
        if (entry == PanelMenuEntry::Separator) {
            menu.addSeparator();
            continue;
        }
        QAction *action = menu.addAction(menuEntryText(entry, state.onRow));
        // The entry is captured by value, so each action keeps its own after the loop has moved
        // on.
        connect(action, &QAction::triggered, this, [this, entry] { runMenuEntry(entry); });
    }
    // The point is given relative to the viewport, without headers and frame, so it is the
    // viewport that turns it into a screen position. The call waits until the menu has closed,
    // which keeps the local menu alive long enough.
    menu.exec(views[currentPanel]->viewport()->mapToGlobal(point));
}

void MainWindow::on_fileTreeView_customContextMenuRequested(const QPoint &pos)
{
    // The clicked panel has to be current before the menu is built, because its state, its
    // position and the commands it runs are all taken from the current panel.
    if (currentPanel != 0)
        setCurrentPanel(0);
    onCustomContextMenu(pos);
}

void MainWindow::on_fileTreeView2_customContextMenuRequested(const QPoint &pos)
{
    if (currentPanel != 1)
        setCurrentPanel(1);
    onCustomContextMenu(pos);
}
