/*
 * Answers the codec library's questions while it writes an archive. Items form one index range:
 * first the existing entries, then the new files. init copies the job and stats each file that
 * will be read; afterwards the library asks for an item's update mode, its properties and, where
 * new data is needed, its stream. Kept entries take their properties from the old archive, the
 * others from the stored status. Progress, passwords and errors go to the owner, which may be
 * null. After init no member is written, which the calls from several threads rely on.
 */
#include "archiveupdatecallback.h"

#include "archiveformats.h"
#include "bytestream.h"
#include "instream.h"
#include "pathutils.h"
#include "propvariant.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

constexpr std::uint32_t scanningPeriod = 300;

// The target text of a symbolic link; false when it cannot be read.
bool readLinkTarget(const QString &path, QByteArray &target)
{
    return readLinkText(QFile::encodeName(path), target);
}

} // namespace

ArchiveUpdateCallback::ArchiveUpdateCallback() = default;

ArchiveUpdateCallback::~ArchiveUpdateCallback() = default;

void ArchiveUpdateCallback::init(const CompressParams &params_, const QList<ArchiveItemInfo> &existingItems_,
                                 IInArchive *archive_, IFileArchiveCallbacksHandler *owner_)
{
    params = params_;
    existingItems = existingItems_;
    archive = ComRef<IInArchive>::shared(archive_);
    owner = owner_;
    const std::uint32_t count = itemCount();
    // One slot for every item, kept entries included, so that an item index can be used on sources
    // directly. The slots of kept entries are never filled.
    sources.assign(count, Source());
    // A symbolic link is stored as a link, never followed, where the format keeps entries with their
    // modes; a format of one stream holds no link, and takes the data of the file it points to.
    const bool oneStream = params.formatIndex >= 0 && params.formatIndex < int(archiveFormats.size()) &&
                           archiveFormats.at(size_t(params.formatIndex)).singleFile;
    for (std::uint32_t i = 0; i < count; ++i) {
        // True for new files and for existing entries whose content is replaced; a kept or merely
        // renamed entry has no file to look at.
        const bool fromFile = i >= std::uint32_t(existingItems.size()) || existingItems.at(int(i)).replace;
        if (!fromFile)
            continue;
        const QString path = itemPath(i);
        sources[i].known = oneStream ? statFile(path, sources[i].status) : statEntry(path, sources[i].status);
        // A path listed through the administrator program is out of this job's own reach.
        if (!sources[i].known && owner)
            sources[i].known = owner->statElevatedPath(path, sources[i].status);
    }
}

std::uint32_t ArchiveUpdateCallback::itemCount() const
{
    return std::uint32_t(existingItems.size() + params.files.size());
}

QString ArchiveUpdateCallback::itemPath(std::uint32_t index) const
{
    // With 3 existing items and 2 new files, index 2 is the last existing item, 3 is files[0] and
    // 4 is files[1]. An index past the end gives an empty string, since value() checks the range.
    const std::uint32_t existing = std::uint32_t(existingItems.size());
    if (index < existing)
        return existingItems.at(int(index)).sourcePath;
    return params.files.value(int(index - existing));
}

QString ArchiveUpdateCallback::storedName(std::uint32_t index) const
{
    // The one rule, shared with the matching of an update against the archive's entries.
    return storedItemName(params, itemPath(index));
}

HRESULT ArchiveUpdateCallback::SetTotal(std::uint64_t total) noexcept
{
    return owner ? owner->setTotal(total) : S_OK;
}

HRESULT ArchiveUpdateCallback::SetCompleted(const std::uint64_t *completed) noexcept
{
    return owner ? owner->setCompleted(completed) : S_OK;
}

// The input size is ignored; just the packed size so far is passed on.
HRESULT ArchiveUpdateCallback::SetRatioInfo(const std::uint64_t *, const std::uint64_t *outSize) noexcept
{
    return owner ? owner->setPackedCompleted(outSize) : S_OK;
}

HRESULT ArchiveUpdateCallback::CryptoGetTextPassword2(std::int32_t *passwordIsDefined,
                                                      BSTR *password) noexcept
{
    // Without an owner nobody can be asked, but both outputs are still set, so the caller never
    // reads uninitialized values.
    if (!owner) {
        if (passwordIsDefined)
            *passwordIsDefined = 0;
        if (password)
            *password = nullptr;
        return S_FALSE;
    }
    return owner->cryptoGetTextPassword2(passwordIsDefined, password);
}

