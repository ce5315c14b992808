/*
 * Runs whole compress and extract jobs over real dialogs and checks the files, window titles and
 * exit codes they leave. Some jobs start straight from the dialog flows, the others from a command
 * line that is first decided and then run. Those calls return only when the job is over, so a test
 * sets up its ModalAnswerer with the answers before starting one. One source tree and one
 * temporary folder serve the whole run, so each test keeps to subfolders of its own, while the
 * recorded titles and file decisions are cleared before each test.
 */
#include "archivecommands.h"
#include "archiveflows.h"
#include "conflictchoices.h"
#include "filetree.h"
#include "modalanswerer.h"
#include "settings.h"

#include <QComboBox>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

// The flows and commands over the program's own format, whose jobs need no codec library.
namespace {

using filetree::treeOf;
using filetree::writeFile;

// A file that cannot be opened reads as empty, so a comparison with non-empty expected text fails
// for a missing file too.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

class QzFlowsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void compressThenExtractBeside();
    void compressAndMail();
    void compressCommand();
    void extractCommandToAnotherFolder();
    void manyReuseTheAcceptedMode();
    void manyFirstCancelled();
    void manyHereWithCorruptMiddle();

private:
    // A new qz archive of the tree, made through the flow.
    QString makeArchive(const QString &name, const QString &tree);
    void watchProgress(ModalAnswerer &answerer);

    // Both folders live as long as the test object and are removed with it, so files made by one
    // test are still there for the next.
    QTemporaryDir folder;
    QTemporaryDir tools;
    QString tree;
    // PATH as it was before any test changed it; cleanup() puts it back.
    QByteArray originalPath;
    // Progress window titles in the order they appeared, filled through watchProgress().
    QStringList progressTitles;
};

void QzFlowsTest::initTestCase()
{
    // Keeps the default locale from depending on the machine, since the tests compare English
    // titles and look up English texts.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // As the program's start-up does: dot files are archived by default.
    writeDefaultSettings();
    QVERIFY(folder.isValid() && tools.isValid());
    originalPath = qgetenv("PATH");
    tree = folder.filePath(QStringLiteral("src/tree"));
    // The tree gathers the awkward cases: a nested file, a dot file, a file with no content, a
    // non-ASCII name with spaces and, below, a folder with nothing in it.
    writeFile(tree + QStringLiteral("/sub/f.txt"), QByteArray(5000, 'a'));
    writeFile(tree + QStringLiteral("/.dot"), "hidden");
    writeFile(tree + QStringLiteral("/empty.txt"), QByteArray());
    writeFile(tree + QString::fromUtf8("/Имя с пробелом.txt"), "cyrillic");
    QVERIFY(QDir().mkpath(tree + QStringLiteral("/empty")));

    QVERIFY(QDir().mkpath(tools.filePath(QStringLiteral("bin"))));
    QFile stub(tools.filePath(QStringLiteral("bin/xdg-email")));
    QVERIFY(stub.open(QIODevice::WriteOnly));
    stub.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$TOMLIVAR_MAIL_LOG\"\n");
    stub.close();
    QVERIFY(stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // Child processes inherit this variable, which is how the script learns where to write.
    qputenv("TOMLIVAR_MAIL_LOG", tools.filePath(QStringLiteral("mail.log")).toUtf8());
}

void QzFlowsTest::init()
{
    progressTitles.clear();
    // File decisions are held outside this class, so without the reset an earlier test could
    // influence a later one.
    resetFileDecisions();
}

void QzFlowsTest::cleanup()
{
    qputenv("PATH", originalPath);
}

void QzFlowsTest::watchProgress(ModalAnswerer &answerer)
{
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"), [this](QWidget *dialog) {
        // Skips a title equal to the last one, so repeated calls for one dialog leave one entry.
        // Two jobs in a row with the same title would also count as one, so tests that count jobs
        // use different archive names.
        if (progressTitles.isEmpty() || progressTitles.last() != dialog->windowTitle())
            progressTitles << dialog->windowTitle();
    });
}

// Returns the archive's path, or an empty string after logging the reason, so callers must check
// the result before using it.
QString QzFlowsTest::makeArchive(const QString &name, const QString &source)
{
    CompressParams rec;
    rec.sources = QStringList{source};
    // With the parent as base, the source folder's own name is kept in the archive: src/tree comes
    // out again as tree/sub/f.txt and so on.
    rec.baseFolder = QFileInfo(source).absolutePath();
    rec.archivePath = folder.filePath(name);
    rec.formatIndex = 7;
    // Names such as "one/x.qz" carry a subfolder that may not exist yet.
    QDir().mkpath(QFileInfo(rec.archivePath).path());
    ModalAnswerer answerer;
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    const bool done = compressWithDialog(rec, false, false);
    if (!done || !answerer.failures().isEmpty()) {
        qWarning("making %s: %d %s", qPrintable(name), int(done), qPrintable(answerer.failures().join('\n')));
        return QString();
    }
    return rec.archivePath;
}

