#include "liveobjects.h"

#include <atomic>

namespace {

std::atomic<long> liveObjects{0};

} // namespace

void liveObjectCreated() noexcept
{
    ++liveObjects;
}

void liveObjectDestroyed() noexcept
{
    --liveObjects;
}

bool hasLiveObjects() noexcept
{
    return liveObjects.load() != 0;
}
