/*
 * Checks a folder model and its sorting proxy against real entries in a temporary folder.
 * initTestCase builds one set of folders that the tests share; a test then creates its own model,
 * waits for the rows, and reads data or watches the signals by which the model asks for a copy,
 * move or rename. Drops go through a real view or straight into dropMimeData, under a fixed clock
 * that cleanup takes away. Two local folders play network servers through an injected root test,
 * and the rows of such a listing hang from the invalid index.
 */
#include "clock.h"
#include "filesystemmodel.h"
#include "filetree.h"
#include "filetreeview.h"
#include "mimedata.h"
#include "mysortfilterproxymodel.h"

#include <QAbstractItemModelTester>
#include <QDragEnterEvent>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include <sys/time.h>

// A panel's folder model with real folders and files, and the drops through a real panel view.
class FileSystemModelTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls this after each test function and, for a test with data, after each row.
    void cleanup();
    void drops_data();
    void drops();
    void renameRequests();
    void knownFolderKeepsItsName();
    void rootIsNotEditable();
    void clearingAfterMoveDragRenamesNothing();
    void display_data();
    void display();
    void headers();
    void uncListingOrder_data();
    void uncListingOrder();
    void uncRowsHaveNoChildren();
    void uncListingFollowsTheFolder();
    void uncModeEnds();
    void emptyServerIsNoServer();
    void uncDragData();
    void proxyDriveList();
    void proxySortsBySize();
    void proxyKeepsNaturalOrder();

private:
    // Turns a path relative to the temporary folder into a full one; it neither creates nor checks
    // anything.
    QString t(const QString &relative) const { return folder.filePath(relative); }
    QStringList topNames(const QAbstractItemModel &model, const QModelIndex &parent = QModelIndex()) const;
    void loadFolder(FileSystemModel &model, const QString &path, int rows);
    void useServer(FileSystemModel &model);

    // Filled once and shared by all tests, so a test that adds an entry has to take it away again.
    // The folder leaves the disk with this object.
    QTemporaryDir folder;
};

namespace {

// Milliseconds since the epoch. The ages in the drop rows are counted back from it, and
// setModified derives its whole seconds from it.
constexpr qint64 now = 1700000000000;

// Gives the entry the same access and modification time. A failed QCOMPARE returns from this
// helper alone: the failure is recorded, but the caller goes on.
void setModified(const QString &path, qint64 secondsAgo)
{
    // For 500 seconds ago this is 1700000000 - 500 = 1699999500.
    const qint64 when = now / 1000 - secondsAgo;
    const timeval times[2] = {{time_t(when), 0}, {time_t(when), 0}};
    QCOMPARE(::utimes(QFile::encodeName(path).constData(), times), 0);
}

} // namespace

void FileSystemModelTest::initTestCase()
{
    // Sizes such as 1.50 MB carry a decimal separator, so the locale is fixed to keep the expected
    // texts the same on every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(folder.isValid());
    // dest ends up with five entries: sub, f.txt, big.bin, report.txt and Tools.lnk. The tests
    // wait for exactly that number of rows, so adding an entry here means changing their counts
    // too.
    QVERIFY(QDir().mkpath(t("dest/sub")));
    filetree::writeFile(t("dest/f.txt"), QByteArray(512, 'f'));
    filetree::writeFile(t("dest/big.bin"), QByteArray(1572864, 'b'));
    filetree::writeFile(t("dest/report.txt"), "report\n");
    // On Unix this is a symbolic link whose own name ends in .lnk.
    QVERIFY(QFile::link(t("dest/f.txt"), t("dest/Tools.lnk")));
    filetree::writeFile(t("src/a.txt"), "a\n");
    filetree::writeFile(t("src/b.txt"), "b\n");

    // With case taken into account, B (66) sorts before a (97), so this pair tells a
    // case-sensitive order from one that ignores case.
    for (const char *name : {"alpha", "Beta"})
        QVERIFY(QDir().mkpath(t(QStringLiteral("server/") + QLatin1String(name))));
    filetree::writeFile(t("server/A.txt"), QByteArray(10, 'a'));
    filetree::writeFile(t("server/b.txt"), QByteArray(3, 'b'));
    filetree::writeFile(t("server/c.txt"), QByteArray(1, 'c'));
    // The times come after the contents, since writing a file would renew its time. From newest to
    // oldest the order is c.txt, A.txt, b.txt, Beta, alpha, which differs from both the name and
    // the size order.
    setModified(t("server/alpha"), 500);
    setModified(t("server/Beta"), 400);
    setModified(t("server/b.txt"), 300);
    setModified(t("server/A.txt"), 200);
    setModified(t("server/c.txt"), 100);
    QVERIFY(QDir().mkpath(t("empty server")));

    // A plain text order would put file10 before file2 and File1 before all the others; natural
    // order compares the numbers by value.
    for (const char *name : {"file10", "file2", "File1", "file1b"})
        filetree::writeFile(t(QStringLiteral("natural/") + QLatin1String(name)), "n");
    // The digit in each name is the file's length in bytes, so a list of names shows directly how
    // the sizes were ordered.
    filetree::writeFile(t("sizes/s3"), "333");
    filetree::writeFile(t("sizes/s1"), "1");
    filetree::writeFile(t("sizes/s2"), "22");
}

