/*
 * Runs the copier in elevated mode and counts the requests that reach a server in the same
 * process, which shows what is handed over and what is done locally. One server serves the whole
 * run, so its counters keep growing; a snapshot taken before a case turns them into counts for
 * that case. The cases then compare the files on disk as well, since a right count does not prove
 * a right result. Questions of the copier are answered by the recorder, which skips unless told
 * otherwise.
 */
#include "administratorlauncher.h"
#include "appstate.h"
#include "conflictchoices.h"
#include "copyfixture.h"
#include "copyrecorder.h"
#include "fileclient.h"
#include "filetree.h"
#include "inprocessserver.h"
#include "qtfilecopier.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace FileServerProtocol;

// The copy engine in elevated mode, against an in-process server that plays the administrator program:
// which requests reach it, and what stays in this process.
class CopyElevatedTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fileCopy();
    void folderCopy();
    void moveWithinVolume();
    void folderMovedToOtherVolume();
    void linkMadeInProcess();
    void destinationLinkReplaced();
    void nameWithLineFeed();

private:
    QString path(const QString &name) const { return m_dir->path() + QLatin1Char('/') + name; }
    // The number of requests of each command since the case began.
    int sent(FileServerCommand command) const
    {
        // The server counts from its own start. If it stood at 5 StartCopy requests when the case
        // began and stands at 7 now, the case sent 2.
        return m_server->commandCount(command) - m_before.value(command);
    }

    std::unique_ptr<InProcessServer> m_server;
    // Assigning a new folder in init() destroys the earlier one, which deletes its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    QMap<FileServerCommand, int> m_before;
};

void CopyElevatedTest::initTestCase()
{
    m_server = std::make_unique<InProcessServer>();
    // A failure here makes Qt Test skip the cases, which could not reach a server. The port is
    // read only once the server is listening.
    QVERIFY(m_server->isListening());
    FileClient::setPort(m_server->port());
}

void CopyElevatedTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The server runs inside this test, so the process id given for the administrator program is
    // the test's own.
    adoptAdministratorHelper(QCoreApplication::applicationPid());
    setElevatedMode(true);
    // Both ends of the command range are included. The snapshot comes last, so requests caused by
    // the setup above would not count for the case.
    for (int command = firstCommand; command <= lastCommand; ++command)
        m_before.insert(FileServerCommand(command), m_server->commandCount(FileServerCommand(command)));
}

void CopyElevatedTest::cleanup()
{
    resetFileDecisions();
}

void CopyElevatedTest::fileCopy()
{
    // The 5 extra bytes make the size 3145733, so the file does not end on a round block and a
    // lost tail would show.
    const QByteArray bytes = copyfixture::randomBytes(3 * 1024 * 1024 + 5, 21);
    copyfixture::writeFile(path(QStringLiteral("a.bin")), bytes, 0640);
    // Taken before "out" exists, so the tree holds just a.bin and can be compared directly with
    // the contents of "out".
    const QStringList source = filetree::lstatTreeOf(m_dir->path());
    QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
    QtFileCopier copier;
    CopyRecorder recorder(copier);
    const int id = copier.copy(path(QStringLiteral("a.bin")), path(QStringLiteral("out")));
    QVERIFY(recorder.waitForDone());
    QCOMPARE(recorder.errors(), QStringList());
    QCOMPARE(sent(StartCopy), 1);
    // How often the status is asked for depends on how long the copy takes, so only a lower bound
    // is certain.
    QVERIFY(sent(CopyStatus) >= 1);
    const QList<CopyRecorder::Event> progress = recorder.eventsOf(QStringLiteral("progress"));
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().id, id);
    // The last progress signal has to carry the full size, or a progress bar would stop short of
    // its end.
    QCOMPARE(progress.last().value, qint64(bytes.size()));
    QCOMPARE(filetree::lstatTreeOf(path(QStringLiteral("out"))), source);
}

void CopyElevatedTest::folderCopy()
{
    const QString source = path(QStringLiteral("in"));
    copyfixture::writeFile(source + QStringLiteral("/one/two/deep"), "deep");
    copyfixture::writeFile(source + QStringLiteral("/.dot/x"), "x");
    copyfixture::writeFile(source + QStringLiteral("/top"), "top");
    QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
    QtFileCopier copier;
    CopyRecorder recorder(copier);
    QVERIFY(!copier.copyDirectory(source, path(QStringLiteral("out"))).isEmpty());
    QVERIFY(recorder.waitForDone());
    QCOMPARE(recorder.errors(), QStringList());
    // The four folders are in, in/one, in/one/two and in/.dot; "out" is made by the test itself.
    // The three copies are deep, x and top, so hidden entries count too.
    QCOMPARE(sent(MakeDirectory), 4);
    QCOMPARE(sent(StartCopy), 3);
    QCOMPARE(filetree::lstatTreeOf(path(QStringLiteral("out/in"))), filetree::lstatTreeOf(source));
}

void CopyElevatedTest::moveWithinVolume()
{
    copyfixture::writeFile(path(QStringLiteral("a.txt")), "a");
    QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
    QtFileCopier copier;
    CopyRecorder recorder(copier);
    QVERIFY(copier.move(path(QStringLiteral("a.txt")), path(QStringLiteral("out"))) >= 0);
    QVERIFY(recorder.waitForDone());
    QCOMPARE(recorder.errors(), QStringList());
    // Source and target lie in one temporary folder, so a single rename does the move and no bytes
    // are copied.
    QCOMPARE(sent(RenameFile), 1);
    QCOMPARE(sent(StartCopy), 0);
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("a.txt"))));
    QVERIFY(QFileInfo::exists(path(QStringLiteral("out/a.txt"))));
}

