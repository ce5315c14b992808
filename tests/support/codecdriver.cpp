/*
 * Opens, lists, extracts and writes archives by calling the codec handlers directly, with the
 * program's own streams and callbacks plugged in. Opening leaves a handler and an item list in the
 * driver; extraction and update then work on that handler, and an update creates a new one when
 * none is held. During extraction a small forwarding object sits between the handler and the
 * callback and notes what the callback answers. The destination, the answers and the written files
 * stay readable after close.
 */
#include "codecdriver.h"

#include "archiveformats.h"
#include "archiveupdatecallback.h"
#include "carchiveopencallback.h"
#include "codeclibrary.h"
#include "extractcallback.h"
#include "filearchive.h"
#include "fileclosequeue.h"
#include "filetimes.h"
#include "instream.h"
#include "outstream.h"
#include "propvariant.h"

#include <QFileInfo>

#include <atomic>
#include <string>
#include <vector>

namespace {

// Stands between the library and an ExtractCallback and writes down what SetOperationResult
// answers; everything else passes through, other interfaces come from the callback itself.
class AnswerRecorder final : public IArchiveExtractCallback
{
public:
    AnswerRecorder(IArchiveExtractCallback *inner_, QList<HRESULT> *answers_)
        : inner(inner_), answers(answers_)
    {
    }

