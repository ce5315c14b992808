/*
 * Runs archive reads and writes inside a worker thread while a file server listens in this same
 * process, then proves by the server's connection count that the file access really went through
 * it. One server lives for the whole run, and its port must reach the client before a test opens a
 * file. Reads are sent there by registering the archive's path with the owner, writes by switching
 * on a process-wide elevated mode. Results are judged against the source tree, or against an
 * archive written locally with the same parameters.
 */
#include "administratorlauncher.h"
#include "appstate.h"
#include "codecdriver.h"
#include "codectestdata.h"
#include "conflictchoices.h"
#include "cprogressinfo.h"
#include "filearchive.h"
#include "fileclient.h"
#include "inprocessserver.h"
#include "livecodecobject.h"
#include "scriptedresponder.h"
#include "workerrunner.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace codectest;

// The same reads and writes through the administrator program's file server, here in process.
class CodecRemoteTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void readsThroughTheServer_data();
    void readsThroughTheServer();
    void writesThroughTheServer();

private:
    std::unique_ptr<InProcessServer> server;
    QTemporaryDir *dir = nullptr;
};

void CodecRemoteTest::initTestCase()
{
    server.reset(new InProcessServer);
    QVERIFY(server->isListening());
    FileClient::setPort(server->port());
}

void CodecRemoteTest::cleanupTestCase()
{
    // The client's shared reader and writer are let go while the server still exists, so that
    // neither outlives the peer it talks to.
    FileClient::releaseSharedReader();
    FileClient::releaseSharedWriter();
    server.reset();
}

void CodecRemoteTest::init()
{
    // The server plays the administrator program that this process started.
    adoptAdministratorHelper(QCoreApplication::applicationPid());
    // Elevated mode is global to the process, so each test starts with it off and turns it on only
    // around the call that needs it.
    setElevatedMode(false);
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
}

void CodecRemoteTest::cleanup()
{
    // Repeated here because a test that stops early may leave the mode on.
    setElevatedMode(false);
    delete dir;
}

void CodecRemoteTest::readsThroughTheServer_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("archiveName");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<int>("handler");
    QTest::addColumn<QString>("password");
    QTest::newRow("7z") << QStringList{"-t7z"} << "x.7z"
                        << "x.7z" << 0x07 << "";
    QTest::newRow("zip") << QStringList{"-tzip"} << "x.zip"
                         << "x.zip" << 0x01 << "";
    QTest::newRow("tar") << QStringList{"-ttar"} << "x.tar"
                         << "x.tar" << 0xEE << "";
    // With -v the tool appends a number to the name it is given, so the archive created as v.7z is
    // opened as v.7z.001. The other rows open the name they create.
    QTest::newRow("7z volumes") << QStringList{"-t7z", "-v4k"} << "v.7z"
                                << "v.7z.001" << 0x07 << "";
    QTest::newRow("7z with password") << QStringList{"-t7z", "-ppw"} << "p.7z"
                                      << "p.7z" << 0x07 << "pw";
}

void CodecRemoteTest::readsThroughTheServer()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, archiveName);
    QFETCH(QString, opened);
    QFETCH(int, handler);
    QFETCH(QString, password);
    const Tree tree = makeTree(dir->filePath(QStringLiteral("tree")));
    const QString archive = dir->filePath(archiveName);
    // The tool runs in the tree's root and packs ".", so item names are relative to the tree and
    // the extracted listing can be compared with it directly.
    QCOMPARE(run(QStringLiteral("7z"),
                 QStringList{QStringLiteral("a")} + arguments + QStringList{archive, QStringLiteral(".")},
                 tree.root),
             0);
    const QString openedPath = dir->filePath(opened);
    const QString destination = dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(destination));
    const int connectionsBefore = server->connectionCount();
    CProgressInfo progress;
    FileArchive owner(&progress);
    owner.setJobPassword(password);
    // Only the archive's path is registered. The mode stays off for the whole test, so the new
    // connections expected at the end come from this line.
    owner.addElevatedPath(openedPath);
    ScriptedResponder responder;
    responder.attach(&owner);
    // Both results start as failures, so a step that is never reached cannot pass for a success.
    HRESULT openResult = E_FAIL;
    HRESULT extractResult = E_FAIL;
    {
        WorkerRunner runner(&owner, &responder);
        QVERIFY(runner.runInWorker(
            [&] {
                CodecDriver driver(&owner);
                openResult = driver.open(openedPath, std::uint8_t(handler));
                if (openResult != S_OK)
                    return;
                ExtractParams params;
                params.pathMode = 0;
                params.destination = destination;
                extractResult = driver.extract(params);
            },
            120000));
    }
    QCOMPARE(openResult, S_OK);
    QCOMPARE(extractResult, S_OK);
    QVERIFY(!owner.hasFailed());
    QCOMPARE(listTree(destination), listTree(tree.root));
    for (const QString &file : tree.files)
        QVERIFY(readFile(destination + QLatin1Char('/') + file) ==
                readFile(tree.root + QLatin1Char('/') + file));
    QVERIFY(server->connectionCount() > connectionsBefore);
}

void CodecRemoteTest::writesThroughTheServer()
{
    const Tree tree = makeTree(dir->filePath(QStringLiteral("tree")));
    CompressParams params;
    params.baseFolder = tree.root;
    // listTree marks folders with a trailing slash, which is cut off for the parameters: "sub/"
    // becomes root/sub, while "a.txt" is used as it is.
    for (const QString &entry : listTree(tree.root))
        params.files << tree.root + QLatin1Char('/') +
                            (entry.endsWith(QLatin1Char('/')) ? entry.left(entry.size() - 1) : entry);
    const QString local = dir->filePath(QStringLiteral("local.7z"));
    const QString remote = dir->filePath(QStringLiteral("remote.7z"));
    CProgressInfo progress;
    FileArchive owner(&progress);
    ScriptedResponder responder;
    responder.attach(&owner);
    HRESULT localResult = E_FAIL;
    HRESULT remoteResult = E_FAIL;
    const int connectionsBefore = server->connectionCount();
    {
        WorkerRunner runner(&owner, &responder);
        QVERIFY(runner.runInWorker(
            [&] {
                CodecDriver driver(&owner);
                // A single compression thread keeps the output repeatable, which the byte
                // comparison of the two archives relies on.
                const QList<QPair<QString, QVariant>> properties{{QStringLiteral("mt"), 1u}};
                localResult = driver.update(params, {}, 0x07, local, -1, properties);
                // The mode encloses the second update alone. Both calls share every argument
                // except the target path, so a difference between the files can only come from the
                // way they were written.
                setElevatedMode(true);
                remoteResult = driver.update(params, {}, 0x07, remote, -1, properties);
                setElevatedMode(false);
            },
            120000));
    }
    QCOMPARE(localResult, S_OK);
    QCOMPARE(remoteResult, S_OK);
    QVERIFY(server->connectionCount() > connectionsBefore);
    QVERIFY(readFile(remote) == readFile(local));
    // The command-line tool gives an independent verdict on the archive, since equal files could
    // still be equally broken.
    QCOMPARE(run(QStringLiteral("7z"), {QStringLiteral("t"), remote}), 0);
}

QTEST_MAIN(CodecRemoteTest)
#include "tst_codecremote.moc"
