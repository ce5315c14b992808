/*
 * Checks dialog helper functions against real Qt widgets: program icon and help button, path text,
 * combo box data, text edit height and the invalid-name message box. Apart from the resource and
 * message box checks, the slots work in pairs: a _data slot fills a table, and Qt Test runs the
 * slot of the matching name once per row. Rows about windows carry a factory, so a run builds and
 * destroys a window of its own. The message box blocks until it is answered, so its answer is
 * registered before it opens.
 */
#include "archiveprogressdlg.h"
#include "compressdialog.h"
#include "conflictdialog.h"
#include "extractdialog.h"
#include "modalanswerer.h"
#include "newfolderdialog.h"
#include "passworddialog.h"
#include "widgetutils.h"

#include <QComboBox>
#include <QIcon>
#include <QImageReader>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

#include <functional>
#include <memory>

// Some slots share their name with the helper they check. Inside the class a plain call would find
// the slot, so those helpers are called with a leading "::".
class WidgetUtilsTest : public QObject
{
    Q_OBJECT

private slots:
    void iconResource();
    void programIcon_data();
    void programIcon();
    void dialogsHaveIconAndNoHelp_data();
    void dialogsHaveIconAndNoHelp();
    void nativePathCopy_data();
    void nativePathCopy();
    void comboCurrentData_data();
    void comboCurrentData();
    void selectComboItemByData_data();
    void selectComboItemByData();
    void textEditAutoHeight_data();
    void textEditAutoHeight();
    void invalidFileNameBox();
};

void WidgetUtilsTest::iconResource()
{
    QVERIFY(QFile::exists(QStringLiteral(":ico/Tomlivar.ico")));
    QImageReader reader(QStringLiteral(":ico/Tomlivar.ico"));
    // Reading needs Qt's ICO image plugin at run time. Without it the format comes back empty and
    // the image read below is null.
    QCOMPARE(reader.format(), QByteArray("ico"));
    // The cases below look for a 16 and a 32 pixel image in this icon, so one image would not do.
    QVERIFY(reader.imageCount() >= 2);
    const QImage image = reader.read();
    QVERIFY(!image.isNull());
    // Drawn, not blank: the corner is transparent and the middle is not.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255);
}

// The image the program icon gives at a size, to tell it from any other icon.
static QImage programIconImage(const QIcon &icon, int size)
{
    // QImage equality also compares the pixel format, so both sides are brought to one format
    // before they are compared.
    return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

using WindowMaker = std::function<QWidget *()>;
// QTest can keep a std::function in a data table, and QFETCH can read it back, only once it is a
// known metatype.
Q_DECLARE_METATYPE(WindowMaker)

void WidgetUtilsTest::programIcon_data()
{
    // The whole table is filled before the first row runs. Storing a maker rather than a widget
    // keeps windows of other rows from existing meanwhile.
    QTest::addColumn<WindowMaker>("make");
    QTest::newRow("plain widget") << WindowMaker([] { return new QWidget; });
    // A dialog gets the help button by default, and one that asks for it has it too.
    QTest::newRow("dialog") << WindowMaker([] { return new QDialog; });
    // Sets the hint outright, so this row starts with a help button whatever flags a plain QDialog
    // gets from Qt.
    QTest::newRow("dialog asking for help") << WindowMaker([] {
        auto *dialog = new QDialog;
        dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, true);
        return dialog;
    });
    // The red icon also has a 32 pixel size, so the size check alone would pass with it left in
    // place. The image comparison is what shows that it was replaced.
    QTest::newRow("dialog with another icon") << WindowMaker([] {
        auto *dialog = new QDialog;
        QPixmap red(32, 32);
        red.fill(Qt::red);
        dialog->setWindowIcon(QIcon(red));
        return dialog;
    });
}

