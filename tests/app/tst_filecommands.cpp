/*
 * Runs the main window's copy, move, delete, new-folder and rename commands, mostly from tables of
 * cases, and checks both the boxes a user would see and what is left on disk or in an archive. One
 * window, set up in initTestCase, serves the whole run; init gives each case a fresh folder and
 * shows it in panel 0, and cleanup takes back locks, the deleter factory and remembered decisions
 * before that folder goes. The commands run modal dialogs before they return, so a case first
 * queues its answers in a ModalAnswerer, then calls the command, then checks that no step is left
 * over and no box came unasked. ShowRecorder and JobCounter supply the proof that something did
 * not happen. Cases that need a refused folder lock it in a way that depends on the user the run
 * has, or are run again as nobody.
 */
#include "administratorlauncher.h"
#include "administratorport.h"
#include "appstate.h"
#include "archivefixtures.h"
#include "carchivedatamodel.h"
#include "conflictchoices.h"
#include "filecommands.h"
#include "filedeleterfactory.h"
#include "filesystemmodel.h"
#include "filetree.h"
#include "filetreeview.h"
#include "gatedfiledeleter.h"
#include "mainwindow.h"
#include "mimedata.h"
#include "modalanswerer.h"
#include "otheruser.h"
#include "panelrows.h"
#include "programrun.h"
#include "settings.h"
#include "translation.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolBar>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// The file commands of the real main window, on real folders in the private temporary folder, with the
// real copy, delete and conflict dialogs answered as a user would.

// Every modal widget had a step of the answerer's script.
#define VERIFY_NO_STRAY_MODAL(answerer)                                                                      \
    QVERIFY2((answerer).failures().isEmpty(), qPrintable((answerer).failures().join(QLatin1Char('\n'))))

namespace {

// The refusal for a folder that would land in itself, in something below it, or where it already
// is. The tests compare it character by character with the text of the warning box, so a change of
// wording in the program has to be made here too.
const QString intoItself = QStringLiteral("Source and its subsidiary folders cannot be destination folders.");
// The place marker takes the path of the file that would be copied onto itself. transferErrorBox
// fills it with a bare "x" and expects the text to end in "the same. x".
const QString sameFiles = QStringLiteral("Source and destination files are the same. %1");
// Second half of the invalid-name text, after the line that quotes the refused name. It is
// compared with what renderedText gives, so it holds plain text without markup, in exactly the
// program's spelling.
const QString hint =
    QStringLiteral("Try using another name, with fewer characters or no punctuations marks.");

// Top-level widgets as they are shown, by class name: a dialog that closes again before the answerer
// looks is still seen here.
class ShowRecorder : public QObject
{
public:
    // A filter on the application object sees the events of the objects in the main thread before
    // those objects do, so no dialog has to be known beforehand. A recorder is made just before
    // the command under test: what was shown earlier is not in its list.
    ShowRecorder() { qApp->installEventFilter(this); }
    // Recording ends with the scope. A loop that makes a new recorder in each round, as
    // rejectedCopyDialog does, therefore starts each round with an empty list.
    ~ShowRecorder() override { qApp->removeEventFilter(this); }
    // C++ class names in the order of their Show events; a window shown twice is listed twice. The
    // names differ from the answerer's keys in one place: the copy dialog is "CopyDialog" here and
    // "copydialog" in the answerer's steps.
    QStringList shown;

protected:
    // Only watches. It is called for all kinds of objects and events, so the cheap test of the
    // event type comes first.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // isWidgetType has to come before the cast, because the watched object may be a plain
        // QObject such as a timer or a model. isWindow then leaves out buttons, labels and other
        // children, which get Show events of their own whenever their dialog opens.
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->isWindow())
            shown << QString::fromLatin1(watched->metaObject()->className());
        // False passes the event on. True would swallow it, and the widget would never handle its
        // own Show event.
        return false;
    }
};

// Tells whether a name is taken in a folder, whatever it stands for. lstat looks at a link itself,
// so a link whose target is missing still counts; QFileInfo::exists follows the link and would say
// false for it. The tests of deleted and moved links depend on this difference.
bool somethingAt(const QString &path)
{
    struct stat info;
    // The encoded name is a temporary that lives until the end of the whole expression, so the
    // pointer stays valid during the call. A return other than 0 counts as "nothing there", for
    // whatever reason lstat failed.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The text that a rich-text box shows.
QString renderedText(const QString &richText)
{
    // Going through a document drops the tags and decodes the entities: "x&lt;y&amp;z" in the box
    // comes out as "x<y&z". The expected texts can thus quote file names as they are, and a name
    // that was put in without escaping shows up as a difference.
    QTextDocument document;
    document.setHtml(richText);
    return document.toPlainText();
}

// Collects buttons at any depth below the widget. Hidden ones are left out, so a dialog that
// carries buttons for several kinds of question is judged by what the user can press. isVisible is
// false for a child of a closed dialog, so this has to be called inside the answering step, before
// the step presses anything.
QStringList visibleButtonTexts(QWidget *widget)
{
    QStringList texts;
    for (QAbstractButton *button : widget->findChildren<QAbstractButton *>()) {
        if (button->isVisible())
            texts << button->text();
    }
    // findChildren gives the order of the object tree, which need not be the order on screen.
    // Sorted, the result can be compared with a fixed list such as "Retry", "Retry as
    // administrator", "Skip".
    texts.sort();
    return texts;
}

// Builds the expected list when the same question comes several times: with two answers queued,
// the same path has to be asked about twice. A count of 0 gives an empty list.
QStringList repeated(int count, const QString &text)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << text;
    return list;
}

// A name editor is open in the view.
bool isEditing(const QAbstractItemView *view)
{
    // An item view puts its editors into the viewport. A closed editor is hidden first and deleted
    // later from the event loop, so finding a line edit is not enough: without the visibility test
    // an editor that has just closed would still count as open.
    const QList<QLineEdit *> edits = view->viewport()->findChildren<QLineEdit *>();
    return std::any_of(edits.begin(), edits.end(), [](const QLineEdit *edit) { return edit->isVisible(); });
}

// Administrator programs that this process started, by the process table.
QList<qint64> administratorProcesses()
{
    // Looks at the system's own process list rather than at the program's record of its helper, so
    // that a helper which the program has lost track of is found as well. checkAnswersReset uses
    // both views.
    QList<qint64> found;
    const QString self = QString::number(QCoreApplication::applicationPid());
    // The folder also holds names that are not processes, such as "self" and "sys". toLongLong
    // reports those through its flag, and they are skipped.
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        // A process can end between the listing and this line. The file then no longer opens, and
        // the entry is passed over instead of failing the test.
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!commandLine.open(QIODevice::ReadOnly))
            continue;
        // Arguments in this file are ended by NUL bytes, so a program with one argument gives
        // three parts, the last one empty. A kernel thread has an empty command line and gives a
        // single part, which the size test below sorts out.
        const QList<QByteArray> arguments = commandLine.readAll().split('\0');
        // The helper is known by its file name, slash included, and by its first argument, the
        // process id of the program that started it. The second condition keeps helpers of another
        // test run on the same machine out of the result.
        if (arguments.size() >= 2 && arguments.at(0).endsWith("/Tomlivar Administrator") &&
            QString::fromUtf8(arguments.at(1)) == self)
            found << pid;
    }
    return found;
}

// chattr's flag works on the private temporary folder (it needs root and a file system that has it).
bool immutableFlagWorks()
{
    // Without root the flag cannot be set at all, and lockFolder does not ask for it then: it uses
    // permission bits instead.
    if (::geteuid() != 0)
        return false;
    // The flag is tried on a folder of its own, not on the fixture, because a failure to take it
    // off again would block everything made later.
    QTemporaryDir probe;
    const bool set = filetree::setImmutable(probe.path(), true);
    // Taken off before the probe goes out of scope. The destructor of QTemporaryDir deletes the
    // folder, and a folder that still had the flag could not be deleted. The call is made whether
    // or not the flag was set.
    filetree::setImmutable(probe.path(), false);
    return set;
}

// The transfer check over the tree that makeTransferTree builds (<t> is the case's folder).
struct TransferRow
{
    // Name of the row in the test's output. refusedTransfer_data puts "copy, " or "move, " before
    // it, so it has to be unique only within this table.
    const char *tag;
    // Paths with the marker <t>, which expand replaces once the case has its folder. The table
    // itself is read before init has made that folder.
    QStringList sources;
    const char *destination;
    // The process's working folder during the call, for destinations typed as relative paths.
    // Empty means that the working folder is left alone.
    const char *workingFolder;
    // The whole expected message, which may contain <t> too. Empty means that the transfer is
    // allowed; refusedTransfer_data uses just that to pick its rows.
    QString refusal;
};

// One table for two tests: transferRefusal puts every row to the bare decision, and
// refusedTransfer takes the refused rows through the window as copy and as move. The refused rows
// come first and the allowed ones close the list. A new row has to fit the tree of
// makeTransferTree.
QList<TransferRow> transferRows()
{
    // Still holds the marker after arg, so the expected message goes through expand like the paths
    // do. The file is named by its real place even in the row that reaches it through lnk.
    const QString same = sameFiles.arg(QStringLiteral("<t>/src/a.txt"));
    // Some rows work as pairs. "sub" typed with <t>/src as working folder means <t>/src/sub, so it
    // is refused like the first row. <t>/srcx starts with the text <t>/src but is a folder beside
    // it, so it is allowed. In "refused at the second source" a.txt alone could go to src/sub, as
    // a later row shows; it is src that stops the whole transfer.
    return {
        {"folder into its subfolder", {"<t>/src"}, "<t>/src/sub", "", intoItself},
        {"folder into itself", {"<t>/src"}, "<t>/src", "", intoItself},
        {"folder onto itself", {"<t>/src"}, "<t>", "", intoItself},
        {"folder into a missing subfolder", {"<t>/src"}, "<t>/src/new/deeper", "", intoItself},
        {"dot parts", {"<t>/src"}, "<t>/./src/sub/", "", intoItself},
        {"through a link", {"<t>/src"}, "<t>/lnk/sub", "", intoItself},
        {"into its own link", {"<t>/src"}, "<t>/lnk", "", intoItself},
        {"onto itself through a link", {"<t>/src"}, "<t>/up", "", intoItself},
        {"typed relative", {"<t>/src"}, "sub", "<t>/src", intoItself},
        {"file into its folder", {"<t>/src/a.txt"}, "<t>/src", "", same},
        {"file through a link to its folder", {"<t>/src/a.txt"}, "<t>/lnk", "", same},
        {"file typed relative", {"<t>/src/a.txt"}, ".", "<t>/src", same},
        {"the root", {"/"}, "<t>", "", intoItself},
        {"refused at the second source", {"<t>/src/a.txt", "<t>/src"}, "<t>/src/sub", "", intoItself},
        {"a text prefix is no folder", {"<t>/src"}, "<t>/srcx", "", QString()},
        {"another case", {"<t>/Src"}, "<t>/src/sub", "", QString()},
        {"a link into its target", {"<t>/lnk"}, "<t>/src/sub", "", QString()},
        {"file into a subfolder", {"<t>/src/a.txt"}, "<t>/src/sub", "", QString()},
        {"folder beside itself", {"<t>/src/sub"}, "<t>/srcx", "", QString()},
    };
}

} // namespace

// QtTest calls the private slots in the order of their declaration, and a slot named with _data
// fills the table for the slot of the same name. init and cleanup run around each row, not just
// around each function, so rows share no files. The methods under plain private are helpers, which
// QtTest does not call.
class FileCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Plain decisions, from tables.
    void transferRefusal_data();
    void transferRefusal();
    void deleteQuestion_data();
    void deleteQuestion();
    void archiveFolderProposal_data();
    void archiveFolderProposal();
    void archiveFolderPath_data();
    void archiveFolderPath();
    void renameRefusal_data();
    void renameRefusal();

    // Copy and move.
    void refusedTransfer_data();
    void refusedTransfer();
    void acceptedTransfer_data();
    void acceptedTransfer();
    void copyAndMoveSelection_data();
    void copyAndMoveSelection();
    void rejectedCopyDialog();
    void pasteRoad();
    void drops_data();
    void drops();
    void transferErrorBox();
    void emptyDrops();

    // Delete.
    void deleteRecycleBin_data();
    void deleteRecycleBin();
    void deleteQuestionBox_data();
    void deleteQuestionBox();
    void deleteLinkToFolder();
    void deleteLetsGoOfThePanel();
    void deleteNothingSelected();
    void deleteOnDriveList_data();
    void deleteOnDriveList();

    // New folder.
    void newFolder();
    void newFolderOnDriveList();
    void newFolderAccess_data();
    void newFolderAccess();

    // Rename.
    void rename_data();
    void rename();
    void doRenameOpensEditor();
    void doRenameNeedsOneRow();
    void renameAccess_data();
    void renameAccess();

    // The small slots, and the ways in.
    void customViewSlots();
    void fileRenamedRefreshes();
    void waysIn_data();
    void waysIn();
    void russian();

    // Inside archives.
    void archivePanelCopiesNothing();
    void dropsRemoveDragFolders_data();
    void dropsRemoveDragFolders();
    void deleteInArchive_data();
    void deleteInArchive();
    void deleteInArchiveThatCannotChange_data();
    void deleteInArchiveThatCannotChange();
    void deleteWithBothPanelsOnOneArchive();
    void newFolderInArchive_data();
    void newFolderInArchive();
    void newFolderInArchiveCancelled_data();
    void newFolderInArchiveCancelled();
    void newFolderInArchiveRefused_data();
    void newFolderInArchiveRefused();
    void newFolderInArchiveStaging();
    void newFolderInClimbingZip();
    void newFolderInArchiveThatCannotChange_data();
    void newFolderInArchiveThatCannotChange();
    void renameInArchiveThatCannotChange();

    // Keys and the context menu.
    void keys_data();
    void keys();
    void keysOnDriveList_data();
    void keysOnDriveList();
    void contextMenu_data();
    void contextMenu();