// Removes the clock that drops() installs, so that its frozen time can't reach the next test. It
// also runs when a check failed halfway.
void FileSystemModelTest::cleanup()
{
    setClockMs({});
}

// Reads column 0 in row order, one level deep. With the default parent it lists the top level,
// which is where a server listing keeps its rows; a local folder needs its own index as parent.
QStringList FileSystemModelTest::topNames(const QAbstractItemModel &model, const QModelIndex &parent) const
{
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row)
        names << model.index(row, 0, parent).data().toString();
    return names;
}

// The folder is read in the background, so the row count grows while the event loop runs.
// QTRY_COMPARE keeps the loop going until the count is exactly rows; on a timeout the failure is
// recorded and only this helper returns.
void FileSystemModelTest::loadFolder(FileSystemModel &model, const QString &path, int rows)
{
    const QModelIndex root = model.setRootFolder(path);
    QTRY_COMPARE(model.rowCount(root), rows);
}

// Makes the model take two local folders for network roots. The test compares whole paths, so a
// subfolder of server doesn't match. It has to be installed before setRootFolder is called with
// one of them.
void FileSystemModelTest::useServer(FileSystemModel &model)
{
    const QString server = t("server");
    const QString emptyServer = t("empty server");
    // The paths are captured by value, because the function outlives this call.
    model.setNetworkRootTest(
        [server, emptyServer](const QString &path) { return path == server || path == emptyServer; });
}