void WidgetUtilsTest::programIcon()
{
    QFETCH(WindowMaker, make);
    // The maker hands over a raw pointer without a parent, so the test owns the window and deletes
    // it even when a check returns early.
    std::unique_ptr<QWidget> window(make());
    setAppWindowIcon(window.get());
    QVERIFY(!(window->windowFlags() & Qt::WindowContextHelpButtonHint));
    // pixmap(32) may scale down a larger image. This makes sure that the icon carries that size
    // itself.
    QVERIFY(window->windowIcon().availableSizes().contains(QSize(32, 32)));
    const QIcon resource(QStringLiteral(":ico/Tomlivar.ico"));
    QCOMPARE(programIconImage(window->windowIcon(), 32), programIconImage(resource, 32));
    // Other flags stay: a dialog is still a dialog with its close button.
    if (qobject_cast<QDialog *>(window.get())) {
        // Assigning a new set of flags instead of clearing one bit would lose the Dialog type, and
        // the window would turn into a plain one.
        QCOMPARE(window->windowType(), Qt::Dialog);
        QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);
    }
}

using DialogMaker = std::function<QDialog *()>;
Q_DECLARE_METATYPE(DialogMaker)

void WidgetUtilsTest::dialogsHaveIconAndNoHelp_data()
{
    // The table and its test do not call setAppWindowIcon, so icon and flags have to come from the
    // dialogs themselves.
    QTest::addColumn<DialogMaker>("make");
    QTest::newRow("PasswordDialog") << DialogMaker([] { return new PasswordDialog; });
    QTest::newRow("NewFolderDialog") << DialogMaker([] { return new NewFolderDialog(QStringLiteral("x")); });
    QTest::newRow("ConflictDialog") << DialogMaker([] { return new ConflictDialog; });
    QTest::newRow("CompressDialog") << DialogMaker([] { return new CompressDialog; });
    // This dialog is filled before the check, so its flags and icon are looked at after setParams
    // has run.
    QTest::newRow("ExtractDialog") << DialogMaker([] {
        auto *dialog = new ExtractDialog;
        ExtractParams params;
        params.archivePath = QStringLiteral("/tmp/a.zip");
        params.destination = QStringLiteral("/tmp");
        dialog->setParams(params);
        return dialog;
    });
    QTest::newRow("ArchiveProgressDlg") << DialogMaker([] { return new ArchiveProgressDlg; });
}

void WidgetUtilsTest::dialogsHaveIconAndNoHelp()
{
    QFETCH(DialogMaker, make);
    std::unique_ptr<QDialog> dialog(make());
    QVERIFY(!dialog->windowIcon().isNull());
    QVERIFY(dialog->windowIcon().availableSizes().contains(QSize(16, 16)));
    QVERIFY(!(dialog->windowFlags() & Qt::WindowContextHelpButtonHint));
    const QIcon resource(QStringLiteral(":ico/Tomlivar.ico"));
    QCOMPARE(programIconImage(dialog->windowIcon(), 16), programIconImage(resource, 16));
    // Showing it keeps both: nothing later sets the flags again.
    dialog->show();
    // Show events have been delivered by the time the window is exposed, so the second round of
    // checks also covers what a dialog does in them.
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QVERIFY(!(dialog->windowFlags() & Qt::WindowContextHelpButtonHint));
    QCOMPARE(programIconImage(dialog->windowIcon(), 16), programIconImage(resource, 16));
}

// Runs of slashes shrink to one, and a trailing slash stays: "a//b//" gives "a/b/", where
// QDir::cleanPath would give "a/b". Nothing is made absolute, and an empty path stays empty.
void WidgetUtilsTest::nativePathCopy_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "/home/u/a.zip"
                           << "/home/u/a.zip";
    QTest::newRow("doubled") << "/home//u///a.zip"
                             << "/home/u/a.zip";
    QTest::newRow("backslash is a name character") << "/home/u/a\\b"
                                                   << "/home/u/a\\b";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("relative with trailing slashes") << "a//b//"
                                                    << "a/b/";
    QTest::newRow("root") << "///"
                          << "/";
}

