/*
 * Opens the extract dialog with prepared parameters, answers it as a user would and checks what it
 * shows, what params() gives back and which global conflict choices it records. Each test loads a
 * job with setParams(), queues its answers in a ModalAnswerer and then calls exec(), which blocks
 * until those answers close the dialog. The conflict choices and the folder chooser outlive a
 * single test, so init() and cleanup() reset them around each row.
 */
#include "choosers.h"
#include "conflictchoices.h"
#include "extractdialog.h"
#include "modalanswerer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QtTest>

namespace {

// Copies the flags out as plain values that later changes cannot alter. Position i holds choice i,
// which lets acceptWithSkip() edit one entry of a saved list.
QList<QPair<bool, bool>> choicesNow()
{
    QList<QPair<bool, bool>> pairs;
    for (int i = 0; i < ConflictChoices::Count; ++i)
        pairs.append({ConflictChoices::at(i).chosen.load(), ConflictChoices::at(i).forAll.load()});
    return pairs;
}

// "text=data" of every item.
QStringList items(const QComboBox *combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i) + QLatin1Char('=') + combo->itemData(i).toString();
    return list;
}

// Fields not set here keep their ExtractParams defaults; options() relies on that for pathMode 2
// and for the overwriteMode 0 it gets back.
ExtractParams params(const QString &archive, const QString &destination)
{
    ExtractParams job;
    job.archivePath = archive;
    job.destination = destination;
    return job;
}

} // namespace

class ExtractDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void options_data();
    void options();
    void acceptWithSkip();
    void acceptKeepsChoices_data();
    void acceptKeepsChoices();
    void cancel();
    void chooser_data();
    void chooser();
    void typedPath();
};

// QtTest calls this before each data row too, so a decision recorded by one row does not reach the
// next.
void ExtractDialogTest::init()
{
    resetFileDecisions();
}

// The function that chooser() installs refers to local variables of that test. Clearing it here
// works even when a failed check leaves the test early.
void ExtractDialogTest::cleanup()
{
    setFolderChooser({});
}

void ExtractDialogTest::options_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QStringList>("pathItems");
    QTest::addColumn<QStringList>("rewriteItems");
    QTest::addColumn<bool>("rootBox");
    QTest::addColumn<int>("pathModeBack");

    // The number is the item's data, not its position: "Relative paths" stands first but carries
    // mode 2.
    const QStringList allPaths{"Relative paths=2", "Without paths=1", "Full paths=0"};
    const QStringList allRewrite{"With confirmation=0", "Without confirmation=1", "Skip=2",
                                 "Rename automatically=3", "Rename existing=4"};
    // The lower-case .qz suffix gets shortened lists, and mode 2 is not among them, so Full paths
    // (0) comes back. The upper-case suffix in the next row gets the full lists and keeps 2.
    QTest::newRow("a.qz") << "/d/a.qz" << QStringList{"Full paths=0"}
                          << QStringList{"With confirmation=0", "Without confirmation=1"} << false << 0;
    QTest::newRow("a.QZ") << "/d/a.QZ" << allPaths << allRewrite << true << 2;
    QTest::newRow("a.zip") << "/d/a.zip" << allPaths << allRewrite << true << 2;
}

void ExtractDialogTest::options()
{
    QFETCH(QString, archive);
    QFETCH(QStringList, pathItems);
    QFETCH(QStringList, rewriteItems);
    QFETCH(bool, rootBox);
    QFETCH(int, pathModeBack);

    ExtractDialog dialog;
    ExtractParams job = params(archive, QStringLiteral("/d//out"));
    QCOMPARE(job.pathMode, 2);
    dialog.setParams(job);
    QCOMPARE(dialog.objectName(), QStringLiteral("extractdialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Unpacking Options"));
    QCOMPARE(items(dialog.findChild<QComboBox *>(QStringLiteral("cbPathType"))), pathItems);
    QCOMPARE(items(dialog.findChild<QComboBox *>(QStringLiteral("cbRewrite"))), rewriteItems);
    auto *destination = dialog.findChild<QComboBox *>(QStringLiteral("cbDstDirName"));
    // Loaded paths show in native form, doubled separators collapsed.
    QCOMPARE(destination->count(), 1);
    QCOMPARE(destination->currentText(), QStringLiteral("/d/out"));

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.findChild<QCheckBox *>(QStringLiteral("cbNoDuplicates"))->isVisible(), rootBox);
    // A dialog that is already shown would not become modal in exec().
    dialog.hide();

    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("extractdialog"), ModalAnswerer::click(QStringLiteral("pbOk")));
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(dialog.params().pathMode, pathModeBack);
    QCOMPARE(dialog.params().overwriteMode, 0);
    QCOMPARE(dialog.params().destination, QStringLiteral("/d/out"));
}

