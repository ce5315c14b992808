#pragma once

#include "shellinterfaces.h"

#include <cstdint>

// The module's class factory: it makes the context-menu handlers.
class CShellExtClassFactory final : public shell::IClassFactory
{
public:
    CShellExtClassFactory();

    HRESULT QueryInterface(const GUID &iid, void **object) noexcept override;
    std::uint32_t AddRef() noexcept override;
    std::uint32_t Release() noexcept override;
    HRESULT CreateInstance(IUnknown *outer, const GUID &iid, void **object) noexcept override;
    HRESULT LockServer(shell::BOOL lock) noexcept override;

    // The first interface of a new factory.
    static HRESULT create(const GUID &iid, void **object) noexcept;

private:
    ~CShellExtClassFactory();
    // A new object's first interface; the object is destroyed again when it has no such interface.
    template <class Object> static HRESULT makeObject(const GUID &iid, void **object) noexcept;

    std::uint32_t m_references = 0;
};
