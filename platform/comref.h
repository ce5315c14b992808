#pragma once

#include <utility>

// Owns one reference to a reference-counted interface and releases it when replaced or destroyed,
// so that no AddRef/Release pair is written by hand.
template <class T> class ComRef
{
public:
    ComRef() noexcept = default;
    // Takes over a reference the caller already owns, such as one a factory returned.
    explicit ComRef(T *adopted) noexcept : m_object(adopted) {}
    ComRef(const ComRef &other) noexcept : m_object(other.m_object)
    {
        if (m_object)
            m_object->AddRef();
    }
    ComRef(ComRef &&other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    ~ComRef() { reset(); }

    ComRef &operator=(ComRef other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }

    // A new reference to an object that someone else keeps owning.
    static ComRef shared(T *object) noexcept
    {
        if (object)
            object->AddRef();
        return ComRef(object);
    }

    T *get() const noexcept { return m_object; }
    T *operator->() const noexcept { return m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

    void reset() noexcept
    {
        if (T *object = std::exchange(m_object, nullptr))
            object->Release();
    }

    // The place for an out parameter that returns a new reference; the old one is released first.
    T **put() noexcept
    {
        reset();
        return &m_object;
    }
    void **putVoid() noexcept { return reinterpret_cast<void **>(put()); }

    // Hands the reference over to the caller.
    T *detach() noexcept { return std::exchange(m_object, nullptr); }

private:
    T *m_object = nullptr;
};