void WidgetUtilsTest::nativePathCopy()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(::nativePathCopy(path), expected);
}

void WidgetUtilsTest::comboCurrentData_data()
{
    QTest::addColumn<QVariantList>("data");
    QTest::addColumn<int>("current");
    QTest::addColumn<QVariant>("expected");
    // Without a current item the result is a valid int 0, not an invalid QVariant. An item that
    // has no data does give an invalid one, so a caller can tell the two apart.
    QTest::newRow("empty box") << QVariantList{} << -1 << QVariant(0);
    QTest::newRow("nothing current") << QVariantList{7, 8} << -1 << QVariant(0);
    QTest::newRow("second") << QVariantList{7, 8} << 1 << QVariant(8);
    QTest::newRow("item without data") << QVariantList{QVariant(), 8} << 0 << QVariant();
    QTest::newRow("text data") << QVariantList{QStringLiteral("LZMA2"), 8} << 0
                               << QVariant(QStringLiteral("LZMA2"));
}

void WidgetUtilsTest::comboCurrentData()
{
    QFETCH(QVariantList, data);
    QFETCH(int, current);
    QFETCH(QVariant, expected);
    QComboBox combo;
    for (const QVariant &value : data)
        combo.addItem(QStringLiteral("item"), value);
    // QComboBox makes the first item added to an empty box current. Setting the index after
    // filling is what brings about the -1 of "nothing current".
    combo.setCurrentIndex(current);
    const QVariant got = ::comboCurrentData(&combo);
    // QVariant equality can convert between numeric types, so int 0 equals double 0.0. Validity
    // and type are therefore compared before the value.
    QCOMPARE(got.isValid(), expected.isValid());
    QCOMPARE(got.userType(), expected.userType());
    QCOMPARE(got, expected);
}

void WidgetUtilsTest::selectComboItemByData_data()
{
    QTest::addColumn<QVariantList>("data");
    QTest::addColumn<int>("startIndex");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("expectedIndex");
    QTest::newRow("match") << QVariantList{1, 2, 3} << 0 << QVariant(3) << 2;
    // The search stops at the first match: with 1, 2, 2 the value 2 selects index 1, not 2.
    QTest::newRow("first of two equal") << QVariantList{1, 2, 2} << 0 << QVariant(2) << 1;
    QTest::newRow("no match keeps") << QVariantList{1, 2, 3} << 1 << QVariant(9) << 1;
    // The item and the value are both invalid here. The box starts at index 1, so a match would
    // show as a move to 0.
    QTest::newRow("invalid data never matches") << QVariantList{QVariant(), 2} << 1 << QVariant() << 1;
    QTest::newRow("empty box") << QVariantList{} << -1 << QVariant(1) << -1;
    QTest::newRow("match before the current") << QVariantList{1, 2, 3} << 2 << QVariant(1) << 0;
}

void WidgetUtilsTest::selectComboItemByData()
{
    QFETCH(QVariantList, data);
    QFETCH(int, startIndex);
    QFETCH(QVariant, value);
    QFETCH(int, expectedIndex);
    QComboBox combo;
    // Only the user role counts: every item shows the value as its text.
    for (const QVariant &item : data)
        combo.addItem(value.toString(), item);
    combo.setCurrentIndex(startIndex);
    ::selectComboItemByData(&combo, value);
    QCOMPARE(combo.currentIndex(), expectedIndex);
}

// The wrapping row is 320 letters with a space put inside each of the 160 pairs. That makes 480
// characters in one paragraph, far wider than the 300 pixel edit, with places to break.
void WidgetUtilsTest::textEditAutoHeight_data()
{
    QTest::addColumn<QString>("text");
    // Compared with a single line: -1 lower, 0 equal, 1 taller.
    QTest::addColumn<int>("againstOneLine");
    QTest::newRow("one line") << "/home/u/a.txt" << 0;
    QTest::newRow("three lines") << "a\nb\nc" << 1;
    // Wider than the edit: the height follows the edit's own width, so the line wraps.
    QTest::newRow("long line wraps")
        << QString(40, QLatin1Char('w')).repeated(8).replace(QStringLiteral("ww"), QStringLiteral("w w"))
        << 1;
    QTest::newRow("empty") << "" << 0;
}

