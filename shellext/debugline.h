#pragma once

#include "debugoutput.h"

#include <QString>

// One line of the extension's debug output.
inline void debugLine(const QString &text) noexcept
{
    try {
        shell::OutputDebugStringW(reinterpret_cast<const shell::WCHAR *>(text.utf16()));
    } catch (...) {
        // The line is lost; nothing else depends on it.
    }
}
