#pragma once

#include "codecinterfaces.h"
#include "comref.h"
#include "comtypes.h"

#include <QLibrary>
#include <QMutex>
#include <QString>

#include <atomic>

// The codec library, loaded once from the program's own folder and never unloaded. A library whose
// interface type is not 0 has vtables of another shape and is refused: every call would crash.
// Safe from any thread: browsing in the GUI thread and a job thread reach it at once.
class CodecLibrary
{
public:
    static CodecLibrary &instance();

    // Loads the library on the first call; a failed load leaves nothing resolved, so a later call
    // tries again.
    bool load();
    bool isLoaded() const { return loaded.load(std::memory_order_acquire); }
    // Why the last load failed; empty after a successful one.
    QString errorString() const;
    QString filePath() const;
    // How many times the library file was loaded successfully (for tests: never more than once).
    int loadCount() const;
    // The loaded library's own version, "26.02"; empty while no library is loaded or when it does not
    // say.
    QString version() const;

    // A new string of the library's own, as it frees them, in its UTF-16 form (a character beyond
    // U+FFFF takes two wchar_t); null when the library is missing.
    BSTR allocString(const QString &text);
    void freeString(BSTR text);
    // Frees whatever a value place holds through the library and zero-fills all 16 bytes.
    void clearValue(PROPVARIANT &value);

    // A handler object of the given class; 0 on success, 1 otherwise (no library, unknown class,
    // no such interface). The holder adopts the object's own first reference.
    int createInArchive(const GUID &classId, ComRef<IInArchive> &out);
    int createOutArchive(const GUID &classId, ComRef<IOutArchive> &out);
    void enableLargePages();

    // Another export of the loaded library (tests, benchmarks); null when missing.
    QFunctionPointer resolve(const char *symbol);

private:
    using GetModulePropFunction = HRESULT (*)(PROPID, PROPVARIANT *);
    using CreateObjectFunction = HRESULT (*)(const GUID *, const GUID *, void **);
    using SetLargePageModeFunction = HRESULT (*)();
    using SysAllocStringFunction = BSTR (*)(const wchar_t *);
    using SysFreeStringFunction = void (*)(BSTR);
    using VariantClearFunction = HRESULT (*)(PROPVARIANT *);

    CodecLibrary() = default;
    bool loadLocked();
    void unloadLocked(const QString &reason);
    int createObject(const GUID &classId, const GUID &interfaceId, void **out);

    mutable QMutex lock;
    QLibrary library;
    // Set last, once every pointer below is resolved; they never change afterwards.
    std::atomic<bool> loaded{false};
    int loads = 0;
    QString lastError;
    QString libraryVersion;
    CreateObjectFunction createObjectFunction = nullptr;
    SetLargePageModeFunction setLargePageMode = nullptr;
    SysAllocStringFunction sysAllocString = nullptr;
    SysFreeStringFunction sysFreeString = nullptr;
    VariantClearFunction variantClear = nullptr;
};

// The binding's entry points, as the jobs call them.
bool loadSevenZip();
int createInArchive(const GUID &classId, ComRef<IInArchive> &out);
int createOutArchive(const GUID &classId, ComRef<IOutArchive> &out);
void enableLargePages();
