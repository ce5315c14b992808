// Compression and update through the codec library.

#include "filearchive.h"

#include "appstate.h"
#include "archiveformats.h"
#include "archivepaths.h"
#include "archiveupdatecallback.h"
#include "codeclibrary.h"
#include "conflictchoices.h"
#include "fileclient.h"
#include "networkpaths.h"
#include "outstream.h"
#include "pathutils.h"
#include "propvariant.h"
#include "settings.h"
#include "updatelist.h"

#include <QDirIterator>
#include <QSet>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// The ids are those of CompressParams::formatIndex. compress() sends these three to
// compressTarCompound(), which makes two archives in turn; an id added here needs its own case in
// streamFormatOf(), whose default answers 2.
bool isCompoundFormat(int formatId)
{
    return formatId == 8 || formatId == 9 || formatId == 10;
}

// The stream format of a compound: tar.xz is xz, tar.bz2 bzip2, tar.gz gzip.
int streamFormatOf(int compoundId)
{
    switch (compoundId) {
    case 8:
        return 5;
    case 9:
        return 1;
    default:
        return 2;
    }
}

// stat() follows links, so a link to a regular file or folder passes and a link to a pipe does
// not. Only a path that exists and is of another kind gives false.
bool isFileOrFolder(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return true; // missing sources are the walk's business
    return S_ISREG(info.st_mode) || S_ISDIR(info.st_mode);
}

// Decides in updateWith7Zip() between an update and a new archive. An existing file of 0 bytes
// gives false, so it is treated like a missing one instead of being opened as an archive.
bool existsNonEmptyFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

void removeFiles(const QStringList &files)
{
    for (const QString &file : files)
        ::unlink(QFile::encodeName(file).constData());
}

} // namespace

void FileArchive::compress(CompressParams job)
{
    // An empty item list later tells updateWith7Zip() that no existing archive was listed, so
    // entries left from an earlier listing must go first.
    items.clear();
    job.toNativeSeparators();
    archivePath = job.archivePath;
    password = job.password;
    passwordFromCacheFor.clear();
    if (!validateCompressParams(job)) {
        markJobFailed();
        return;
    }
    for (QString &source : job.sources)
        source = QFileInfo(source).filePath();
    // The archive must not be one of its own sources. Both sides went through
    // QFileInfo::filePath() so that the comparison sees the same spelling.
    const QString archiveFile = QFileInfo(job.archivePath).filePath();
    for (const QString &source : qAsConst(job.sources)) {
        if (source == archiveFile) {
            reportError(13, {source});
            markJobFailed();
            return;
        }
    }
    if (!collectSourceFiles(job)) {
        markJobFailed();
        return;
    }
    if (job.formatIndex == qzFormatId) {
        // The program's own format has a writer of its own; the codec library would write zip.
        compressOwnFormat(job);
        return;
    }
    if (isCompoundFormat(job.formatIndex)) {
        compressTarCompound(job);
        return;
    }
    // updateWith7Zip() may leave archivePath at a temporary name and does not itself mark every
    // failure. commitTempArchive() therefore runs after a failed write too: it cleans up and marks
    // the job failed.
    const bool written = updateWith7Zip(job);
    commitTempArchive(job, written);
}

bool FileArchive::validateCompressParams(CompressParams &job)
{
    if (archivePath.isEmpty()) {
        reportError(2, {});
        return false;
    }
    // A volume size of 0 or below means one archive file; nothing may divide by it.
    if (job.volumeSize <= 0)
        job.volumeSize = -1;
    const QFileInfo archive(archivePath);
    // The server is connected before the folder test below, which would otherwise see a share that
    // is not connected yet as a missing folder.
    if (!archive.exists() && isUncPath(archivePath))
        connectNetworkServer(archivePath);
    const QString folder = archive.path();
    // mkdir() creates one level only: for /a/b/x.7z the folder b is made when /a exists; when /a
    // is missing too, the job ends with error 3.
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder)) {
        reportError(3, {});
        return false;
    }
    // A source folder that holds the archive would make the walk pick up the archive being
    // written.
    for (const QString &source : qAsConst(job.sources)) {
        if (QFileInfo(source).isDir() && isAncestorDirectory(source, archivePath)) {
            reportError(15, {});
            return false;
        }
    }
    return true;
}

