/*
 * Checks drags out of and drops into archive panels against real archives, built once in a
 * temporary folder together with one main window that the tests share. Some tests drive a
 * CArchiveDataModel directly: mimeData() starts a drag, then createData() or dropMimeData() plays
 * the drop target. Others send drag events to the panels of the window. Time comes from a test
 * clock that moves only when a test moves it, so the time limits for retries and for the drop
 * record are checked to the millisecond. Results are read from the job counter, the models'
 * signals, the files on disk and listings of the archives.
 */
#include "archivefixtures.h"
#include "carchivedatamodel.h"
#include "clock.h"
#include "filesystemmodel.h"
#include "filetree.h"
#include "filetreeview.h"
#include "inputstate.h"
#include "mainwindow.h"
#include "mimedata.h"
#include "modalanswerer.h"
#include "panelrows.h"
#include "passworddialogquestion.h"
#include "settings.h"

#include <QDesktopServices>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace archivefixtures;
using panelrows::rowNamed;
using panelrows::rowNames;

// Dragging entries out of archive panels and dropping files onto them: the promised files of the
// drag folder, their extraction when a drop target asks, the drop record between two models on one
// archive, the drops that an archive model takes, and drags between the real window's panels.
namespace {

// The program's own drag data, owned by the test: offscreen no drag ever takes it over.
std::unique_ptr<QMimeData> dragOf(CArchiveDataModel &model, const QModelIndexList &indexes)
{
    // This call also starts the drag in the model. The drag folder, the promised URLs and the
    // pending state that the tests read afterwards come from it, so it has to run before
    // draggedUrls() and dragFolderPath().
    return std::unique_ptr<QMimeData>(model.mimeData(indexes));
}

// Keeps the order of the URLs, which lets dataRequests() match promised file i with dragged row i.
QStringList localFiles(const QList<QUrl> &urls)
{
    QStringList files;
    for (const QUrl &url : urls)
        files << url.toLocalFile();
    return files;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot with a _data twin runs
// once per row of that table, with init() before and cleanup() after each row, so rows share only
// the fixture folder, the window and the running clock.
class ArchiveDragDropTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void promisedUrls_data();
    void promisedUrls();
    void dragFolder();
    void dataRequests_data();
    void dataRequests();
    void encryptedDrags_data();
    void encryptedDrags();
    void sameArchive_data();
    void sameArchive();
    void removeDragFolder_data();
    void removeDragFolder();
    void dropIn_data();
    void dropIn();
    void archiveToFolderPanel_data();
    void archiveToFolderPanel();
    void failedExtractionDropsNothing();
    void folderToArchivePanel_data();
    void folderToArchivePanel();
    void archiveToArchivePanel();
    void dropWhileListing();

private:
    // One window serves the whole run, so a panel still shows what the previous test left in it. A
    // test therefore sets the path of each panel it uses.
    static MainWindow *window() { return MainWindow::instance(); }
    // The argument has to be a relative path: QTemporaryDir::filePath() returns an empty string
    // for an absolute one.
    QString t(const QString &relative = QString()) const { return fixture.filePath(relative); }
    QString copyOf(const QString &name, const QString &copyName);
    // Enter, a move with the left button held, then the drop, on a point of a panel's viewport.
    static bool dropOnView(FileTreeView *view, const QPoint &point, QMimeData *data, bool withControl);
    static QPoint emptyArea(FileTreeView *view);
    // Leaves the progress dialogs alone, and answers the error boxes of failed jobs.
    void countJobs(ModalAnswerer &answerer);
    void showInPanel(int panel, const QString &path);

    // Declared before the other members and so destroyed after them; its destructor deletes the
    // folder with everything the tests wrote there.
    QTemporaryDir fixture;
    // The test clock; every test starts 10 s after the one before, past every time window.
    qint64 now = 1700000000000;
    // Replaced in init() and dropped in cleanup(), so count() covers the jobs of the current row
    // alone.
    std::unique_ptr<JobCounter> jobCounter;
    // Paths of the two archives built in initTestCase(). Later tests rely on their contents, so a
    // test that really adds entries works on a copyOf() or on an archive it builds itself.
    QString names;
    QString same;
};

void ArchiveDragDropTest::initTestCase()
{
    // Fixes the locale, so that formatted text does not depend on the machine that runs the test.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    writeDefaultSettings();
    // Otherwise the closing of the last visible window could quit the application in the middle of
    // a test.
    QApplication::setQuitOnLastWindowClosed(false);
    // Makes password questions appear as dialogs, which encryptedDrags() answers by the name
    // PasswordDialog. cleanupTestCase() takes the handler out again.
    PasswordDialogQuestion::install();
    QVERIFY(fixture.isValid());

    // names.7z: a.txt, x:y/c:d.txt, docs/a.txt, docs/sub/b.txt, docs/y, Docs/x.
    for (const char *file : {"a.txt", "x:y/c:d.txt", "docs/a.txt", "docs/sub/b.txt", "docs/y", "Docs/x"})
        filetree::writeFile(t(QStringLiteral("names/") + QLatin1String(file)),
                            QByteArray("bytes of ") + file + QByteArray(300, '.'));
    names = t("names.7z");
    QVERIFY(sevenZip(names, t("names")));
    // same.7z: docs/a.txt, docs/sub/b.txt, docs2/x/f.
    for (const char *file : {"docs/a.txt", "docs/sub/b.txt", "docs2/x/f"})
        filetree::writeFile(t(QStringLiteral("same/") + QLatin1String(file)), file);
    same = t("same.7z");
    QVERIFY(sevenZip(same, t("same")));
    // Files to drop.
    for (const char *file : {"in/f1.txt", "in/f2.txt", "in/pics/p.png"})
        filetree::writeFile(t(QLatin1String(file)), QByteArray("dropped ") + file);
    QVERIFY(QDir().mkpath(t("target")));

    // Comes last because the window opens on the target folder, which must exist by then. The drop
    // tests need it exposed, as they take their points from the laid out viewports.
    QVERIFY(MainWindow::instance()->init(t("target")));
    QVERIFY(QTest::qWaitForWindowExposed(window()));
}

void ArchiveDragDropTest::cleanupTestCase()
{
    // Qt Test calls this slot even after a failed initTestCase(), which may have returned before
    // the window was made; then there is nothing to delete.
    if (MainWindow::exists())
        delete MainWindow::instance();
    PasswordQuestion::install(nullptr);
    // The installed clock is a lambda that reads a member of this object, so it must not stay
    // installed once the object is gone.
    setClockMs({});
}

void ArchiveDragDropTest::init()
{
    now += 10000;
    setClockMs([this] { return now; });
    // The record belongs to the class, not to one model, so it outlives the models of the previous
    // row and has to be cleared by hand.
    CArchiveDataModel::resetDropRecord();
    jobCounter = std::make_unique<JobCounter>();
    // A press seen earlier would hold back the first data request.
    isLeftButtonPressed();
    window()->setCurrentPanel(0);
}

void ArchiveDragDropTest::cleanup()
{
    jobCounter.reset();
    // A failed check in sameArchive() returns before that test clears the flag itself, and the
    // flag would then leak into the next row.
    clearInternalDropActive();
    // sameArchive() installs a clock that refers to its own local variables. They are gone by now,
    // so the clock based on the member is put back before anything else asks for the time.
    setClockMs([this] { return now; });
}

QString ArchiveDragDropTest::copyOf(const QString &name, const QString &copyName)
{
    return freshCopy(name, t(QStringLiteral("copies/") + copyName));
}

// sendEvent() runs the handlers before it returns, so callers can check the outcome straight after
// the drop. Qt creates a drop event as ignored; the result is true only if the view accepted it.
bool ArchiveDragDropTest::dropOnView(FileTreeView *view, const QPoint &point, QMimeData *data,
                                     bool withControl)
{
    // Both actions are offered each time, so what varies between callers is only whether Ctrl is
    // held, and the receiving side has to settle on copy or move.
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    const Qt::KeyboardModifiers keys = withControl ? Qt::ControlModifier : Qt::NoModifier;
    QDragEnterEvent enter(point, offered, data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(view->viewport(), &enter);
    QDragMoveEvent over(point, offered, data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(view->viewport(), &over);
    QDropEvent drop(point, offered, data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(view->viewport(), &drop);
    return drop.isAccepted();
}

QPoint ArchiveDragDropTest::emptyArea(FileTreeView *view)
{
    // Half the width and 10 pixels above the lower edge. This is empty only while the rows do not
    // fill the viewport, which holds for the handful of entries in the fixture folders.
    return QPoint(view->viewport()->width() / 2, view->viewport()->height() - 10);
}

void ArchiveDragDropTest::countJobs(ModalAnswerer &answerer)
{
    // Nothing is counted here; jobCounter does that. These rules keep a job's modal dialogs from
    // holding up the test: the progress dialog closes by itself, and an error box gets its OK
    // clicked.
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    answerer.ignore(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("OK")));
}

void ArchiveDragDropTest::showInPanel(int panel, const QString &path)
{
    // The path may go on inside the archive: names.7z/docs shows the folder docs of names.7z. A
    // failure here marks the running test as failed but returns from this helper only.
    window()->setPanelPath(path, panel, true);
    QVERIFY(window()->showsArchive(panel));
}

void ArchiveDragDropTest::promisedUrls_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("row");
    // Relative to the drag folder; empty for no URL.
    QTest::addColumn<QString>("url");
    // The colon is replaced in every part of the path: x:y/c:d.txt is promised as x_y/c_d.txt,
    // while the row in the model keeps its stored name.
    QTest::newRow("colons") << "names"
                            << "x:y"
                            << "c:d.txt"
                            << "x_y/c_d.txt";
    QTest::newRow("at the root") << "names"
                                 << ""
                                 << "a.txt"
                                 << "a.txt";
    // A dragged folder promises a single URL, that of the folder itself, and none for the entries
    // below it.
    QTest::newRow("a folder row") << "names"
                                  << "docs"
                                  << "sub"
                                  << "docs/sub";
    // The listing merges docs and Docs into one folder, so y shows up inside Docs although it is
    // stored as docs/y. The URL follows the stored path, not the spelling under which the folder
    // was opened.
    QTest::newRow("shown inside Docs") << "names"
                                       << "Docs"
                                       << "y"
                                       << "docs/y";
    // The entry ../../evil.txt appears at the root as a row named "..". No URL is promised for it,
    // because its path would lead out of the drag folder.
    QTest::newRow("parent parts") << "evil"
                                  << ""
                                  << ".."
                                  << "";
}

void ArchiveDragDropTest::promisedUrls()
{
    QFETCH(QString, archive);
    QFETCH(QString, folder);
    QFETCH(QString, row);
    QFETCH(QString, url);
    QString path = names;
    if (archive == QLatin1String("evil")) {
        path = t("evil.zip");
        QVERIFY(pythonZip(path, {{"../../evil.txt", "evil", 0, 3}, {"good.txt", "good", 0, 3}}));
    }
    CArchiveDataModel model(window());
    QVERIFY(model.openArchive(path, folder));
    const QModelIndex index = rowNamed(&model, row);
    QVERIFY2(index.isValid(), qPrintable(row));
    // Passes two cells of one row, as a view that selects whole rows does. The row must still
    // yield one URL, not one per column.
    const auto data = dragOf(model, {index, index.siblingAtColumn(1)});
    QVERIFY(data);
    QVERIFY(model.isDragPending());
    const QString drag = model.dragFolderPath();
    const QList<QUrl> urls = model.draggedUrls();
    // A drag without any usable entry still returns data and counts as pending, as checked above;
    // it just promises no files.
    if (url.isEmpty()) {
        QVERIFY(urls.isEmpty());
    } else {
        QCOMPARE(urls, QList<QUrl>{QUrl::fromLocalFile(drag + QLatin1Char('/') + url)});
        QCOMPARE(data->urls(), urls);
    }
    // Drag folders are made in the system's temporary folder, outside the fixture, so removing the
    // fixture would leave them behind.
    model.removeDragTempDir();
}

void ArchiveDragDropTest::dragFolder()
{
    CArchiveDataModel model(window());
    QVERIFY(model.openArchive(names, QString()));
    const auto first = dragOf(model, {rowNamed(&model, QStringLiteral("a.txt"))});
    const QString folder = model.dragFolderPath();
    const QFileInfo info(folder);
    QVERIFY(info.isDir());
    QCOMPARE(info.absolutePath(), QDir::tempPath());
    // The number in the name is the clock in whole seconds: at 1700000060000 ms it is 1700000060,
    // followed by six random letters or digits. The anchors make the pattern cover the whole name,
    // so nothing may follow the six.
    QVERIFY2(QRegularExpression(QStringLiteral("\\ATomlivar_%1_[A-Za-z0-9]{6}\\z").arg(now / 1000))
                 .match(info.fileName())
                 .hasMatch(),
             qPrintable(info.fileName()));
    struct stat status;
    // lstat() looks at the path itself and would not follow a link, so type, mode and owner are
    // those of the folder. The mask 07777 includes the set-ID and sticky bits, so the comparison
    // also proves that none of them is set.
    QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &status), 0);
    QCOMPARE(int(status.st_mode & 07777), 0700);
    QCOMPARE(status.st_uid, ::getuid());

