/*
 * Tests the binding to 7z.so: the declared interface identifiers, the creation of archive
 * handlers, the PropVariant holder and the loading itself. Most tests run in this process against
 * the real library, which initTestCase() loads first. The loader keeps its state in one instance
 * per process, so each loader case needs a fresh process: loader() copies this program into a
 * temporary folder and starts it with --loader-scenario. main() then runs runLoaderScenario()
 * instead of the test class, and the exit code and printed output carry the result back.
 */
#include "archiveformats.h"
#include "codecinterfaces.h"
#include "codeclibrary.h"
#include "propvariant.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <malloc.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// The name is looked up as an exported symbol, so it has to be spelled exactly as the library
// exports it.
struct NamedId
{
    const char *name;
    GUID id;
};

// Test rows refer to entries by index. An identifier added here gets its own row without further
// changes.
const NamedId declaredIds[] = {
    {"IID_IUnknown", IID_IUnknown},
    {"IID_IProgress", IID_IProgress},
    {"IID_ISequentialInStream", IID_ISequentialInStream},
    {"IID_ISequentialOutStream", IID_ISequentialOutStream},
    {"IID_IInStream", IID_IInStream},
    {"IID_IOutStream", IID_IOutStream},
    {"IID_IStreamGetSize", IID_IStreamGetSize},
    {"IID_IStreamGetProps", IID_IStreamGetProps},
    {"IID_IStreamGetProps2", IID_IStreamGetProps2},
    {"IID_ICompressProgressInfo", IID_ICompressProgressInfo},
    {"IID_ICryptoGetTextPassword", IID_ICryptoGetTextPassword},
    {"IID_ICryptoGetTextPassword2", IID_ICryptoGetTextPassword2},
    {"IID_ISetProperties", IID_ISetProperties},
    {"IID_IArchiveOpenCallback", IID_IArchiveOpenCallback},
    {"IID_IArchiveExtractCallback", IID_IArchiveExtractCallback},
    {"IID_IArchiveOpenVolumeCallback", IID_IArchiveOpenVolumeCallback},
    {"IID_IInArchive", IID_IInArchive},
    {"IID_IArchiveUpdateCallback", IID_IArchiveUpdateCallback},
    {"IID_IArchiveUpdateCallback2", IID_IArchiveUpdateCallback2},
    {"IID_IOutArchive", IID_IOutArchive},
};

// The loader cases run in a copy of this program placed in a folder of its own, so that adding or
// removing 7z.so there never disturbs tests that share the output folder.
int runLoaderScenario(const QString &scenario)
{
    CodecLibrary &library = CodecLibrary::instance();
    // In the child process this is the temporary folder, because the path is taken from the
    // running copy.
    const QString link = QCoreApplication::applicationDirPath() + QStringLiteral("/7z.so");
    // Returns 1 so that a scenario can end with "return fail(...)" and pass that on as the exit
    // code. The text reaches the parent through the merged output channels.
    auto fail = [](const char *what) {
        std::fprintf(stderr, "scenario failed: %s\n", what);
        return 1;
    };
    // A failed load must not be remembered: once the link exists, the same instance has to
    // succeed. A successful load is remembered, so the third call leaves loadCount() at 1.
    if (scenario == QLatin1String("absent-then-present")) {
        if (QFile::exists(link))
            return fail("a library is already there");
        if (library.load())
            return fail("loaded without a library");
        ComRef<IInArchive> handler;
        // Without a library the call reports 1 and leaves the holder empty.
        if (createInArchive(codecHandlerClassId(0x07), handler) != 1 || handler)
            return fail("createInArchive without a library");
        if (!QFile::link(QStringLiteral(SYSTEM_CODEC_LIBRARY), link))
            return fail("cannot place the link");
        if (!library.load())
            return fail("the load after the link failed");
        if (!library.load() || library.loadCount() != 1)
            return fail("a third call loaded again");
        if (createInArchive(codecHandlerClassId(0x07), handler) != 0)
            return fail("no handler once loaded");
        return 0;
    }
    if (scenario == QLatin1String("threads")) {
        std::atomic<int> ready{0};
        std::atomic<int> successes{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            // Each thread counts itself in and spins until all eight have arrived, so that the
            // load calls overlap. Otherwise the first thread could finish loading before the last
            // one had started, and the race would go untested.
            threads.emplace_back([&] {
                ++ready;
                while (ready.load() < 8) {
                }
                if (loadSevenZip())
                    ++successes;
            });
        }
        // Joining comes before the counters are judged, and destroying a thread that is still
        // joinable would end the program.
        for (std::thread &thread : threads)
            thread.join();
        if (successes != 8)
            return fail("not every thread loaded");
        if (library.loadCount() != 1)
            return fail("more than one load");
        return 0;
    }
    // The file exists but is not acceptable as a codec library. The second attempt checks that a
    // refusal stays a refusal and leaves nothing half loaded that would pass next time.
    if (scenario == QLatin1String("refused")) {
        if (library.load())
            return fail("a stand-in was accepted");
        if (library.load())
            return fail("a stand-in was accepted on the second try");
        ComRef<IInArchive> in;
        ComRef<IOutArchive> out;
        if (createInArchive(codecHandlerClassId(0x07), in) != 1 ||
            createOutArchive(codecHandlerClassId(0x07), out) != 1)
            return fail("a handler from a stand-in");
        // Must return quietly with no library loaded. Nothing is compared afterwards; a crash here
        // would fail the parent's exit status check.
        enableLargePages();
        return library.loadCount() == 0 ? 0 : fail("counted a load");
    }
    // A misspelled scenario name fails instead of passing without having tested anything.
    return fail("unknown scenario");
}

} // namespace

class CodecBindingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void identifiersMatchTheLibrary_data();
    void identifiersMatchTheLibrary();
    void handlers_data();
    void handlers();
    void unknownClassIsRefused();
    void numbersGoOutAsUInt32();
    void fileTimeOverStringFreesIt();
    void holderWritesWholeValues();
    void loader_data();
    void loader();
};

// If this fails, Qt Test skips the remaining tests, so they can count on a loaded library.
void CodecBindingTest::initTestCase()
{
    QVERIFY2(loadSevenZip(), qPrintable(CodecLibrary::instance().errorString()));
}

void CodecBindingTest::identifiersMatchTheLibrary_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<int>("position");
    for (int i = 0; i < int(std::size(declaredIds)); ++i)
        QTest::newRow(declaredIds[i].name) << QString::fromLatin1(declaredIds[i].name) << i;
}

void CodecBindingTest::identifiersMatchTheLibrary()
{
    QFETCH(QString, symbol);
    QFETCH(int, position);
    // The library exports the identifiers as data, so the resolved address points at the GUID
    // itself rather than at a function.
    const auto exported =
        reinterpret_cast<const GUID *>(CodecLibrary::instance().resolve(symbol.toLatin1().constData()));
    QVERIFY2(exported, "the library does not export the identifier");
    QVERIFY(std::memcmp(exported, &declaredIds[position].id, sizeof(GUID)) == 0);
}

// The writable column says whether the library can also create archives of the kind. Both rar
// handlers only read.
void CodecBindingTest::handlers_data()
{
    QTest::addColumn<int>("handler");
    QTest::addColumn<bool>("writable");
    QTest::newRow("7z") << 0x07 << true;
    QTest::newRow("bzip2") << 0x02 << true;
    QTest::newRow("gzip") << 0xEF << true;
    QTest::newRow("tar") << 0xEE << true;
    QTest::newRow("wim") << 0xE6 << true;
    QTest::newRow("xz") << 0x0C << true;
    QTest::newRow("zip") << 0x01 << true;
    QTest::newRow("rar5") << 0xCC << false;
    QTest::newRow("rar") << 0x03 << false;
}

void CodecBindingTest::handlers()
{
    QFETCH(int, handler);
    QFETCH(bool, writable);
    const GUID classId = codecHandlerClassId(std::uint8_t(handler));
    ComRef<IInArchive> in;
    QCOMPARE(createInArchive(classId, in), 0);
    QVERIFY(in);
    // The holder adopted the object's own reference: one more makes two.
    QCOMPARE(in->AddRef(), 2u);
    // Takes back the extra reference from the check above. Left in place, it would keep the object
    // alive after the holder released its own.
    in->Release();

    ComRef<IOutArchive> out;
    // For a read-only format the call returns 1 and the holder stays empty, which ends the test a
    // few lines below.
    QCOMPARE(createOutArchive(classId, out), writable ? 0 : 1);
    QCOMPARE(bool(out), writable);
    if (!writable)
        return;
    QCOMPARE(out->AddRef(), 2u);
    out->Release();
    ComRef<ISetProperties> properties;
    // QueryInterface hands out a reference that the caller owns; putVoid() lets the holder receive
    // it and release it later.
    QCOMPARE(out->QueryInterface(IID_ISetProperties, properties.putVoid()), S_OK);
    QVERIFY(properties);
}

void CodecBindingTest::unknownClassIsRefused()
{
    ComRef<IInArchive> in;
    QCOMPARE(createInArchive(codecHandlerClassId(0x7F), in), 1);
    QVERIFY(!in);
}

// The value 9 is the same both times and only its type differs: the handler takes it as VT_UI4 and
// answers E_INVALIDARG to the 64-bit form. Numeric properties like this one therefore have to go
// out through setUInt32().
void CodecBindingTest::numbersGoOutAsUInt32()
{
    ComRef<IOutArchive> out;
    QCOMPARE(createOutArchive(codecHandlerClassId(0x07), out), 0);
    ComRef<ISetProperties> properties;
    QCOMPARE(out->QueryInterface(IID_ISetProperties, properties.putVoid()), S_OK);
    const wchar_t *names[] = {L"x"};
    PropVariant value;
    value.setUInt32(9);
    QCOMPARE(value.type(), VT_UI4);
    QCOMPARE(properties->SetProperties(names, &value.value(), 1), S_OK);
    value.setUInt64(9);
    QCOMPARE(properties->SetProperties(names, &value.value(), 1), E_INVALIDARG);
}

