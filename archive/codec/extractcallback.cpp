/*
 * Writes the items of an archive to disk as the library unpacks them. After init has fixed the
 * destination, the library calls GetStream for an item, writes to the stream it gets and then
 * calls SetOperationResult, which closes the file and applies mode and times or removes a failed
 * file. Both calls share the members that describe the current item, so items are handled strictly
 * one after another. Links and folder attributes are only collected on the way; createLinks and
 * applyFolderAttributes carry them out once the items are done. Questions go to the owner, whose
 * answers come back through ConflictChoices.
 */
#include "extractcallback.h"

#include "appstate.h"
#include "callbackthread.h"
#include "conflictchoices.h"
#include "elevatedfileops.h"
#include "fileattributes.h"
#include "filetimes.h"
#include "localfileops.h"
#include "pathutils.h"
#include "propvariant.h"
#include "safetargetpath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Looks at the entry itself and follows no link at the end of the path, so a dangling link counts
// as existing.
bool lstatPath(const QString &path, struct stat &info)
{
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Zero-filling also gives the type VT_EMPTY. It frees nothing, so it suits only values that own no
// memory, such as file times.
void zero(PROPVARIANT &value)
{
    std::memset(&value, 0, sizeof value);
}

// A time the library gave, kept with its precision fields; anything else becomes empty.
void keepTime(const PropVariant &from, PROPVARIANT &to)
{
    zero(to);
    if (from.type() == VT_FILETIME)
        to = from.value();
}

// Lists the levels of a folder path that do not exist yet, outermost first. With only /out
// present, /out/a/b gives /out/a and /out/a/b.
QStringList parentsToMake(const QString &folder)
{
    QStringList missing;
    QString current = QDir::cleanPath(folder);
    while (!current.isEmpty() && current != QLatin1String("/")) {
        struct stat info;
        if (lstatPath(current, info))
            break;
        missing.prepend(current);
        current = QFileInfo(current).path();
    }
    return missing;
}

} // namespace

ExtractCallback::ExtractCallback() : maker(QThread::currentThread())
{
}

ExtractCallback::~ExtractCallback()
{
    // Drops our references only; a stream that the library still holds lives on until the library
    // releases it.
    outStream.reset();
    pendingStream.reset();
}

// Must run before the library calls in: without an archive, GetStream answers E_FAIL.
void ExtractCallback::init(IInArchive *archive_, const ExtractParams &params_,
                           const QList<ArchiveItemInfo> &items, IFileArchiveCallbacksHandler *owner_)
{
    params = params_;
    owner = owner_;
    archive = ComRef<IInArchive>::shared(archive_);
    // Taken again here, since the extraction may run in another thread than the one that
    // constructed the object.
    maker = QThread::currentThread();
    if (!items.isEmpty())
        defaultName = items.first().path;

    destination = cleanAbsolutePath(params.destination);
    // A subfolder that safeTargetPath refuses is ignored, and the items go straight into the
    // destination.
    if (!params.subfolder.isEmpty()) {
        const QString sub = safeTargetPath(destination, params.subfolder);
        if (!sub.isEmpty())
            destination = sub;
    }
    // Split by the same function as the item paths, so that destinationPath can compare the two
    // component by component.
    baseFolderParts = cleanItemPathParts(params.baseFolder);

    const bool singleTar =
        items.size() == 1 && items.first().path.endsWith(QLatin1String(".tar"), Qt::CaseInsensitive);
    // Avoids a doubled folder: with the destination /out/photos and every item under photos/, the
    // destination becomes /out, and photos/a.jpg lands in /out/photos/a.jpg. One item outside that
    // root, a selection of items or a lone .tar leaves the destination as it is.
    if (params.eliminateRootDuplication && params.pathMode != ExtractParams::RelativePaths &&
        params.itemIndexes.isEmpty() && !singleTar && !items.isEmpty()) {
        const QString rootName = QFileInfo(destination).fileName();
        // Whole components, compared as this platform's file system does (case-sensitive).
        const bool allUnderRoot =
            !rootName.isEmpty() && std::all_of(items.begin(), items.end(), [&](const ArchiveItemInfo &item) {
                const QStringList parts = cleanItemPathParts(item.path);
                return !parts.isEmpty() && parts.first() == rootName;
            });
        if (allUnderRoot)
            destination = QFileInfo(destination).path();
    }
    if (!destination.endsWith(QLatin1Char('/')))
        destination += QLatin1Char('/');
    // Comes last, because links must be judged against the final destination, after the subfolder
    // and the root folder are settled.
    pendingLinks.setDestination(destination);
}

