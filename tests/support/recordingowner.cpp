/*
 * Each overridden callback opens a scope object that records the call, then forwards to
 * FileArchive and returns its result. The counters are atomic and the mutex guards just the thread
 * set, so the base call runs outside the lock and concurrent callers can still overlap and be
 * measured.
 */
#include "recordingowner.h"

#include <QThread>

// Ties leave to the end of the callback, so the call counts as inside until the base method has
// returned.
class RecordingOwner::Scope
{
public:
    explicit Scope(RecordingOwner *owner_) : owner(owner_) { owner->enter(); }
    ~Scope() { owner->leave(); }

private:
    RecordingOwner *owner;
};

RecordingOwner::RecordingOwner(CProgressInfo *progress) : FileArchive(progress)
{
}

void RecordingOwner::enter()
{
    ++calls;
    const int now = ++inside;
    if (now > 1)
        ++overlaps;
    int most = mostInside.load();
    // Raises the maximum without a lock. With now at 3 and most at 2, if another thread stores 4
    // first, the exchange fails and reloads most as 4, which ends the loop.
    while (now > most && !mostInside.compare_exchange_weak(most, now)) {
    }
    std::lock_guard<std::mutex> locker(lock);
    seen.insert(QThread::currentThreadId());
}

void RecordingOwner::leave()
{
    --inside;
}

QSet<Qt::HANDLE> RecordingOwner::threads() const
{
    std::lock_guard<std::mutex> locker(lock);
    return seen;
}

// The inside counter is not reset: a call still running will decrement it on leaving, and zeroing
// it here would take it to -1.
void RecordingOwner::resetRecord()
{
    std::lock_guard<std::mutex> locker(lock);
    seen.clear();
    calls = 0;
    overlaps = 0;
    mostInside = 0;
}

HRESULT RecordingOwner::cryptoGetTextPassword2(std::int32_t *passwordIsDefined, BSTR *password) noexcept
{
    Scope scope(this);
    return FileArchive::cryptoGetTextPassword2(passwordIsDefined, password);
}

HRESULT RecordingOwner::cryptoGetTextPassword(BSTR *password) noexcept
{
    Scope scope(this);
    return FileArchive::cryptoGetTextPassword(password);
}

HRESULT RecordingOwner::setPackedCompleted(const std::uint64_t *packed) noexcept
{
    Scope scope(this);
    return FileArchive::setPackedCompleted(packed);
}

HRESULT RecordingOwner::setTotal(std::uint64_t total) noexcept
{
    Scope scope(this);
    return FileArchive::setTotal(total);
}

HRESULT RecordingOwner::setCompleted(const std::uint64_t *completed) noexcept
{
    Scope scope(this);
    return FileArchive::setCompleted(completed);
}

void RecordingOwner::reportError(int code, const QStringList &arguments)
{
    Scope scope(this);
    FileArchive::reportError(code, arguments);
}

void RecordingOwner::setCurrentItemIndex(int index)
{
    Scope scope(this);
    FileArchive::setCurrentItemIndex(index);
}

void RecordingOwner::notifyCannotAccessFile(const QString &path)
{
    Scope scope(this);
    FileArchive::notifyCannotAccessFile(path);
}

void RecordingOwner::emitProgress(E_ArchiveOperation operation, CProgressInfo *info, bool *doCancel)
{
    Scope scope(this);
    FileArchive::emitProgress(operation, info, doCancel);
}
