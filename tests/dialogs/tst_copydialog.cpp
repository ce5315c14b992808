/*
 * Runs the copy, move and delete dialog through its visible parts, finding widgets by object name
 * and comparing their texts and the path that `destination()` returns. Where a case needs a modal
 * run, it queues an answer in a `ModalAnswerer` before calling `exec()`, because `exec()` blocks
 * until the dialog ends. The folder chooser is replaced through `setFolderChooser()`, a hook that
 * outlives a single case and is therefore cleared in `cleanup()`. Data functions supply the rows
 * for operations, typed text, ways of rejecting, chosen folders and shown paths.
 */
#include "choosers.h"
#include "copydialog.h"
#include "modalanswerer.h"
#include "translation.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The object name is the contract with the dialog: `findChild` gives null when no such combo box
// exists, and the callers use the result without a check.
QComboBox *destinationBox(QWidget *dialog)
{
    return dialog->findChild<QComboBox *>(QStringLiteral("cbDstDirName"));
}

// The box's text typed over, then OK.
ModalAnswerer::Action typeAndAccept(const QString &text)
{
    // The text is captured by value because the action runs later, inside `exec()`, when the
    // caller's argument may be gone.
    return [text](QWidget *modal) {
        destinationBox(modal)->setCurrentText(text);
        ModalAnswerer::clickText(QStringLiteral("OK"))(modal);
    };
}

} // namespace

class CopyDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void operations_data();
    void operations();
    void form();
    void acceptedOnce();
    void typedText_data();
    void typedText();
    void rejected_data();
    void rejected();
    void chooser_data();
    void chooser();
    void shownPath_data();
    void shownPath();
    void russian();
};

void CopyDialogTest::cleanup()
{
    // The chooser installed by `chooser()` holds references to that function's local variables, so
    // it must not stay installed once the case is over.
    setFolderChooser({});
}

void CopyDialogTest::operations_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("title");
    QTest::newRow("copy") << 0 << "Copy to:"
                          << "Copy";
    QTest::newRow("move") << 1 << "Move to:"
                          << "Move";
    QTest::newRow("delete") << 2 << "Delete:"
                            << "Delete";
    // 7 is none of 0, 1 and 2; the row fixes that such a value gets the copy texts.
    QTest::newRow("another value") << 7 << "Copy to:"
                                   << "Copy";
}

void CopyDialogTest::operations()
{
    QFETCH(int, operation);
    QFETCH(QString, label);
    QFETCH(QString, title);
    CopyDialog dialog(QStringLiteral("/d"), operation);
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lblOperation"))->text(), label);
    QCOMPARE(dialog.windowTitle(), title);
}

void CopyDialogTest::form()
{
    CopyDialog dialog(QStringLiteral("/d"), 0);
    QCOMPARE(dialog.objectName(), QStringLiteral("copydialog"));
    dialog.show();
    // The layout gives the widgets their final sizes when the dialog is shown, so the width below
    // is read after that.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("pbSelectDir"))->width(), 30);
    QVERIFY(!dialog.windowIcon().isNull());
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QCOMPARE(buttons->button(QDialogButtonBox::Ok)->text(), QStringLiteral("OK"));
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
    QVERIFY(destinationBox(&dialog)->isEditable());
}

void CopyDialogTest::acceptedOnce()
{
    CopyDialog dialog(QStringLiteral("/d"), 0);
    // The return value of `exec()` would not reveal a signal sent twice, as when OK is connected
    // to two paths that both accept; the spy counts the emissions.
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("copydialog"), ModalAnswerer::clickText(QStringLiteral("OK")));
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(dialog.destination(), QStringLiteral("/d"));
}

void CopyDialogTest::typedText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("a missing folder") << "/no/such folder";
    // The leading and trailing spaces and the double slash must come back unchanged: typed text is
    // neither trimmed nor tidied, unlike the path given to the constructor in `shownPath()`.
    QTest::newRow("spaces and a doubled /") << "  /a//b ";
    QTest::newRow("relative, with a backslash") << "rel\\ative";
}