// Filters job.sources and then expands it in place: the contents of each folder are appended
// behind the sources themselves. False means that the user gave up or cancelled, not that a source
// was left out.
bool FileArchive::collectSourceFiles(CompressParams &job)
{
    const bool hiddenToo = readBoolSetting(QStringLiteral("ArchiveHiddenItems"));
    QStringList kept;
    for (const QString &source : qAsConst(job.sources)) {
        // The setting also covers sources named directly, not just what the walk finds inside
        // folders.
        if (!hiddenToo && QFileInfo(source).isHidden())
            continue;
        // A pipe, socket or device is left out: reading it could block the job for good.
        if (!isFileOrFolder(source)) {
            reportError(9, {source});
            // The remaining sources are still archived, but the job counts as failed because its
            // result is incomplete.
            markJobFailed();
            continue;
        }
        kept.append(source);
    }
    job.sources = kept;
    QDir::Filters filters = QDir::Dirs | QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot;
    applyHiddenItemsFilter(filters, hiddenToo);
    // Folders are always listed, so that empty folders reach the archive; System never is, so no
    // pipe or device inside a folder is listed.
    filters |= QDir::Dirs;
    filters &= ~QDir::System;
    // The count is taken before the walk appends to the same list. Each walk already descends into
    // subfolders, so visiting the appended folders again would list their contents twice. The
    // source is copied for the same reason: a reference into the growing list could dangle.
    const int n = job.sources.size();
    for (int i = 0; i < n; ++i) {
        const QString source = job.sources.at(i);
        if (!collectFolder(source, filters, job.sources))
            return false;
    }
    return true;
}

// Appends everything below the folder to the list, but not the folder itself. A path that is no
// folder adds nothing and succeeds, so the caller can pass files as well.
bool FileArchive::collectFolder(const QString &folder, QDir::Filters filters, QStringList &list)
{
    if (!QFileInfo(folder).isDir())
        return true;
    // Asks again until the folder is readable or an answer ends the loop; an answer that is
    // neither administrator, skip nor cancel just tests the folder once more.
    while (!isReadablePath(folder) && !isUncPath(folder)) {
        notifyCannotAccessFile(folder);
        if (ConflictChoices::asAdministrator.chosen) {
            // Elevated mode lasts for this listing only. The inner block destroys the client
            // before the mode is switched off, and the recorded paths let later steps know which
            // entries need the administrator program.
            setElevatedMode(true);
            {
                FileClient client;
                const QStringList listed = client.getNestedFiles(folder, filters);
                // The protocol gives names only: a second listing of the folders alone tells
                // which entries have no data, since this job cannot stat them itself.
                const QStringList folderList = client.getNestedFiles(folder, filters & ~QDir::Files);
                const QSet<QString> folders(folderList.cbegin(), folderList.cend());
                addElevatedPath(folder, true);
                for (const QString &path : listed) {
                    // The client lists the folder itself first; it is a source already.
                    if (path == folder)
                        continue;
                    list.append(path);
                    addElevatedPath(path, folders.contains(path));
                }
            }
            setElevatedMode(false);
            return true;
        }
        // Skip ends the whole collection just as cancel does: false goes up through
        // collectSourceFiles() and compress() marks the job failed.
        if (ConflictChoices::skip.chosen || ConflictChoices::cancel.chosen)
            return false;
    }
    QDirIterator walk(folder, filters, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        list.append(walk.next());
        // Progress, pause and cancel are handled once per 300 list entries. The size includes what
        // was there before the walk: with 10 sources in the list, the first stop comes after 290
        // found entries.
        if (list.size() % 300 != 0)
            continue;
        notifyFolderWalkHook(list.last());
        if (!progressInfo)
            continue;
        progressInfo->operation = ArchiveOperationScanning;
        progressInfo->setCurrentFile(list.last());
        if (progressInfo->cancel || !waitWhilePaused())
            return false;
    }
    return true;
}

// Fills job.files, the output object and the item count for an archive without old entries; the
// callback gets an empty list and no handler. archivePath must already hold the name to write,
// which may be a temporary one.
bool FileArchive::prepareNewArchive(CompressParams &job, ComRef<IOutArchive> &outArchive, int &count,
                                    ArchiveUpdateCallback *callback)
{
    job.files.append(job.sources);
    if (job.files.isEmpty()) {
        reportError(1, {});
        return false;
    }
    // With volumes, x.7z is written as x.7z.001 and onwards, so a test of the plain name would not
    // notice an existing row.
    const QString firstVolume = archivePath + QStringLiteral(".001");
    if (job.volumeSize > 0 && QFileInfo(firstVolume).exists()) {
        reportError(14, {firstVolume});
        return false;
    }
    if (job.formatIndex < 0 || job.formatIndex >= int(archiveFormats.size()) ||
        createOutArchive(archiveFormats.at(size_t(job.formatIndex)).classId, outArchive) != 0) {
        reportError(5, {});
        return false;
    }
    count = job.files.size();
    callback->init(job, {}, nullptr, this);
    return true;
}

