/*
 * Runs the copy progress dialog against real files in a temporary folder made afresh for each
 * case, then checks the result code, the questions asked and what is left on disk. Most cases go
 * through `run()`, which executes the dialog modally while a `ModalAnswerer` plays queued steps,
 * and stores the outcome in members that `VERIFY_RUN_CLEAN` then checks. The dialog deletes itself
 * when it ends, so whatever a case wants from its labels or engine must be connected or captured
 * before that. Cases that need a copy stopped midway hold the worker with a `CopyStepGate`, and
 * `figures()` also replaces the clock. `init()` and `cleanup()` reset the decisions, settings and
 * hooks that would otherwise leak from one case into the next.
 */
#include "administratorlauncher.h"
#include "appstate.h"
#include "conflictchoices.h"
#include "copyfixture.h"
#include "copyprogressdialog.h"
#include "copysteps.h"
#include "fileclient.h"
#include "filetree.h"
#include "inprocessserver.h"
#include "modalanswerer.h"
#include "otheruser.h"
#include "progressfigures.h"
#include "qtfilecopier.h"
#include "settings.h"
#include "translation.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Labels are found by object name, and the dialog must still be alive: after `run()` it has gone,
// so cases read labels from signal handlers or step conditions.
QString labelText(QWidget *dialog, const char *name)
{
    return dialog->findChild<QLabel *>(QLatin1String(name))->text();
}

// The engine is a child object of the dialog and exists once the dialog is constructed, which lets
// a case connect to its signals before anything starts.
QtFileCopier *engineOf(QWidget *dialog)
{
    return dialog->findChild<QtFileCopier *>();
}

// "Skip" on a question, after noting the path that it asks about.
ModalAnswerer::Action noteAndSkip(QStringList &asked)
{
    // The list is captured by reference, so it must outlive the run in which the action is played.
    return [&asked](QWidget *question) {
        // Read before the click, because the click ends the question and its labels may go with
        // it.
        asked << question->findChild<QLabel *>(QStringLiteral("lblUpperInfo"))->text();
        ModalAnswerer::clickText(QStringLiteral("Skip"))(question);
    };
}

// Clicks Cancel at the first chance the dialog gives after it has begun to count: a timer posted
// when the dialog is shown, behind the dialog's own start.
class CancelWhileCounting : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *dialog = static_cast<QWidget *>(watched);
            // An event filter sees the Show event before the dialog handles it, so a single timer
            // posted here would come ahead of one the dialog posts while being shown. The second
            // timer is posted when the first fires and so takes its place behind the dialog's.
            // With the dialog as context object, neither timer fires after its destruction.
            QTimer::singleShot(0, dialog, [dialog] {
                QTimer::singleShot(0, dialog, [dialog] {
                    dialog->findChild<QPushButton *>(QStringLiteral("pbCancel"))->click();
                });
            });
        }
        // False passes the event on; the dialog still has to handle its own Show event to begin
        // its work.
        return false;
    }
};

} // namespace

class CopyProgressDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void treeAndFile();
    void move();
    void replaceAll();
    void replaceThenRename();
    void escapeEndsCopy();
    void removeSourceFiles_data();
    void removeSourceFiles();
    void renameAllForAnotherRequest();
    void immutableSourceOnAnotherVolume();
    void fileWhereFolderGoes();
    void missingDestination();
    void unreadableSource();
    void vanishedSource_data();
    void vanishedSource();
    void keptOpen();
    void cancelWhileCounting();
    void cancelWhileCopying_data();
    void cancelWhileCopying();
    void retryAsAdministrator();
    void figures_data();
    void figures();
    void shownTwice();
    void noSources();
    void russian();

private:
    QString path(const QString &name) const { return m_dir->path() + QLatin1Char('/') + name; }
    QByteArray contentOf(const QString &name) const { return copyfixture::contentOf(path(name)); }
    bool exists(const QString &name) const { return copyfixture::exists(path(name)); }
    // Runs the dialog modally with the answerer's steps; the dialog has deleted itself afterwards.
    int run(CopyProgressDialog *dialog, ModalAnswerer &answerer)
    {
        // The guard turns null when the dialog is destroyed. It is made before `exec()`, since the
        // raw pointer says nothing about that afterwards.
        const QPointer<CopyProgressDialog> guard(dialog);
        // The dialog under test is itself a modal window. Ignoring it keeps it from being taken
        // for a question, and a run without questions leaves an empty `seen()` list.
        answerer.ignore(QStringLiteral("CopyProgressDialog"));
        const int result = dialog->exec();
        // Recorded here rather than checked, because a failed QVERIFY returns from the function it
        // stands in and this one has to return the result code. `VERIFY_RUN_CLEAN` checks the
        // three members in the case itself.
        m_deleted = guard.isNull();
        m_failures = answerer.failures();
        m_pending = answerer.pendingSteps();
        return result;
    }
    // The questions seen, by title ("File exists", "Access denied") and the box texts.
    QStringList seen(const ModalAnswerer &answerer) const
    {
        // A message box is identified by its text and a conflict dialog, which reports no text, by
        // its title. A missing destination thus appears as its whole error sentence, an existing
        // file as "File exists".
        QStringList list;
        for (const ModalAnswerer::Seen &widget : answerer.seen())
            list << (widget.text.isEmpty() ? widget.title : widget.text);
        return list;
    }

    // Held by pointer so that `init()` can replace it and `cleanup()` can remove the folder at a
    // chosen moment, after the dialog is gone and the immutable flags are cleared.
    std::unique_ptr<QTemporaryDir> m_dir;
    // A dialog shown without exec, closed here when a case ends early.
    QPointer<CopyProgressDialog> m_shown;
    // Milliseconds returned by the replaced clock in `figures()`, which moves the time on by
    // assigning to it.
    qint64 m_now = 0;
    bool m_deleted = false;
    QStringList m_failures;
    int m_pending = 0;
};