// The four cases, as data/props: a kept entry gives 0/0, a renamed one 0/1, a replaced one 1/1
// with its entry index, and a new file 1/1 with no entry index. A rename thus reuses the packed
// data and rewrites just the properties.
HRESULT ArchiveUpdateCallback::GetUpdateItemInfo(std::uint32_t index, std::int32_t *newData,
                                                 std::int32_t *newProps,
                                                 std::uint32_t *indexInArchive) noexcept
{
    std::int32_t data = 1;
    std::int32_t props = 1;
    std::uint32_t inArchive = 0xFFFFFFFFu;
    if (index < std::uint32_t(existingItems.size())) {
        // If entry 1 of three was deleted, the list holds entries 0 and 2, and position 1 must
        // report 2 here.
        const ArchiveItemInfo &item = existingItems.at(int(index));
        // The entry's own index: positions in the list differ from it after a delete.
        inArchive = std::uint32_t(item.index);
        if (!item.replace) {
            data = 0;
            props = item.newName.isEmpty() ? 0 : 1;
        }
    }
    if (newData)
        *newData = data;
    if (newProps)
        *newProps = props;
    if (indexInArchive)
        *indexInArchive = inArchive;
    return S_OK;
}

bool ArchiveUpdateCallback::reportScanning(std::uint32_t index)
{
    // Reports at index 0, 300, 600 and so on. The index counts existing items as well, and kept
    // ones never get here, so with 10 kept items the first report comes at index 300.
    if (index % scanningPeriod != 0 || !owner)
        return true;
    CProgressInfo *progress = owner->progressRecord();
    if (!progress)
        return true;
    progress->operation = ArchiveOperationScanning;
    progress->setCurrentFile(itemPath(index));
    // The cancel is checked first, so a cancelled job does not enter the pause wait. A false from
    // that wait ends the scan in the same way.
    return !progress->cancel && owner->waitWhilePaused();
}

HRESULT ArchiveUpdateCallback::GetProperty(std::uint32_t index, PROPID propId, PROPVARIANT *value) noexcept
{
    if (!value)
        return E_POINTER;
    if (index >= itemCount())
        return E_INVALIDARG;
    const std::uint32_t existing = std::uint32_t(existingItems.size());
    // A kept item's properties are its entry's own, asked by its entry index; only a new name
    // is ours.
    if (index < existing && !existingItems.at(int(index)).replace) {
        const ArchiveItemInfo &item = existingItems.at(int(index));
        // A renamed entry answers with its new name for the path alone; its size, times and other
        // properties still come from the archive.
        if (propId == kpidPath && !item.newName.isEmpty()) {
            if (!propvalue::setString(*value, item.newName))
                return E_OUTOFMEMORY;
        } else if (archive) {
            // Cleared first, so that a property the archive does not supply comes back empty and
            // not with an old value.
            propvalue::clear(*value);
            archive->GetProperty(std::uint32_t(item.index), propId, value);
        }
        return S_OK;
    }
    // An anti-item would stand for a deletion on extraction; no item here is one.
    if (propId == kpidIsAnti) {
        propvalue::setBool(*value, false);
        return S_OK;
    }
    // From here on the item is a replaced entry or a new file, the two kinds whose status init has
    // looked up.
    const Source &source = sources[index];
    switch (propId) {
    case kpidPath:
        // The scan is reported with the path alone, so the other property requests for the same
        // item do not repeat it. A cancel reaches the library as E_FAIL.
        if (!reportScanning(index))
            return E_FAIL;
        if (!propvalue::setString(*value, storedName(index)))
            return E_OUTOFMEMORY;
        break;
    case kpidIsDir:
        propvalue::setBool(*value, source.known && source.status.isDir);
        break;
    case kpidSize:
        propvalue::setUInt64(*value, source.known ? source.status.size : 0);
        break;
    case kpidAttrib:
        // An unknown status leaves the property empty, since a 0 would pass for real attributes.
        if (source.known)
            propvalue::setUInt32(*value, source.status.attributes);
        else
            propvalue::clear(*value);
        break;
    case kpidPosixAttrib:
        if (source.known)
            propvalue::setUInt32(*value, source.status.mode);
        else
            propvalue::clear(*value);
        break;
    case kpidSymLink: {
        // The tar handler writes a link entry from this; the other formats take the target text as
        // the entry's data.
        QByteArray target;
        // The status says that this is a link but does not hold its target, so the text is read
        // now. If that fails, the property stays empty and no error is reported at this point.
        if (source.known && source.status.isLink && readLinkTarget(itemPath(index), target)) {
            if (!propvalue::setString(*value, QFile::decodeName(target)))
                return E_OUTOFMEMORY;
        } else {
            propvalue::clear(*value);
        }
        break;
    }
    case kpidCTime:
    case kpidATime:
    case kpidMTime:
        if (!source.known) {
            propvalue::clear(*value);
            break;
        }
        propvalue::setFileTime(*value, propId == kpidCTime   ? source.status.creationTime
                                       : propId == kpidATime ? source.status.accessTime
                                                             : source.status.modificationTime);
        break;
    default:
        propvalue::clear(*value);
        break;
    }
    return S_OK;
}

