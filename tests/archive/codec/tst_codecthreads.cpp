/*
 * Checks that the callbacks and streams handed to the 7z library tolerate calls from threads other
 * than the one that started the job. One test lets the library's own compression threads call a
 * recording owner over repeated runs, and others hammer reference counts, progress and streams
 * from eight plain threads. The last two cover password questions: one raised beside a running job
 * must be answered on the GUI thread, and one raised with no worker must be cancelled at once.
 * Each test must also leave as many live codec objects as it found.
 */
#include "archiveupdatecallback.h"
#include "carchiveopencallback.h"
#include "codecdriver.h"
#include "codeclibrary.h"
#include "codectestdata.h"
#include "comref.h"
#include "conflictchoices.h"
#include "cprogressinfo.h"
#include "extractcallback.h"
#include "instream.h"
#include "livecodecobject.h"
#include "outstream.h"
#include "recordingowner.h"
#include "scriptedresponder.h"
#include "workerrunner.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>
#include <vector>

using namespace codectest;
using Answer = ScriptedResponder::Answer;

namespace {

// These two codes replace the driver's result when a check inside the worker fails, so the compare
// on the main thread shows which one it was: the item index or the progress.
constexpr HRESULT E_UNEXPECTED_INDEX = static_cast<HRESULT>(0x8000FFF1u);
constexpr HRESULT E_UNEXPECTED_PROGRESS = static_cast<HRESULT>(0x8000FFF2u);

// Calls body with 0 to count - 1, each on its own thread, and returns only after all have ended.
// Callers may therefore capture their locals by reference.
void runThreads(int count, const std::function<void(int)> &body)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back(body, i);
    for (std::thread &thread : threads)
        thread.join();
}

// AddRef, QueryInterface and Release from many threads at once; the count ends where it began.
template <class Object> bool hammerReferences(Object *object, const GUID &iid)
{
    // AddRef returns the count after the increase, so one less is the count before it. With a
    // single holder it returns 2 and start is 1; the Release then undoes the probe.
    const std::uint32_t start = object->AddRef() - 1;
    object->Release();
    runThreads(8, [&](int) {
        // Eight threads of 10000 rounds make 80000 balanced pairs on one counter. An increment
        // lost to a race would leave the final count off, or destroy the object too early.
        for (int round = 0; round < 10000; ++round) {
            object->AddRef();
            void *found = nullptr;
            // A successful QueryInterface hands over a reference of its own, which has to be given
            // back here or the count would grow every round.
            if (object->QueryInterface(iid, &found) == S_OK)
                static_cast<IUnknown *>(found)->Release();
            object->Release();
        }
    });
    const std::uint32_t end = object->AddRef() - 1;
    object->Release();
    return start == end;
}

} // namespace

class CodecThreadsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void libraryThreadsReachTheOwner_data();
    void libraryThreadsReachTheOwner();
    void referenceCountsUnderStress();
    void progressAndStreamsUnderStress();
    void passwordFromAnotherThreadOfTheJob();
    void questionOffTheGuiThreadIsCancelled();

private:
    QTemporaryDir *dir = nullptr;
    int liveAtStart = 0;
};

void CodecThreadsTest::init()
{
    resetFileDecisions();
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    liveAtStart = LiveCodecObject::count();
}

void CodecThreadsTest::cleanup()
{
    // Deleted before the compare, because a failing QCOMPARE returns from the function at once and
    // would leave the folder behind.
    delete dir;
    QCOMPARE(LiveCodecObject::count(), liveAtStart);
}

void CodecThreadsTest::libraryThreadsReachTheOwner_data()
{
    QTest::addColumn<int>("handler");
    QTest::addColumn<QString>("archiveName");
    QTest::addColumn<bool>("solid");
    QTest::newRow("7z solid") << 0x07 << "x.7z" << true;
    QTest::newRow("7z non-solid") << 0x07 << "x.7z" << false;
    QTest::newRow("zip") << 0x01 << "x.zip" << false;
}

