/*
 * Runs itself as two child processes, one for language 31 and one for 96, lets each open the
 * program's windows, menus and message boxes and the shell extension's menu, and compares the
 * texts they wrote down. An environment variable tells main() whether it is a child: there a Walk
 * gathers Records and saves them as tab-separated lines, which TranslationWalkTest::walk() reads
 * back in the parent. Texts are paired by path and kind, so both children have to build the
 * windows alike and leave the shared fixture unchanged. Problems met in a child travel as records
 * too and end up in the parent's list of faults.
 */
#include "aboutdialog.h"
#include "archiveformats.h"
#include "archiveprogressdlg.h"
#include "carchivedatamodel.h"
#include "compressdialog.h"
#include "conflictdialog.h"
#include "copydialog.h"
#include "copyprogressdialog.h"
#include "deleteprogressdialog.h"
#include "extractdialog.h"
#include "filedeleterfactory.h"
#include "filesystemmodel.h"
#include "filetreeview.h"
#include "gatedfiledeleter.h"
#include "mainwindow.h"
#include "modalanswerer.h"
#include "newfolderdialog.h"
#include "passworddialog.h"
#include "programrun.h"
#include "settings.h"
#include "settingsdialog.h"
#include "shellhost.h"
#include "translation.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolBar>
#include <QtTest>

#include <functional>
#include <memory>

// Everything the program shows, walked once in English and once in Russian, each in a child run of
// this program of its own (the main window is one per process). The parent compares the two walks:
// a text that reads the same in both was left untranslated, unless it is a name that stays as it is.
namespace {

// main() asks only whether this variable is set, so it must not be present in the environment from
// which the test itself is started.
const char *const languageVariable = "TOMLIVAR_WALK_LANGUAGE";
const char *const outputVariable = "TOMLIVAR_WALK_OUTPUT";
const char *const fixtureVariable = "TOMLIVAR_WALK_FIXTURE";

// What a walk writes for each text: where it is, what kind of text, and the text.
struct Record
{
    // Segments joined by slashes, the first being the name the walk gave to the window; the parent
    // cuts that one off to see which windows were walked.
    QString path;
    // Together with the path this is the key for pairing the two languages. The kinds error and
    // narrow carry findings instead of texts of the program.
    QString kind;
    QString text;
};

QString escaped(QString text)
{
    // The backslash goes first; otherwise the backslashes that the next two steps put in would be
    // doubled as well.
    return text.replace('\\', QLatin1String("\\\\"))
        .replace('\n', QLatin1String("\\n"))
        .replace('\t', QLatin1String("\\t"));
}

QString unescaped(const QString &text)
{
    // Reads pair by pair from the left. Two backslashes and an n give one backslash and an n,
    // where plain replacements could take the last two characters for a line break. A lone
    // backslash at the end is kept.
    QString plain;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == '\\' && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            plain += next == 'n' ? QChar('\n') : next == 't' ? QChar('\t') : next;
        } else {
            plain += text.at(i);
        }
    }
    return plain;
}

// Names that read the same in every language: the program's, the formats', the methods', the
// languages' own, and the hosts of the About links.
QStringList unchangingNames()
{
    // staysTheSame() strikes these out of a text as whole words, in running text too. An added
    // entry therefore exempts that word wherever it stands.
    QStringList names{"Tomlivar",      "English",   QString::fromUtf8("Русский"),
                      "www.7-zip.org", "www.qt.io", "zlib.net",
                      "7zip",          "Qt",        "zlib"};
    for (const QString &name : archiveTypeNames)
        names << name;
    for (const ArchiveFormat &format : archiveFormats)
        names << format.extension;
    // Matched without regard to case: the compress dialog writes them as they are usually written.
    for (const QString &method : compressionMethodNames)
        names << method;
    // The volume presets: sizes in the unit the size parser reads, and the media they fit.
    names << "M"
          << "CD"
          << "DVD"
          << "DL"
          << "FAT"
          << "BD";
    return names;
}

// The walk of one language, in the child run.
class Walk
{
public:
    Walk(const QString &fixture, bool russian) : fixture(fixture), russian(russian) {}

    void run();
    bool save(const QString &path) const;

private:
    void add(const QString &path, const QString &kind, const QString &text);
    // A fault is one more record, so the walk goes on and the parent reports it with the rest.
    void fault(const QString &what) { add(QStringLiteral("walk"), QStringLiteral("error"), what); }
    // Every visible text of a shown window, under the name given to it. Inside a modal answerer's step
    // only the pending layouts run: at its next poll the answerer would take the window it is answering
    // for one that nobody expects.
    void collect(QWidget *top, const QString &name, bool settle = true);
    void collectActions(const QList<QAction *> &actions, const QString &path);
    void collectHeader(const QHeaderView *header, const QString &path);
    QString pathOf(const QWidget *widget, const QWidget *top, const QString &name) const;
    // Shows a dialog, collects it and closes it.
    void shown(QWidget *dialog, const QString &name);