private:
    // Shared by all the cases, so anything a case changes in the window, such as the current
    // panel, a selection or an open editor, is still there for the next one unless init, cleanup
    // or the case itself sets it back.
    static MainWindow *window() { return MainWindow::instance(); }
    QString c(const QString &relative = QString()) const;
    QString expand(QString text) const;
    void go(int panel, const QString &path);
    QModelIndex rowOf(int panel, const QString &name) const;
    void select(int panel, const QStringList &names);
    // The tree of the transfer check: src/sub/, src/a.txt, srcx/, Src/, and lnk -> src.
    void makeTransferTree();
    void lockFolder(const QString &path);
    // A case that needs a folder where access is refused runs as nobody when chattr does not work here;
    // true when it did so (the case is then over).
    bool ranAsNobody();
    void checkAnswersReset();
    // Opens the editor of the row in the current panel, types the name and presses Return.
    void typeName(const QString &row, const QString &name);
    void showInPanel(int panel, const QString &path);
    // The case's archives of format "7z", "zip" (Python's zipfile, no folder entries), "7z zip" (the 7z
    // command's zip, with them) or "qz" (the program's writer), made of the folder tree.
    QString makeArchive(const QString &format, const QString &tree);
    QStringList rowNames(int panel) const;
    // docs with x.txt, "New folder" and "New folder (1)", and a.txt beside it.
    void makeNewFolderTree();
    // x.txt.gz and a copy of rar4-stored.rar: archives that no update can change.
    void makeUnchangeableArchives();

    // Lives as long as the test object and holds the folders of all the cases. The window opens on
    // it at the start, and each cleanup brings panel 0 back to it.
    QTemporaryDir fixture;
    // The current case's folder, inside fixture. init makes it and cleanup drops it, so paths from
    // c and expand are valid only between the two.
    QScopedPointer<QTemporaryDir> caseDir;
    // Folders that cleanup has to unlock. They are kept in a member because a failed check leaves
    // the test function early, and a list local to that function would be lost.
    QStringList lockedFolders;
    // Matters only when the run is root: false then means that a refused folder cannot be made
    // here, and ranAsNobody takes over.
    bool chattrWorks = false;
    // Does not own the deleter, which is handed to the code that asked the factory for it.
    // QPointer turns null when the object is destroyed, so the check in deleteLetsGoOfThePanel
    // cannot touch a dead one.
    QPointer<GatedFileDeleter> deleter;
};

// Turns a name into a full path in the case's folder. An empty name gives the folder itself
// without a slash at the end, so the result can be compared directly with the paths that the
// window reports.
QString FileCommandsTest::c(const QString &relative) const
{
    return relative.isEmpty() ? caseDir->path() : caseDir->path() + QLatin1Char('/') + relative;
}

// Takes its text by value because it replaces in place. Text without the marker, such as "/",
// "sub" or an empty refusal, comes back unchanged.
QString FileCommandsTest::expand(QString text) const
{
    text.replace(QStringLiteral("<t>"), caseDir->path());
    return text;
}

void FileCommandsTest::initTestCase()
{
    // Fixed before the window exists, so that nothing the window formats depends on the locale of
    // the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    writeDefaultSettings();
    // Dialogs open and close all through the run. By default Qt quits the event loop when the last
    // visible main window closes, which would cut short the waits of the cases that follow.
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(fixture.isValid());
    // Asked once for the whole run; lockFolder and ranAsNobody rely on the answer for each case
    // that needs a refused folder.
    chattrWorks = immutableFlagWorks();
    QVERIFY(window()->init(fixture.path()));
    // The cases press keys and look at the focus widget. Both need a window that is really on the
    // screen, so nothing starts before it is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(window()));
}

void FileCommandsTest::cleanupTestCase()
{
    // The window is deleted while QApplication is still alive, as every widget has to be. The
    // question before it covers a run where initTestCase stopped at an earlier check, before the
    // window was first asked for.
    if (MainWindow::exists())
        delete MainWindow::instance();
}

void FileCommandsTest::init()
{
    // Qt replaces the XXXXXX with characters that make the name unique, so a row never meets files
    // of the row before it. Lying inside fixture also lets go reach the folder step by step.
    caseDir.reset(new QTemporaryDir(fixture.path() + QStringLiteral("/case-XXXXXX")));
    QVERIFY(caseDir->isValid());
    // Set for each case, because some cases switch the recycle bin off and the setting outlives
    // them. A case that wants files gone for good writes false itself.
    writeBoolSetting(QStringLiteral("RecycleBin"), true);
    // Also makes panel 0 the current one, which the commands act on. A case that needs panel 1
    // switches by itself.
    go(0, c());
    // QApplication::focusWidget belongs to the active window. typeName and the cases that close an
    // editor with Escape depend on finding the editor through it.
    QApplication::setActiveWindow(window());
}

void FileCommandsTest::cleanup()
{
    // Drops the factory of deleteLetsGoOfThePanel. Its deleters hold all their work until they are
    // released, so a later delete made by it would wait without end. It also captures the test
    // object.
    setFileDeleterFactory({});
    // Unlocking has to come before caseDir is reset, since a locked folder would keep its contents
    // from being deleted. The choice between flag and permission bits is the same as in
    // lockFolder. QtTest calls cleanup after a failed case too, so a failure in the middle leaves
    // no folder locked.
    for (const QString &folder : qAsConst(lockedFolders)) {
        if (::geteuid() == 0)
            filetree::setImmutable(folder, false);
        else
            ::chmod(QFile::encodeName(folder).constData(), 0755);
    }
    lockedFolders.clear();
    // An answer such as "for all" given in one case must not decide a question of the next one.
    resetFileDecisions();
    // Leave the folder before it goes, so that no model watches a folder that is gone.
    go(0, fixture.path());
    caseDir.reset();
}

// The folder model lists on a thread of its own, and a listing of a folder taken before a subfolder
// was made takes that subfolder away again, from under a panel that went into it. So the panel goes
// down one level at a time, each once its folder lists the next.
void FileCommandsTest::go(int panel, const QString &path)
{
    // The panel that go was last called for is the current one afterwards. A case that fills both
    // panels calls go for panel 0 last when its command is to work there.
    window()->setCurrentPanel(panel);
    // The slash in the comparison ends the recursion: the fixture's own path does not start with
    // itself plus a slash, so it is opened directly. For <fixture>/case-x/from the calls open the
    // fixture, wait for the row case-x, open that, wait for the row from, and open it. An empty
    // path, the drive list, also goes straight through.
    if (path.startsWith(fixture.path() + QLatin1Char('/'))) {
        go(panel, QFileInfo(path).path());
        // Waits with the event loop running, so that the listing thread's results can arrive. A
        // folder has to exist before go is called for it; otherwise this ends in a timeout that
        // names the path.
        QTRY_VERIFY2(rowOf(panel, QFileInfo(path).fileName()).isValid(), qPrintable(path));
    }
    window()->goToPath(path, panel);
}

QModelIndex FileCommandsTest::rowOf(int panel, const QString &name) const
{
    // The index is invalid while the panel has no row of that name. Right after a file is written
    // that is normal, since the listing comes later, so callers that need the row wait for
    // isValid.
    return panelrows::rowOf(window()->view(panel), name);
}

void FileCommandsTest::select(int panel, const QStringList &names)
{
    panelrows::selectRows(window()->view(panel), names);
}

void FileCommandsTest::makeTransferTree()
{
    // Makes src on the way, so the order of the next lines does not matter.
    QVERIFY(QDir().mkpath(c("src/sub")));
    filetree::writeFile(c("src/a.txt"), "a\n");
    QVERIFY(QDir().mkpath(c("srcx")));
    // Needs a file system that tells upper from lower case. The row "another case" depends on Src
    // and src being two folders: one may go into the other.
    QVERIFY(QDir().mkpath(c("Src")));
    // QFile::link takes the target first and the name of the link second, and makes a symbolic
    // link.
    QVERIFY(QFile::link(c("src"), c("lnk")));
    // Points back at the case's folder, so that <t>/up is <t> under another name: src copied there
    // would land on itself. The snapshots of this tree have to look at links, not through them.
    QVERIFY(QFile::link(c(), c("up")));
}

void FileCommandsTest::lockFolder(const QString &path)
{
    // Noted before the attempt, so that cleanup takes the lock off even when the check below
    // fails.
    lockedFolders << path;
    // Permission bits do not stop root, hence the immutable flag, which does. For anyone else 0555
    // is enough: the folder can still be listed and entered, but nothing in it can be made,
    // renamed or deleted.
    if (::geteuid() == 0)
        QVERIFY(filetree::setImmutable(path, true));
    else
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0555), 0);
}

bool FileCommandsTest::ranAsNobody()
{
    // Two kinds of run can make a refused folder themselves: one that is not root, through
    // permission bits, and root with a working flag. What is left is root without the flag, and
    // that case goes to a child run.
    if (::geteuid() != 0 || chattrWorks)
        return false;
    QString output;
    // The form function:row is how a QtTest program takes a single row on its command line. In the
    // child the user is not root, so this function returns false there and the case really runs,
    // without starting a further child.
    const QString testCase = QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char(':') +
                             QString::fromLatin1(QTest::currentDataTag());
    // The child's output is printed only after a failure, since the message of the check below
    // cannot say which step went wrong over there.
    const bool passed = otheruser::runCaseAsNobody(testCase, output);
    if (!passed)
        qWarning("%s", qPrintable(output));
    // QVERIFY2 contains a bare return, which does not compile in a function that returns bool. The
    // lambda gives it a void function to leave, and the failure is still recorded for the current
    // test.
    [&] { QVERIFY2(passed, "the case failed as nobody"); }();
    // True also after a failure: the caller has to stop in both cases, because the rest of its
    // body needs a lock that cannot be made here.
    return true;
}

void FileCommandsTest::checkAnswersReset()
{
    // Called after commands that may have asked a question. "Chosen" is an answer already picked
    // and "for all" one kept for later items; one that stayed set would make the next command act
    // without asking.
    for (int i = 0; i < ConflictChoices::Count; ++i) {
        QVERIFY2(!ConflictChoices::at(i).chosen, qPrintable(QString::number(i)));
        QVERIFY2(!ConflictChoices::at(i).forAll, qPrintable(QString::number(i)));
    }
    // Three views of the same state: the mode the program believes in, the helper it remembers,
    // and the system's process table. "Retry as administrator" holds for one command, so all of
    // them must be back to nothing once the command has returned.
    QVERIFY(!isElevatedMode());
    QCOMPARE(administratorHelperPid(), qint64(0));
    QVERIFY(administratorProcesses().isEmpty());
}

// Works on panel 0. It returns when the editor has closed, and any box raised by the name has been
// answered by then, so steps for the answerer have to be queued before the call.
void FileCommandsTest::typeName(const QString &row, const QString &name)
{
    // doRename needs exactly one selected row, as doRenameNeedsOneRow shows.
    select(0, {row});
    window()->doRename();
    QLineEdit *edit = nullptr;
    // The assignment sits inside the condition on purpose: the macro evaluates it again and again
    // with the event loop running, until the focus has moved into the editor. The cast gives null
    // as long as another kind of widget has the focus.
    QTRY_VERIFY((edit = qobject_cast<QLineEdit *>(QApplication::focusWidget())) != nullptr);
    // Any line edit could have had the focus, one in the tool area for instance. This makes sure
    // that the keys go into the editor of the panel.
    QVERIFY(window()->view(0)->isAncestorOf(edit));
    // The editor opens with the old name in it. With everything selected the first key replaces it
    // whole, whatever part the editor had selected by itself.
    edit->selectAll();
    // An empty name has no key to type, so Backspace deletes the selected text. The comparison
    // below is true for plain ASCII only: "b.txt" has the same bytes in both encodings, while a
    // Cyrillic letter becomes "?" in Latin-1 and two bytes in UTF-8, so such a name is inserted as
    // text.
    if (name.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else if (name.toLatin1() == name.toUtf8())
        QTest::keyClicks(edit, name);
    else
        edit->insert(name); // key events carry Latin-1 only
    QTest::keyClick(edit, Qt::Key_Return);
    // The editor commits from the event loop, and closes after the command behind it has ended.
    QTRY_VERIFY(!isEditing(window()->view(0)));
}

// Plain decisions.

void FileCommandsTest::transferRefusal_data()
{
    // The column types have to match those named in the QFETCH lines of the test. That is why the
    // C strings of the table are turned into QString here.
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("workingFolder");
    QTest::addColumn<QString>("refusal");
    for (const TransferRow &row : transferRows())
        QTest::newRow(row.tag) << row.sources << QString::fromLatin1(row.destination)
                               << QString::fromLatin1(row.workingFolder) << row.refusal;
}

void FileCommandsTest::transferRefusal()
{
    QFETCH(QStringList, sources);
    QFETCH(QString, destination);
    QFETCH(QString, workingFolder);
    QFETCH(QString, refusal);
    // Built for every row, although a row uses only a part of it: each row has its own folder.
    makeTransferTree();
    for (QString &source : sources)
        source = expand(source);
    // The working folder belongs to the whole process. It is put back right after the call and
    // before the comparison, because a failed QCOMPARE leaves the function at once and the later
    // rows would then start from the wrong folder.
    const QString before = QDir::currentPath();
    if (!workingFolder.isEmpty())
        QVERIFY(QDir::setCurrent(expand(workingFolder)));
    // The leading colons reach the program's function; without them the name would mean this test
    // method, which hides it.
    const QString answer = ::transferRefusal(sources, expand(destination));
    QDir::setCurrent(before);
    QCOMPARE(answer, expand(refusal));
}

void FileCommandsTest::deleteQuestion_data()
{
    // With more than one row the question gives the number, so those rows pass an empty name. With
    // one row it gives the name.
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("question");
    QTest::newRow("one row") << 1 << "a.txt"
                             << "Are you sure you want to delete a.txt ?";
    QTest::newRow("three rows") << 3 << ""
                                << "Are you sure you want to delete 3 item(s) ?";
    QTest::newRow("twelve rows") << 12 << ""
                                 << "Are you sure you want to delete 12 item(s) ?";
    // The name has to come out unchanged, without escaping. That fits a box which shows plain
    // text, and deleteQuestionBox checks that the box does so.
    QTest::newRow("a name with blanks and marks")
        << 1 << QString::fromUtf8("\u043f\u0430\u043f\u043a\u0430 <b>&")
        << QString::fromUtf8("Are you sure you want to delete \u043f\u0430\u043f\u043a\u0430 <b>& ?");
}

void FileCommandsTest::deleteQuestion()
{
    QFETCH(int, rows);
    QFETCH(QString, name);
    QFETCH(QString, question);
    QCOMPARE(deleteQuestionText(rows, name), question);
}

void FileCommandsTest::archiveFolderProposal_data()
{
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("proposal");
    // The first free name wins, in the order "New folder", "New folder (1)", "New folder (2)". The
    // row "a gap" shows that the search starts from the beginning and does not go on after the
    // highest number taken.
    QTest::newRow("free") << QStringList{"docs", "x.txt"} << "New folder";
    QTest::newRow("two taken") << QStringList{"New folder", "New folder (1)"} << "New folder (2)";
    QTest::newRow("a gap") << QStringList{"New folder", "New folder (2)"} << "New folder (1)";
    // Names in an archive are compared with regard to case, so "new folder" does not take "New
    // folder".
    QTest::newRow("another case is free") << QStringList{"new folder"} << "New folder";
    // Leaves 998 as the lowest free number: the plain name and the numbers 1 to 997 are taken.
    QStringList upTo998{"New folder"};
    for (int i = 1; i <= 997; ++i)
        upTo998 << QStringLiteral("New folder (%1)").arg(i);
    QTest::newRow("all up to 997") << upTo998 << "New folder (998)";
    // One more name fills 998, so the search has run through all the names that it asks about, and
    // 999 is what remains.
    upTo998 << QStringLiteral("New folder (998)");
    QTest::newRow("all up to 998") << upTo998 << "New folder (999)";
    QStringList all = upTo998;
    all << QStringLiteral("New folder (999)");
    // The same proposal although the name is taken here. The last number is given out without a
    // question, so whoever uses the proposal still has to check it; newFolderInArchiveRefused
    // shows that a name already in the folder is turned down.
    QTest::newRow("all taken: 999 untested") << all << "New folder (999)";
}

void FileCommandsTest::archiveFolderProposal()
{
    QFETCH(QStringList, taken);
    QFETCH(QString, proposal);
    // Keeps each name the function asks about, in order. The answer alone could not show whether
    // 999 had been looked up.
    QStringList asked;
    // The predicate says true for a name that is taken, and the function goes on to the next one
    // as long as it does.
    const QString answer = proposedArchiveFolderName([&](const QString &name) {
        asked << name;
        return taken.contains(name);
    });
    QCOMPARE(answer, proposal);
    QVERIFY(!asked.contains(QStringLiteral("New folder (999)")));
}

void FileCommandsTest::archiveFolderPath_data()
{
    // An empty path in the last column means refused; there is no other sign of it. Accepted rows
    // join folder and name with one slash, and the archive's root is the empty folder, so a name
    // there gets no slash in front.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("root") << ""
                          << "New folder"
                          << "New folder";
    QTest::newRow("one level") << "docs"
                               << "New folder (2)"
                               << "docs/New folder (2)";
    QTest::newRow("two levels") << "docs/sub"
                                << "x"
                                << "docs/sub/x";
    QTest::newRow("Cyrillic") << "docs" << QString::fromUtf8("\u043f\u0430\u043f\u043a\u0430")
                              << QString::fromUtf8("docs/\u043f\u0430\u043f\u043a\u0430");
    // From here on the rows are refusals. First come names that are not one plain entry name: with
    // a slash, "." and "..", a climbing path, a colon, and nothing at all.
    QTest::newRow("a slash") << "docs"
                             << "a/b"
                             << "";
    QTest::newRow("dot") << "docs"
                         << "."
                         << "";
    QTest::newRow("dot dot") << "docs"
                             << ".."
                             << "";
    QTest::newRow("climbing") << "docs"
                              << "../../x"
                              << "";
    QTest::newRow("a colon") << "docs"
                             << "a:b"
                             << "";
    QTest::newRow("empty") << "docs"
                           << ""
                           << "";
    // Here the name is fine and the folder is not. The folder comes from paths stored in the
    // archive, which may say anything, so each of its parts is held to the same rule as the name.
    // Joined without that check, ".." and "x" would give "../x", a place outside the archive's
    // root.
    QTest::newRow("a folder from the archive that climbs") << ".."
                                                           << "x"
                                                           << "";
    QTest::newRow("climbing deeper") << "../.."
                                     << "canary"
                                     << "";
    QTest::newRow("a dot part") << "docs/./sub"
                                << "x"
                                << "";
    QTest::newRow("an empty part") << "docs//sub"
                                   << "x"
                                   << "";
    QTest::newRow("absolute") << "/docs"
                              << "x"
                              << "";
    // A NUL behind the two dots makes the text differ from "..", so a plain comparison with ".."
    // would let it through, while a C function reading the path would stop right after the dots.
    QTest::newRow("a NUL") << QStringLiteral("..") + QChar(0) << "x"
                           << "";
}

void FileCommandsTest::archiveFolderPath()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(newArchiveFolderPath(folder, name), path);
}