    // A second drag in the same second gets a folder of its own; the first, never filled, goes.
    const auto second = dragOf(model, {rowNamed(&model, QStringLiteral("docs"))});
    QVERIFY(model.dragFolderPath() != folder);
    QVERIFY(QFileInfo(model.dragFolderPath()).isDir());
    QVERIFY(!QFileInfo::exists(folder));
    model.removeDragTempDir();
    QCOMPARE(model.dragFolderPath(), QString());
}

void ArchiveDragDropTest::dataRequests_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("rows");
    // Each step: "+ms type" asks at that time after the drag for a type, "change" rewrites the first
    // promised file.
    QTest::addColumn<QStringList>("steps");
    // Per request: a job ran.
    QTest::addColumn<QList<bool>>("jobs");
    // The promised files at the end: "extracted", "changed" or "empty" (the folder is there, empty).
    QTest::addColumn<QString>("files");

    const QString rar = QStringLiteral(TOMLIVAR_FIXTURES_DIR "/rar/rar5-compressed.rar");
    QTest::newRow("first request extracts")
        << "names"
        << "docs" << QStringList{"a.txt", "sub"} << QStringList{"+0 text/uri-list"} << QList<bool>{true}
        << "extracted";
    // The rewrite between the two requests shows more than the job counter could: had the second
    // request extracted again, it would have replaced the changed bytes with those from the
    // archive.
    QTest::newRow("a second request runs no job")
        << "names"
        << "docs" << QStringList{"a.txt"} << QStringList{"+0 text/uri-list", "change", "+10 text/uri-list"}
        << QList<bool>{true, false} << "changed";
    // Only a request for the URL list triggers the extraction. A target that merely looks at the
    // text leaves the drag folder empty and both recorded times at 0.
    QTest::newRow("text/plain extracts nothing")
        << "names"
        << "" << QStringList{"a.txt"} << QStringList{"+0 text/plain"} << QList<bool>{false} << "empty";
    QTest::newRow("compressed RAR entry fails, and is not retried at once")
        << rar << "" << QStringList{"test.bin"} << QStringList{"+0 text/uri-list", "+499 text/uri-list"}
        << QList<bool>{true, false} << "empty";
    // The pause after a failure ends at exactly 500 ms: a request at +499 runs no job, one at +500
    // does. Together the two rows pin down the limit from both sides.
    QTest::newRow("and is tried again after 500 ms")
        << rar << "" << QStringList{"test.bin"} << QStringList{"+0 text/uri-list", "+500 text/uri-list"}
        << QList<bool>{true, true} << "empty";
}

