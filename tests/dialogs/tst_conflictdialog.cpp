/*
 * Puts a ConflictDialog into each of its modes and checks the controls it places, the texts it
 * shows and the decision it leaves behind. The answer does not come back from the dialog object: a
 * button writes a (chosen, forAll) pair into the shared ConflictChoices, and choicesNow() reads
 * all pairs so that a test can also see unwanted writes. These pairs outlive the dialog, hence the
 * reset in init() before each row. setMode() turns the mode names of the data tables into calls on
 * the dialog, and it has to run before the dialog is shown or executed.
 */
#include "conflictchoices.h"
#include "conflictdialog.h"
#include "modalanswerer.h"
#include "translation.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// (chosen, forAll) of every pair, in the order of ConflictChoices::Index.
QList<QPair<bool, bool>> choicesNow()
{
    // The values are copied out, so a list taken before a dialog runs can be compared with one
    // taken after it. The two flags of a pair are loaded one after the other, not as a unit.
    QList<QPair<bool, bool>> pairs;
    for (int i = 0; i < ConflictChoices::Count; ++i)
        pairs.append({ConflictChoices::at(i).chosen.load(), ConflictChoices::at(i).forAll.load()});
    return pairs;
}

// Each placed control as "text@row,column[,rowSpan x columnSpan]".
QStringList placedControls(ConflictDialog &dialog)
{
    auto *grid = dialog.findChild<QGridLayout *>(QStringLiteral("gridLayout0"));
    QStringList placed;
    // The grid is walked in the order in which the items were added, not by position, so the
    // expected lists depend on that order too.
    for (int i = 0; i < grid->count(); ++i) {
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        // The grid must hold nothing but buttons and check boxes: the cast gives null for another
        // widget or for a spacer, and the next line uses the result.
        auto *button = qobject_cast<QAbstractButton *>(grid->itemAt(i)->widget());
        QString entry = QStringLiteral("%1@%2,%3").arg(button->text()).arg(row).arg(column);
        // A span is written just where it differs from one cell: "Retry@0,0", but "@1,1,1x2" for
        // the check box that covers two columns.
        if (rowSpan != 1 || columnSpan != 1)
            entry += QStringLiteral(",%1x%2").arg(rowSpan).arg(columnSpan);
        placed << entry;
    }
    return placed;
}

} // namespace

// QTest runs initTestCase() once and init() before each test function and each data row; a slot
// ending in _data fills the table for the slot of the same name.
class ConflictDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void buttons_data();
    void buttons();
    void escapeWritesNothing_data();
    void escapeWritesNothing();
    void modes_data();
    void modes();
    void accessSentence_data();
    void accessSentence();
    void fileExistsSizes();
    void russian_data();
    void russian();

private:
    // Sets the mode of a table row on dialog; "exists", "copy", "denied", "denied single", "delete".
    void setMode(ConflictDialog &dialog, const QString &mode);
    QTemporaryDir folder;
    QString file;
    // The incoming file of the copy conflict. In setCopyConflict(other, file) it comes first,
    // while its text appears in the lower label.
    QString other;
};

void ConflictDialogTest::initTestCase()
{
    // Changes what a default-made QLocale uses and leaves QLocale::system() alone, so the tests on
    // dates format their expected text with the system locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(folder.isValid());
    file = folder.filePath(QStringLiteral("a.bin"));
    other = folder.filePath(QStringLiteral("b.bin"));
    for (const QString &path : {file, other}) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // 1536 bytes are 1.5 times 1024, which gives the "1.50 KB" expected in fileExistsSizes()
        // and shows that two decimals are kept.
        out.write(QByteArray(1536, 'x'));
    }
}

// The pairs left by the row before would otherwise still be set, and buttons() expects all pairs
// but one to be false.
void ConflictDialogTest::init()
{
    resetFileDecisions();
}

