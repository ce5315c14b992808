#pragma once

#include "archiveiteminfo.h"
#include "codecinterfaces.h"
#include "codecobject.h"
#include "compressparams.h"
#include "comref.h"
#include "fileattributes.h"
#include "ifilearchivecallbackshandler.h"

#include <QList>
#include <QString>

#include <vector>

// Tells the library, item by item, what a new or updated archive holds: the existing items it
// keeps (addressed by their entry index), renamed or replaced ones, and the new files with their
// stored names, properties and input streams. The library calls it from several of its threads,
// two at a time, so it holds only what init wrote.
class ArchiveUpdateCallback final
    : public CodecObject<ArchiveUpdateCallback,
                         Exposes<IArchiveUpdateCallback2, IID_IArchiveUpdateCallback2,
                                 IID_IArchiveUpdateCallback, IID_IProgress>,
                         Exposes<ICompressProgressInfo, IID_ICompressProgressInfo>,
                         Exposes<ICryptoGetTextPassword2, IID_ICryptoGetTextPassword2>>
{
public:
    ArchiveUpdateCallback();

    // Once, before the library runs. The sources are stat'ed here, so every property of an item
    // comes from one look at its file.
    void init(const CompressParams &params, const QList<ArchiveItemInfo> &existingItems, IInArchive *archive,
              IFileArchiveCallbacksHandler *owner);
    QString itemPath(std::uint32_t index) const;
    // The name an item's file is stored under.
    QString storedName(std::uint32_t index) const;
    std::uint32_t itemCount() const;

    HRESULT SetTotal(std::uint64_t total) noexcept override;
    HRESULT SetCompleted(const std::uint64_t *completed) noexcept override;
    HRESULT GetUpdateItemInfo(std::uint32_t index, std::int32_t *newData, std::int32_t *newProps,
                              std::uint32_t *indexInArchive) noexcept override;
    HRESULT GetProperty(std::uint32_t index, PROPID propId, PROPVARIANT *value) noexcept override;
    HRESULT GetStream(std::uint32_t index, ISequentialInStream **stream) noexcept override;
    HRESULT SetOperationResult(std::int32_t result) noexcept override;
    HRESULT GetVolumeSize(std::uint32_t index, std::uint64_t *size) noexcept override;
    HRESULT GetVolumeStream(std::uint32_t index, ISequentialOutStream **stream) noexcept override;
    HRESULT SetRatioInfo(const std::uint64_t *inSize, const std::uint64_t *outSize) noexcept override;
    HRESULT CryptoGetTextPassword2(std::int32_t *passwordIsDefined, BSTR *password) noexcept override;

private:
    struct Source
    {
        bool known = false;
        FileStatus status;
    };

    friend CodecObject;
    ~ArchiveUpdateCallback();
    // Scanning progress on every 300th name; false when the job was cancelled.
    bool reportScanning(std::uint32_t index);

    IFileArchiveCallbacksHandler *owner = nullptr;
    ComRef<IInArchive> archive;
    QList<ArchiveItemInfo> existingItems;
    CompressParams params;
    std::vector<Source> sources;
};