// A macro and not a function: QVERIFY and QCOMPARE leave the function they are expanded in, so a
// failure here ends the case itself and is reported at its line. It belongs directly after
// `run()`, which fills the three members. Pending steps must be 0, or an expected question was
// never asked.
#define VERIFY_RUN_CLEAN()                                                                                   \
    do {                                                                                                     \
        QVERIFY2(m_failures.isEmpty(), qPrintable(m_failures.join('\n')));                                   \
        QCOMPARE(m_pending, 0);                                                                              \
        QVERIFY(m_deleted);                                                                                  \
    } while (false)

void CopyProgressDialogTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // An answer such as "Replace All" is remembered beyond the question it was given to. Without
    // the reset, a conflict in the next case could be settled silently and its expected question
    // would not appear.
    resetFileDecisions();
    // `removeSourceFiles()` turns this setting on, and it is stored outside the test object; the
    // other cases count on it being off.
    writeBoolSetting(QStringLiteral("RemoveSourceFiles"), false);
}

void CopyProgressDialogTest::cleanup()
{
    // Null when no dialog was shown without `exec()` or when it has already deleted itself, and
    // deleting null does nothing. It comes first because a dialog still open may use the clock,
    // which reads `m_now`, and the files in the folder.
    delete m_shown.data();
    setProgressClock({});
    setCopyStepHook({});
    // A file with the immutable flag cannot be unlinked, not even by root, so a case that stopped
    // halfway would leave its folder behind. The flag is cleared recursively before the folder is
    // removed. Where the command cannot start, the wait returns at once and the cleanup goes on.
    QProcess chattr;
    chattr.setProcessChannelMode(QProcess::MergedChannels);
    chattr.start(QStringLiteral("chattr"), {QStringLiteral("-R"), QStringLiteral("-i"), m_dir->path()});
    chattr.waitForFinished();
    m_dir.reset();
}

void CopyProgressDialogTest::treeAndFile()
{
    const QString tree = path(QStringLiteral("tree"));
    copyfixture::writeFile(tree + QStringLiteral("/a/b/deep.txt"), "deep");
    copyfixture::writeFile(tree + QStringLiteral("/.dot/inside"), "inside");
    copyfixture::writeFile(tree + QStringLiteral("/random.bin"), copyfixture::randomBytes(300000, 1), 0640);
    copyfixture::writeFile(tree + QStringLiteral("/zero"), QByteArray());
    // One link leads to a folder inside the tree and the other to nothing. Both must arrive as
    // links: following the first would duplicate "a/b", and following the second would fail.
    copyfixture::makeLink(QStringLiteral("a/b"), tree + QStringLiteral("/to-folder"));
    copyfixture::makeLink(QStringLiteral("gone"), tree + QStringLiteral("/dangling"));
    QVERIFY(QDir().mkpath(tree + QStringLiteral("/empty")));
    copyfixture::writeFile(path(QStringLiteral("single.txt")), "single");
    const QString target = path(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(target));

    auto *dialog = new CopyProgressDialog({tree, path(QStringLiteral("single.txt"))}, target);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Copying..."));
    int finished = 0;
    connect(engineOf(dialog), &QtFileCopier::finished, this, [&finished] { ++finished; });
    QString count;
    // The counter is read at the moment of acceptance, as the dialog and its labels no longer
    // exist when `run()` returns.
    connect(dialog, &QDialog::accepted, this, [&] { count = labelText(dialog, "lbCountValue"); });
    ModalAnswerer answerer;
    QCOMPARE(run(dialog, answerer), int(QDialog::Accepted));
    VERIFY_RUN_CLEAN();
    QCOMPARE(seen(answerer), QStringList());
    // Both trees are listed with lstat, which describes a link itself and not its target, so a
    // link replaced by a copy of its target would show up as a difference.
    QCOMPARE(filetree::lstatTreeOf(target + QStringLiteral("/tree")), filetree::lstatTreeOf(tree));
    QCOMPARE(contentOf(QStringLiteral("out/single.txt")), QByteArray("single"));
    // Every request: the folder itself and each entry below it, links as entries, and the file.
    QCOMPARE(finished, 12);
    QCOMPARE(count, QStringLiteral("12/12"));
}

void CopyProgressDialogTest::move()
{
    copyfixture::writeFile(path(QStringLiteral("folder/inside")), "inside");
    copyfixture::writeFile(path(QStringLiteral("file.txt")), "file");
    QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
    // The last argument switches from copying to moving; the null pointer before it is the parent.
    auto *dialog = new CopyProgressDialog({path(QStringLiteral("folder")), path(QStringLiteral("file.txt"))},
                                          path(QStringLiteral("out")), nullptr, true);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Moving..."));
    ModalAnswerer answerer;
    QCOMPARE(run(dialog, answerer), int(QDialog::Accepted));
    VERIFY_RUN_CLEAN();
    QVERIFY(!exists(QStringLiteral("folder")));
    QVERIFY(!exists(QStringLiteral("file.txt")));
    QCOMPARE(contentOf(QStringLiteral("out/folder/inside")), QByteArray("inside"));
    QCOMPARE(contentOf(QStringLiteral("out/file.txt")), QByteArray("file"));
}

