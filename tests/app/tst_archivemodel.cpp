/*
 * Opens real archives in CArchiveDataModel and checks the rows, columns, flags, sorting, index
 * validity and renaming it offers. Some tests use a model of their own; others go through the
 * panels of one main window that lives for the whole run. initTestCase makes the shared archives
 * before it opens that window, and tests that change an archive work on a copy or on one they made
 * themselves. Expected values come from outside the model where possible: the source files' times
 * and sizes, the 7z command's listing, or a second reader. Refused changes are proved by three
 * things together: no dialog, no job and an unchanged file hash.
 */
#include "archivefixtures.h"
#include "carchivedatamodel.h"
#include "filetree.h"
#include "filetreeview.h"
#include "mainwindow.h"
#include "modalanswerer.h"
#include "panelrows.h"
#include "passworddialogquestion.h"
#include "settings.h"
#include "urlspy.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QDesktopServices>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace archivefixtures;
using panelrows::rowNamed;
using panelrows::rowNames;

// The archive model over real archives: what a folder of an archive shows, its order, its signals
// and the renaming of entries, in the real main window's panels and in models of their own. The
// archives are made here by the 7z command, Python's zipfile and the program's own "qz" writer.
class ArchiveModelTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void browsingShowsSizesAndDates();
    void headers();
    void icons();
    void enterAndGoUp();
    void fileNameIsNotAFolder();
    void outsideTheRows();
    void hiddenZipEntry();
    void encryptedHeaders_data();
    void encryptedHeaders();
    void canAddToArchive_data();
    void canAddToArchive();
    void flagsFollowModifiable_data();
    void flagsFollowModifiable();
    void sortThroughHeader_data();
    void sortThroughHeader();
    void sortByHiddenColumn();
    void sortKeepsSelection_data();
    void sortKeepsSelection();
    void folderChangeInvalidatesIndexes();
    void testerFindsNothing();
    void reloadDuringRowBuild();
    void renameRefused_data();
    void renameRefused();
    void renameInvalidName();
    void renameInTheEditor();
    void renameFolder();
    void renameFolderWithoutEntry();
    void renameQz();
    void notEditable_data();
    void notEditable();
    void indexesForSelection_data();
    void indexesForSelection();

private:
    static MainWindow *window() { return MainWindow::instance(); }
    QString t(const QString &relative = QString()) const { return fixture.filePath(relative); }
    // A fresh copy of a fixture archive, for a test that changes it.
    QString copyOf(const QString &name, const QString &copyName);
    // The program's listing of an archive: entry path to entry index.
    static QMap<QString, int> entryIndexes(const QString &archive);
    void showInPanel(int panel, const QString &path);

    QTemporaryDir fixture;
    // Receives file URLs in place of the desktop, so a test cannot launch an outside program
    // through one. It has to outlive the handler registration, which cleanupTestCase removes.
    UrlSpy urlSpy;
    // The archives named here are shared by many tests and are not to be modified; a test that
    // writes takes copyOf first.
    QString nested;
    QString sortable;
    QString plainZip;
    // Time of small.bin taken from disk before packing, the expected value for the date column.
    QDateTime smallTime;
};

void ArchiveModelTest::initTestCase()
{
    // Sizes and dates are compared as text, such as "1.50 MB", so the decimal sign must not follow
    // the machine's locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Written before the main window is created, so that the window starts from known settings.
    writeDefaultSettings();
    // Closing a window or dialog during the tests must not make the application quit.
    QApplication::setQuitOnLastWindowClosed(false);
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &urlSpy, "open");
    // Needed by encryptedHeaders: it lets a request for a password open the real dialog, which the
    // answerer then fills in.
    PasswordDialogQuestion::install();
    QVERIFY(fixture.isValid());

    // tree.7z: a/b/c.txt, a/small.bin (512 B), big.bin (1.5 MiB), docs/a.txt, docs/sub/b.txt.
    QByteArray big(1572864, '\0');
    // The product is computed in 64 bits: for the last byte it is about 12.4 billion, far beyond a
    // 32-bit int. The remainder modulo 251 gives a repeatable pattern in place of a run of zeros.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char((qint64(i) * 7919 + 13) % 251);
    filetree::writeFile(t("tree/a/b/c.txt"), "c\n");
    filetree::writeFile(t("tree/a/small.bin"), QByteArray(512, 's'));
    filetree::writeFile(t("tree/big.bin"), big);
    filetree::writeFile(t("tree/docs/a.txt"), "alpha\n");
    filetree::writeFile(t("tree/docs/sub/b.txt"), "beta\n");
    smallTime = QFileInfo(t("tree/a/small.bin")).lastModified();
    nested = t("tree.7z");
    QVERIFY(sevenZip(nested, t("tree")));

    // sort.7z: File1, file2, file10 (sizes 3, 1, 2) and the folders dirB, dirA.
    filetree::writeFile(t("sort/File1"), "111");
    // The names need a comparison that ignores case and reads numbers as numbers (File1, file2,
    // file10), while by size the order is file2, file10, File1. A sort by the wrong column
    // therefore cannot pass unnoticed.
    filetree::writeFile(t("sort/file2"), "2");
    filetree::writeFile(t("sort/file10"), "10");
    QVERIFY(QDir().mkpath(t("sort/dirB")));
    QVERIFY(QDir().mkpath(t("sort/dirA")));
    sortable = t("sort.7z");
    QVERIFY(sevenZip(sortable, t("sort")));

    // plain.zip: no folder entries, as Python's zipfile writes them.
    plainZip = t("plain.zip");
    QVERIFY(pythonZip(plainZip,
                      {{"docs/a.txt", "a", 0, 3}, {"docs/sub/b.txt", "b", 0, 3}, {"top.txt", "t", 0, 3}}));

    // Comes after the archives are made, since the window opens on the fixture folder and should
    // find them there.
    QVERIFY(MainWindow::instance()->init(t()));
    // Mouse clicks on the header need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(window()));
}