    void mainWindow();
    // Selects the row of that name in a panel; an invalid index when there is none.
    QModelIndex selectRow(int panel, const QString &rowName);
    void contextMenu(int panel, const QString &rowName, const QString &name);
    // The window's message boxes: collected, then answered so that nothing changes.
    void messageBox(const QString &name, const ModalAnswerer::Action &answer,
                    const std::function<void()> &ask);
    void windowMessages();
    void copyDestinations();
    void conflicts();
    void copyProgress(bool move);
    void archiveProgress(bool compress);
    void optionDialogs();
    void deleteProgress();
    void settingsPages();
    void extensionMenu(const QStringList &archives, const QString &name);

    QString fixture;
    // Chooses between the languages 96 and 31, and switches on the check for buttons that are too
    // narrow.
    bool russian;
    QList<Record> records;
    // Takes the files a walk creates or deletes, so that the fixture, which both children read,
    // keeps its contents.
    QTemporaryDir work;
};

void Walk::add(const QString &path, const QString &kind, const QString &text)
{
    // Blank texts are dropped, the others kept untrimmed. A text that is blank in one language
    // alone thus has no partner and shows up as a fault in the parent.
    if (!text.trimmed().isEmpty())
        records.append({path, kind, text});
}

bool Walk::save(const QString &path) const
{
    QByteArray bytes;
    // The parent splits at line breaks and tabs, so both are escaped in the path and the text. The
    // kind is written as it is and must contain neither.
    for (const Record &record : records)
        bytes += (escaped(record.path) + '\t' + record.kind + '\t' + escaped(record.text) + '\n').toUtf8();
    return programrun::writeFile(path, bytes);
}

QString Walk::pathOf(const QWidget *widget, const QWidget *top, const QString &name) const
{
    QStringList parts;
    // Climbs from the widget to the window, whose place is taken by the given name. The second
    // unnamed QLabel in a box named options gives Dialog/options/QLabel#1. Object names, class
    // names and positions are used because a translated text would differ between the walks.
    for (const QWidget *at = widget; at && at != top; at = at->parentWidget()) {
        QString part = at->objectName();
        if (part.isEmpty()) {
            // Unnamed: its class and its place among the siblings of that class.
            int place = 0;
            // Counts the unnamed siblings of exactly the same class that come before this one; a
            // derived class counts separately. Without a parent the place stays 0.
            if (const QObject *parent = at->parent()) {
                for (const QObject *sibling : parent->children()) {
                    if (sibling == at)
                        break;
                    if (sibling->metaObject() == at->metaObject() && sibling->objectName().isEmpty())
                        ++place;
                }
            }
            part = QStringLiteral("%1#%2").arg(QLatin1String(at->metaObject()->className())).arg(place);
        }
        parts.prepend(part);
    }
    parts.prepend(name);
    return parts.join('/');
}

void Walk::collectActions(const QList<QAction *> &actions, const QString &path)
{
    int place = 0;
    for (const QAction *action : actions) {
        // Counted before separators are skipped, so the number is the action's position in the
        // menu, starting at 1. After two actions and a separator the next action is 4.
        ++place;
        if (action->isSeparator())
            continue;
        const QString at =
            path + '/' + (action->objectName().isEmpty() ? QString::number(place) : action->objectName());
        add(at, QStringLiteral("action"), action->text());
        // Without a tool tip of its own, a QAction returns its text with the ampersand taken out.
        // Such a repeat is not recorded: E&xit with the tool tip Exit gives one record.
        if (action->toolTip() != QString(action->text()).remove('&'))
            add(at, QStringLiteral("tooltip"), action->toolTip());
        // A submenu's actions go below the path of the action that opens it.
        if (action->menu())
            collectActions(action->menu()->actions(), at);
    }
}

void Walk::collectHeader(const QHeaderView *header, const QString &path)
{
    const QAbstractItemModel *model = header->model();
    if (!model)
        return;
    // A hidden section is left out but keeps its number, so the paths of the sections after it do
    // not shift.
    for (int section = 0; section < header->count(); ++section) {
        if (!header->isSectionHidden(section))
            add(path + QStringLiteral("/section%1").arg(section), QStringLiteral("header"),
                model->headerData(section, header->orientation(), Qt::DisplayRole).toString());
    }
}

