#pragma once

#include "busystate.h"

// The busy state as the main window offers it to the archive engine: the wait cursor and the filter
// that swallows the user's clicks and keys.
class WindowBusyState : public BusyState
{
public:
    bool exists() const override;
    void beginBusy() override;
    void endBusy() override;

protected:
    ~WindowBusyState() = default;
};