// The window goes first, while the fixture folder and the spy it may use still exist. The global
// hooks are then taken back, before this object and its urlSpy are destroyed.
void ArchiveModelTest::cleanupTestCase()
{
    if (MainWindow::exists())
        delete MainWindow::instance();
    PasswordQuestion::install(nullptr);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// Resets the spy and the current panel only. The panels keep showing whatever the last test left
// there, so a test that uses the window sets its own path.
void ArchiveModelTest::init()
{
    urlSpy.urls.clear();
    window()->setCurrentPanel(0);
}

QString ArchiveModelTest::copyOf(const QString &name, const QString &copyName)
{
    return freshCopy(t(name), t(QStringLiteral("copies/") + copyName));
}

// Reads the archive with a separate reader, so the expected indexes do not come from the model
// under test. If the archive cannot be opened the map is empty, and value() then gives 0 for any
// path.
QMap<QString, int> ArchiveModelTest::entryIndexes(const QString &archive)
{
    FileArchive reader(nullptr);
    QMap<QString, int> indexes;
    if (reader.openArchive(archive)) {
        for (const ArchiveItemInfo &item : reader.itemList())
            indexes.insert(item.path, item.index);
    }
    return indexes;
}

// The path may name an archive or a folder inside one, as in "edited.7z/docs". The check makes
// sure that the panel really switched to the archive before the test relies on its rows.
void ArchiveModelTest::showInPanel(int panel, const QString &path)
{
    window()->setPanelPath(path, panel, true);
    QVERIFY(window()->showsArchive(panel));
}

void ArchiveModelTest::browsingShowsSizesAndDates()
{
    CArchiveDataModel model(window());
    QVERIFY(model.openArchive(nested, QString()));
    QCOMPARE(model.archiveFileName(), nested);
    // Folders come before files, each group by name, although "big.bin" would sort between "a" and
    // "docs".
    QCOMPARE(rowNames(&model), (QStringList{"a", "docs", "big.bin"}));
    const QModelIndex bigRow = rowNamed(&model, QStringLiteral("big.bin"));
    // 1572864 bytes divided by 1048576 is exactly 1.5, shown with two decimals.
    QCOMPARE(bigRow.siblingAtColumn(1).data().toString(), QStringLiteral("1.50 MB"));
    // Compared as text down to the minute, so a difference in how finely the archive and the file
    // system store times does not matter.
    QCOMPARE(bigRow.siblingAtColumn(3).data().toString(),
             QFileInfo(t("tree/big.bin")).lastModified().toString(QStringLiteral("dd.MM.yyyy hh:mm")));
    // Folders show neither a size nor a date; column 2 shows nothing.
    const QModelIndex folderRow = rowNamed(&model, QStringLiteral("a"));
    QVERIFY(model.isFolder(folderRow));
    QCOMPARE(folderRow.siblingAtColumn(1).data().toString(), QString());
    QCOMPARE(folderRow.siblingAtColumn(3).data().toString(), QString());
    // No value at all, unlike the size of a folder, which is compared as an empty text.
    QVERIFY(!bigRow.siblingAtColumn(2).data().isValid());
    QCOMPARE(bigRow.data(Qt::EditRole).toString(), QStringLiteral("big.bin"));

    // Entering the folder replaces the rows, so the indexes fetched above must not be used after
    // this point.
    model.enterFolder(folderRow);
    QCOMPARE(model.currentFolder(), QStringLiteral("a"));
    QCOMPARE(rowNames(&model), (QStringList{"b", "small.bin"}));
    const QModelIndex smallRow = rowNamed(&model, QStringLiteral("small.bin"));
    QCOMPARE(smallRow.siblingAtColumn(1).data().toString(), QStringLiteral("512 B"));
    QCOMPARE(smallRow.siblingAtColumn(3).data().toString(),
             smallTime.toString(QStringLiteral("dd.MM.yyyy hh:mm")));
    QCOMPARE(model.itemName(smallRow), QStringLiteral("small.bin"));
    // Within the folder the row is just "small.bin", but its archive index has to be that of the
    // entry "a/small.bin".
    QCOMPARE(model.archiveIndexAt(smallRow), entryIndexes(nested).value(QStringLiteral("a/small.bin")));
}

void ArchiveModelTest::headers()
{
    CArchiveDataModel model(window());
    QVERIFY(model.openArchive(nested, QString()));
    const QStringList texts{"Name", "Size", "", "Date modified"};
    for (int section = 0; section < 4; ++section) {
        QCOMPARE(model.headerData(section, Qt::Horizontal).toString(), texts.at(section));
        QCOMPARE(model.headerData(section, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignLeft | Qt::AlignVCenter));
    }
    // Only the first section has a decoration, an image of 16 by 1 pixels.
    const QImage strip = model.headerData(0, Qt::Horizontal, Qt::DecorationRole).value<QImage>();
    QCOMPARE(strip.size(), QSize(16, 1));
    // Converted first, so that the pixel has an alpha channel whatever the format of the image.
    // Alpha 0 means fully transparent.
    QCOMPARE(qAlpha(strip.convertToFormat(QImage::Format_ARGB32).pixel(0, 0)), 0);
    QVERIFY(!model.headerData(1, Qt::Horizontal, Qt::DecorationRole).isValid());
    QCOMPARE(model.columnCount(), 4);
}

void ArchiveModelTest::icons()
{
    CArchiveDataModel model(window());
    QVERIFY(model.openArchive(nested, QString()));
    QFileIconProvider provider;
    // QIcon has no comparison of its own, so icons are compared as images drawn at the same size.
    const QImage folderIcon = provider.icon(QFileIconProvider::Folder).pixmap(16).toImage();
    for (int row = 0; row < model.rowCount(); ++row) {
        const QIcon icon = model.index(row, 0).data(Qt::DecorationRole).value<QIcon>();
        QVERIFY(!icon.isNull());
        if (model.isFolder(model.index(row, 0)))
            QCOMPARE(icon.pixmap(16).toImage(), folderIcon);
        // The icon belongs to the name column; the size column must not repeat it.
        QVERIFY(!model.index(row, 1).data(Qt::DecorationRole).isValid());
    }
}

void ArchiveModelTest::enterAndGoUp()
{
    CArchiveDataModel model(window());
    QVERIFY(model.openArchive(nested, QString()));
    model.enterFolder(rowNamed(&model, QStringLiteral("a")));
    model.enterFolder(rowNamed(&model, QStringLiteral("b")));
    QCOMPARE(model.currentFolder(), QStringLiteral("a/b"));
    QCOMPARE(rowNames(&model), QStringList{"c.txt"});
    // Each step up removes one part of the path: "a/b", then "a", then the empty string, which
    // stands for the root of the archive.
    model.cdUp();
    QCOMPARE(model.currentFolder(), QStringLiteral("a"));
    QCOMPARE(rowNames(&model), (QStringList{"b", "small.bin"}));
    model.cdUp();
    QCOMPARE(model.currentFolder(), QString());
    QCOMPARE(rowNames(&model), (QStringList{"a", "docs", "big.bin"}));
    // A file row is not entered.
    model.enterFolder(rowNamed(&model, QStringLiteral("big.bin")));
    QCOMPARE(model.currentFolder(), QString());
}

void ArchiveModelTest::fileNameIsNotAFolder()
{
    CArchiveDataModel model(window());
    QVERIFY(model.openArchive(nested, QString()));
    // Created after the archive is open, so it counts only resets caused by the call below. A
    // refused folder must not reset the model, because a reset would cost the views their
    // selection.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setCurrentFolder(QStringLiteral("big.bin"));
    QCOMPARE(model.currentFolder(), QString());
    QCOMPARE(rowNames(&model), (QStringList{"a", "docs", "big.bin"}));
    QCOMPARE(resets.count(), 0);
}

// The lookups must give neutral results for input outside the model, and not read past the three
// rows it has.
void ArchiveModelTest::outsideTheRows()
{
    CArchiveDataModel model(window());
    QVERIFY(model.openArchive(nested, QString()));
    // This archive has five rows, so row 4 is a valid index there. In the first model, with three
    // rows, the same number would lie past the end.
    CArchiveDataModel other(window());
    QVERIFY(other.openArchive(sortable, QString()));
    // An index of another model, or of a row that is gone, is no row of this one.
    for (const QModelIndex &index : {QModelIndex(), other.index(4, 0)}) {
        QVERIFY(!model.isFolder(index));
        QCOMPARE(model.itemName(index), QString());
        QCOMPARE(model.archiveIndexAt(index), 0);
        QVERIFY(!model.data(index).isValid());
    }
    QCOMPARE(model.archiveIndexAtRow(-1), 0);
    QCOMPARE(model.archiveIndexAtRow(99), 0);
    // An unknown name gives 0, which is also the number of the first row. The result alone does
    // not tell the two apart; containsName does.
    QCOMPARE(model.rowOfName(QStringLiteral("unknown")), 0);
    QVERIFY(!model.containsName(QStringLiteral("unknown")));
    // The root of tree.7z shows three rows, so 2 is the last valid number and 3 the first one
    // outside.
    QVERIFY(model.isCurrentArchiveIndexValid(2));
    QVERIFY(!model.isCurrentArchiveIndexValid(3));
    QVERIFY(!model.isCurrentArchiveIndexValid(-1));
}

void ArchiveModelTest::hiddenZipEntry()
{
    const QString archive = t("hidden.zip");
    // The entries with 0x22 in place of 0x20 are the ones that must not show. The folder docs has
    // nothing else in it, so it gets no row either.
    QVERIFY(pythonZip(archive, {{"a.txt", "a", 0x20, 0}, {".h", "h", 0x22, 0}, {"docs/.x", "x", 0x22, 0}}));
    CArchiveDataModel model(window());
    QVERIFY(model.openArchive(archive, QString()));
    QCOMPARE(rowNames(&model), QStringList{"a.txt"});
    QVERIFY(!model.containsName(QStringLiteral(".h")));
}

void ArchiveModelTest::encryptedHeaders_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("opened");
    QTest::newRow("password typed") << "secret" << true;
    QTest::newRow("question cancelled") << "" << false;
}

