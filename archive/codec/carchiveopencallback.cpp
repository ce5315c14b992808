/*
 * Answers the library's requests while an archive is being opened: it hands out the archive's
 * name, opens further volumes as streams and passes password requests on to the owner. Volume
 * names go through volumePath, so they resolve in the archive's own folder. The constructor
 * records the creating thread, which later decides whether a password may be asked for.
 */
#include "carchiveopencallback.h"

#include "callbackthread.h"
#include "comref.h"
#include "instream.h"
#include "propvariant.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace {
constexpr VARTYPE VT_ERROR = 10;
}

CArchiveOpenCallback::CArchiveOpenCallback(IFileArchiveCallbacksHandler *owner_, const QString &archivePath_)
    : owner(owner_), archivePath(archivePath_), maker(QThread::currentThread())
{
}

CArchiveOpenCallback::~CArchiveOpenCallback() = default;

// The counts are ignored; S_OK lets the opening go on.
HRESULT CArchiveOpenCallback::SetTotal(const std::uint64_t *, const std::uint64_t *) noexcept
{
    return S_OK;
}

HRESULT CArchiveOpenCallback::SetCompleted(const std::uint64_t *, const std::uint64_t *) noexcept
{
    return S_OK;
}

HRESULT CArchiveOpenCallback::GetProperty(PROPID propId, PROPVARIANT *value) noexcept
{
    if (!value)
        return E_POINTER;
    const QString text = propId == kpidName ? QFileInfo(archivePath).fileName() : archivePath;
    // When the string cannot be made, the failure travels inside the value as VT_ERROR, while the
    // call itself still succeeds.
    if (!propvalue::setString(*value, text)) {
        value->vt = VT_ERROR;
        value->lVal = E_OUTOFMEMORY;
    }
    return S_OK;
}

QString CArchiveOpenCallback::volumePath(const QString &name) const
{
    // For the archive /data/a.7z.001, both "a.7z.002" and "x/a.7z.002" give /data/a.7z.002.
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    const QString bare = slash >= 0 ? name.mid(slash + 1) : name;
    return QFileInfo(archivePath).absoluteDir().filePath(bare);
}

HRESULT CArchiveOpenCallback::GetStream(const wchar_t *name, IInStream **stream) noexcept
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    const QString path = volumePath(name ? QString::fromWCharArray(name) : QString());
    ComRef<InStream> volume = ComRef<InStream>::shared(new (std::nothrow) InStream(owner, path, false));
    if (!volume)
        return E_OUTOFMEMORY;
    if (!volume->canFileBeOpened()) {
        if (owner)
            owner->reportError(ArchiveErrorCannotOpenFile, {path});
        // S_FALSE tells the library that this volume is not there; the output pointer stays null.
        return S_FALSE;
    }
    *stream = volume.detach();
    return S_OK;
}

HRESULT CArchiveOpenCallback::CryptoGetTextPassword(BSTR *password) noexcept
{
    if (!password)
        return E_POINTER;
    *password = nullptr;
    // Without an owner, or where a question would deadlock, the request is declined with a null
    // password.
    if (!owner || !canAskFromHere(maker))
        return S_FALSE;
    return owner->cryptoGetTextPassword(password);
}
