#include "filearchive.h"
#include "filetree.h"
#include "modalanswerer.h"
#include "passworddialogquestion.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// An archive with encrypted headers, listed for browsing in the GUI thread: the installed question
// asks through the real password dialog.
class PasswordDialogQuestionTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void browsing_data();
    void browsing();

private:
    QTemporaryDir folder;
    QString archive;
};

void PasswordDialogQuestionTest::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(folder.isValid());
    filetree::writeFile(folder.filePath(QStringLiteral("src/docs/a.txt")), "first");
    filetree::writeFile(folder.filePath(QStringLiteral("src/docs/b.txt")), "second");
    archive = folder.filePath(QStringLiteral("locked.7z"));
    QProcess pack;
    pack.setWorkingDirectory(folder.filePath(QStringLiteral("src")));
    pack.start(QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-psecret"),
                                      QStringLiteral("-mhe=on"), archive, QStringLiteral("docs")});
    QVERIFY(pack.waitForFinished(20000));
    QCOMPARE(pack.exitCode(), 0);

    // As the program's start-up does it.
    QVERIFY(!PasswordQuestion::installed());
    PasswordDialogQuestion::install();
    QVERIFY(PasswordQuestion::installed());
}

void PasswordDialogQuestionTest::cleanupTestCase()
{
    PasswordQuestion::install(nullptr);
}

void PasswordDialogQuestionTest::browsing_data()
{
    // Each answer: a password typed and accepted, "<cancel>" or "<escape>".
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("opened");
    QTest::newRow("right") << QStringList{"secret"} << true;
    QTest::newRow("wrong, then right") << QStringList{"wrong", "secret"} << true;
    QTest::newRow("cancelled") << QStringList{"<cancel>"} << false;
    QTest::newRow("escape") << QStringList{"<escape>"} << false;
    QTest::newRow("wrong, then cancelled") << QStringList{"wrong", "<cancel>"} << false;
}

void PasswordDialogQuestionTest::browsing()
{
    QFETCH(QStringList, answers);
    QFETCH(bool, opened);
    // A copy of its own: the password cache knows no password for it.
    const QString copy =
        folder.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + ".7z");
    QFile::remove(copy);
    QVERIFY(QFile::copy(archive, copy));

    ModalAnswerer answerer;
    QList<bool> parentless;
    QList<bool> masked;
    for (const QString &answer : answers) {
        answerer.expect(QStringLiteral("PasswordDialog"), [&, answer](QWidget *dialog) {
            parentless << (dialog->parentWidget() == nullptr);
            auto *line = dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit"));
            masked << (line && line->echoMode() == QLineEdit::Password);
            if (answer == QLatin1String("<cancel>"))
                ModalAnswerer::click(QStringLiteral("pbCancel"))(dialog);
            else if (answer == QLatin1String("<escape>"))
                ModalAnswerer::key(Qt::Key_Escape)(dialog);
            else
                ModalAnswerer::typeAndClick(QStringLiteral("lineEdit"), answer,
                                            QStringLiteral("pbOk"))(dialog);
        });
    }
    FileArchive browser(nullptr);
    QCOMPARE(browser.openArchive(copy), opened);
    // Every question was asked, and nothing else: a wrong password is not reported, it is asked again.
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(answerer.pendingSteps(), 0);
    QCOMPARE(answerer.seen().size(), answers.size());
    QCOMPARE(parentless, QVector<bool>(answers.size(), true).toList());
    QCOMPARE(masked, QVector<bool>(answers.size(), true).toList());
    QCOMPARE(answerer.seen().value(0).title, QStringLiteral("Enter password"));
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY2(widget->objectName() != QLatin1String("PasswordDialog"), "the dialog outlived its question");

    if (opened) {
        QStringList paths;
        for (const ArchiveItemInfo &item : browser.itemList())
            paths << item.path;
        paths.sort();
        QCOMPARE(paths, (QStringList{"docs", "docs/a.txt", "docs/b.txt"}));
        // The password that opened it answers the next listing without a question.
        FileArchive again(nullptr);
        QVERIFY(again.openArchive(copy));
        QCOMPARE(answerer.seen().size(), answers.size());
    } else {
        QCOMPARE(browser.itemCount(), 0);
        // A refused question ends this object's attempts: another open asks nothing.
        QVERIFY(!browser.openArchive(copy));
        QCOMPARE(answerer.seen().size(), answers.size());
    }
    QVERIFY(answerer.failures().isEmpty());
}

QTEST_MAIN(PasswordDialogQuestionTest)
#include "tst_passworddialogquestion.moc"
