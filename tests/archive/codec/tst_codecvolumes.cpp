/*
 * Splits archives into small volumes with the command-line tool and checks that opening the first
 * one makes the rest available. Two routes are covered: naming the format's own handler for the
 * first volume, which must read through to the contents, and naming the split handler, which must
 * present the joined archive as a single item. A last test removes a middle volume and expects the
 * open to fail. Jobs run in a worker thread, and their results are compared on the main thread
 * once the worker is gone.
 */
#include "codecdriver.h"
#include "codectestdata.h"
#include "conflictchoices.h"
#include "cprogressinfo.h"
#include "filearchive.h"
#include "livecodecobject.h"
#include "scriptedresponder.h"
#include "workerrunner.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace codectest;

class CodecVolumesTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readsRowsOfVolumes_data();
    void readsRowsOfVolumes();
    void splitHandlerFindsVolumesBesideTheArchive();
    void missingSecondVolume();

private:
    QTemporaryDir *dir = nullptr;
    int liveAtStart = 0;
};

void CodecVolumesTest::init()
{
    resetFileDecisions();
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    // The baseline for cleanup, which expects each codec object made by the test to be gone by
    // then.
    liveAtStart = LiveCodecObject::count();
}

void CodecVolumesTest::cleanup()
{
    delete dir;
    QCOMPARE(LiveCodecObject::count(), liveAtStart);
}

void CodecVolumesTest::readsRowsOfVolumes_data()
{
    QTest::addColumn<QString>("archiveName");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("handler");
    QTest::addColumn<bool>("wholeTree");
    QTest::newRow("7z") << "x.7z"
                        << "7z" << 0x07 << true;
    QTest::newRow("zip") << "x.zip"
                         << "zip" << 0x01 << true;
    QTest::newRow("tar") << "x.tar"
                         << "tar" << 0xEE << true;
    // An xz file holds one stream without a folder structure, so this row packs a single file
    // instead of the tree.
    QTest::newRow("xz") << "b.bin.xz"
                        << "xz" << 0x0C << false;
}

void CodecVolumesTest::readsRowsOfVolumes()
{
    QFETCH(QString, archiveName);
    QFETCH(QString, type);
    QFETCH(int, handler);
    QFETCH(bool, wholeTree);
    const Tree tree = makeTree(dir->filePath(QStringLiteral("tree")));
    const QString archive = dir->filePath(archiveName);
    // Both forms are relative to the tree's root, where the tool runs.
    const QStringList sources =
        wholeTree ? QStringList{QStringLiteral(".")} : QStringList{QStringLiteral("sub/b.bin")};
    QCOMPARE(
        run(QStringLiteral("7z"),
            QStringList{QStringLiteral("a"), QStringLiteral("-t") + type, QStringLiteral("-v4k"), archive} +
                sources,
            tree.root),
        0);
    // A third volume means that the first two are full, 8192 bytes together, so reading has to
    // cross more than one boundary. An archive that fitted into one volume would test nothing.
    QVERIFY(QFile::exists(archive + QStringLiteral(".003")));
    const QString destination = dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(destination));
    CProgressInfo progress;
    FileArchive owner(&progress);
    ScriptedResponder responder;
    responder.attach(&owner);
    HRESULT opened = E_FAIL;
    HRESULT extracted = E_FAIL;
    {
        WorkerRunner runner(&owner, &responder);
        QVERIFY(runner.runInWorker([&] {
            CodecDriver driver(&owner);
            // The handler is the one for the contents, not for splitting, so the bytes it reads
            // must already be the joined volumes.
            opened = driver.open(archive + QStringLiteral(".001"), std::uint8_t(handler));
            if (opened != S_OK)
                return;
            ExtractParams params;
            params.pathMode = 0;
            params.destination = destination;
            extracted = driver.extract(params);
        }));
    }
    QCOMPARE(opened, S_OK);
    QCOMPARE(extracted, S_OK);
    QVERIFY(responder.errorTexts().isEmpty());
    if (wholeTree) {
        QCOMPARE(listTree(destination), listTree(tree.root));
        for (const QString &file : tree.files)
            QVERIFY(readFile(destination + QLatin1Char('/') + file) ==
                    readFile(tree.root + QLatin1Char('/') + file));
    } else {
        // The folder is not part of what comes back: sub/b.bin is packed, and b.bin alone appears,
        // at the top of the destination.
        QCOMPARE(listTree(destination), QStringList{QStringLiteral("b.bin")});
        QVERIFY(readFile(destination + QStringLiteral("/b.bin")) ==
                readFile(tree.root + QStringLiteral("/sub/b.bin")));
    }
}

