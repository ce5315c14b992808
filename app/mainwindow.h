#pragma once

#include "compressparams.h"
#include "mainwindowpresence.h"
#include "panelcommands.h"
#include "windowbusystate.h"

#include <QFileSystemWatcher>
#include <QItemSelection>
#include <QList>
#include <QMainWindow>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>

class AddressBar;
class CArchiveDataModel;
class FileSystemModel;
class FileTreeView;
class MySortFilterProxyModel;
class QAbstractItemModel;
class QAbstractItemView;
class QAction;
class QPushButton;
class QTemporaryDir;

namespace Ui {
class MainWindow;
}

// The program's two-panel window: a menu bar, a tool bar and two panels side by side (the second one
// can be hidden), each a home button, an up button, an address bar and a list that shows a folder of
// the file system or a folder inside an open archive. One window exists per process.
class MainWindow : public QMainWindow, public MainWindowPresence, public WindowBusyState
{
    Q_OBJECT

public:
    // The one window, made on the first call. Callers other than start-up wait for exists().
    static MainWindow *instance();
    using MainWindowPresence::exists;
    ~MainWindow() override;

    // Second start-up stage: builds the panels and shows the window with path (or the saved place)
    // in panel 0. Always true.
    bool init(const QString &path);
    void setupToolBar();
    void retranslateToolBar();
    void updateActions(int panel);
    // Exactly one archive of a known format is selected in a folder panel.
    bool isSingleArchiveSelected() const;
    bool isDriveListShown() const;

    // Panels.
    void setupPanel(int panel, const QString &path);
    void connectFileModel(int panel);
    void setViewModel(int panel, QAbstractItemModel *model);
    void goUp();
    void updatePanelAddress(int panel);
    // Lets go of the folder a panel's model watches, or takes it up again.
    void releasePanelModel(int panel, bool restore);
    QString currentDirectory() const;
    QString targetDirectory() const;
    QStringList selectedPaths() const;
    QModelIndexList selectedSourceIndexes() const;
    int selectedRowCount() const;
    qint64 lastFailedDragExtractTime() const;
    qint64 lastDragExtractTime() const;
    void on_openArchive();

    int currentPanelIndex() const { return currentPanel; }
    bool isDualPanel() const { return dualPanel; }
    bool isApplicationActive() const { return applicationActive; }
    FileSystemModel *fileModel(int panel) const { return fileModels[panel]; }
    MySortFilterProxyModel *proxyModel(int panel) const { return proxyModels[panel]; }
    CArchiveDataModel *archiveModel(int panel) const { return archiveModels[panel]; }
    FileTreeView *view(int panel) const { return views[panel]; }
    bool showsArchive(int panel) const;
    bool showsProxy(int panel) const;
    // Watches the archive files that the panels show.
    const QFileSystemWatcher &archiveFileWatcher() const { return archiveWatcher; }
    // The paths that Ctrl+C and Ctrl+X took.
    QStringList copiedPaths() const { return copyList; }
    QStringList cutPaths() const { return cutList; }
    // The context menu's entries for a point of the current view's viewport.
    PanelMenuState panelMenuState(const QPoint &point) const;

public slots:
    bool eventFilter(QObject *watched, QEvent *event) override;

    void refreshPanelItemsVisibility();
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void mySelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void doAbout();
    void doSettings();

    void setCurrentPanel(int panel);
    void setPanelPath(QString path, int panelIndex, bool isSilent);
    void setPanelPath(const QString &path, int panelIndex);
    void setPanelPath2(const QString &path, int panelIndex);
    void goToPath(QString path, int panel);
    void goHome(int panel);
    void fileTreeViewDoubleClick();
    void doOpen(const QString &name = QString());
    void changeFileModelIfNeeded(const QString &clickedPath, int panel);
    void refreshFileTree(int panel);
    void doRefreshFileTrees();
    void doResetFileTrees();
    void archiveFileChanged(const QString &path);
    void clearArchiveModels();
    void refreshArchiveModels();
    QString getIndexPath(const QModelIndex &index) const;
    QString getCurrentIndexPath() const;
    QModelIndex getRootIndex(int panel) const;
    QModelIndex getItemIndexInView(const QString &path, int panel) const;

    void on_fileTreeView_clicked(const QModelIndex &index);
    void on_fileTreeView2_clicked(const QModelIndex &index);
    void on_fileTreeView_doubleClicked(const QModelIndex &index);
    void on_fileTreeView2_doubleClicked(const QModelIndex &index);
    void on_pbGoBack_pressed();
    void on_pbGoBack2_clicked();
    void on_pbGoHome_pressed();
    void on_pbGoHome2_pressed();