void ArchiveDragDropTest::dataRequests()
{
    QFETCH(QString, archive);
    QFETCH(QString, folder);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, steps);
    QFETCH(QList<bool>, jobs);
    QFETCH(QString, files);
    const QString path = archive == QLatin1String("names") ? names : archive;
    // In this table the archives other than names.7z are the ones whose extraction fails, so the
    // path also tells which failure time to expect.
    const bool failing = archive != QLatin1String("names");
    CArchiveDataModel model(window());
    QVERIFY(model.openArchive(path, folder));
    QModelIndexList indexes;
    for (const QString &row : rows)
        indexes << rowNamed(&model, row);
    const auto data = dragOf(model, indexes);
    // Taken before the first request: the URLs are known as soon as the drag starts, while the
    // files behind them appear only with the extraction.
    const QStringList promised = localFiles(model.draggedUrls());
    QCOMPARE(promised.size(), rows.size());

    ModalAnswerer answerer;
    countJobs(answerer);
    QList<bool> ran;
    qint64 lastRequestAt = -1;
    // The offsets of the steps count from the drag, not from the step before: "+0" and then "+499"
    // are 499 ms apart.
    const qint64 dragTime = now;
    for (const QString &step : steps) {
        if (step == QLatin1String("change")) {
            filetree::writeFile(promised.first(), "changed by the test");
            continue;
        }
        // For "+499 text/uri-list" the first section is "+499", which toLongLong() reads as 499,
        // plus sign included. The second section is the type to ask for.
        const qint64 at = dragTime + step.section(QLatin1Char(' '), 0, 0).toLongLong();
        now = at;
        const int before = jobCounter->count();
        model.createData(step.section(QLatin1Char(' '), 1));
        ran << (jobCounter->count() > before);
        if (ran.last())
            lastRequestAt = at;
        // Any request ends the pending state, also one for text/plain and one whose extraction
        // fails.
        QVERIFY(!model.isDragPending());
    }
    QCOMPARE(ran, jobs);
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QVERIFY(QFileInfo(model.dragFolderPath()).isDir());
    // Looks below the folder instead of at the promised files alone, so a partial or temporary
    // file left by a failed extraction would be noticed too.
    if (files == QLatin1String("empty")) {
        QCOMPARE(filetree::entriesBelow(model.dragFolderPath()), QStringList());
    } else {
        for (int i = 0; i < promised.size(); ++i) {
            // Rebuilds the path inside the archive: folder docs and row a.txt give docs/a.txt. At
            // the root it is the bare name, without a leading slash.
            const QString entry = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + rows.at(i);
            if (QFileInfo(promised.at(i)).isDir()) {
                QCOMPARE(programrun::readFile(promised.at(i) + QStringLiteral("/b.txt")),
                         bytesBy7z(path, entry + QStringLiteral("/b.txt")));
            } else if (files == QLatin1String("changed") && i == 0) {
                QCOMPARE(programrun::readFile(promised.at(i)), QByteArray("changed by the test"));
            } else {
                QCOMPARE(programrun::readFile(promised.at(i)), bytesBy7z(path, entry));
            }
        }
    }
    // The times of the attempts; a request that ran nothing leaves them.
    QCOMPARE(model.lastCreateDataTime(), lastRequestAt < 0 ? qint64(0) : lastRequestAt);
    // A failed attempt sets both times. In the +499 row they stay at the time of the drag, since
    // the second request ran nothing; in the +500 row both move to 500 ms after it. Successful
    // extractions leave the failure time at 0.
    QCOMPARE(model.lastFailedExtractTime(), failing && lastRequestAt >= 0 ? lastRequestAt : qint64(0));
    model.removeDragTempDir();
}