// Maps an item's path to its place on disk; an empty result means the name was refused, and
// GetStream then writes nothing.
QString ExtractCallback::destinationPath(const QString &path) const
{
    bool refused = false;
    QStringList parts = cleanItemPathParts(path, &refused);
    if (refused)
        return QString();
    // Only the last component is kept, so a/x.txt and b/x.txt share one target and the second
    // meets the first as an existing file.
    if (params.pathMode == ExtractParams::WithoutPaths) {
        if (!parts.isEmpty())
            parts = QStringList{parts.last()};
    } else if (params.pathMode == ExtractParams::RelativePaths && !baseFolderParts.isEmpty() &&
               parts.size() >= baseFolderParts.size() &&
               parts.mid(0, baseFolderParts.size()) == baseFolderParts) {
        // With the base folder a/b, the item a/b/c/d.txt becomes c/d.txt. An item under a/bc keeps
        // its path, since whole components are compared.
        parts = parts.mid(baseFolderParts.size());
    }
    return safeTargetPathFromParts(destination, parts);
}

HRESULT ExtractCallback::SetTotal(std::uint64_t total) noexcept
{
    return owner ? owner->setTotal(total) : S_OK;
}

HRESULT ExtractCallback::SetCompleted(const std::uint64_t *completed) noexcept
{
    return owner ? owner->setCompleted(completed) : S_OK;
}

// Only the packed size is passed on; progress in unpacked bytes arrives through SetCompleted.
HRESULT ExtractCallback::SetRatioInfo(const std::uint64_t *inSize, const std::uint64_t *) noexcept
{
    return owner ? owner->setPackedCompleted(inSize) : S_OK;
}

HRESULT ExtractCallback::PrepareOperation(std::int32_t) noexcept
{
    return S_OK;
}

void ExtractCallback::reportError(int code, const QStringList &arguments)
{
    if (owner)
        owner->reportError(code, arguments);
}

bool ExtractCallback::questionsAllowed() const
{
    return canAskFromHere(maker);
}

