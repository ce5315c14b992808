#include "fileclosequeue.h"

#include <QCoreApplication>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

std::atomic<int> pending{0};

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
        ++pending;
        {
            std::lock_guard<std::mutex> locker(lock);
            queue.push_back(fd);
            if (!started) {
                started = true;
                std::thread(&CloseQueue::run, this).detach();
                qAddPostRoutine(waitAtExit);
            }
        }
        wake.notify_one();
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
            --pending;
        }
    }

    // The files of a process that ends are closed before the application object goes.
    static void waitAtExit()
    {
        while (pending.load() != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::mutex lock;
    std::condition_variable wake;
    std::deque<int> queue;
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
    return pending.load();
}

void waitForPendingCloses()
{
    while (pending.load() != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
}