void WidgetUtilsTest::textEditAutoHeight()
{
    QFETCH(QString, text);
    QFETCH(int, againstOneLine);
    QTextEdit edit;
    // The edit is not shown in this test, so the width at which its text wraps comes from this
    // resize.
    edit.resize(300, 200);
    // A taller earlier text must not keep its height.
    ::setTextEditAutoHeight(&edit, QStringLiteral("1\n2\n3\n4\n5\n6"));
    ::setTextEditAutoHeight(&edit, text);
    QCOMPARE(edit.toPlainText(), text);
    // The helper rounds the document height and adds 3 pixels: a document 21.4 high makes an edit
    // of 24. Minimum and maximum both get that value, which fixes the height.
    const int expected = int(std::lround(edit.document()->size().height())) + 3;
    QCOMPARE(edit.minimumHeight(), expected);
    QCOMPARE(edit.maximumHeight(), expected);
    QTextEdit single;
    single.resize(300, 200);
    ::setTextEditAutoHeight(&single, QStringLiteral("x"));
    // The difference is reduced to its sign. Heights of 56 and 24 give 32, and 1 - 0 is 1, taller.
    // An empty text still has one line, so its row expects 0.
    const int difference = edit.maximumHeight() - single.maximumHeight();
    QVERIFY2((difference > 0) - (difference < 0) == againstOneLine,
             qPrintable(QStringLiteral("%1 %2").arg(edit.maximumHeight()).arg(single.maximumHeight())));
}

void WidgetUtilsTest::invalidFileNameBox()
{
    QWidget parent;
    QStringList buttons;
    bool richText = false;
    bool information = false;
    QWidget *boxParent = nullptr;
    ModalAnswerer answerer;
    // Registered before the box opens, because showInvalidFileNameBox returns only after the
    // answer. The box is inspected while it is open, and what the checks need is copied into the
    // locals.
    answerer.expect(QStringLiteral("QMessageBox"), [&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        for (QAbstractButton *button : box->buttons())
            buttons << button->text();
        richText = box->textFormat() == Qt::RichText;
        information = box->icon() == QMessageBox::Information;
        boxParent = box->parentWidget();
        // The click ends the box, so it comes after everything has been read. clickText returns an
        // answer function, which is called here at once with the box.
        ModalAnswerer::clickText(QStringLiteral("OK"))(modal);
    });
    // The name holds characters that rich text treats specially. It must come out as
    // "&lt;b&gt;x&amp;y" inside the bold text, or the label would swallow the "<b>".
    showInvalidFileNameBox(&parent, QStringLiteral("Invalid filename"), QStringLiteral("<b>x&y"),
                           QStringLiteral("can not be used."), QStringLiteral("Try another."));
    QVERIFY(answerer.failures().isEmpty());
    // Exactly one box may have appeared. The check also guards the first() calls below, which need
    // a list that is not empty.
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().title, QStringLiteral("Invalid filename"));
    // The name is shown as typed, never read as markup.
    QCOMPARE(answerer.seen().first().text,
             QStringLiteral("<b>The name \"&lt;b&gt;x&amp;y\"can not be used.</b><p>Try another."));
    QCOMPARE(buttons, QStringList{"OK"});
    QVERIFY(richText);
    QVERIFY(information);
    QCOMPARE(boxParent, &parent);
}

// Widgets need a QApplication, which this macro creates. The moc file is included because the
// class with Q_OBJECT is defined in this source file.
QTEST_MAIN(WidgetUtilsTest)
#include "tst_widgetutils.moc"