void FileSystemModelTest::drops_data()
{
    QTest::addColumn<int>("action");
    // Through the view, where Ctrl makes a copy and its absence a move; the other actions go to the
    // model directly.
    QTest::addColumn<bool>("throughView");
    // Both times are in milliseconds since the epoch; 0 stands for an event that never happened.
    QTest::addColumn<qint64>("lastExtract");
    QTest::addColumn<qint64>("lastFailed");
    // The marker <t> is replaced with the temporary folder's path in drops(), as data rows are
    // plain text.
    QTest::addColumn<QStringList>("urls");
    // "sub" (a folder row), "f.txt" (a file row) or "" (the empty area).
    QTest::addColumn<QString>("target");
    // Empty for a writable model that shows dest, otherwise "drive list" or "read-only".
    QTest::addColumn<QString>("setup");
    // The one signal expected: "copy", "move", "error", or empty when all three must stay silent.
    QTest::addColumn<QString>("signal");
    // The file list that the copy or move signal must carry; for "error", its first entry is the
    // path reported.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("destination");
    // Whether the drop event ends up accepted or, without the view, what dropMimeData returns.
    QTest::addColumn<bool>("result");

    const int copy = Qt::CopyAction;
    const int move = Qt::MoveAction;
    const QStringList two{"<t>/src/a.txt", "<t>/src/b.txt"};
    // The age is now - (now - 499) = 499 ms, below the limit of 500, so files that were just
    // extracted are moved even though Ctrl asked for a copy.
    QTest::newRow("copy 499 ms after an extraction") << copy << true << now - 499 << qint64(0) << two << ""
                                                     << ""
                                                     << "move" << two << "<t>/dest" << true;
    // At exactly 500 ms the extraction no longer counts, and the copy stays a copy.
    QTest::newRow("copy 500 ms after an extraction") << copy << true << now - 500 << qint64(0) << two << ""
                                                     << ""
                                                     << "copy" << two << "<t>/dest" << true;
    // The age is -5 ms. A negative age is below 500 as well, so it counts as recent.
    QTest::newRow("copy, extraction in the future") << copy << true << now + 5 << qint64(0) << two << ""
                                                    << ""
                                                    << "move" << two << "<t>/dest" << true;
    QTest::newRow("copy, never extracted") << copy << true << qint64(0) << qint64(0) << two << ""
                                           << ""
                                           << "copy" << two << "<t>/dest" << true;
    QTest::newRow("move") << move << true << qint64(0) << qint64(0) << two << ""
                          << ""
                          << "move" << two << "<t>/dest" << true;
    // A recent failed extraction refuses the drop whatever the action is. The link action can't be
    // produced with the keys used in drops(), so that row goes to the model directly.
    for (int action : {copy, move, int(Qt::LinkAction)})
        QTest::newRow(qPrintable(QStringLiteral("action %1, 499 ms after a failed extraction").arg(action)))
            << action << (action != Qt::LinkAction) << qint64(0) << now - 499 << two << ""
            << ""
            << "" << QStringList() << "" << false;
    // The limit is the same 500 ms as for a successful extraction, and again 500 itself is outside
    // it.
    QTest::newRow("copy 500 ms after a failed extraction")
        << copy << true << qint64(0) << now - 500 << two << ""
        << ""
        << "copy" << two << "<t>/dest" << true;
    QTest::newRow("copy, failed extraction in the future")
        << copy << true << qint64(0) << now + 5 << two << ""
        << ""
        << "" << QStringList() << "" << false;
    // One file that already lies in the destination stops the whole drop: a.txt could be moved,
    // yet no move is asked for, and the error names f.txt.
    QTest::newRow("first item already in the destination")
        << move << true << qint64(0) << qint64(0) << QStringList{"<t>/dest/f.txt", "<t>/src/a.txt"} << ""
        << ""
        << "error" << QStringList{"<t>/dest/f.txt"} << "" << false;
    // A link is answered with true although nothing is asked for, while the ignore action in the
    // next row is answered with false.
    QTest::newRow("link") << int(Qt::LinkAction) << false << qint64(0) << qint64(0) << two << ""
                          << ""
                          << "" << QStringList() << "" << true;
    QTest::newRow("no action") << int(Qt::IgnoreAction) << false << qint64(0) << qint64(0) << two << ""
                               << ""
                               << "" << QStringList() << "" << false;
    // An empty URL list still sends the copy signal, with an empty file list. This differs from a
    // list that holds web links alone, which is refused.
    QTest::newRow("no URL, copy") << copy << true << qint64(0) << qint64(0) << QStringList() << ""
                                  << ""
                                  << "copy" << QStringList() << "<t>/dest" << true;
    // The web link is left out and the local file goes on by itself.
    QTest::newRow("web link beside a file") << copy << true << qint64(0) << qint64(0)
                                            << QStringList{"http://example.com/page", "<t>/src/a.txt"} << ""
                                            << ""
                                            << "copy" << QStringList{"<t>/src/a.txt"} << "<t>/dest" << true;
    for (int action : {copy, move})
        QTest::newRow(qPrintable(QStringLiteral("web links only, action %1").arg(action)))
            << action << true << qint64(0) << qint64(0)
            << QStringList{"http://example.com/page", "https://example.com/other"} << ""
            << ""
            << "" << QStringList() << "" << false;
    // The view's root is the invalid index here, so the drop has no folder to go to.
    QTest::newRow("drive list") << copy << true << qint64(0) << qint64(0) << two << ""
                                << "drive list"
                                << "" << QStringList() << "" << false;
    // Dragging over the view is still accepted in this case, as drops() checks; the refusal comes
    // with the drop itself.
    QTest::newRow("read-only model") << copy << true << qint64(0) << qint64(0) << two << ""
                                     << "read-only"
                                     << "" << QStringList() << "" << false;
    // A folder row is itself the destination, whereas a file row, as in the next case, stands for
    // the folder that contains it.
    QTest::newRow("on a folder row") << copy << true << qint64(0) << qint64(0) << two << "sub"
                                     << ""
                                     << "copy" << two << "<t>/dest/sub" << true;
    QTest::newRow("on a file row") << move << true << qint64(0) << qint64(0) << two << "f.txt"
                                   << ""
                                   << "move" << two << "<t>/dest" << true;
}

