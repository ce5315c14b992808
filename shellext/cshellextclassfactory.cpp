#include "cshellextclassfactory.h"

#include "cshellcontextmenu.h"
#include "debugline.h"
#include "guardedcall.h"
#include "liveobjects.h"

#include <new>

using namespace shell;

CShellExtClassFactory::CShellExtClassFactory()
{
    debugLine(QStringLiteral("Tomlivar::CShellExtClassFactory::CShellExtClassFactory()"));
    liveObjectCreated();
}

CShellExtClassFactory::~CShellExtClassFactory()
{
    liveObjectDestroyed();
}

template <class Object> HRESULT CShellExtClassFactory::makeObject(const GUID &iid, void **object) noexcept
{
    return guardedCall([&] {
        auto *made = new (std::nothrow) Object;
        if (!made)
            return E_OUTOFMEMORY;
        const HRESULT result = made->QueryInterface(iid, object);
        if (result < 0)
            delete made;
        return result;
    });
}

HRESULT CShellExtClassFactory::create(const GUID &iid, void **object) noexcept
{
    return makeObject<CShellExtClassFactory>(iid, object);
}

HRESULT CShellExtClassFactory::QueryInterface(const GUID &iid, void **object) noexcept
{
    debugLine(QStringLiteral("Tomlivar::CShellExtClassFactory::QueryInterface()"));
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory)
        return E_NOINTERFACE;
    *object = static_cast<IClassFactory *>(this);
    AddRef();
    return S_OK;
}

std::uint32_t CShellExtClassFactory::AddRef() noexcept
{
    return ++m_references;
}

std::uint32_t CShellExtClassFactory::Release() noexcept
{
    const std::uint32_t left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT CShellExtClassFactory::CreateInstance(IUnknown *outer, const GUID &iid, void **object) noexcept
{
    debugLine(QStringLiteral("Tomlivar::CShellExtClassFactory::CreateInstance()"));
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    return makeObject<CShellContextMenu>(iid, object);
}

HRESULT CShellExtClassFactory::LockServer(BOOL lock) noexcept
{
    (void)lock;
    return S_OK;
}