void FileCommandsTest::renameRefusal_data()
{
    // "shown" is the new name as a box would quote it: what follows the item's folder in the new
    // path. That may be more than a last part, as with "sub/x.txt" and "../x.txt", and it is
    // filled for accepted rows as well.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("newPath");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("shown");
    QTest::newRow("free") << "a.txt"
                          << "<t>/b.txt" << false << "b.txt";
    QTest::newRow("taken") << "a.txt"
                           << "<t>/c.txt" << true << "c.txt";
    // dl is a link to a file that does not exist. A test for existence that follows links would
    // call the name free, and the rename would then replace the link.
    QTest::newRow("a dangling link") << "a.txt"
                                     << "<t>/dl" << true << "dl";
    // Seen through the link, l and t are the same file, yet they are two names in the folder.
    // Renaming one to the other would destroy one of them, so both directions are refused.
    QTest::newRow("a link onto its target") << "l"
                                            << "<t>/t" << true << "t";
    QTest::newRow("a target onto its link") << "t"
                                            << "<t>/l" << true << "l";
    // POSIX rename does nothing and reports success when both names are hard links to one file.
    // The command would look as if it had worked while both names stayed, so the refusal has to
    // come before the system is asked.
    QTest::newRow("another hard link") << "a.txt"
                                       << "<t>/h.txt" << true << "h.txt";
    // A rename changes the name and not the place. A slash in the new name would turn it into a
    // move to another folder.
    QTest::newRow("into a folder") << "a.txt"
                                   << "<t>/sub/x.txt" << true << "sub/x.txt";
    QTest::newRow("out of its folder") << "a.txt"
                                       << "<t>/../x.txt" << true << "../x.txt";
    QTest::newRow("dot dot") << "a.txt"
                             << "<t>/.." << true << "..";
    QTest::newRow("dot") << "a.txt"
                         << "<t>/." << true << ".";
    // A new path that ends in the folder's slash is what an emptied name field amounts to; the
    // name to show is then empty.
    QTest::newRow("empty") << "a.txt"
                           << "<t>/" << true << "";
    QTest::newRow("markup") << "a.txt"
                            << "<t>/x<y&z" << false << "x<y&z";
    QTest::newRow("a folder") << "d"
                              << "<t>/e" << false << "e";
    QTest::newRow("a colon is a name character here") << "a.txt"
                                                      << "<t>/a:b" << false << "a:b";
}

void FileCommandsTest::renameRefusal()
{
    QFETCH(QString, item);
    QFETCH(QString, newPath);
    QFETCH(bool, refused);
    QFETCH(QString, shown);
    filetree::writeFile(c("a.txt"), "a");
    filetree::writeFile(c("c.txt"), "c");
    filetree::writeFile(c("t"), "t");
    QVERIFY(QFile::link(c("nothing"), c("dl")));
    QVERIFY(QFile::link(c("t"), c("l")));
    // The system call is used because QFile::link makes symbolic links, and this row needs a
    // second hard link.
    QCOMPARE(::link(QFile::encodeName(c("a.txt")).constData(), QFile::encodeName(c("h.txt")).constData()), 0);
    QVERIFY(QDir().mkpath(c("sub")));
    QVERIFY(QDir().mkpath(c("d")));
    QCOMPARE(isRenameRefused(c(item), expand(newPath)), refused);
    QCOMPARE(shownNewName(c(item), expand(newPath)), shown);
}

// Copy and move.

void FileCommandsTest::refusedTransfer_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("workingFolder");
    QTest::addColumn<QString>("refusal");
    // Each refused row comes once as a copy, mode 0, and once as a move, mode 1. Rows with an
    // empty refusal are left out; acceptedTransfer covers some of them.
    for (int mode = 0; mode < 2; ++mode) {
        for (const TransferRow &row : transferRows()) {
            if (!row.refusal.isEmpty())
                QTest::addRow("%s, %s", mode ? "move" : "copy", row.tag)
                    << mode << row.sources << QString::fromLatin1(row.destination)
                    << QString::fromLatin1(row.workingFolder) << row.refusal;
        }
    }
}

// One warning box with one OK button and the text; nothing is copied, and no progress dialog is shown.
void FileCommandsTest::refusedTransfer()
{
    QFETCH(int, mode);
    QFETCH(QStringList, sources);
    QFETCH(QString, destination);
    QFETCH(QString, workingFolder);
    QFETCH(QString, refusal);
    makeTransferTree();
    for (QString &source : sources)
        source = expand(source);
    // Taken after the tree is built and before the command. The final comparison finds a new file,
    // a lost one and a changed one alike, including a folder made on the way to a missing
    // destination.
    const QStringList before = filetree::lstatTreeOf(c());

    ModalAnswerer answerer;
    ShowRecorder recorder;
    // The step copies the box's properties out while the box exists, and the checks come after the
    // command. A failed QCOMPARE inside the lambda would only leave the lambda, without closing
    // the box, and the command would go on waiting.
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget *parent = nullptr;
    answerer.expect(QStringLiteral("QMessageBox"), [&](QWidget *modal) {
        auto *box = static_cast<QMessageBox *>(modal);
        buttons = box->standardButtons();
        icon = box->icon();
        parent = box->parentWidget();
        // Ends the box, and with it the wait inside copyOrMoveWithDialog. The checks of the
        // standard buttons further down make sure that this OK was the only way out offered.
        box->button(QMessageBox::Ok)->click();
    });
    const QString home = QDir::currentPath();
    // For a destination typed as a relative path: it has to be resolved against this folder during
    // the command. As in transferRefusal, the old folder is put back before any check can leave
    // the function.
    if (!workingFolder.isEmpty())
        QVERIFY(QDir::setCurrent(expand(workingFolder)));
    window()->copyOrMoveWithDialog(mode, false, sources, expand(destination));
    QDir::setCurrent(home);

    VERIFY_NO_STRAY_MODAL(answerer);
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Error"));
    QCOMPARE(answerer.seen().at(0).text, expand(refusal));
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(icon, QMessageBox::Warning);
    // The warning belongs to the main window, unlike the delete question, which deleteQuestionBox
    // expects to have no parent.
    QCOMPARE(parent, static_cast<QWidget *>(window()));
    // The single entry proves that neither a copy dialog nor a progress dialog came up, even for a
    // moment.
    QCOMPARE(recorder.shown, QStringList{"QMessageBox"});
    QCOMPARE(filetree::lstatTreeOf(c()), before);
}

void FileCommandsTest::acceptedTransfer_data()
{
    // The last character of "arrives" tells the kind, as entriesBelow writes it: a slash for a
    // folder, an at sign for a link, nothing for a file. Src is empty, so the folder itself is the
    // thing to look for.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("arrives");
    for (int mode = 0; mode < 2; ++mode) {
        const char *name = mode ? "move" : "copy";
        QTest::addRow("%s, a text prefix is no folder", name) << mode << "src"
                                                              << "srcx"
                                                              << "srcx/src/a.txt";
        QTest::addRow("%s, another case", name) << mode << "Src"
                                                << "src/sub"
                                                << "src/sub/Src/";
        // The link travels as a link. Were it followed, this would be src copied into its own
        // subfolder, which is the refused case.
        QTest::addRow("%s, a link into its target", name) << mode << "lnk"
                                                          << "src/sub"
                                                          << "src/sub/lnk@";
    }
}

void FileCommandsTest::acceptedTransfer()
{
    QFETCH(int, mode);
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(QString, arrives);
    makeTransferTree();
    ModalAnswerer answerer;
    // The progress dialog may or may not come into view for so little work, so it is allowed
    // without being demanded.
    answerer.ignore(QStringLiteral("CopyProgressDialog"));
    window()->copyOrMoveWithDialog(mode, false, {c(source)}, c(destination));
    VERIFY_NO_STRAY_MODAL(answerer);
    QVERIFY2(filetree::entriesBelow(c()).contains(arrives),
             qPrintable(filetree::entriesBelow(c()).join(' ')));
    // A copy leaves the source and a move takes it away. somethingAt is needed here because one of
    // the sources is a link.
    QCOMPARE(somethingAt(c(source)), mode == 0);
    // chopped(1) takes off the at sign to get the real path. The link must still point at the old
    // src and not at a place beside its new home.
    if (arrives.endsWith(QLatin1Char('@')))
        QCOMPARE(QFileInfo(c(arrives.chopped(1))).symLinkTarget(), c("src"));
}

void FileCommandsTest::copyAndMoveSelection_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("doCopy") << 0;
    QTest::newRow("doMove") << 1;
}