void FileSystemModelTest::drops()
{
    QFETCH(int, action);
    QFETCH(bool, throughView);
    QFETCH(qint64, lastExtract);
    QFETCH(qint64, lastFailed);
    QFETCH(QStringList, urls);
    QFETCH(QString, target);
    QFETCH(QString, setup);
    QFETCH(QString, signal);
    QFETCH(QStringList, files);
    QFETCH(QString, destination);
    QFETCH(bool, result);
    // The text is taken by value, so the replacement changes a copy and the fetched row stays as
    // it was.
    auto expand = [this](QString text) { return text.replace(QStringLiteral("<t>"), folder.path()); };
    for (QString &file : files)
        file = expand(file);

    FileSystemModel model;
    model.setReadOnly(setup == QLatin1String("read-only"));
    // The clock and both extraction times must be in place before the drop, because the model
    // works out the ages while it handles it.
    setClockMs([] { return now; });
    model.setDragExtractTimes([lastExtract] { return lastExtract; }, [lastFailed] { return lastFailed; });
    loadFolder(model, t("dest"), 5);
    FileTreeView view;
    view.setModel(&model);
    view.setDragDropMode(QAbstractItemView::DragDrop);
    // In overwrite mode the view treats a row as the target over its whole height, instead of
    // offering the gap between two rows near its edges. The center of a row then surely hits that
    // row.
    view.setDragDropOverwriteMode(true);
    view.setAcceptDrops(true);
    view.setDefaultDropAction(Qt::MoveAction);
    view.setRootIndex(setup == QLatin1String("drive list") ? QModelIndex() : model.index(t("dest")));
    view.resize(400, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // A drop event keeps just a pointer to the data, so this object has to live until the last
    // event is sent.
    MimeData data;
    QList<QUrl> list;
    for (const QString &url : urls)
        list << (url.startsWith(QLatin1String("http")) ? QUrl(url) : QUrl::fromLocalFile(expand(url)));
    data.setUrls(list);

    // The spies are connected before any event is sent, otherwise a signal raised during the drop
    // would be missed.
    QSignalSpy copies(&model, &FileSystemModel::copyFiles);
    QSignalSpy moves(&model, &FileSystemModel::moveFiles);
    QSignalSpy errors(&model, &FileSystemModel::transferError);
    bool answer = false;
    if (throughView) {
        // Below the rows, inside the viewport.
        QPoint point(view.viewport()->width() / 2, view.viewport()->height() - 10);
        if (!target.isEmpty())
            point = view.visualRect(model.index(t("dest/") + target)).center();
        // The source allows all three actions, so the choice between copy and move is left to the
        // key.
        const Qt::DropActions proposed = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        const Qt::KeyboardModifiers keys = action == Qt::CopyAction ? Qt::ControlModifier : Qt::NoModifier;
        // Qt delivers a drag as enter, move and drop, and the view sets up its state in that
        // order. All three carry the same point and keys.
        QDragEnterEvent enter(point, proposed, &data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(view.viewport(), &enter);
        QDragMoveEvent over(point, proposed, &data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(view.viewport(), &over);
        QVERIFY(over.isAccepted());
        QDropEvent drop(point, proposed, &data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(view.viewport(), &drop);
        answer = drop.isAccepted();
    } else {
        // Row and column -1 mean a drop on the parent itself, here the folder dest, not between
        // two of its rows.
        answer = model.dropMimeData(&data, Qt::DropAction(action), -1, -1, model.index(t("dest")));
    }
    QCOMPARE(answer, result);

    // All three counts are compared, so a second signal or one of the wrong kind fails as well.
    QCOMPARE(copies.count(), signal == QLatin1String("copy") ? 1 : 0);
    QCOMPARE(moves.count(), signal == QLatin1String("move") ? 1 : 0);
    QCOMPARE(errors.count(), signal == QLatin1String("error") ? 1 : 0);
    // For "error" and for no signal this refers to moves, but it isn't read in those cases.
    const QSignalSpy &fired = signal == QLatin1String("copy") ? copies : moves;
    if (signal == QLatin1String("copy") || signal == QLatin1String("move")) {
        QCOMPARE(fired.first().at(0).toStringList(), files);
        QCOMPARE(fired.first().at(1).toString(), expand(destination));
    } else if (signal == QLatin1String("error")) {
        QCOMPARE(errors.first().at(0).toString(), files.first());
    }
}

// An edit of the name becomes a request with the old and the new full path: "final.txt" typed on
// report.txt gives dest/final.txt. setData returns true for the request, though the file keeps its
// name.
void FileSystemModelTest::renameRequests()
{
    FileSystemModel model;
    model.setReadOnly(false);
    loadFolder(model, t("dest"), 5);
    QSignalSpy renames(&model, &FileSystemModel::renameItem);
    const QModelIndex report = model.index(t("dest/report.txt"));
    QVERIFY(report.flags() & Qt::ItemIsEditable);
    QVERIFY(model.setData(report, QStringLiteral("final.txt"), Qt::EditRole));
    QCOMPARE(renames.count(), 1);
    QCOMPARE(renames.first().at(0).toString(), t("dest/report.txt"));
    QCOMPARE(renames.first().at(1).toString(), t("dest/final.txt"));
    // The model only asks: the window renames.
    QVERIFY(QFile::exists(t("dest/report.txt")));
    // Column 1 holds the size; an edit there is refused and sends no request.
    QVERIFY(!model.setData(report.sibling(report.row(), 1), QStringLiteral("x"), Qt::EditRole));
    QCOMPARE(renames.count(), 1);
}

// Works in the real home folder, since a known folder isn't found in a temporary one. mkpath also
// succeeds when Pictures is already there.
void FileSystemModelTest::knownFolderKeepsItsName()
{
    if (QLocale::system().language() != QLocale::Russian)
        QSKIP("known folders have shown names on a Russian system only");
    const QString pictures = QDir::homePath() + QStringLiteral("/Pictures");
    QVERIFY(QDir().mkpath(pictures));
    FileSystemModel model;
    model.setReadOnly(false);
    const QModelIndex home = model.setRootFolder(QDir::homePath());
    // Waits for both conditions, as the index of a path can be valid before its parent's rows have
    // been read.
    QTRY_VERIFY(model.index(pictures).isValid() && model.rowCount(home) > 0);
    QSignalSpy renames(&model, &FileSystemModel::renameItem);
    const QModelIndex index = model.index(pictures);
    QVERIFY(index.data().toString() != QLatin1String("Pictures"));
    // The edit is answered with true, yet no rename is asked for: the shown name isn't the name on
    // disk.
    QVERIFY(model.setData(index, QStringLiteral("Photos"), Qt::EditRole));
    QCOMPARE(renames.count(), 0);
}

// Editing is switched on and dest is editable, so the refusal for "/" is about the root itself and
// not about folders or a read-only model.
void FileSystemModelTest::rootIsNotEditable()
{
    FileSystemModel model;
    model.setReadOnly(false);
    loadFolder(model, t("dest"), 5);
    const QModelIndex root = model.index(QStringLiteral("/"));
    QVERIFY(root.isValid());
    QVERIFY(!(model.flags(root) & Qt::ItemIsEditable));
    QVERIFY(model.flags(model.index(t("dest"))) & Qt::ItemIsEditable);
}

// After a move drag in overwrite mode, Qt's view empties the rows through setItemData instead of
// removing them. An empty edit value must not be taken for a new name.
void FileSystemModelTest::clearingAfterMoveDragRenamesNothing()
{
    FileSystemModel model;
    model.setReadOnly(false);
    loadFolder(model, t("dest"), 5);
    QSignalSpy renames(&model, &FileSystemModel::renameItem);
    const QModelIndex index = model.index(t("dest/f.txt"));
    // What the view does to the rows it moved out.
    QMap<int, QVariant> roles = model.itemData(index);
    // Without the edit role in the map, the rest of the test would prove nothing.
    QVERIFY(roles.contains(Qt::EditRole));
    // The keys stay and the values become invalid variants.
    for (QVariant &value : roles)
        value = QVariant();
    QVERIFY(!model.setItemData(index, roles));
    QCOMPARE(renames.count(), 0);
}

void FileSystemModelTest::display_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("text");
    QTest::newRow("512 bytes") << "f.txt" << 1 << int(Qt::DisplayRole) << "512 B";
    // 1572864 / (1024 * 1024) = 1.5, shown with two decimals.
    QTest::newRow("1,572,864 bytes") << "big.bin" << 1 << int(Qt::DisplayRole) << "1.50 MB";
    QTest::newRow("folder size") << "sub" << 1 << int(Qt::DisplayRole) << "";
    // The ending .lnk stays visible, and the editor starts from the same full name.
    QTest::newRow("link, display") << "Tools.lnk" << 0 << int(Qt::DisplayRole) << "Tools.lnk";
    QTest::newRow("link, edit") << "Tools.lnk" << 0 << int(Qt::EditRole) << "Tools.lnk";
    QTest::newRow("file name") << "report.txt" << 0 << int(Qt::DisplayRole) << "report.txt";
}

void FileSystemModelTest::display()
{
    QFETCH(QString, name);
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QString, text);
    FileSystemModel model;
    loadFolder(model, t("dest"), 5);
    const QModelIndex index = model.index(t("dest/") + name);
    QVERIFY(index.isValid());
    QCOMPARE(model.data(index.sibling(index.row(), column), role).toString(), text);
    // Every column used in the data rows is left-aligned, the size column included.
    const int alignment = model.data(index.sibling(index.row(), column), Qt::TextAlignmentRole).toInt();
    QCOMPARE(alignment, int(Qt::AlignLeft | Qt::AlignVCenter));
}

void FileSystemModelTest::headers()
{
    FileSystemModel model;
    QCOMPARE(model.columnCount(), 4);
    const QStringList texts{"Name", "Size", "", "Date modified"};
    for (int section = 0; section < 4; ++section) {
        const QVariant text = model.headerData(section, Qt::Horizontal, Qt::DisplayRole);
        QCOMPARE(text.toString(), texts.at(section));
        // An invalid variant also reads as an empty string, so the blank header of column 2 is
        // checked for being invalid as well.
        QCOMPARE(text.isValid(), section != 2);
        // The mask drops the vertical bits; just the horizontal alignment is fixed here.
        QCOMPARE(model.headerData(section, Qt::Horizontal, Qt::TextAlignmentRole).toInt() &
                     Qt::AlignHorizontal_Mask,
                 int(Qt::AlignLeft));
    }
    // The first header carries a fully transparent image, 16 pixels wide and 1 high. It takes up
    // room without showing anything.
    const QImage strip = model.headerData(0, Qt::Horizontal, Qt::DecorationRole).value<QImage>();
    QCOMPARE(strip.size(), QSize(16, 1));
    for (int x = 0; x < 16; ++x)
        QCOMPARE(qAlpha(strip.pixel(x, 0)), 0);
    QVERIFY(!model.headerData(1, Qt::Horizontal, Qt::DecorationRole).isValid());
}

void FileSystemModelTest::uncListingOrder_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("names");
    // Names compare with case; sizes go from the largest, times from the newest; descending reverses
    // the whole list, folders included.
    const QStringList byName{"Beta", "alpha", "A.txt", "b.txt", "c.txt"};
    // The files hold 10, 3 and 1 bytes, so from the largest down they happen to follow the name
    // order.
    const QStringList bySize{"Beta", "alpha", "A.txt", "b.txt", "c.txt"};
    // Folders come first, 400 and 500 seconds old, then the files with 100, 200 and 300 seconds.
    const QStringList byTime{"Beta", "alpha", "c.txt", "A.txt", "b.txt"};
    // Sorting by the type column doesn't group folders: A (65), B (66), a (97), b (98), c (99).
    const QStringList plainNames{"A.txt", "Beta", "alpha", "b.txt", "c.txt"};
    auto reversed = [](QStringList list) {
        std::reverse(list.begin(), list.end());
        return list;
    };
    QTest::newRow("name") << 0 << int(Qt::AscendingOrder) << byName;
    QTest::newRow("name, descending") << 0 << int(Qt::DescendingOrder) << reversed(byName);
    QTest::newRow("size") << 1 << int(Qt::AscendingOrder) << bySize;
    QTest::newRow("size, descending") << 1 << int(Qt::DescendingOrder) << reversed(bySize);
    QTest::newRow("date") << 3 << int(Qt::AscendingOrder) << byTime;
    QTest::newRow("date, descending") << 3 << int(Qt::DescendingOrder) << reversed(byTime);
    QTest::newRow("type column") << 2 << int(Qt::AscendingOrder) << plainNames;
    QTest::newRow("type column, descending") << 2 << int(Qt::DescendingOrder) << reversed(plainNames);
}

void FileSystemModelTest::uncListingOrder()
{
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QStringList, names);
    FileSystemModel model;
    // Checks the model's structure whenever it signals a change and reports a broken rule as a
    // test failure. It is attached before the switch to the server so that the reset is covered
    // too.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    useServer(model);
    // An invalid index is the normal answer for a server: its entries are the model's top-level
    // rows.
    QVERIFY(!model.setRootFolder(t("server")).isValid());
    QVERIFY(model.isUncMode());
    QCOMPARE(model.currentRootPath(), t("server"));
    model.sort(column, Qt::SortOrder(order));
    QCOMPARE(topNames(model), names);
    // Path, file information and icon are read per row after sorting, which shows that whole
    // entries moved and not just the displayed names.
    for (int row = 0; row < names.size(); ++row) {
        const QModelIndex index = model.index(row, 0);
        QCOMPARE(model.itemFilePath(index), t("server/") + names.at(row));
        QCOMPARE(model.itemFileInfo(index).fileName(), names.at(row));
        QVERIFY(!model.data(index, Qt::DecorationRole).value<QIcon>().isNull());
    }
    const int big = names.indexOf(QStringLiteral("A.txt"));
    QCOMPARE(model.index(big, 1).data().toString(), QStringLiteral("10 B"));
    // A folder has no size text, here as in a local folder.
    QCOMPARE(model.index(names.indexOf(QStringLiteral("alpha")), 1).data().toString(), QString());
    QVERIFY(!model.index(big, 3).data().toString().isEmpty());
}

