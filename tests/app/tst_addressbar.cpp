/*
 * Checks one AddressBar, placed in a small window, against real folders: the tree in its popup,
 * its addressChanged signal, its text and its focus. The temporary folder is filled once and
 * shared, while each test gets a new bar with a plain line edit beside it. The popup tests set an
 * address, call showPopup() and then read the item model behind the popup: the chain of the
 * address comes first, four standard folders follow, and Computer with its drive is last. The
 * expected rows assume a system with the single root "/" and the usual English folder names in the
 * home folder.
 */
#include "addressbar.h"
#include "filetree.h"

#include <QFileIconProvider>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

// The address above a panel, with its popup of places, on real folders.
class AddressBarTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void chain_data();
    void chain();
    void standardFolders();
    void computerAndDrives();
    void choosingAPartTellsIt();
    void choosingTheDrive();
    void computerCannotBeChosen();
    void setAddressIsSilent();
    void focusFollowsTheOverlay();
    void overlayCoversTheLineEdit();
    void focusSelectsEverything();

private:
    QStandardItemModel *places() const { return qobject_cast<QStandardItemModel *>(bar->model()); }
    QStandardItem *topPlace(const QString &text) const;
    void clickPlace(const QModelIndex &index);

    QTemporaryDir folder;
    // Owns the widgets below it. bar and other are plain pointers that are valid only from init()
    // until cleanup() resets the host.
    std::unique_ptr<QWidget> host;
    AddressBar *bar = nullptr;
    QLineEdit *other = nullptr;
};

void AddressBarTest::initTestCase()
{
    QVERIFY(folder.isValid());
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("a/b"))));
    QVERIFY(QDir().mkpath(
        folder.filePath(QString::fromUtf8("\u043f\u0430\u043f\u043a\u0430 \u0441 "
                                          "\u043f\u0440\u043e\u0431\u0435\u043b\u043e\u043c/x y"))));
    // A release shortly after the popup opened is taken for the end of the opening click.
    QApplication::setDoubleClickInterval(50);
}

void AddressBarTest::init()
{
    host.reset(new QWidget);
    auto *layout = new QHBoxLayout(host.get());
    bar = new AddressBar(host.get());
    // The bar sends this number along as the second argument of addressChanged;
    // choosingAPartTellsIt() expects the 1 there.
    bar->setIndex(1);
    other = new QLineEdit(host.get());
    layout->addWidget(bar);
    layout->addWidget(other);
    host->resize(600, 60);
    host->show();
    // The tests check visibility, focus and geometry, which mean little before the window is on
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
}

void AddressBarTest::cleanup()
{
    // The popup is closed while the bar still exists; the reset below deletes the bar together
    // with the host.
    bar->hidePopup();
    host.reset();
}

QStandardItem *AddressBarTest::topPlace(const QString &text) const
{
    for (int row = 0; row < places()->rowCount(); ++row) {
        if (places()->item(row)->text() == text)
            return places()->item(row);
    }
    return nullptr;
}

void AddressBarTest::clickPlace(const QModelIndex &index)
{
    QTreeView *tree = bar->popupTree();
    QTRY_VERIFY(tree->isVisible());
    // Waits 100 ms, twice the interval of 50 ms set in initTestCase(), so that the release of this
    // click is not taken for the end of the opening one.
    QTest::qWait(2 * QApplication::doubleClickInterval());
    // visualRect() depends on the scroll position, so the row is brought into view before its
    // centre is computed.
    tree->scrollTo(index);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(index).center());
}

void AddressBarTest::chain_data()
{
    // An address may begin with <t>, which chain() replaces with the path of the temporary folder.
    QTest::addColumn<QString>("address");
    // Below the root item "root" ("/"): the parts that follow it.
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<bool>("exists");
    QTest::newRow("root") << "/" << QStringList() << true;
    QTest::newRow("nested folder") << "<t>/a/b" << QStringList{"a", "b"} << true;
    // The slash at the end must not add an empty part to the chain, yet it stays in the bar's
    // text.
    QTest::newRow("trailing /") << "<t>/a/" << QStringList{"a"} << true;
    QTest::newRow("missing") << "<t>/gone/deeper" << QStringList{"gone", "deeper"} << false;
    QTest::newRow("Cyrillic and spaces")
        << QString::fromUtf8("<t>/\u043f\u0430\u043f\u043a\u0430 \u0441 "
                             "\u043f\u0440\u043e\u0431\u0435\u043b\u043e\u043c/x y")
        << QStringList{QString::fromUtf8("\u043f\u0430\u043f\u043a\u0430 \u0441 "
                                         "\u043f\u0440\u043e\u0431\u0435\u043b\u043e\u043c"),
                       "x y"}
        << true;
}