void Walk::collect(QWidget *top, const QString &name, bool settle)
{
    // Layouts have to be up to date in both cases, because the widths of buttons are compared
    // further down.
    if (settle)
        QCoreApplication::processEvents();
    else
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    add(name, QStringLiteral("title"), top->windowTitle());
    for (QWidget *widget : top->findChildren<QWidget *>()) {
        // False also when a parent is hidden. Widgets on a tab page that is not in front are
        // therefore missed, which is why settingsPages() brings up one page after the other.
        if (!widget->isVisible())
            continue;
        const QString path = pathOf(widget, top, name);
        if (!widget->toolTip().isEmpty())
            add(path, QStringLiteral("tooltip"), widget->toolTip());
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            // The document turns rich text into what the reader sees. Left in, the letters of the
            // tags would look like untranslated words to staysTheSame().
            QTextDocument document;
            if (label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text()))
                document.setHtml(label->text());
            else
                document.setPlainText(label->text());
            add(path, QStringLiteral("label"), document.toRawText());
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            // In the Russian walk a push button or check box narrower than its size hint gets a
            // second record, which the parent reports as a fault. A width of 80 with a hint of 96
            // is written as the button's text followed by 80 < 96.
            add(path,
                qobject_cast<QCheckBox *>(button) ? QStringLiteral("checkbox") : QStringLiteral("button"),
                button->text());
            // A button that shows only an icon has no text to clip.
            if (russian && (qobject_cast<QPushButton *>(button) || qobject_cast<QCheckBox *>(button)) &&
                !button->text().isEmpty() && button->width() < button->sizeHint().width())
                add(path, QStringLiteral("narrow"),
                    QStringLiteral("%1: %2 < %3")
                        .arg(button->text())
                        .arg(button->width())
                        .arg(button->sizeHint().width()));
        } else if (auto *group = qobject_cast<QGroupBox *>(widget)) {
            add(path, QStringLiteral("groupbox"), group->title());
        } else if (auto *tabs = qobject_cast<QTabWidget *>(widget)) {
            // The titles are read for the whole set of tabs, whichever page is in front.
            for (int i = 0; i < tabs->count(); ++i)
                add(path + QStringLiteral("/tab%1").arg(i), QStringLiteral("tab"), tabs->tabText(i));
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            // The items come from the box itself, since its list is closed and the widgets in it
            // are not visible.
            for (int i = 0; i < combo->count(); ++i)
                add(path + QStringLiteral("/item%1").arg(i), QStringLiteral("item"), combo->itemText(i));
        } else if (auto *bar = qobject_cast<QMenuBar *>(widget)) {
            collectActions(bar->actions(), path);
        } else if (auto *tools = qobject_cast<QToolBar *>(widget)) {
            collectActions(tools->actions(), path);
        } else if (auto *header = qobject_cast<QHeaderView *>(widget)) {
            collectHeader(header, path);
        }
    }
}

void Walk::shown(QWidget *dialog, const QString &name)
{
    // show() returns at once, where exec() would wait for an answer. If the window does not appear
    // in time, that is noted and its texts are collected all the same. The dialog remains the
    // caller's after close().
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog))
        fault(name + QStringLiteral(" was not shown"));
    collect(dialog, name);
    dialog->close();
}

void Walk::mainWindow()
{
    // Stored before the first call of MainWindow::instance(). The toolbar, the path line and the
    // second panel have to be visible, because collect() passes over hidden widgets.
    writeBoolSetting(QStringLiteral("DualPanel"), true);
    writeBoolSetting(QStringLiteral("ViewToolbar"), true);
    writeBoolSetting(QStringLiteral("ViewPath"), true);
    writeBoolSetting(QStringLiteral("ViewUp"), true);
    MainWindow *window = MainWindow::instance();
    // A folder in panel 0, an archive in panel 1.
    window->init(fixture + QStringLiteral("/panel"));
    window->setPanelPath(fixture + QStringLiteral("/panel/docs.zip"), 1, true);
    if (!QTest::qWaitForWindowExposed(window))
        fault(QStringLiteral("the main window was not shown"));
    if (!window->showsArchive(1))
        fault(QStringLiteral("the archive panel shows no archive"));
    // Keeps the event loop running for a moment, so that work the panels still have queued is done
    // before they are read.
    QTest::qWait(200);
    collect(window, QStringLiteral("MainWindow"));
    contextMenu(0, QStringLiteral("docs.zip"), QStringLiteral("FolderPanelMenu"));
    contextMenu(1, QStringLiteral("a.txt"), QStringLiteral("ArchivePanelMenu-row"));
    // An empty row name asks for the menu of the area below the rows.
    contextMenu(1, QString(), QStringLiteral("ArchivePanelMenu"));
    windowMessages();
}