void QzFlowsTest::compressThenExtractBeside()
{
    ModalAnswerer answerer;
    watchProgress(answerer);
    // The watcher already exists here, so the title of the compression is recorded along with that
    // of the extraction.
    const QString archive = makeArchive(QStringLiteral("one/x.qz"), tree);
    QVERIFY(!archive.isEmpty());
    QVERIFY(QFileInfo(archive).size() > 0);

    // No destination is given; the flow writes the one it chose into rec, and it must be the
    // archive's own folder.
    ExtractParams rec;
    rec.archivePath = archive;
    QVERIFY(extractWithDialog(rec, false));
    QCOMPARE(rec.destination, folder.filePath(QStringLiteral("one")));
    QCOMPARE(treeOf(folder.filePath(QStringLiteral("one/tree"))).join('\n'), treeOf(tree).join('\n'));
    QVERIFY(answerer.failures().isEmpty());
    QCOMPARE(progressTitles, (QStringList{"Compressing x.qz", "Extracting x.qz"}));
}

void QzFlowsTest::compressAndMail()
{
    // The script's folder goes first so that it is found before an installed xdg-email.
    qputenv("PATH", tools.filePath(QStringLiteral("bin")).toUtf8() + ':' + originalPath);
    const QString source = folder.filePath(QStringLiteral("mail/tree"));
    QVERIFY(QDir().mkpath(source));
    writeFile(source + QStringLiteral("/a.txt"), "to send");
    ModalAnswerer answerer;
    watchProgress(answerer);
    answerer.expect(QStringLiteral("CompressDialog"), [](QWidget *dialog) {
        auto *formats = dialog->findChild<QComboBox *>(QStringLiteral("cbFormat"));
        // Picks the format by its text, so the test does not depend on the order of the list.
        formats->setCurrentIndex(formats->findText(QStringLiteral("qz")));
        ModalAnswerer::click(QStringLiteral("pbOk"))(dialog);
    });
    // The archive name is left to the program: the folder mail/tree must give mail/tree.qz beside
    // it.
    QCOMPARE(runArchiveCommand(decideCommandLine({"Tomlivar", "-c=as", source})), 0);
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    const QString archive = folder.filePath(QStringLiteral("mail/tree.qz"));
    QVERIFY(QFileInfo(archive).isFile());
    QCOMPARE(progressTitles, QStringList{"Compressing tree.qz"});
    QFile log(tools.filePath(QStringLiteral("mail.log")));
    QTRY_VERIFY(log.exists());
    // The shell creates the log before printf writes to it, so the file can exist while still
    // empty. The pause lets the line arrive, and a second mail sent in that time would add a line
    // and fail the exact comparison.
    QTest::qWait(200);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(log.readAll()), "--attach " + archive + "\n");
}

void QzFlowsTest::compressCommand()
{
    const QString source = folder.filePath(QStringLiteral("cmd/report.txt"));
    writeFile(source, "report");
    ModalAnswerer answerer;
    watchProgress(answerer);
    answerer.expect(QStringLiteral("CompressDialog"), [](QWidget *dialog) {
        auto *formats = dialog->findChild<QComboBox *>(QStringLiteral("cbFormat"));
        formats->setCurrentIndex(formats->findText(QStringLiteral("qz")));
        ModalAnswerer::click(QStringLiteral("pbOk"))(dialog);
    });
    QCOMPARE(runArchiveCommand(decideCommandLine({"Tomlivar", "-c=a", source})), 0);
    QVERIFY(answerer.failures().isEmpty());
    // The suffix is replaced, not extended: report.txt gives report.qz.
    QVERIFY(QFileInfo(folder.filePath(QStringLiteral("cmd/report.qz"))).isFile());
}

void QzFlowsTest::extractCommandToAnotherFolder()
{
    const QString archive = makeArchive(QStringLiteral("e/x.qz"), tree);
    QVERIFY(!archive.isEmpty());
    const QString elsewhere = folder.filePath(QStringLiteral("e-out"));
    ModalAnswerer answerer;
    watchProgress(answerer);
    answerer.expect(
        QStringLiteral("extractdialog"),
        ModalAnswerer::typeAndClick(QStringLiteral("cbDstDirName"), elsewhere, QStringLiteral("pbOk")));
    QCOMPARE(runArchiveCommand(decideCommandLine({"Tomlivar", "-c=e", archive})), 0);
    QVERIFY(answerer.failures().isEmpty());
    QCOMPARE(treeOf(elsewhere + QStringLiteral("/tree")), treeOf(tree));
    // The typed folder must replace the default one, so nothing may appear beside the archive.
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("e/tree"))));
}