void CodecThreadsTest::libraryThreadsReachTheOwner()
{
    QFETCH(int, handler);
    QFETCH(QString, archiveName);
    QFETCH(bool, solid);
    const QString source = dir->filePath(QStringLiteral("src"));
    QStringList files;
    // The files spread over seven folders of thirty. Sizes run from 2000 to just under 32000
    // bytes: file 0 has 2000, file 1 has 2911, and file 33 wraps round to 2063.
    for (int i = 0; i < 210; ++i) {
        const QString file = source + QStringLiteral("/d%1/f%2.bin").arg(i % 7).arg(i);
        QVERIFY(writeFile(file, randomBytes(2000 + (i * 911) % 30000, quint32(i))));
        files << file;
    }
    // Four threads are requested so that the library has workers of its own to call back from.
    QList<QPair<QString, QVariant>> properties{{QStringLiteral("x"), 5u}, {QStringLiteral("mt"), 4u}};
    // The solid switch is passed to the 7z handler only; the zip row's value is not used.
    if (handler == 0x07)
        properties.append({QStringLiteral("s"), solid});
    CProgressInfo progress;
    RecordingOwner owner(&progress);
    ScriptedResponder responder;
    responder.attach(&owner);
    WorkerRunner runner(&owner, &responder);
    QSet<Qt::HANDLE> others;
    int overlapping = 0;
    for (int run = 0; run < 20; ++run) {
        const QString archive = dir->filePath(QStringLiteral("%1-%2").arg(run).arg(archiveName));
        const QString out = dir->filePath(QStringLiteral("out%1").arg(run));
        QVERIFY(QDir().mkpath(out));
        HRESULT written = E_FAIL;
        HRESULT extracted = E_FAIL;
        Qt::HANDLE caller = nullptr;
        // Forgets the previous run, so the threads and overlaps read below belong to this one.
        owner.resetRecord();
        QVERIFY(runner.runInWorker([&] {
            // Noted inside the job, since this worker's own calls must not count as calls from
            // library threads.
            caller = QThread::currentThreadId();
            CodecDriver driver(&owner);
            CompressParams params;
            params.baseFolder = source;
            params.files = files;
            written = driver.update(params, {}, std::uint8_t(handler), archive, -1, properties);
            // After the update the owner must hold an index from 0 to 209, whichever thread stored
            // it last. A value outside that range overrides even a successful result.
            const int index = owner.currentItemIndexValue();
            if (index < 0 || index >= files.size())
                written = E_UNEXPECTED_INDEX;
            // Progress reported from several threads must still end exactly at the total.
            if (progress.completed.load() != progress.total.load())
                written = E_UNEXPECTED_PROGRESS;
            if (driver.open(archive, std::uint8_t(handler)) != S_OK)
                return;
            ExtractParams extract;
            extract.pathMode = 0;
            extract.destination = out;
            extracted = driver.extract(extract);
        }));
        QCOMPARE(written, S_OK);
        QCOMPARE(extracted, S_OK);
        for (const QString &file : files)
            QVERIFY(readFile(out + QLatin1Char('/') + QDir(source).relativeFilePath(file)) == readFile(file));
        QSet<Qt::HANDLE> seen = owner.threads();
        seen.remove(caller);
        // The system may give a later thread the identifier of an ended one, so the size of this
        // set counts distinct identifiers over all runs, not threads started.
        others.unite(seen);
        overlapping += owner.overlappingCalls();
        // The driver died with the lambda, so the count must be back at its baseline after each
        // run. Checking here shows a leak in the run that caused it.
        QCOMPARE(LiveCodecObject::count(), liveAtStart);
        QDir(out).removeRecursively();
    }
    qInfo("%d library threads called the owner; %d calls overlapped inside it", int(others.size()),
          overlapping);
    QVERIFY2(!others.isEmpty(), "no call came from a library thread: this row proves nothing");
}

void CodecThreadsTest::referenceCountsUnderStress()
{
    const QString file = dir->filePath(QStringLiteral("f"));
    QVERIFY(writeFile(file, "f"));
    // Declared first and so destroyed last: the streams and callbacks below are given its address
    // and must not outlive it.
    FileArchive owner(nullptr);
    ComRef<InStream> in = ComRef<InStream>::shared(new InStream(&owner, file, false));
    QVERIFY(hammerReferences(in.get(), IID_IStreamGetProps2));
    ComRef<OutStream> out =
        ComRef<OutStream>::shared(new OutStream(&owner, dir->filePath(QStringLiteral("o")), false, -1));
    QVERIFY(hammerReferences(out.get(), IID_IOutStream));
    ComRef<CArchiveOpenCallback> open =
        ComRef<CArchiveOpenCallback>::shared(new CArchiveOpenCallback(&owner, file));
    QVERIFY(hammerReferences(open.get(), IID_IArchiveOpenVolumeCallback));
    ComRef<ExtractCallback> extract = ComRef<ExtractCallback>::shared(new ExtractCallback);
    QVERIFY(hammerReferences(extract.get(), IID_ICompressProgressInfo));
    ComRef<ArchiveUpdateCallback> update = ComRef<ArchiveUpdateCallback>::shared(new ArchiveUpdateCallback);
    QVERIFY(hammerReferences(update.get(), IID_ICryptoGetTextPassword2));
}