void ArchiveDragDropTest::encryptedDrags_data()
{
    QTest::addColumn<QString>("switches");
    // The answers to the password questions while listing, then inside the drop.
    QTest::addColumn<QStringList>("listing");
    QTest::addColumn<QStringList>("inDrop");
    QTest::addColumn<bool>("extracted");
    // With encrypted headers even the names are unreadable without the password, so the question
    // comes while listing. The extraction then reuses the cached answer and must not ask again.
    QTest::newRow("encrypted headers: the cache answers")
        << "-mhe=on" << QStringList{"secret"} << QStringList{} << true;
    // Without that switch only the contents are encrypted: the listing opens unasked, and the
    // first question comes up while the drop target waits for its data.
    QTest::newRow("encrypted data: asked once") << "" << QStringList{} << QStringList{"secret"} << true;
    QTest::newRow("encrypted data: cancelled") << "" << QStringList{} << QStringList{""} << false;
}

void ArchiveDragDropTest::encryptedDrags()
{
    QFETCH(QString, switches);
    QFETCH(QStringList, listing);
    QFETCH(QStringList, inDrop);
    QFETCH(bool, extracted);
    // A new archive each time: the password cache knows nothing of it.
    const QString archive = t(QStringLiteral("secret-%1.7z").arg(QTest::currentDataTag()).replace(' ', '_'));
    QStringList arguments{QStringLiteral("-psecret")};
    if (!switches.isEmpty())
        arguments << switches;
    QVERIFY(sevenZip(archive, t("names/docs"), arguments));

    ModalAnswerer answerer;
    for (const QString &answer : listing)
        answerer.expect(QStringLiteral("PasswordDialog"), ModalAnswerer::answerPassword(answer));
    CArchiveDataModel model(window());
    QVERIFY(model.openArchive(archive, QString()));
    // The answers meant for the listing must be used up here. One left over would answer a
    // question inside the drop and hide that the listing never asked.
    QCOMPARE(answerer.pendingSteps(), 0);
    const auto data = dragOf(model, {rowNamed(&model, QStringLiteral("a.txt"))});
    const QString promised = localFiles(model.draggedUrls()).value(0);

    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    answerer.ignore(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("OK")));
    for (const QString &answer : inDrop)
        answerer.expect(QStringLiteral("PasswordDialog"), ModalAnswerer::answerPassword(answer));
    model.createData(QStringLiteral("text/uri-list"));
    QCOMPARE(answerer.pendingSteps(), 0);
    // No pending answers means that the expected questions were asked; this count shows that there
    // were no others. It filters by name because seen() also holds the progress dialogs and
    // message boxes.
    int questions = 0;
    for (const ModalAnswerer::Seen &seen : answerer.seen())
        questions += seen.name == QLatin1String("PasswordDialog");
    QCOMPARE(questions, listing.size() + inDrop.size());
    QCOMPARE(QFileInfo(promised).isFile(), extracted);
    if (extracted)
        QCOMPARE(programrun::readFile(promised), programrun::readFile(t("names/docs/a.txt")));
    // A cancelled question counts as a failed extraction, with the same recorded time as an entry
    // that cannot be unpacked.
    QCOMPARE(model.lastFailedExtractTime(), extracted ? qint64(0) : now);
    model.removeDragTempDir();
}