// The listing is flat: a folder row reports no children, has no child index and has no parent.
void FileSystemModelTest::uncRowsHaveNoChildren()
{
    FileSystemModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    useServer(model);
    model.setRootFolder(t("server"));
    QCOMPARE(model.rowCount(), 5);
    const QModelIndex folderRow = model.index(0, 0);
    QVERIFY(!model.hasChildren(folderRow));
    QCOMPARE(model.rowCount(folderRow), 0);
    QVERIFY(!model.index(0, 0, folderRow).isValid());
    QVERIFY(!model.parent(folderRow).isValid());
    QVERIFY(!(model.flags(folderRow) & Qt::ItemIsEditable));
    // A view that unfolds everything comes to an end.
    QTreeView view;
    view.setModel(&model);
    view.expandAll();
    QCOMPARE(view.model()->rowCount(), 5);
}

void FileSystemModelTest::uncListingFollowsTheFolder()
{
    FileSystemModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    useServer(model);
    model.setRootFolder(t("server"));
    QTreeView view;
    view.setModel(&model);
    view.show();
    // No waiting is needed for the first listing; it is complete when setRootFolder returns.
    QCOMPARE(model.rowCount(), 5);
    filetree::writeFile(t("server/new.txt"), "new");
    QTRY_VERIFY_WITH_TIMEOUT(topNames(model).contains(QStringLiteral("new.txt")), 1000);
    QCOMPARE(view.model()->rowCount(), 6);
    // Brings the shared folder back to its five entries and checks that a removal is noticed like
    // an addition.
    QVERIFY(QFile::remove(t("server/new.txt")));
    QTRY_VERIFY_WITH_TIMEOUT(!topNames(model).contains(QStringLiteral("new.txt")), 1000);
}