void AddressBarTest::chain()
{
    QFETCH(QString, address);
    QFETCH(QStringList, parts);
    QFETCH(bool, exists);
    // Noted before the replacement below, which removes the marker.
    const bool inFixture = address.startsWith(QLatin1String("<t>"));
    address.replace(QStringLiteral("<t>"), folder.path());
    // The chain starts at "/", so the parts of the temporary folder come first: with /tmp/t1 and
    // the parts a, b the list becomes tmp, t1, a, b.
    if (inFixture)
        parts = folder.path().split(QLatin1Char('/'), Qt::SkipEmptyParts) + parts;
    bar->setAddress(address);
    bar->showPopup();

    QStandardItem *item = places()->item(0);
    QCOMPARE(item->text(), QStringLiteral("root"));
    QCOMPARE(item->data(AddressBar::pathRole).toString(), QStringLiteral("/"));
    QString path;
    // A part that is not on disk gets the general folder icon. QIcon has no comparison of its own,
    // so the rendered pixels are compared.
    const QIcon folderIcon = QFileIconProvider().icon(QFileIconProvider::Folder);
    for (const QString &part : parts) {
        // One child per level: the popup shows the way to the address, not the other contents of
        // the folders on it.
        QCOMPARE(item->rowCount(), 1);
        item = item->child(0);
        path += QLatin1Char('/') + part;
        QCOMPARE(item->text(), part);
        QCOMPARE(item->data(AddressBar::pathRole).toString(), path);
        QVERIFY(!item->icon().isNull());
        const bool partExists = QFileInfo::exists(path);
        if (!partExists)
            QCOMPARE(item->icon().pixmap(16).toImage(), folderIcon.pixmap(16).toImage());
        // Rows marked as existing need each part on disk, which also checks the fixture. In the
        // missing row the parts above "gone" may exist.
        QVERIFY(partExists || !exists);
    }
    QCOMPARE(item->rowCount(), 0);
    // The popup shows the chain unfolded.
    QVERIFY(bar->popupTree()->isExpanded(item->parent() ? item->parent()->index() : item->index()));
    QCOMPARE(bar->text(), address);
}

void AddressBarTest::standardFolders()
{
    bar->setAddress(folder.path());
    bar->showPopup();
    const QStandardPaths::StandardLocation locations[] = {
        QStandardPaths::DesktopLocation, QStandardPaths::DownloadLocation, QStandardPaths::DocumentsLocation,
        QStandardPaths::PicturesLocation};
    const QStringList names{"Desktop", "Download", "Documents", "Pictures"};
    // The shown name and the folder on disk differ in one case: "Download" is the display name of
    // ~/Downloads.
    const QStringList folders{"Desktop", "Downloads", "Documents", "Pictures"};
    // One chain, four standard folders and Computer. The loop reads rows 1 to 4 and so skips the
    // chain at row 0.
    QCOMPARE(places()->rowCount(), 6);
    for (int i = 0; i < 4; ++i) {
        QStandardItem *item = places()->item(i + 1);
        QCOMPARE(item->text(), QStandardPaths::displayName(locations[i]));
        QCOMPARE(item->text(), names.at(i));
        QCOMPARE(item->data(AddressBar::pathRole).toString(),
                 QDir::homePath() + QLatin1Char('/') + folders.at(i));
        QVERIFY(!item->icon().isNull());
        QCOMPARE(item->rowCount(), 0);
    }
}

void AddressBarTest::computerAndDrives()
{
    bar->setAddress(folder.path());
    bar->showPopup();
    QStandardItem *computer = places()->item(places()->rowCount() - 1);
    QCOMPARE(computer->text(), QStringLiteral("Computer"));
    // Computer is a heading: it cannot be selected and carries no path, unlike the drive below it.
    QVERIFY(!computer->isSelectable());
    QVERIFY(computer->data(AddressBar::pathRole).toString().isEmpty());
    QVERIFY(!computer->icon().isNull());
    QCOMPARE(computer->rowCount(), 1);
    QCOMPARE(computer->child(0)->text(), QStringLiteral("root"));
    QCOMPARE(computer->child(0)->data(AddressBar::pathRole).toString(), QStringLiteral("/"));
    QVERIFY(computer->child(0)->isSelectable());
}

