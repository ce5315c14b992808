#pragma once

#include "archiveiteminfo.h"
#include "bytestream.h"
#include "codecinterfaces.h"
#include "codecobject.h"
#include "comref.h"
#include "extractparams.h"
#include "ifilearchivecallbackshandler.h"
#include "outstream.h"
#include "pendinglinks.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class QThread;

// Serves one extraction through the library: for each item the safe target, its folders, an
// existing target, the output file with the access loop, and afterwards the item's result, modes
// and times. A symbolic link entry (its attributes say so) is taken in memory and made as a link once
// the library has returned (createLinks), after every other entry. Folder modes and times come last
// (applyFolderAttributes), deepest first, so that files can still be written into a read-only folder
// and a folder's time is not overwritten by the files written into it.
class ExtractCallback final
    : public CodecObject<ExtractCallback,
                         Exposes<IArchiveExtractCallback, IID_IArchiveExtractCallback, IID_IProgress>,
                         Exposes<ICompressProgressInfo, IID_ICompressProgressInfo>,
                         Exposes<ICryptoGetTextPassword, IID_ICryptoGetTextPassword>>
{
public:
    ExtractCallback();

    // destination becomes absolute (with the subfolder); the root folder is not repeated when
    // every item lies under a folder named like the destination (whole components).
    void init(IInArchive *archive, const ExtractParams &params, const QList<ArchiveItemInfo> &items,
              IFileArchiveCallbacksHandler *owner);

    HRESULT SetTotal(std::uint64_t total) noexcept override;
    HRESULT SetCompleted(const std::uint64_t *completed) noexcept override;
    HRESULT GetStream(std::uint32_t index, ISequentialOutStream **stream,
                      std::int32_t askExtractMode) noexcept override;
    HRESULT PrepareOperation(std::int32_t askExtractMode) noexcept override;
    HRESULT SetOperationResult(std::int32_t result) noexcept override;
    HRESULT SetRatioInfo(const std::uint64_t *inSize, const std::uint64_t *outSize) noexcept override;
    HRESULT CryptoGetTextPassword(BSTR *password) noexcept override;

    void reportError(int code, const QStringList &arguments);
    // The links of the extraction, each where it stays inside the destination; one that is not made
    // is reported and fails the job.
    void createLinks();
    // The modes and times of the folder entries, on folders this extraction made, deepest first.
    void applyFolderAttributes();
    // After the library's Extract: an item whose stream is still open got no result (the run stopped
    // inside it, e.g. when a write failed), so its file is partial and goes.
    void discardUnfinishedItem();

    // The destination after init ("/" at the end).
    QString destinationFolder() const { return destination; }
    // Where an item path goes under the current settings; empty when it is refused.
    QString destinationPath(const QString &itemPath) const;

private:
    struct DeferredFolder
    {
        QString path;
        std::uint32_t attributes = 0;
        bool attributesKnown = false;
        PROPVARIANT creationTime{};
        PROPVARIANT accessTime{};
        PROPVARIANT modificationTime{};
    };

    friend CodecObject;
    ~ExtractCallback();
    bool readItemProperties(std::uint32_t index);
    // ConflictProceed, 0 (skipped) or 1 (stop).
    int createDirectory(const QString &path);
    // GetStream's answer for a file item once its folder exists.
    HRESULT openTarget(ISequentialOutStream **stream);
    // The question about an existing target: true to go on (targetPath may have changed); otherwise
    // answer holds GetStream's answer and targetPath is empty. exists tells whether something stood
    // at the target when it was looked at.
    bool settleTarget(HRESULT &answer, bool &exists);
    // GetStream's answer for a link item: its target text goes into memory.
    HRESULT openLinkTarget(ISequentialOutStream **stream);
    bool questionsAllowed() const;
    void removeItemFile();
    // Ends the run after a cancel at a question: the job is failed.
    void stop();

    ExtractParams params;
    ComRef<OutStream> pendingStream;
    ComRef<OutStream> outStream;
    ComRef<IInArchive> archive;
    IFileArchiveCallbacksHandler *owner = nullptr;
    QString targetPath;
    PROPVARIANT creationTime{};
    PROPVARIANT accessTime{};
    PROPVARIANT modificationTime{};
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
    bool isDir = false;
    bool attributesKnown = false;
    // A symbolic link entry, by its attributes or its mode.
    bool isLink = false;
    QString defaultName;
    QString itemPath;

    QString destination;
    QStringList baseFolderParts;
    std::int32_t extractMode = askExtractModeSkip;
    // The current item's file was created by this item (so its result decides its fate).
    bool itemCreatedFile = false;
    bool itemRemote = false;
    // A wrong password ended this run: the job asks again.
    bool wrongPasswordSeen = false;
    // The user cancelled at a question (or nobody could be asked). A refused stream does not end
    // every handler's run: the 7z one goes on and hands the rest of the block over as damaged, which
    // must neither be reported nor get streams.
    bool stopped = false;
    QSet<QString> createdFolders;
    // The last parent folder known to exist.
    QString knownParent;
    QList<DeferredFolder> deferredFolders;
    // The current link item's target text, while the library writes it.
    ComRef<ByteStream> linkStream;
    PendingLinks pendingLinks;
    const QThread *maker = nullptr;
};

// The one extract call: the indexes are sorted, made unique and checked against the archive's
// item count (an invalid one answers E_INVALIDARG without calling the library, which would crash);
// an empty list means every item.
HRESULT extractItems(IInArchive *archive, const QList<int> &indexes, bool testMode,
                     IArchiveExtractCallback *callback);