void QzFlowsTest::manyReuseTheAcceptedMode()
{
    // Two archives of trees that share a file name; the second replaces it without a question.
    const QString first = folder.filePath(QStringLiteral("m1/tree"));
    const QString second = folder.filePath(QStringLiteral("m2/tree"));
    writeFile(first + QStringLiteral("/common.txt"), "first");
    writeFile(second + QStringLiteral("/common.txt"), "second");
    writeFile(second + QStringLiteral("/only2.txt"), "two");
    const QString a = makeArchive(QStringLiteral("m1/a.qz"), first);
    const QString b = makeArchive(QStringLiteral("m2/b.qz"), second);
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    const QString target = folder.filePath(QStringLiteral("m-out"));
    // The target holds the file beforehand, so even the first archive meets a conflict: the
    // content goes from "old" to "first" to "second".
    writeFile(target + QStringLiteral("/tree/common.txt"), "old");

    // Created after both archives are made, so the recorded titles cover the extractions alone.
    ModalAnswerer answerer;
    watchProgress(answerer);
    // One answer is set up for two archives: the folder and rewrite mode accepted for the first
    // must also serve the second.
    answerer.expect(QStringLiteral("extractdialog"), [target](QWidget *dialog) {
        auto *rewrite = dialog->findChild<QComboBox *>(QStringLiteral("cbRewrite"));
        rewrite->setCurrentIndex(rewrite->findText(QStringLiteral("Without confirmation")));
        ModalAnswerer::typeAndClick(QStringLiteral("cbDstDirName"), target, QStringLiteral("pbOk"))(dialog);
    });
    QCOMPARE(runArchiveCommand(decideCommandLine({"Tomlivar", "-c=em", a, b})), 0);
    // No question at all: both jobs replaced without asking.
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(progressTitles, (QStringList{"Extracting a.qz", "Extracting b.qz"}));
    QCOMPARE(contentOf(target + QStringLiteral("/tree/common.txt")), QByteArray("second"));
    QCOMPARE(contentOf(target + QStringLiteral("/tree/only2.txt")), QByteArray("two"));
}

// Cancelling the dialog drops the first archive alone; the second is still extracted, and the
// command still returns 0.
void QzFlowsTest::manyFirstCancelled()
{
    const QString a = makeArchive(QStringLiteral("c1/a.qz"), tree);
    const QString other = folder.filePath(QStringLiteral("c2src/other"));
    writeFile(other + QStringLiteral("/o.txt"), "other");
    const QString b = makeArchive(QStringLiteral("c2/b.qz"), other);
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    ModalAnswerer answerer;
    watchProgress(answerer);
    answerer.expect(QStringLiteral("extractdialog"), ModalAnswerer::click(QStringLiteral("pbCancel")));
    QCOMPARE(runArchiveCommand(decideCommandLine({"Tomlivar", "-c=em", a, b})), 0);
    QVERIFY(answerer.failures().isEmpty());
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("c1/tree"))));
    // The second goes into the first archive's folder.
    QCOMPARE(contentOf(folder.filePath(QStringLiteral("c1/other/o.txt"))), QByteArray("other"));
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("c2/other"))));
}

void QzFlowsTest::manyHereWithCorruptMiddle()
{
    const QString one = folder.filePath(QStringLiteral("h1src/one"));
    const QString three = folder.filePath(QStringLiteral("h3src/three"));
    writeFile(one + QStringLiteral("/1.txt"), "1");
    writeFile(three + QStringLiteral("/3.txt"), "3");
    const QString a = makeArchive(QStringLiteral("h1/a.qz"), one);
    const QString c = makeArchive(QStringLiteral("h3/c.qz"), three);
    QVERIFY(!a.isEmpty() && !c.isEmpty());
    const QString bad = folder.filePath(QStringLiteral("h2/b.qz"));
    // Plain repeated bytes under an archive's name, so the second of the three jobs fails.
    writeFile(bad, QByteArray(4096, 'x'));

    ModalAnswerer answerer;
    watchProgress(answerer);
    answerer.expect(QStringLiteral("QMessageBox"), ModalAnswerer::clickText(QStringLiteral("OK")));
    // No extract dialog is expected for this command, just the one error box. The bad archive must
    // neither stop the third job nor change the exit code.
    QCOMPARE(runArchiveCommand(decideCommandLine({"Tomlivar", "-c=em_here", a, bad, c})), 0);
    QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join('\n')));
    QCOMPARE(answerer.pendingSteps(), 0);
    // value(0) yields a default entry when nothing was seen, so a missing box fails the comparison
    // instead of reading past the end.
    QCOMPARE(answerer.seen().value(0).title, QStringLiteral("Error"));
    QCOMPARE(progressTitles, (QStringList{"Extracting a.qz", "Extracting b.qz", "Extracting c.qz"}));
    // Each archive unpacks into its own folder here, unlike the command with a dialog, where one
    // destination serves them all.
    QCOMPARE(contentOf(folder.filePath(QStringLiteral("h1/one/1.txt"))), QByteArray("1"));
    QCOMPARE(contentOf(folder.filePath(QStringLiteral("h3/three/3.txt"))), QByteArray("3"));
}

// Provides the application object that the dialogs need. The moc include after it is required
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(QzFlowsTest)
#include "tst_qzflows.moc"