void CopyProgressDialogTest::replaceAll()
{
    QStringList sources;
    for (const char *name : {"a.txt", "b.txt", "c.txt"}) {
        copyfixture::writeFile(path(QStringLiteral("in/") + name), "new");
        copyfixture::writeFile(path(QStringLiteral("out/") + name), "old");
        sources << path(QStringLiteral("in/") + name);
    }
    ModalAnswerer answerer;
    // One step is queued for three conflicts. The answer given for the first file has to settle
    // the other two, and a second question would lengthen the `seen()` list checked below.
    answerer.expect(QStringLiteral("ConflictDialog"),
                    ModalAnswerer::clickText(QStringLiteral("Replace All")));
    QCOMPARE(run(new CopyProgressDialog(sources, path(QStringLiteral("out"))), answerer),
             int(QDialog::Accepted));
    VERIFY_RUN_CLEAN();
    QCOMPARE(seen(answerer), QStringList{QStringLiteral("File exists")});
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        QCOMPARE(contentOf(QStringLiteral("out/") + name), QByteArray("new"));
}

void CopyProgressDialogTest::replaceThenRename()
{
    for (const char *name : {"a.txt", "b.txt"}) {
        copyfixture::writeFile(path(QStringLiteral("in/") + name), "new");
        copyfixture::writeFile(path(QStringLiteral("out/") + name), "old");
    }
    ModalAnswerer answerer;
    // A plain "Replace" counts for one question, so "b.txt" asks again and can get a different
    // answer. Its renamed copy becomes "b_1.txt" beside the old "b.txt", while "a.txt" is
    // overwritten and gets no numbered twin.
    answerer.expect(QStringLiteral("ConflictDialog"), ModalAnswerer::clickText(QStringLiteral("Replace")));
    answerer.expect(QStringLiteral("ConflictDialog"), ModalAnswerer::clickText(QStringLiteral("Rename")));
    QCOMPARE(run(new CopyProgressDialog({path(QStringLiteral("in/a.txt")), path(QStringLiteral("in/b.txt"))},
                                        path(QStringLiteral("out"))),
                 answerer),
             int(QDialog::Accepted));
    VERIFY_RUN_CLEAN();
    QCOMPARE(contentOf(QStringLiteral("out/a.txt")), QByteArray("new"));
    QCOMPARE(contentOf(QStringLiteral("out/b.txt")), QByteArray("old"));
    QCOMPARE(contentOf(QStringLiteral("out/b_1.txt")), QByteArray("new"));
    QVERIFY(!exists(QStringLiteral("out/a_1.txt")));
}

void CopyProgressDialogTest::escapeEndsCopy()
{
    QStringList sources;
    for (const char *name : {"a.txt", "b.txt", "c.txt"}) {
        copyfixture::writeFile(path(QStringLiteral("in/") + name), "new");
        sources << path(QStringLiteral("in/") + name);
    }
    copyfixture::writeFile(path(QStringLiteral("out/a.txt")), "old");
    ModalAnswerer answerer;
    // Escape is not another "Skip": it ends the whole copy. "b.txt" and "c.txt" have no conflict
    // and would have been copied, so their absence from "out" shows that nothing went on after the
    // key.
    answerer.expect(QStringLiteral("ConflictDialog"), ModalAnswerer::key(Qt::Key_Escape));
    QCOMPARE(run(new CopyProgressDialog(sources, path(QStringLiteral("out"))), answerer),
             int(QDialog::Rejected));
    VERIFY_RUN_CLEAN();
    QCOMPARE(QDir(path(QStringLiteral("out"))).entryList(QDir::Files), QStringList{"a.txt"});
    QCOMPARE(contentOf(QStringLiteral("out/a.txt")), QByteArray("old"));
}

void CopyProgressDialogTest::removeSourceFiles_data()
{
    QTest::addColumn<bool>("folderInTheWay");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("sourceKept");
    // With the setting on, "Skip" on an existing destination drops the source although nothing was
    // copied over. "Skip All" and a skip on an access question both leave the source where it is.
    QTest::newRow("Skip on an existing destination") << false << "Skip"
                                                     << "File exists" << false;
    QTest::newRow("Skip All") << false << "Skip All"
                              << "File exists" << true;
    QTest::newRow("Skip on an access question") << true << "Skip"
                                                << "Access denied" << true;
}

void CopyProgressDialogTest::removeSourceFiles()
{
    QFETCH(bool, folderInTheWay);
    QFETCH(QString, answer);
    QFETCH(QString, question);
    QFETCH(bool, sourceKept);
    // Written after `init()` has set it to false and before the dialog is built, so that it
    // applies to this move.
    writeBoolSetting(QStringLiteral("RemoveSourceFiles"), true);
    copyfixture::writeFile(path(QStringLiteral("in/a.txt")), "new");
    copyfixture::writeFile(path(QStringLiteral("in/b.txt")), "b");
    // A folder with the file's name cannot be overwritten by a file, so the same move meets an
    // access question instead of "File exists".
    if (folderInTheWay)
        QVERIFY(QDir().mkpath(path(QStringLiteral("out/a.txt"))));
    else
        copyfixture::writeFile(path(QStringLiteral("out/a.txt")), "old");
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("ConflictDialog"), ModalAnswerer::clickText(answer));
    QCOMPARE(run(new CopyProgressDialog({path(QStringLiteral("in/a.txt")), path(QStringLiteral("in/b.txt"))},
                                        path(QStringLiteral("out")), nullptr, true),
                 answerer),
             int(QDialog::Accepted));
    VERIFY_RUN_CLEAN();
    QCOMPARE(seen(answerer), QStringList{question});
    QCOMPARE(exists(QStringLiteral("in/a.txt")), sourceKept);
    // The second source has no conflict and must be moved in all three rows, whatever was answered
    // for the first. This also shows that the move continued after the skip.
    QVERIFY(!exists(QStringLiteral("in/b.txt")));
    QCOMPARE(contentOf(QStringLiteral("out/b.txt")), QByteArray("b"));
    if (!folderInTheWay)
        QCOMPARE(contentOf(QStringLiteral("out/a.txt")), QByteArray("old"));
}