void ExtractDialogTest::acceptWithSkip()
{
    ExtractDialog dialog;
    ExtractParams job = params(QStringLiteral("/d/a.zip"), QStringLiteral("/d"));
    job.subfolder = QStringLiteral("sub");
    job.password = QStringLiteral("pw");
    job.eliminateRootDuplication = false;
    dialog.setParams(job);
    // Taken after setParams(), so the comparison below measures what exec() changes.
    const QList<QPair<bool, bool>> before = choicesNow();

    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("extractdialog"), [](QWidget *modal) {
        auto *rewrite = modal->findChild<QComboBox *>(QStringLiteral("cbRewrite"));
        rewrite->setCurrentIndex(rewrite->findText(QStringLiteral("Skip")));
        modal->findChild<QCheckBox *>(QStringLiteral("cbNoDuplicates"))->setChecked(true);
        ModalAnswerer::click(QStringLiteral("pbOk"))(modal);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));

    QList<QPair<bool, bool>> expected = before;
    // Accepting with Skip turns on both flags of that choice; the other entries must equal the
    // saved ones.
    expected[ConflictChoices::Skip] = qMakePair(true, true);
    QCOMPARE(choicesNow(), expected);
    const ExtractParams result = dialog.params();
    QCOMPARE(result.overwriteMode, 2);
    QCOMPARE(result.subfolder, QString());
    QCOMPARE(result.eliminateRootDuplication, true);
    // Fields the dialog does not show pass through.
    QCOMPARE(result.password, QStringLiteral("pw"));
    QCOMPARE(result.archivePath, QStringLiteral("/d/a.zip"));
}

void ExtractDialogTest::acceptKeepsChoices_data()
{
    QTest::addColumn<int>("mode");
    for (int mode = 0; mode <= 4; ++mode)
        QTest::newRow(qPrintable(QString::number(mode))) << mode;
}

// The mode given to setParams() has to survive an untouched dialog and become the one remembered
// choice. Modes and choice indices share their numbers: with mode 3, entry 3 has both flags true
// and the rest have both false.
void ExtractDialogTest::acceptKeepsChoices()
{
    QFETCH(int, mode);
    ExtractDialog dialog;
    ExtractParams job = params(QStringLiteral("/d/a.7z"), QStringLiteral("/d"));
    job.overwriteMode = mode;
    dialog.setParams(job);
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("extractdialog"), ModalAnswerer::key(Qt::Key_Return));
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(dialog.params().overwriteMode, mode);
    for (int i = 0; i < ConflictChoices::Count; ++i) {
        QCOMPARE(ConflictChoices::at(i).chosen.load(), i == mode);
        QCOMPARE(ConflictChoices::at(i).forAll.load(), i == mode);
    }
}

void ExtractDialogTest::cancel()
{
    for (const auto &how :
         {ModalAnswerer::click(QStringLiteral("pbCancel")), ModalAnswerer::key(Qt::Key_Escape)}) {
        // A mixed pair shows a change in either direction: clearing both flags or setting both
        // would differ from it.
        ConflictChoices::replace.set(true, false);
        const QList<QPair<bool, bool>> before = choicesNow();
        ExtractDialog dialog;
        dialog.setParams(params(QStringLiteral("/d/a.zip"), QStringLiteral("/d")));
        ModalAnswerer answerer;
        answerer.expect(QStringLiteral("extractdialog"), how);
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        // A rejected dialog gives an empty destination although "/d" was loaded, while the archive
        // path stays.
        QCOMPARE(dialog.params().destination, QString());
        QCOMPARE(dialog.params().archivePath, QStringLiteral("/d/a.zip"));
        QCOMPARE(choicesNow(), before);
    }
}

void ExtractDialogTest::chooser_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a folder") << "/e/chosen folder"
                              << "/e/chosen folder";
    // An empty string is the chooser's answer for a cancelled choice; the loaded folder then
    // stays.
    QTest::newRow("cancelled") << ""
                               << "/d/out";
}

void ExtractDialogTest::chooser()
{
    QFETCH(QString, chosen);
    QFETCH(QString, expected);
    QString askedTitle, askedStart;
    // Takes the place of the folder window and records how it was called, in locals that outlive
    // the exec() below.
    setFolderChooser([&](QWidget *, const QString &title, const QString &start) {
        askedTitle = title;
        askedStart = start;
        return chosen;
    });
    ExtractDialog dialog;
    dialog.setParams(params(QStringLiteral("/d/a.zip"), QStringLiteral("/d/out")));
    ModalAnswerer answerer;
    // Both clicks form one step: the replaced chooser opens no window, so the extract dialog is
    // still in front when OK is clicked.
    answerer.expect(QStringLiteral("extractdialog"), [](QWidget *modal) {
        ModalAnswerer::click(QStringLiteral("pbSelectDir"))(modal);
        ModalAnswerer::click(QStringLiteral("pbOk"))(modal);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(askedTitle, QStringLiteral("Open Directory"));
    QCOMPARE(askedStart, QStringLiteral("/d/out"));
    QCOMPARE(dialog.params().destination, expected);
    // The picked folder replaces the loaded entry instead of adding a second one.
    QCOMPARE(dialog.findChild<QComboBox *>(QStringLiteral("cbDstDirName"))->count(), 1);
}

// Typed text comes back character for character, with its doubled and trailing separators and
// still relative. A path loaded by setParams() differs: options() sees "/d//out" return as
// "/d/out".
void ExtractDialogTest::typedPath()
{
    ExtractDialog dialog;
    dialog.setParams(params(QStringLiteral("/d/a.zip"), QStringLiteral("/d")));
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("extractdialog"),
                    ModalAnswerer::typeAndClick(QStringLiteral("cbDstDirName"), QStringLiteral("rel//typed/"),
                                                QStringLiteral("pbOk")));
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(dialog.params().destination, QStringLiteral("rel//typed/"));
}

QTEST_MAIN(ExtractDialogTest)
#include "tst_extractdialog.moc"