void CodecVolumesTest::splitHandlerFindsVolumesBesideTheArchive()
{
    const QString folder = dir->filePath(QStringLiteral("archives"));
    // Random bytes hardly compress, so 20000 of them need about five volumes of 4096 bytes.
    QVERIFY(writeFile(folder + QStringLiteral("/data.bin"), randomBytes(20000, 8)));
    QCOMPARE(run(QStringLiteral("7z"),
                 {QStringLiteral("a"), QStringLiteral("-v4k"), QStringLiteral("tv.7z"),
                  QStringLiteral("data.bin")},
                 folder),
             0);
    QByteArray joined;
    // The number is padded to three digits, so 1 gives tv.7z.001. The loop ends at the first gap
    // and joins the volumes in order, giving the bytes that the split handler should produce.
    for (int i = 1; QFile::exists(folder + QStringLiteral("/tv.7z.%1").arg(i, 3, 10, QLatin1Char('0'))); ++i)
        joined += readFile(folder + QStringLiteral("/tv.7z.%1").arg(i, 3, 10, QLatin1Char('0')));
    QVERIFY(joined.size() > 8192);
    // The working directory holds decoys of the same names.
    const QString elsewhere = dir->filePath(QStringLiteral("cwd"));
    // Six decoys cover the numbers of the real volumes. A lookup by bare name would find them in
    // the working directory and yield "decoy" instead of archive data.
    for (int i = 1; i <= 6; ++i)
        QVERIFY(writeFile(elsewhere + QStringLiteral("/tv.7z.%1").arg(i, 3, 10, QLatin1Char('0')), "decoy"));
    // The working directory belongs to the whole process, so it is kept here and put back before
    // the results are compared.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(elsewhere));
    const QString destination = dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(destination));
    CProgressInfo progress;
    FileArchive owner(&progress);
    ScriptedResponder responder;
    responder.attach(&owner);
    HRESULT opened = E_FAIL;
    HRESULT extracted = E_FAIL;
    QStringList names;
    {
        WorkerRunner runner(&owner, &responder);
        QVERIFY(runner.runInWorker([&] {
            CodecDriver driver(&owner);
            opened = driver.open(folder + QStringLiteral("/tv.7z.001"), 0xEA, false);
            if (opened != S_OK)
                return;
            // Copied while the driver is still alive, for the compare after the worker has ended.
            names = driver.itemPaths();
            ExtractParams params;
            params.pathMode = 0;
            params.destination = destination;
            extracted = driver.extract(params);
        }));
    }
    QDir::setCurrent(previous);
    QCOMPARE(opened, S_OK);
    // The split handler shows one item, named after the first volume without its .001.
    QCOMPARE(names, QStringList{QStringLiteral("tv.7z")});
    QCOMPARE(extracted, S_OK);
    QVERIFY(readFile(destination + QStringLiteral("/tv.7z")) == joined);
}

// The row stops at the missing volume: the stream is the first volume alone, and the 7z handler
// refuses it.
void CodecVolumesTest::missingSecondVolume()
{
    const Tree tree = makeTree(dir->filePath(QStringLiteral("tree")));
    const QString archive = dir->filePath(QStringLiteral("m.7z"));
    QCOMPARE(run(QStringLiteral("7z"),
                 {QStringLiteral("a"), QStringLiteral("-v4k"), archive, QStringLiteral(".")}, tree.root),
             0);
    // The first volume stays, so the open gets as far as reading a valid beginning before the data
    // runs out.
    QVERIFY(QFile::remove(archive + QStringLiteral(".002")));
    CProgressInfo progress;
    FileArchive owner(&progress);
    ScriptedResponder responder;
    responder.attach(&owner);
    // Starts as S_OK, the one value the final check rejects, so a driver that never answered would
    // fail the test.
    HRESULT opened = S_OK;
    {
        WorkerRunner runner(&owner, &responder);
        QVERIFY(runner.runInWorker([&] {
            CodecDriver driver(&owner);
            opened = driver.open(archive + QStringLiteral(".001"), 0x07);
        }));
    }
    // Any refusal will do; the exact code is left open.
    QVERIFY(opened != S_OK);
}

QTEST_MAIN(CodecVolumesTest)
#include "tst_codecvolumes.moc"