// The question that "Rename All" answers in advance is a later one of another request; the same request
// failing again is asked about. Root may write anywhere: as root the case runs as nobody.
void CopyProgressDialogTest::renameAllForAnotherRequest()
{
    // Permission bits do not stop root, so mode 0555 would refuse nothing and the second question
    // would never come. The string is the name of this function, by which the other run selects
    // the case; the two must be renamed together.
    if (::geteuid() == 0) {
        QString output;
        QVERIFY2(otheruser::runCaseAsNobody(QStringLiteral("renameAllForAnotherRequest"), output),
                 qPrintable(output));
        // The other process has already made the checks below, and its output is reported if it
        // failed.
        return;
    }
    copyfixture::writeFile(path(QStringLiteral("in/a.txt")), "new");
    copyfixture::writeFile(path(QStringLiteral("in/shut/b.txt")), "b");
    copyfixture::writeFile(path(QStringLiteral("out/a.txt")), "old");
    QVERIFY(QDir().mkpath(path(QStringLiteral("out/shut"))));
    // 0555 allows listing and entering the folder but not creating a file in it. The folder exists
    // beforehand, so copying "in/shut" runs into the refusal at "b.txt" and not at the folder
    // itself.
    QCOMPARE(::chmod(QFile::encodeName(path(QStringLiteral("out/shut"))).constData(), 0555), 0);
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("ConflictDialog"), ModalAnswerer::clickText(QStringLiteral("Rename All")));
    QStringList asked;
    // "Rename All" is already in force when "b.txt" is refused, yet the access question must still
    // be asked. The noted path shows that it is about that file.
    answerer.expect(QStringLiteral("ConflictDialog"), noteAndSkip(asked));
    QCOMPARE(run(new CopyProgressDialog({path(QStringLiteral("in/a.txt")), path(QStringLiteral("in/shut"))},
                                        path(QStringLiteral("out"))),
                 answerer),
             int(QDialog::Accepted));
    VERIFY_RUN_CLEAN();
    QCOMPARE(seen(answerer), QStringList({QStringLiteral("File exists"), QStringLiteral("Access denied")}));
    // The label ends its path with a line break, which is therefore part of the expected text.
    QCOMPARE(asked, QStringList{path(QStringLiteral("out/shut/b.txt")) + QLatin1Char('\n')});
    QCOMPARE(contentOf(QStringLiteral("out/a.txt")), QByteArray("old"));
    QCOMPARE(contentOf(QStringLiteral("out/a_1.txt")), QByteArray("new"));
    QCOMPARE(QDir(path(QStringLiteral("out/shut"))).entryList(QDir::Files), QStringList());
    QCOMPARE(::chmod(QFile::encodeName(path(QStringLiteral("out/shut"))).constData(), 0755), 0);
}

// "Skip" on a file's removal removes only that file's copy; on the folder's removal it keeps the
// moved tree whole, since its other entries are gone from the source.
void CopyProgressDialogTest::immutableSourceOnAnotherVolume()
{
    QString whyNot;
    // Within one file system a move can be a plain rename, which removes nothing separately. A
    // folder on another volume forces a copy followed by removal of the source, and that removal
    // is what fails here. Without such a volume the case is skipped, with the reason given.
    const std::unique_ptr<QTemporaryDir> other = copyfixture::otherVolumeFolder(whyNot);
    if (!other)
        QSKIP(qPrintable(whyNot));
    copyfixture::writeFile(path(QStringLiteral("in/a")), "a");
    copyfixture::writeFile(path(QStringLiteral("in/fixed")), "fixed");
    copyfixture::writeFile(path(QStringLiteral("in/sub/c")), "c");
    // Setting the flag needs both the privilege and a file system that supports it, so a refusal
    // skips the case rather than failing it.
    if (!filetree::setImmutable(path(QStringLiteral("in/fixed")), true))
        QSKIP("chattr +i is not available here");
    QStringList asked;
    ModalAnswerer answerer;
    // The first question is about removing "in/fixed". Since that file stays, "in" is not empty
    // and cannot be removed either, which brings the second.
    answerer.expect(QStringLiteral("ConflictDialog"), noteAndSkip(asked));
    answerer.expect(QStringLiteral("ConflictDialog"), noteAndSkip(asked));
    QCOMPARE(
        run(new CopyProgressDialog({path(QStringLiteral("in"))}, other->path(), nullptr, true), answerer),
        int(QDialog::Accepted));
    VERIFY_RUN_CLEAN();
    QCOMPARE(asked,
             QStringList({path(QStringLiteral("in/fixed")) + '\n', path(QStringLiteral("in")) + '\n'}));
    QVERIFY(filetree::setImmutable(path(QStringLiteral("in/fixed")), false));
    // One entry is left in the source, "fixed". The destination has three, "a", "sub" and "sub/c":
    // the copy of "fixed" was taken back after the first skip, and the second skip did not undo
    // the rest.
    QCOMPARE(filetree::lstatTreeOf(path(QStringLiteral("in"))).size(), 1);
    QCOMPARE(contentOf(QStringLiteral("in/fixed")), QByteArray("fixed"));
    const QStringList moved = filetree::lstatTreeOf(other->path() + QStringLiteral("/in"));
    QCOMPARE(moved.size(), 3);
    // A listing line begins with the relative path and a type letter, "f" for a file or "d" for a
    // folder. The checks stop there, so the rest of the line may vary.
    QVERIFY(moved.at(0).startsWith(QStringLiteral("a f ")));
    QVERIFY(moved.at(1).startsWith(QStringLiteral("sub d ")));
    QVERIFY(moved.at(2).startsWith(QStringLiteral("sub/c f ")));
}

