/*
 * Sends mouse and drag events to the viewport of a real tree view and checks what the view, its
 * model and the drag data make of them. init builds a new model and view for each test or data row
 * and waits until the rows stand in their final order; cleanup destroys them and resets the clock
 * and input state, which live outside both objects. Delays hang on the double-click interval,
 * shortened here, so a check that no editor opens first waits three intervals.
 */
#include "clock.h"
#include "filesystemmodel.h"
#include "filetree.h"
#include "filetreeview.h"
#include "inputstate.h"
#include "logwriter.h"
#include "mimedata.h"

#include <QDragEnterEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

// A panel's view over a real folder: the drop action from the Ctrl key, the slow second click that
// renames, the Ctrl-click that deselects at the release, and the drag data that tells when it is asked
// for.
class FileTreeViewTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void dropActionFollowsControl_data();
    void dropActionFollowsControl();
    void dragMoveNeedsLeftButton();
    void internalDropFlag();
    void slowSecondClickRenames();
    void noEditorElsewhere_data();
    void noEditorElsewhere();
    void pressOnEditedRowClosesEditor();
    void controlClickDeselectsOnRelease();
    void dataRequests_data();
    void dataRequests();
    void formatsOfEmptyDragData();

private:
    // The index of the name column, valid once the model knows the entry. It is looked up anew at
    // each call, so no index is held while rows move.
    QModelIndex row(const QString &name) const { return model->index(folder.filePath(name)); }
    QPoint nameCenter(const QString &name) const { return view->visualRect(row(name)).center(); }
    void click(const QPoint &point, Qt::KeyboardModifiers keys = Qt::NoModifier);
    // Null while the row has no open editor.
    QWidget *editor(const QString &name) const { return view->indexWidget(row(name)); }
    // Below the rows, inside the viewport.
    QPoint emptyArea() const
    {
        return QPoint(view->viewport()->width() / 2, view->viewport()->height() - 10);
    }

    QTemporaryDir folder;
    // Declared before the view, so that the view, which points to the model, is destroyed first.
    std::unique_ptr<FileSystemModel> model;
    std::unique_ptr<FileTreeView> view;
};

void FileTreeViewTest::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    installLogHandler(QStringLiteral("tst_filetreeview.log"));
    // The rename starts with a delay tied to this interval; 50 ms keeps the waits below at 3 * 50
    // = 150 ms.
    QApplication::setDoubleClickInterval(50);
    QVERIFY(folder.isValid());
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        filetree::writeFile(folder.filePath(QLatin1String(name)), "x");
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("sub"))));
    // Lies outside the shown folder's own level, so dropping it on the empty area is a real move
    // and not a drop onto the place it came from.
    filetree::writeFile(folder.filePath(QStringLiteral("from/moved.txt")), "moved");
}

// Qt Test calls this before each test function and each data row, so selection, editors and
// connections never carry over.
void FileTreeViewTest::init()
{
    model.reset(new FileSystemModel);
    // Both the rename editor and the drops need a writable model.
    model->setReadOnly(false);
    view.reset(new FileTreeView);
    view->setModel(model.get());
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setDragDropOverwriteMode(true);
    view->setDefaultDropAction(Qt::MoveAction);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Qt's own click triggers stay off, so an editor that opens after a click comes from the
    // view's own handling.
    view->setEditTriggers(QAbstractItemView::EditKeyPressed);
    view->setAllColumnsShowFocus(true);
    view->setRootIsDecorated(false);
    view->setIndex(1);
    const QModelIndex root = model->setRootFolder(folder.path());
    view->setRootIndex(root);
    view->resize(500, 300);
    view->show();
    // Positions of rows and mouse events are reliable once the window is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // The rows in their final order, so that no sort moves them between two clicks.
    auto names = [this, root] {
        QStringList list;
        for (int line = 0; line < model->rowCount(root); ++line)
            list << model->index(line, 0, root).data().toString();
        return list;
    };
    QTRY_COMPARE(names(), (QStringList{"from", "sub", "a.txt", "b.txt", "c.txt"}));
}