QModelIndex Walk::selectRow(int panel, const QString &rowName)
{
    MainWindow *window = MainWindow::instance();
    FileTreeView *view = window->view(panel);
    window->setCurrentPanel(panel);
    // An archive panel is searched by row name, a folder panel by the full path in the fixture. If
    // the index is invalid the selection stays as it was, so the caller has to check the result
    // before it starts a command.
    const QModelIndex index =
        window->showsArchive(panel)
            ? window->archiveModel(panel)->index(window->archiveModel(panel)->rowOfName(rowName), 0)
            : window->getItemIndexInView(fixture + QStringLiteral("/panel/") + rowName, panel);
    if (index.isValid()) {
        view->setCurrentIndex(index);
        // Replaces the former selection by this whole row, so that the command that follows acts
        // on one item.
        view->selectionModel()->select(index,
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    return index;
}

// The panel's context menu, at the row of that name or in the empty area.
void Walk::contextMenu(int panel, const QString &rowName, const QString &name)
{
    MainWindow *window = MainWindow::instance();
    FileTreeView *view = window->view(panel);
    window->setCurrentPanel(panel);
    // Ten pixels above the lower edge, which is empty as long as the few rows of the fixture do
    // not fill the view. With a row name given, the point is replaced by the middle of that row.
    QPoint point(view->viewport()->width() / 2, view->viewport()->height() - 10);
    if (!rowName.isEmpty()) {
        const QModelIndex index = selectRow(panel, rowName);
        if (!index.isValid()) {
            fault(name + QStringLiteral(": no row ") + rowName);
            return;
        }
        point = view->visualRect(index).center();
    }
    // Prepared before the menu is opened: while a menu runs its own event loop, the call below
    // does not come back, and only the answerer can read the menu and close it.
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("QMenu"), [this, name](QWidget *popup) {
        if (auto *menu = qobject_cast<QMenu *>(popup))
            collectActions(menu->actions(), name);
        popup->close();
    });
    window->onCustomContextMenu(point);
    // Covers both a menu that did not come and another window that came instead.
    if (!answerer.waitForSteps() || !answerer.failures().isEmpty())
        fault(name + QStringLiteral(": no menu ") + answerer.failures().join(QStringLiteral("; ")));
}

void Walk::messageBox(const QString &name, const ModalAnswerer::Action &answer,
                      const std::function<void()> &ask)
{
    ModalAnswerer answerer;
    // Runs while the box is open. Capturing by reference is possible because messageBox() stays in
    // this scope until the steps are over.
    answerer.expect(QStringLiteral("QMessageBox"), [&](QWidget *box) {
        // Marks where the records of this box begin; the OK button is filtered from these alone.
        // The loop runs backwards, so that removing an entry does not shift those still to be
        // looked at.
        const int before = records.size();
        collect(box, name, false);
        // The OK button that the program does not relabel keeps Qt's own text, in English.
        for (int i = records.size() - 1; i >= before; --i) {
            if (records.at(i).kind == QLatin1String("button") &&
                QString(records.at(i).text).remove('&') == QLatin1String("OK"))
                records.removeAt(i);
        }
        // Comes last, since the answer closes the box whose texts were being read.
        answer(box);
    });
    ask();
    if (!answerer.waitForSteps() || !answerer.failures().isEmpty())
        fault(name + QStringLiteral(": ") + answerer.failures().join(QStringLiteral("; ")));
}

// The questions and refusals of the file commands. "No" keeps the file, and the rename onto a name
// that is taken and the copy into itself are refused, so the fixture stays as it is for the other run.
void Walk::windowMessages()
{
    MainWindow *window = MainWindow::instance();
    const QString panelFolder = fixture + QStringLiteral("/panel");
    // The button is found by its translated text, so the same code works in both walks. This
    // requires that loadTranslation() has run before.
    const ModalAnswerer::Action no =
        ModalAnswerer::clickText(QCoreApplication::translate("MainWindow", "No"));
    const ModalAnswerer::Action ok = ModalAnswerer::key(Qt::Key_Return);
    messageBox(QStringLiteral("DeleteQuestion"), no, [&] {
        // The row is selected inside the step, directly before the command, because doDelete() is
        // not told which file is meant.
        if (!selectRow(0, QStringLiteral("notes.txt")).isValid())
            fault(QStringLiteral("no row notes.txt"));
        window->doDelete(false);
    });
    messageBox(QStringLiteral("InvalidNameBox"), ok, [&] {
        window->renameItem(panelFolder + QStringLiteral("/notes.txt"),
                           panelFolder + QStringLiteral("/docs.zip"));
    });
    // Sending the model's signal brings up the box without a transfer behind it.
    messageBox(QStringLiteral("SameFileBox"), ok,
               [&] { emit window->fileModel(0)->transferError(QStringLiteral("notes.txt")); });
    messageBox(QStringLiteral("IntoItselfBox"), ok, [&] {
        window->checkTransferPaths({panelFolder + QStringLiteral("/docs")},
                                   panelFolder + QStringLiteral("/docs"));
    });
}

void Walk::copyDestinations()
{
    // The index is the operation number given to CopyDialog, so the order matters: 1 gives
    // CopyDialog-move. The parent's list of expected windows uses the same names.
    const char *const names[] = {"copy", "move", "delete"};
    for (int operation = 0; operation < 3; ++operation) {
        CopyDialog dialog(fixture + QStringLiteral("/dst"), operation);
        shown(&dialog, QStringLiteral("CopyDialog-") + QLatin1String(names[operation]));
    }
}

void Walk::conflicts()
{
    const QString existing = fixture + QStringLiteral("/dst/a.txt");
    {
        // Each mode gets a new dialog, so that no text set for one mode is still there in the
        // next.
        ConflictDialog dialog;
        // A fixed moment, the same in both walks, so that a difference in the text comes from the
        // language and not from the clock.
        dialog.setFileExists(existing, QDateTime(QDate(2024, 5, 1), QTime(10, 30)));
        shown(&dialog, QStringLiteral("ConflictDialog-exists"));
    }
    {
        ConflictDialog dialog;
        dialog.setCopyConflict(fixture + QStringLiteral("/src/a.txt"), existing);
        shown(&dialog, QStringLiteral("ConflictDialog-copy"));
    }
    {
        ConflictDialog dialog;
        dialog.setAccessDenied(existing, false, true);
        shown(&dialog, QStringLiteral("ConflictDialog-access"));
    }
}

// The progress dialog as it stands when the copy meets a file that is there already: the question comes
// up, the walk takes both windows, and the answer is to skip it, so that the shared files stay.
void Walk::copyProgress(bool move)
{
    const QString name =
        move ? QStringLiteral("CopyProgressDialog-move") : QStringLiteral("CopyProgressDialog-copy");
    // QPointer becomes null if the dialog deletes itself when it ends. The check after exec() then
    // prevents a second delete, and otherwise the dialog is deleted there.
    QPointer<CopyProgressDialog> dialog = new CopyProgressDialog(
        {fixture + QStringLiteral("/src/a.txt")}, fixture + QStringLiteral("/dst"), nullptr, move);
    ModalAnswerer answerer;
    // The progress dialog is a window as well; unless told to ignore it, the answerer would report
    // it as one that nobody expects.
    answerer.ignore(QStringLiteral("CopyProgressDialog"));
    // The question comes because a.txt exists in both src and dst. Skipping it leaves the source
    // in place in move mode too, and archiveProgress() still needs that file.
    answerer.expect(QStringLiteral("ConflictDialog"), [&](QWidget *question) {
        if (dialog)
            collect(dialog, name, false);
        ModalAnswerer::clickText(QCoreApplication::translate("ConflictDialog", "Skip"))(question);
    });
    dialog->exec();
    if (!answerer.waitForSteps() || !answerer.failures().isEmpty())
        fault(name + QStringLiteral(": ") + answerer.failures().join(QStringLiteral("; ")));
    if (dialog)
        delete dialog;
}

void Walk::archiveProgress(bool compress)
{
    ArchiveProgressDlg dialog;
    // With the modal run switched off, the start call returns while the job is going on, and the
    // dialog can be read.
    dialog.setRunModal(false);
    if (compress) {
        CompressParams job;
        job.sources = QStringList{fixture + QStringLiteral("/src/a.txt")};
        job.baseFolder = fixture + QStringLiteral("/src");
        // Both jobs write into the child's own work folder and only read from the fixture.
        job.archivePath = work.filePath(QStringLiteral("packed.7z"));
        dialog.startCompress(job);
    } else {
        ExtractParams job;
        job.archivePath = fixture + QStringLiteral("/docs.zip");
        job.destination = work.filePath(QStringLiteral("unpacked"));
        dialog.startExtract(job);
    }
    if (!QTest::qWaitForWindowExposed(&dialog))
        fault(QStringLiteral("the archive progress dialog was not shown"));
    collect(&dialog, compress ? QStringLiteral("ArchiveProgressDlg-compress")
                              : QStringLiteral("ArchiveProgressDlg-extract"));
    // The job has to be over before the dialog on the stack is destroyed. If it takes longer than
    // 20 seconds, that is noted as a fault.
    if (!QTest::qWaitFor([&] { return !dialog.isVisible(); }, 20000))
        fault(QStringLiteral("the archive job did not end"));
}

void Walk::optionDialogs()
{
    {
        // Nothing is packed or unpacked here: the dialogs are filled, read and closed without
        // being accepted.
        CompressDialog dialog;
        CompressParams job;
        job.sources = QStringList{fixture + QStringLiteral("/src/a.txt")};
        job.baseFolder = fixture + QStringLiteral("/src");
        dialog.setParams(job);
        shown(&dialog, QStringLiteral("CompressDialog"));
    }
    {
        ExtractDialog dialog;
        ExtractParams job;
        job.archivePath = fixture + QStringLiteral("/docs.zip");
        job.destination = fixture + QStringLiteral("/dst");
        dialog.setParams(job);
        shown(&dialog, QStringLiteral("ExtractDialog"));
    }
    {
        PasswordDialog dialog;
        shown(&dialog, QStringLiteral("PasswordDialog"));
    }
    {
        NewFolderDialog dialog(QStringLiteral("docs"));
        shown(&dialog, QStringLiteral("NewFolderDialog"));
    }
    {
        AboutDialog dialog;
        shown(&dialog, QStringLiteral("AboutDialog"));
    }
}

// Held at its first removal, so that the dialog is there to be read.
void Walk::deleteProgress()
{
    QPointer<GatedFileDeleter> deleter;
    // The factory keeps a reference to the local pointer, so it has to be replaced before this
    // method returns, which the last line does.
    setFileDeleterFactory([&deleter](const QStringList &paths, bool toRecycleBin, DeleteProgress *progress) {
        auto *made = new GatedFileDeleter(paths, toRecycleBin, progress);
        // Held before the dialog gets it, so that the first removal cannot slip through before
        // there is something to read.
        made->holdAll();
        deleter = made;
        return made;
    });
    const QString doomed = work.filePath(QStringLiteral("doomed.txt"));
    programrun::writeFile(doomed, "to be deleted\n");
    {
        DeleteProgressDialog dialog({doomed}, false);
        dialog.show();
        // The pointer is null if the factory was not asked for a deleter, and it becomes null if
        // the deleter is destroyed; hence the checks here and before the release.
        if (!deleter || !deleter->waitForAttempt(1))
            fault(QStringLiteral("the delete worker did not start"));
        QTest::qWait(400);
        collect(&dialog, QStringLiteral("DeleteProgressDialog"));
        // Without the release the worker would stay at its first removal, and the wait below would
        // run into its limit of 10 seconds.
        if (deleter)
            deleter->release();
        if (!QTest::qWaitFor([&] { return !dialog.isVisible(); }, 10000))
            fault(QStringLiteral("the delete did not end"));
    }
    setFileDeleterFactory({});
}

void Walk::settingsPages()
{
    // The main window is the parent here, so mainWindow() has to come earlier in run().
    SettingsDialog dialog(MainWindow::instance());
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        fault(QStringLiteral("the settings dialog was not shown"));
    auto *tabs = dialog.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    for (int page = 0; page < tabs->count(); ++page) {
        // Brings the page to the front, which makes its widgets visible to collect(). Each page
        // gets a name of its own, such as SettingsDialog-page0, and the texts outside the pages
        // are recorded again under each of them.
        tabs->setCurrentIndex(page);
        collect(&dialog, QStringLiteral("SettingsDialog-page%1").arg(page));
    }
    dialog.close();
}

void Walk::extensionMenu(const QStringList &archives, const QString &name)
{
    shellhost::Layout layout{shellhost::Layout::Options()};
    QStringList paths;
    for (const QString &archive : archives) {
        paths << layout.path(archive);
        // The files hold two bytes and are no real archives; what matters for the menu is the
        // names and how many there are.
        programrun::writeFile(paths.last(), "qz");
    }
    shellhost::LoadedModule module(layout.modulePath());
    shellhost::Handler handler = shellhost::createHandler(module);
    // Without a handler there is no menu to read. The return leaves before the host menu is made,
    // so there is nothing to destroy.
    if (!handler.isValid()) {
        fault(name + QStringLiteral(": no handler: ") + module.error());
        return;
    }
    const ComRef<shellhost::DataObject> data = shellhost::DataObject::create(paths);
    shell::HMENU menu = shellhost::makeHostMenu();
    // A shell extension has to be given the selected files before it is asked for its menu, and
    // the order of the two conditions sees to that. Items go in at position 1 with command ids
    // from 100 to 150. A result of 0 or less means an error or that no command ids were used.
    if (handler.init->Initialize(nullptr, data.get(), nullptr) != S_OK ||
        handler.menu->QueryContextMenu(menu, 1, 100, 150, 0) <= 0) {
        fault(name + QStringLiteral(": no menu"));
    } else {
        for (const shellhost::MenuItem &item : shellhost::readMenu(menu)) {
            // Items without a submenu are passed over; the texts of interest are the entry that
            // opens one and the lines in it.
            if (!item.popup)
                continue;
            add(name, QStringLiteral("menu"), item.text);
            int place = 0;
            for (const QString &text : shellhost::menuTexts(item.popup))
                add(name + QStringLiteral("/%1").arg(place++), QStringLiteral("menu"), text);
        }
    }
    // The handler's interfaces lead into code of the loaded module, so they are given up while the
    // module is still there.
    handler = shellhost::Handler();
    shell::DestroyMenu(menu);
}

void Walk::run()
{
    if (!work.isValid()) {
        fault(QStringLiteral("no work folder"));
        return;
    }
    // The extension reads the language from the settings, as the program stores it.
    writeLongLongSetting(QStringLiteral("DefaultLanguage"), russian ? 96 : 31);
    // Loaded before the first window is made, so that the windows are built with the translated
    // texts.
    loadTranslation(russian ? 96 : 31);
    // Comes first: it creates the main window under the settings it stores, and settingsPages()
    // needs that window later.
    mainWindow();
    copyDestinations();
    conflicts();
    copyProgress(false);
    copyProgress(true);
    archiveProgress(true);
    archiveProgress(false);
    optionDialogs();
    deleteProgress();
    settingsPages();
    // One and two selected archives are asked for separately, so that texts depending on the
    // number are compared as well.
    extensionMenu({QStringLiteral("one.qz")}, QStringLiteral("extension-one"));
    extensionMenu({QStringLiteral("one.qz"), QStringLiteral("two.qz")}, QStringLiteral("extension-two"));
}

int runWalk()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    // Both walks format with the same default locale. What asks for the system locale instead
    // follows LANG, which the parent sets for each language.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Only the exact value 96 gives the Russian walk; any other gives the English one.
    Walk walk(qEnvironmentVariable(fixtureVariable),
              qEnvironmentVariable(languageVariable) == QLatin1String("96"));
    walk.run();
    // The exit code tells whether the records could be written. Faults met on the way do not
    // change it, since they are in the file.
    return walk.save(qEnvironmentVariable(outputVariable)) ? 0 : 1;
}

} // namespace

class TranslationWalkTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyTextIsTranslated();

private:
    // The records of one child run, or a failure.
    bool walk(int language, QList<Record> &records);
    // Whether a text that reads the same in both languages is one that must: made only of names that
    // never change, the paths the test made, digits and signs.
    bool staysTheSame(const QString &text) const;

    // Holds the fixture that both children read and a home for each of them, run31 and run96.
    QTemporaryDir root;
    QString fixture;
};

void TranslationWalkTest::initTestCase()
{
    QVERIFY(root.isValid());
    fixture = root.filePath(QStringLiteral("fixture"));
    // The same name in src and dst is what makes the copy stop with a question in
    // Walk::copyProgress().
    QVERIFY(programrun::writeFile(fixture + QStringLiteral("/src/a.txt"), "incoming\n"));
    QVERIFY(programrun::writeFile(fixture + QStringLiteral("/dst/a.txt"), "already here\n"));
    QVERIFY(programrun::writeFile(fixture + QStringLiteral("/panel/notes.txt"), "notes\n"));
    // This folder serves as source and destination at once in the box about copying a folder into
    // itself.
    QVERIFY(QDir().mkpath(fixture + QStringLiteral("/panel/docs")));
    // Packed from inside src, so that the entry is called a.txt without a folder before it.
    // Walk::mainWindow() looks for a row of that name. A 7z tool that is missing or fails ends the
    // test here.
    QCOMPARE(programrun::runTool(QStringLiteral("7z"),
                                 {QStringLiteral("a"), QStringLiteral("-bso0"), QStringLiteral("-tzip"),
                                  fixture + QStringLiteral("/docs.zip"), QStringLiteral("a.txt")},
                                 fixture + QStringLiteral("/src")),
             0);
    QVERIFY(programrun::writeFile(fixture + QStringLiteral("/panel/docs.zip"),
                                  programrun::readFile(fixture + QStringLiteral("/docs.zip"))));
}