// Tries the same password question twice: once through a panel of the window and once through a
// model that no panel owns.
void ArchiveModelTest::encryptedHeaders()
{
    QFETCH(QString, answer);
    QFETCH(bool, opened);
    // A new archive each time: the password cache knows none for it.
    const QString archive = t(QStringLiteral("enc-%1.7z").arg(opened ? "open" : "cancel"));
    // With -mhe=on the list of names is encrypted as well, so the model cannot show even the root
    // without the password.
    QVERIFY(sevenZip(archive, t("tree/docs"), {QStringLiteral("-mhe=on"), QStringLiteral("-psecret")}));
    ModalAnswerer answerer;
    // Has to be queued before the path is set, since setPanelPath does not return while the
    // question is open.
    answerer.expect(QStringLiteral("PasswordDialog"), ModalAnswerer::answerPassword(answer));
    window()->setPanelPath(archive, 0, true);
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(answerer.pendingSteps(), 0);
    CArchiveDataModel *model = window()->archiveModel(0);
    QCOMPARE(window()->showsArchive(0), opened);
    // After a cancelled question the panel does not show the archive, and its model must have no
    // rows, not those of an earlier test.
    QCOMPARE(rowNames(model), opened ? (QStringList{"sub", "a.txt"}) : QStringList());

    // The model's own answer.
    CArchiveDataModel own(window());
    // A second new archive. If the password of the first had been cached and were used again, no
    // question would come and the step would stay pending.
    const QString another = t(QStringLiteral("enc-own-%1.7z").arg(opened ? "open" : "cancel"));
    QVERIFY(sevenZip(another, t("tree/docs"), {QStringLiteral("-mhe=on"), QStringLiteral("-psecret")}));
    answerer.expect(QStringLiteral("PasswordDialog"), ModalAnswerer::answerPassword(answer));
    QCOMPARE(own.openArchive(another, QString()), opened);
    QCOMPARE(rowNames(&own), opened ? (QStringList{"sub", "a.txt"}) : QStringList());
    QCOMPARE(answerer.pendingSteps(), 0);
}