// Fills the members that describe the current item, which GetStream and SetOperationResult both
// use. It returns false, after a report, when the path or the attributes come with an unexpected
// type.
bool ExtractCallback::readItemProperties(std::uint32_t index)
{
    PropVariant value;
    if (archive->GetProperty(index, kpidPath, value.place()) != S_OK)
        value.clear();
    if (value.type() == VT_EMPTY)
        itemPath = defaultName;
    else if (value.type() == VT_BSTR)
        itemPath = value.toString();
    else {
        reportError(ArchiveErrorUnpackerInternal, {QStringLiteral("CArchiveExtractCallback::GetStream 1")});
        return false;
    }

    // Cleared first, as the members still hold the previous item's values.
    attributesKnown = false;
    attributes = 0;
    if (archive->GetProperty(index, kpidAttrib, value.place()) == S_OK) {
        if (value.type() == VT_UI4) {
            attributes = value.value().ulVal;
            attributesKnown = true;
        } else if (value.type() != VT_EMPTY) {
            reportError(ArchiveErrorUnpackerInternal,
                        {QStringLiteral("CArchiveExtractCallback::GetStream 2")});
            return false;
        }
    }
    // Tar gives its modes only here.
    if (!attributesKnown && archive->GetProperty(index, kpidPosixAttrib, value.place()) == S_OK &&
        value.type() == VT_UI4) {
        // Puts the mode where Unix attributes carry it, in the high 16 bits: a regular file with
        // mode 0644 is 0x81A4 and becomes 0x81A40000 plus the extension flag.
        attributes = attributeUnixExtension | (value.value().ulVal << 16);
        attributesKnown = true;
    }

    isDir = archive->GetProperty(index, kpidIsDir, value.place()) == S_OK && value.toBool();
    // A link's data is its target text, made into a link later. A device entry arrives as a regular
    // file of its data: its mode must not come along, nor may a link's.
    isLink = attributesKnown && !isDir && attributesMarkLink(attributes);
    // Must follow the link test above: it clears attributesKnown for a link, and isLink depends on
    // that flag. A mode without type bits is accepted as it stands.
    if (attributesKnown && (attributes & attributeUnixExtension)) {
        const mode_t type = mode_t(attributes >> 16) & S_IFMT;
        if (type != 0 && type != S_IFREG && type != S_IFDIR)
            attributesKnown = false;
    }

    archive->GetProperty(index, kpidMTime, value.place());
    keepTime(value, modificationTime);
    archive->GetProperty(index, kpidCTime, value.place());
    keepTime(value, creationTime);
    archive->GetProperty(index, kpidATime, value.place());
    keepTime(value, accessTime);

    // Stays 0 when the archive gives no size, or gives it in another type than the two below.
    size = 0;
    if (archive->GetProperty(index, kpidSize, value.place()) == S_OK) {
        if (value.type() == VT_UI8)
            size = value.value().uhVal;
        else if (value.type() == VT_UI4)
            size = value.value().ulVal;
    }
    return true;
}

// Returns ConflictProceed once the folder is there, 0 when this folder is skipped and 1 when
// GetStream is to answer S_FALSE. The loop tries again after each answer that allows it.
int ExtractCallback::createDirectory(const QString &path)
{
    if (isRealFolder(path))
        return ConflictProceed;
    for (;;) {
        // Listed before the creation, since afterwards new and old levels look alike. Levels made
        // by an attempt that failed halfway are recorded too.
        const QStringList missing = parentsToMake(path);
        const bool made = elevatedMkpath(path);
        // Every level this extraction made; only those get an entry's mode and time later.
        for (const QString &folder : missing)
            if (isRealFolder(folder))
                createdFolders.insert(folder);
        if (made && isRealFolder(path))
            return ConflictProceed;
        if (isSkipAllChosen()) {
            reportError(ArchiveErrorCannotCreateFolder, {path});
            return 1;
        }
        // The test for elevated mode lets this automatic retry happen once; without it, a folder
        // that cannot be made even with elevation would loop forever.
        if (isElevationChosenForAll() && !isElevatedMode()) {
            setElevatedMode(true);
            continue;
        }
        if (!questionsAllowed() || !owner) {
            stop();
            return 1;
        }
        // Waits for the answer, which is then read from the ConflictChoices flags. When none of
        // the three below is chosen, the loop simply tries again.
        owner->notifyCannotAccessFile(path);
        if (ConflictChoices::cancel.chosen) {
            stop();
            return 1;
        }
        if (ConflictChoices::skip.chosen)
            return 0;
        if (ConflictChoices::asAdministrator.chosen)
            setElevatedMode(true);
    }
}