void CopyProgressDialogTest::fileWhereFolderGoes()
{
    copyfixture::writeFile(path(QStringLiteral("in/name/inside")), "inside");
    copyfixture::writeFile(path(QStringLiteral("out/name")), "a file");
    ModalAnswerer answerer;
    // A folder cannot take the place of a file, and the dialog reports this as "Access denied" and
    // not as "File exists". Skipping the folder skips its content too, and the run still ends as
    // accepted because nothing else was to be done.
    answerer.expect(QStringLiteral("ConflictDialog"), ModalAnswerer::clickText(QStringLiteral("Skip")));
    QCOMPARE(
        run(new CopyProgressDialog({path(QStringLiteral("in/name"))}, path(QStringLiteral("out"))), answerer),
        int(QDialog::Accepted));
    VERIFY_RUN_CLEAN();
    QCOMPARE(seen(answerer), QStringList{QStringLiteral("Access denied")});
    QCOMPARE(contentOf(QStringLiteral("out/name")), QByteArray("a file"));
}

void CopyProgressDialogTest::missingDestination()
{
    copyfixture::writeFile(path(QStringLiteral("a.txt")), "a");
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("OK")));
    auto *dialog = new CopyProgressDialog({path(QStringLiteral("a.txt"))}, path(QStringLiteral("missing")));
    int started = 0;
    // Connected before the run so that a start could not be missed. The count has to stay 0: the
    // missing folder is noticed before the engine begins, and it is not created on the way.
    connect(engineOf(dialog), &QtFileCopier::started, this, [&started] { ++started; });
    QCOMPARE(run(dialog, answerer), int(QDialog::Rejected));
    VERIFY_RUN_CLEAN();
    QCOMPARE(seen(answerer), QStringList{QStringLiteral(
                                 "An error occurred while copying. Path to destination does not exist.")});
    // `seen()` in this class returns the text of a message box, so its title is checked
    // separately. `value(0)` gives an empty entry if no box appeared, where `at(0)` would be out
    // of range.
    QCOMPARE(answerer.seen().value(0).title, QStringLiteral("Error"));
    QCOMPARE(started, 0);
    QVERIFY(!exists(QStringLiteral("missing")));
}