void FileSystemModelTest::uncModeEnds()
{
    FileSystemModel model;
    // The tester fetches every folder it meets, from the file system's root down, so it watches only
    // the switches: the folder listing that follows is the base model's own.
    auto tester = std::make_unique<QAbstractItemModelTester>(
        &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    useServer(model);
    model.setRootFolder(t("server"));
    QVERIFY(model.isUncMode());
    // Setting a local folder leaves server mode by itself, and a valid index comes back again.
    const QModelIndex local = model.setRootFolder(t("dest"));
    tester.reset();
    QVERIFY(local.isValid());
    QVERIFY(!model.isUncMode());
    QCOMPARE(model.currentRootPath(), model.rootPath());
    QCOMPARE(model.currentRootPath(), t("dest"));
    QTRY_COMPARE(model.rowCount(local), 5);
    QVERIFY(topNames(model, local).contains(QStringLiteral("report.txt")));
}

// A network root without entries doesn't start server mode. The call returns an invalid index, and
// the folder set before stays in place with its rows.
void FileSystemModelTest::emptyServerIsNoServer()
{
    FileSystemModel model;
    useServer(model);
    loadFolder(model, t("dest"), 5);
    // Watched from here on only: see uncModeEnds.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(!model.setRootFolder(t("empty server")).isValid());
    QVERIFY(!model.isUncMode());
    // The folder model keeps its own root and answers for it.
    QCOMPARE(model.currentRootPath(), t("dest"));
    QCOMPARE(model.rowCount(model.index(t("dest"))), 5);
}

void FileSystemModelTest::uncDragData()
{
    FileSystemModel model;
    useServer(model);
    model.setRootFolder(t("server"));
    model.sort(0, Qt::AscendingOrder);
    // The caller owns the returned data. Two of the three indexes belong to row 0, which must
    // yield one URL, and the URLs follow the order of the indexes, not of the rows.
    std::unique_ptr<QMimeData> data(
        model.mimeData({model.index(4, 0), model.index(0, 0), model.index(0, 1)}));
    QVERIFY(qobject_cast<MimeData *>(data.get()));
    QCOMPARE(data->urls(),
             (QList<QUrl>{QUrl::fromLocalFile(t("server/c.txt")), QUrl::fromLocalFile(t("server/Beta"))}));
}

// An empty path asks for the list of drives, whose root is the invalid index. On Unix that list
// has the single entry "/".
void FileSystemModelTest::proxyDriveList()
{
    FileSystemModel model;
    MySortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    const QModelIndex root = model.setRootFolder(QString());
    QVERIFY(!root.isValid());
    QTRY_COMPARE(proxy.rowCount(proxy.mapFromSource(root)), 1);
    QCOMPARE(proxy.index(0, 0).data().toString(), QStringLiteral("/"));
}

// Through the proxy, ascending runs from the smallest file to the largest, the opposite of the
// server listing.
void FileSystemModelTest::proxySortsBySize()
{
    FileSystemModel model;
    MySortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    loadFolder(model, t("sizes"), 3);
    const QModelIndex root = proxy.mapFromSource(model.index(t("sizes")));
    proxy.sort(1, Qt::AscendingOrder);
    QCOMPARE(topNames(proxy, root), (QStringList{"s1", "s2", "s3"}));
    proxy.sort(1, Qt::DescendingOrder);
    QCOMPARE(topNames(proxy, root), (QStringList{"s3", "s2", "s1"}));
}

// The source model does the natural sorting, ignoring case and comparing 2 and 10 as numbers; the
// proxy must hand that order on unchanged.
void FileSystemModelTest::proxyKeepsNaturalOrder()
{
    FileSystemModel model;
    MySortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    loadFolder(model, t("natural"), 4);
    model.sort(0, Qt::AscendingOrder);
    const QStringList natural{"File1", "file1b", "file2", "file10"};
    QTRY_COMPARE(topNames(model, model.index(t("natural"))), natural);
    proxy.sort(0, Qt::AscendingOrder);
    QCOMPARE(topNames(proxy, proxy.mapFromSource(model.index(t("natural")))), natural);
    // Other columns keep it too.
    proxy.sort(3, Qt::AscendingOrder);
    QCOMPARE(topNames(proxy, proxy.mapFromSource(model.index(t("natural")))), natural);
}

// The views need a QApplication, which QTEST_MAIN creates. The moc output is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(FileSystemModelTest)
#include "tst_filesystemmodel.moc"