// The answer depends on the name alone, without regard to case. The refused names are xz, gz and
// bz2, which pack a single stream, rar, and first volumes ending in .001, whatever format stands
// before that suffix.
void ArchiveModelTest::canAddToArchive_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("modifiable");
    for (const char *name : {"x.xz", "x.XZ", "x.gz", "x.tar.Gz", "x.bz2", "x.BZ2", "x.xz.001", "x.GZ.001",
                             "x.bz2.001", "x.rar", "x.RAR", "x.7z.001", "x.zip.001", "x.tar.001", "x.qz.001"})
        QTest::newRow(name) << name << false;
    for (const char *name : {"x.7z", "x.zip", "x.tar", "x.wim", "x.qz", "x.ZIP"})
        QTest::newRow(name) << name << true;
}

void ArchiveModelTest::canAddToArchive()
{
    QFETCH(QString, name);
    QFETCH(bool, modifiable);
    CArchiveDataModel model(window());
    // Nothing is there: the model still keeps the path it was asked to open.
    QVERIFY(!model.openArchive(t(QStringLiteral("absent/") + name), QString()));
    QCOMPARE(model.canAddToArchive(), modifiable);
    // The invalid index stands for the root, which is what a drop on the empty area of a view
    // refers to. An archive that cannot take files must not offer that drop.
    QCOMPARE(model.flags(QModelIndex()), modifiable ? Qt::ItemIsDropEnabled : Qt::NoItemFlags);
}

void ArchiveModelTest::flagsFollowModifiable_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<bool>("modifiable");
    QTest::newRow("7z") << "tree.7z" << true;
    QTest::newRow("rar") << "<rar>" << false;
}

void ArchiveModelTest::flagsFollowModifiable()
{
    QFETCH(QString, archive);
    QFETCH(bool, modifiable);
    // "<rar>" is a mark for a ready-made archive in the fixtures folder; the other row uses one
    // made by initTestCase.
    const QString path = archive == QLatin1String("<rar>")
                             ? QStringLiteral(TOMLIVAR_FIXTURES_DIR "/rar/rar4-stored.rar")
                             : t(archive);
    CArchiveDataModel model(window());
    QVERIFY(model.openArchive(path, QString()));
    QVERIFY(model.rowCount() > 0);
    for (int column = 0; column < 4; ++column) {
        const Qt::ItemFlags flags = model.flags(model.index(0, column));
        // Dragging out and selecting must work for any archive, since neither changes it. Dropping
        // and editing depend on whether it can be modified.
        QVERIFY(flags & Qt::ItemIsDragEnabled);
        QVERIFY(flags & Qt::ItemIsEnabled);
        QVERIFY(flags & Qt::ItemIsSelectable);
        QCOMPARE(bool(flags & Qt::ItemIsDropEnabled), modifiable);
        // Only the name can be edited, which matches renameRefused, where setData on column 1 is
        // turned down.
        QCOMPARE(bool(flags & Qt::ItemIsEditable), modifiable && column == 0);
    }
    QCOMPARE(model.flags(QModelIndex()), modifiable ? Qt::ItemIsDropEnabled : Qt::NoItemFlags);
}

// The clicks are counted from a view sorted by name, ascending. A click on another column sorts it
// ascending, and a click on the current one turns the order round, so "size, descending" needs
// two.
void ArchiveModelTest::sortThroughHeader_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("name, ascending") << 0 << 0 << QStringList{"dirA", "dirB", "File1", "file2", "file10"};
    QTest::newRow("name, descending") << 0 << 1 << QStringList{"file10", "file2", "File1", "dirB", "dirA"};
    // Folders have no size: they sort as 0.
    QTest::newRow("size, ascending") << 1 << 1 << QStringList{"*", "*", "file2", "file10", "File1"};
    QTest::newRow("size, descending") << 1 << 2 << QStringList{"File1", "file10", "file2", "*", "*"};
}