bool TranslationWalkTest::walk(int language, QList<Record> &records)
{
    const QString home = root.filePath(QStringLiteral("run%1").arg(language));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Each variable gets a folder named after it, so that settings, caches and temporary files of
    // the two runs stay apart from each other and from the user's own.
    for (const char *folder :
         {"HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"}) {
        const QString path = home + QLatin1Char('/') + QLatin1String(folder);
        QDir().mkpath(path);
        environment.insert(QLatin1String(folder), path);
    }
    const QString output = home + QStringLiteral("/walk.tsv");
    // The system's language too, for what follows the system locale (dates, month names).
    environment.insert(QStringLiteral("LANG"),
                       language == 96 ? QStringLiteral("ru_RU.UTF-8") : QStringLiteral("C.UTF-8"));
    environment.insert(QLatin1String(languageVariable), QString::number(language));
    environment.insert(QLatin1String(outputVariable), output);
    environment.insert(QLatin1String(fixtureVariable), fixture);
    QProcess child;
    child.setProcessEnvironment(environment);
    // The module's and the dialogs' debug lines are read only when the run fails.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The same executable without arguments; the language variable set above is what sends main()
    // into runWalk().
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    // The limit is four minutes. A timeout, a crash and an exit code other than 0 are treated
    // alike: the child's output is printed and the caller's check fails.
    if (!child.waitForFinished(240000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        child.kill();
        child.waitForFinished();
        qWarning("the walk in language %d did not end well: %s", language,
                 child.readAllStandardOutput().constData());
        return false;
    }
    for (const QString &line :
         QString::fromUtf8(programrun::readFile(output)).split('\n', Qt::SkipEmptyParts)) {
        // Tabs inside a text were escaped, so a whole record splits into three fields. A line with
        // another number of fields is passed over.
        const QStringList fields = line.split('\t');
        if (fields.size() == 3)
            records.append({unescaped(fields.at(0)), fields.at(1), unescaped(fields.at(2))});
    }
    return true;
}

bool TranslationWalkTest::staysTheSame(const QString &text) const
{
    // What may stay is struck out, and a single letter left over means that the text should have
    // been translated. "CD - 700M" leaves " - 700" and passes, while "Open docs.zip" leaves "Open"
    // and does not.
    QString rest = text;
    // The paths the test made, and the file names in them.
    rest.remove(QRegularExpression(QRegularExpression::escape(root.path()) + QStringLiteral("\\S*")));
    // docs.zip has to come before docs, which would otherwise take the first half of the name and
    // leave the ending behind.
    for (const char *name : {"a.txt", "docs.zip", "notes.txt", "docs", "packed.7z", "one.qz", "two.qz"})
        rest.remove(QLatin1String(name));
    static const QStringList names = unchangingNames();
    // A name counts only where no letter touches it. Digits and signs may, so the M in 700M goes,
    // while the one in Menu stays.
    for (const QString &name : names)
        rest.remove(QRegularExpression(QStringLiteral("(?<!\\p{L})") + QRegularExpression::escape(name) +
                                           QStringLiteral("(?![\\p{L}])"),
                                       QRegularExpression::CaseInsensitiveOption));
    return !rest.contains(QRegularExpression(QStringLiteral("\\p{L}")));
}

void TranslationWalkTest::everyTextIsTranslated()
{
    QList<Record> english;
    QList<Record> russian;
    QVERIFY(walk(31, english));
    QVERIFY(walk(96, russian));

    QStringList faults;
    // Sorted by path and kind; if two records share both, the later text replaces the earlier one.
    QMap<QPair<QString, QString>, QString> englishTexts;
    for (const Record &record : qAsConst(english)) {
        // An English fault is reported here and still put into the map, which is why the search
        // for texts without a Russian partner leaves this kind out.
        if (record.kind == QLatin1String("error"))
            faults << QStringLiteral("English walk: ") + record.text;
        englishTexts.insert(qMakePair(record.path, record.kind), record.text);
    }
    QSet<QPair<QString, QString>> russianKeys;
    for (const Record &record : qAsConst(russian)) {
        const QPair<QString, QString> key(record.path, record.kind);
        russianKeys.insert(key);
        // Findings are not texts of the program and are reported directly, without looking for an
        // English partner.
        if (record.kind == QLatin1String("error") || record.kind == QLatin1String("narrow")) {
            faults << QStringLiteral("Russian walk: %1 %2: %3").arg(record.kind, record.path, record.text);
            continue;
        }
        if (!englishTexts.contains(key)) {
            faults
                << QStringLiteral("only in Russian: %1 %2 \"%3\"").arg(record.path, record.kind, record.text);
            continue;
        }
        // The same text in both languages is accepted only if it consists of names, paths, digits
        // and signs.
        if (englishTexts.value(key) == record.text && !staysTheSame(record.text))
            faults << QStringLiteral("untranslated: %1 %2 \"%3\"").arg(record.path, record.kind, record.text);
    }
    for (auto at = englishTexts.cbegin(); at != englishTexts.cend(); ++at) {
        // The opposite direction: the loop above starts from the Russian records and cannot notice
        // a text that they lack.
        if (at.key().second != QLatin1String("error") && !russianKeys.contains(at.key()))
            faults << QStringLiteral("only in English: %1 %2 \"%3\"")
                          .arg(at.key().first, at.key().second, at.value());
    }

    // Each window and mode was walked.
    QSet<QString> tops;
    // The first segment of the path is the window's name: CopyDialog-copy/QLabel#0 counts for
    // CopyDialog-copy.
    for (const Record &record : qAsConst(russian))
        tops.insert(record.path.section('/', 0, 0));
    // A window that is absent from both walks leaves no difference to be found, so the expected
    // names are listed here. A new window has to be added both to Walk and to this list.
    for (const char *top : {"MainWindow",
                            "CopyDialog-copy",
                            "CopyDialog-move",
                            "CopyDialog-delete",
                            "ConflictDialog-exists",
                            "ConflictDialog-copy",
                            "ConflictDialog-access",
                            "CopyProgressDialog-copy",
                            "CopyProgressDialog-move",
                            "ArchiveProgressDlg-compress",
                            "ArchiveProgressDlg-extract",
                            "CompressDialog",
                            "ExtractDialog",
                            "PasswordDialog",
                            "NewFolderDialog",
                            "AboutDialog",
                            "DeleteProgressDialog",
                            "DeleteQuestion",
                            "InvalidNameBox",
                            "SameFileBox",
                            "IntoItselfBox",
                            "SettingsDialog-page0",
                            "SettingsDialog-page1",
                            "extension-one",
                            "extension-two"}) {
        if (!tops.contains(QLatin1String(top)))
            faults << QStringLiteral("not walked: ") + QLatin1String(top);
    }
    // The faults are printed one by one before the single check, so that one run shows the whole
    // list and not just the first.
    for (const QString &fault : qAsConst(faults))
        qWarning("%s", qPrintable(fault));
    QVERIFY2(faults.isEmpty(), "the faults are listed above");
}

int main(int argc, char *argv[])
{
    // Made before the two roles part, because the child shows real windows and needs a
    // QApplication as well.
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(languageVariable))
        return runWalk();
    TranslationWalkTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_translationwalk.moc"