// The two flags of setAccessDenied() mark a single item and a delete. Any name not listed falls
// through to the last branch, deleting the folder, so a misspelt mode in a table raises no error.
void ConflictDialogTest::setMode(ConflictDialog &dialog, const QString &mode)
{
    if (mode == QLatin1String("exists"))
        dialog.setFileExists(file, QDateTime::currentDateTime());
    else if (mode == QLatin1String("copy"))
        dialog.setCopyConflict(other, file);
    else if (mode == QLatin1String("denied"))
        dialog.setAccessDenied(file, false, false);
    else if (mode == QLatin1String("denied single"))
        dialog.setAccessDenied(file, true, false);
    else
        dialog.setAccessDenied(folder.path(), false, true);
}

// Each row names the button to click and the one pair it must set. The "All" buttons set forAll by
// themselves; for the administrator button it comes from the check box, given by checkForAll.
void ConflictDialogTest::buttons_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("checkForAll");
    QTest::addColumn<int>("pair");
    QTest::addColumn<bool>("forAll");

    QTest::newRow("Replace") << "exists"
                             << "Replace" << false << int(ConflictChoices::Replace) << false;
    QTest::newRow("Replace All") << "exists"
                                 << "Replace All" << false << int(ConflictChoices::Replace) << true;
    QTest::newRow("Rename") << "copy"
                            << "Rename" << false << int(ConflictChoices::Rename) << false;
    QTest::newRow("Rename All") << "copy"
                                << "Rename All" << false << int(ConflictChoices::Rename) << true;
    QTest::newRow("Skip") << "exists"
                          << "Skip" << false << int(ConflictChoices::Skip) << false;
    QTest::newRow("Skip All") << "exists"
                              << "Skip All" << false << int(ConflictChoices::Skip) << true;
    QTest::newRow("Retry") << "denied"
                           << "Retry" << false << int(ConflictChoices::Retry) << false;
    QTest::newRow("Skip when denied") << "denied"
                                      << "Skip" << false << int(ConflictChoices::Skip) << false;
    QTest::newRow("as administrator")
        << "denied"
        << "Retry as administrator" << false << int(ConflictChoices::AsAdministrator) << false;
    QTest::newRow("as administrator for all")
        << "denied"
        << "Retry as administrator" << true << int(ConflictChoices::AsAdministrator) << true;
    // The check box is asked for, yet forAll stays false: with a single item there are no further
    // operations to apply the choice to.
    QTest::newRow("as administrator single item")
        << "denied single"
        << "Retry as administrator" << true << int(ConflictChoices::AsAdministrator) << false;
}

void ConflictDialogTest::buttons()
{
    QFETCH(QString, mode);
    QFETCH(QString, button);
    QFETCH(bool, checkForAll);
    QFETCH(int, pair);
    QFETCH(bool, forAll);

    ConflictDialog dialog;
    setMode(dialog, mode);
    // The check box is checked even where the mode does not place it: it must count as unchecked.
    for (QCheckBox *box : dialog.findChildren<QCheckBox *>())
        box->setChecked(checkForAll);
    // This mode has no check box among the dialog's children, so checkForAll finds nothing to set.
    if (mode == QLatin1String("denied single")) {
        QVERIFY(dialog.findChildren<QCheckBox *>().isEmpty());
    }

    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("ConflictDialog"), ModalAnswerer::clickText(button));
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(answerer.failures().isEmpty());

    // Built for all pairs, so a write to a wrong one is noticed as well. For "Replace All" the
    // Replace entry is (true, true) and the others are (false, false).
    QList<QPair<bool, bool>> expected;
    for (int i = 0; i < ConflictChoices::Count; ++i)
        expected.append(i == pair ? qMakePair(true, forAll) : qMakePair(false, false));
    QCOMPARE(choicesNow(), expected);
}

void ConflictDialogTest::escapeWritesNothing_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("closeButton");
    // Five modes with two ways of leaving give ten rows; the tag joins both parts so that a
    // failure names the combination.
    for (const char *mode : {"exists", "copy", "denied", "denied single", "delete"}) {
        QTest::newRow(QByteArray(mode) + " Escape") << QString::fromLatin1(mode) << false;
        QTest::newRow(QByteArray(mode) + " close") << QString::fromLatin1(mode) << true;
    }
}