// Prepares the target of one item. S_OK with a null stream passes over the item and goes on with
// the next; S_FALSE ends the extraction.
HRESULT ExtractCallback::GetStream(std::uint32_t index, ISequentialOutStream **stream,
                                   std::int32_t askExtractMode) noexcept
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    // Nothing of the previous item may survive, or an early return below would let
    // SetOperationResult act on the wrong file.
    outStream.reset();
    linkStream.reset();
    extractMode = askExtractMode;
    itemCreatedFile = false;
    itemRemote = false;
    targetPath.clear();
    if (!archive)
        return E_FAIL;
    if (stopped || (owner && owner->isCancelled()))
        return S_FALSE;
    if (askExtractMode == askExtractModeTest) {
        // Tested, or asked so by the library when it cannot extract (a wrong password): the
        // result still names the item.
        if (!readItemProperties(index))
            itemPath.clear();
        return S_OK;
    }
    if (askExtractMode != askExtractModeExtract)
        return S_OK;
    if (!readItemProperties(index))
        return S_FALSE;
    // Elevation starts switched off again for this item. If it was chosen for everything, the
    // loops that create folders and files turn it on after a first failed attempt.
    setElevatedMode(false);
    resetItemDecisions();

    targetPath = destinationPath(itemPath);
    if (targetPath.isEmpty()) {
        // A name that would leave the destination is never written.
        reportError(ArchiveErrorUnpackerInternal, {itemPath});
        // The job is marked as failed, but S_OK lets the remaining items be extracted.
        if (owner)
            owner->markJobFailed();
        return S_OK;
    }
    // "." or the de-duplicated root: the destination itself, which stays as it is.
    if (QDir::cleanPath(targetPath) == QDir::cleanPath(destination)) {
        targetPath.clear();
        // A folder entry may stand for the destination itself; a file cannot, so that is reported
        // as an error.
        if (!isDir) {
            reportError(ArchiveErrorUnpackerInternal, {itemPath});
            if (owner)
                owner->markJobFailed();
        }
        return S_OK;
    }

    if (isDir) {
        // Read before createDirectory, after which the folder exists in any case.
        const bool existed = isRealFolder(targetPath);
        const int made = createDirectory(targetPath);
        if (made != ConflictProceed) {
            targetPath.clear();
            return made == 0 ? S_OK : S_FALSE;
        }
        // A folder that was there before the extraction keeps its own mode and times. One made
        // earlier as the parent of a file still qualifies: a/b.txt creates a, and the entry for a
        // that follows supplies its attributes.
        if (!existed || createdFolders.contains(QDir::cleanPath(targetPath))) {
            // Applied only at the end, because writing files into the folder would change its time
            // again, and a read-only mode would block them.
            DeferredFolder folder;
            folder.path = QDir::cleanPath(targetPath);
            folder.attributes = attributes;
            folder.attributesKnown = attributesKnown;
            folder.creationTime = creationTime;
            folder.accessTime = accessTime;
            folder.modificationTime = modificationTime;
            createdFolders.insert(folder.path);
            deferredFolders.append(folder);
        }
        targetPath.clear();
        return S_OK;
    }

    const QString parent = QFileInfo(targetPath).path();
    // Items of one folder usually follow each other: its existence is known already.
    if (parent != knownParent) {
        const int parentMade = createDirectory(parent);
        if (parentMade != ConflictProceed) {
            targetPath.clear();
            return parentMade == 0 ? S_OK : S_FALSE;
        }
        // Set only after success, so the next item in a folder that could not be made tries again.
        knownParent = parent;
    }
    return isLink ? openLinkTarget(stream) : openTarget(stream);
}

// Decides what happens to an entry already at the target path. True means go on; false means that
// answer holds what GetStream must return. exists tells whether anything was there at first.
bool ExtractCallback::settleTarget(HRESULT &answer, bool &exists)
{
    struct stat info;
    exists = lstatPath(targetPath, info);
    // Nobody can answer a question here, so an existing target stops the job unless a choice for
    // all items, or the fact that this job wrote the file itself, already settles it.
    if (exists && !questionsAllowed() && !isReplaceAllChosen() && !isRenameAllChosen() &&
        !isSkipAllChosen() && !(owner && owner->isWrittenFile(targetPath))) {
        stop();
        answer = S_FALSE;
        return false;
    }
    // The local time costs microseconds: only a target that exists needs it, for the question.
    QDateTime modificationDateTime;
    if (exists && modificationTime.vt == VT_FILETIME)
        modificationDateTime = fileTimeToDateTime(propvalue::fileTimeOf(modificationTime));
    const int settled =
        (owner && exists) ? owner->settleExistingTarget(targetPath, modificationDateTime) : ConflictProceed;
    if (settled == E_ABORT) {
        targetPath.clear();
        stop();
        answer = S_FALSE;
        return false;
    }
    // Skipping is no failure: the null stream makes the library pass over this item only.
    if (settled == ConflictSkip) {
        targetPath.clear();
        answer = S_OK;
        return false;
    }
    return true;
}

