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

    // Gives the first interface of a new factory, or destroys it again when it has none such.
    static HRESULT create(const GUID &iid, void **object) noexcept;

private:
    ~CShellExtClassFactory();

    std::uint32_t m_references = 0;
};