void ArchiveDragDropTest::sameArchive_data()
{
    QTest::addColumn<QString>("sourceFolder");
    QTest::addColumn<QString>("dragged");
    // The drop target: the other model's folder, and a folder row of it or "" for its empty area.
    QTest::addColumn<QString>("targetFolder");
    QTest::addColumn<QString>("targetRow");
    QTest::addColumn<qint64>("recordAge");
    QTest::addColumn<bool>("extraction");
    QTest::addColumn<QStringList>("files");
    // The file already lies where it is dropped, so nothing is extracted. The drop still succeeds
    // and emits its signal, with an empty list of files.
    QTest::newRow("a file onto its own folder") << "docs"
                                                << "a.txt"
                                                << "docs"
                                                << "" << qint64(0) << false << QStringList{};
    // Putting docs into docs/sub would place a folder inside itself, so this drop hands over no
    // files either.
    QTest::newRow("a folder into its own subfolder") << ""
                                                     << "docs"
                                                     << "docs"
                                                     << "sub" << qint64(0) << false << QStringList{};
    // The target docs2/x begins with the letters of docs but does not lie below it. A plain prefix
    // test would mistake it for the row above; here the extraction has to run and the folder docs
    // is handed over.
    QTest::newRow("a folder into a folder whose name starts alike")
        << ""
        << "docs"
        << "docs2"
        << "x" << qint64(0) << true << QStringList{"docs"};
    // The same drop as in the first row, but the data is requested 600 ms after the record was
    // made. The record is too old by then, so the file is extracted and passed on as for any other
    // target.
    QTest::newRow("a record 600 ms old") << "docs"
                                         << "a.txt"
                                         << "docs"
                                         << "" << qint64(600) << true << QStringList{"docs/a.txt"};
}

void ArchiveDragDropTest::sameArchive()
{
    QFETCH(QString, sourceFolder);
    QFETCH(QString, dragged);
    QFETCH(QString, targetFolder);
    QFETCH(QString, targetRow);
    QFETCH(qint64, recordAge);
    QFETCH(bool, extraction);
    QFETCH(QStringList, files);
    CArchiveDataModel source(window());
    CArchiveDataModel target(window());
    QVERIFY(source.openArchive(same, sourceFolder));
    QVERIFY(target.openArchive(same, targetFolder));
    const auto data = dragOf(source, {rowNamed(&source, dragged)});
    const QString drag = source.dragFolderPath();
    QSignalSpy adds(&target, &CArchiveDataModel::addToArchive);
    ModalAnswerer answerer;
    countJobs(answerer);

    // The drop records at its first look at the clock; the data request comes recordAge later.
    int reads = 0;
    const qint64 start = now;
    // Installed only after the drag has started, because making the drag folder reads the clock
    // for its name and would use up the first reading. With recordAge 600 the first look gives
    // start, and every later one start + 600.
    setClockMs([&reads, recordAge, start] { return reads++ == 0 ? start : start + recordAge; });
    setInternalDropActive();
    const QModelIndex parent = targetRow.isEmpty() ? QModelIndex() : rowNamed(&target, targetRow);
    // Row and column -1 stand for a drop on the parent itself; an invalid parent means the folder
    // the model shows. The data is the source model's own object, so reading its URLs sends the
    // request back to the source.
    QVERIFY(target.dropMimeData(data.get(), Qt::CopyAction, -1, -1, parent));
    clearInternalDropActive();

    QCOMPARE(jobCounter->count() > 0, extraction);
    // One signal is expected in every row, also where no file is handed over, so the receiver has
    // to cope with an empty list.
    QCOMPARE(adds.count(), 1);
    QCOMPARE(adds.first().at(0).toString(), same);
    QCOMPARE(adds.first().at(1).toString(),
             targetRow.isEmpty() ? targetFolder : targetFolder + '/' + targetRow);
    QStringList expected;
    for (const QString &file : files)
        expected << drag + QLatin1Char('/') + file;
    QCOMPARE(adds.first().at(2).toStringList(), expected);
    source.removeDragTempDir();
}

void ArchiveDragDropTest::removeDragFolder_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("folderStays");
    QTest::newRow("a folder of its own") << "" << false;
    // The path now leads to a folder the drag did not make. Neither the link nor anything behind
    // it may be removed.
    QTest::newRow("replaced by a link") << "link" << true;
    QTest::newRow("owned by nobody") << "chown" << true;
}

void ArchiveDragDropTest::removeDragFolder()
{
    QFETCH(QString, change);
    QFETCH(bool, folderStays);
    if (change == QLatin1String("chown") && ::getuid() != 0)
        QSKIP("only root can give a folder to another user");
    CArchiveDataModel model(window());
    QVERIFY(model.openArchive(names, QString()));
    const auto data = dragOf(model, {rowNamed(&model, QStringLiteral("a.txt"))});
    const QString folder = model.dragFolderPath();
    ModalAnswerer answerer;
    countJobs(answerer);
    model.createData(QStringLiteral("text/uri-list"));
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/a.txt")));

    const QString other = t(QStringLiteral("other-%1").arg(change));
    filetree::writeFile(other + QStringLiteral("/keep.txt"), "someone else's");
    if (change == QLatin1String("link")) {
        // The real folder has to go first, as a link cannot be created under a name that is taken.
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QFile::link(other, folder));
    } else if (change == QLatin1String("chown")) {
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    }
    model.removeDragTempDir();
    // The model forgets the path even when it leaves the folder in place, so a later drag starts
    // with a new one.
    QCOMPARE(model.dragFolderPath(), QString());
    // exists() follows links and is false for a dangling one, so the link itself is asked for
    // separately; otherwise a link left behind could pass as removed.
    QCOMPARE(QFileInfo::exists(folder) || QFileInfo(folder).isSymLink(), folderStays);
    QVERIFY(QFileInfo::exists(other + QStringLiteral("/keep.txt")));
    if (change == QLatin1String("chown"))
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/a.txt")));
    if (folderStays) {
        // Clears what the model left. The order matters: remove() deletes a link without touching
        // its target, and after that removeRecursively() finds nothing. The other way round it
        // would empty the folder behind the link. For a real folder, remove() fails and the second
        // call does the work.
        QFile::remove(folder);
        QDir(folder).removeRecursively();
    }
}