    // File commands. mode 0 copies, 1 moves; without files the selection goes, and showDialog lets the
    // user confirm or change the destination.
    void copyOrMoveWithDialog(int mode, bool showDialog, QStringList files, QString destination);
    // Shows the refusal, when there is one, and answers whether the transfer may run.
    bool checkTransferPaths(const QStringList &files, const QString &destination);
    void doCopy();
    void doMove();
    void copyFiles(QStringList filesToCopy, QString destinationPath);
    void moveFiles(QStringList filesToCopy, QString destinationPath);
    void transferError(QString fileName);
    void doDelete(bool isToRecycleBin = true);
    void doCreateDir();
    void createFolder(QString newFolderName);
    void doRename();
    void renameItem(QString fileName, QString newFileName);
    void doFileRenamed(const QString &path, const QString &oldName, const QString &newName);
    // Act only on a panel's own list, a FileTreeView; any other view, or none, is left alone.
    void setCustomEditIndex(QAbstractItemView *fileTreeView, const QModelIndex &index);
    void setCustomIsFolderRenamed(QAbstractItemView *fileTreeView, bool value = true);

    // Archive commands and the context menu.
    void doAddToArchive();
    void doAddToCurrentArchive(bool isFolderMode);
    void doAddFilesToCurrentArchive();
    void doAddFolderToCurrentArchive();
    void addFilesToArchive(QString archivePath, QString archiveFolder, QStringList filesToAdd,
                           bool shouldClearTheSoure);
    void doExtract();
    void doExtractHere();
    void doExtractToDirectory();
    QString suggestDirectoryToExtract();
    void onCustomContextMenu(const QPoint &point);
    void on_fileTreeView_customContextMenuRequested(const QPoint &pos);
    void on_fileTreeView2_customContextMenuRequested(const QPoint &pos);

protected slots:
    void timerEvent(QTimerEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

protected:
    void changeEvent(QEvent *event) override;

private:
    MainWindow();
    int otherPanel(int panel) const { return 1 - panel; }
    // The panel's location as its address bar shows it.
    QString panelLocation(int panel) const;
    QModelIndex viewIndexOf(int panel, const QModelIndex &fileModelIndex) const;
    QModelIndex sourceIndexOf(int panel, const QModelIndex &viewIndex) const;
    // Opens an archive in a panel; false when it cannot be opened.
    bool showArchive(int panel, const QString &archivePath, const QString &innerPath);
    // Runs an add or rename job on an archive shown in a panel, then lists both panels' archives anew:
    // entry indexes change with the archive.
    void runArchiveUpdate(const CompressParams &job);
    QString menuEntryText(PanelMenuEntry entry, bool onRow);
    void runMenuEntry(PanelMenuEntry entry);
    void runKeyCommand(KeyCommand command);

    Ui::MainWindow *ui;
    QAction *tbAddToArchive = nullptr;
    QAction *tbExtract = nullptr;
    QAction *tbDelete = nullptr;
    QAction *tbCreateDir = nullptr;
    QAction *tbCopy = nullptr;
    QAction *tbMove = nullptr;
    QAction *tbRename = nullptr;

    std::array<FileSystemModel *, 2> fileModels{};
    std::array<CArchiveDataModel *, 2> archiveModels{};
    std::array<MySortFilterProxyModel *, 2> proxyModels{};
    std::array<FileTreeView *, 2> views{};
    std::array<QPushButton *, 2> upButtons{};
    std::array<QPushButton *, 2> homeButtons{};
    std::array<AddressBar *, 2> addressBars{};

    QFileSystemWatcher archiveWatcher;
    QString watchedArchivePath;
    QString newFolderPath;
    QTimer refreshTimer;
    QList<QTemporaryDir *> openedItemDirs;
    bool dualPanel = false;
    int currentPanel = 0;
    bool applicationActive = false;
    QStringList copyList;
    QStringList cutList;
    QString openedItemPath;
    bool hiddenItemsBefore = false;
    bool archiveHiddenItemsBefore = false;
    int languageBefore = -1;
    int tickTimerId = 0;
    // The panel has been sent somewhere since start-up.
    std::array<bool, 2> navigated{};
    // A scroll position to take up again once a rebuilt panel has rows enough for it; -1 for none.
    std::array<int, 2> pendingScroll{{-1, -1}};
};