void CopyProgressDialogTest::unreadableSource()
{
    QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("OK")));
    // This file exists and can be opened, but a read from its beginning fails because nothing is
    // mapped at address 0. That holds for root as well, so the case needs no change of user.
    QCOMPARE(run(new CopyProgressDialog({QStringLiteral("/proc/self/mem")}, path(QStringLiteral("out"))),
                 answerer),
             int(QDialog::Rejected));
    VERIFY_RUN_CLEAN();
    QCOMPARE(seen(answerer),
             QStringList{QStringLiteral("An error occurred while copying. Cannot read source file.")});
    // An error during reading must not leave a partly written or empty file in the destination.
    QCOMPARE(QDir(path(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
}

void CopyProgressDialogTest::vanishedSource_data()
{
    QTest::addColumn<bool>("moving");
    QTest::addColumn<QString>("text");
    QTest::newRow("copy") << false << "An error occurred while copying. Source does not exist.";
    QTest::newRow("move") << true << "An error occurred while moving. Source does not exist.";
}

// A source gone before its turn: the copy ends as the engine's "does not exist" would end it, and
// the sources after it are left alone.
void CopyProgressDialogTest::vanishedSource()
{
    QFETCH(bool, moving);
    QFETCH(QString, text);
    copyfixture::writeFile(path(QStringLiteral("later.txt")), "later");
    QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
    ModalAnswerer answerer;
    answerer.expect(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("OK")));
    // "gone" was never created, which to the dialog is the same as a source that has vanished. It
    // stands first in the list so that "later.txt" is still waiting when the error ends the run.
    QCOMPARE(run(new CopyProgressDialog({path(QStringLiteral("gone")), path(QStringLiteral("later.txt"))},
                                        path(QStringLiteral("out")), nullptr, moving),
                 answerer),
             int(QDialog::Rejected));
    VERIFY_RUN_CLEAN();
    QCOMPARE(seen(answerer), QStringList{text});
    QVERIFY(exists(QStringLiteral("later.txt")));
    QCOMPARE(QDir(path(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
}

void CopyProgressDialogTest::keptOpen()
{
    copyfixture::writeFile(path(QStringLiteral("a.txt")), "a");
    QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
    auto *dialog = new CopyProgressDialog({path(QStringLiteral("a.txt"))}, path(QStringLiteral("out")));
    // Ticked before the run, since a copy of one byte may be over before a step could reach the
    // box.
    dialog->findChild<QCheckBox *>(QStringLiteral("cbDontClose"))->setChecked(true);
    bool shownAfterTheEnd = false;
    ModalAnswerer answerer;
    // The last argument is a condition that the step waits for. Without it the dialog could be
    // closed while still copying, and the case would test a cancellation. Both the counter and the
    // file are required, so the copy is known to be complete.
    answerer.expect(
        QStringLiteral("CopyProgressDialog"),
        [&](QWidget *modal) {
            shownAfterTheEnd = modal->isVisible();
            modal->close();
        },
        [&] {
            return labelText(dialog, "lbCountValue") == QLatin1String("1/1") &&
                   exists(QStringLiteral("out/a.txt"));
        });
    // Rejected although the file was copied: the window is closed by hand after the end, and
    // closing a QDialog rejects it.
    QCOMPARE(run(dialog, answerer), int(QDialog::Rejected));
    VERIFY_RUN_CLEAN();
    QVERIFY(shownAfterTheEnd);
    QCOMPARE(contentOf(QStringLiteral("out/a.txt")), QByteArray("a"));
}

void CopyProgressDialogTest::cancelWhileCounting()
{
    const QString tree = path(QStringLiteral("tree"));
    // 50 folders of 99 files, together with the folders and the root, make 5001 entries. The count
    // must be long enough to return to the event loop before it is finished, or the click on
    // Cancel would arrive too late.
    for (int folder = 0; folder < 50; ++folder) {
        const QString name = tree + QStringLiteral("/f%1").arg(folder);
        QVERIFY(QDir().mkpath(name));
        for (int file = 0; file < 99; ++file)
            QFile(name + QStringLiteral("/%1").arg(file)).open(QIODevice::WriteOnly);
    }
    QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
    auto *dialog = new CopyProgressDialog({tree}, path(QStringLiteral("out")));
    int started = 0;
    connect(engineOf(dialog), &QtFileCopier::started, this, [&started] { ++started; });
    // The count ended early: it never showed its total.
    QString total;
    // Read from the signal, while the label still exists. It shows "-" until the count is
    // complete, so a number here would mean that the cancellation came after the end.
    connect(dialog, &QDialog::rejected, this, [&] { total = labelText(dialog, "lbTotalValue"); });
    CancelWhileCounting canceller;
    // Installed before `exec()`, which shows the dialog, so that the filter catches the Show
    // event. The canceller is a local object and outlives the run.
    dialog->installEventFilter(&canceller);
    ModalAnswerer answerer;
    QCOMPARE(run(dialog, answerer), int(QDialog::Rejected));
    VERIFY_RUN_CLEAN();
    QCOMPARE(total, QStringLiteral("-"));
    QCOMPARE(started, 0);
    QCOMPARE(QDir(path(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
}

void CopyProgressDialogTest::cancelWhileCopying_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "Cancel";
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("the close button") << "close";
}

void CopyProgressDialogTest::cancelWhileCopying()
{
    QFETCH(QString, how);
    copyfixture::writeFile(path(QStringLiteral("big.bin")), copyfixture::randomBytes(3 * 1024 * 1024, 2));
    QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
    // Set up before the dialog, whose worker then stops at its first step and stays there until
    // `release()`. The copy is thus certain to be unfinished when the cancellation comes, however
    // fast the disk is.
    CopyStepGate gate;
    // The worker is identified as the one that was not alive before the dialog was built, so the
    // list must be taken before the constructor runs.
    const QList<QtCopyThread *> before = liveCopyWorkers();
    auto *dialog = new CopyProgressDialog({path(QStringLiteral("big.bin"))}, path(QStringLiteral("out")));
    const QPointer<QtCopyThread> worker = newCopyWorker(before);
    QVERIFY(worker);
    ModalAnswerer answerer;
    const ModalAnswerer::Action action = how == QLatin1String("Cancel")
                                             ? ModalAnswerer::click(QStringLiteral("pbCancel"))
                                         : how == QLatin1String("Escape") ? ModalAnswerer::key(Qt::Key_Escape)
                                                                          : ModalAnswerer::closeWindow();
    // The action waits until the gate holds the worker. Acting earlier would cancel before the
    // copy had begun.
    answerer.expect(QStringLiteral("CopyProgressDialog"), action, [&gate] { return gate.isHeld(); });
    QCOMPARE(run(dialog, answerer), int(QDialog::Rejected));
    VERIFY_RUN_CLEAN();
    // The worker is still held when `run()` returns, so the dialog must have ended without waiting
    // for it. Once released, the worker finds the copy cancelled and finishes.
    gate.release();
    // The worker outlives the dialog and may still be clearing up. The destination is examined
    // after it has gone, because a partial file could be there until then.
    QTRY_VERIFY_WITH_TIMEOUT(worker.isNull(), 30000);
    QCOMPARE(QDir(path(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
}

// As nobody, so that the destination refuses this process and the administrator program alike: the
// in-process server runs as nobody too.
void CopyProgressDialogTest::retryAsAdministrator()
{
    // As root, mode 0555 would refuse neither this process nor the server, and there would be no
    // question to answer. The name passed on must match this function.
    if (::geteuid() == 0) {
        QString output;
        QVERIFY2(otheruser::runCaseAsNobody(QStringLiteral("retryAsAdministrator"), output),
                 qPrintable(output));
        return;
    }
    InProcessServer server;
    QVERIFY(server.isListening());
    // From here on, requests for the administrator program reach the server inside this process.
    FileClient::setPort(server.port());
    // This process is registered as the running helper, so a retry uses the server above and
    // launches no program that would ask for a password.
    adoptAdministratorHelper(QCoreApplication::applicationPid());
    copyfixture::writeFile(path(QStringLiteral("a.txt")), "a");
    QVERIFY(QDir().mkpath(path(QStringLiteral("shut"))));
    QCOMPARE(::chmod(QFile::encodeName(path(QStringLiteral("shut"))).constData(), 0555), 0);

    bool elevatedAtSecondQuestion = false;
    int copiesSent = 0;
    ModalAnswerer answerer;
    // The first answer retries the refused copy through the server and, with the box ticked, keeps
    // elevated mode on for what follows.
    answerer.expect(QStringLiteral("ConflictDialog"),
                    ModalAnswerer::tickAndClickText(
                        QStringLiteral("Use acquired administrator privileges for all further operations"),
                        QStringLiteral("Retry as administrator")));
    // The server is refused too, so the same file is asked about again. The mode and the number of
    // commands are read at that moment, before "Skip", since elevated mode is over by the time
    // `run()` returns.
    answerer.expect(QStringLiteral("ConflictDialog"),
                    ModalAnswerer::runThenClickText(
                        [&] {
                            elevatedAtSecondQuestion = isElevatedMode();
                            copiesSent = server.commandCount(FileServerProtocol::StartCopy);
                        },
                        QStringLiteral("Skip")));
    QCOMPARE(
        run(new CopyProgressDialog({path(QStringLiteral("a.txt"))}, path(QStringLiteral("shut"))), answerer),
        int(QDialog::Accepted));
    VERIFY_RUN_CLEAN();
    QCOMPARE(seen(answerer), QStringList({QStringLiteral("Access denied"), QStringLiteral("Access denied")}));
    QVERIFY(elevatedAtSecondQuestion);
    // Exactly one copy command went to the server: the retry really took that way, and the skip
    // sent no other.
    QCOMPARE(copiesSent, 1);
    // The ticked box holds for the operations of this one dialog, not for the next one.
    QVERIFY(!isElevatedMode());
    QCOMPARE(QDir(path(QStringLiteral("shut"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
    QCOMPARE(::chmod(QFile::encodeName(path(QStringLiteral("shut"))).constData(), 0755), 0);
}

void CopyProgressDialogTest::figures_data()
{
    QTest::addColumn<qint64>("total");
    // Progress calls "ms:bytes"; the figures are read after the last one.
    QTest::addColumn<QStringList>("calls");
    // The figures shown before the last call, if they must not have changed.
    QTest::addColumn<bool>("unchangedBefore");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("processed");
    QTest::addColumn<int>("bar");
    QTest::addColumn<QString>("totalText");

    constexpr qint64 mib = 1024 * 1024;
    // The calls at 100 and 300 ms must leave the figures as they were; the one at 600 ms redraws
    // them. 1 MiB in 0.6 s is 1.67 MB/s, the remaining 9 MiB take 5.4 s, shown as 5, and 1 of 10
    // MiB puts the bar at 10.
    QTest::newRow("redrawn once in 600 ms")
        << 10 * mib << QStringList{"100:262144", "300:524288", "600:1048576"} << true << "1.67 MB/s"
        << "00:00:05"
        << "1.00 MB" << 10 << "10.00 MB";
    // 1 MiB is done in one second and 90061 MiB are left, so 90061 s remain. That is 25 h 1 min 1
    // s, and the display starts again after 24 hours: 90061 - 86400 = 3661 s, or "01:01:01".
    QTest::newRow("90 061 s left") << mib * 90062 << QStringList{"1000:1048576"} << false << "1.00 MB/s"
                                   << "01:01:01"
                                   << "1.00 MB" << 0 << "87.95 GB";
    // 4831838208 bytes are 4.5 GiB, more than 32 bits can hold, so a narrowed value would spoil
    // each figure. 4.5 of 6 GiB is 75 percent, and the remaining 1.5 GiB take a third of a second,
    // shown as zero.
    QTest::newRow("above 4 GiB") << 6 * 1024 * mib << QStringList{"1000:4831838208"} << false << "4.50 GB/s"
                                 << "00:00:00"
                                 << "4.50 GB" << 75 << "6.00 GB";
    // 9999999999999 s remain, too many for a 32-bit integer. Modulo a day of 86400 s that leaves
    // 63999 s, which is "17:46:39".
    QTest::newRow("1 B/s with 10 TB left")
        << qint64(10000000000000) << QStringList{"1000:1"} << false << "1 B/s"
        << "17:46:39"
        << "1 B" << 0 << "9.09 TiB";
}

// The figures through the dialog's own slots, on a copy held at its first step, with the clock
// replaced.
void CopyProgressDialogTest::figures()
{
    QFETCH(qint64, total);
    QFETCH(QStringList, calls);
    QFETCH(bool, unchangedBefore);
    QFETCH(QString, speed);
    QFETCH(QString, left);
    QFETCH(QString, processed);
    QFETCH(int, bar);
    QFETCH(QString, totalText);

    const QString source = path(QStringLiteral("sparse.bin"));
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Extending an empty file sets its length without writing data, so the sizes in the table
        // take up hardly any disk space on file systems that support sparse files. One that cannot
        // hold such a length skips the row.
        if (!file.resize(total))
            QSKIP("the temporary folder holds no file of this size");
    }
    QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
    m_now = 0;
    // Replaced before the dialog is built, so that its start time is 0 as well and the times in
    // the table are counted from there.
    setProgressClock([this] { return m_now; });
    CopyStepGate gate;
    const QList<QtCopyThread *> before = liveCopyWorkers();
    auto *dialog = new CopyProgressDialog({source}, path(QStringLiteral("out")));
    const QPointer<QtCopyThread> worker = newCopyWorker(before);
    const QPointer<CopyProgressDialog> guard(dialog);
    // If a check below fails, the function returns before the dialog is closed, and `cleanup()`
    // deletes it through this pointer.
    m_shown = dialog;
    dialog->show();
    // With the worker held at its first step, no progress of its own mixes with the calls made
    // below. The total is known by then, since the count comes before the copy.
    QVERIFY(gate.waitUntilHeld());
    QCOMPARE(labelText(dialog, "lbTotalValue"), totalText);

    const QStringList initial{labelText(dialog, "lbSpeedValue"), labelText(dialog, "lbRemainValue"),
                              labelText(dialog, "lbProcessedValue")};
    for (int i = 0; i < calls.size(); ++i) {
        // Compared just before the last call, when the earlier ones have had their chance to
        // redraw: in the first row, after 100 and 300 ms.
        if (i == calls.size() - 1 && unchangedBefore)
            QCOMPARE(QStringList({labelText(dialog, "lbSpeedValue"), labelText(dialog, "lbRemainValue"),
                                  labelText(dialog, "lbProcessedValue")}),
                     initial);
        // "600:1048576" is split at the colon into the time 600 and the byte count 1048576. The
        // clock is set first, because the slot reads it while handling the bytes.
        m_now = calls.at(i).section(':', 0, 0).toLongLong();
        dialog->dataTransferProgress(0, calls.at(i).section(':', 1).toLongLong());
    }
    QCOMPARE(labelText(dialog, "lbSpeedValue"), speed);
    QCOMPARE(labelText(dialog, "lbRemainValue"), left);
    QCOMPARE(labelText(dialog, "lbProcessedValue"), processed);
    QCOMPARE(dialog->findChild<QProgressBar *>(QStringLiteral("pgProgress"))->value(), bar);
    // Whole seconds, so 600 ms give 0 and 1000 ms give 1. The fixed "00:00:0" has room for one
    // digit, which limits the last call of a row to less than ten seconds.
    QCOMPARE(labelText(dialog, "lbElapsedValue"), QStringLiteral("00:00:0%1").arg(m_now / 1000));

    // Rejected while the worker is still held, so that it finds the copy cancelled when it is
    // released. In the opposite order it could go on to copy the whole file, which may be
    // terabytes long.
    dialog->reject();
    gate.release();
    // The deletion takes place in the event loop, which this check keeps running while it waits.
    // The worker may need longer and has its own time limit.
    QTRY_VERIFY(guard.isNull());
    QTRY_VERIFY_WITH_TIMEOUT(worker.isNull(), 30000);
    QVERIFY(!exists(QStringLiteral("out/sparse.bin")));
}

void CopyProgressDialogTest::shownTwice()
{
    copyfixture::writeFile(path(QStringLiteral("a.txt")), "a");
    QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
    auto *dialog = new CopyProgressDialog({path(QStringLiteral("a.txt"))}, path(QStringLiteral("out")));
    const QPointer<CopyProgressDialog> guard(dialog);
    m_shown = dialog;
    int started = 0;
    connect(engineOf(dialog), &QtFileCopier::started, this, [&started] { ++started; });
    // Showing the dialog is what sets the copy going, so a second show must not begin another. The
    // three calls follow each other without the event loop running in between, and the engine has
    // to report a single start.
    dialog->show();
    dialog->hide();
    dialog->show();
    QTRY_VERIFY(guard.isNull());
    QCOMPARE(started, 1);
    QCOMPARE(contentOf(QStringLiteral("out/a.txt")), QByteArray("a"));
}

void CopyProgressDialogTest::noSources()
{
    QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
    ModalAnswerer answerer;
    // An empty list is no error: the dialog closes by itself as accepted, with no question or
    // message box.
    QCOMPARE(run(new CopyProgressDialog({}, path(QStringLiteral("out"))), answerer), int(QDialog::Accepted));
    VERIFY_RUN_CLEAN();
}

// Checked as soon as the dialog is shown, before a transfer (of nothing) has ended it.
void CopyProgressDialogTest::russian()
{
    QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
    // Loaded before the dialogs are built, since the window title and the labels receive their
    // texts during construction.
    loadTranslation(QLocale::Russian);
    for (const bool moving : {false, true}) {
        // Without sources there is nothing to transfer, so the dialog needs no answerer and ends
        // by itself once the event loop runs.
        auto *dialog = new CopyProgressDialog({}, path(QStringLiteral("out")), nullptr, moving);
        const QPointer<CopyProgressDialog> guard(dialog);
        m_shown = dialog;
        dialog->show();
        // No event loop runs between `show()` and the end of these checks, so the dialog cannot
        // finish and delete itself while its widgets are being read.
        QCOMPARE(dialog->windowTitle(),
                 moving ? QString::fromUtf8("Перемещение...") : QString::fromUtf8("Копирование..."));
        QCOMPARE(labelText(dialog, "lbCountText"), QString::fromUtf8("Количество:"));
        QCOMPARE(dialog->findChild<QCheckBox *>(QStringLiteral("cbDontClose"))->text(),
                 QString::fromUtf8("Не закрывать это окно после операции"));
        for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
            QVERIFY(button->isVisible());
            // The Russian texts need more room than the English ones, and a button narrower than
            // its size hint would cut its text off.
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        }
        // The fixed size holds every row without squeezing one.
        QVERIFY(dialog->layout()->minimumSize().height() <= dialog->height());
        QVERIFY(dialog->layout()->minimumSize().width() <= dialog->width());
        // Waits until this dialog has deleted itself before the next one is built, so that
        // `m_shown` never has to stand for two open dialogs.
        QTRY_VERIFY(guard.isNull());
    }
    loadTranslation(QLocale::English);
}

// Creates the QApplication that widgets need and runs the private slots as cases. The class is
// declared in a source file, so its generated meta-object code has to be included below.
QTEST_MAIN(CopyProgressDialogTest)
#include "tst_copyprogressdialog.moc"