void CodecThreadsTest::progressAndStreamsUnderStress()
{
    QStringList files;
    for (int i = 0; i < 8; ++i) {
        files << dir->filePath(QStringLiteral("s%1").arg(i));
        QVERIFY(writeFile(files.last(), randomBytes(100, quint32(i))));
    }
    CProgressInfo progress;
    FileArchive owner(&progress);
    ComRef<ExtractCallback> extract = ComRef<ExtractCallback>::shared(new ExtractCallback);
    extract->init(nullptr, ExtractParams(), {}, &owner);
    ComRef<ArchiveUpdateCallback> update = ComRef<ArchiveUpdateCallback>::shared(new ArchiveUpdateCallback);
    CompressParams params;
    params.files = files;
    // The parameters list eight files, one for each thread, so the thread numbers used below are
    // valid item indexes.
    update->init(params, {}, nullptr, &owner);
    // Failures are counted rather than checked in place, because a Qt Test macro inside the lambda
    // would return from the lambda only, not end the test.
    std::atomic<int> failures{0};
    runThreads(8, [&](int thread) {
        for (int round = 0; round < 10000; ++round) {
            const std::uint64_t value = std::uint64_t(round);
            if (extract->SetTotal(value) != S_OK || extract->SetCompleted(&value) != S_OK ||
                extract->SetRatioInfo(&value, &value) != S_OK || update->SetCompleted(&value) != S_OK ||
                update->SetRatioInfo(&value, &value) != S_OK)
                ++failures;
            // The reference ends with the round, so each thread holds one stream at a time instead
            // of piling up 10000.
            ComRef<ISequentialInStream> stream;
            if (update->GetStream(std::uint32_t(thread), stream.put()) != S_OK || !stream)
                ++failures;
        }
    });
    QCOMPARE(failures.load(), 0);
    // Which thread stored the index last is not predictable, so only its range can be checked.
    QVERIFY(owner.currentItemIndexValue() >= 0 && owner.currentItemIndexValue() < 8);
}

void CodecThreadsTest::passwordFromAnotherThreadOfTheJob()
{
    CProgressInfo progress;
    FileArchive owner(&progress);
    owner.setArchivePath(dir->filePath(QStringLiteral("never-cached.7z")));
    ScriptedResponder responder;
    // The last character lies outside the basic plane: QString keeps it as two units, a 32-bit
    // wchar_t string as one. A conversion that goes unit by unit would damage it.
    responder.expectPassword(QString::fromUtf8("pässwörd😀"));
    responder.attach(&owner);
    WorkerRunner runner(&owner, &responder);
    HRESULT answer = E_FAIL;
    QString received;
    QVERIFY(runner.runInWorker([&] {
        ComRef<ExtractCallback> callback = ComRef<ExtractCallback>::shared(new ExtractCallback);
        callback->init(nullptr, ExtractParams(), {}, &owner);
        // As the library does: another thread of the job enters the callback while the job waits.
        std::thread library([&] {
            BSTR password = nullptr;
            answer = callback->CryptoGetTextPassword(&password);
            // The text is copied into the QString before the library's string is freed on the next
            // line.
            if (password)
                received = QString::fromWCharArray(password);
            CodecLibrary::instance().freeString(password);
        });
        // Joining inside the job keeps the callback and the captured locals alive until the other
        // thread is done.
        library.join();
    }));
    QCOMPARE(answer, S_OK);
    QCOMPARE(received, QString::fromUtf8("pässwörd😀"));
    const auto asked = responder.calls(QStringLiteral("getPassword"));
    QCOMPARE(asked.size(), 1);
    // The question was raised on a plain thread but must have been asked once, on the thread of
    // the application object.
    QCOMPARE(asked.first().thread, QCoreApplication::instance()->thread());
}

void CodecThreadsTest::questionOffTheGuiThreadIsCancelled()
{
    FileArchive owner(nullptr);
    owner.setArchivePath(dir->filePath(QStringLiteral("x.7z")));
    ScriptedResponder responder;
    responder.attach(&owner);
    ComRef<CArchiveOpenCallback> callback = ComRef<CArchiveOpenCallback>::shared(
        new CArchiveOpenCallback(&owner, dir->filePath(QStringLiteral("x.7z"))));
    // Starts as S_OK because S_FALSE is the expected answer; an answer never written would be
    // noticed.
    HRESULT answer = S_OK;
    QElapsedTimer timer;
    timer.start();
    // The GUI thread waits, as it would inside the library's Open.
    std::thread library([&] {
        BSTR password = nullptr;
        answer = callback->CryptoGetTextPassword(&password);
    });
    // This thread handles no events while it joins, so a callback that waited for it to show a
    // question would hang both. That is why the answer has to come within a second and without a
    // question.
    library.join();
    QVERIFY(timer.elapsed() < 1000);
    QCOMPARE(answer, S_FALSE);
    QCOMPARE(responder.questionCount(), 0);
}

QTEST_MAIN(CodecThreadsTest)
#include "tst_codecthreads.moc"