void FileTreeViewTest::cleanup()
{
    // The view goes first, while the model it points to still exists.
    view.reset();
    model.reset();
    // The clock, the drop flag and the button state are shared by the whole program; new objects
    // in init wouldn't reset them.
    setClockMs({});
    clearInternalDropActive();
    isLeftButtonPressed();
}

// One press and one release. Two calls are therefore two single clicks, not a double click.
void FileTreeViewTest::click(const QPoint &point, Qt::KeyboardModifiers keys)
{
    QTest::mouseClick(view->viewport(), Qt::LeftButton, keys, point);
}

void FileTreeViewTest::dropActionFollowsControl_data()
{
    QTest::addColumn<bool>("control");
    QTest::addColumn<bool>("copies");
    QTest::newRow("Ctrl held") << true << true;
    QTest::newRow("no Ctrl") << false << false;
}

void FileTreeViewTest::dropActionFollowsControl()
{
    QFETCH(bool, control);
    QFETCH(bool, copies);
    // Plain QMimeData, as a drag from another program would bring, so the choice of action doesn't
    // depend on the panel's own class.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(folder.filePath(QStringLiteral("from/moved.txt")))});
    QSignalSpy copied(model.get(), &FileSystemModel::copyFiles);
    QSignalSpy moved(model.get(), &FileSystemModel::moveFiles);
    const QPoint point = emptyArea();
    const Qt::KeyboardModifiers keys = control ? Qt::ControlModifier : Qt::NoModifier;
    // The source offers every action; the key alone decides.
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(point, offered, &data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(view->viewport(), &enter);
    QDragMoveEvent over(point, offered, &data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(view->viewport(), &over);
    QVERIFY(over.isAccepted());
    // The action is already settled while dragging, which is what the cursor shows before the
    // drop.
    QCOMPARE(over.dropAction(), copies ? Qt::CopyAction : Qt::MoveAction);
    QDropEvent drop(point, offered, &data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(view->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(copied.count(), copies ? 1 : 0);
    QCOMPARE(moved.count(), copies ? 0 : 1);
    const QSignalSpy &fired = copies ? copied : moved;
    // A drop below the rows goes to the folder the view shows.
    QCOMPARE(fired.first().at(1).toString(), folder.path());
}

// A drag move without the left button is refused even with Ctrl held and good data; with the
// button down the same move is accepted as a copy.
void FileTreeViewTest::dragMoveNeedsLeftButton()
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(folder.filePath(QStringLiteral("from/moved.txt")))});
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    // A drag move reaches the widget that took the drag's entry.
    QDragEnterEvent enter(emptyArea(), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent withoutButton(emptyArea(), offered, &data, Qt::NoButton, Qt::ControlModifier);
    // Each event starts with the opposite of the expected answer, so a handler that leaves it
    // untouched fails the check.
    withoutButton.accept();
    QCoreApplication::sendEvent(view->viewport(), &withoutButton);
    QVERIFY(!withoutButton.isAccepted());
    QDragMoveEvent withButton(emptyArea(), offered, &data, Qt::LeftButton, Qt::ControlModifier);
    withButton.ignore();
    QCoreApplication::sendEvent(view->viewport(), &withButton);
    QVERIFY(withButton.isAccepted());
    QCOMPARE(withButton.dropAction(), Qt::CopyAction);
    // Ends the drag without a drop, so the view isn't left in the middle of one.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(view->viewport(), &leave);
}

// The flag is up just while the drop is handled: down after the drag move, up when the move signal
// arrives, down again afterwards.
void FileTreeViewTest::internalDropFlag()
{
    QList<bool> flagDuringDrop;
    // The connection is direct, so the function runs inside the drop and sees the flag as a
    // receiver of the signal would.
    connect(model.get(), &FileSystemModel::moveFiles, this,
            [&flagDuringDrop] { flagDuringDrop << isInternalDropActive(); });
    MimeData data;
    data.setUrls({QUrl::fromLocalFile(folder.filePath(QStringLiteral("from/moved.txt")))});
    const QPoint point = emptyArea();
    QDragEnterEvent enter(point, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &enter);
    QDragMoveEvent over(point, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &over);
    QVERIFY(!isInternalDropActive());
    QDropEvent drop(point, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &drop);
    // Comparing the whole list also proves that the signal came exactly once.
    QCOMPARE(flagDuringDrop, QList<bool>{true});
    QVERIFY(!isInternalDropActive());
}

void FileTreeViewTest::slowSecondClickRenames()
{
    QSignalSpy renames(model.get(), &FileSystemModel::renameItem);
    const QPoint point = nameCenter(QStringLiteral("b.txt"));
    click(point);
    QVERIFY(view->selectionModel()->isRowSelected(row(QStringLiteral("b.txt")).row(), view->rootIndex()));
    // The first click selects the row and opens nothing.
    QVERIFY(!editor(QStringLiteral("b.txt")));
    // Now the row was already selected, so this click starts the delayed rename.
    click(point);
    QTRY_VERIFY(editor(QStringLiteral("b.txt")));
    auto *edit = qobject_cast<QLineEdit *>(editor(QStringLiteral("b.txt")));
    QVERIFY(edit);
    edit->setText(QStringLiteral("renamed.txt"));
    // Return commits the text. The request may arrive through the event loop, hence the wait, and
    // b.txt keeps its name on disk for the later tests.
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_COMPARE(renames.count(), 1);
    QCOMPARE(renames.first().at(0).toString(), folder.filePath(QStringLiteral("b.txt")));
    QCOMPARE(renames.first().at(1).toString(), folder.filePath(QStringLiteral("renamed.txt")));
}

void FileTreeViewTest::noEditorElsewhere_data()
{
    QTest::addColumn<bool>("selectFirst");
    QTest::addColumn<int>("column");
    // Both clicks go to column 1: a second click on a selected row counts in the name column
    // alone.
    QTest::newRow("size column of a selected row") << true << 1;
    // A single click on the name, which selects the row but must not start a rename.
    QTest::newRow("name of a row that is not selected") << false << 0;
}

void FileTreeViewTest::noEditorElsewhere()
{
    QFETCH(bool, selectFirst);
    QFETCH(int, column);
    const QModelIndex name = row(QStringLiteral("a.txt"));
    const QPoint point = view->visualRect(name.sibling(name.row(), column)).center();
    if (selectFirst)
        click(point);
    click(point);
    QVERIFY(view->selectionModel()->isRowSelected(name.row(), view->rootIndex()));
    // An editor due after one interval would be open by now; checking at once would pass too
    // early.
    QTest::qWait(3 * QApplication::doubleClickInterval());
    QVERIFY(!editor(QStringLiteral("a.txt")));
}

// The press closes the editor at once, with no waiting, and neither the release nor the time after
// it opens a new one, although the row is still selected and was clicked on its name.
void FileTreeViewTest::pressOnEditedRowClosesEditor()
{
    const QPoint point = nameCenter(QStringLiteral("c.txt"));
    click(point);
    click(point);
    QTRY_VERIFY(editor(QStringLiteral("c.txt")));
    QCOMPARE(view->currentEditIndex(), row(QStringLiteral("c.txt")));
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QVERIFY(!editor(QStringLiteral("c.txt")));
    QVERIFY(!view->currentEditIndex().isValid());
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::qWait(3 * QApplication::doubleClickInterval());
    QVERIFY(!editor(QStringLiteral("c.txt")));
}

// A Ctrl press on a selected row changes nothing yet; the release deselects it. A drag begun with
// Ctrl on that row thus still finds it selected.
void FileTreeViewTest::controlClickDeselectsOnRelease()
{
    const QPoint point = nameCenter(QStringLiteral("a.txt"));
    const int line = row(QStringLiteral("a.txt")).row();
    click(point);
    QVERIFY(view->selectionModel()->isRowSelected(line, view->rootIndex()));
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::ControlModifier, point);
    QVERIFY(view->selectionModel()->isRowSelected(line, view->rootIndex()));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::ControlModifier, point);
    QVERIFY(!view->selectionModel()->isRowSelected(line, view->rootIndex()));
    QTest::qWait(3 * QApplication::doubleClickInterval());
    QVERIFY(!editor(QStringLiteral("a.txt")));
}