void CodecBindingTest::fileTimeOverStringFreesIt()
{
#ifdef TOMLIVAR_SANITIZER_ALLOCATOR
    QSKIP("the sanitizer's allocator does not move glibc's mapped total");
#endif
    // A string this large is mapped on its own, so its release shows in the mapped total.
    const QString large(1 << 20, QLatin1Char('x'));
    PropVariant value;
    // Measured after the QString exists, so its own memory counts in each reading and cancels out.
    const size_t before = mallinfo2().hblkhd;
    QVERIFY(value.setString(large));
    const size_t held = mallinfo2().hblkhd;
    // 1048576 characters at four bytes per wchar_t make 4 MiB. If the mapped total had not grown
    // by that much, the later drop would prove nothing.
    QVERIFY2(held >= before + (4u << 20), "the string was not mapped on its own");
    value.setFileTime(0x0123456789ABCDEFull);
    // The string pointer and the file time share the same storage. The string has to be freed
    // before the time is written, or its address is lost.
    QVERIFY(mallinfo2().hblkhd <= before);
    const auto *bytes = reinterpret_cast<const unsigned char *>(&value.value());
    QCOMPARE(value.type(), VT_FILETIME);
    // Bytes 2 to 7 are the reserved words between the two-byte type and the value; they must be
    // zero and not hold leftovers.
    for (int i = 2; i < 8; ++i)
        QCOMPARE(int(bytes[i]), 0);
    QCOMPARE(value.fileTime(), 0x0123456789ABCDEFull);
}

void CodecBindingTest::holderWritesWholeValues()
{
    PropVariant value;
    // Fills the eight value bytes with 0xFF so that anything a shorter value fails to clear
    // becomes visible.
    value.setUInt64(~0ull);
    value.setBool(true);
    const auto *bytes = reinterpret_cast<const unsigned char *>(&value.value());
    QCOMPARE(value.type(), VT_BOOL);
    // True is stored as -1, all bits set, as the VARIANT_BOOL convention requires, and not as 1.
    QCOMPARE(int(value.value().boolVal), -1);
    // The flag occupies bytes 8 and 9. The rest of the value must have been cleared of the earlier
    // 0xFF bytes.
    for (int i = 10; i < 16; ++i)
        QCOMPARE(int(bytes[i]), 0);
    value.setBool(false);
    QCOMPARE(int(value.value().boolVal), 0);
    value.setUInt32(7);
    for (int i = 12; i < 16; ++i)
        QCOMPARE(int(bytes[i]), 0);
    QVERIFY(value.setString(QString::fromUtf8("pässwörd😀")));
    QCOMPARE(value.toString(), QString::fromUtf8("pässwörd😀"));
    // place() empties the holder before giving out its address, so a callee that fills it does not
    // write over a string still held.
    QCOMPARE(value.place()->vt, VT_EMPTY);
}

// An empty library column means that no file is put beside the copied program; otherwise the named
// file is copied there as 7z.so.
void CodecBindingTest::loader_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("library");
    QTest::newRow("no library, then a link") << "absent-then-present"
                                             << "";
    QTest::newRow("eight threads at once") << "threads" << SYSTEM_CODEC_LIBRARY;
    QTest::newRow("interface type 1") << "refused" << CODEC_STANDIN_TYPE1;
    QTest::newRow("no GetModuleProp") << "refused" << CODEC_STANDIN_NO_MODULE_PROP;
}

void CodecBindingTest::loader()
{
    QFETCH(QString, scenario);
    QFETCH(QString, library);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString copy = folder.filePath(QStringLiteral("tst_codecbinding"));
    // A real copy is needed: on Linux the application path is resolved from the running
    // executable, so a symbolic link would lead back to the shared output folder.
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QVERIFY(QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner));
    if (!library.isEmpty())
        QVERIFY(QFile::copy(library, folder.filePath(QStringLiteral("7z.so"))));
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(copy, {QStringLiteral("--loader-scenario"), scenario});
    // The limit turns a deadlock, for instance between the eight loading threads, into a failure
    // instead of a hang.
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    // A stand-in's CreateObject aborts: a crash is a failure, not a pass.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() == 0, output.constData());
}

int main(int argc, char **argv)
{
    // Has to exist before a scenario runs, because the scenario asks it for the program's folder.
    QCoreApplication application(argc, argv);
    // Handled before qExec(), which would reject the option as unknown.
    if (argc == 3 && qstrcmp(argv[1], "--loader-scenario") == 0)
        return runLoaderScenario(QString::fromLocal8Bit(argv[2]));
    CodecBindingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_codecbinding.moc"