// Two files and a folder, with names that need care, to a folder typed into the copy dialog.
void FileCommandsTest::copyAndMoveSelection()
{
    QFETCH(int, mode);
    // Cyrillic letters, blanks, angle brackets and an ampersand in one name: it has to get through
    // the selection, the dialog and the file system without being encoded or escaped on the way.
    const QString cyrillic = QString::fromUtf8("\u0444\u0430\u0439\u043b <1> & 2.txt");
    QVERIFY(QDir().mkpath(c("from/folder/deep")));
    filetree::writeFile(c("from/one.txt"), "one\n");
    filetree::writeFile(c("from/") + cyrillic, QByteArray(70000, 'x'));
    // The length is given because the first byte is NUL; without it the array would end there and
    // the file would be empty.
    filetree::writeFile(c("from/folder/deep/inner.bin"), QByteArray("\0\1\2", 3));
    filetree::writeFile(c("from/folder/top.txt"), "top\n");
    QVERIFY(QDir().mkpath(c("to")));
    // Has to be read now, since a move leaves nothing in "from" to compare with afterwards.
    const QMap<QString, QByteArray> tree = filetree::contents(c("from"));
    go(0, c("from"));
    select(0, {"one.txt", cyrillic, "folder"});
    // Asked before the command, so that the dialog's proposal is compared with the window's own
    // answer for the same state.
    const QString proposal = window()->targetDirectory();

    ModalAnswerer answerer;
    QString proposed, title;
    answerer.expect(QStringLiteral("copydialog"), [&](QWidget *dialog) {
        auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("cbDstDirName"));
        proposed = combo->currentText();
        title = dialog->windowTitle();
        // Replaces the proposal, so the test shows that the typed folder is used and not the
        // proposed one.
        combo->setCurrentText(c("to"));
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    answerer.ignore(QStringLiteral("CopyProgressDialog"));
    if (mode == 0)
        window()->doCopy();
    else
        window()->doMove();
    VERIFY_NO_STRAY_MODAL(answerer);
    // A step left over would mean that the copy dialog never came, and the values collected in it
    // would still be empty.
    QCOMPARE(answerer.pendingSteps(), 0);
    QCOMPARE(proposed, proposal);
    QCOMPARE(title, mode == 0 ? QStringLiteral("Copy") : QStringLiteral("Move"));
    // Names and bytes of the whole tree are compared at once, so the nested folder, the long file
    // and the one with a NUL byte need no checks of their own.
    QCOMPARE(filetree::contents(c("to")), tree);
    if (mode == 0)
        QCOMPARE(filetree::contents(c("from")), tree);
    else
        QVERIFY(filetree::contents(c("from")).isEmpty());
}

void FileCommandsTest::rejectedCopyDialog()
{
    filetree::writeFile(c("from/one.txt"), "one\n");
    QVERIFY(QDir().mkpath(c("to")));
    go(0, c("from"));
    const QStringList before = filetree::lstatTreeOf(c());
    // Copy and move run one after the other on the same files. That works because a rejected
    // dialog has to leave everything as it was, and the comparison at the end of each round makes
    // sure of it.
    for (int mode = 0; mode < 2; ++mode) {
        select(0, {"one.txt"});
        ModalAnswerer answerer;
        ShowRecorder recorder;
        answerer.expect(QStringLiteral("copydialog"), [&](QWidget *dialog) {
            // A valid destination is typed before Cancel is pressed. The cancelled dialog thus
            // holds all that a transfer needs, and only the button stops it.
            dialog->findChild<QComboBox *>(QStringLiteral("cbDstDirName"))->setCurrentText(c("to"));
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
        });
        if (mode == 0)
            window()->doCopy();
        else
            window()->doMove();
        VERIFY_NO_STRAY_MODAL(answerer);
        QCOMPARE(answerer.pendingSteps(), 0);
        QCOMPARE(recorder.shown, QStringList{"CopyDialog"});
        QCOMPARE(filetree::lstatTreeOf(c()), before);
    }
}

// The paste road asks for no destination: only the progress dialog is shown.
void FileCommandsTest::pasteRoad()
{
    filetree::writeFile(c("from/one.txt"), "one\n");
    QVERIFY(QDir().mkpath(c("to")));
    ModalAnswerer answerer;
    answerer.ignore(QStringLiteral("CopyProgressDialog"));
    // Lists the ignored progress dialog too: the answerer lets it pass, and the recorder still
    // proves that it was the only window.
    ShowRecorder recorder;
    window()->copyOrMoveWithDialog(0, false, {c("from/one.txt")}, c("to"));
    VERIFY_NO_STRAY_MODAL(answerer);
    QCOMPARE(recorder.shown, QStringList{"CopyProgressDialog"});
    QCOMPARE(programrun::readFile(c("to/one.txt")), QByteArray("one\n"));
    QVERIFY(somethingAt(c("from/one.txt")));
}

void FileCommandsTest::drops_data()
{
    QTest::addColumn<bool>("move");
    QTest::newRow("copyFiles") << false;
    QTest::newRow("moveFiles") << true;
}

// As the file-system model's signals call the slots.
void FileCommandsTest::drops()
{
    QFETCH(bool, move);
    filetree::writeFile(c("from/one.txt"), "one\n");
    filetree::writeFile(c("from/dir/two.txt"), "two\n");
    QVERIFY(QDir().mkpath(c("to")));
    const QMap<QString, QByteArray> tree = filetree::contents(c("from"));
    ModalAnswerer answerer;
    answerer.ignore(QStringLiteral("CopyProgressDialog"));
    // The signals are emitted on the model itself, so the test covers the window's connections as
    // well as its slots. The checks stand directly after the emit, which therefore has to return
    // only when the transfer has ended.
    FileSystemModel *model = window()->fileModel(0);
    const QStringList files{c("from/one.txt"), c("from/dir")};
    if (move)
        emit model->moveFiles(files, c("to"));
    else
        emit model->copyFiles(files, c("to"));
    VERIFY_NO_STRAY_MODAL(answerer);
    QCOMPARE(filetree::contents(c("to")), tree);
    // One line for both directions: after a move nothing is left in "from", and after a copy
    // something is.
    QCOMPARE(filetree::contents(c("from")).isEmpty(), move);
}

void FileCommandsTest::transferErrorBox()
{
    ModalAnswerer answerer;
    QMessageBox::StandardButtons buttons;
    // Return is pressed instead of clicking OK, so the box must also take the key. The buttons are
    // read first, while the box is still open.
    answerer.expect(QStringLiteral("QMessageBox"), [&](QWidget *modal) {
        buttons = static_cast<QMessageBox *>(modal)->standardButtons();
        ModalAnswerer::key(Qt::Key_Return)(modal);
    });
    // The model sends just the detail, here "x"; the window puts the fixed sentence before it.
    emit window()->fileModel(0)->transferError(QStringLiteral("x"));
    VERIFY_NO_STRAY_MODAL(answerer);
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Error"));
    QCOMPARE(answerer.seen().at(0).text, QStringLiteral("Source and destination files are the same. x"));
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

// No sources: no dialog, neither the copy dialog nor a progress dialog that would never end.
void FileCommandsTest::emptyDrops()
{
    ModalAnswerer answerer;
    ShowRecorder recorder;
    // Four ways to start a transfer of nothing: both signals, a copy with the flag off and a move
    // with it on.
    emit window()->fileModel(0)->copyFiles({}, c());
    emit window()->fileModel(0)->moveFiles({}, c());
    window()->copyOrMoveWithDialog(0, false, {}, c());
    window()->copyOrMoveWithDialog(1, true, {}, c());
    // Time for a dialog that would be opened later from the event loop. Checked at once, the list
    // would be empty even if one was on its way.
    QTest::qWait(50);
    QVERIFY(answerer.failures().isEmpty());
    QVERIFY(recorder.shown.isEmpty());
}

// Delete.

void FileCommandsTest::deleteRecycleBin_data()
{
    // The setting and the argument are combined with "and": a file reaches the recycle bin only
    // when both are true. The other three rows delete it for good.
    QTest::addColumn<bool>("setting");
    QTest::addColumn<bool>("argument");
    QTest::newRow("setting on, recycle bin asked") << true << true;
    QTest::newRow("setting on, for good") << true << false;
    QTest::newRow("setting off, recycle bin asked") << false << true;
    QTest::newRow("setting off, for good") << false << false;
}

void FileCommandsTest::deleteRecycleBin()
{
    QFETCH(bool, setting);
    QFETCH(bool, argument);
    writeBoolSetting(QStringLiteral("RecycleBin"), setting);
    // The name shows the row: setting on and deleted for good gives "gone 10.txt". A file left in
    // the recycle bin by one row can therefore not be taken for that of another.
    const QString name = QStringLiteral("gone %1%2.txt").arg(int(setting)).arg(int(argument));
    filetree::writeFile(c(name), "bytes\n");
    select(0, {name});
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("Yes")));
    answerer.ignore(QStringLiteral("DeleteProgressDialog"));
    window()->doDelete(argument);
    VERIFY_NO_STRAY_MODAL(answerer);
    QVERIFY(!somethingAt(c(name)));
    // Empty when the recycle bin has no file that came from this path. The lookup goes by the
    // original path, since the bin may store a file under a changed name.
    const QString trashed = filetree::trashedFrom(c(name));
    QCOMPARE(!trashed.isEmpty(), setting && argument);
    if (!trashed.isEmpty()) {
        // Checks that the file went to the recycle bin under XDG_DATA_HOME, and not to one that
        // belongs to the drive or to the user's real home.
        QVERIFY(trashed.startsWith(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files/")));
        QCOMPARE(programrun::readFile(trashed), QByteArray("bytes\n"));
    }
}

void FileCommandsTest::deleteQuestionBox_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("question");
    QTest::newRow("one row") << QStringList{"a.txt"} << "Yes"
                             << "Are you sure you want to delete a.txt ?";
    QTest::newRow("three rows") << QStringList{"a.txt", "b.txt", "dir"} << "Yes"
                                << "Are you sure you want to delete 3 item(s) ?";
    QTest::newRow("No") << QStringList{"a.txt", "dir"} << "No"
                        << "Are you sure you want to delete 2 item(s) ?";
    QTest::newRow("a name with marks") << QStringList{"x<b>&y"} << "Yes"
                                       << "Are you sure you want to delete x<b>&y ?";
}

void FileCommandsTest::deleteQuestionBox()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, answer);
    QFETCH(QString, question);
    // The command below asks for the recycle bin, but with the setting off the files are deleted
    // for good, so these rows leave nothing behind in the bin.
    writeBoolSetting(QStringLiteral("RecycleBin"), false);
    // "dir/in.txt" makes dir a folder with something in it, and stays.txt is in none of the rows:
    // it has to survive every one of them.
    for (const char *file : {"a.txt", "b.txt", "dir/in.txt", "x<b>&y", "stays.txt"})
        filetree::writeFile(c(QString::fromLatin1(file)), "x");
    const QStringList before = filetree::entriesBelow(c());
    select(0, rows);

    ModalAnswerer answerer;
    answerer.ignore(QStringLiteral("DeleteProgressDialog"));
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    // The start values here, and those of icon and parent, are ones that the checks reject. If the
    // step never ran, the test would fail instead of passing on defaults.
    Qt::TextFormat format = Qt::AutoText;
    QWidget *parent = window();
    answerer.expect(QStringLiteral("QMessageBox"), [&](QWidget *modal) {
        auto *box = static_cast<QMessageBox *>(modal);
        icon = box->icon();
        format = box->textFormat();
        parent = box->parentWidget();
        for (QAbstractButton *button : box->buttons())
            buttons << button->text();
        buttons.sort();
        ModalAnswerer::clickText(answer)(modal);
    });
    window()->doDelete(true);
    VERIFY_NO_STRAY_MODAL(answerer);
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Delete"));
    QCOMPARE(answerer.seen().at(0).text, question);
    QCOMPARE(icon, QMessageBox::Question);
    // A file may be called "x<b>&y". Shown as rich text the name would lose its tag, and the user
    // would be asked about another name than the one being deleted.
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(buttons, (QStringList{"No", "Yes"}));
    QCOMPARE(parent, nullptr);
    // Derived from the first snapshot instead of written out per row. For the row "dir" the loop
    // removes "dir/" and "dir/in.txt"; texts that are not in the list remove nothing, so files and
    // folders need no separate treatment. After "No" the list stays whole.
    QStringList expected = before;
    if (answer == QLatin1String("Yes")) {
        for (const QString &row : rows) {
            expected.removeAll(row);
            expected.removeAll(row + QLatin1Char('/'));
            expected.removeAll(row + QStringLiteral("/in.txt"));
        }
    }
    QCOMPARE(filetree::entriesBelow(c()), expected);
}

// A link to a folder deleted for good: the link goes, the folder and its files stay.
void FileCommandsTest::deleteLinkToFolder()
{
    filetree::writeFile(c("target/kept.txt"), "kept\n");
    QVERIFY(QDir().mkpath(c("here")));
    QVERIFY(QFile::link(c("target"), c("here/link")));
    // The link has a folder of its own, so that the panel shows nothing else and target lies
    // outside it. If the deletion followed the link, the check of kept.txt would find it.
    go(0, c("here"));
    select(0, {"link"});
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("Yes")));
    answerer.ignore(QStringLiteral("DeleteProgressDialog"));
    window()->doDelete(false);
    VERIFY_NO_STRAY_MODAL(answerer);
    QVERIFY(!somethingAt(c("here/link")));
    QCOMPARE(programrun::readFile(c("target/kept.txt")), QByteArray("kept\n"));
}

// While the delete dialog runs, the panel's model watches nothing; afterwards it is back on the folder.
void FileCommandsTest::deleteLetsGoOfThePanel()
{
    writeBoolSetting(QStringLiteral("RecycleBin"), false);
    filetree::writeFile(c("a.txt"), "x");
    // The factory replaces the deleter that the command would use. The gate is closed before the
    // object is handed over, so no file can be deleted before the test has looked at the panel.
    setFileDeleterFactory([this](const QStringList &paths, bool toRecycleBin, DeleteProgress *progress) {
        auto *made = new GatedFileDeleter(paths, toRecycleBin, progress);
        made->holdAll();
        deleter = made;
        return made;
    });
    select(0, {"a.txt"});
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("Yes")));
    // An empty root path is the result wanted below, so "nothing seen yet" needs a value of its
    // own; an empty start value would pass even if the dialog never appeared.
    QString rootDuring = QStringLiteral("not seen");
    // The function given with the ignored dialog is called while that dialog is up. It acts once,
    // when the deleter exists and is really holding: it reads the model's root and then opens the
    // gate. Without the release doDelete would not return.
    answerer.ignore(QStringLiteral("DeleteProgressDialog"), [&](QWidget *) {
        if (deleter && deleter->isHolding() && rootDuring == QLatin1String("not seen")) {
            rootDuring = window()->fileModel(0)->rootPath();
            deleter->release();
        }
    });
    window()->doDelete(true);
    VERIFY_NO_STRAY_MODAL(answerer);
    // Empty while the deletion runs: the model has let go of the folder. The two lines after it
    // check that model and panel are both back on it.
    QCOMPARE(rootDuring, QString());
    QCOMPARE(window()->fileModel(0)->rootPath(), c());
    QCOMPARE(window()->currentDirectory(), c());
    QVERIFY(!somethingAt(c("a.txt")));
}

void FileCommandsTest::deleteNothingSelected()
{
    filetree::writeFile(c("a.txt"), "x");
    // Waits for the listing before the selection is cleared. Otherwise an empty panel would give
    // the same result, and the test would not show that an unselected row is left alone.
    QTRY_VERIFY(rowOf(0, "a.txt").isValid());
    window()->view(0)->clearSelection();
    ModalAnswerer answerer;
    ShowRecorder recorder;
    window()->doDelete(true);
    window()->doDelete(false);
    QVERIFY(recorder.shown.isEmpty());
    QVERIFY(answerer.failures().isEmpty());
    QVERIFY(somethingAt(c("a.txt")));
}

void FileCommandsTest::deleteOnDriveList_data()
{
    QTest::addColumn<bool>("argument");
    QTest::newRow("recycle bin asked") << true;
    QTest::newRow("for good") << false;
}

// The drive list's one row is "/": no question, nothing deleted. Any box is answered "No".
void FileCommandsTest::deleteOnDriveList()
{
    QFETCH(bool, argument);
    // An empty path stands for the drive list. Its rows arrive from the event loop, hence the wait
    // on the next line.
    go(0, QString());
    QTRY_COMPARE(window()->view(0)->model()->rowCount(window()->view(0)->rootIndex()), 1);
    FileTreeView *view = window()->view(0);
    // The view has a root index of its own, and rows count from there. The row is selected by
    // position, and the selected count below confirms that the command had something to refuse.
    const QModelIndex root = view->model()->index(0, 0, view->rootIndex());
    view->selectionModel()->select(root, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(window()->selectedRowCount(), 1);
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("No")));
    ShowRecorder recorder;
    window()->doDelete(argument);
    // Unlike in most tests a step left over is the good result here: it was queued only so that an
    // unexpected question would be turned down before any harm.
    QCOMPARE(answerer.pendingSteps(), 1);
    QVERIFY(answerer.seen().isEmpty());
    QVERIFY(recorder.shown.isEmpty());
    QVERIFY(QFileInfo(c()).isDir());
}

// New folder.

void FileCommandsTest::newFolder()
{
    QVERIFY(QDir().mkpath(c("New folder")));
    QTRY_VERIFY(rowOf(0, "New folder").isValid());
    // Reset first, so that the check after the command proves that doCreateDir set it.
    window()->view(0)->setFolderRenamed(false);
    window()->doCreateDir();
    QVERIFY(QFileInfo(c("New folder (1)")).isDir());
    QVERIFY(window()->view(0)->isFolderRenamed());
    QLineEdit *edit = nullptr;
    // The new folder opens in its name editor by itself, without doRename. The editor is looked up
    // in the same way as in typeName.
    QTRY_VERIFY((edit = qobject_cast<QLineEdit *>(QApplication::focusWidget())) != nullptr);
    QVERIFY(window()->view(0)->isAncestorOf(edit));
    // "New folder" was taken, so the command made "New folder (1)" on disk and offers that name
    // for editing.
    QCOMPARE(edit->text(), QStringLiteral("New folder (1)"));
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("done"));
    QTest::keyClick(edit, Qt::Key_Return);
    // Return commits from the event loop. Until the editor has closed, the folder may still have
    // its first name.
    QTRY_VERIFY(!isEditing(window()->view(0)));
    QVERIFY(QFileInfo(c("done")).isDir());
    QVERIFY(!somethingAt(c("New folder (1)")));
    QVERIFY(QFileInfo(c("New folder")).isDir());
    checkAnswersReset();
}