// Creates nothing on disk. The library writes the link's target text into memory,
// SetOperationResult queues it, and createLinks makes the link.
HRESULT ExtractCallback::openLinkTarget(ISequentialOutStream **stream)
{
    HRESULT answer = S_OK;
    bool exists = false;
    if (!settleTarget(answer, exists))
        return answer;
    // One byte beyond the longest target shows a text that is too long.
    linkStream = ComRef<ByteStream>::shared(new (std::nothrow)
                                                ByteStream(QByteArray(), PendingLinks::maxTargetSize + 1));
    if (!linkStream)
        return E_OUTOFMEMORY;
    // The library releases the stream when it is done, so it needs a reference besides the one in
    // linkStream, which SetOperationResult reads later.
    linkStream->AddRef();
    *stream = static_cast<ISequentialOutStream *>(linkStream.get());
    return S_OK;
}

// Creates the file and hands its stream to the library. Each turn of the loop is one attempt; a
// failed one ends in a skip, a stop or another try, perhaps with elevation.
HRESULT ExtractCallback::openTarget(ISequentialOutStream **stream)
{
    HRESULT answer = S_OK;
    // Something stood there before its conflict was settled: look again before the creation.
    bool mayExist = false;
    if (!settleTarget(answer, mayExist))
        return answer;

    struct stat info;
    for (;;) {
        // Asked anew on each turn, since an answer below may have switched elevation on.
        itemRemote = isElevatedOperation();
        // Whatever file or link stands there goes; a folder is never removed for a file.
        if (mayExist && lstatPath(targetPath, info) && !S_ISDIR(info.st_mode)) {
            // Removing the name, instead of overwriting the file, keeps the new data out of a
            // link's target and out of other hard links to the old file.
            if (itemRemote)
                elevatedRemovePath(targetPath, false);
            else
                ::unlink(QFile::encodeName(targetPath).constData());
        }
        pendingStream = ComRef<OutStream>::shared(new (std::nothrow) OutStream(owner, targetPath, false, -1));
        if (!pendingStream)
            return E_OUTOFMEMORY;
        // Locally the exclusive creation is the access test.
        const bool opened = itemRemote ? (pendingStream->canFileBeOpened() && elevatedCreateFile(targetPath))
                                       : pendingStream->createExclusive();
        if (opened)
            break;
        pendingStream.reset();
        // The creation may have failed because something appeared at the path in the meantime, so
        // the next turn looks there and removes it.
        mayExist = true;
        if (isSkipAllChosen()) {
            targetPath.clear();
            return S_OK;
        }
        if (isElevationChosenForAll() && !isElevatedMode()) {
            setElevatedMode(true);
            continue;
        }
        if (!questionsAllowed() || !owner) {
            targetPath.clear();
            stop();
            return E_ABORT;
        }
        owner->notifyCannotAccessFile(targetPath);
        if (ConflictChoices::cancel.chosen) {
            targetPath.clear();
            stop();
            return E_ABORT;
        }
        if (ConflictChoices::skip.chosen) {
            targetPath.clear();
            return S_OK;
        }
        if (ConflictChoices::asAdministrator.chosen)
            setElevatedMode(true);
    }

    // Set only once the file has been created, so that removeItemFile cannot delete a file which
    // this item did not make.
    itemCreatedFile = true;
    // Lets a later item with the same path recognise the file as the job's own work.
    if (owner)
        owner->rememberWrittenFile(targetPath);
    outStream = pendingStream;
    pendingStream.reset();
    // One reference stays in outStream for closing the file later; this one belongs to the
    // library.
    outStream->AddRef();
    *stream = outStream.get();
    return S_OK;
}