// The order matters: openWith7Zip() fills the item list, buildUpdateList() edits it and moves
// archivePath to the temporary name, and only then does the callback receive the list together
// with the handler that its entries index into.
bool FileArchive::prepareExistingArchive(ArchiveUpdateCallback *callback, CompressParams &job,
                                         ComRef<IOutArchive> &outArchive, int &count)
{
    if (isVolumeSuffix(job.archivePath)) {
        reportError(14, {job.archivePath});
        return false;
    }
    ComRef<IInArchive> handler = openWith7Zip(archivePath);
    if (!handler)
        return false;
    if (!buildUpdateList(job, count))
        return false;
    callback->init(job, items, handler.get(), this);
    // The output side is asked from the opened handler, not created anew, so that it can copy the
    // entries that stay. It holds a reference of its own, which keeps the object alive after the
    // local handler is gone.
    if (handler->QueryInterface(IID_IOutArchive, outArchive.putVoid()) != S_OK || !outArchive) {
        reportError(4, {});
        return false;
    }
    return true;
}

// Prepares one of three writes: a new archive, a one-stream archive written anew beside the old
// one, or an update of the listed entries. All share the steps after that: open the output, set
// the properties, write, close. On return archivePath names what was written, which can differ
// from job.archivePath.
bool FileArchive::updateWith7Zip(CompressParams &job)
{
    archivePath = job.archivePath;
    ComRef<ArchiveUpdateCallback> callback = ComRef<ArchiveUpdateCallback>::shared(new ArchiveUpdateCallback);
    ComRef<IOutArchive> outArchive;
    int count = 0;
    bool prepared = false;
    const QString target = archiveFileTarget(job.archivePath);
    if (existsNonEmptyFile(target)) {
        ArchiveFormat existing;
        // Without new sources, as when entries are only deleted or renamed, there is no stream to
        // write, so the job takes the road of an ordinary update.
        const bool singleStream = detectArchiveFormat(target, existing) && existing.singleFile &&
                                  !job.sources.isEmpty();
        if (singleStream) {
            // A one-stream archive cannot take a second item: the new stream is written whole under
            // the temporary name, and the commit puts it in the old one's place.
            if (job.volumeSize > 0) {
                reportError(14, {job.archivePath});
                return false;
            }
            archivePath = uniqueFileName(target, QStringLiteral("_tmp%1"), false);
            prepared = prepareNewArchive(job, outArchive, count, callback.get());
        } else {
            prepared = prepareExistingArchive(callback.get(), job, outArchive, count);
        }
    } else {
        prepared = prepareNewArchive(job, outArchive, count, callback.get());
    }
    if (!prepared)
        return false;
    // Tested before the output stream exists, so nothing needs removing: two sources for a
    // one-stream format give count 2 and end here.
    if (job.formatIndex >= 0 && job.formatIndex < int(archiveFormats.size()) &&
        archiveFormats.at(size_t(job.formatIndex)).singleFile && items.isEmpty() && count != 1) {
        // One stream holds one file: a second source would be refused half-way.
        reportError(12, {});
        return false;
    }

    ComRef<OutStream> stream =
        ComRef<OutStream>::shared(new OutStream(this, archivePath, job.volumeSize > 0, job.volumeSize));
    bool givenUp = false;
    while (!stream->canFileBeOpened()) {
        if (isSkipAllChosen()) {
            givenUp = true;
            break;
        }
        // The mode is switched on at most once here. Without the second test, a file that stays
        // closed even in elevated mode would keep the loop running without a question.
        if (isElevationChosenForAll() && !isElevatedMode()) {
            setElevatedMode(true);
            continue;
        }
        notifyCannotAccessFile(archivePath);
        if (ConflictChoices::cancel.chosen || ConflictChoices::skip.chosen) {
            givenUp = true;
            break;
        }
        if (ConflictChoices::asAdministrator.chosen)
            setElevatedMode(true);
    }
    resetSkipDecision();
    if (givenUp) {
        reportError(6, {archivePath});
        return false;
    }
    if (!setCompressionProperties(outArchive.get(), job))
        return false;

    HRESULT result = outArchive->UpdateItems(stream.get(), std::uint32_t(count), callback.get());
    // The stream is closed after a failed write too, before its files are removed. A close that
    // fails turns success into E_FAIL, because the last data may not have reached the file.
    const bool closed = stream->closeFile(true);
    if (result == S_OK && !closed)
        result = E_FAIL;
    if (result != S_OK) {
        removeFiles(stream->writtenFiles());
        // A cancelled job ends silently. The two codes singled out below mean that the library
        // refused the request itself, so they get another text than a write error.
        if (!isCancelled() && result != E_ABORT) {
            if (result == E_NOTIMPL || result == E_INVALIDARG)
                reportError(12, {});
            else
                reportError(6, {archivePath});
        }
        return false;
    }
    return true;
}

