#pragma once

#include "comtypes.h"

#include <QLibrary>
#include <QMutex>
#include <QString>

// The codec library, loaded once from the program's own folder and never unloaded. A library whose
// interface type is not 0 has vtables of another shape and is refused: every call would crash.
class CodecLibrary
{
public:
    static CodecLibrary &instance();

    // Loads the library on the first call; a failed load leaves nothing resolved, so a later call
    // tries again.
    bool load();
    // Why the last load failed; empty after a successful one.
    QString errorString() const;
    QString filePath() const;

    // A new string of the library's own, as it frees them; null when the library is missing.
    BSTR allocString(const QString &text);
    void freeString(BSTR text);

private:
    using GetModulePropFunction = HRESULT (*)(PROPID, PROPVARIANT *);
    using SysAllocStringFunction = BSTR (*)(const wchar_t *);
    using SysFreeStringFunction = void (*)(BSTR);

    CodecLibrary() = default;
    bool loadLocked();
    void unloadLocked(const QString &reason);

    mutable QMutex lock;
    QLibrary library;
    bool loaded = false;
    QString lastError;
    SysAllocStringFunction sysAllocString = nullptr;
    SysFreeStringFunction sysFreeString = nullptr;
};