void ArchiveModelTest::sortThroughHeader()
{
    QFETCH(int, column);
    QFETCH(int, clicks);
    QFETCH(QStringList, rows);
    showInPanel(0, sortable);
    FileTreeView *view = window()->view(0);
    // The view is shared and may still be sorted as another test left it; the number of clicks
    // holds only from this state.
    view->sortByColumn(0, Qt::AscendingOrder);
    QHeaderView *header = view->header();
    for (int i = 0; i < clicks; ++i) {
        // Apart by more than the double-click distance, so that two clicks stay two.
        const QPoint point(header->sectionViewportPosition(column) + 10 + 20 * i, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    }
    QCOMPARE(header->sortIndicatorSection(), column);
    QStringList shown = rowNames(view->model());
    // Both folders have size 0, so their order among themselves is open. Where the row says "*"
    // the shown name is masked, and the test checks only that the files are in their places.
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i) == QLatin1String("*"))
            shown[i] = QStringLiteral("*");
    }
    QCOMPARE(shown, rows);
    // Leaves the shared view in the order other tests expect.
    view->sortByColumn(0, Qt::AscendingOrder);
}

// Column 2 has no values, so every comparison is a tie. With 10000 rows, a comparison that handled
// ties inconsistently would be likely to lose or repeat rows.
void ArchiveModelTest::sortByHiddenColumn()
{
    QVERIFY(QDir().mkpath(t("many")));
    for (int i = 0; i < 10000; ++i)
        filetree::writeFile(t(QStringLiteral("many/f%1").arg(i)), QByteArray());
    const QString archive = t("many.7z");
    // Stored without compression, as only the number of entries matters here.
    QVERIFY(sevenZip(archive, t("many"), {QStringLiteral("-mx0")}));
    CArchiveDataModel model(window());
    QVERIFY(model.openArchive(archive, QString()));
    QCOMPARE(model.rowCount(), 10000);
    model.sort(2, Qt::AscendingOrder);
    model.sort(2, Qt::DescendingOrder);
    QStringList names = rowNames(&model);
    QCOMPARE(names.size(), 10000);
    // std::unique removes only neighbours that are equal, so the names are sorted first. If 10000
    // are left afterwards, none was lost and none appears twice.
    names.sort();
    names.erase(std::unique(names.begin(), names.end()), names.end());
    QCOMPARE(names.size(), 10000);
}

void ArchiveModelTest::sortKeepsSelection_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    for (int column : {0, 1, 2, 3}) {
        for (bool descending : {false, true})
            QTest::addRow("column %d, %s", column, descending ? "descending" : "ascending")
                << column << descending;
    }
}

// A selection has to follow its entry, not its row number, when a sort moves the rows.
void ArchiveModelTest::sortKeepsSelection()
{
    QFETCH(int, column);
    QFETCH(bool, descending);
    // Sizes and times run against the names, so every sort moves a.txt.
    const QString archive = t("three.7z");
    // Built by the first row of the table and reused by the others, as the fixture folder is not
    // swept between tests.
    if (!QFileInfo::exists(archive)) {
        const QDateTime base = QDateTime::currentDateTime().addDays(-3);
        const char *const names[] = {"a.txt", "b.txt", "c.txt"};
        for (int i = 0; i < 3; ++i) {
            const QString path = t(QStringLiteral("three/") + QLatin1String(names[i]));
            // The sizes are 30, 20 and 10 bytes for a.txt, b.txt and c.txt. By size, ascending,
            // a.txt therefore goes from the first place to the last.
            filetree::writeFile(path, QByteArray(30 - 10 * i, 'x'));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Each file is one hour older than the one before, so a.txt is the newest and moves in
            // a sort by date too.
            QVERIFY(file.setFileTime(base.addSecs(-3600 * i), QFileDevice::FileModificationTime));
        }
        QVERIFY(sevenZip(archive, t("three")));
    }
    showInPanel(0, archive);
    FileTreeView *view = window()->view(0);
    view->sortByColumn(0, Qt::AscendingOrder);
    const QModelIndex a = rowNamed(view->model(), QStringLiteral("a.txt"));
    view->selectionModel()->setCurrentIndex(a,
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->sortByColumn(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    const QModelIndexList selected = view->selectionModel()->selectedRows(0);
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().data().toString(), QStringLiteral("a.txt"));
    // The current index is kept apart from the selection in Qt, so it has to be checked
    // separately.
    QCOMPARE(view->currentIndex().data().toString(), QStringLiteral("a.txt"));
    // A second move, back to the start, shows that the selection survives repeated sorts.
    view->sortByColumn(0, Qt::AscendingOrder);
    QCOMPARE(view->selectionModel()->selectedRows(0).value(0).data().toString(), QStringLiteral("a.txt"));
}

// A persistent index follows a row that merely moves and becomes invalid when the model is reset
// or the row removed. Both a change of folder and a reload must therefore end the old indexes, or
// a view could act on the wrong entry.
void ArchiveModelTest::folderChangeInvalidatesIndexes()
{
    CArchiveDataModel model(window());
    QVERIFY(model.openArchive(nested, QString()));
    const QPersistentModelIndex last(model.index(2, 0));
    QVERIFY(last.isValid());
    model.setCurrentFolder(QStringLiteral("docs"));
    QVERIFY(!last.isValid());
    const QPersistentModelIndex first(model.index(0, 1));
    model.reload();
    QVERIFY(!first.isValid());
}

void ArchiveModelTest::testerFindsNothing()
{
    const QString archive = copyOf(QStringLiteral("tree.7z"), QStringLiteral("tester.7z"));
    filetree::writeFile(t("dropped/new.txt"), "new\n");
    CArchiveDataModel *model = window()->archiveModel(0);
    // Attached before the archive is shown, so that it also checks the signals of that first
    // change. In QtTest mode each inconsistency it finds becomes a failure of this test.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ModalAnswerer answerer;
    // Renaming and dropping run real jobs, whose progress dialogs may appear; they need no answer.
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));

    showInPanel(0, archive);
    model->enterFolder(rowNamed(model, QStringLiteral("docs")));
    model->cdUp();
    for (int column : {0, 1, 2, 3}) {
        model->sort(column, Qt::DescendingOrder);
        model->sort(column, Qt::AscendingOrder);
    }
    model->sort(0, Qt::AscendingOrder);
    model->reload();
    QVERIFY(model->setData(rowNamed(model, QStringLiteral("big.bin")), QStringLiteral("huge.bin")));
    QVERIFY(model->containsName(QStringLiteral("huge.bin")));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(t("dropped/new.txt"))});
    // Row and column -1 with an invalid parent is how Qt reports a drop on the empty area, so the
    // file goes into the folder shown, here the root.
    QVERIFY(model->dropMimeData(&data, Qt::CopyAction, -1, -1, QModelIndex()));
    QVERIFY(model->containsName(QStringLiteral("new.txt")));
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
}

