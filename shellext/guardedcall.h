#pragma once

#include "comtypes.h"

#include <new>

// Runs work and turns an exception that escapes it into an answer: the file manager that called the
// module must never see one.
template <class Work> HRESULT guardedCall(Work &&work) noexcept
{
    try {
        return work();
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}
