/*
 * Holds one atomic, non-owning pointer that other threads may read.
 */
#include "busystate.h"

#include <atomic>

namespace {
std::atomic<BusyState *> current{nullptr};
}

void BusyState::install(BusyState *state)
{
    current = state;
}

BusyState *BusyState::installed()
{
    return current;
}
