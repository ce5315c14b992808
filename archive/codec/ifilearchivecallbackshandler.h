#pragma once

#include "archiveerror.h"
#include "comtypes.h"
#include "cprogressinfo.h"
#include "fileattributes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

// Answers of IFileArchiveCallbacksHandler::settleExistingTarget, beside E_ABORT (the user cancelled:
// stop the extraction).
// Write the target: it is free, may be written over, or was changed to a free name.
constexpr int ConflictProceed = 0xFFF;
// Leave this entry; the existing file is untouched.
constexpr int ConflictSkip = 0xFF0;

// How the codec-library callback objects and streams reach the job that runs them: the binding knows
// nothing else of the job. Our own interface: it never crosses the library boundary, and nobody
// deletes a job through it.
class IFileArchiveCallbacksHandler
{
public:
    virtual HRESULT cryptoGetTextPassword2(std::int32_t *passwordIsDefined, BSTR *password) noexcept = 0;
    virtual HRESULT cryptoGetTextPassword(BSTR *password) noexcept = 0;
    virtual HRESULT setPackedCompleted(const std::uint64_t *packed) noexcept = 0;
    virtual HRESULT setTotal(std::uint64_t total) noexcept = 0;
    virtual HRESULT setCompleted(const std::uint64_t *completed) noexcept = 0;
    // code: an E_ArchiveError.
    virtual void reportError(int code, const QStringList &arguments) = 0;
    virtual void setCurrentItemIndex(int index) = 0;
    virtual void notifyCannotAccessFile(const QString &path) = 0;
    virtual void emitProgress(E_ArchiveOperation operation, CProgressInfo *info, bool *doCancel) = 0;

    // The job's state as the callbacks see it.
    // The job's progress record; null when listing for browsing.
    virtual CProgressInfo *progressRecord() const = 0;
    // False when the wait ended because the job was cancelled.
    virtual bool waitWhilePaused() = 0;
    virtual bool isCancelled() const = 0;
    // Every road that ends a job without its result marks it failed, cancel included.
    virtual void markJobFailed() = 0;

    // The password as an extraction sees it: one is known (or was found wrong, or refused, in this
    // attempt), and a wrong one was detected, which clears it so that the job asks again.
    virtual bool hasPassword() const = 0;
    virtual void setWrongPassword(bool wrong) = 0;

    // What an extraction does with an existing target, from the user's answers; target may be
    // changed to a free name. ConflictProceed, ConflictSkip or E_ABORT.
    virtual int settleExistingTarget(QString &target, const QDateTime &entryTime) = 0;
    // Target files this job created itself; safe from any thread.
    virtual void rememberWrittenFile(const QString &path) = 0;
    virtual bool isWrittenFile(const QString &path) const = 0;

    // Paths that the job's folder walk listed through the administrator program: the streams read
    // and write them through it, and the update callback takes what it knows of them from the job.
    virtual bool isElevatedPath(const QString &path) const = 0;
    virtual bool statElevatedPath(const QString &path, FileStatus &status) const = 0;

protected:
    ~IFileArchiveCallbacksHandler() = default;
};
