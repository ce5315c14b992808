#pragma once

#include "codecinterfaces.h"
#include "codecobject.h"
#include "ifilearchivecallbackshandler.h"

#include <QString>

class QThread;

// Serves the library while it opens an archive: the volumes of a split archive, the archive's name
// and the password.
class CArchiveOpenCallback final
    : public CodecObject<CArchiveOpenCallback, Exposes<IArchiveOpenCallback, IID_IArchiveOpenCallback>,
                         Exposes<IArchiveOpenVolumeCallback, IID_IArchiveOpenVolumeCallback>,
                         Exposes<ICryptoGetTextPassword, IID_ICryptoGetTextPassword>>
{
public:
    CArchiveOpenCallback(IFileArchiveCallbacksHandler *owner, const QString &archivePath);

    HRESULT SetTotal(const std::uint64_t *files, const std::uint64_t *bytes) noexcept override;
    HRESULT SetCompleted(const std::uint64_t *files, const std::uint64_t *bytes) noexcept override;
    // kpidName: the archive's file name without its folder; the library builds the names of the
    // other volumes from it. Any other id: the archive's path.
    HRESULT GetProperty(PROPID propId, PROPVARIANT *value) noexcept override;
    // Always beside the archive: only the name's last component counts, and a bare name is never
    // resolved against the working directory.
    HRESULT GetStream(const wchar_t *name, IInStream **stream) noexcept override;
    HRESULT CryptoGetTextPassword(BSTR *password) noexcept override;

    // The path GetStream opens for a name the library gives.
    QString volumePath(const QString &name) const;

private:
    friend CodecObject;
    ~CArchiveOpenCallback();

    IFileArchiveCallbacksHandler *owner;
    QString archivePath;
    const QThread *maker;
};
