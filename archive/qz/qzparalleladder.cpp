#include "qzparalleladder.h"

#include "qzarchive.h"
#include "qzformat.h"
#include "qzjobhooks.h"
#include "qzwriter.h"

#include <QFile>

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr size_t dictionarySize = 32 << 10;
// Source data read ahead of the entry being written: enough to keep every thread busy, and no
// more than a bounded amount of memory.
constexpr size_t bytesAheadPerThread = 1 << 20;
constexpr size_t maxBytesAhead = 64 << 20;
// Small files go to the threads in batches, so that a thread is woken once for many of them and
// the reading thread does not spend its time waking threads.
constexpr size_t batchBytes = 64 << 10;
constexpr size_t batchTasks = 64;
// Folders and other entries that qzAddFile writes itself take no room, but are looked at ahead
// only so far.
constexpr size_t maxItemsAhead = 4096;

// One piece of compression: a whole small file, or a block of a large one.
struct Task
{
    std::vector<uchar> input;
    // The data just before the block, for its back-references; empty for a first block.
    std::vector<uchar> dictionary;
    // Ends the entry's stream; otherwise the output ends with a sync flush.
    bool last = false;
    std::vector<uchar> output;
    quint32 crc = 0;
    bool failed = false;
    // Handed to the threads; until then it waits in the batch being gathered.
    bool sent = false;
    // Set by the worker under the engine's lock.
    bool done = false;
};

using Batch = std::vector<std::shared_ptr<Task>>;

// One file of the list, from its preparation to its entry in the archive.
struct Item
{
    int index = 0;
    QString path;
    QString name;
    qint64 mtime = 0;
    // Written by qzAddFile in its turn: folders, links, special files, names too long, files that
    // do not open.
    bool byWriter = true;
    int fd = -1;
    // The size the file had when it was opened.
    quint64 expected = 0;
    bool large = false;
    bool readDone = false;
    bool unreadable = false;
    // A block read and not yet handed out: the next read tells whether it is the last.
    std::shared_ptr<Task> held;
    // The last 32 KiB handed out so far.
    std::vector<uchar> tail;
    std::deque<std::shared_ptr<Task>> tasks;
    bool opened = false;
    quint64 size = 0;
    quint32 crc = 0;

    ~Item()
    {
        if (fd >= 0)
            ::close(fd);
    }
    void closeSource()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

// Reads up to n bytes of a regular file, stopping at its end or on an error. A read of a regular
// file comes back short only at the end, so a short read ends it without a read more.
qint64 readFully(int fd, uchar *data, size_t n, bool &failed)
{
    size_t done = 0;
    while (done < n) {
        const size_t wanted = n - done;
        const ssize_t got = ::read(fd, data + done, wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            failed = true;
            break;
        }
        done += size_t(got);
        if (size_t(got) < wanted)
            break;
    }
    return qint64(done);
}

bool compressTask(z_stream &z, Task &task)
{
    if (deflateReset(&z) != Z_OK)
        return false;
    if (!task.dictionary.empty() &&
        deflateSetDictionary(&z, task.dictionary.data(), uInt(task.dictionary.size())) != Z_OK)
        return false;
    task.crc = quint32(crc32(0L, task.input.data(), uInt(task.input.size())));
    // A sync flush adds an empty stored block to what the bound allows for.
    size_t capacity = size_t(deflateBound(&z, uLong(task.input.size()))) + 64;
    task.output.resize(capacity);
    z.next_in = task.input.data();
    z.avail_in = uInt(task.input.size());
    z.next_out = task.output.data();
    z.avail_out = uInt(capacity);
    const int flush = task.last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        const int status = deflate(&z, flush);
        if (status == Z_STREAM_ERROR)
            return false;
        if (task.last ? status == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0))
            break;
        if (z.avail_out == 0) {
            const size_t used = capacity;
            capacity += capacity / 2 + 64;
            task.output.resize(capacity);
            z.next_out = task.output.data() + used;
            z.avail_out = uInt(capacity - used);
            continue;
        }
        if (status == Z_BUF_ERROR)
            return false;
    }
    task.output.resize(capacity - z.avail_out);
    return true;
}

} // namespace