// A reload that arrives while the rows are still being built must win over the build it
// interrupts.
void ArchiveModelTest::reloadDuringRowBuild()
{
    QVERIFY(QDir().mkpath(t("big30k")));
    for (int i = 0; i < 30000; ++i)
        filetree::writeFile(t(QStringLiteral("big30k/e%1").arg(i)), QByteArray());
    const QString archive = t("big30k.7z");
    QVERIFY(sevenZip(archive, t("big30k"), {QStringLiteral("-mx0")}));
    CArchiveDataModel model(window());
    QVERIFY(model.openArchive(archive, QString()));
    QCOMPARE(model.rowCount(), 30000);

    // The archive changes behind the model's back; the reload that the timer asks for lists it anew.
    filetree::writeFile(t("late/late.txt"), "late\n");
    // Adds to the existing archive, so the new listing has 30000 + 1 entries. The model does not
    // know about it yet.
    QVERIFY(sevenZip(archive, t("late"), {}, {QStringLiteral("late.txt")}));
    bool fired = false;
    int rowsWhenFired = -1;
    // A timer of 0 ms fires as soon as events are processed. The test itself does not run the
    // event loop before it checks the flag, so the timer can only fire from inside
    // setCurrentFolder.
    QTimer::singleShot(0, &model, [&] {
        fired = true;
        // Still the full old count: a half-built list must not be visible from outside.
        rowsWhenFired = model.rowCount();
        model.reload();
    });
    model.setCurrentFolder(QString());
    QVERIFY(fired);
    QCOMPARE(rowsWhenFired, 30000);
    // If the interrupted build went on and put its own result in place last, the count would fall
    // back to 30000.
    QCOMPARE(model.rowCount(), 30001);
    QVERIFY(model.containsName(QStringLiteral("late.txt")));
}

void ArchiveModelTest::renameRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::newRow("its own name") << "a.txt" << 0 << int(Qt::EditRole);
    QTest::newRow("empty name") << "" << 0 << int(Qt::EditRole);
    QTest::newRow("column 1") << "x.txt" << 1 << int(Qt::EditRole);
    QTest::newRow("display role") << "x.txt" << 0 << int(Qt::DisplayRole);
    QTest::newRow("decoration role") << "x.txt" << 0 << int(Qt::DecorationRole);
}

// Covers requests that must be turned down quietly: setData returns false with no message, no job
// and no change to the file.
void ArchiveModelTest::renameRefused()
{
    QFETCH(QString, name);
    QFETCH(int, column);
    QFETCH(int, role);
    const QString archive = copyOf(QStringLiteral("tree.7z"), QStringLiteral("refused.7z"));
    // Taken before the model opens the archive, so that a write at any point of the test would
    // change the result.
    const QByteArray before = fileHash(archive);
    CArchiveDataModel model(window());
    QVERIFY(model.openArchive(archive, QStringLiteral("docs")));
    ModalAnswerer answerer;
    JobCounter jobs;
    QVERIFY(!model.setData(rowNamed(&model, QStringLiteral("a.txt")).siblingAtColumn(column), name, role));
    QVERIFY(answerer.seen().isEmpty());
    QCOMPARE(jobs.count(), 0);
    QCOMPARE(fileHash(archive), before);
}

void ArchiveModelTest::renameInvalidName()
{
    const QString archive = copyOf(QStringLiteral("tree.7z"), QStringLiteral("invalid.7z"));
    const QByteArray before = fileHash(archive);
    CArchiveDataModel model(window());
    QVERIFY(model.openArchive(archive, QStringLiteral("docs")));
    ModalAnswerer answerer;
    QStringList buttons;
    // The button texts are collected before the click, as the click closes the box. Hidden buttons
    // are left out, because only what the user sees counts.
    answerer.expect(QStringLiteral("QMessageBox"), [&buttons](QWidget *box) {
        for (QAbstractButton *button : box->findChildren<QAbstractButton *>()) {
            if (button->isVisible())
                buttons << button->text();
        }
        ModalAnswerer::clickText(QStringLiteral("OK"))(box);
    });
    JobCounter jobs;
    // The colon makes the name unacceptable. Unlike the cases in renameRefused, this one is
    // explained to the user, and still no job may start.
    model.setData(rowNamed(&model, QStringLiteral("a.txt")), QStringLiteral("a:b"));
    QCOMPARE(jobs.count(), 0);
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().title, QStringLiteral("Invalid filename"));
    QCOMPARE(answerer.seen().first().text,
             QStringLiteral("<b>The name \"a:b\"can not be used.</b><p>Try using another name, with fewer "
                            "characters or no punctuations marks."));
    QCOMPARE(buttons, QStringList{"OK"});
    QCOMPARE(fileHash(archive), before);
    QVERIFY(model.containsName(QStringLiteral("a.txt")));
}

