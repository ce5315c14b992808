#include "codeclibrary.h"
#include "filearchive.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <cstdint>

// Built three times: beside the real codec library, beside a stand-in whose interface type is 1,
// and in a folder without any.
#if defined(TOMLIVAR_CODEC_STANDIN)
constexpr bool libraryUsable = false;
constexpr bool libraryPresent = true;
#elif defined(TOMLIVAR_NO_CODEC)
constexpr bool libraryUsable = false;
constexpr bool libraryPresent = false;
#else
constexpr bool libraryUsable = true;
constexpr bool libraryPresent = true;
#endif

class CodecLibraryTest : public QObject
{
    Q_OBJECT

private slots:
    void folderIsWhatTheBuildSays();
    void loadsOnlyAUsableLibrary();
    void versionIsTheLibrarysOwn();
    void stringsRoundTrip_data();
    void stringsRoundTrip();
    void passwordWithoutLibrary();
};

void CodecLibraryTest::folderIsWhatTheBuildSays()
{
    const QString path = CodecLibrary::instance().filePath();
    QCOMPARE(path, QCoreApplication::applicationDirPath() + QStringLiteral("/7z.so"));
    QCOMPARE(QFileInfo::exists(path), libraryPresent);
}

void CodecLibraryTest::loadsOnlyAUsableLibrary()
{
    CodecLibrary &library = CodecLibrary::instance();
    QCOMPARE(library.load(), libraryUsable);
    // A refused load is tried again, and refused again, without a crash.
    QCOMPARE(library.load(), libraryUsable);
    QCOMPARE(library.errorString().isEmpty(), libraryUsable);
#if defined(TOMLIVAR_CODEC_STANDIN)
    QVERIFY2(library.errorString().contains(QStringLiteral("interface type")),
             qPrintable(library.errorString()));
#endif
    if (!libraryUsable)
        QVERIFY(!library.allocString(QStringLiteral("x")));
}

// The library names its version in the banner of the "7z" command, which runs the same build.
void CodecLibraryTest::versionIsTheLibrarysOwn()
{
    CodecLibrary &library = CodecLibrary::instance();
    library.load();
    if (!libraryUsable) {
        QCOMPARE(library.version(), QString());
        return;
    }
    QProcess banner;
    banner.start(QStringLiteral("7z"), {QStringLiteral("i")});
    QVERIFY(banner.waitForFinished(30000));
    QString bannerLine;
    for (const QString &line : QString::fromLocal8Bit(banner.readAllStandardOutput()).split('\n')) {
        if (!line.trimmed().isEmpty()) {
            bannerLine = line;
            break;
        }
    }
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral(" (\\d+\\.\\d\\d) : ")).match(bannerLine);
    QVERIFY2(match.hasMatch(), qPrintable(bannerLine));
    QCOMPARE(library.version(), match.captured(1));
}

void CodecLibraryTest::stringsRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("units");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("ascii") << QStringLiteral("secret") << 6;
    // A character beyond U+FFFF goes as its two surrogates, one in each 4-byte wchar_t, as the
    // library keeps its own strings.
    QTest::newRow("astral") << QString::fromUtf8("pässwörd😀") << 10;
}

void CodecLibraryTest::stringsRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(int, units);
    if (!libraryUsable)
        QSKIP("no usable codec library in this folder");
    CodecLibrary &library = CodecLibrary::instance();
    BSTR copy = library.allocString(text);
    QVERIFY(copy);
    // The library's own length, read from its own string header.
    QLibrary raw(library.filePath());
    QVERIFY(raw.load());
    using SysStringLenFunction = std::uint32_t (*)(BSTR);
    const auto sysStringLen = reinterpret_cast<SysStringLenFunction>(raw.resolve("SysStringLen"));
    QVERIFY(sysStringLen);
    QCOMPARE(int(sysStringLen(copy)), units);
    QCOMPARE(QString::fromWCharArray(copy), text);
    library.freeString(copy);
}

// A job that cannot hand the library a string says so instead of passing a null string as success.
void CodecLibraryTest::passwordWithoutLibrary()
{
    FileArchive worker(nullptr);
    worker.setJobPassword(QStringLiteral("known"));
    BSTR text = nullptr;
    const HRESULT result = worker.cryptoGetTextPassword(&text);
    std::int32_t defined = -1;
    BSTR text2 = nullptr;
    const HRESULT result2 = worker.cryptoGetTextPassword2(&defined, &text2);
    if (libraryUsable) {
        QCOMPARE(result, S_OK);
        QCOMPARE(result2, S_OK);
        CodecLibrary::instance().freeString(text);
        CodecLibrary::instance().freeString(text2);
    } else {
        QCOMPARE(result, E_OUTOFMEMORY);
        QCOMPARE(result2, E_OUTOFMEMORY);
        QVERIFY(!text);
        QVERIFY(!text2);
    }
}

QTEST_GUILESS_MAIN(CodecLibraryTest)
#include "tst_codeclibrary.moc"
