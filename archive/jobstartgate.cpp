/*
 * Counts holds under one mutex and lets waiters sleep on a condition variable until no hold is
 * left or the open flag is set.
 */
#include "jobstartgate.h"

void JobStartGate::hold()
{
    std::lock_guard<std::mutex> locker(lock);
    ++holds;
}

void JobStartGate::release()
{
    {
        std::lock_guard<std::mutex> locker(lock);
        // A surplus release leaves the count at zero.
        if (holds > 0)
            --holds;
    }
    changed.notify_all();
}

void JobStartGate::openForGood()
{
    {
        std::lock_guard<std::mutex> locker(lock);
        open = true;
    }
    changed.notify_all();
}

void JobStartGate::wait()
{
    std::unique_lock<std::mutex> locker(lock);
    changed.wait(locker, [this] { return open || holds == 0; });
}

bool JobStartGate::isHeld() const
{
    std::lock_guard<std::mutex> locker(lock);
    return !open && holds > 0;
}