void ArchiveModelTest::renameInTheEditor()
{
    const QString archive = copyOf(QStringLiteral("tree.7z"), QStringLiteral("edited.7z"));
    const QString docs = archive + QStringLiteral("/docs");
    // Both panels show the same folder, so the test can see that a rename in one is followed by
    // the other.
    showInPanel(1, docs);
    showInPanel(0, docs);
    FileTreeView *view = window()->view(0);
    window()->activateWindow();
    // Key presses go to the focused widget, and a widget has focus only in an active window.
    // Without these waits the F2 below could get lost.
    QVERIFY(QTest::qWaitForWindowActive(window()));
    view->setFocus();
    QTRY_VERIFY(view->hasFocus());
    const QModelIndex a = rowNamed(view->model(), QStringLiteral("a.txt"));
    view->selectionModel()->setCurrentIndex(a,
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ModalAnswerer answerer;
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    // The view takes F2 for its own editor.
    QTest::keyClick(view, Qt::Key_F2);
    // The view deletes its editor once the edit is over; a QPointer then turns null, where a plain
    // pointer would dangle.
    QPointer<QLineEdit> editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("a.txt"));
    // The editor opens with the old name in it; selecting everything makes the typed text replace
    // it completely.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("b.txt"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits from the event loop; the job runs inside that turn.
    QTRY_VERIFY(editor.isNull() || !editor->isVisible());
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));

    // The result is read by the 7z command, so it does not rest on the model's own view of the
    // archive. Full paths are needed, as docs/sub holds a b.txt as well.
    const QStringList listed = listedBy7z(archive);
    QVERIFY(listed.contains(QStringLiteral("docs/b.txt")));
    QVERIFY(!listed.contains(QStringLiteral("docs/a.txt")));
    // The content is still that of the old docs/a.txt, so the entry was renamed and not swapped
    // for another.
    QCOMPARE(bytesBy7z(archive, QStringLiteral("docs/b.txt")), QByteArray("alpha\n"));
    for (int panel : {0, 1}) {
        QCOMPARE(window()->archiveModel(panel)->currentFolder(), QStringLiteral("docs"));
        QCOMPARE(rowNames(window()->view(panel)->model()), (QStringList{"sub", "b.txt"}));
    }
}

// Renaming a folder has to change the path of every entry below it: docs/sub/b.txt becomes
// papers/sub/b.txt, two levels down.
void ArchiveModelTest::renameFolder()
{
    const QString archive = copyOf(QStringLiteral("tree.7z"), QStringLiteral("folder.7z"));
    CArchiveDataModel model(window());
    QVERIFY(model.openArchive(archive, QString()));
    ModalAnswerer answerer;
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    QVERIFY(model.setData(rowNamed(&model, QStringLiteral("docs")), QStringLiteral("papers")));
    QStringList listed = listedBy7z(archive);
    // Sorted because the order in which entries are listed is not what is checked here.
    listed.sort();
    QCOMPARE(listed, (QStringList{"a", "a/b", "a/b/c.txt", "a/small.bin", "big.bin", "papers", "papers/a.txt",
                                  "papers/sub", "papers/sub/b.txt"}));
    QCOMPARE(rowNames(&model), (QStringList{"a", "papers", "big.bin"}));
}

void ArchiveModelTest::renameFolderWithoutEntry()
{
    // In this archive docs exists only as the first part of two paths and has no entry of its own.
    // The request is refused quietly, without a box or a job.
    const QString archive = copyOf(QStringLiteral("plain.zip"), QStringLiteral("plain.zip"));
    const QByteArray before = fileHash(archive);
    CArchiveDataModel model(window());
    QVERIFY(model.openArchive(archive, QString()));
    ModalAnswerer answerer;
    JobCounter jobs;
    // The row carries docs/a.txt: renaming that file instead would be a plain fault.
    QVERIFY(!model.setData(rowNamed(&model, QStringLiteral("docs")), QStringLiteral("papers")));
    QVERIFY(answerer.seen().isEmpty());
    QCOMPARE(jobs.count(), 0);
    QCOMPARE(fileHash(archive), before);
}

void ArchiveModelTest::renameQz()
{
    filetree::writeFile(t("qzsrc/notes/one.txt"), "one\n");
    filetree::writeFile(t("qzsrc/notes/two.txt"), "two\n");
    const QString archive = t("renamed.qz");
    // The last argument is the base folder, so the stored paths begin with "notes" and not with
    // the full path on disk.
    QVERIFY(qzArchive(archive, {t("qzsrc/notes")}, t("qzsrc")));
    CArchiveDataModel model(window());
    QVERIFY(model.openArchive(archive, QStringLiteral("notes")));
    QCOMPARE(rowNames(&model), (QStringList{"one.txt", "two.txt"}));
    JobCounter jobs;
    ModalAnswerer answerer;
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    QVERIFY(model.setData(rowNamed(&model, QStringLiteral("one.txt")), QStringLiteral("first.txt")));
    QStringList listed = listedByProgram(archive);
    listed.sort();
    // The folder "notes" is an entry in its own right and has to keep its name when a file in it
    // gets a new one.
    QCOMPARE(listed, (QStringList{"notes", "notes/first.txt", "notes/two.txt"}));
    QCOMPARE(rowNames(&model), (QStringList{"first.txt", "two.txt"}));
    // One rename is one job, in contrast to the refused cases, which count none.
    QCOMPARE(jobs.count(), 1);
}