void ConflictDialogTest::escapeWritesNothing()
{
    QFETCH(QString, mode);
    QFETCH(bool, closeButton);
    // A pair chosen earlier stays; nothing else is written.
    ConflictChoices::rename.set(true, false);
    // Taken after rename was set, so the list holds one (true, false) entry. The final comparison
    // then catches a dialog that clears old choices as well as one that writes new ones.
    const QList<QPair<bool, bool>> before = choicesNow();
    ConflictDialog dialog;
    setMode(dialog, mode);
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("ConflictDialog"),
                    closeButton ? ModalAnswerer::closeWindow() : ModalAnswerer::key(Qt::Key_Escape));
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(choicesNow(), before);
}

void ConflictDialogTest::modes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("placed");
    QTest::addColumn<QString>("title");

    // Shared by both "exists" modes: the second row of the grid repeats the first one with the
    // "All" form of each button.
    const QStringList six{"Replace@0,0",     "Rename@0,1",     "Skip@0,2",
                          "Replace All@1,0", "Rename All@1,1", "Skip All@1,2"};
    QTest::newRow("file exists") << "exists" << six << "File exists";
    QTest::newRow("copy conflict") << "copy" << six << "File exists";
    QTest::newRow("access denied")
        << "denied"
        << QStringList{"Retry@0,0", "Skip@0,1", "Skip All@0,2", "Retry as administrator@1,0",
                       "Use acquired administrator privileges for all further operations@1,1,1x2"}
        << "Access denied";
    // With one item there is no "Skip All" and no check box, so the administrator button moves up
    // from 1,0 to 0,2.
    QTest::newRow("access denied, single item")
        << "denied single" << QStringList{"Retry@0,0", "Skip@0,1", "Retry as administrator@0,2"}
        << "Access denied";
}

void ConflictDialogTest::modes()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, placed);
    QFETCH(QString, title);

    ConflictDialog dialog;
    setMode(dialog, mode);
    // isVisible() is true for a child only once its window is shown, and the layout settles then
    // too. Visibility and sizes below can therefore be checked only after the wait.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(placedControls(dialog), placed);
    QCOMPARE(dialog.windowTitle(), title);

    // Only placed controls belong to the dialog, and each of them shows; an unplaced one would
    // show at (0,0) if it were a child.
    const QList<QAbstractButton *> children = dialog.findChildren<QAbstractButton *>();
    QCOMPARE(children.size(), placed.size());
    for (QAbstractButton *button : children) {
        QVERIFY(button->isVisible());
        QCOMPARE(button->minimumSize(), QSize(130, 30));
        QCOMPARE(button->styleSheet(), QStringLiteral("padding-left: 15px; padding-right: 15px;"));
    }
    // The size is fixed to the laid-out size.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    // The middle label belongs to the modes that compare two files. The prefix test covers both
    // "denied" and "denied single".
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lblMiddleInfo"))->isVisible(),
             !mode.startsWith(QLatin1String("denied")));
}

// The two rows differ in both the action and the kind of item: deleting the folder must say
// "directory", opening the file must say "file".
void ConflictDialogTest::accessSentence_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("delete a folder") << "delete"
                                     << "Error happened during attempt to delete directory:";
    QTest::newRow("open a file") << "denied"
                                 << "Error happened during attempt to open file:";
}

void ConflictDialogTest::accessSentence()
{
    QFETCH(QString, mode);
    QFETCH(QString, sentence);
    ConflictDialog dialog;
    setMode(dialog, mode);
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lblTopTitle"))->text(), sentence);
    const QString path = mode == QLatin1String("delete") ? folder.path() : file;
    // The path is followed by a line break even though nothing comes after it, and the lower label
    // stays empty because no second file takes part.
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lblUpperInfo"))->text(), path + QLatin1Char('\n'));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lblLowerInfo"))->text(), QString());
}

