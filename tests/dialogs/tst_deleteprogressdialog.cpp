/*
 * Runs real deletions in a fresh temporary folder for each case and compares what the dialog
 * shows, what the worker's record counts and what is left on disk. Before the first case a factory
 * is installed that notes the worker made for each dialog, and through that worker a case holds
 * and releases single attempts. A case builds the dialog first, then sets the hold and the
 * answers, and only then shows or executes the dialog, because showing it starts the work.
 * Conflict answers live outside the dialog, so they are reset around every case. Refused deletions
 * come from the immutable flag, which needs root and has to be cleared before the folder can be
 * removed.
 */
#include "administratorlauncher.h"
#include "appstate.h"
#include "conflictchoices.h"
#include "deleteprogressdialog.h"
#include "filedeleterfactory.h"
#include "filetree.h"
#include "gatedfiledeleter.h"
#include "modalanswerer.h"
#include "translation.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QHostAddress>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

// The delete progress dialog with the real worker, through the gated test worker where the cases
// need an attempt held, on real files; every box is answered by the modal answerer.
namespace {

// Matched letter for letter against the check box, both to find it in accessQuestion and to tick
// it in endToEnd.
const QString forAllText = QStringLiteral("Use acquired administrator privileges for all further operations");

// lstat does not follow links, so a dangling symbolic link still counts as something there. A
// failure for whatever reason reads as nothing there.
bool somethingAt(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// A widget that is not found gives a text such as "<no pbCancel>", so a comparison fails with a
// readable message instead of a null pointer being used. Check boxes and push buttons are both
// reached through QAbstractButton.
QString textOf(QWidget *dialog, const char *name)
{
    if (auto *label = dialog->findChild<QLabel *>(QLatin1String(name)))
        return label->text();
    if (auto *button = dialog->findChild<QAbstractButton *>(QLatin1String(name)))
        return button->text();
    return QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// The bar must exist, as the pointer is not tested here; form() checks that it does.
int barOf(QWidget *dialog)
{
    return dialog->findChild<QProgressBar *>(QStringLiteral("pgProgress"))->value();
}

// Whether a listener could take the administrator program's port now.
bool administratorPortFree()
{
    // The probe closes when it goes out of scope, so asking the question does not keep the port
    // taken.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 1024);
}

} // namespace

class DeleteProgressDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void form();
    void progress();
    void backslashShownAsGiven();
    void interrupt_data();
    void interrupt();
    void keptOpen();
    void interruptUnanswered_data();
    void interruptUnanswered();
    void accessQuestion_data();
    void accessQuestion();
    void endToEnd();
    void neverShown();
    void destroyedWhileHeld();
    void emptyList();
    void russian();

private:
    // Files named in the case folder, each holding its name; the paths, in order.
    QStringList files(const QStringList &names);
    // Valid only between init and cleanup, as the folder object is null outside them.
    QString at(const QString &name) const { return caseDir->filePath(name); }
    void lock(const QString &name);
    void unlockAll();
    // A check that fails while an attempt is held must not leave the dialog's destructor waiting.
    auto letHeldAttemptGo()
    {
        // Keep the returned guard in a variable declared after the dialog: locals are destroyed in
        // reverse, so the release comes before the dialog's destructor waits for its worker. The
        // pointer is tested because the worker may already be gone.
        return qScopeGuard([this] {
            if (deleter)
                deleter->release();
        });
    }

    // Made anew by init; destroying it removes the folder with whatever a case left there.
    std::unique_ptr<QTemporaryDir> caseDir;
    // Paths whose immutable flag has still to be cleared, including those where setting it failed.
    QStringList locked;
    // The worker the last dialog was given.
    QPointer<GatedFileDeleter> deleter;
};

void DeleteProgressDialogTest::initTestCase()
{
    // Stays installed for the whole run, so each dialog built overwrites the deleter member. That
    // member is a QPointer and owns nothing: it turns null when the worker is deleted, which
    // neverShown and destroyedWhileHeld rely on.
    setFileDeleterFactory([this](const QStringList &paths, bool toRecycleBin, DeleteProgress *progress) {
        auto *made = new GatedFileDeleter(paths, toRecycleBin, progress);
        deleter = made;
        return made;
    });
}

void DeleteProgressDialogTest::init()
{
    // An answer given for all would otherwise carry over into this case and change which questions
    // appear.
    resetFileDecisions();
    caseDir = std::make_unique<QTemporaryDir>();
    QVERIFY(caseDir->isValid());
}

void DeleteProgressDialogTest::cleanup()
{
    // The flags go first: even root cannot unlink an immutable file, so removing the folder would
    // leave it behind. This runs after a failed case too.
    unlockAll();
    resetFileDecisions();
    caseDir.reset();
}

// The returned order is the order the dialog gets, and the cases rely on it when they hold attempt
// 2 and then look at paths.at(1). A name may contain a subfolder, such as "locked/inner.txt".
QStringList DeleteProgressDialogTest::files(const QStringList &names)
{
    QStringList paths;
    for (const QString &name : names) {
        filetree::writeFile(at(name), name.toUtf8());
        paths << at(name);
    }
    return paths;
}

void DeleteProgressDialogTest::lock(const QString &name)
{
    // Noted before the flag is set, so that cleanup clears it even if the check on the next line
    // fails. That check returns from this helper only; the calling case runs on with the failure
    // recorded.
    locked << at(name);
    QVERIFY2(filetree::setImmutable(at(name), true), qPrintable(name));
}

void DeleteProgressDialogTest::unlockAll()
{
    for (const QString &path : locked)
        filetree::setImmutable(path, false);
    // Emptying the list makes a second call harmless: endToEnd unlocks in the middle of the job
    // and cleanup calls this again.
    locked.clear();
}

void DeleteProgressDialogTest::form()
{
    // Only root can set the flag. Without root locked.txt is an ordinary file, so no question is
    // expected and both files go.
    const bool root = ::geteuid() == 0;
    const QStringList paths = files({"first.txt", "locked.txt"});
    if (root)
        lock(QStringLiteral("locked.txt"));
    DeleteProgressDialog dialog(paths, false);
    QCOMPARE(dialog.objectName(), QStringLiteral("DeleteProgressDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Deleting..."));
    QCOMPARE(dialog.size(), QSize(600, 200));
    QCOMPARE(dialog.minimumSize(), QSize(600, 200));
    QCOMPARE(dialog.maximumSize(), QSize(600, 200));
    // No program icon and the title-bar buttons of a plain dialog.
    QVERIFY(!dialog.testAttribute(Qt::WA_SetWindowIcon));
    // Compared with a bare QDialog rather than a list of flags, so the check follows the defaults
    // of the Qt in use.
    QCOMPARE(dialog.windowFlags(), QDialog().windowFlags());
    QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("lbFilesDeleted")));
    QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("lbCurrentFile")));
    QVERIFY(dialog.findChild<QProgressBar *>(QStringLiteral("pgProgress")));
    auto *dontClose = dialog.findChild<QCheckBox *>(QStringLiteral("cbDontClose"));
    QVERIFY(dontClose && !dontClose->isChecked());
    QCOMPARE(dontClose->text(), QStringLiteral("Do not close this window after the operation"));
    QCOMPARE(textOf(&dialog, "pbCancel"), QStringLiteral("Cancel"));
    QCOMPARE(textOf(&dialog, "lbFilesDeleted"), QStringLiteral("Deleted"));
    // The timer is found by its type, since an empty name matches every name. The search stops at
    // direct children so that a timer inside a child widget is not picked up.
    auto *timer = dialog.findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(timer && !timer->isActive());
    QVERIFY(!dialog.workerThread()->isRunning());

    ModalAnswerer answerer;
    if (root)
        answerer.expect(QStringLiteral("ConflictDialog"), ModalAnswerer::clickText(QStringLiteral("Skip")));
    // Attempts are counted from 1. The hold has to be set before show(), or the worker could be
    // past the first path already.
    deleter->hold({1});
    const auto letGo = letHeldAttemptGo();
    dialog.show();
    QVERIFY(deleter->waitForAttempt(1));
    // While the first attempt is held the job cannot end, so the running timer can be examined
    // without a race.
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 300);
    QCOMPARE(timer->timerType(), Qt::PreciseTimer);
    QVERIFY(!timer->isSingleShot());
    QCOMPARE(dialog.findChild<QProgressBar *>(QStringLiteral("pgProgress"))->maximum(), 100);
    // Shown again, as after a minimise and restore: nothing starts or connects twice.
    dialog.hide();
    dialog.show();
    deleter->release();
    // show() does not block as exec() does, so the events are run here until the dialog closes
    // itself at the end of the job.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 10000);
    QVERIFY(dialog.workerThread()->isFinished());
    QVERIFY(!timer->isActive());
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(answerer.pendingSteps(), 0);
    QCOMPARE(answerer.seen().size(), root ? 1 : 0);
    // A skipped path counts as handled: as root one file is deleted and one skipped, which still
    // makes 2.
    QCOMPARE(dialog.progressRecord().count.load(), 2);
    QVERIFY(!somethingAt(paths.at(0)));
    QCOMPARE(somethingAt(paths.at(1)), root);
}

