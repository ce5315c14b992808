#pragma once

#include <condition_variable>
#include <mutex>

// Holds a job at its start until whoever shows its progress is ready: the progress dialog until it
// is on screen, a test until it has set what the job must meet at its first step (a pause, say).
// Without holds the job starts at once. Opening for good (a runner that stops) lets the job through
// whatever holds remain.
class JobStartGate
{
public:
    void hold();
    // Lets the job through once every hold is released.
    void release();
    void openForGood();
    // Blocks the calling thread while the gate is held.
    void wait();
    bool isHeld() const;

private:
    mutable std::mutex lock;
    std::condition_variable changed;
    int holds = 0;
    bool open = false;
};
