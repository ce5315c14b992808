#pragma once

#include "codecinterfaces.h"
#include "livecodecobject.h"

#include <atomic>
#include <cstdint>

// One interface that an object hands out, and the identifiers it hands it out for: its own, and those
// of the interfaces it extends, which the library may ask for by their own names.
template <class Interface, const GUID &...Ids> struct Exposes
{
    using Type = Interface;
    static bool answers(const GUID &iid) noexcept { return ((iid == Ids) || ...); }
};

// The IUnknown of our objects that the codec library holds: the reference count, which the library's
// threads change at once, and QueryInterface over the interfaces given, the first of them standing for
// IUnknown. The last Release deletes the object as Derived, whose destructor stays private (nobody
// else deletes it) with this base as a friend. Each object also counts as live (LiveCodecObject).
template <class Derived, class... Exposed> class CodecObject : public Exposed::Type...
{
public:
    HRESULT QueryInterface(const GUID &iid, void **object) noexcept override
    {
        if (!object)
            return E_POINTER;
        *object = interfaceFor(iid);
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    std::uint32_t AddRef() noexcept override { return ++references; }
    std::uint32_t Release() noexcept override
    {
        const std::uint32_t left = --references;
        if (left == 0)
            delete static_cast<Derived *>(this);
        return left;
    }

protected:
    CodecObject() = default;
    ~CodecObject() = default;

private:
    template <class First, class...> struct FirstOf
    {
        using Type = typename First::Type;
    };

    void *interfaceFor(const GUID &iid) noexcept
    {
        if (iid == IID_IUnknown)
            return static_cast<typename FirstOf<Exposed...>::Type *>(this);
        void *found = nullptr;
        // The first that answers, in the order given.
        (void)((Exposed::answers(iid) && (found = static_cast<typename Exposed::Type *>(this))) || ...);
        return found;
    }

    std::atomic<std::uint32_t> references{0};
    LiveCodecObject live;
};
