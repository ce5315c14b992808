#include "archiveprogressdlg.h"
#include "compressdialog.h"
#include "conflictdialog.h"
#include "extractdialog.h"
#include "newfolderdialog.h"
#include "passworddialog.h"
#include "widgetutils.h"

#include <QComboBox>
#include <QIcon>
#include <QImageReader>
#include <QTextEdit>
#include <QtTest>

#include <functional>
#include <memory>

class WidgetUtilsTest : public QObject
{
    Q_OBJECT

private slots:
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
};

void WidgetUtilsTest::programIcon()
{
    QWidget window;
    setAppWindowIcon(&window);
    QVERIFY(QFile::exists(QStringLiteral(":ico/Tomlivar.ico")));
    QImageReader reader(QStringLiteral(":ico/Tomlivar.ico"));
    QCOMPARE(reader.format(), QByteArray("ico"));
    QVERIFY(reader.imageCount() >= 2);
    const QImage image = reader.read();
    QVERIFY(!image.isNull());
    // Drawn, not blank: the corner is transparent and the middle is not.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255);
    QVERIFY(!window.windowIcon().isNull());
    QVERIFY(window.windowIcon().availableSizes().contains(QSize(32, 32)));
}

using DialogMaker = std::function<QDialog *()>;
Q_DECLARE_METATYPE(DialogMaker)

void WidgetUtilsTest::dialogsHaveIconAndNoHelp_data()
{
    QTest::addColumn<DialogMaker>("make");
    QTest::newRow("PasswordDialog") << DialogMaker([] { return new PasswordDialog; });
    QTest::newRow("NewFolderDialog") << DialogMaker([] { return new NewFolderDialog(QStringLiteral("x")); });
    QTest::newRow("ConflictDialog") << DialogMaker([] { return new ConflictDialog; });
    QTest::newRow("CompressDialog") << DialogMaker([] { return new CompressDialog; });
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
}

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
    QTest::newRow("empty box") << QVariantList{} << -1 << QVariant(0);
    QTest::newRow("nothing current") << QVariantList{7, 8} << -1 << QVariant(0);
    QTest::newRow("second") << QVariantList{7, 8} << 1 << QVariant(8);
    QTest::newRow("item without data") << QVariantList{QVariant(), 8} << 0 << QVariant();
}

void WidgetUtilsTest::comboCurrentData()
{
    QFETCH(QVariantList, data);
    QFETCH(int, current);
    QFETCH(QVariant, expected);
    QComboBox combo;
    for (const QVariant &value : data)
        combo.addItem(QStringLiteral("item"), value);
    combo.setCurrentIndex(current);
    const QVariant got = ::comboCurrentData(&combo);
    QCOMPARE(got.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(got.toInt(), expected.toInt());
}

void WidgetUtilsTest::selectComboItemByData_data()
{
    QTest::addColumn<QVariantList>("data");
    QTest::addColumn<int>("startIndex");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("expectedIndex");
    QTest::newRow("match") << QVariantList{1, 2, 3} << 0 << QVariant(3) << 2;
    QTest::newRow("first of two equal") << QVariantList{1, 2, 2} << 0 << QVariant(2) << 1;
    QTest::newRow("no match keeps") << QVariantList{1, 2, 3} << 1 << QVariant(9) << 1;
    QTest::newRow("invalid data never matches") << QVariantList{QVariant(), 2} << 1 << QVariant() << 1;
}

void WidgetUtilsTest::selectComboItemByData()
{
    QFETCH(QVariantList, data);
    QFETCH(int, startIndex);
    QFETCH(QVariant, value);
    QFETCH(int, expectedIndex);
    QComboBox combo;
    for (const QVariant &item : data)
        combo.addItem(QStringLiteral("item"), item);
    combo.setCurrentIndex(startIndex);
    ::selectComboItemByData(&combo, value);
    QCOMPARE(combo.currentIndex(), expectedIndex);
}

void WidgetUtilsTest::textEditAutoHeight_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("one line") << "/home/u/a.txt";
    QTest::newRow("three lines") << "a\nb\nc";
}

void WidgetUtilsTest::textEditAutoHeight()
{
    QFETCH(QString, text);
    QTextEdit edit;
    edit.resize(300, 200);
    ::setTextEditAutoHeight(&edit, text);
    QCOMPARE(edit.toPlainText(), text);
    const int expected = int(std::lround(edit.document()->size().height())) + 3;
    QCOMPARE(edit.minimumHeight(), expected);
    QCOMPARE(edit.maximumHeight(), expected);
    // More lines make it taller.
    QTextEdit single;
    single.resize(300, 200);
    ::setTextEditAutoHeight(&single, QStringLiteral("x"));
    if (text.contains(QLatin1Char('\n')))
        QVERIFY2(edit.maximumHeight() > single.maximumHeight(),
                 qPrintable(QStringLiteral("%1 %2").arg(edit.maximumHeight()).arg(single.maximumHeight())));
}

QTEST_MAIN(WidgetUtilsTest)
#include "tst_widgetutils.moc"
