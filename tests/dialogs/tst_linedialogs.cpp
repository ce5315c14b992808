/*
 * Runs the password and new-folder dialogs through the same answers and compares the exec()
 * result, the warning shown and the text left in the line. answers_data() crosses both dialogs
 * with three texts and four ways to close; answers() builds the named dialog, queues its steps in
 * a ModalAnswerer and runs it. The steps must be queued before exec(), which blocks until they
 * close the dialog. Two small tests check the echo modes, titles and initial folder name.
 */
#include "modalanswerer.h"
#include "newfolderdialog.h"
#include "passworddialog.h"

#include <QLineEdit>
#include <QtTest>

#include <memory>

// The password and new-folder dialogs are twins: one table serves both.
class LineDialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void echoModes();
    void initialName();
};

void LineDialogsTest::answers_data()
{
    QTest::addColumn<QString>("dialogName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("warns");
    // 1 and 0 are QDialog::Accepted and QDialog::Rejected.
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("textAfter");

    for (const QString &dialog : {QStringLiteral("PasswordDialog"), QStringLiteral("NewFolderDialog")}) {
        const QByteArray d = dialog.toLatin1();
        // Confirming an empty line brings up the warning and leaves the dialog open. The result is
        // still 0, because answers() then leaves it with Escape.
        QTest::newRow(d + " empty OK") << dialog << ""
                                       << "ok" << true << 0 << "";
        QTest::newRow(d + " empty Enter") << dialog << ""
                                          << "enter" << true << 0 << "";
        QTest::newRow(d + " empty Cancel") << dialog << ""
                                           << "cancel" << false << 0 << "";
        QTest::newRow(d + " empty Escape") << dialog << ""
                                           << "escape" << false << 0 << "";
        // One blank counts as text: it is accepted and returned untrimmed.
        QTest::newRow(d + " blank OK") << dialog << " "
                                       << "ok" << false << 1 << " ";
        QTest::newRow(d + " blank Enter") << dialog << " "
                                          << "enter" << false << 1 << " ";
        // Cancel empties the line, while Escape in the next row leaves the text in it; both give
        // 0.
        QTest::newRow(d + " blank Cancel") << dialog << " "
                                           << "cancel" << false << 0 << "";
        QTest::newRow(d + " blank Escape") << dialog << " "
                                           << "escape" << false << 0 << " ";
        QTest::newRow(d + " x OK") << dialog << "x"
                                   << "ok" << false << 1 << "x";
        QTest::newRow(d + " x Enter") << dialog << "x"
                                      << "enter" << false << 1 << "x";
        QTest::newRow(d + " x Cancel") << dialog << "x"
                                       << "cancel" << false << 0 << "";
        QTest::newRow(d + " x Escape") << dialog << "x"
                                       << "escape" << false << 0 << "x";
    }
}

void LineDialogsTest::answers()
{
    QFETCH(QString, dialogName);
    QFETCH(QString, text);
    QFETCH(QString, how);
    QFETCH(bool, warns);
    QFETCH(int, result);
    QFETCH(QString, textAfter);

    std::unique_ptr<QDialog> dialog;
    if (dialogName == QLatin1String("PasswordDialog"))
        dialog = std::make_unique<PasswordDialog>();
    else
        dialog = std::make_unique<NewFolderDialog>(QString());
    QCOMPARE(dialog->objectName(), dialogName);
    dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(text);

    ModalAnswerer answerer;
    // Any word other than the three named here means Escape.
    ModalAnswerer::Action action = how == QLatin1String("ok") ? ModalAnswerer::click(QStringLiteral("pbOk"))
                                   : how == QLatin1String("cancel")
                                       ? ModalAnswerer::click(QStringLiteral("pbCancel"))
                                   : how == QLatin1String("enter") ? ModalAnswerer::key(Qt::Key_Return)
                                                                   : ModalAnswerer::key(Qt::Key_Escape);
    answerer.expect(dialogName, action);
    if (warns) {
        // The warning keeps the dialog open; it is then left with Escape.
        answerer.expect(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("OK")));
        answerer.expect(dialogName, ModalAnswerer::key(Qt::Key_Escape));
    }
    const int got = dialog->exec();
    // The answerer's own failures are checked before the result, so that a missing or unexpected
    // window is reported as such and not as a wrong number.
    QVERIFY(answerer.waitForSteps());
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(got, result);

    // The seen list holds the dialog itself too, so the message boxes are picked out. Without a
    // warning the list must be empty, which also catches a surplus box.
    QStringList boxes;
    for (const ModalAnswerer::Seen &seen : answerer.seen()) {
        if (seen.name == QLatin1String("QMessageBox"))
            boxes << seen.title + QLatin1Char('|') + seen.text;
    }
    const QString warning = dialogName == QLatin1String("PasswordDialog")
                                ? QStringLiteral("Error|Enter archive password")
                                : QStringLiteral("Error|Enter folder name");
    QCOMPARE(boxes, warns ? QStringList{warning} : QStringList{});

    // The dialog object outlives exec(), so its text can be read after closing. The cast matches
    // the type that dialogName selected above.
    const QString after = dialogName == QLatin1String("PasswordDialog")
                              ? static_cast<PasswordDialog *>(dialog.get())->password()
                              : static_cast<NewFolderDialog *>(dialog.get())->folderName();
    QCOMPARE(after, textAfter);
}

// The password is masked and the folder name is readable. The title "New Folder" is the dialog's
// own and not the "New folder" passed in.
void LineDialogsTest::echoModes()
{
    PasswordDialog password;
    NewFolderDialog folder(QStringLiteral("New folder"));
    QCOMPARE(password.findChild<QLineEdit *>(QStringLiteral("lineEdit"))->echoMode(), QLineEdit::Password);
    QCOMPARE(folder.findChild<QLineEdit *>(QStringLiteral("lineEdit"))->echoMode(), QLineEdit::Normal);
    QCOMPARE(password.windowTitle(), QStringLiteral("Enter password"));
    QCOMPARE(folder.windowTitle(), QStringLiteral("New Folder"));
}

// The name passed in is the answer before any editing, with no exec() needed.
void LineDialogsTest::initialName()
{
    NewFolderDialog folder(QStringLiteral("New folder (2)"));
    QCOMPARE(folder.folderName(), QStringLiteral("New folder (2)"));
}

QTEST_MAIN(LineDialogsTest)
#include "tst_linedialogs.moc"