void AddressBarTest::choosingAPartTellsIt()
{
    // The spy listens before the address is set, so a signal from setAddress() or from opening the
    // popup would raise the count above 1.
    QSignalSpy changes(bar, &AddressBar::addressChanged);
    bar->setAddress(folder.filePath(QStringLiteral("a/b")));
    bar->showPopup();
    QStandardItem *item = places()->item(0);
    // Follows the single children down the chain. Without a part named a, the loop ends at the
    // last item and the next check fails.
    while (item->rowCount() && item->text() != QLatin1String("a"))
        item = item->child(0);
    QCOMPARE(item->text(), QStringLiteral("a"));
    clickPlace(item->index());
    QTRY_COMPARE(changes.count(), 1);
    QCOMPARE(changes.first().at(0).toString(), folder.filePath(QStringLiteral("a")));
    QCOMPARE(changes.first().at(1).toInt(), 1);
    QCOMPARE(bar->text(), folder.filePath(QStringLiteral("a")));
    QTRY_VERIFY(!bar->popupTree()->isVisible());
    // Leaves time for a second signal, which the count below would show.
    QTest::qWait(20);
    QCOMPARE(changes.count(), 1);
}

void AddressBarTest::choosingTheDrive()
{
    QSignalSpy changes(bar, &AddressBar::addressChanged);
    bar->setAddress(folder.path());
    bar->showPopup();
    QStandardItem *computer = places()->item(places()->rowCount() - 1);
    // The drive under Computer and the start of the chain both carry "/"; this test clicks the
    // former.
    clickPlace(computer->child(0)->index());
    QTRY_COMPARE(changes.count(), 1);
    QCOMPARE(changes.first().at(0).toString(), QStringLiteral("/"));
    QCOMPARE(bar->text(), QStringLiteral("/"));
}

void AddressBarTest::computerCannotBeChosen()
{
    QSignalSpy changes(bar, &AddressBar::addressChanged);
    bar->setAddress(folder.path());
    bar->showPopup();
    clickPlace(places()->item(places()->rowCount() - 1)->index());
    QTest::qWait(50);
    QCOMPARE(changes.count(), 0);
    // A click on the heading neither sends a signal nor closes the popup.
    QVERIFY(bar->popupTree()->isVisible());
    QCOMPARE(bar->text(), folder.path());
}

void AddressBarTest::setAddressIsSilent()
{
    QSignalSpy changes(bar, &AddressBar::addressChanged);
    bar->setAddress(folder.filePath(QStringLiteral("a")));
    bar->setAddress(QStringLiteral("/"));
    QCOMPARE(changes.count(), 0);
    QCOMPARE(bar->text(), QStringLiteral("/"));
    QCOMPARE(bar->currentAddress(), QStringLiteral("/"));
    // text() follows what is typed into the overlay, and typing alone sends no addressChanged.
    bar->addressEdit()->setText(QStringLiteral("typed"));
    QCOMPARE(bar->text(), QStringLiteral("typed"));
    QCOMPARE(changes.count(), 0);
}

void AddressBarTest::focusFollowsTheOverlay()
{
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QVERIFY(!bar->hasFocus());
    bar->addressEdit()->setFocus();
    QTRY_VERIFY(bar->addressEdit()->hasFocus());
    // The focus sits in the overlay edit, but the bar reports it as its own.
    QVERIFY(bar->hasFocus());
    other->setFocus();
    QTRY_VERIFY(!bar->hasFocus());
}

void AddressBarTest::overlayCoversTheLineEdit()
{
    QVERIFY(bar->addressEdit()->isVisible());
    QCOMPARE(bar->addressEdit()->geometry(), bar->lineEdit()->geometry());
    const int before = bar->width();
    host->resize(900, 80);
    // The wait matters: before the layout has run, the two old geometries would still be equal and
    // the comparison would prove nothing.
    QTRY_VERIFY(bar->width() > before);
    QCOMPARE(bar->addressEdit()->geometry(), bar->lineEdit()->geometry());
}

void AddressBarTest::focusSelectsEverything()
{
    bar->setAddress(folder.filePath(QStringLiteral("a/b")));
    // The focus has to be elsewhere first, so that the bar really gains it below and selects its
    // text.
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    bar->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(bar->hasFocus());
    QCOMPARE(bar->addressEdit()->selectedText(), folder.filePath(QStringLiteral("a/b")));
}

QTEST_MAIN(AddressBarTest)
#include "tst_addressbar.moc"