// The fifo cannot be copied, so it is skipped and stays in the source. That keeps its folder and
// the top folder from being removed, and each of them asks in turn.
void CopyElevatedTest::folderMovedToOtherVolume()
{
    QString whyNot;
    const std::unique_ptr<QTemporaryDir> other = copyfixture::otherVolumeFolder(whyNot);
    if (!other)
        QSKIP(qPrintable(whyNot));
    const QString source = path(QStringLiteral("in"));
    copyfixture::writeFile(source + QStringLiteral("/one/two/deep"), "deep");
    copyfixture::writeFile(source + QStringLiteral("/top"), "top");
    copyfixture::writeFile(source + QStringLiteral("/pipes/kept"), "kept");
    copyfixture::makeFifo(source + QStringLiteral("/pipes/fifo"));
    QtFileCopier copier;
    CopyRecorder recorder(copier);
    const QList<int> ids = copier.moveDirectory(source, other->path());
    QMap<int, QString> names;
    // Ids are translated to paths relative to the temporary folder, so the expected questions can
    // be written down without knowing the numbers.
    for (const int id : ids)
        names.insert(id, QDir(m_dir->path()).relativeFilePath(copier.sourceFilePath(id)));
    QVERIFY(recorder.waitForDone());

    QStringList asked;
    // A question such as "7@12!" is cut at the "@": the code is 7, and dropping the "!" from "12!"
    // leaves id 12, which the map turns into a path.
    for (const QString &question : recorder.asked())
        asked << question.section('@', 0, 0) + '@' + names.value(question.section('@', 1).chopped(1).toInt());
    QCOMPARE(asked, QStringList({"7@in/pipes/fifo", "13@in/pipes", "13@in"}));
    // Each folder is listed before it is removed; only the emptied ones go.
    QCOMPARE(sent(GetNestedFiles), 4);
    // Three copied files go (deep, top and kept), and then the two emptied folders one/two and
    // one.
    QCOMPARE(sent(RemovePath), 3 + 2);
    QCOMPARE(filetree::lstatTreeOf(source), QStringList({"pipes d 755", "pipes/fifo p 644"}));
    // The six entries are one, one/two, one/two/deep, top, pipes and pipes/kept. The fifo is not
    // among them.
    QCOMPARE(filetree::lstatTreeOf(other->path() + QStringLiteral("/in")).size(), 6);
}

void CopyElevatedTest::linkMadeInProcess()
{
    // The target does not exist. The link must still be copied with its text unchanged, neither
    // followed nor resolved.
    copyfixture::makeLink(QStringLiteral("../somewhere/else"), path(QStringLiteral("in/link")));
    QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
    QtFileCopier copier;
    CopyRecorder recorder(copier);
    QVERIFY(copier.copy(path(QStringLiteral("in/link")), path(QStringLiteral("out"))) >= 0);
    QVERIFY(recorder.waitForDone());
    QCOMPARE(recorder.errors(), QStringList());
    QCOMPARE(sent(StartCopy), 0);
    QCOMPARE(filetree::lstatTreeOf(path(QStringLiteral("out"))),
             QStringList{QStringLiteral("link l 777 -> ../somewhere/else")});
}

// The administrator program's copy would write through a link: the link goes first, and a file takes
// its place.
void CopyElevatedTest::destinationLinkReplaced()
{
    copyfixture::writeFile(path(QStringLiteral("a.txt")), "new");
    copyfixture::writeFile(path(QStringLiteral("elsewhere/target")), "elsewhere");
    copyfixture::makeLink(path(QStringLiteral("elsewhere/target")), path(QStringLiteral("out/a.txt")));
    QtFileCopier copier;
    CopyRecorder recorder(copier);
    recorder.answerNext(CopyRecorder::slot(&QtFileCopier::overwrite));
    const int id = copier.copy(path(QStringLiteral("a.txt")), path(QStringLiteral("out")));
    QVERIFY(recorder.waitForDone());
    QCOMPARE(recorder.asked(), QStringList{QStringLiteral("2@%1!").arg(id)});
    QCOMPARE(sent(StartCopy), 1);
    // Only name and type are kept of an entry. The "f" is what matters: a link still in place
    // would show "l".
    QCOMPARE(filetree::lstatTreeOf(path(QStringLiteral("out"))).value(0).section(' ', 0, 1),
             QStringLiteral("a.txt f"));
    QCOMPARE(copyfixture::contentOf(path(QStringLiteral("out/a.txt"))), QByteArray("new"));
    // The old target still has its text, so nothing was written through the link.
    QCOMPARE(copyfixture::contentOf(path(QStringLiteral("elsewhere/target"))), QByteArray("elsewhere"));
}

void CopyElevatedTest::nameWithLineFeed()
{
    copyfixture::writeFile(path(QStringLiteral("two\nlines")), "x");
    QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
    QtFileCopier copier;
    CopyRecorder recorder(copier);
    // Has to stand before the copy. Qt Test then expects this exact warning and fails the case if
    // it does not come.
    QTest::ignoreMessage(QtWarningMsg,
                         "FileClient: StartCopy not sent: a path is empty or holds a line feed or NUL");
    const int id = copier.copy(path(QStringLiteral("two\nlines")), path(QStringLiteral("out")));
    QVERIFY(recorder.waitForDone());
    // The refused path comes back as an ordinary question about the file. The recorder has no
    // answer for it and skips, so the run ends with no request sent and nothing in "out".
    QCOMPARE(recorder.asked(), QStringList{QStringLiteral("8@%1!").arg(id)});
    QCOMPARE(sent(StartCopy), 0);
    QCOMPARE(QDir(path(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
}

// Nothing here shows a window, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(CopyElevatedTest)
#include "tst_copyelevated.moc"
