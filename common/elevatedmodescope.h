#pragma once

#include "appstate.h"

// Sets the process-wide elevated mode for the life of a scope, and puts back the mode it found on
// every way out of it.
class ElevatedModeScope
{
public:
    explicit ElevatedModeScope(bool elevated) : previous(isElevatedMode()) { setElevatedMode(elevated); }
    ~ElevatedModeScope() { setElevatedMode(previous); }
    ElevatedModeScope(const ElevatedModeScope &) = delete;
    ElevatedModeScope &operator=(const ElevatedModeScope &) = delete;

private:
    const bool previous;
};