void ArchiveDragDropTest::dropIn_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("folder");
    // "own drag" first drags a row of the model itself; the parent is a row's name or "".
    QTest::addColumn<bool>("ownDrag");
    QTest::addColumn<QString>("parentRow");
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<bool>("result");
    // "archive|folder|files|remove", or "" for no signal.
    QTest::addColumn<QString>("signal");

    const QStringList two{"in/f1.txt", "in/f2.txt"};
    // A drag that comes back to the model that started it is refused before any data is asked for,
    // on a file row as well as on the empty area of the next row.
    QTest::newRow("own drag, onto a file row")
        << "names"
        << "docs" << true << "a.txt" << int(Qt::MoveAction) << QStringList{} << false << "";
    QTest::newRow("own drag, onto the empty area")
        << "names"
        << "docs" << true << "" << int(Qt::MoveAction) << QStringList{} << false << "";
    // Nothing creates the folder absent, so neither x.gz nor x.7z.001 exists. Their refusal can
    // depend on the path alone, not on what the archive contains.
    QTest::newRow("gz") << "x.gz"
                        << "" << false << "" << int(Qt::CopyAction) << two << false << "";
    QTest::newRow("rar") << "<rar>"
                         << "" << false << "" << int(Qt::CopyAction) << two << false << "";
    QTest::newRow("7z volume") << "x.7z.001"
                               << "" << false << "" << int(Qt::CopyAction) << two << false << "";
    // initTestCase() writes f1.txt and f2.txt but no f3.txt. Of the three URLs, the one without a
    // file is dropped silently and the other two are passed on.
    QTest::newRow("copy onto the empty area")
        << "names"
        << "docs" << false << "" << int(Qt::CopyAction) << QStringList{"in/f1.txt", "in/f2.txt", "in/f3.txt"}
        << true << "names|docs|in/f1.txt,in/f2.txt|false";
    // The last field of the signal tells the receiver whether to remove the dropped files
    // afterwards: true for a move, false for a copy.
    QTest::newRow("move onto a folder row") << "names"
                                            << "" << false << "docs" << int(Qt::MoveAction) << two << true
                                            << "names|docs|in/f1.txt,in/f2.txt|true";
    QTest::newRow("onto a folder row inside a folder")
        << "names"
        << "docs" << false << "sub" << int(Qt::CopyAction) << two << true
        << "names|docs/sub|in/f1.txt,in/f2.txt|false";
    // A link action reports success without adding anything, unlike the refused drops, which
    // return false.
    QTest::newRow("link") << "names"
                          << "" << false << "" << int(Qt::LinkAction) << QStringList{"in/f1.txt"} << true
                          << "";
    QTest::newRow("no URL") << "names"
                            << "" << false << "" << int(Qt::CopyAction) << QStringList{} << false << "";
}

void ArchiveDragDropTest::dropIn()
{
    QFETCH(QString, archive);
    QFETCH(QString, folder);
    QFETCH(bool, ownDrag);
    QFETCH(QString, parentRow);
    QFETCH(int, action);
    QFETCH(QStringList, urls);
    QFETCH(bool, result);
    QFETCH(QString, signal);
    QString path = names;
    if (archive == QLatin1String("<rar>"))
        path = QStringLiteral(TOMLIVAR_FIXTURES_DIR "/rar/rar4-stored.rar");
    else if (archive != QLatin1String("names"))
        path = t(QStringLiteral("absent/") + archive);

    CArchiveDataModel model(window());
    // The result goes unchecked on purpose of the table: the gz and volume rows name archives that
    // do not exist, and the model must still answer the drop.
    model.openArchive(path, folder);
    QSignalSpy adds(&model, &CArchiveDataModel::addToArchive);
    std::unique_ptr<QMimeData> data;
    if (ownDrag) {
        data = dragOf(model, {rowNamed(&model, QStringLiteral("a.txt"))});
        QVERIFY(model.isDragPending());
    } else {
        data = std::make_unique<QMimeData>();
        QList<QUrl> list;
        for (const QString &url : urls)
            list << QUrl::fromLocalFile(t(url));
        data->setUrls(list);
    }
    const QModelIndex parent = parentRow.isEmpty() ? QModelIndex() : rowNamed(&model, parentRow);
    QVERIFY(parentRow.isEmpty() || parent.isValid());
    QCOMPARE(model.dropMimeData(data.get(), Qt::DropAction(action), -1, -1, parent), result);
    // A drop ends the pending state whether it was accepted or refused, so a refused own drag does
    // not go on blocking the model.
    QVERIFY(!model.isDragPending());
    if (signal.isEmpty()) {
        QCOMPARE(adds.count(), 0);
    } else {
        const QStringList parts = signal.split(QLatin1Char('|'));
        QCOMPARE(adds.count(), 1);
        QCOMPARE(adds.first().at(0).toString(), path);
        QCOMPARE(adds.first().at(1).toString(), parts.at(1));
        QStringList expected;
        for (const QString &file : parts.at(2).split(QLatin1Char(',')))
            expected << t(file);
        QCOMPARE(adds.first().at(2).toStringList(), expected);
        QCOMPARE(adds.first().at(3).toBool(), parts.at(3) == QLatin1String("true"));
    }
    model.removeDragTempDir();
}

