#include "codeclibrary.h"

#include "platformnames.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr PROPID moduleInterfaceType = 0;
constexpr PROPID moduleVersion = 1;

// The major number in the high 16 bits, the minor number in the low ones.
QString versionText(std::uint32_t packed)
{
    return QStringLiteral("%1.%2").arg(packed >> 16).arg(packed & 0xFFFFu, 2, 10, QLatin1Char('0'));
}

// The library's strings hold UTF-16 code units, one in each 4-byte wchar_t (its banner says
// "Utf16=on"): a character beyond U+FFFF goes as its two surrogates. Its 7z writer stores each
// wchar_t as 16 bits, so a whole code point there would lose its top bits; the other handlers join
// the surrogates themselves. What it hands back, in either form, QString::fromWCharArray reads.
std::wstring libraryText(const QString &text)
{
    std::wstring wide;
    wide.reserve(size_t(text.size()));
    for (const QChar unit : text)
        wide.push_back(wchar_t(unit.unicode()));
    return wide;
}

} // namespace

CodecLibrary &CodecLibrary::instance()
{
    // Never destroyed: strings may still be freed while static objects are torn down.
    static CodecLibrary *const library = new CodecLibrary;
    return *library;
}

QString CodecLibrary::filePath() const
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(names::codecLibrary);
}

bool CodecLibrary::load()
{
    if (isLoaded())
        return true;
    QMutexLocker locker(&lock);
    return loadLocked();
}

QString CodecLibrary::errorString() const
{
    QMutexLocker locker(&lock);
    return lastError;
}

int CodecLibrary::loadCount() const
{
    QMutexLocker locker(&lock);
    return loads;
}

QString CodecLibrary::version() const
{
    QMutexLocker locker(&lock);
    return libraryVersion;
}

bool CodecLibrary::loadLocked()
{
    if (loaded.load(std::memory_order_relaxed))
        return true;
        // Local symbols only, and the library's own exports first for its own calls: it exports
        // Windows names (SysFreeString...) that nothing else in the process may capture. Sanitizer
        // runtimes refuse deep binding, so such builds leave it out.
#ifdef TOMLIVAR_NO_DEEPBIND
    library.setLoadHints(QLibrary::LoadHints());
#else
    library.setLoadHints(QLibrary::DeepBindHint);
#endif
    library.setFileName(filePath());
    if (!library.load()) {
        unloadLocked(library.errorString());
        return false;
    }
    const auto getModuleProp = reinterpret_cast<GetModulePropFunction>(library.resolve("GetModuleProp"));
    if (!getModuleProp) {
        unloadLocked(QStringLiteral("the library has no GetModuleProp"));
        return false;
    }
    PROPVARIANT value;
    std::memset(&value, 0, sizeof value);
    const HRESULT result = getModuleProp(moduleInterfaceType, &value);
    if (result != S_OK || value.vt != VT_UI4 || value.ulVal != 0) {
        unloadLocked(QStringLiteral("the library's interface type is not 0"));
        return false;
    }
    std::memset(&value, 0, sizeof value);
    if (getModuleProp(moduleVersion, &value) == S_OK && value.vt == VT_UI4)
        libraryVersion = versionText(value.ulVal);
    createObjectFunction = reinterpret_cast<CreateObjectFunction>(library.resolve("CreateObject"));
    setLargePageMode = reinterpret_cast<SetLargePageModeFunction>(library.resolve("SetLargePageMode"));
    sysAllocString = reinterpret_cast<SysAllocStringFunction>(library.resolve("SysAllocString"));
    sysFreeString = reinterpret_cast<SysFreeStringFunction>(library.resolve("SysFreeString"));
    variantClear = reinterpret_cast<VariantClearFunction>(library.resolve("VariantClear"));
    if (!createObjectFunction || !sysAllocString || !sysFreeString || !variantClear) {
        unloadLocked(QStringLiteral("the library lacks CreateObject or its string functions"));
        return false;
    }
    ++loads;
    lastError.clear();
    loaded.store(true, std::memory_order_release);
    return true;
}

void CodecLibrary::unloadLocked(const QString &reason)
{
    createObjectFunction = nullptr;
    setLargePageMode = nullptr;
    sysAllocString = nullptr;
    sysFreeString = nullptr;
    variantClear = nullptr;
    libraryVersion.clear();
    if (library.isLoaded())
        library.unload();
    lastError = reason;
}

BSTR CodecLibrary::allocString(const QString &text)
{
    if (!load())
        return nullptr;
    const std::wstring wide = libraryText(text);
    return sysAllocString(wide.c_str());
}

void CodecLibrary::freeString(BSTR text)
{
    // Only the library makes the strings we hold, so it is loaded whenever one exists.
    if (text && isLoaded())
        sysFreeString(text);
}

void CodecLibrary::clearValue(PROPVARIANT &value)
{
    if (value.vt != VT_EMPTY && isLoaded())
        variantClear(&value);
    std::memset(&value, 0, sizeof value);
}

int CodecLibrary::createObject(const GUID &classId, const GUID &interfaceId, void **out)
{
    *out = nullptr;
    if (!load())
        return 1;
    const HRESULT result = createObjectFunction(&classId, &interfaceId, out);
    if (result != S_OK) {
        *out = nullptr;
        return 1;
    }
    return *out ? 0 : 1;
}

int CodecLibrary::createInArchive(const GUID &classId, ComRef<IInArchive> &out)
{
    return createObject(classId, IID_IInArchive, out.putVoid());
}

int CodecLibrary::createOutArchive(const GUID &classId, ComRef<IOutArchive> &out)
{
    return createObject(classId, IID_IOutArchive, out.putVoid());
}

void CodecLibrary::enableLargePages()
{
    if (load() && setLargePageMode)
        setLargePageMode();
}

QFunctionPointer CodecLibrary::resolve(const char *symbol)
{
    if (!load())
        return nullptr;
    QMutexLocker locker(&lock);
    return library.resolve(symbol);
}

bool loadSevenZip()
{
    return CodecLibrary::instance().load();
}

int createInArchive(const GUID &classId, ComRef<IInArchive> &out)
{
    return CodecLibrary::instance().createInArchive(classId, out);
}

int createOutArchive(const GUID &classId, ComRef<IOutArchive> &out)
{
    return CodecLibrary::instance().createOutArchive(classId, out);
}

void enableLargePages()
{
    CodecLibrary::instance().enableLargePages();
}