bool FileArchive::setCompressionProperties(IOutArchive *outArchive, const CompressParams &job)
{
    ComRef<ISetProperties> setter;
    if (!outArchive || outArchive->QueryInterface(IID_ISetProperties, setter.putVoid()) != S_OK || !setter) {
        reportError(4, {});
        return false;
    }
    // Level 0 packs nothing, so it goes with an empty method name, as does an index outside the
    // table.
    const QString method = job.level == 0 || job.methodIndex < 0 || job.methodIndex >= int(compressionMethodNames.size())
                               ? QString()
                               : compressionMethodNames.at(size_t(job.methodIndex));
    // The three arrays run in parallel by index. The raw values are plain copies that share the
    // string owned by values[1], and the pointers lead into names, so both must live until
    // SetProperties() returns.
    const std::wstring names[] = {L"x", L"m", L"mt"};
    PropVariant values[3];
    // The lower bounds keep a negative number from wrapping: a level of -1 would become 4294967295
    // in the cast.
    values[0].setUInt32(std::uint32_t(qMax(0, job.level)));
    values[1].setString(method);
    values[2].setUInt32(std::uint32_t(qMax(1, QThread::idealThreadCount())));
    const wchar_t *namePointers[] = {names[0].c_str(), names[1].c_str(), names[2].c_str()};
    const PROPVARIANT raw[] = {values[0].value(), values[1].value(), values[2].value()};
    // The answer is not used: tar and wim refuse any method, xz refuses LZMA yet writes LZMA2.
    setter->SetProperties(namePointers, raw, 3);
    if (job.largePages)
        enableLargePages();
    return true;
}

// Works in two passes of updateWith7Zip(): all sources go into a temporary tar, then that tar is
// the single source of the stream archive. The settings for entry names go to the tar, which holds
// the entries; level, method and volume size stay with the outer pass.
void FileArchive::compressTarCompound(CompressParams &job)
{
    CompressParams tar;
    tar.formatIndex = 3;
    tar.level = 0;
    tar.methodIndex = 0;
    tar.updateMode = 0;
    tar.largePages = false;
    tar.volumeSize = -1;
    tar.baseFolder = job.baseFolder;
    tar.sources = job.sources;
    tar.addIntoFolder = job.addIntoFolder;
    tar.archiveFolder = job.archiveFolder;
    tar.stripPrefix = job.stripPrefix;
    // Always a file of its own: a file of that name is never extended or removed.
    const QString beside = pathWithoutExtension(archiveFileTarget(job.archivePath), true);
    tar.archivePath = uniqueFileName(beside, QStringLiteral("_tmp%1"), true);
    if (!updateWith7Zip(tar)) {
        // The failed pass left archivePath at the temporary tar; it goes back to the archive the
        // job is about.
        archivePath = job.archivePath;
        markJobFailed();
        return;
    }
    // The job is rewritten for the second pass. With 40 sources the tar holds 40 entries, but this
    // pass must count 1: an entry left in job.files would add to it and the one-stream test would
    // refuse the job.
    job.sources = QStringList{tar.archivePath};
    job.files.clear();
    job.baseFolder = QFileInfo(tar.archivePath).path();
    job.addIntoFolder = false;
    items.clear();
    job.formatIndex = streamFormatOf(job.formatIndex);
    const bool written = updateWith7Zip(job);
    commitTempArchive(job, written);
    ::unlink(QFile::encodeName(tar.archivePath).constData());
}