class QzParallelAdder::Engine
{
public:
    Engine(QzArchive *handle, QzJobHooks *hooks, int threads);
    ~Engine();

    bool add(const QStringList &paths, const QString &baseFolder, const QString &archiveFolder,
             const AfterEach &afterEach);

private:
    // The work of add, with the entries read ahead and the next file's position kept by the caller.
    bool addAhead(const QStringList &paths, const QString &baseFolder, const QString &archiveFolder,
                  const AfterEach &afterEach, std::deque<std::unique_ptr<Item>> &ahead, int &next);
    void work();
    void submit(Item &item, std::shared_ptr<Task> task);
    void sendGathered();
    void handOutHeld(Item &item, bool last);
    std::unique_ptr<Item> prepare(int index, const QString &path, const QString &baseFolder,
                                  const QString &archiveFolder);
    void readSmall(Item &item);
    void readBlock(Item &item);
    bool roomAhead(size_t items) const;
    bool isDone(const Task &task);
    void waitFor(const Task &task);

    QzArchive *handle;
    QzJobHooks *hooks;
    int threadCount;
    int zlibLevel;

    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable taskDone;
    std::deque<Batch> queue;
    // Threads waiting for a batch, and whether the calling thread waits for a task: nobody is
    // woken who does not wait.
    int idleWorkers = 0;
    bool writerWaiting = false;
    bool stopping = false;
    std::vector<std::thread> workers;

    // The calling thread's own: the batch being gathered, and what waits to be written.
    Batch gathered;
    size_t gatheredBytes = 0;
    size_t bytesAhead = 0;
};

QzParallelAdder::Engine::Engine(QzArchive *writer, QzJobHooks *jobHooks, int threads)
    : handle(writer), hooks(jobHooks), threadCount(qMax(1, threads)),
      zlibLevel(qBound(1, writer ? (writer->level & 0xF) : 6, 9))
{
    workers.reserve(size_t(threadCount));
    // A thread the system refuses is one less; with none at all, the files go one by one.
    try {
        for (int i = 0; i < threadCount; ++i)
            workers.emplace_back(&Engine::work, this);
    } catch (const std::system_error &) {
    }
    threadCount = qMax(1, int(workers.size()));
}

QzParallelAdder::Engine::~Engine()
{
    {
        std::lock_guard<std::mutex> locker(lock);
        stopping = true;
        queue.clear();
    }
    wake.notify_all();
    for (std::thread &worker : workers)
        worker.join();
}

