#include "comtypes.h"
#include "cshellextclassfactory.h"
#include "guardedcall.h"
#include "liveobjects.h"
#include "registration.h"
#include "registrytemplate.h"

#include <QUuid>

#include <cstring>

// The four exports the file manager looks up in an extension module.

namespace {

// The handler's class id in the shell's layout: QUuid's fields, not toRfc4122(), which is big-endian.
const GUID &contextMenuClassId()
{
    static const GUID id = [] {
        const QUuid uuid = QUuid::fromString(QLatin1String(shellExtensionClassId));
        GUID parsed{uuid.data1, uuid.data2, uuid.data3, {}};
        std::memcpy(parsed.Data4, uuid.data4, sizeof parsed.Data4);
        return parsed;
    }();
    return id;
}

} // namespace

#define TOMLIVAR_EXPORT __attribute__((visibility("default")))

extern "C" {

TOMLIVAR_EXPORT HRESULT DllCanUnloadNow() noexcept
{
    return hasLiveObjects() ? S_FALSE : S_OK;
}

TOMLIVAR_EXPORT HRESULT DllGetClassObject(const GUID *classId, const GUID *interfaceId,
                                          void **object) noexcept
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    return guardedCall([&] {
        if (!classId || std::memcmp(classId, &contextMenuClassId(), sizeof(GUID)) != 0)
            return CLASS_E_CLASSNOTAVAILABLE;
        if (!interfaceId)
            return E_INVALIDARG;
        return CShellExtClassFactory::create(*interfaceId, object);
    });
}

TOMLIVAR_EXPORT HRESULT DllRegisterServer() noexcept
{
    return guardedCall(registerServer);
}

TOMLIVAR_EXPORT HRESULT DllUnregisterServer() noexcept
{
    return guardedCall(unregisterServer);
}

} // extern "C"