void FileCommandsTest::newFolderOnDriveList()
{
    go(0, QString());
    QVERIFY(window()->isDriveListShown());
    // A run as root could really create a folder at the top of the file system. The state before
    // is noted so that only a folder made by this call is removed again.
    const bool before = somethingAt(QStringLiteral("/New folder"));
    ModalAnswerer answerer;
    window()->doCreateDir();
    const bool stray = !before && somethingAt(QStringLiteral("/New folder"));
    // Removed before the check, because a failed QVERIFY leaves the function and the folder would
    // stay on the machine.
    if (stray)
        QDir(QStringLiteral("/New folder")).removeRecursively();
    QVERIFY(!stray);
    QVERIFY(answerer.seen().isEmpty());
}

void FileCommandsTest::newFolderAccess_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::newRow("Skip") << QStringList{"Skip"};
    QTest::newRow("Escape") << QStringList{"Escape"};
    QTest::newRow("Retry, Skip") << QStringList{"Retry", "Skip"};
    QTest::newRow("Retry as administrator, Skip") << QStringList{"Retry as administrator", "Skip"};
}

// A folder where nothing can be made: each attempt asks, in the single-item access question.
void FileCommandsTest::newFolderAccess()
{
    QFETCH(QStringList, answers);
    // The child has then run the whole case, this row included.
    if (ranAsNobody())
        return;
    const bool elevates = answers.contains(QStringLiteral("Retry as administrator"));
    // The helper needs its port, and one that served an earlier case may still be letting go of
    // it. Only root gets as far as starting the helper, so only root waits, for up to 30 seconds.
    if (elevates && ::geteuid() == 0)
        QVERIFY2(QTest::qWaitFor(administratorPortFree, 30000), "port 1024 stays taken");
    QVERIFY(QDir().mkpath(c("locked")));
    go(0, c("locked"));
    lockFolder(c("locked"));

    ModalAnswerer answerer;
    QStringList uppers, buttons;
    // Starts at -1, which no look at the helper gives: 0 means that there is none, and a larger
    // number is its process id.
    qint64 helperDuringSecond = -1;
    QString helperProgram;
    // One step per expected question, queued in order. In the row "Retry as administrator, Skip"
    // the lock stops the administrator's attempt too, so the second question comes and has to be
    // skipped.
    for (int i = 0; i < answers.size(); ++i) {
        const QString answer = answers.at(i);
        // answer and i are captured by value because they are gone when the dialog appears; the
        // lists that collect results outlive the command and are captured by reference.
        answerer.expect(QStringLiteral("ConflictDialog"), [&, answer, i](QWidget *question) {
            uppers << question->findChild<QLabel *>(QStringLiteral("lblUpperInfo"))->text();
            buttons = visibleButtonTexts(question);
            // The second question is the one moment when the helper has to be running: it was
            // asked for at the first, and the command ends after this one. Its program is read
            // from the process table here, since it is gone when the command returns.
            if (i == 1 && elevates) {
                helperDuringSecond = administratorHelperPid();
                QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(helperDuringSecond));
                if (helperDuringSecond > 0 && commandLine.open(QIODevice::ReadOnly))
                    helperProgram = QString::fromUtf8(commandLine.readAll().split('\0').value(0));
            }
            // Escape has to do the same as Skip: one question, no folder and no further attempt.
            if (answer == QLatin1String("Escape"))
                ModalAnswerer::key(Qt::Key_Escape)(question);
            else
                ModalAnswerer::clickText(answer)(question);
        });
    }
    window()->doCreateDir();
    VERIFY_NO_STRAY_MODAL(answerer);
    QCOMPARE(answerer.pendingSteps(), 0);
    QCOMPARE(answerer.seen().size(), answers.size());
    for (const ModalAnswerer::Seen &seen : answerer.seen())
        QCOMPARE(seen.title, QStringLiteral("Access denied"));
    const QString path = c("locked/New folder");
    // Each question names the full path of the folder that could not be made, and the label ends
    // in a line break. A retry asks about the same name and does not go on to "New folder (1)".
    QCOMPARE(uppers, repeated(answers.size(), path + QLatin1Char('\n')));
    QCOMPARE(buttons, (QStringList{"Retry", "Retry as administrator", "Skip"}));
    QVERIFY(!somethingAt(path));
    if (elevates) {
        // As root the program starts for the second attempt; as anyone else its start is refused.
        if (::geteuid() == 0) {
            QVERIFY(helperDuringSecond > 0);
            QCOMPARE(helperProgram,
                     QCoreApplication::applicationDirPath() + QStringLiteral("/Tomlivar Administrator"));
        } else {
            QCOMPARE(helperDuringSecond, qint64(0));
        }
    }
    checkAnswersReset();
}

// Rename.

void FileCommandsTest::rename_data()
{
    // How a row is read: "typed" sends the name through the editor, otherwise renameItem is called
    // directly; "box" expects the invalid-name warning and "shown" is the name quoted in it;
    // "renamed" says whether the tree changes; "alsoThere" is one more file to create first.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<bool>("box");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("renamed");
    QTest::addColumn<QString>("alsoThere");
    // 300 characters are more than the 255 bytes that the usual Linux file systems allow for one
    // name. The name looks free beforehand, and the rename itself has to fail.
    const QString longName(300, QLatin1Char('n'));
    QTest::newRow("free") << "a.txt"
                          << "b.txt" << true << false << "" << true << "";
    QTest::newRow("taken") << "a.txt"
                           << "c.txt" << true << true << "c.txt" << false << "";
    QTest::newRow("a dangling link") << "a.txt"
                                     << "dl" << false << true << "dl" << false << "";
    QTest::newRow("a link onto its target") << "l"
                                            << "t" << false << true << "t" << false << "";
    QTest::newRow("another hard link") << "a.txt"
                                       << "h.txt" << false << true << "h.txt" << false << "";
    QTest::newRow("into a folder") << "a.txt"
                                   << "sub/x.txt" << false << true << "sub/x.txt" << false << "";
    QTest::newRow("typed into a folder") << "a.txt"
                                         << "sub/x.txt" << true << true << "sub/x.txt" << false << "";
    QTest::newRow("dot dot") << "a.txt"
                             << ".." << false << true << ".." << false << "";
    QTest::newRow("dot") << "a.txt"
                         << "." << false << true << "." << false << "";
    QTest::newRow("empty, typed") << "a.txt"
                                  << "" << true << true << "" << false << "";
    QTest::newRow("too long") << "a.txt" << longName << false << true << longName << false << "";
    // Giving an item the name it has is neither an error nor a change: no box and the same tree.
    QTest::newRow("its own name") << "a.txt"
                                  << "a.txt" << false << false << "" << false << "";
    QTest::newRow("a folder") << "d"
                              << "e" << true << false << "" << true << "";
    QTest::newRow("markup") << "a.txt"
                            << "x<y&z" << true << false << "" << true << "";
    // The target is created through the last column, so this name is refused while the row above
    // accepts it. The box must show the bracket and the ampersand as characters.
    QTest::newRow("markup taken") << "a.txt"
                                  << "x<y&z" << false << true << "x<y&z" << false << "x<y&z";
    QTest::newRow("Cyrillic with blanks")
        << "a.txt" << QString::fromUtf8("\u043d\u043e\u0432\u043e\u0435 \u0438\u043c\u044f") << true << false
        << "" << true << "";
}

void FileCommandsTest::rename()
{
    QFETCH(QString, item);
    QFETCH(QString, newName);
    QFETCH(bool, typed);
    QFETCH(bool, box);
    QFETCH(QString, shown);
    QFETCH(bool, renamed);
    QFETCH(QString, alsoThere);
    filetree::writeFile(c("a.txt"), "a bytes\n");
    filetree::writeFile(c("c.txt"), "c bytes\n");
    filetree::writeFile(c("t"), "t bytes\n");
    filetree::writeFile(c("d/inner.txt"), "inner\n");
    QVERIFY(QFile::link(c("nothing"), c("dl")));
    QVERIFY(QFile::link(c("t"), c("l")));
    QCOMPARE(::link(QFile::encodeName(c("a.txt")).constData(), QFile::encodeName(c("h.txt")).constData()), 0);
    QVERIFY(QDir().mkpath(c("sub")));
    if (!alsoThere.isEmpty())
        filetree::writeFile(c(alsoThere), "also\n");
    // After all the files exist, alsoThere included, so the expected tree can be derived from it.
    const QStringList before = filetree::lstatTreeOf(c());

    ModalAnswerer answerer;
    QString boxText;
    if (box) {
        answerer.expect(QStringLiteral("QMessageBox"), [&](QWidget *modal) {
            boxText = static_cast<QMessageBox *>(modal)->text();
            static_cast<QMessageBox *>(modal)->button(QMessageBox::Ok)->click();
        });
    }
    // A name typed into the editor passes through the model, while the direct call takes two full
    // paths, which allows names that an editor might not pass on as they are.
    if (typed)
        typeName(item, newName);
    else
        window()->renameItem(c(item), c() + QLatin1Char('/') + newName);
    VERIFY_NO_STRAY_MODAL(answerer);
    QCOMPARE(answerer.pendingSteps(), 0);
    // Without an expected box no step was queued, so any box would also show up as a failure of
    // the answerer.
    QCOMPARE(answerer.seen().size(), box ? 1 : 0);
    if (box) {
        QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Invalid filename"));
        // The box holds rich text, so it is turned into plain text before the comparison. The
        // expected sentence follows the program's text to the letter, with its line break before
        // the hint.
        QCOMPARE(renderedText(boxText),
                 QStringLiteral("The name \"%1\"can not be used.\n").arg(shown) + hint);
    }

    QStringList expected = before;
    if (renamed) {
        // Carries the rename over to the snapshot. Each line starts with a path, so the item is
        // matched together with the character after it: for "d" the lines of "d" and "d/inner.txt"
        // change, and the line of the link "dl" does not.
        for (QString &entry : expected) {
            if (entry.startsWith(item + QLatin1Char(' ')) || entry.startsWith(item + QLatin1Char('/')))
                entry.replace(0, item.size(), newName);
        }
        // The new name may belong at another place in the list: a.txt renamed to "x<y&z" moves
        // towards the end.
        expected.sort();
    }
    QCOMPARE(filetree::lstatTreeOf(c()), expected);
    // The panel hears of the change from the event loop, so its new row is waited for.
    if (renamed)
        QTRY_VERIFY(rowOf(0, newName).isValid());
    checkAnswersReset();
}

void FileCommandsTest::doRenameOpensEditor()
{
    filetree::writeFile(c("a.txt"), "x");
    filetree::writeFile(c("b.txt"), "x");
    select(0, {"b.txt"});
    FileTreeView *view = window()->view(0);
    window()->doRename();
    // Checked without a wait: the editor has to be open when doRename returns. Only the focus may
    // take longer, and that is waited for below.
    QCOMPARE(isEditing(view), true);
    QCOMPARE(QModelIndex(view->currentEditIndex()), rowOf(0, "b.txt"));
    QLineEdit *edit = nullptr;
    QTRY_VERIFY((edit = qobject_cast<QLineEdit *>(QApplication::focusWidget())) != nullptr);
    QCOMPARE(edit->text(), QStringLiteral("b.txt"));
    // Escape closes the editor without a rename, so b.txt is still there at the end.
    QTest::keyClick(edit, Qt::Key_Escape);
    QTRY_COMPARE(isEditing(view), false);
    QVERIFY(somethingAt(c("b.txt")));
}

void FileCommandsTest::doRenameNeedsOneRow()
{
    filetree::writeFile(c("a.txt"), "x");
    filetree::writeFile(c("b.txt"), "x");
    FileTreeView *view = window()->view(0);
    // The window is shared, and an edit index from an earlier rename could otherwise satisfy or
    // spoil the check below.
    view->setEditIndex(QModelIndex());
    select(0, {"a.txt", "b.txt"});
    window()->doRename();
    QCOMPARE(isEditing(view), false);
    QVERIFY(!view->currentEditIndex().isValid());
    // The second half: no selected row at all. Two rows and none both leave the command without an
    // item to rename.
    view->clearSelection();
    window()->doRename();
    QCOMPARE(isEditing(view), false);
}

void FileCommandsTest::renameAccess_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::newRow("Skip") << QStringList{"Skip"};
    QTest::newRow("Retry as administrator, Skip") << QStringList{"Retry as administrator", "Skip"};
}

// A rename in a folder that refuses it asks about the old path.
void FileCommandsTest::renameAccess()
{
    QFETCH(QStringList, answers);
    if (ranAsNobody())
        return;
    // Both rows wait for the port when run as root, since the case before may have used the
    // helper.
    if (::geteuid() == 0)
        QVERIFY2(QTest::qWaitFor(administratorPortFree, 30000), "port 1024 stays taken");
    filetree::writeFile(c("locked/a.txt"), "a\n");
    // Locked after a.txt is in place; the lock would keep the file from being created as well.
    lockFolder(c("locked"));
    ModalAnswerer answerer;
    QStringList uppers;
    for (const QString &answer : answers) {
        answerer.expect(QStringLiteral("ConflictDialog"), [&, answer](QWidget *question) {
            uppers << question->findChild<QLabel *>(QStringLiteral("lblUpperInfo"))->text();
            ModalAnswerer::clickText(answer)(question);
        });
    }
    // Given full paths, the command needs no panel on that folder: panel 0 still shows its parent.
    window()->renameItem(c("locked/a.txt"), c("locked/b.txt"));
    VERIFY_NO_STRAY_MODAL(answerer);
    QCOMPARE(answerer.pendingSteps(), 0);
    QCOMPARE(answerer.seen().size(), answers.size());
    // The question shows the item as it is now, locked/a.txt, and not the name it was to get. A
    // retry asks about the same path again.
    QCOMPARE(uppers, repeated(answers.size(), c("locked/a.txt") + QLatin1Char('\n')));
    QVERIFY(somethingAt(c("locked/a.txt")));
    QVERIFY(!somethingAt(c("locked/b.txt")));
    checkAnswersReset();
}

// The small slots.

