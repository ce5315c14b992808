#pragma once

#include "shellinterfaces.h"

// The system's debug output, the shell extension's only diagnostic channel: each text becomes one
// UTF-8 line on standard error, written at once. It never goes through Qt's message handler, which
// belongs to the program that loaded the module.
namespace shell {

void OutputDebugStringW(const WCHAR *text) noexcept;

} // namespace shell
