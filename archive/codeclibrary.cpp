/*
 * Loads the codec library on first need and lends out its string functions. The public methods
 * take the mutex and then work through loadLocked, which resolves and checks the library before
 * setting loaded. A failure at any step goes through unloadLocked, which leaves the object ready
 * for another try.
 */
#include "codeclibrary.h"

#include "platformnames.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include <string>

namespace {

constexpr PROPID moduleInterfaceType = 0;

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
    QMutexLocker locker(&lock);
    return loadLocked();
}

QString CodecLibrary::errorString() const
{
    QMutexLocker locker(&lock);
    return lastError;
}

// The caller holds the mutex. QMutex is not recursive, so allocString must call this and not
// load(), which would lock again.
bool CodecLibrary::loadLocked()
{
    if (loaded)
        return true;
    // Local symbols only: the library exports Windows names that must not bind to anything else.
    library.setLoadHints(QLibrary::LoadHints());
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
    PROPVARIANT value{};
    const HRESULT result = getModuleProp(moduleInterfaceType, &value);
    // The interface type is checked before the string functions are resolved, so a refused library
    // never gets as far as being used.
    if (result != S_OK || value.vt != VT_UI4 || value.ulVal != 0) {
        unloadLocked(QStringLiteral("the library's interface type is not 0"));
        return false;
    }
    sysAllocString = reinterpret_cast<SysAllocStringFunction>(library.resolve("SysAllocString"));
    sysFreeString = reinterpret_cast<SysFreeStringFunction>(library.resolve("SysFreeString"));
    if (!sysAllocString || !sysFreeString) {
        unloadLocked(QStringLiteral("the library lacks its string functions"));
        return false;
    }
    // Set last, as freeString takes it as proof that sysFreeString can be called.
    loaded = true;
    lastError.clear();
    return true;
}

void CodecLibrary::unloadLocked(const QString &reason)
{
    // The pointers lead into the library's code and must not outlive its unloading.
    sysAllocString = nullptr;
    sysFreeString = nullptr;
    if (library.isLoaded())
        library.unload();
    lastError = reason;
}

BSTR CodecLibrary::allocString(const QString &text)
{
    QMutexLocker locker(&lock);
    if (!loadLocked())
        return nullptr;
    // The wide copy needs a name of its own: the pointer passed below must stay valid during the
    // call.
    const std::wstring wide = text.toStdWString();
    return sysAllocString(wide.c_str());
}

void CodecLibrary::freeString(BSTR text)
{
    if (!text)
        return;
    QMutexLocker locker(&lock);
    // Without a loaded library the function pointer is null.
    if (loaded)
        sysFreeString(text);
}