void QzParallelAdder::Engine::work()
{
    z_stream z = {};
    const bool ready = deflateInit2(&z, zlibLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    for (;;) {
        Batch batch;
        {
            std::unique_lock<std::mutex> locker(lock);
            ++idleWorkers;
            wake.wait(locker, [this] { return stopping || !queue.empty(); });
            --idleWorkers;
            if (stopping)
                break;
            batch = std::move(queue.front());
            queue.pop_front();
        }
        for (const std::shared_ptr<Task> &task : batch) {
            bool compressed = false;
            try {
                compressed = ready && compressTask(z, *task);
            } catch (const std::bad_alloc &) {
            }
            task->failed = !compressed;
        }
        bool waited;
        {
            std::lock_guard<std::mutex> locker(lock);
            for (const std::shared_ptr<Task> &task : batch)
                task->done = true;
            waited = writerWaiting;
        }
        if (waited)
            taskDone.notify_all();
    }
    if (ready)
        deflateEnd(&z);
}

void QzParallelAdder::Engine::submit(Item &item, std::shared_ptr<Task> task)
{
    bytesAhead += task->input.size();
    gatheredBytes += task->input.size();
    item.tasks.push_back(task);
    gathered.push_back(std::move(task));
    if (gatheredBytes >= batchBytes || gathered.size() >= batchTasks)
        sendGathered();
}

void QzParallelAdder::Engine::sendGathered()
{
    if (gathered.empty())
        return;
    for (const std::shared_ptr<Task> &task : gathered)
        task->sent = true;
    bool idle;
    {
        std::lock_guard<std::mutex> locker(lock);
        queue.push_back(std::move(gathered));
        idle = idleWorkers > 0;
    }
    gathered = Batch();
    gatheredBytes = 0;
    if (idle)
        wake.notify_one();
}

void QzParallelAdder::Engine::handOutHeld(Item &item, bool last)
{
    std::shared_ptr<Task> task = std::move(item.held);
    item.held.reset();
    task->last = last;
    task->dictionary = item.tail;
    // The next block's dictionary: the last 32 KiB of everything handed out so far.
    const std::vector<uchar> &input = task->input;
    if (input.size() >= dictionarySize) {
        item.tail.assign(input.end() - std::ptrdiff_t(dictionarySize), input.end());
    } else {
        item.tail.insert(item.tail.end(), input.begin(), input.end());
        if (item.tail.size() > dictionarySize)
            item.tail.erase(item.tail.begin(), item.tail.end() - std::ptrdiff_t(dictionarySize));
    }
    submit(item, std::move(task));
}

std::unique_ptr<Item> QzParallelAdder::Engine::prepare(int index, const QString &path,
                                                       const QString &baseFolder,
                                                       const QString &archiveFolder)
{
    auto item = std::make_unique<Item>();
    item->index = index;
    item->path = path;
    item->name = qzStoredName(path, baseFolder, archiveFolder);
    if (path.endsWith(QLatin1Char('/')) || item->name.size() > QzMaxNameUnits)
        return item;
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (::lstat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return item;
    // Non-blocking, so that a FIFO put in the file's place meanwhile cannot hold the open.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return item;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return item;
    }
    item->fd = fd;
    item->expected = quint64(info.st_size);
    item->mtime = qint64(info.st_mtime);
    item->large = info.st_size > QzParallelAdder::blockedAbove;
    item->byWriter = false;
    return item;
}

void QzParallelAdder::Engine::readSmall(Item &item)
{
    auto task = std::make_shared<Task>();
    // One byte more than expected, so that a file that grew is read on to its end.
    task->input.resize(size_t(item.expected) + 1);
    size_t done = 0;
    for (;;) {
        bool failed = false;
        const qint64 got = readFully(item.fd, task->input.data() + done, task->input.size() - done, failed);
        done += size_t(got);
        if (failed)
            item.unreadable = true;
        if (failed || done < task->input.size())
            break;
        task->input.resize(task->input.size() * 2);
    }
    task->input.resize(done);
    task->last = true;
    item.closeSource();
    item.readDone = true;
    submit(item, std::move(task));
}

void QzParallelAdder::Engine::readBlock(Item &item)
{
    auto block = std::make_shared<Task>();
    block->input.resize(size_t(QzParallelAdder::blockSize));
    bool failed = false;
    const qint64 got = readFully(item.fd, block->input.data(), block->input.size(), failed);
    block->input.resize(size_t(got));
    if (failed)
        item.unreadable = true;
    const bool ended = failed || got < QzParallelAdder::blockSize;
    if (got > 0 || !item.held) {
        if (item.held)
            handOutHeld(item, false);
        item.held = std::move(block);
    }
    if (ended) {
        handOutHeld(item, true);
        item.closeSource();
        item.readDone = true;
    }
}

bool QzParallelAdder::Engine::roomAhead(size_t items) const
{
    return bytesAhead < qMin(maxBytesAhead, bytesAheadPerThread * size_t(threadCount)) &&
           items < maxItemsAhead;
}

bool QzParallelAdder::Engine::isDone(const Task &task)
{
    std::lock_guard<std::mutex> locker(lock);
    return task.done;
}

void QzParallelAdder::Engine::waitFor(const Task &task)
{
    std::unique_lock<std::mutex> locker(lock);
    writerWaiting = true;
    taskDone.wait(locker, [&task] { return task.done; });
    writerWaiting = false;
}

bool QzParallelAdder::Engine::add(const QStringList &paths, const QString &baseFolder,
                                  const QString &archiveFolder, const AfterEach &afterEach)
{
    if (!handle)
        return false;
    if (workers.empty()) {
        for (int i = 0; i < paths.size(); ++i) {
            const bool added = qzAddFile(handle, paths.at(i), baseFolder, archiveFolder, hooks);
            if (!afterEach(i, added) || !added)
                return false;
        }
        return true;
    }
    std::deque<std::unique_ptr<Item>> ahead;
    int next = 0;
    try {
        return addAhead(paths, baseFolder, archiveFolder, afterEach, ahead, next);
    } catch (const std::bad_alloc &) {
        // Memory for the data read ahead ran out: the file in turn fails as a failed write would.
        const bool started = !ahead.empty();
        if (started && ahead.front()->opened)
            qzEntryAbandon(handle, QzAddFailure::Write);
        else
            handle->addFailure = QzAddFailure::Write;
        afterEach(started ? ahead.front()->index : qBound(0, next - 1, int(paths.size()) - 1), false);
        return false;
    }
}

bool QzParallelAdder::Engine::addAhead(const QStringList &paths, const QString &baseFolder,
                                       const QString &archiveFolder, const AfterEach &afterEach,
                                       std::deque<std::unique_ptr<Item>> &ahead, int &next)
{
    Item *reading = nullptr;
    const auto fail = [&](Item &item, QzAddFailure why) {
        if (item.opened)
            qzEntryAbandon(handle, why);
        else
            handle->addFailure = why;
        afterEach(item.index, false);
        return false;
    };

    for (;;) {
        // Read ahead, in order, as far as there is room.
        while (roomAhead(ahead.size())) {
            if (reading && !reading->readDone) {
                readBlock(*reading);
                continue;
            }
            reading = nullptr;
            if (next >= paths.size())
                break;
            ahead.push_back(prepare(next, paths.at(next), baseFolder, archiveFolder));
            ++next;
            Item &item = *ahead.back();
            if (item.byWriter)
                continue;
            if (item.large)
                reading = &item;
            else
                readSmall(item);
        }
        if (ahead.empty())
            return true;

        // Write what is ready, in order; wait for the first entry's next piece when nothing is.
        Item &head = *ahead.front();
        if (head.byWriter) {
            handle->addFailure = QzAddFailure::None;
            const bool added = qzAddFile(handle, head.path, baseFolder, archiveFolder, hooks);
            const int index = head.index;
            ahead.pop_front();
            if (!afterEach(index, added) || !added)
                return false;
            continue;
        }
        if (head.tasks.empty())
            continue; // still being read
        std::shared_ptr<Task> task = head.tasks.front();
        if (!isDone(*task)) {
            if (!task->sent)
                sendGathered();
            waitFor(*task);
        }
        head.tasks.pop_front();
        bytesAhead -= task->input.size();
        if (!head.opened) {
            if (qzEntryOpenCompressed(handle, head.name, head.mtime) != 0) {
                afterEach(head.index, false);
                return false;
            }
            head.opened = true;
        }
        if (task->failed)
            return fail(head, QzAddFailure::Write);
        if (!qzEntryWriteCompressed(handle, task->output.data(), quint64(task->output.size()))) {
            afterEach(head.index, false);
            return false;
        }
        const quint64 length = task->input.size();
        head.crc = quint32(crc32_combine(head.crc, task->crc, z_off_t(length)));
        head.size += length;
        const bool last = task->last;
        task.reset();
        if (hooks && !hooks->compressProgress(qint64(length), head.path, handle->bytesWritten))
            return fail(head, QzAddFailure::Cancel);
        if (!last)
            continue;
        if (qzEntryCloseCompressed(handle, head.size, head.crc) != 0) {
            afterEach(head.index, false);
            return false;
        }
        handle->addFailure = QzAddFailure::None;
        handle->sourceUnreadable = head.unreadable;
        const int index = head.index;
        if (reading == &head)
            reading = nullptr;
        ahead.pop_front();
        if (!afterEach(index, true))
            return false;
    }
}

QzParallelAdder::QzParallelAdder(QzArchive *handle, QzJobHooks *hooks, int threads)
    : engine(std::make_unique<Engine>(handle, hooks, threads))
{
}

QzParallelAdder::~QzParallelAdder() = default;

bool QzParallelAdder::add(const QStringList &paths, const QString &baseFolder, const QString &archiveFolder,
                          const AfterEach &afterEach)
{
    return engine->add(paths, baseFolder, archiveFolder, afterEach);
}