void ConflictDialogTest::fileExistsSizes()
{
    ConflictDialog dialog;
    // A fixed time passed in by the caller: the incoming item need not exist on disk, so its time
    // cannot be read from there and its size shows as "-".
    const QDateTime incoming(QDate(2020, 5, 17), QTime(10, 30));
    dialog.setFileExists(file, incoming);
    const QStringList upper = dialog.findChild<QLabel *>(QStringLiteral("lblUpperInfo"))->text().split('\n');
    const QStringList lower = dialog.findChild<QLabel *>(QStringLiteral("lblLowerInfo"))->text().split('\n');
    // Each label holds three lines: name, size and time. value() gives an empty string for a
    // missing line, so a shorter text fails the comparison and does not crash.
    QCOMPARE(upper.value(0), file);
    QCOMPARE(upper.value(1), QStringLiteral("Size: 1.50 KB"));
    QCOMPARE(upper.value(2),
             QStringLiteral("Modified: ") +
                 QLocale::system().toString(QFileInfo(file).lastModified(), QLocale::ShortFormat));
    // The incoming item shows its bare name, whereas the existing file above shows its full path.
    QCOMPARE(lower.value(0), QStringLiteral("a.bin"));
    QCOMPARE(lower.value(1), QStringLiteral("Size: -"));
    QCOMPARE(lower.value(2),
             QStringLiteral("Modified: ") + QLocale::system().toString(incoming, QLocale::ShortFormat));

    ConflictDialog copy;
    copy.setCopyConflict(other, file);
    const QStringList copyUpper =
        copy.findChild<QLabel *>(QStringLiteral("lblUpperInfo"))->text().split('\n');
    // In a copy conflict the existing target is on top and the source below, both with full paths.
    // The third line starts with "Changed: " here, not with "Modified: " as above.
    QCOMPARE(copyUpper.value(0), file);
    QCOMPARE(copyUpper.value(1), QStringLiteral("Size: 1.50 KB"));
    QVERIFY(copyUpper.value(2).startsWith(QLatin1String("Changed: ")));
    QCOMPARE(copy.findChild<QLabel *>(QStringLiteral("lblLowerInfo"))->text().split('\n').value(0), other);
}

void ConflictDialogTest::russian_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("firstButton");
    QTest::newRow("file exists") << "exists" << QString::fromUtf8("Файл существует")
                                 << QString::fromUtf8("Заменить");
    QTest::newRow("copy conflict") << "copy" << QString::fromUtf8("Файл существует")
                                   << QString::fromUtf8("Заменить");
    QTest::newRow("access denied") << "denied" << QString::fromUtf8("Доступ запрещён")
                                   << QString::fromUtf8("Повторить");
    QTest::newRow("single item") << "denied single" << QString::fromUtf8("Доступ запрещён")
                                 << QString::fromUtf8("Повторить");
    QTest::newRow("delete") << "delete" << QString::fromUtf8("Доступ запрещён")
                            << QString::fromUtf8("Повторить");
}

void ConflictDialogTest::russian()
{
    QFETCH(QString, mode);
    QFETCH(QString, title);
    QFETCH(QString, firstButton);
    // The translation has to be loaded before the dialog is made, so that the texts set while
    // building it and in setMode() are already Russian.
    loadTranslation(96);
    {
        // The inner block ends the dialog's life before the translation is switched again, so no
        // open window sees the change.
        ConflictDialog dialog;
        setMode(dialog, mode);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), title);
        // Cuts "Заменить@0,0" at the "@", which leaves the text of the control that was added
        // first.
        QCOMPARE(placedControls(dialog).value(0).section('@', 0, 0), firstButton);
        for (QAbstractButton *button : dialog.findChildren<QAbstractButton *>()) {
            QVERIFY(button->isVisible());
            // The Russian texts can be longer than the English ones; a button narrower than its
            // size hint would cut its text off.
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        }
        // The delete sentence is built from both the action and the kind of item, so its
        // translation is checked as a whole.
        if (mode == QLatin1String("delete"))
            QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lblTopTitle"))->text(),
                     QString::fromUtf8("Ошибка при попытке удалить папку:"));
        if (mode == QLatin1String("exists"))
            QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("lblUpperInfo"))
                        ->text()
                        .contains(QString::fromUtf8("Размер: 1.50 КБ")));
    }
    loadTranslation(31);
}

// Supplies main() with a QApplication for the widgets; the moc output follows because the class
// with Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(ConflictDialogTest)
#include "tst_conflictdialog.moc"
