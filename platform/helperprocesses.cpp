/*
 * Starts a helper process, waits for its "ready" line and tracks it until it is stopped or found
 * dead. The helper's standard input is a pipe whose write end, the lifeline, stays here; closing
 * it asks the helper to end. One mutex guards the registry, but the handshake runs unlocked, so
 * stopAll() can cancel it from another thread and leave the kill and the reaping to the starting
 * thread. Exit statuses outlive their entries for later queries. Adopted processes are only
 * watched and dropped, never signalled or waited for.
 */
#include "helperprocesses.h"

#include "socketowner.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum class EntryState
{
    Pending, // spawned, handshake not finished; owned by the starting thread
    Ready,   // said "ready"
    Stale,   // its lifeline is closed but it could not be signalled; reaped when it ends
};

// The descriptors are plain numbers that copying or erasing an entry does not close, so whoever
// removes an entry must close them or take them over first.
struct Entry
{
    pid_t pid = 0;
    HelperProcesses::Road road = HelperProcesses::Road::Direct;
    uint expectedUid = 0;
    EntryState state = EntryState::Pending;
    int lifeline = -1;
    // Pending only: a stop writes here to wake the starting thread.
    int cancelWrite = -1;
    bool cancelled = false;
};

struct Registry
{
    QMutex lock;
    std::vector<Entry> entries;
    // Statuses as waitpid gives them, by pid; they need WIFEXITED and its relatives to be decoded.
    QHash<qint64, int> reapedStatuses;
    qint64 lastSpawned = 0;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Caller holds the lock.
void rememberStatusLocked(pid_t pid, int status)
{
    Registry &r = registry();
    // Bounds the memory: once 257 statuses are held, the next new one first discards them all,
    // recent ones included.
    if (r.reapedStatuses.size() > 256)
        r.reapedStatuses.clear();
    r.reapedStatuses.insert(pid, status);
}

void rememberStatus(pid_t pid, int status)
{
    QMutexLocker locker(&registry().lock);
    rememberStatusLocked(pid, status);
}

// Caller holds the lock. Drops helpers that have ended; pending entries belong to their starter.
void reapDeadLocked()
{
    auto &entries = registry().entries;
    for (auto it = entries.begin(); it != entries.end();) {
        bool gone = false;
        if (it->road == HelperProcesses::Road::Adopted) {
            // waitpid works only on our own children, so an adopted process is looked up by its
            // pid instead.
            gone = !SocketOwner::isProcessRunning(it->pid);
        } else if (it->state != EntryState::Pending) {
            int status = 0;
            if (::waitpid(it->pid, &status, WNOHANG) == it->pid) {
                rememberStatusLocked(it->pid, status);
                gone = true;
            } else if (errno == ECHILD) {
                gone = true;
            }
        }
        if (gone) {
            closeFd(it->lifeline);
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
}

bool killGroup(pid_t pid)
{
    // The negative pid addresses the process group that spawn() gave the helper. Either signal
    // getting through counts as success; both fail when we lack permission to signal the helper.
    const bool group = ::kill(-pid, SIGKILL) == 0;
    const bool single = ::kill(pid, SIGKILL) == 0;
    return group || single;
}

// Kills a helper that has not ended and reaps it; one that may not be signalled stays listed as stale.
void killAndReap(pid_t pid, HelperProcesses::Road road, uint expectedUid)
{
    if (killGroup(pid)) {
        int status = 0;
        // Blocks until the killed helper has ended, starting again when a signal interrupts the
        // wait.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        rememberStatus(pid, status);
        return;
    }
    int status = 0;
    // It could not be signalled but may have ended by itself; if not, the stale entry lets
    // reapDeadLocked() collect it later.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
        rememberStatus(pid, status);
        return;
    }
    Entry stale;
    stale.pid = pid;
    stale.road = road;
    stale.expectedUid = expectedUid;
    stale.state = EntryState::Stale;
    // The mutex is not recursive, so callers must not hold it when they call this function.
    QMutexLocker locker(&registry().lock);
    registry().entries.push_back(stale);
}

// A close-on-exec pipe whose ends are above the standard descriptors, so that dup2 onto 0 and 1 in the
// child always makes a new descriptor without close-on-exec.
bool makePipe(int fds[2], int flags)
{
    if (::pipe2(fds, O_CLOEXEC | flags) != 0)
        return false;
    for (int i = 0; i < 2; ++i) {
        if (fds[i] > 2)
            continue;
        // If standard input was closed, pipe2 may return 0; the copy then gets the lowest free
        // number from 3 up. A failed copy leaves -1, which the check below catches.
        const int moved = ::fcntl(fds[i], F_DUPFD_CLOEXEC, 3);
        ::close(fds[i]);
        fds[i] = moved;
    }
    if (fds[0] < 0 || fds[1] < 0) {
        closeFd(fds[0]);
        closeFd(fds[1]);
        return false;
    }
    return true;
}

pid_t spawn(const QStringList &arguments, int stdinFd, int stdoutFd)
{
    // These arrays must live until posix_spawn returns, because argv only points into them.
    std::vector<QByteArray> encoded;
    for (const QString &argument : arguments)
        encoded.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A blocked-signal mask survives exec, so the helper is given an empty one.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // An ignored signal stays ignored across exec; the helper gets the defaults.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Its own process group, so that a kill also reaches what it started.
    posix_spawnattr_setpgroup(&attributes, 0);
    // An attribute set above takes effect only when its flag is given here.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    pid_t pid = 0;
    // The first argument is used as a path, without a search in PATH. Errors come back as the
    // return value, and 0 stands for failure because no child has that pid.
    const int error = ::posix_spawn(&pid, argv.front(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : 0;
}

// The pointer holds only under the lock and until the vector next changes.
Entry *findEntryLocked(pid_t pid)
{
    for (Entry &entry : registry().entries) {
        if (entry.pid == pid && entry.road != HelperProcesses::Road::Adopted)
            return &entry;
    }
    return nullptr;
}

} // namespace

bool HelperProcesses::start(const QStringList &arguments, Road road, uint expectedUid, int timeoutMs,
                            qint64 *spawnedPid)
{
    if (spawnedPid)
        *spawnedPid = 0;
    {
        QMutexLocker locker(&registry().lock);
        reapDeadLocked();
        // A pending, ready or adopted entry answers true without a spawn; a stale one does not
        // count, so a new helper can replace it.
        for (const Entry &entry : registry().entries) {
            if (entry.state != EntryState::Stale)
                return true;
        }
    }
    if (arguments.isEmpty())
        return false;

    int lifeline[2];
    int ready[2];
    int cancel[2];
    if (!makePipe(lifeline, 0))
        return false;
    if (!makePipe(ready, 0)) {
        closeFd(lifeline[0]);
        closeFd(lifeline[1]);
        return false;
    }
    // Non-blocking, because stopAll() writes to it while holding the lock and must not hang there.
    if (!makePipe(cancel, O_NONBLOCK)) {
        for (int *fd : {&lifeline[0], &lifeline[1], &ready[0], &ready[1]})
            closeFd(*fd);
        return false;
    }

    const pid_t pid = spawn(arguments, lifeline[0], ready[1]);
    // The child has its own copies. Keeping the write end of the ready pipe here would hide the
    // end of the helper's output from the read below.
    closeFd(lifeline[0]);
    closeFd(ready[1]);
    if (pid <= 0) {
        for (int *fd : {&lifeline[1], &ready[0], &cancel[0], &cancel[1]})
            closeFd(*fd);
        return false;
    }
    if (spawnedPid)
        *spawnedPid = pid;
    {
        Entry entry;
        entry.pid = pid;
        entry.road = road;
        entry.expectedUid = expectedUid;
        // From here on the entry owns both write ends, and a stop on another thread may close the
        // lifeline.
        entry.lifeline = lifeline[1];
        entry.cancelWrite = cancel[1];
        QMutexLocker locker(&registry().lock);
        registry().entries.push_back(entry);
        registry().lastSpawned = pid;
    }

    // The handshake runs without the lock, so that a stop can cancel it.
    QElapsedTimer clock;
    clock.start();
    QByteArray line;
    bool saidReady = false;
    bool exited = false;
    bool endOfOutput = false;
    int status = 0;
    for (;;) {
        // Checked before the output, so a helper already seen to have ended is not accepted even
        // if it wrote "ready".
        const pid_t waited = ::waitpid(pid, &status, WNOHANG);
        if (waited == pid) {
            exited = true;
            break;
        }
        const qint64 remaining = timeoutMs - clock.elapsed();
        if (remaining <= 0)
            break;
        pollfd fds[2] = {{cancel[0], POLLIN, 0}, {ready[0], POLLIN, 0}};
        // After the end of its output the helper is about to exit: wait for that, not for more lines.
        const int count = endOfOutput ? 1 : 2;
        // A child's exit does not wake poll, so the wait is cut into slices: with 2000 ms left it
        // sleeps at most 50 ms, with 30 ms left at most 30, and at most 10 once the output has
        // ended.
        const int slice = static_cast<int>(std::min<qint64>(remaining, endOfOutput ? 10 : 50));
        if (::poll(fds, count, slice) < 0 && errno != EINTR)
            break;
        if (fds[0].revents)
            break;
        if (count == 2 && fds[1].revents) {
            char buffer[256];
            const ssize_t n = ::read(ready[0], buffer, sizeof buffer);
            if (n > 0) {
                line.append(buffer, static_cast<int>(n));
                const int end = line.indexOf('\n');
                // The line may come in pieces, such as "rea" and then "dy\n". The first complete
                // line decides; any other text fails the start.
                if (end >= 0) {
                    saidReady = line.left(end) == "ready";
                    break;
                }
                if (line.size() > 256)
                    break;
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                // Looping on instead of giving up lets waitpid fetch the helper's own exit status
                // before a kill would replace it.
                endOfOutput = true;
            }
        }
    }
    closeFd(ready[0]);
    closeFd(cancel[0]);

    int lifelineFd = -1;
    {
        QMutexLocker locker(&registry().lock);
        // Looked up afresh, since other threads may have moved the vector's elements; a pending
        // entry is erased only by its starter.
        Entry *entry = findEntryLocked(pid);
        if (entry) {
            closeFd(entry->cancelWrite);
            // Testing cancelled under the lock lets a stop win even when it came after the "ready"
            // line was read.
            if (saidReady && !exited && !entry->cancelled) {
                entry->state = EntryState::Ready;
                return true;
            }
            lifelineFd = entry->lifeline;
            entry->lifeline = -1;
            // The pointer's distance from the first element is its index, which gives the iterator
            // that erase needs.
            registry().entries.erase(registry().entries.begin() + (entry - registry().entries.data()));
        }
        if (exited)
            rememberStatusLocked(pid, status);
    }
    // Outside the block above, because killAndReap() takes the lock itself.
    closeFd(lifelineFd);
    if (!exited)
        killAndReap(pid, road, expectedUid);
    return false;
}

void HelperProcesses::stopAll(int graceMs)
{
    struct Stopping
    {
        pid_t pid;
        Road road;
        uint expectedUid;
        bool reaped;
    };
    // Running helpers move from the registry to this list, so the grace period passes without the
    // lock and other calls are not held up.
    std::vector<Stopping> stopping;
    {
        QMutexLocker locker(&registry().lock);
        auto &entries = registry().entries;
        for (auto it = entries.begin(); it != entries.end();) {
            // There is no lifeline to close, so the process is merely forgotten and keeps running.
            if (it->road == Road::Adopted) {
                it = entries.erase(it);
                continue;
            }
            if (it->state == EntryState::Pending) {
                // The starting thread sees this, kills and reaps its helper and answers false.
                it->cancelled = true;
                closeFd(it->lifeline);
                if (it->cancelWrite >= 0) {
                    const char wake = 'x';
                    // The result does not matter: even without the wake-up, the starting thread
                    // checks cancelled before it accepts the helper.
                    [[maybe_unused]] const ssize_t n = ::write(it->cancelWrite, &wake, 1);
                }
                ++it;
                continue;
            }
            closeFd(it->lifeline);
            int status = 0;
            if (::waitpid(it->pid, &status, WNOHANG) == it->pid) {
                rememberStatusLocked(it->pid, status);
            } else if (it->state == EntryState::Ready) {
                stopping.push_back({it->pid, it->road, it->expectedUid, false});
            } else {
                // A stale helper that still runs stays listed, to be reaped when it ends.
                ++it;
                continue;
            }
            it = entries.erase(it);
        }
    }

    // The closed lifeline ends the helpers; give them the grace period to do so themselves.
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        bool all = true;
        for (Stopping &s : stopping) {
            if (s.reaped)
                continue;
            int status = 0;
            const pid_t waited = ::waitpid(s.pid, &status, WNOHANG);
            if (waited == s.pid) {
                rememberStatus(s.pid, status);
                s.reaped = true;
            } else if (waited < 0 && errno == ECHILD) {
                // Already collected elsewhere, so there is no status to keep and the pid is no
                // longer ours to signal.
                s.reaped = true;
            } else {
                all = false;
            }
        }
        // The helpers share one grace period, checked about every 5 ms; with graceMs 0 they are
        // looked at once and the survivors are killed.
        if (all || clock.elapsed() >= graceMs)
            break;
        ::usleep(5000);
    }
    for (const Stopping &s : stopping) {
        if (!s.reaped)
            killAndReap(s.pid, s.road, s.expectedUid);
    }
}

void HelperProcesses::adopt(qint64 pid, uint expectedUid)
{
    Entry entry;
    entry.pid = static_cast<pid_t>(pid);
    entry.road = Road::Adopted;
    entry.expectedUid = expectedUid;
    // Ready at once, without a handshake, so start() spawns nothing and current() can report it
    // while the process runs.
    entry.state = EntryState::Ready;
    QMutexLocker locker(&registry().lock);
    registry().entries.push_back(entry);
}

std::optional<HelperProcesses::Record> HelperProcesses::current()
{
    QMutexLocker locker(&registry().lock);
    // Ended helpers are dropped first, so that one that has died since the last call is not
    // reported.
    reapDeadLocked();
    for (const Entry &entry : registry().entries) {
        // The earliest ready entry wins; pending and stale ones are passed over.
        if (entry.state == EntryState::Ready)
            return Record{entry.pid, entry.road, entry.expectedUid};
    }
    return std::nullopt;
}

qint64 HelperProcesses::lastSpawnedPid()
{
    QMutexLocker locker(&registry().lock);
    return registry().lastSpawned;
}

std::optional<int> HelperProcesses::reapedStatus(qint64 pid)
{
    QMutexLocker locker(&registry().lock);
    const auto it = registry().reapedStatuses.constFind(pid);
    // Empty for a helper not reaped yet, and also for one whose status was discarded when the
    // table was cleared.
    if (it == registry().reapedStatuses.constEnd())
        return std::nullopt;
    return *it;
}