    HRESULT QueryInterface(const GUID &iid, void **object) noexcept override
    {
        // These three ids must answer with the recorder itself: a pointer to inner would let the
        // library bypass SetOperationResult below, and nothing would be recorded.
        if (iid == IID_IUnknown || iid == IID_IArchiveExtractCallback || iid == IID_IProgress) {
            *object = static_cast<IArchiveExtractCallback *>(this);
            AddRef();
            return S_OK;
        }
        return inner->QueryInterface(iid, object);
    }
    std::uint32_t AddRef() noexcept override { return ++references; }
    std::uint32_t Release() noexcept override
    {
        // Kept in a local because the member is gone once the object has deleted itself.
        const std::uint32_t left = --references;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT SetTotal(std::uint64_t total) noexcept override { return inner->SetTotal(total); }
    HRESULT SetCompleted(const std::uint64_t *completed) noexcept override
    {
        return inner->SetCompleted(completed);
    }
    HRESULT GetStream(std::uint32_t index, ISequentialOutStream **stream, std::int32_t mode) noexcept override
    {
        return inner->GetStream(index, stream, mode);
    }
    HRESULT PrepareOperation(std::int32_t mode) noexcept override { return inner->PrepareOperation(mode); }
    HRESULT SetOperationResult(std::int32_t result) noexcept override
    {
        const HRESULT answer = inner->SetOperationResult(result);
        answers->append(answer);
        return answer;
    }

private:
    std::atomic<std::uint32_t> references{0};
    // Borrowed, no reference is taken: the callback must outlive the recorder, and so must the
    // list that answers points to.
    IArchiveExtractCallback *inner;
    QList<HRESULT> *answers;
};

// A code of its own, so that a test can tell an output that cannot be opened from the E_FAIL of
// other failures.
constexpr HRESULT E_ACCESSDENIED_FOR_TESTS = static_cast<HRESULT>(0x80070005u);
} // namespace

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
    // One byte of the class id picks the handler; open builds the full id from it again.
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
    // Anything but S_OK counts as a failure, S_FALSE included. Without the handler, a later
    // extract answers E_FAIL instead of working on an archive that did not open.
    if (opened != S_OK) {
        archive.reset();
        return opened;
    }
    std::uint32_t count = 0;
    archive->GetNumberOfItems(&count);
    // An item without a name (one stream of bzip2, gzip, xz) is the archive's name without its
    // last suffix.
    QString named = path;
    // For "a.tar.bz2.001" the volume suffix goes first, leaving "a.tar.bz2", and completeBaseName
    // then gives "a.tar". Without the chop the item would be called "a.tar.bz2".
    if (volumes && named.endsWith(QLatin1String(".001")))
        named.chop(4);
    const QString unnamed = QFileInfo(named).completeBaseName();
    for (std::uint32_t i = 0; i < count; ++i) {
        ArchiveItemInfo item;
        item.index = int(i);
        PropVariant value;
        archive->GetProperty(i, kpidPath, value.place());
        item.path = value.type() == VT_BSTR ? value.toString() : unnamed;
        archive->GetProperty(i, kpidIsDir, value.place());
        item.isDir = value.toBool();
        archive->GetProperty(i, kpidSize, value.place());
        // A size the handler does not report as VT_UI8 is listed as 0, the same as an empty item.
        item.size = value.type() == VT_UI8 ? value.value().uhVal : 0;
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
    // Returns before anything is reset, so the answers and destination of the previous extraction
    // remain.
    if (!archive)
        return E_FAIL;
    ComRef<ExtractCallback> callback = ComRef<ExtractCallback>::shared(new ExtractCallback);
    callback->init(archive.get(), params, itemList, owner);
    destination = callback->destinationFolder();
    operationAnswers.clear();
    ComRef<AnswerRecorder> recorder =
        ComRef<AnswerRecorder>::shared(new AnswerRecorder(callback.get(), &operationAnswers));
    const HRESULT result = extractItems(archive.get(), params.itemIndexes, testMode, recorder.get());
    // The recorder goes before the callback it points to.
    recorder.reset();
    // These steps run after a failed extraction too. Folder attributes follow the links because
    // creating a link in a folder changes that folder's modification time.
    callback->createLinks();
    callback->applyFolderAttributes();
    callback.reset();
    waitForPendingCloses();
    return result;
}

HRESULT CodecDriver::update(const CompressParams &params, const QList<ArchiveItemInfo> &existing,
                            std::uint8_t handlerByte, const QString &outputPath, qint64 volumeSize,
                            const QList<QPair<QString, QVariant>> &properties,
                            const std::function<void()> &beforeUpdateItems)
{
    // Cleared before the first possible return, so a failed update does not show the files of the
    // one before.
    writtenFiles.clear();
    ComRef<IOutArchive> out;
    if (archive) {
        // An open archive is updated through its own handler and handlerByte is ignored; call
        // close first to write a new archive with another handler.
        if (archive->QueryInterface(IID_IOutArchive, out.putVoid()) != S_OK)
            return E_NOINTERFACE;
    } else if (createOutArchive(codecHandlerClassId(handlerByte), out) != 0) {
        return E_FAIL;
    }
    if (!properties.isEmpty()) {
        ComRef<ISetProperties> setter;
        if (out->QueryInterface(IID_ISetProperties, setter.putVoid()) != S_OK)
            return E_NOINTERFACE;
        std::vector<std::wstring> names;
        std::vector<PropVariant> values(size_t(properties.size()));
        for (int i = 0; i < properties.size(); ++i) {
            names.push_back(properties[i].first.toStdWString());
            const QVariant &value = properties[i].second;
            if (value.type() == QVariant::Bool)
                values[size_t(i)].setBool(value.toBool());
            else if (value.type() == QVariant::String)
                values[size_t(i)].setString(value.toString());
            else
                values[size_t(i)].setUInt32(value.toUInt());
        }
        // Pointers are taken only when names is complete, since a growing vector moves its strings
        // and would leave earlier c_str results dangling. Both names and values have to live until
        // SetProperties returns.
        std::vector<const wchar_t *> namePointers;
        std::vector<PROPVARIANT> raw;
        for (size_t i = 0; i < names.size(); ++i) {
            namePointers.push_back(names[i].c_str());
            raw.push_back(values[i].value());
        }
        const HRESULT set = setter->SetProperties(namePointers.data(), raw.data(), std::uint32_t(raw.size()));
        if (set != S_OK)
            return set;
    }
    // The default of -1, like 0, means one undivided output file.
    const bool volumes = volumeSize > 0;
    ComRef<OutStream> stream =
        ComRef<OutStream>::shared(new OutStream(owner, outputPath, volumes, volumeSize));
    if (!stream->canFileBeOpened())
        return E_ACCESSDENIED_FOR_TESTS;
    ComRef<ArchiveUpdateCallback> callback = ComRef<ArchiveUpdateCallback>::shared(new ArchiveUpdateCallback);
    // For a new archive no handler is held, so the callback gets a null archive here.
    callback->init(params, existing, archive.get(), owner);
    // The hook runs with the output already open and the callback initialised, just before the
    // library starts asking for items.
    if (beforeUpdateItems)
        beforeUpdateItems();
    HRESULT result = out->UpdateItems(stream.get(), callback->itemCount(), callback.get());
    // The stream is closed after a failed update as well. A failed close turns success into
    // E_FAIL, while an earlier error code is kept.
    const bool closed = stream->closeFile(true);
    writtenFiles = stream->writtenFiles();
    if (result == S_OK && !closed)
        result = E_FAIL;
    return result;
}