void FileTreeViewTest::dataRequests_data()
{
    QTest::addColumn<bool>("buttonDown");
    QTest::addColumn<qint64>("sinceButtonDown");
    QTest::addColumn<bool>("internalDrop");
    QTest::addColumn<bool>("requested");
    QTest::newRow("button down") << true << qint64(50) << false << false;
    QTest::newRow("up, 50 ms later") << false << qint64(50) << false << true;
    // 150 ms after the button went down is too late, while 50 ms is in time.
    QTest::newRow("up, 150 ms later") << false << qint64(150) << false << false;
    // A drop inside the program's own panels counts as a request however late it comes.
    QTest::newRow("up, 150 ms later, own panel") << false << qint64(150) << true << true;
    // A negative time doesn't count as recent here, unlike the extraction times in the model's
    // drop handling.
    QTest::newRow("up, clock behind") << false << qint64(-5) << false << false;
}

void FileTreeViewTest::dataRequests()
{
    QFETCH(bool, buttonDown);
    QFETCH(qint64, sinceButtonDown);
    QFETCH(bool, internalDrop);
    QFETCH(bool, requested);
    const qint64 down = 1700000000000;
    // With the press at 1700000000000 and 150 ms passed, the clock reads 1700000000150. Both are
    // set before the data is read, since the reading compares them.
    setLastLeftButtonDownTime(down);
    setClockMs([=] { return down + sinceButtonDown; });
    if (buttonDown)
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, emptyArea());
    else
        isLeftButtonPressed();
    if (internalDrop)
        setInternalDropActive();

    MimeData data;
    data.setUrls({QUrl::fromLocalFile(folder.filePath(QStringLiteral("a.txt")))});
    // Connected before urls(), because reading the URLs is what raises the signal.
    QSignalSpy requests(&data, &MimeData::dataRequested);
    // The URLs come back in all cases; the conditions decide just whether the signal is sent.
    QCOMPARE(data.urls(), QList<QUrl>{QUrl::fromLocalFile(folder.filePath(QStringLiteral("a.txt")))});
    QCOMPARE(requests.count(), requested ? 1 : 0);
    if (requested)
        QCOMPARE(requests.first().at(0).toString(), QStringLiteral("text/uri-list"));
    // The button stays down while the data is read and is released here, so the next row starts
    // with it up.
    if (buttonDown)
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, emptyArea());

    // The registration switches the log on; a run by hand may leave it off.
    if (qgetenv("TomlivarLog") == "1") {
        // Looked for in every data row, whether or not that row expects the signal.
        QFile log(logFilePath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(
            QString::fromUtf8(log.readAll())
                .contains(QStringLiteral("mime data requested. MimeType: text/uri-list Type: QVariantList")));
    }
}

// The URL format is offered even before any URL is set, and setting one must not list it twice.
void FileTreeViewTest::formatsOfEmptyDragData()
{
    MimeData empty;
    QVERIFY(empty.formats().contains(QStringLiteral("text/uri-list")));
    MimeData withUrl;
    withUrl.setUrls({QUrl::fromLocalFile(folder.filePath(QStringLiteral("a.txt")))});
    QCOMPARE(withUrl.formats().count(QStringLiteral("text/uri-list")), 1);
}

QTEST_MAIN(FileTreeViewTest)
#include "tst_filetreeview.moc"