void ArchiveDragDropTest::archiveToFolderPanel_data()
{
    QTest::addColumn<bool>("withControl");
    QTest::newRow("plain drop") << false;
    QTest::newRow("Ctrl drop") << true;
}

void ArchiveDragDropTest::archiveToFolderPanel()
{
    QFETCH(bool, withControl);
    // Each row gets a destination of its own; otherwise the Ctrl row would meet the files of the
    // plain one and run into questions about overwriting.
    const QString destination = t(QStringLiteral("target/%1").arg(withControl ? "ctrl" : "plain"));
    QVERIFY(QDir().mkpath(destination));
    showInPanel(0, names + QStringLiteral("/docs"));
    window()->goToPath(destination, 1);
    CArchiveDataModel *model = window()->archiveModel(0);
    FileTreeView *source = window()->view(0);
    // Selects whole rows, so selectedIndexes() returns a cell per column. The check for two
    // promised files shows that these collapse to one URL per entry.
    source->selectionModel()->select(rowNamed(model, QStringLiteral("a.txt")),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    source->selectionModel()->select(rowNamed(model, QStringLiteral("sub")),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const auto data = dragOf(*model, source->selectionModel()->selectedIndexes());
    const QStringList promised = localFiles(model->draggedUrls());
    QCOMPARE(promised.size(), 2);
    const QString drag = model->dragFolderPath();

    QSignalSpy copies(window()->fileModel(1), &FileSystemModel::copyFiles);
    QSignalSpy moves(window()->fileModel(1), &FileSystemModel::moveFiles);
    ModalAnswerer answerer;
    countJobs(answerer);
    answerer.ignore(QStringLiteral("CopyProgressDialog"));
    QVERIFY(dropOnView(window()->view(1), emptyArea(window()->view(1)), data.get(), withControl));
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    // A copy shortly after the extraction becomes a move out of the drag folder.
    QCOMPARE(copies.count(), 0);
    QCOMPARE(moves.count(), 1);
    QStringList moved = moves.first().at(0).toStringList();
    QStringList expected = promised;
    // Both lists are sorted because the order in which the files are handed over is not part of
    // what this test fixes.
    moved.sort();
    expected.sort();
    QCOMPARE(moved, expected);
    QCOMPARE(moves.first().at(1).toString(), destination);
    // The window moves the extracted entries out of the drag folder, which then goes.
    QCOMPARE(programrun::readFile(destination + QStringLiteral("/a.txt")),
             programrun::readFile(t("names/docs/a.txt")));
    QCOMPARE(programrun::readFile(destination + QStringLiteral("/sub/b.txt")),
             programrun::readFile(t("names/docs/sub/b.txt")));
    // Once the entries have moved to the destination the folder has no further use, so the window
    // has it removed, and the model must no longer report a path to it.
    QCOMPARE(model->dragFolderPath(), QString());
    QVERIFY(!QFileInfo::exists(drag));
    QCOMPARE(window()->lastDragExtractTime(), now);
    model->removeDragTempDir();
}

void ArchiveDragDropTest::failedExtractionDropsNothing()
{
    showInPanel(0, QStringLiteral(TOMLIVAR_FIXTURES_DIR "/rar/rar5-compressed.rar"));
    window()->goToPath(t("target"), 1);
    CArchiveDataModel *model = window()->archiveModel(0);
    const auto data = dragOf(*model, {rowNamed(model, QStringLiteral("test.bin"))});
    QSignalSpy copies(window()->fileModel(1), &FileSystemModel::copyFiles);
    QSignalSpy moves(window()->fileModel(1), &FileSystemModel::moveFiles);
    ModalAnswerer answerer;
    countJobs(answerer);
    // The drop must come back as not accepted: with the extraction failed, the promised URL points
    // to no file and the folder panel has nothing to copy.
    QVERIFY(!dropOnView(window()->view(1), emptyArea(window()->view(1)), data.get(), true));
    // Entering, moving and dropping may all ask for the data, yet a failure must lead to one
    // attempt only. The clock stands still, so the retry pause holds throughout.
    QCOMPARE(jobCounter->count(), 1);
    QCOMPARE(copies.count(), 0);
    QCOMPARE(moves.count(), 0);
    QCOMPARE(window()->lastFailedDragExtractTime(), now);
    model->removeDragTempDir();
}

void ArchiveDragDropTest::folderToArchivePanel_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("targetRow");
    QTest::addColumn<QStringList>("added");
    QTest::newRow("7z, empty area") << "7z"
                                    << "" << QStringList{"docs/f1.txt", "docs/f2.txt"};
    QTest::newRow("7z, folder row") << "7z"
                                    << "sub" << QStringList{"docs/sub/f1.txt", "docs/sub/f2.txt"};
    QTest::newRow("qz, empty area") << "qz"
                                    << "" << QStringList{"docs/f1.txt", "docs/f2.txt"};
}

void ArchiveDragDropTest::folderToArchivePanel()
{
    QFETCH(QString, format);
    QFETCH(QString, targetRow);
    QFETCH(QStringList, added);
    QString archive;
    if (format == QLatin1String("qz")) {
        archive = t("copies/drop.qz");
        // Clears any earlier archive of that name, so the listing checked below can hold only what
        // this row packed and dropped.
        QFile::remove(archive);
        QVERIFY(qzArchive(archive, {t("same/docs")}, t("same")));
    } else {
        archive = copyOf(same, QStringLiteral("drop.7z"));
    }
    showInPanel(0, archive + QStringLiteral("/docs"));
    window()->goToPath(t("in"), 1);
    FileSystemModel *files = window()->fileModel(1);
    // The folder panel may fill its rows after goToPath() has returned, so this polls until the
    // file shows up instead of testing once.
    QTRY_VERIFY(files->index(t("in/f2.txt")).isValid());
    QModelIndexList dragged;
    for (const char *name : {"in/f1.txt", "in/f2.txt"})
        dragged << files->index(t(QLatin1String(name)));
    std::unique_ptr<QMimeData> data(files->mimeData(dragged));

    ModalAnswerer answerer;
    // Unlike countJobs(), this sets no rule for message boxes, since no job is meant to fail here.
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    const int jobsBefore = jobCounter->count();
    FileTreeView *view = window()->view(0);
    // visualRect() gives viewport coordinates, the same ones in which dropOnView() sends its
    // events. The centre of the row makes it a drop on the folder, not between two rows.
    const QPoint point =
        targetRow.isEmpty() ? emptyArea(view) : view->visualRect(rowNamed(view->model(), targetRow)).center();
    QVERIFY(dropOnView(view, point, data.get(), false));
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(jobCounter->count() - jobsBefore, 1);

    // 7z archives are listed by the 7z tool, independently of the program under test; qz archives
    // are listed by the program itself.
    const QStringList listed = format == QLatin1String("qz") ? listedByProgram(archive) : listedBy7z(archive);
    for (const QString &entry : added)
        QVERIFY2(listed.contains(entry), qPrintable(listed.join(' ')));
    // A move drop adds the files and leaves them.
    QVERIFY(QFileInfo::exists(t("in/f1.txt")) && QFileInfo::exists(t("in/f2.txt")));
    // Only a drop into the folder on show adds a row to the panel; files dropped on sub land one
    // level deeper. The reload may come after the drop has returned, hence the polling.
    if (targetRow.isEmpty())
        QTRY_VERIFY(rowNamed(view->model(), QStringLiteral("f1.txt")).isValid());
    // Files dragged from a folder panel already exist on disk, so neither archive model has any
    // reason to create a drag folder.
    for (int panel : {0, 1})
        QCOMPARE(window()->archiveModel(panel)->dragFolderPath(), QString());
}

void ArchiveDragDropTest::archiveToArchivePanel()
{
    // Both archives are copies: the second one is changed by the drop, and the first is checked
    // afterwards for having kept its entry.
    const QString first = copyOf(names, QStringLiteral("first.7z"));
    const QString second = copyOf(same, QStringLiteral("second.7z"));
    showInPanel(1, second + QStringLiteral("/docs2"));
    showInPanel(0, first + QStringLiteral("/docs"));
    CArchiveDataModel *model = window()->archiveModel(0);
    const auto data = dragOf(*model, {rowNamed(model, QStringLiteral("a.txt"))});
    const QString drag = model->dragFolderPath();
    QVERIFY(QFileInfo(drag).isDir());
    ModalAnswerer answerer;
    countJobs(answerer);
    QVERIFY(dropOnView(window()->view(1), emptyArea(window()->view(1)), data.get(), false));
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    // One job extracted, one added.
    QCOMPARE(jobCounter->count(), 2);
    QVERIFY(listedBy7z(second).contains(QStringLiteral("docs2/a.txt")));
    QCOMPARE(bytesBy7z(second, QStringLiteral("docs2/a.txt")), programrun::readFile(t("names/docs/a.txt")));
    QVERIFY(rowNamed(window()->view(1)->model(), QStringLiteral("a.txt")).isValid());
    // The first archive keeps its entry, and the drag folder is gone.
    QVERIFY(listedBy7z(first).contains(QStringLiteral("docs/a.txt")));
    // The second job reads the extracted file from the drag folder, so the folder may go only
    // after the adding is done, not right after the extraction.
    QVERIFY(!QFileInfo::exists(drag));
    QCOMPARE(model->dragFolderPath(), QString());
}

void ArchiveDragDropTest::dropWhileListing()
{
    // A drop served by the event loop while the model builds the rows of another folder lands in the
    // folder still shown; the reload after the job waits for the build to end.
    const QString archive = copyOf(same, QStringLiteral("busy.7z"));
    showInPanel(0, archive);
    CArchiveDataModel *model = window()->archiveModel(0);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(t("in/f1.txt"))});
    ModalAnswerer answerer;
    countJobs(answerer);
    bool dropped = false;
    // A timer of 0 ms fires only when an event loop runs. None runs between here and
    // setCurrentFolder(), so the drop is served from inside that call, while it builds the rows of
    // docs.
    QTimer::singleShot(0, model,
                       [&] { dropped = model->dropMimeData(&data, Qt::CopyAction, -1, -1, QModelIndex()); });
    model->setCurrentFolder(QStringLiteral("docs"));
    // Shows that the drop really happened during the build. Without this check the test could pass
    // over a setCurrentFolder() that never handles events.
    QVERIFY(dropped);
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QVERIFY(listedBy7z(archive).contains(QStringLiteral("f1.txt")));
    QCOMPARE(model->currentFolder(), QStringLiteral("docs"));
    // The file went to the root, so docs must list only its own entries, folder first. A row
    // f1.txt here would mean that the drop had followed the new folder. Going up afterwards shows
    // it at the root.
    QCOMPARE(rowNames(model), (QStringList{"sub", "a.txt"}));
    model->cdUp();
    QVERIFY(model->containsName(QStringLiteral("f1.txt")));
}

// Creates a QApplication before running the slots, which the widgets of the main window need. The
// included .moc file supplies the meta-object code, as the class with Q_OBJECT is declared in a
// source file.
QTEST_MAIN(ArchiveDragDropTest)
#include "tst_archivedragdrop.moc"
