#include "codecdriver.h"

#include "archiveformats.h"
#include "carchiveopencallback.h"
#include "codeclibrary.h"
#include "extractcallback.h"
#include "fileclosequeue.h"
#include "filetimes.h"
#include "instream.h"
#include "propvariant.h"

#include <QFileInfo>

CodecDriver::CodecDriver(FileArchive *owner_) : owner(owner_)
{
}

CodecDriver::~CodecDriver()
{
    close();
}

void CodecDriver::close()
{
    if (archive)
        archive->Close();
    archive.reset();
    itemList.clear();
}

HRESULT CodecDriver::openFormat(const QString &path, int formatId, bool volumes)
{
    const GUID classId = archiveFormats.at(size_t(formatId)).classId;
    return open(path, classId.Data4[5], volumes);
}

HRESULT CodecDriver::open(const QString &path, std::uint8_t handlerByte, bool volumes)
{
    close();
    archivePath = path;
    if (createInArchive(codecHandlerClassId(handlerByte), archive) != 0)
        return E_FAIL;
    ComRef<InStream> stream = ComRef<InStream>::shared(new InStream(owner, path, volumes));
    if (!stream->canFileBeOpened())
        return E_FAIL;
    ComRef<CArchiveOpenCallback> callback =
        ComRef<CArchiveOpenCallback>::shared(new CArchiveOpenCallback(owner, path));
    const HRESULT opened = archive->Open(stream.get(), nullptr, callback.get());
    if (opened != S_OK) {
        archive.reset();
        return opened;
    }
    std::uint32_t count = 0;
    archive->GetNumberOfItems(&count);
    // An item without a name (one stream of bzip2, gzip, xz) is the archive's name without its
    // last suffix.
    const QString unnamed = QFileInfo(path).completeBaseName();
    for (std::uint32_t i = 0; i < count; ++i) {
        ArchiveItemInfo item;
        item.index = int(i);
        PropVariant value;
        archive->GetProperty(i, kpidPath, value.place());
        item.path = value.type() == VT_BSTR ? value.toString() : unnamed;
        archive->GetProperty(i, kpidIsDir, value.place());
        item.isDir = value.toBool();
        archive->GetProperty(i, kpidSize, value.place());
        item.size = value.type() == VT_UI8 ? value.value().uhVal : 0;
        archive->GetProperty(i, kpidMTime, value.place());
        if (value.type() == VT_FILETIME)
            item.modified = fileTimeToDateTime(value.fileTime());
        itemList.append(item);
    }
    return S_OK;
}

QStringList CodecDriver::itemPaths() const
{
    QStringList paths;
    for (const ArchiveItemInfo &item : itemList)
        paths << item.path;
    return paths;
}

HRESULT CodecDriver::extract(const ExtractParams &params, bool testMode)
{
    if (!archive)
        return E_FAIL;
    ComRef<ExtractCallback> callback = ComRef<ExtractCallback>::shared(new ExtractCallback);
    callback->init(archive.get(), params, itemList, owner);
    destination = callback->destinationFolder();
    const HRESULT result = extractItems(archive.get(), params.itemIndexes, testMode, callback.get());
    callback->applyFolderAttributes();
    callback.reset();
    waitForPendingCloses();
    return result;
}

HRESULT CodecDriver::update(const CompressParams &, const QList<ArchiveItemInfo> &, std::uint8_t,
                            const QString &, qint64, const QList<QPair<QString, std::uint32_t>> &)
{
    return E_NOTIMPL;
}
