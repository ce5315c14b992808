#pragma once

#include "comtypes.h"
#include "cprogressinfo.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// How the codec-library callback objects reach the job that runs them. Our own interface: it never
// crosses the library boundary, and nobody deletes a job through it.
class IFileArchiveCallbacksHandler
{
public:
    virtual HRESULT cryptoGetTextPassword2(std::int32_t *passwordIsDefined, BSTR *password) noexcept = 0;
    virtual HRESULT cryptoGetTextPassword(BSTR *password) noexcept = 0;
    virtual HRESULT setPackedCompleted(const std::uint64_t *packed) noexcept = 0;
    virtual HRESULT setTotal(std::uint64_t total) noexcept = 0;
    virtual HRESULT setCompleted(const std::uint64_t *completed) noexcept = 0;
    virtual void reportError(int code, const QStringList &arguments) = 0;
    virtual void setCurrentItemIndex(int index) = 0;
    virtual void notifyCannotAccessFile(const QString &path) = 0;
    virtual void emitProgress(E_ArchiveOperation operation, CProgressInfo *info, bool *doCancel) = 0;

protected:
    ~IFileArchiveCallbacksHandler() = default;
};
