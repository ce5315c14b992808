// Built with -rdynamic, so this program exports its symbols to every library it loads, and it
// defines a SysFreeString of its own. The codec library, loaded by our loader, must still free its
// strings with its own function.
#include "codeclibrary.h"
#include "propvariant.h"

#include <QtTest>

#include <atomic>
#include <cstring>

namespace {
std::atomic<int> ourFrees{0};
}

extern "C" __attribute__((visibility("default"))) void SysFreeString(BSTR)
{
    // Leaks on purpose: the string belongs to the library's allocator, which we must not reach.
    ++ourFrees;
}

class CodecDeepBindTest : public QObject
{
    Q_OBJECT

private slots:
    void libraryFreesWithItsOwnFunction();
};

void CodecDeepBindTest::libraryFreesWithItsOwnFunction()
{
#ifdef TOMLIVAR_NO_DEEPBIND
    QSKIP("this build loads the codec library without deep binding, which its sanitizer refuses");
#endif
    QVERIFY2(loadSevenZip(), qPrintable(CodecLibrary::instance().errorString()));
    using GetHandlerProperty2Function = HRESULT (*)(std::uint32_t, PROPID, PROPVARIANT *);
    const auto getHandlerProperty2 = reinterpret_cast<GetHandlerProperty2Function>(
        CodecLibrary::instance().resolve("GetHandlerProperty2"));
    QVERIFY(getHandlerProperty2);
    PROPVARIANT value;
    std::memset(&value, 0, sizeof value);
    value.vt = VT_BSTR;
    value.bstrVal = CodecLibrary::instance().allocString(QStringLiteral("left in the place"));
    QVERIFY(value.bstrVal);
    // Property 0 is the handler's name; the library clears the place before it writes.
    QCOMPARE(getHandlerProperty2(0, 0, &value), S_OK);
    QCOMPARE(value.vt, VT_BSTR);
    QVERIFY(value.bstrVal != nullptr);
    propvalue::clear(value);
    QCOMPARE(ourFrees.load(), 0);
}

QTEST_GUILESS_MAIN(CodecDeepBindTest)
#include "tst_codecdeepbind.moc"