HRESULT ArchiveUpdateCallback::GetStream(std::uint32_t index, ISequentialInStream **stream) noexcept
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    // The output is already null here, so a caller that ignores the result finds no stale pointer.
    if (index >= itemCount()) {
        if (owner)
            owner->reportError(ArchiveErrorUnpackerInternal,
                               {QStringLiteral("CFileArchive::CArchiveUpdateCallback::GetStream")});
        return S_FALSE;
    }
    const QString path = itemPath(index);
    if (owner && owner->progressRecord())
        owner->progressRecord()->setCurrentFile(path);
    // A folder has no data; the tar handler keeps it only on S_OK.
    if (sources[index].known && sources[index].status.isDir)
        return S_OK;
    // A link's data is its target text, as the library's own writer stores links.
    if (sources[index].known && sources[index].status.isLink) {
        QByteArray target;
        // Reported and marked as failed, as for a file that cannot be opened: S_FALSE by itself
        // would leave the link out without the user knowing.
        if (!readLinkTarget(path, target)) {
            if (owner) {
                owner->reportError(ArchiveErrorCannotOpenFile, {path});
                owner->markJobFailed();
            }
            return S_FALSE;
        }
        // nothrow turns a shortage of memory into a result code; an exception leaving this
        // noexcept method would end the program.
        ComRef<ByteStream> text = ComRef<ByteStream>::shared(new (std::nothrow) ByteStream(target));
        if (!text)
            return E_OUTOFMEMORY;
        if (owner)
            owner->setCurrentItemIndex(int(index));
        *stream = static_cast<IInStream *>(text.detach());
        return S_OK;
    }
    ComRef<InStream> input = ComRef<InStream>::shared(new (std::nothrow) InStream(owner, path, false));
    if (!input)
        return E_OUTOFMEMORY;
    if (!input->canFileBeOpened()) {
        // The library leaves the file out; the user asked for it, so the job has failed.
        if (owner) {
            owner->reportError(ArchiveErrorCannotOpenFile, {path});
            owner->markJobFailed();
        }
        return S_FALSE;
    }
    // Set once the stream is ready, so an item that could not be opened does not become the
    // current one. detach then hands our reference to the library, which releases the stream.
    if (owner)
        owner->setCurrentItemIndex(int(index));
    *stream = static_cast<IInStream *>(input.detach());
    return S_OK;
}

// Nothing is recorded here: sources that cannot be read have already been marked as failures by
// GetStream.
HRESULT ArchiveUpdateCallback::SetOperationResult(std::int32_t) noexcept
{
    return S_OK;
}

// No volumes are made through this callback, so the size is 0 and GetVolumeStream hands out null.
HRESULT ArchiveUpdateCallback::GetVolumeSize(std::uint32_t, std::uint64_t *size) noexcept
{
    if (size)
        *size = 0;
    return S_OK;
}

HRESULT ArchiveUpdateCallback::GetVolumeStream(std::uint32_t, ISequentialOutStream **stream) noexcept
{
    if (stream)
        *stream = nullptr;
    return S_OK;
}
