#include "fileclosequeue.h"

#include <QCoreApplication>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// How long a wait for the closing thread goes without serving the waiting thread's events.
constexpr std::chrono::milliseconds eventSlice(10);

class CloseQueue
{
public:
    static CloseQueue &instance()
    {
        // Never destroyed: a stream may be released while static objects are torn down.
        static CloseQueue *const queue = new CloseQueue;
        return *queue;
    }

    void push(int fd)
    {
        {
            std::lock_guard<std::mutex> locker(lock);
            ++pending;
            queue.push_back(fd);
            if (!started) {
                started = true;
                std::thread(&CloseQueue::run, this).detach();
                qAddPostRoutine(waitAtExit);
            }
        }
        wake.notify_one();
    }

    int pendingCount()
    {
        std::lock_guard<std::mutex> locker(lock);
        return pending;
    }

    // True once nothing is pending; false when the slice ran out first.
    bool waitForEmpty(std::chrono::milliseconds slice)
    {
        std::unique_lock<std::mutex> locker(lock);
        return allClosed.wait_for(locker, slice, [this] { return pending == 0; });
    }

private:
    void run()
    {
        for (;;) {
            int fd;
            {
                std::unique_lock<std::mutex> locker(lock);
                wake.wait(locker, [this] { return !queue.empty(); });
                fd = queue.front();
                queue.pop_front();
            }
            ::close(fd);
            bool empty;
            {
                std::lock_guard<std::mutex> locker(lock);
                empty = --pending == 0;
            }
            if (empty)
                allClosed.notify_all();
        }
    }

    // The files of a process that ends are closed before the application object goes.
    static void waitAtExit()
    {
        CloseQueue &queue = instance();
        std::unique_lock<std::mutex> locker(queue.lock);
        queue.allClosed.wait(locker, [&queue] { return queue.pending == 0; });
    }

    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable allClosed;
    std::deque<int> queue;
    int pending = 0;
    bool started = false;
};

} // namespace

void closeInBackground(int fd)
{
    if (fd >= 0)
        CloseQueue::instance().push(fd);
}

int pendingCloseCount()
{
    return CloseQueue::instance().pendingCount();
}

void waitForPendingCloses()
{
    CloseQueue &queue = CloseQueue::instance();
    while (!queue.waitForEmpty(eventSlice)) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
}