void CopyDialogTest::typedText()
{
    QFETCH(QString, typed);
    CopyDialog dialog(QStringLiteral("/d"), 1);
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("copydialog"), typeAndAccept(typed));
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(dialog.destination(), typed);
}

void CopyDialogTest::rejected_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Escape") << true;
}

void CopyDialogTest::rejected()
{
    QFETCH(bool, escape);
    CopyDialog dialog(QStringLiteral("/d"), 0);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    ModalAnswerer answerer;
    // Both ways out must give the same result: Rejected from `exec()` and no accepted signal.
    answerer.expect(QStringLiteral("copydialog"), escape
                                                      ? ModalAnswerer::key(Qt::Key_Escape)
                                                      : ModalAnswerer::clickText(QStringLiteral("Cancel")));
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(accepted.count(), 0);
}

void CopyDialogTest::chooser_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a folder") << "/e/chosen folder"
                              << "/e/chosen folder";
    // An empty string from the chooser means that no folder was picked, and the box then keeps the
    // path it started with.
    QTest::newRow("nothing chosen") << ""
                                    << "/d/start";
}

void CopyDialogTest::chooser()
{
    QFETCH(QString, chosen);
    QFETCH(QString, expected);
    QString title;
    QString start;
    setFolderChooser([&](QWidget *, const QString &chooserTitle, const QString &startFolder) {
        title = chooserTitle;
        start = startFolder;
        return chosen;
    });
    CopyDialog dialog(QStringLiteral("/d/start"), 0);
    dialog.findChild<QPushButton *>(QStringLiteral("pbSelectDir"))->click();
    QCOMPARE(title, QStringLiteral("Open Directory"));
    QCOMPARE(start, QStringLiteral("/d/start"));
    QCOMPARE(destinationBox(&dialog)->currentText(), expected);
    // A chosen folder takes the place of the single entry. With an appended entry, the first row
    // would count 2.
    QCOMPARE(destinationBox(&dialog)->count(), 1);
    QCOMPARE(dialog.destination(), expected);
}

void CopyDialogTest::shownPath_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("shown");
    // The given path is tidied for display, so "/t//x" becomes "/t/x". The next row keeps its
    // backslash, which is an ordinary character in a Unix file name and not a separator.
    QTest::newRow("doubled /") << "/t//x"
                               << "/t/x";
    QTest::newRow("a backslash in a name") << "/t/a\\b"
                                           << "/t/a\\b";
}

void CopyDialogTest::shownPath()
{
    QFETCH(QString, given);
    QFETCH(QString, shown);
    CopyDialog dialog(given, 0);
    QCOMPARE(destinationBox(&dialog)->currentText(), shown);
    QCOMPARE(destinationBox(&dialog)->count(), 1);
}

void CopyDialogTest::russian()
{
    // The translation is loaded before the dialogs are built, so that the texts they set while
    // being constructed are already Russian.
    loadTranslation(QLocale::Russian);
    for (int operation : {0, 1}) {
        CopyDialog dialog(QStringLiteral("/d"), operation);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(),
                 operation == 0 ? QString::fromUtf8("Копирование") : QString::fromUtf8("Перемещение"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lblOperation"))->text(),
                 operation == 0 ? QString::fromUtf8("Копировать в:") : QString::fromUtf8("Переместить в:"));
        for (QAbstractButton *button : dialog.findChildren<QAbstractButton *>()) {
            // The Russian texts are longer than the English ones, so a width that fits "Copy" may
            // cut them off. A button at least as wide as its size hint shows its text whole;
            // hidden buttons are passed over, since their geometry is not what a user sees.
            if (button->isVisible())
                QVERIFY2(button->width() >= button->sizeHint().width(),
                         qPrintable(QStringLiteral("%1: %2 < %3")
                                        .arg(button->text())
                                        .arg(button->width())
                                        .arg(button->sizeHint().width())));
        }
    }
    loadTranslation(QLocale::English);
}

QTEST_MAIN(CopyDialogTest)
#include "tst_copydialog.moc"
