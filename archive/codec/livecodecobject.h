#pragma once

#include <atomic>

// Counts our objects that the codec library may hold (streams and callbacks), so that tests can
// tell that none outlives its operation. A member of every such object.
class LiveCodecObject
{
public:
    LiveCodecObject() noexcept { ++counter(); }
    LiveCodecObject(const LiveCodecObject &) noexcept { ++counter(); }
    ~LiveCodecObject() { --counter(); }
    LiveCodecObject &operator=(const LiveCodecObject &) = default;

    static int count() noexcept { return counter().load(); }

private:
    static std::atomic<int> &counter() noexcept
    {
        static std::atomic<int> live{0};
        return live;
    }
};