// Ends the run for good: from here on GetStream answers S_FALSE, and SetOperationResult ignores
// whatever is still reported.
void ExtractCallback::stop()
{
    stopped = true;
    if (owner)
        owner->markJobFailed();
}

void ExtractCallback::removeItemFile()
{
    if (!itemCreatedFile || targetPath.isEmpty())
        return;
    // Uses the same route as the creation, since a file made with elevation may not be removable
    // without it.
    if (itemRemote)
        elevatedRemovePath(targetPath, false);
    else
        ::unlink(QFile::encodeName(targetPath).constData());
    itemCreatedFile = false;
}

// Completes the item that GetStream began: it closes the stream, then keeps, queues or removes the
// result. S_FALSE is returned only for a suspected wrong password; other failures are reported and
// the run goes on.
HRESULT ExtractCallback::SetOperationResult(std::int32_t result) noexcept
{
    bool closed = true;
    bool attributesApplied = false;
    if (outStream) {
        // Tried on the open stream first; when that does not succeed, a local file gets its
        // attributes by path further down.
        if (result == operationResultOk && attributesKnown && itemCreatedFile)
            attributesApplied = outStream->applyAttributes(attributes);
        // Closed here, checked, so that the times set below are the last change to the file.
        closed = outStream->closeFile(true);
        outStream.reset();
    }
    // This copy keeps the link text alive after the member is cleared for the next item.
    const ComRef<ByteStream> linkText = linkStream;
    linkStream.reset();
    // Unselected items of a solid block, items whose target was left alone, and what the library
    // hands over after a stop have nothing of ours at stake.
    const bool counts = !stopped && (extractMode == askExtractModeTest ||
                                     (extractMode == askExtractModeExtract && (itemCreatedFile || linkText)));
    if (!counts) {
        targetPath.clear();
        return S_OK;
    }
    HRESULT answer = S_OK;
    // A file that could not be closed properly counts as failed even if the library reports
    // success, since its last data may be missing.
    if (result != operationResultOk || !closed) {
        removeItemFile();
        // A wrong key usually shows as damaged data or a bad checksum, so these results point to
        // the password, but only if one is in use. Without one they are ordinary errors.
        const bool passwordFault = result == operationResultDataError || result == operationResultCrcError ||
                                   result == operationResultWrongPassword;
        if (passwordFault && (wrongPasswordSeen || (owner && owner->hasPassword()))) {
            // The job asks for the password again; the rest of this run fails for the same reason.
            if (!wrongPasswordSeen && owner)
                owner->setWrongPassword(true);
            // Stays set, so that a later item that unpacks well, such as an unencrypted one, does
            // not take the verdict back.
            wrongPasswordSeen = true;
            answer = S_FALSE;
        } else {
            reportError(ArchiveErrorUnpackerInternal, {itemPath});
            if (owner)
                owner->markJobFailed();
        }
    } else if (linkText) {
        // Text that ran past the buffer's limit is cut off and would name another target, so it is
        // refused before it reaches pendingLinks.
        if (linkText->overflowed() ||
            !pendingLinks.add(targetPath, linkText->bytes(), itemPath, accessTime, modificationTime)) {
            reportError(ArchiveErrorCannotCreateFile, {itemPath});
            if (owner)
                owner->markJobFailed();
        }
        if (owner && !wrongPasswordSeen)
            owner->setWrongPassword(false);
    } else if (itemCreatedFile) {
        // These calls work by path with the program's own rights, so they are left out for a file
        // created with elevation.
        if (!itemRemote) {
            if (attributesKnown && !attributesApplied)
                setFileAttributes(targetPath, attributes);
            setFileTimes(targetPath, creationTime, accessTime, modificationTime);
        }
        if (owner && !wrongPasswordSeen)
            owner->setWrongPassword(false);
    }
    targetPath.clear();
    itemCreatedFile = false;
    return answer;
}

