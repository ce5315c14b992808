#include "comtypes.h"

// The four exports the system's shell looks up in an extension module. The context-menu handler
// and its registration are not built yet, so every entry answers that it has nothing to offer.

extern "C" {

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow()
{
    return S_OK;
}

__attribute__((visibility("default"))) HRESULT DllGetClassObject(const GUID *classId, const GUID *interfaceId,
                                                                 void **object)
{
    (void)classId;
    (void)interfaceId;
    if (object)
        *object = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

__attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    return E_NOTIMPL;
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    return E_NOTIMPL;
}

} // extern "C"