void FileCommandsTest::customViewSlots()
{
    filetree::writeFile(c("a.txt"), "x");
    QTRY_VERIFY(rowOf(0, "a.txt").isValid());
    FileTreeView *view = window()->view(0);
    const QModelIndex index = rowOf(0, "a.txt");
    // Both values start out opposite to what the calls below set, so that each check proves its
    // call.
    view->setEditIndex(QModelIndex());
    view->setFolderRenamed(false);
    window()->setCustomEditIndex(view, index);
    QCOMPARE(QModelIndex(view->currentEditIndex()), index);
    // Without a second argument the flag is switched on; the later call with false takes it back.
    window()->setCustomIsFolderRenamed(view);
    QVERIFY(view->isFolderRenamed());
    window()->setCustomIsFolderRenamed(view, false);
    QVERIFY(!view->isFolderRenamed());

    // Another object, or none, changes nothing.
    QTreeView plain;
    // A plain QTreeView is not the program's view class. The slots have to notice that and do
    // nothing, as they do for null, and the real view is checked to have stayed untouched.
    QTreeView *other = &plain;
    view->setEditIndex(QModelIndex());
    window()->setCustomEditIndex(other, index);
    window()->setCustomEditIndex(nullptr, index);
    window()->setCustomIsFolderRenamed(other);
    window()->setCustomIsFolderRenamed(nullptr);
    QVERIFY(!view->currentEditIndex().isValid());
    QVERIFY(!view->isFolderRenamed());
}

// 100 ms after a rename both panels are read again, and no new folder is waiting for its editor.
void FileCommandsTest::fileRenamedRefreshes()
{
    QVERIFY(QDir().mkpath(c("other")));
    // Panel 1 first: the go for panel 0 comes last, so the new folder is made there.
    go(1, c("other"));
    go(0, c());
    FileTreeView *view = window()->view(0);
    // Leaves the window remembering a folder whose name is to be edited. The end of this test
    // shows that the refresh has dropped that memory.
    window()->doCreateDir();
    QVERIFY(QFileInfo(c("New folder")).isDir());
    QTRY_COMPARE(isEditing(view), true);
    // Closes the editor without renaming, so the folder on disk keeps its first name and the call
    // to doFileRenamed below is the only thing that can start the refresh.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_COMPARE(isEditing(view), false);

    // Made after all the navigation, so the spies count only the refresh. The model sends this
    // signal when its root really changes, so a panel that ends on the same folder and still has a
    // count was taken off it and put back.
    QSignalSpy first(window()->fileModel(0), &QFileSystemModel::rootPathChanged);
    QSignalSpy second(window()->fileModel(1), &QFileSystemModel::rootPathChanged);
    window()->doFileRenamed(c(), QStringLiteral("a"), QStringLiteral("b"));
    // Zero right after the call: the refresh is delayed and not done inside doFileRenamed.
    QCOMPARE(first.count(), 0);
    QCOMPARE(second.count(), 0);
    QTRY_VERIFY(first.count() > 0 && second.count() > 0);
    QCOMPARE(window()->fileModel(0)->rootPath(), c());
    QCOMPARE(window()->fileModel(1)->rootPath(), c("other"));
    // The refresh may have opened the editor for the remembered folder once more. It is closed
    // here, so that the last check looks at a new refresh only.
    if (isEditing(view)) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_COMPARE(isEditing(view), false);
    }
    // The folder path is forgotten: a refresh opens no editor any more.
    window()->refreshFileTree(0);
    QTest::qWait(50);
    QCOMPARE(isEditing(view), false);
}

void FileCommandsTest::waysIn_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("toolBar");
    QTest::addColumn<QString>("command");
    // The first column is the object name of an action; menu and tool bar have separate ones for
    // the same command, and both have to be connected.
    QTest::newRow("Delete, menu") << "actDelete" << false << "delete";
    QTest::newRow("Delete, tool bar") << "tbDelete" << true << "delete";
    QTest::newRow("Create directory, menu") << "actCreateDir" << false << "create";
    QTest::newRow("Create directory, tool bar") << "tbCreateDir" << true << "create";
    QTest::newRow("Copy, menu") << "actCopy" << false << "copy";
    QTest::newRow("Copy, tool bar") << "tbCopy" << true << "copy";
    QTest::newRow("Move, menu") << "actMove" << false << "move";
    QTest::newRow("Move, tool bar") << "tbMove" << true << "move";
    QTest::newRow("Rename, menu") << "actRename" << false << "rename";
    QTest::newRow("Rename, tool bar") << "tbRename" << true << "rename";
}

// Each way in reaches its command: the question, the copy dialog, a new folder or the editor.
void FileCommandsTest::waysIn()
{
    QFETCH(QString, action);
    QFETCH(bool, toolBar);
    QFETCH(QString, command);
    filetree::writeFile(c("a.txt"), "x");
    FileTreeView *view = window()->view(0);
    // Making a folder needs no selected row; the other commands work on one.
    if (command != QLatin1String("create"))
        select(0, {"a.txt"});
    auto *act = window()->findChild<QAction *>(action);
    QVERIFY(act);
    // Triggering a disabled action does nothing, and the failure would then look like a missing
    // connection.
    QVERIFY(act->isEnabled());

    ModalAnswerer answerer;
    // Each dialog is turned down, so that the test shows which command was reached without
    // carrying it out. Create and rename open no dialog; they are recognised by their name editor
    // further down.
    if (command == QLatin1String("delete"))
        answerer.expect(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("No")));
    else if (command == QLatin1String("copy") || command == QLatin1String("move"))
        answerer.expect(QStringLiteral("copydialog"), [](QWidget *dialog) {
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
        });
    // The tool bar row clicks the button itself and not the action behind it, so a button that is
    // hidden or covered would be noticed.
    if (toolBar)
        QTest::mouseClick(window()->findChild<QToolBar *>()->widgetForAction(act), Qt::LeftButton);
    else
        act->trigger();
    VERIFY_NO_STRAY_MODAL(answerer);
    QCOMPARE(answerer.pendingSteps(), 0);
    if (command == QLatin1String("delete")) {
        QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Delete"));
    } else if (command == QLatin1String("copy") || command == QLatin1String("move")) {
        QCOMPARE(answerer.seen().at(0).title,
                 command == QLatin1String("copy") ? QStringLiteral("Copy") : QStringLiteral("Move"));
    } else if (command == QLatin1String("create")) {
        QVERIFY(QFileInfo(c("New folder")).isDir());
    }
    if (command == QLatin1String("create") || command == QLatin1String("rename")) {
        QTRY_COMPARE(isEditing(view), true);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_COMPARE(isEditing(view), false);
    }
    QVERIFY(somethingAt(c("a.txt")));
}

// With Russian loaded, the delete question and the invalid-name box speak it.
void FileCommandsTest::russian()
{
    filetree::writeFile(c("a.txt"), "x");
    filetree::writeFile(c("c.txt"), "x");
    select(0, {"a.txt"});
    // Loaded after the files are selected and before the boxes are made, because a box takes its
    // texts when it is created.
    loadTranslation(96);
    ModalAnswerer answerer;
    QStringList buttons;
    // The steps are used in the order they are queued: first the delete question, then the
    // invalid-name box. Escape answers the first one with no, so a.txt is still there for the
    // rename.
    answerer.expect(QStringLiteral("QMessageBox"), [&](QWidget *modal) {
        buttons = visibleButtonTexts(modal);
        ModalAnswerer::key(Qt::Key_Escape)(modal);
    });
    QString boxText;
    answerer.expect(QStringLiteral("QMessageBox"), [&](QWidget *modal) {
        boxText = static_cast<QMessageBox *>(modal)->text();
        ModalAnswerer::key(Qt::Key_Return)(modal);
    });
    window()->doDelete(true);
    // c.txt exists, so this rename is refused and brings up the second box.
    window()->renameItem(c("a.txt"), c("c.txt"));
    // Changed back before the checks. A failed one leaves the function, and the later cases expect
    // English texts.
    loadTranslation(31);
    VERIFY_NO_STRAY_MODAL(answerer);
    QCOMPARE(answerer.seen().size(), 2);
    QCOMPARE(answerer.seen().at(0).title, QString::fromUtf8("Удалить"));
    QCOMPARE(answerer.seen().at(0).text, QString::fromUtf8("Вы действительно хотите удалить a.txt ?"));
    QCOMPARE(buttons, (QStringList{QString::fromUtf8("Да"), QString::fromUtf8("Нет")}));
    QCOMPARE(answerer.seen().at(1).title, QString::fromUtf8("Недопустимое имя файла"));
    QCOMPARE(renderedText(boxText),
             QString::fromUtf8("Имя \"c.txt\"нельзя использовать.\n"
                               "Попробуйте другое имя: короче или без знаков препинания."));
    QVERIFY(somethingAt(c("a.txt")));
}

// Inside archives.

void FileCommandsTest::showInPanel(int panel, const QString &path)
{
    // The path may go on behind the archive's name: tree.7z/docs shows the folder docs inside the
    // archive. The current panel is not switched here, so the commands still go to panel 0 as init
    // left it.
    window()->setPanelPath(path, panel, true);
    QVERIFY2(window()->showsArchive(panel), qPrintable(path));
}

// Gives the path of the new archive, or an empty string when its tool failed, which callers check
// first. For the folder "tree" the names are tree.7z, tree.zip, tree-py.zip and tree.qz, so
// archives of different formats can lie side by side.
QString FileCommandsTest::makeArchive(const QString &format, const QString &tree)
{
    using namespace archivefixtures;
    const QString name = QFileInfo(tree).fileName();
    QStringList top;
    // Full paths of the items directly in the folder, hidden ones not included. Only the last
    // format uses them: its writer takes the items and the base folder separately.
    for (const QFileInfo &info :
         QDir(tree).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name))
        top << info.filePath();
    if (format == QLatin1String("7z")) {
        const QString archive = c(name + QStringLiteral(".7z"));
        return sevenZip(archive, tree) ? archive : QString();
    }
    if (format == QLatin1String("7z zip")) {
        const QString archive = c(name + QStringLiteral(".zip"));
        return sevenZip(archive, tree, {QStringLiteral("-tzip")}) ? archive : QString();
    }
    if (format == QLatin1String("zip")) {
        QList<ZipEntry> entries;
        const QMap<QString, QByteArray> files = filetree::contents(tree);
        for (auto it = files.begin(); it != files.end(); ++it) {
            // contents marks a folder with this text in place of bytes. Leaving those out gives a
            // zip in which a folder exists only as a part of its files' paths.
            if (it.value() != "<folder>")
                entries.append(ZipEntry{it.key(), it.value()});
        }
        const QString archive = c(name + QStringLiteral("-py.zip"));
        return pythonZip(archive, entries) ? archive : QString();
    }
    // Whatever is not one of the names above ends up here, so a misspelt format in a table would
    // silently make this kind.
    const QString archive = c(name + QStringLiteral(".qz"));
    return qzArchive(archive, top, tree) ? archive : QString();
}

QStringList FileCommandsTest::rowNames(int panel) const
{
    QStringList names = panelrows::rowNamesOf(window()->view(panel));
    names.sort();
    return names;
}

void FileCommandsTest::archivePanelCopiesNothing()
{
    filetree::writeFile(c("tree/a.txt"), "a");
    const QString archive = makeArchive(QStringLiteral("7z"), c("tree"));
    QVERIFY(!archive.isEmpty());
    showInPanel(0, archive);
    select(0, {"a.txt"});
    // Left without any step: a copy dialog from either command would be reported as a failure. The
    // recorder below also covers windows that are not modal.
    ModalAnswerer answerer;
    ShowRecorder recorder;
    window()->doCopy();
    window()->doMove();
    VERIFY_NO_STRAY_MODAL(answerer);
    QVERIFY(recorder.shown.isEmpty());
}

void FileCommandsTest::dropsRemoveDragFolders_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("copy") << false << false;
    QTest::newRow("copy, cancelled") << false << true;
    QTest::newRow("move") << true << false;
    QTest::newRow("move, cancelled") << true << true;
}

// Both panels drag an entry out of an archive, and a drop target asks for the data: the entries are
// extracted into each model's drag folder. Then a drop of the first one's files onto a folder.
void FileCommandsTest::dropsRemoveDragFolders()
{
    QFETCH(bool, move);
    QFETCH(bool, cancelled);
    filetree::writeFile(c("tree/a.txt"), "a from the archive\n");
    filetree::writeFile(c("tree/b.txt"), "b from the archive\n");
    const QString archive = makeArchive(QStringLiteral("7z"), c("tree"));
    QVERIFY(!archive.isEmpty());
    QVERIFY(QDir().mkpath(c("to")));
    // The drop meets a file of the same name, and closing that question cancels the transfer.
    if (cancelled)
        filetree::writeFile(c("to/a.txt"), "already here\n");
    showInPanel(1, archive);
    showInPanel(0, archive);

    ModalAnswerer answerer;
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    // Kept until the end of the test, as a real drag would keep its data while the drop is carried
    // out.
    std::unique_ptr<QMimeData> drags[2];
    QString dragFolders[2];
    for (int panel : {0, 1}) {
        CArchiveDataModel *model = window()->archiveModel(panel);
        // Panel 0 drags a.txt and panel 1 drags b.txt, so the two drag folders have different
        // contents and their files cannot be mixed up.
        drags[panel].reset(model->mimeData({rowOf(panel, panel == 0 ? "a.txt" : "b.txt")}));
        QVERIFY(drags[panel]);
        setInternalDropActive();
        // Asking for the URL list is what extracts the entry. The drag folder is read only after
        // this line, and the marker for a drop within the program is set just around it.
        drags[panel]->data(QStringLiteral("text/uri-list"));
        clearInternalDropActive();
        dragFolders[panel] = model->dragFolderPath();
        QVERIFY(QFileInfo(dragFolders[panel]).isDir());
    }
    QStringList files;
    // Only panel 0's file goes into the drop. Panel 1's drag folder takes no part in it, yet the
    // end of the test checks it too.
    for (const QUrl &url : window()->archiveModel(0)->draggedUrls())
        files << url.toLocalFile();
    QCOMPARE(files.size(), 1);
    QVERIFY(somethingAt(files.first()));

    answerer.ignore(QStringLiteral("CopyProgressDialog"));
    // Queued after the extraction, right before the drop. Escape on the question about the
    // existing a.txt cancels the whole transfer.
    if (cancelled)
        answerer.expect(QStringLiteral("ConflictDialog"), ModalAnswerer::key(Qt::Key_Escape));
    if (move)
        emit window()->fileModel(0)->moveFiles(files, c("to"));
    else
        emit window()->fileModel(0)->copyFiles(files, c("to"));
    VERIFY_NO_STRAY_MODAL(answerer);
    QCOMPARE(answerer.pendingSteps(), 0);
    QCOMPARE(programrun::readFile(c("to/a.txt")),
             QByteArray(cancelled ? "already here\n" : "a from the archive\n"));

    // A copy always lets go of the drag folders; a move only once it went through.
    const bool gone = !move || !cancelled;
    for (int panel : {0, 1}) {
        QCOMPARE(window()->archiveModel(panel)->dragFolderPath().isEmpty(), gone);
        QCOMPARE(QFileInfo::exists(dragFolders[panel]), !gone);
        // After a cancelled move the folders are still there, and the models live on with the
        // window. They are removed here so that the next case starts without them.
        window()->archiveModel(panel)->removeDragTempDir();
    }
}