HRESULT ExtractCallback::CryptoGetTextPassword(BSTR *password) noexcept
{
    if (!password)
        return E_POINTER;
    *password = nullptr;
    if (!owner || !questionsAllowed())
        return S_FALSE;
    const HRESULT answer = owner->cryptoGetTextPassword(password);
    if (answer == S_FALSE && pendingStream)
        pendingStream->closeFile(false);
    return answer;
}

// Cleans up after an extraction that broke off inside an item. SetOperationResult clears
// outStream, so a stream still held here belongs to a file that was never completed; it is closed
// and the file removed.
void ExtractCallback::discardUnfinishedItem()
{
    linkStream.reset();
    if (!outStream)
        return;
    outStream->closeFile(true);
    outStream.reset();
    removeItemFile();
    targetPath.clear();
}

// Makes the queued links and records each one as written by the job. A refused link is reported
// and fails the job, but does not undo the others.
void ExtractCallback::createLinks()
{
    QStringList made;
    const QStringList refused = pendingLinks.create(&made);
    for (const QString &path : qAsConst(made)) {
        if (owner)
            owner->rememberWrittenFile(path);
    }
    for (const QString &item : refused) {
        reportError(ArchiveErrorCannotCreateFile, {item});
        if (owner)
            owner->markJobFailed();
    }
}

// Must run after all files and links are in place, as each new entry changes its folder's
// modification time.
void ExtractCallback::applyFolderAttributes()
{
    QList<DeferredFolder> folders = deferredFolders;
    // Deepest folders first: /out/a/b has three slashes and comes before /out/a with two, so a
    // parent that loses its access rights cannot block its children. Equal depths keep the
    // archive's order, so the last of several entries for one folder wins.
    std::stable_sort(folders.begin(), folders.end(), [](const DeferredFolder &a, const DeferredFolder &b) {
        return a.path.count(QLatin1Char('/')) > b.path.count(QLatin1Char('/'));
    });
    for (const DeferredFolder &folder : folders) {
        if (!createdFolders.contains(folder.path))
            continue;
        if (folder.attributesKnown)
            setFileAttributes(folder.path, folder.attributes);
        setFileTimes(folder.path, folder.creationTime, folder.accessTime, folder.modificationTime);
    }
    // Makes a second call do nothing.
    deferredFolders.clear();
}

// Starts the extraction or test of the given items; an empty list means the whole archive. An
// index out of range rejects the call before anything is extracted.
HRESULT extractItems(IInArchive *archive, const QList<int> &indexes, bool testMode,
                     IArchiveExtractCallback *callback)
{
    if (!archive)
        return E_INVALIDARG;
    std::uint32_t count = 0;
    if (archive->GetNumberOfItems(&count) != S_OK)
        return E_FAIL;
    const std::int32_t mode = testMode ? 1 : 0;
    if (indexes.isEmpty())
        return archive->Extract(nullptr, 0xFFFFFFFFu, mode, callback);
    std::vector<std::uint32_t> sorted;
    sorted.reserve(size_t(indexes.size()));
    for (int index : indexes) {
        // The sign is tested before the cast, which would turn -1 into 4294967295.
        if (index < 0 || std::uint32_t(index) >= count)
            return E_INVALIDARG;
        sorted.push_back(std::uint32_t(index));
    }
    // The library expects ascending indexes, and a repeated one would ask for the same item twice:
    // 5, 2, 5 becomes 2, 5.
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return archive->Extract(sorted.data(), std::uint32_t(sorted.size()), mode, callback);
}