void ArchiveModelTest::notEditable_data()
{
    QTest::addColumn<QString>("archive");
    QTest::newRow("rar") << "<rar>";
    QTest::newRow("tar.gz") << "x.tar.gz";
    QTest::newRow("7z volume") << "x.7z.001";
}

void ArchiveModelTest::notEditable()
{
    QFETCH(QString, archive);
    QString path;
    if (archive == QLatin1String("<rar>")) {
        path = QStringLiteral(TOMLIVAR_FIXTURES_DIR "/rar/rar4-stored.rar");
    } else if (archive == QLatin1String("x.tar.gz")) {
        path = t("x.tar.gz");
        QCOMPARE(programrun::runTool(QStringLiteral("tar"),
                                     {QStringLiteral("-czf"), path, QStringLiteral("docs")}, t("tree")),
                 0);
    } else {
        path = t("vol/x.7z.001");
        // Stored without compression, the 1.5 MiB of big.bin cannot shrink below the volume size
        // of 100k. The check for x.7z.002 makes sure that the archive really was split.
        QVERIFY(sevenZip(t("vol/x.7z"), t("tree"), {QStringLiteral("-v100k"), QStringLiteral("-mx0")}));
        QVERIFY(QFileInfo::exists(t("vol/x.7z.002")));
    }
    const QByteArray before = fileHash(path);
    CArchiveDataModel model(window());
    QVERIFY(model.openArchive(path, QString()));
    QVERIFY(model.rowCount() > 0);
    ModalAnswerer answerer;
    JobCounter jobs;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        // A view asks the flags before it opens an editor, but setData can also be called
        // directly, so both have to refuse.
        QVERIFY(!(model.flags(index) & Qt::ItemIsEditable));
        QVERIFY(!model.setData(index, QStringLiteral("renamed")));
    }
    QVERIFY(answerer.seen().isEmpty());
    QCOMPARE(jobs.count(), 0);
    QCOMPARE(fileHash(path), before);
}

// A selected folder stands for its own entry, if it has one, and for everything below it.
void ArchiveModelTest::indexesForSelection_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("selected");
    // Entries by path: the expected indexes are theirs, from the program's own listing.
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("a file row") << "tree.7z"
                                << "docs" << QStringList{"a.txt"} << QStringList{"docs/a.txt"};
    QTest::newRow("a folder the archive lists")
        << "tree.7z"
        << "" << QStringList{"docs"} << QStringList{"docs", "docs/a.txt", "docs/sub", "docs/sub/b.txt"};
    QTest::newRow("a folder and a file") << "tree.7z"
                                         << "" << QStringList{"a", "big.bin"}
                                         << QStringList{"a", "a/b", "a/b/c.txt", "a/small.bin", "big.bin"};
    QTest::newRow("a folder known by its contents")
        << "plain.zip"
        << "" << QStringList{"docs"} << QStringList{"docs/a.txt", "docs/sub/b.txt"};
    // The two folders differ only in case. The next row fixes that choosing just "docs" brings in
    // Docs/x too, so the lookup below a folder does not tell them apart by case.
    QTest::newRow("folders differing in case")
        << "cases.7z"
        << "" << QStringList{"Docs", "docs"} << QStringList{"Docs/x", "docs/y"};
    QTest::newRow("one of them") << "cases.7z"
                                 << "" << QStringList{"docs"} << QStringList{"Docs/x", "docs/y"};
    QTest::newRow("nothing") << "tree.7z"
                             << "" << QStringList{} << QStringList{};
}

void ArchiveModelTest::indexesForSelection()
{
    QFETCH(QString, archive);
    QFETCH(QString, folder);
    QFETCH(QStringList, selected);
    QFETCH(QStringList, entries);
    // Made on first use and shared by both rows. It needs a file system that keeps Docs and docs
    // apart.
    if (archive == QLatin1String("cases.7z") && !QFileInfo::exists(t("cases.7z"))) {
        filetree::writeFile(t("cases/Docs/x"), "x");
        filetree::writeFile(t("cases/docs/y"), "y");
        // The two files are named one by one, so the archive gets no entries for the folders
        // themselves. The expected lists therefore hold only Docs/x and docs/y.
        QVERIFY(
            sevenZip(t("cases.7z"), t("cases"), {}, {QStringLiteral("Docs/x"), QStringLiteral("docs/y")}));
    }
    CArchiveDataModel model(window());
    QVERIFY(model.openArchive(t(archive), folder));
    QModelIndexList indexes;
    for (const QString &name : selected) {
        const QModelIndex row = rowNamed(&model, name);
        QVERIFY2(row.isValid(), qPrintable(name));
        // Every column, as a selection gives them: only column 0 counts.
        for (int column = 0; column < 4; ++column)
            indexes << row.siblingAtColumn(column);
    }
    const QMap<QString, int> listing = entryIndexes(t(archive));
    QList<int> expected;
    for (const QString &entry : entries) {
        // Checked first, because value() would give 0 for a path that is not listed, and 0 can be
        // a real index.
        QVERIFY2(listing.contains(entry), qPrintable(entry));
        expected << listing.value(entry);
    }
    // The comparison is exact, so the model has to return its indexes in ascending order and each
    // one once, although every row is passed in four times, once for each column.
    std::sort(expected.begin(), expected.end());
    QCOMPARE(model.archiveIndexesForSelection(indexes), expected);
}

QTEST_MAIN(ArchiveModelTest)
#include "tst_archivemodel.moc"