void FileCommandsTest::deleteInArchive_data()
{
    // "left" lists all entries that the archive has afterwards, sorted, with paths from its root.
    // The test derives the rows of the panel from it, so they need no column.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("7z, a file") << "7z"
                                << "" << QStringList{"a.txt"}
                                << QStringList{"docs", "docs/sub", "docs/sub/y.txt", "docs/x.txt"};
    QTest::newRow("7z, a folder") << "7z"
                                  << "" << QStringList{"docs"} << QStringList{"a.txt"};
    QTest::newRow("7z, two levels down")
        << "7z"
        << "docs/sub" << QStringList{"y.txt"} << QStringList{"a.txt", "docs", "docs/sub", "docs/x.txt"};
    // This zip has no entry for docs, just files whose paths begin with it. Deleting the row has
    // to take all of those files, and nothing called docs may remain.
    QTest::newRow("zip without folder entries, a folder")
        << "zip"
        << "" << QStringList{"docs"} << QStringList{"a.txt"};
    // Two rows in one command, a file and a folder with contents. The entry for docs itself stays,
    // now empty.
    QTest::newRow("qz, a file and a folder")
        << "qz"
        << "docs" << QStringList{"x.txt", "sub"} << QStringList{"a.txt", "docs"};
}

// No question: one update job, and the panel lists what is left.
void FileCommandsTest::deleteInArchive()
{
    QFETCH(QString, format);
    QFETCH(QString, folder);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, left);
    using namespace archivefixtures;
    filetree::writeFile(c("tree/a.txt"), "a");
    filetree::writeFile(c("tree/docs/x.txt"), "x");
    filetree::writeFile(c("tree/docs/sub/y.txt"), "y");
    const QString archive = makeArchive(format, c("tree"));
    QVERIFY(!archive.isEmpty());
    showInPanel(0, folder.isEmpty() ? archive : archive + QLatin1Char('/') + folder);
    select(0, rows);

    ModalAnswerer answerer;
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    // Made after the archive, whose creation may itself use the program's writer, so only the work
    // of doDelete is counted.
    JobCounter jobs;
    window()->doDelete(true);
    VERIFY_NO_STRAY_MODAL(answerer);
    QVERIFY(answerer.seen().isEmpty());
    // One job however many rows are selected. A job per row would rewrite the archive again and
    // again, with entry positions shifting in between.
    QCOMPARE(jobs.count(), 1);
    // The program reads its own format, and the 7z command checks the others, so that a mistake
    // shared by the program's reader and writer cannot hide.
    QStringList listed = format == QLatin1String("qz") ? listedByProgram(archive) : listedBy7z(archive);
    listed.sort();
    QCOMPARE(listed, left);
    // The update writes the archive anew; this makes sure that it is still a zip and did not turn
    // into another type under the old name.
    if (format == QLatin1String("zip"))
        QVERIFY(programrun::toolOutput(QStringLiteral("7z"),
                                       {QStringLiteral("l"), QStringLiteral("-slt"), archive})
                    .contains(QStringLiteral("Type = zip")));
    QStringList shown;
    for (const QString &entry : left) {
        // Keeps the entries directly in the shown folder. QFileInfo gives "." as the path of a
        // name without a slash, which stands for the root. For "two levels down" no remaining
        // entry lies in docs/sub, so the panel has to be empty.
        if (QFileInfo(entry).path() == (folder.isEmpty() ? QStringLiteral(".") : folder))
            shown << QFileInfo(entry).fileName();
    }
    shown.sort();
    QCOMPARE(rowNames(0), shown);
}

void FileCommandsTest::makeUnchangeableArchives()
{
    filetree::writeFile(c("x.txt"), "x\n");
    // Run through the shell because of the redirection, with the case's folder as working folder
    // so that the names can be short.
    QCOMPARE(programrun::runTool(QStringLiteral("sh"),
                                 {QStringLiteral("-c"), QStringLiteral("gzip -c x.txt > x.txt.gz")}, c()),
             0);
    QVERIFY(QFile::copy(QStringLiteral(TOMLIVAR_FIXTURES_DIR "/rar/rar4-stored.rar"), c("rar4-stored.rar")));
}

void FileCommandsTest::deleteInArchiveThatCannotChange_data()
{
    QTest::addColumn<QString>("archive");
    QTest::newRow("gzip") << "x.txt.gz";
    QTest::newRow("RAR") << "rar4-stored.rar";
}

void FileCommandsTest::deleteInArchiveThatCannotChange()
{
    QFETCH(QString, archive);
    makeUnchangeableArchives();
    // A hash of the whole file: the archive may not even be rewritten with the same contents.
    const QByteArray before = archivefixtures::fileHash(c(archive));
    showInPanel(0, c(archive));
    FileTreeView *view = window()->view(0);
    QVERIFY(view->model()->rowCount() > 0);
    // The first row is taken by position, since the two archives hold different names. The count
    // below makes sure that a row is selected, so that the command stops because of the archive
    // and not for want of a selection.
    view->selectionModel()->select(view->model()->index(0, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(window()->selectedRowCount(), 1);
    ModalAnswerer answerer;
    ShowRecorder recorder;
    window()->doDelete(true);
    window()->doDelete(false);
    QVERIFY(recorder.shown.isEmpty());
    VERIFY_NO_STRAY_MODAL(answerer);
    QCOMPARE(archivefixtures::fileHash(c(archive)), before);
}

// Entry indexes are positions: after a delete in one panel, the other panel on the same archive holds
// the new ones, so its own delete removes exactly the entry it shows.
void FileCommandsTest::deleteWithBothPanelsOnOneArchive()
{
    using namespace archivefixtures;
    filetree::writeFile(c("tree/a.txt"), "a");
    filetree::writeFile(c("tree/b.txt"), "b");
    filetree::writeFile(c("tree/docs/x.txt"), "x");
    const QString archive = makeArchive(QStringLiteral("7z"), c("tree"));
    QVERIFY(!archive.isEmpty());
    // Panel 0 stays the current one: showInPanel does not switch, and init ended with go for panel
    // 0.
    showInPanel(1, archive);
    showInPanel(0, archive);
    ModalAnswerer answerer;
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));

    select(0, {"a.txt"});
    window()->doDelete(true);
    // The archive began with four entries, a.txt, b.txt, docs and docs/x.txt, so three are left.
    // Panel 1 must list them without having been touched.
    QCOMPARE(listedBy7z(archive).size(), 3);
    QCOMPARE(rowNames(1), (QStringList{"b.txt", "docs"}));

    // From here the commands go to panel 1. With positions from before the first delete, this one
    // could hit a neighbour of b.txt; the listing below shows that exactly b.txt went.
    window()->setCurrentPanel(1);
    select(1, {"b.txt"});
    window()->doDelete(true);
    VERIFY_NO_STRAY_MODAL(answerer);
    QStringList listed = listedBy7z(archive);
    listed.sort();
    QCOMPARE(listed, (QStringList{"docs", "docs/x.txt"}));
    QCOMPARE(rowNames(0), QStringList{"docs"});
    QCOMPARE(rowNames(1), QStringList{"docs"});
}

namespace {

// What the program's reader and, for the other formats, the 7z command say an entry is: "folder",
// "file", or "" when it is not listed.
QString entryKind(const QString &archive, const QString &path)
{
    // Two more results exist, and both are texts that no check expects: one when reader and 7z
    // disagree about the kind, the other when the reader alone has the entry. A comparison with
    // "folder" then fails and prints the reason.
    QString kind;
    FileArchive reader(nullptr);
    if (reader.openArchive(archive)) {
        for (const ArchiveItemInfo &item : reader.itemList()) {
            if (item.path == path)
                kind = item.isDir ? QStringLiteral("folder") : QStringLiteral("file");
        }
    }
    // The 7z command is not asked about this format, so the reader's answer has to do.
    if (archive.endsWith(QLatin1String(".qz")))
        return kind;
    // With -slt each entry is a block of "name = value" lines, and -ba leaves out the headings. An
    // empty line separates the blocks, which the split below uses.
    const QString output = programrun::toolOutput(
        QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-ba"), archive});
    for (const QString &block : output.split(QStringLiteral("\n\n"))) {
        // The line break at the end makes this a match of the whole path: looking for "docs" does
        // not stop at the block of "docs/x.txt".
        if (block.contains(QStringLiteral("Path = ") + path + QLatin1Char('\n'))) {
            // A zip says so in a line of its own, a 7z by the folder attribute.
            const bool folder = block.contains(QStringLiteral("\nFolder = +")) ||
                                block.contains(QStringLiteral("\nAttributes = D"));
            const QString seen = folder ? QStringLiteral("folder") : QStringLiteral("file");
            return seen == kind ? kind : QStringLiteral("reader and 7z differ");
        }
    }
    // Reached when 7z has no such entry. If the reader has none either, the result is empty: not
    // listed.
    return kind.isEmpty() ? kind : QStringLiteral("only the reader lists it");
}

QStringList programListing(const QString &archive)
{
    // Sorted, since an update may change the order of the entries, and the tests compare sets of
    // names.
    QStringList listed = archivefixtures::listedByProgram(archive);
    listed.sort();
    return listed;
}

// Private staging folders of the program, and the shared place that it no longer uses.
QStringList stagingPlaces()
{
    // Taken before and after a command and compared: an equal list means that the command removed
    // its staging folder again. What other programs or runs had left there earlier is in both
    // lists and does not disturb.
    return QDir(QDir::tempPath())
        .entryList({QStringLiteral("Tomlivar_*"), QStringLiteral("Tomlivar")},
                   QDir::AllEntries | QDir::Hidden);
}

} // namespace

void FileCommandsTest::makeNewFolderTree()
{
    // The names are chosen for the proposals: in docs two are taken, so "New folder (2)" comes
    // next, while the root holds only a.txt and docs, so there it is the plain "New folder".
    filetree::writeFile(c("tree/a.txt"), "a");
    filetree::writeFile(c("tree/docs/x.txt"), "x");
    QVERIFY(QDir().mkpath(c("tree/docs/New folder")));
    QVERIFY(QDir().mkpath(c("tree/docs/New folder (1)")));
}

void FileCommandsTest::newFolderInArchive_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    // Six rows: three formats, each once in docs and once at the root.
    for (const char *format : {"7z", "7z zip", "qz"}) {
        QTest::addRow("%s, docs", format) << format << "docs"
                                          << "New folder (2)";
        QTest::addRow("%s, the root", format) << format << ""
                                              << "New folder";
    }
}

// Both panels show the folder; the new entry is a folder, its row becomes current and both list it.
void FileCommandsTest::newFolderInArchive()
{
    QFETCH(QString, format);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    makeNewFolderTree();
    const QString archive = makeArchive(format, c("tree"));
    QVERIFY(!archive.isEmpty());
    const QStringList before = programListing(archive);
    const QString place = folder.isEmpty() ? archive : archive + QLatin1Char('/') + folder;
    showInPanel(1, place);
    showInPanel(0, place);
    // Read after the panels have opened the archive, so that anything the opening itself creates
    // is not blamed on the new folder.
    const QStringList staging = stagingPlaces();

    ModalAnswerer answerer;
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    QString proposed;
    answerer.expect(QStringLiteral("NewFolderDialog"), [&](QWidget *dialog) {
        // Noted before OK is clicked without typing: what is proposed is also what gets created.
        proposed = dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->text();
        ModalAnswerer::click(QStringLiteral("pbOk"))(dialog);
    });
    archivefixtures::JobCounter jobs;
    window()->doCreateDir();
    VERIFY_NO_STRAY_MODAL(answerer);
    QCOMPARE(answerer.pendingSteps(), 0);
    QCOMPARE(proposed, name);
    QCOMPARE(jobs.count(), 1);

    const QString entry = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
    // Asks for the kind and not just the presence, because an entry of that name stored as an
    // empty file would also appear in a listing.
    QCOMPARE(entryKind(archive, entry), QStringLiteral("folder"));
    // The old entries plus exactly one new one: nothing is lost in the rewrite and nothing from
    // the staging folder slips in.
    QStringList expected = before;
    expected << entry;
    expected.sort();
    QCOMPARE(programListing(archive), expected);
    // The new row is current in the panel that gave the command. In the other panel it only has to
    // be listed.
    const QModelIndex current = window()->view(0)->currentIndex();
    QCOMPARE(current.column(), 0);
    QCOMPARE(current.data().toString(), name);
    QVERIFY(rowOf(1, name).isValid());
    QCOMPARE(stagingPlaces(), staging);
    QVERIFY(window()->view(0)->isFolderRenamed());
}

void FileCommandsTest::newFolderInArchiveCancelled_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("7z") << "7z";
    QTest::newRow("zip") << "7z zip";
    QTest::newRow("qz") << "qz";
}

void FileCommandsTest::newFolderInArchiveCancelled()
{
    QFETCH(QString, format);
    makeNewFolderTree();
    const QString archive = makeArchive(format, c("tree"));
    QVERIFY(!archive.isEmpty());
    const QByteArray before = archivefixtures::fileHash(archive);
    showInPanel(0, archive + QStringLiteral("/docs"));
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("NewFolderDialog"), ModalAnswerer::click(QStringLiteral("pbCancel")));
    archivefixtures::JobCounter jobs;
    window()->doCreateDir();
    VERIFY_NO_STRAY_MODAL(answerer);
    QCOMPARE(answerer.pendingSteps(), 0);
    // Cancel ends the command before any archive work; the unchanged hash confirms it from the
    // side of the file.
    QCOMPARE(jobs.count(), 0);
    QCOMPARE(archivefixtures::fileHash(archive), before);
}

void FileCommandsTest::newFolderInArchiveRefused_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    // Seven rows per format. The first four names in docs are not plain entry names, "x.txt" is
    // taken by a file and "New folder" by a folder; at the root it is docs that is taken.
    for (const char *format : {"7z", "7z zip", "qz"}) {
        for (const char *name : {"a/b", ".", "..", "../../x", "x.txt", "New folder"})
            QTest::addRow("%s, docs, %s", format, name) << format << "docs" << name;
        QTest::addRow("%s, the root, docs", format) << format << ""
                                                    << "docs";
    }
}

// A name that is not one plain entry name, or one the folder already has, runs no job.
void FileCommandsTest::newFolderInArchiveRefused()
{
    QFETCH(QString, format);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    makeNewFolderTree();
    const QString archive = makeArchive(format, c("tree"));
    QVERIFY(!archive.isEmpty());
    const QByteArray before = archivefixtures::fileHash(archive);
    showInPanel(0, folder.isEmpty() ? archive : archive + QLatin1Char('/') + folder);
    ModalAnswerer answerer;
    // Typed over the proposal and confirmed with OK. The refusal comes in a box of its own, which
    // is the second step.
    answerer.expect(QStringLiteral("NewFolderDialog"),
                    ModalAnswerer::typeAndClick(QStringLiteral("lineEdit"), name, QStringLiteral("pbOk")));
    QString boxText;
    answerer.expect(QStringLiteral("QMessageBox"), [&](QWidget *modal) {
        boxText = static_cast<QMessageBox *>(modal)->text();
        static_cast<QMessageBox *>(modal)->button(QMessageBox::Ok)->click();
    });
    archivefixtures::JobCounter jobs;
    window()->doCreateDir();
    VERIFY_NO_STRAY_MODAL(answerer);
    QCOMPARE(answerer.pendingSteps(), 0);
    // Number 0 is the name dialog, so the box is number 1.
    QCOMPARE(answerer.seen().at(1).title, QStringLiteral("Invalid filename"));
    QCOMPARE(renderedText(boxText), QStringLiteral("The name \"%1\"can not be used.\n").arg(name) + hint);
    QCOMPARE(jobs.count(), 0);
    // No job and the same bytes: the name is judged before the archive is opened for writing.
    QCOMPARE(archivefixtures::fileHash(archive), before);
}