void DeleteProgressDialogTest::progress()
{
    const QStringList paths = files({"a.txt", "b.txt", "c.txt"});
    DeleteProgressDialog dialog(paths, true);
    // With the second of three attempts held exactly one path is done, so the label must read 1/3
    // and the bar 33, the whole part of 100 / 3.
    deleter->hold({2});
    QString label, current;
    int bar = -1;
    bool released = false;
    // Once ten seconds have passed the handler takes whatever the label shows and releases the
    // worker, so a wrong figure fails in a comparison below and does not hang exec().
    QDeadlineTimer deadline(10000);
    ModalAnswerer answerer;
    // The handler is called again and again while the dialog is up. It returns early until the
    // second attempt is held and a refresh has shown it, then takes the figures once and lets the
    // worker go.
    answerer.ignore(QStringLiteral("DeleteProgressDialog"), [&](QWidget *modal) {
        if (released || !deleter->isHolding())
            return;
        // The figures of the 300 ms refresh while the second path is under way.
        if (textOf(modal, "lbFilesDeleted") != QLatin1String("Deleting... 1/3") && !deadline.hasExpired())
            return;
        label = textOf(modal, "lbFilesDeleted");
        bar = barOf(modal);
        current = textOf(modal, "lbCurrentFile");
        released = true;
        deleter->release();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(label, QStringLiteral("Deleting... 1/3"));
    QCOMPARE(bar, 33);
    QCOMPARE(current, paths.at(1));
    // The last figures must be there after the job has ended, even when it ends between two ticks
    // of the timer.
    QCOMPARE(textOf(&dialog, "lbFilesDeleted"), QStringLiteral("Deleting... 3/3"));
    QCOMPARE(barOf(&dialog), 100);
    QVERIFY(answerer.failures().isEmpty());
    for (const QString &path : paths) {
        QVERIFY(!somethingAt(path));
        QVERIFY2(!filetree::trashedFrom(path).isEmpty(), qPrintable(path));
    }
}

// On this platform a backslash is an ordinary character in a file name: a\b.txt is one file, not
// b.txt in a folder a. The label must not turn it into a slash.
void DeleteProgressDialogTest::backslashShownAsGiven()
{
    const QStringList paths = files({"a\\b.txt"});
    DeleteProgressDialog dialog(paths, false);
    deleter->hold({1});
    const auto letGo = letHeldAttemptGo();
    dialog.show();
    QTRY_COMPARE(textOf(&dialog, "lbCurrentFile"), caseDir->path() + QStringLiteral("/a\\b.txt"));
    deleter->release();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 10000);
    QVERIFY(!somethingAt(paths.at(0)));
}

void DeleteProgressDialogTest::interrupt_data()
{
    // How the user asks to close: the Cancel button, Escape or the window's close button.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("dontClose");
    // Each way of closing is paired with both answers, and three of the six rows keep the window
    // open afterwards.
    QTest::newRow("Cancel, No") << "cancel"
                                << "No" << false;
    QTest::newRow("Cancel, Yes") << "cancel"
                                 << "Yes" << false;
    QTest::newRow("Escape, Yes, kept open") << "escape"
                                            << "Yes" << true;
    QTest::newRow("Escape, No, kept open") << "escape"
                                           << "No" << true;
    QTest::newRow("close button, Yes") << "close"
                                       << "Yes" << false;
    QTest::newRow("close button, No, kept open") << "close"
                                                 << "No" << true;
}

// The second of three attempts is held while the question is asked and answered.
void DeleteProgressDialogTest::interrupt()
{
    QFETCH(QString, how);
    QFETCH(QString, answer);
    QFETCH(bool, dontClose);
    const QStringList paths = files({"a.txt", "b.txt", "c.txt"});
    DeleteProgressDialog dialog(paths, false);
    dialog.findChild<QCheckBox *>(QStringLiteral("cbDontClose"))->setChecked(dontClose);
    deleter->hold({2});

    ModalAnswerer answerer;
    // Starts as true so that only a real refusal passes: QWidget::close() returns false when the
    // close event was not accepted.
    bool closeReturned = true;
    bool visibleAtQuestion = false;
    bool answered = false;
    bool released = false;
    QString closeText;
    answerer.expect(
        QStringLiteral("DeleteProgressDialog"),
        [&](QWidget *modal) {
            if (how == QLatin1String("cancel"))
                ModalAnswerer::click(QStringLiteral("pbCancel"))(modal);
            else if (how == QLatin1String("escape"))
                ModalAnswerer::key(Qt::Key_Escape)(modal);
            else
                closeReturned = modal->close();
        },
        [this] { return deleter->isHolding(); });
    answerer.expect(QStringLiteral("InterruptQuestion"), [&](QWidget *box) {
        visibleAtQuestion = dialog.isVisible();
        ModalAnswerer::clickText(answer)(box);
        answered = true;
    });
    // After "Yes" the release waits for the cancel flag. Let go sooner, the worker could start on
    // c.txt before the flag is set, and the count would be 3 instead of 2.
    answerer.ignore(QStringLiteral("DeleteProgressDialog"), [&](QWidget *modal) {
        // The held attempt goes on once the answer has taken effect.
        if (answered && !released && (answer == QLatin1String("No") || dialog.progressRecord().cancel)) {
            released = true;
            deleter->release();
        }
        // Only the rows that keep the window open get here: the button now reads "Close", and
        // without this click exec() would not return.
        if (textOf(modal, "pbCancel") == QLatin1String("Close")) {
            closeText = textOf(modal, "pbCancel");
            ModalAnswerer::click(QStringLiteral("pbCancel"))(modal);
        }
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(answerer.pendingSteps(), 0);
    QVERIFY(visibleAtQuestion);
    if (how == QLatin1String("close"))
        QVERIFY(!closeReturned);
    const QList<ModalAnswerer::Seen> seen = answerer.seen();
    // The two expected steps are listed, the closing request and then the question; sightings of
    // an ignored dialog are not.
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(1).title, QStringLiteral("Interrupt"));
    QCOMPARE(seen.at(1).text, QStringLiteral("Are you sure you want to abort the operation?"));
    QCOMPARE(closeText, dontClose ? QStringLiteral("Close") : QString());

    const bool yes = answer == QLatin1String("Yes");
    QCOMPARE(dialog.progressRecord().cancel.load(), yes);
    // The held path was handled either way; only "Yes" spares the third.
    QVERIFY(!somethingAt(paths.at(0)));
    QVERIFY(!somethingAt(paths.at(1)));
    QCOMPARE(somethingAt(paths.at(2)), yes);
    // After "Yes" a.txt and b.txt are counted, 2; after "No" c.txt follows, 3.
    QCOMPARE(dialog.progressRecord().count.load(), yes ? 2 : 3);
}

void DeleteProgressDialogTest::keptOpen()
{
    const QStringList paths = files({"a.txt"});
    DeleteProgressDialog dialog(paths, false);
    dialog.findChild<QCheckBox *>(QStringLiteral("cbDontClose"))->setChecked(true);
    ModalAnswerer answerer;
    // Read at the moment the button offers "Close", to show that the worker had ended by then and
    // nothing was left to interrupt.
    bool finishedWhenClosed = false;
    answerer.expect(
        QStringLiteral("DeleteProgressDialog"),
        [&](QWidget *modal) {
            finishedWhenClosed = dialog.workerThread()->isFinished();
            ModalAnswerer::click(QStringLiteral("pbCancel"))(modal);
        },
        [&dialog] { return textOf(&dialog, "pbCancel") == QLatin1String("Close"); });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    // The button closed the dialog at once, with no box.
    QVERIFY(answerer.failures().isEmpty());
    QCOMPARE(answerer.seen().size(), 1);
    QVERIFY(finishedWhenClosed);
    QVERIFY(!somethingAt(paths.at(0)));
}

void DeleteProgressDialogTest::interruptUnanswered_data()
{
    QTest::addColumn<bool>("dontClose");
    QTest::newRow("closing") << false;
    QTest::newRow("kept open") << true;
}

// The work ends while "Interrupt" waits for an answer: the box goes by itself.
void DeleteProgressDialogTest::interruptUnanswered()
{
    QFETCH(bool, dontClose);
    const QStringList paths = files({"a.txt"});
    DeleteProgressDialog dialog(paths, false);
    dialog.findChild<QCheckBox *>(QStringLiteral("cbDontClose"))->setChecked(dontClose);
    deleter->hold({1});
    ModalAnswerer answerer;
    // Waits for the held attempt, so the question is sure to open while work is still going on.
    answerer.expect(QStringLiteral("DeleteProgressDialog"), ModalAnswerer::click(QStringLiteral("pbCancel")),
                    [this] { return deleter->isHolding(); });
    bool questionSeen = false;
    // Seen, never answered: its first sight lets the worker go on to its end.
    answerer.expect(
        QStringLiteral("InterruptQuestion"), [](QWidget *) {},
        [&] {
            // The condition also serves as the trigger. Returning false each time means the step
            // is never carried out, so no button of the box is pressed and the step stays pending
            // at the end.
            if (!questionSeen)
                deleter->release();
            questionSeen = true;
            return false;
        });
    answerer.ignore(QStringLiteral("DeleteProgressDialog"), [](QWidget *modal) {
        if (textOf(modal, "pbCancel") == QLatin1String("Close"))
            ModalAnswerer::click(QStringLiteral("pbCancel"))(modal);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(questionSeen);
    QVERIFY(answerer.failures().isEmpty());
    // The box must be destroyed, not merely hidden, and its going away must not count as "Yes",
    // which the cancel flag shows.
    QVERIFY(dialog.findChildren<QMessageBox *>().isEmpty());
    QCOMPARE(dialog.progressRecord().cancel.load(), false);
    QVERIFY(!somethingAt(paths.at(0)));
}

void DeleteProgressDialogTest::accessQuestion_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("escape");
    QTest::newRow("file, Skip") << false << false;
    QTest::newRow("file, Escape") << false << true;
    QTest::newRow("folder, Skip") << true << false;
    QTest::newRow("folder, Escape") << true << true;
}

void DeleteProgressDialogTest::accessQuestion()
{
    QFETCH(bool, folder);
    QFETCH(bool, escape);
    if (::geteuid() != 0)
        QSKIP("chattr +i needs root, as CI runs");
    QStringList paths = files({"first.txt", folder ? "locked/inner.txt" : "locked", "third.txt"});
    // In the folder rows files() made locked/inner.txt, and its path is replaced here by that of
    // the folder, so the job is given the folder itself. In the file rows the path stays the same.
    paths[1] = at(QStringLiteral("locked"));
    // On a file the flag blocks its own unlinking; on a folder it blocks removing the entries
    // inside. Either way the deletion is refused even to root.
    lock(QStringLiteral("locked"));

    DeleteProgressDialog dialog(paths, false);
    ModalAnswerer answerer;
    // Under exec() the progress dialog is modal as well, so the answerer has to be told to let it
    // be.
    answerer.ignore(QStringLiteral("DeleteProgressDialog"));
    QString sentence, upper;
    QStringList buttons;
    bool forAllShown = false;
    QWidget *parent = nullptr;
    // Everything is copied out while the question is open; the parent pointer is kept only to be
    // compared.
    answerer.expect(QStringLiteral("ConflictDialog"), [&](QWidget *question) {
        sentence = textOf(question, "lblTopTitle");
        upper = textOf(question, "lblUpperInfo");
        for (QAbstractButton *button : question->findChildren<QPushButton *>()) {
            // Only visible buttons are compared, so the list is what the user is offered for this
            // error.
            if (button->isVisible())
                buttons << button->text();
        }
        // Sorted because findChildren follows the object tree, not the order on screen.
        buttons.sort();
        for (QCheckBox *box : question->findChildren<QCheckBox *>())
            forAllShown = forAllShown || (box->isVisible() && box->text() == forAllText);
        parent = question->parentWidget();
        if (escape)
            ModalAnswerer::key(Qt::Key_Escape)(question);
        else
            ModalAnswerer::clickText(QStringLiteral("Skip"))(question);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Access denied"));
    QCOMPARE(sentence, folder ? QStringLiteral("Error happened during attempt to delete directory:")
                              : QStringLiteral("Error happened during attempt to delete file:"));
    QCOMPARE(upper, paths.at(1) + QLatin1Char('\n'));
    QCOMPARE(buttons, (QStringList{"Retry", "Retry as administrator", "Skip", "Skip All"}));
    QVERIFY(forAllShown);
    QCOMPARE(parent, static_cast<QWidget *>(&dialog));

    // A question closed without a button is cancel for all, which ends the job there.
    const GatedFileDeleter::End end = deleter->end();
    QCOMPARE(end.cancelChosen, escape);
    QCOMPARE(end.cancelForAll, escape);
    // With Escape only first.txt was handled, so 1; with Skip the refused path counts too and
    // third.txt follows, so 3.
    QCOMPARE(end.count, escape ? 1 : 3);
    QVERIFY(!somethingAt(paths.at(0)));
    QVERIFY(somethingAt(paths.at(1)));
    QCOMPARE(somethingAt(paths.at(2)), escape);
    // The dialog's end reset every answer.
    for (int i = 0; i < ConflictChoices::Count; ++i) {
        QVERIFY(!ConflictChoices::at(i).chosen);
        QVERIFY(!ConflictChoices::at(i).forAll);
    }
    QVERIFY(!isElevatedMode());
}

// The real administrator program on the real port: started for the elevated attempt, it fails there
// too, then removes both paths once the flag is gone, and ends with the dialog.
void DeleteProgressDialogTest::endToEnd()
{
    if (::geteuid() != 0)
        QSKIP("chattr +i and the administrator program need root, as CI runs");
    // The port may still be in use for a while, so up to 30 seconds are allowed before the case
    // fails.
    QVERIFY2(QTest::qWaitFor(administratorPortFree, 30000), "port 1024 stays taken");
    const QStringList paths = files({"locked.txt", "next.txt"});
    lock(QStringLiteral("locked.txt"));

    DeleteProgressDialog dialog(paths, false);
    ModalAnswerer answerer;
    answerer.ignore(QStringLiteral("DeleteProgressDialog"));
    // Steps are used in order: this answers the first refusal, and the next one answers the
    // refusal met with administrator rights.
    answerer.expect(QStringLiteral("ConflictDialog"),
                    ModalAnswerer::tickAndClickText(forAllText, QStringLiteral("Retry as administrator")));
    qint64 helper = 0;
    QString helperProgram;
    answerer.expect(QStringLiteral("ConflictDialog"),
                    ModalAnswerer::runThenClickText(
                        [&] {
                            // Taken while the program is running, since the pid reads 0 once the
                            // dialog has ended.
                            helper = administratorHelperPid();
                            QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(helper));
                            // The arguments in /proc are separated by zero bytes, so the part
                            // before the first one is the program's path.
                            if (commandLine.open(QIODevice::ReadOnly))
                                helperProgram = QString::fromUtf8(commandLine.readAll().split('\0').value(0));
                            // Must come before "Retry" is clicked, or the new attempt would meet
                            // the flag again and raise a third question.
                            unlockAll();
                        },
                        QStringLiteral("Retry")));
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(answerer.pendingSteps(), 0);
    QCOMPARE(answerer.seen().size(), 2);
    // locked.txt is tried once as L, then as E after the first answer and as E again after
    // "Retry". The ticked box makes next.txt go straight to E, with no attempt as L and no
    // question.
    QCOMPARE(deleter->attemptLog(caseDir->path()),
             (QStringList{"locked.txt:L", "locked.txt:E", "locked.txt:E", "next.txt:E"}));
    QVERIFY(!somethingAt(paths.at(0)));
    QVERIFY(!somethingAt(paths.at(1)));
    // Has to hold before the pid goes to kill(), where 0 would mean the test's own process group.
    // Signal 0 sends nothing and only asks whether the process exists; an unreaped one still does,
    // so ESRCH shows it was reaped as well.
    QVERIFY(helper > 0);
    QCOMPARE(helperProgram,
             QCoreApplication::applicationDirPath() + QStringLiteral("/Tomlivar Administrator"));
    // Ended and reaped with the dialog's end, and its port free again.
    QVERIFY(::kill(pid_t(helper), 0) != 0 && errno == ESRCH);
    QCOMPARE(administratorHelperPid(), qint64(0));
    // The dialog object is still alive here, so the port must be given up when the dialog ends,
    // not when it is destroyed.
    QTcpServer listener;
    QVERIFY2(listener.listen(QHostAddress::LocalHost, 1024), qPrintable(listener.errorString()));
}

// A dialog built and destroyed without being shown must delete its worker and leave the files
// alone.
void DeleteProgressDialogTest::neverShown()
{
    const QStringList paths = files({"a.txt"});
    QThread *thread = nullptr;
    {
        DeleteProgressDialog dialog(paths, false);
        QVERIFY(deleter);
        thread = dialog.workerThread();
        // Neither running nor finished means the thread was never started.
        QVERIFY(!thread->isRunning() && !thread->isFinished());
    }
    QVERIFY(deleter.isNull());
    QVERIFY(somethingAt(paths.at(0)));
}

// Destroyed while the second attempt is held, which a timer releases later: the destructor waits for
// the worker without blocking the thread that the release needs.
void DeleteProgressDialogTest::destroyedWhileHeld()
{
    const QStringList paths = files({"a.txt", "b.txt", "c.txt"});
    auto dialog = std::make_unique<DeleteProgressDialog>(paths, false);
    deleter->hold({2});
    dialog->show();
    QVERIFY(deleter->waitForAttempt(2));
    QThread *thread = dialog->workerThread();
    // Shared with the lambda, so the flag outlives the dialog and its thread and can still be read
    // after both are gone.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    // The direct connection sets the flag in the thread that emits the signal, so it does not
    // depend on this thread handling events.
    connect(
        thread, &QThread::finished, thread, [ended] { *ended = true; }, Qt::DirectConnection);
    // A local copy lets the timer's lambda do without the test object, and it turns null if the
    // worker is deleted first.
    QPointer<GatedFileDeleter> held = deleter;
    QTimer::singleShot(200, [held] {
        if (held)
            held->release();
    });
    dialog.reset();
    // True only if the destructor returned after the thread had finished.
    QVERIFY(*ended);
    QVERIFY(deleter.isNull());
    QVERIFY(!somethingAt(paths.at(0)));
    // Destroying the dialog also stops the job: the third path is not started after the release.
    QVERIFY(somethingAt(paths.at(2)));
}

// With no paths there is nothing to divide by; the bar must still show 100, and the dialog must
// end by itself with no answer given.
void DeleteProgressDialogTest::emptyList()
{
    DeleteProgressDialog dialog({}, true);
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(textOf(&dialog, "lbFilesDeleted"), QStringLiteral("Deleting... 0/0"));
    QCOMPARE(barOf(&dialog), 100);
    QVERIFY(dialog.workerThread()->isFinished());
}

void DeleteProgressDialogTest::russian()
{
    // Loaded before the dialog is built, so that its texts are already translated when they are
    // set.
    loadTranslation(96);
    const QStringList paths = files({"a.txt"});
    {
        DeleteProgressDialog dialog(paths, false);
        deleter->hold({1});
        const auto letGo = letHeldAttemptGo();
        ModalAnswerer answerer;
        QStringList boxButtons;
        answerer.expect(QStringLiteral("InterruptQuestion"), [&](QWidget *box) {
            for (QAbstractButton *button : box->findChildren<QPushButton *>())
                boxButtons << button->text();
            // Sorted by character code, which puts "Да" before "Нет" whatever the button order of
            // the platform.
            boxButtons.sort();
            ModalAnswerer::clickText(QString::fromUtf8("Нет"))(box);
            // Released only after the answer, since the box would go away by itself if the job
            // ended first.
            deleter->release();
        });
        dialog.show();
        // The width checks below need the layout of a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(deleter->waitForAttempt(1));
        QCOMPARE(dialog.windowTitle(), QString::fromUtf8("Удаление..."));
        // The figures appear with a refresh, so the comparison is repeated until then; the first
        // attempt is held, hence 0/1.
        QTRY_COMPARE(textOf(&dialog, "lbFilesDeleted"), QString::fromUtf8("Удаление... 0/1"));
        auto *dontClose = dialog.findChild<QCheckBox *>(QStringLiteral("cbDontClose"));
        auto *cancel = dialog.findChild<QPushButton *>(QStringLiteral("pbCancel"));
        QCOMPARE(dontClose->text(), QString::fromUtf8("Не закрывать это окно после операции"));
        QCOMPARE(cancel->text(), QString::fromUtf8("Отмена"));
        // Translated texts can be longer than the English ones; a width below the size hint would
        // cut them off.
        QVERIFY(dontClose->width() >= dontClose->sizeHint().width());
        QVERIFY(cancel->width() >= cancel->sizeHint().width());
        cancel->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 10000);
        QVERIFY(answerer.failures().isEmpty());
        // value(0) gives an empty entry when nothing was seen, so the comparison fails instead of
        // reading past the end of the list.
        QCOMPARE(answerer.seen().value(0).title, QString::fromUtf8("Прерывание"));
        QCOMPARE(answerer.seen().value(0).text,
                 QString::fromUtf8("Вы действительно хотите прервать операцию?"));
        QCOMPARE(boxButtons, (QStringList{QString::fromUtf8("Да"), QString::fromUtf8("Нет")}));
    }
    // The dialog is gone by now, so no open window is affected by the change of language.
    loadTranslation(31);
    QVERIFY(!somethingAt(paths.at(0)));
}

// Creates the application object that widgets need, then runs the slots. The moc output is
// included below because the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(DeleteProgressDialogTest)
#include "tst_deleteprogressdialog.moc"
