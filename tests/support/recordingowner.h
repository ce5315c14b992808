#pragma once

#include "filearchive.h"

#include <QSet>

#include <atomic>
#include <mutex>

// A FileArchive that forwards every callback operation and records the threads that called it
// and how many calls were inside at once.
class RecordingOwner : public FileArchive
{
    Q_OBJECT

public:
    explicit RecordingOwner(CProgressInfo *progress);

    HRESULT cryptoGetTextPassword2(std::int32_t *passwordIsDefined, BSTR *password) noexcept override;
    HRESULT cryptoGetTextPassword(BSTR *password) noexcept override;
    HRESULT setPackedCompleted(const std::uint64_t *packed) noexcept override;
    HRESULT setTotal(std::uint64_t total) noexcept override;
    HRESULT setCompleted(const std::uint64_t *completed) noexcept override;
    void reportError(int code, const QStringList &arguments) override;
    void setCurrentItemIndex(int index) override;
    void notifyCannotAccessFile(const QString &path) override;
    void emitProgress(E_ArchiveOperation operation, CProgressInfo *info, bool *doCancel) override;

    // Threads seen, as Qt's thread handles.
    QSet<Qt::HANDLE> threads() const;
    int callCount() const { return calls.load(); }
    // Calls that began while another was inside.
    int overlappingCalls() const { return overlaps.load(); }
    int mostInsideAtOnce() const { return mostInside.load(); }
    void resetRecord();

private:
    class Scope;
    void enter();
    void leave();

    mutable std::mutex lock;
    QSet<Qt::HANDLE> seen;
    std::atomic<int> calls{0};
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> mostInside{0};
};