// Files planted where a shared staging folder used to be never enter the archive, and stay.
void FileCommandsTest::newFolderInArchiveStaging()
{
    makeNewFolderTree();
    const QString archive = makeArchive(QStringLiteral("7z"), c("tree"));
    QVERIFY(!archive.isEmpty());
    // The path copies the archive's structure down to the folder that the dialog will propose,
    // docs/New folder (2). A command that collected its files from that place would pack evil.txt
    // along with the new folder.
    const QString planted = QDir::tempPath() + QStringLiteral("/Tomlivar/a/docs/New folder (2)/evil.txt");
    filetree::writeFile(planted, "planted\n");
    showInPanel(0, archive + QStringLiteral("/docs"));
    ModalAnswerer answerer;
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    answerer.expect(QStringLiteral("NewFolderDialog"), ModalAnswerer::click(QStringLiteral("pbOk")));
    window()->doCreateDir();
    VERIFY_NO_STRAY_MODAL(answerer);
    // The new folder arrives as usual, so the planted file has not stopped the command either.
    QCOMPARE(entryKind(archive, QStringLiteral("docs/New folder (2)")), QStringLiteral("folder"));
    for (const QString &entry : programListing(archive))
        QVERIFY2(!entry.contains(QLatin1String("evil")), qPrintable(entry));
    QCOMPARE(programrun::readFile(planted), QByteArray("planted\n"));
    // Lies outside the case's folder, where cleanup does not reach, so the test removes it itself.
    QDir(QDir::tempPath() + QStringLiteral("/Tomlivar")).removeRecursively();
}

// A zip whose entries climb out of it: in every folder the panel reaches, a new folder creates and
// removes nothing outside its staging folder.
void FileCommandsTest::newFolderInClimbingZip()
{
    using namespace archivefixtures;
    const QString archive = c("climb.zip");
    // Two entries: ok.txt, which is harmless, and one whose path goes up twice and then into
    // canary.
    QVERIFY(pythonZip(archive, {ZipEntry{QStringLiteral("../../canary/f"), "f\n"},
                                ZipEntry{QStringLiteral("ok.txt"), "ok\n"}}));
    // A real folder of the name that the climbing entry aims at. If a command wrote to it or
    // deleted it, the comparison with the first snapshot or the last look at keep.txt would show
    // it.
    filetree::writeFile(QDir::tempPath() + QStringLiteral("/canary/keep.txt"), "keep\n");
    // Everything in the temporary folder but this run's own folders.
    const auto outside = [this] {
        QStringList entries;
        const QString own = QFileInfo(fixture.path()).fileName();
        for (const QString &entry : filetree::lstatTreeOf(QDir::tempPath())) {
            if (!entry.startsWith(own))
                entries << entry;
        }
        return entries;
    };
    const QStringList before = outside();
    showInPanel(0, archive);

    ModalAnswerer answerer;
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    // At the root both names are plain: they become entries of the archive, nothing else.
    for (const QString &name : {QStringLiteral("New folder"), QStringLiteral("canary")}) {
        answerer.expect(
            QStringLiteral("NewFolderDialog"),
            ModalAnswerer::typeAndClick(QStringLiteral("lineEdit"), name, QStringLiteral("pbOk")));
        window()->doCreateDir();
        VERIFY_NO_STRAY_MODAL(answerer);
        QCOMPARE(entryKind(archive, name), QStringLiteral("folder"));
        QCOMPARE(outside(), before);
    }
    // Below it every folder climbs: each new folder is refused.
    int refused = 0;
    // Follows the entry's path row by row: "..", then "..", then "canary". The panel's folder then
    // climbs, and newArchiveFolderPath gives no path for such a folder whatever the name is; the
    // table above has ".." with "x" as an example. The walk stops where the panel shows no such
    // row.
    for (const QString &step : {QStringLiteral(".."), QStringLiteral(".."), QStringLiteral("canary")}) {
        const QModelIndex row = rowOf(0, step);
        if (!row.isValid())
            break;
        window()->archiveModel(0)->enterFolder(row);
        for (const QString &name : {QStringLiteral("New folder"), QStringLiteral("canary")}) {
            answerer.expect(
                QStringLiteral("NewFolderDialog"),
                ModalAnswerer::typeAndClick(QStringLiteral("lineEdit"), name, QStringLiteral("pbOk")));
            // Two steps for each attempt: the dialog takes the name, and the box says that it
            // cannot be used.
            answerer.expect(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("OK")));
            window()->doCreateDir();
            VERIFY_NO_STRAY_MODAL(answerer);
            QCOMPARE(answerer.pendingSteps(), 0);
            QCOMPARE(answerer.seen().last().title, QStringLiteral("Invalid filename"));
            QCOMPARE(outside(), before);
            ++refused;
        }
    }
    // The loop may break at its first step. Without this check the test would then pass without
    // having tried a single climbing folder.
    QVERIFY(refused > 0);
    QCOMPARE(programrun::readFile(QDir::tempPath() + QStringLiteral("/canary/keep.txt")),
             QByteArray("keep\n"));
    QDir(QDir::tempPath() + QStringLiteral("/canary")).removeRecursively();
}

void FileCommandsTest::newFolderInArchiveThatCannotChange_data()
{
    // The same two archives, so the table is shared. Both tests fetch the column "archive", whose
    // name has to stay the same for both.
    deleteInArchiveThatCannotChange_data();
}

void FileCommandsTest::newFolderInArchiveThatCannotChange()
{
    QFETCH(QString, archive);
    makeUnchangeableArchives();
    const QByteArray before = archivefixtures::fileHash(c(archive));
    showInPanel(0, c(archive));
    ModalAnswerer answerer;
    // Not even the name dialog may open: the command has to see that the archive cannot change
    // before it asks the user anything.
    ShowRecorder recorder;
    window()->doCreateDir();
    QVERIFY(recorder.shown.isEmpty());
    VERIFY_NO_STRAY_MODAL(answerer);
    QCOMPARE(archivefixtures::fileHash(c(archive)), before);
}

void FileCommandsTest::renameInArchiveThatCannotChange()
{
    QVERIFY(QFile::copy(QStringLiteral(TOMLIVAR_FIXTURES_DIR "/rar/rar4-stored.rar"), c("rar4-stored.rar")));
    showInPanel(0, c("rar4-stored.rar"));
    FileTreeView *view = window()->view(0);
    // Set to none, since the last check asks whether doRename has set it, and the shared view may
    // still have one from an earlier case.
    view->setEditIndex(QModelIndex());
    view->selectionModel()->select(view->model()->index(0, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(window()->selectedRowCount(), 1);
    window()->doRename();
    // An editor could also be opened a little later from the event loop, so the loop runs briefly
    // before the view is judged.
    QTest::qWait(20);
    QVERIFY(!isEditing(view));
    QVERIFY(!view->currentEditIndex().isValid());
}

// Keys and the context menu.

void FileCommandsTest::keys_data()
{
    // Key names as QKeySequence reads them, with a blank between two presses. "effect" is a word
    // of this test's own, which keys compares to choose the answers and the checks.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("effect");
    QTest::newRow("Delete") << "Delete"
                            << "trash";
    QTest::newRow("Shift+Delete") << "Shift+Delete"
                                  << "for good";
    QTest::newRow("Ctrl+D") << "Ctrl+D"
                            << "trash";
    QTest::newRow("Ctrl+Shift+N") << "Ctrl+Shift+N"
                                  << "new folder";
    QTest::newRow("Ctrl+C, Ctrl+V") << "Ctrl+C Ctrl+V"
                                    << "copied";
    QTest::newRow("Ctrl+X, Ctrl+V") << "Ctrl+X Ctrl+V"
                                    << "moved";
    QTest::newRow("F2") << "F2"
                        << "editor";
}

// The keys, pressed with the focus on the panel's list, as a user presses them.
void FileCommandsTest::keys()
{
    QFETCH(QString, keys);
    QFETCH(QString, effect);
    filetree::writeFile(c("a.txt"), "a\n");
    QVERIFY(QDir().mkpath(c("to")));
    FileTreeView *view = window()->view(0);
    select(0, {"a.txt"});
    ModalAnswerer answerer;
    answerer.ignore(QStringLiteral("DeleteProgressDialog"));
    answerer.ignore(QStringLiteral("CopyProgressDialog"));
    // Both ways of deleting ask first, so both need a Yes; the difference shows only in the
    // recycle bin, which init has switched on.
    if (effect == QLatin1String("trash") || effect == QLatin1String("for good"))
        answerer.expect(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("Yes")));
    // "Ctrl+C Ctrl+V" gives two rounds. The panel changes folder between them, so what was copied
    // has to be remembered independently of the selection.
    for (const QString &key : keys.split(QLatin1Char(' '))) {
        // A paste lands in the folder that the panel shows.
        if (key == QLatin1String("Ctrl+V"))
            go(0, c("to"));
        // Set again in each round, because going to another folder can move the focus. The
        // shortcuts have to work while the list has it.
        view->setFocus();
        const QKeySequence sequence(key);
        // In Qt 5 a sequence holds key and modifiers in one number. The mask separates them:
        // "Ctrl+Shift+N" becomes the key N with Ctrl and Shift.
        QTest::keyClick(view, Qt::Key(sequence[0] & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(sequence[0] & Qt::KeyboardModifierMask));
    }
    VERIFY_NO_STRAY_MODAL(answerer);
    QCOMPARE(answerer.pendingSteps(), 0);
    if (effect == QLatin1String("trash") || effect == QLatin1String("for good")) {
        QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Delete"));
        QVERIFY(!somethingAt(c("a.txt")));
        // Delete and Ctrl+D leave the file in the recycle bin, and Shift+Delete does not.
        QCOMPARE(filetree::trashedFrom(c("a.txt")).isEmpty(), effect == QLatin1String("for good"));
    } else if (effect == QLatin1String("new folder")) {
        QVERIFY(QFileInfo(c("New folder")).isDir());
    } else if (effect == QLatin1String("copied") || effect == QLatin1String("moved")) {
        // Return of the bytes under the new path holds for both; only the second line tells copy
        // from move, by whether the original is still there.
        QCOMPARE(programrun::readFile(c("to/a.txt")), QByteArray("a\n"));
        QCOMPARE(somethingAt(c("a.txt")), effect == QLatin1String("copied"));
    }
    // Both effects end with an open name editor. It is closed so that the shared view is not left
    // in editing for the next case.
    if (effect == QLatin1String("new folder") || effect == QLatin1String("editor")) {
        QTRY_COMPARE(isEditing(window()->view(0)), true);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_COMPARE(isEditing(window()->view(0)), false);
    }
}

void FileCommandsTest::keysOnDriveList_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("Delete") << "Delete";
    QTest::newRow("Shift+Delete") << "Shift+Delete";
    QTest::newRow("Ctrl+D") << "Ctrl+D";
}

// The drive list's "/" row: the delete keys ask nothing. A box would be answered "No", and fails.
void FileCommandsTest::keysOnDriveList()
{
    QFETCH(QString, key);
    go(0, QString());
    FileTreeView *view = window()->view(0);
    // The row has to be listed before it can be selected; a key pressed on an empty selection
    // would prove nothing.
    QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 1);
    view->selectionModel()->select(view->model()->index(0, 0, view->rootIndex()),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ModalAnswerer answerer;
    // A spare step, as in deleteOnDriveList: it must still be waiting at the end.
    answerer.expect(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("No")));
    ShowRecorder recorder;
    view->setFocus();
    const QKeySequence sequence(key);
    QTest::keyClick(view, Qt::Key(sequence[0] & ~Qt::KeyboardModifierMask),
                    Qt::KeyboardModifiers(sequence[0] & Qt::KeyboardModifierMask));
    // A key may reach its command through the event loop, so a question gets a moment to appear
    // before the test says that there was none.
    QTest::qWait(50);
    QCOMPARE(answerer.pendingSteps(), 1);
    QVERIFY(recorder.shown.isEmpty());
    QVERIFY(QFileInfo(c()).isDir());
}

void FileCommandsTest::contextMenu_data()
{
    // The texts of the menu entries as the user sees them. The dots at the end also tell the test
    // that the entry leads to the copy dialog.
    QTest::addColumn<QString>("entry");
    QTest::newRow("Delete") << "Delete";
    QTest::newRow("Copy...") << "Copy...";
    QTest::newRow("Move...") << "Move...";
    QTest::newRow("Rename") << "Rename";
    QTest::newRow("Create directory") << "Create directory";
}

// The entries of a row's context menu reach their commands.
void FileCommandsTest::contextMenu()
{
    QFETCH(QString, entry);
    filetree::writeFile(c("a.txt"), "a\n");
    FileTreeView *view = window()->view(0);
    select(0, {"a.txt"});
    ModalAnswerer answerer;
    // The menu is the first step, and the dialog behind the chosen entry, if there is one, the
    // second. That is why the checks below look at number 1.
    answerer.expect(QStringLiteral("QMenu"), ModalAnswerer::chooseMenuEntry(entry));
    if (entry == QLatin1String("Delete"))
        answerer.expect(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("No")));
    else if (entry.endsWith(QLatin1String("...")))
        answerer.expect(QStringLiteral("copydialog"), [](QWidget *dialog) {
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
        });
    // The position is the middle of the row of a.txt, so that the menu is the one for an item and
    // not for empty space. The slot is called directly, in place of a right click.
    window()->onCustomContextMenu(view->visualRect(rowOf(0, "a.txt")).center());
    VERIFY_NO_STRAY_MODAL(answerer);
    // The chosen command may run only after the menu's call has returned, so the steps that are
    // still open are waited for before their results are read.
    QVERIFY(answerer.waitForSteps());
    if (entry == QLatin1String("Delete"))
        QCOMPARE(answerer.seen().at(1).title, QStringLiteral("Delete"));
    else if (entry.endsWith(QLatin1String("...")))
        QCOMPARE(answerer.seen().at(1).title,
                 entry == QLatin1String("Copy...") ? QStringLiteral("Copy") : QStringLiteral("Move"));
    if (entry == QLatin1String("Create directory"))
        QVERIFY(QFileInfo(c("New folder")).isDir());
    if (entry == QLatin1String("Rename") || entry == QLatin1String("Create directory")) {
        QTRY_COMPARE(isEditing(view), true);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_COMPARE(isEditing(view), false);
    }
    // Delete, copy and move were turned down and the name editor was left with Escape, so the file
    // has to be there whichever entry was chosen.
    QVERIFY(somethingAt(c("a.txt")));
}

// Provides main with a QApplication, which the widgets need. The include of the moc output has to
// follow because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(FileCommandsTest)
#include "tst_filecommands.moc"
