/*
 * Lists, extracts and writes archives through the codec library's handler objects. Listing,
 * extraction and the update of an existing archive share openWith7Zip, which finds the format,
 * opens the file and fills worker.items. The worker carries the state between steps: path, format,
 * password, items and result. Two flags, browsing and pathsOnly, are raised around an opening to
 * change what readItems keeps. Compression first writes the archive and then passes the outcome to
 * the worker's commit.
 */
#include "codecroad.h"

#include "appstate.h"
#include "archiveformats.h"
#include "archivepaths.h"
#include "archiveupdatecallback.h"
#include "busystate.h"
#include "carchiveopencallback.h"
#include "codeclibrary.h"
#include "conflictchoices.h"
#include "extractcallback.h"
#include "filearchive.h"
#include "fileclosequeue.h"
#include "filetimes.h"
#include "instream.h"
#include "outstream.h"
#include "passwordcache.h"
#include "propvariant.h"
#include "updatelist.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// How far into a file the library looks for an archive's start.
constexpr std::uint64_t maxCheckStartPosition = 0x800000;

// False without an application object, so code run before or after its lifetime counts as outside
// the GUI thread.
bool inGuiThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// The format of an archive; a row of volumes without a signature of its own (a tar split into
// x.tar.001, ...) takes the format whose extension is the suffix before the volume number.
bool detectCodecFormat(const QString &path, ArchiveFormat &format)
{
    // The file's own detection comes first; the name decides only when that finds nothing.
    if (detectArchiveFormat(path, format))
        return true;
    if (!isVolumeSuffix(path))
        return false;
    const QString suffix = fileSuffix(pathWithoutExtension(path, true)).toLower();
    for (const ArchiveFormat &row : archiveFormats) {
        if (row.id != qzFormatId && !row.extension.isEmpty() && row.extension.toLower() == suffix) {
            format = row;
            return true;
        }
    }
    return false;
}

// The name of a stream stored without one: the archive's file name without a volume number and then
// without the format's extension (x.tar.xz.001 gives x.tar, data.xz gives data).
QString namelessStreamName(const QString &archivePath)
{
    QString name = QFileInfo(archivePath).fileName();
    // The volume number goes first, or "001" would stand where the format's extension is looked
    // for.
    if (isVolumeSuffix(name))
        name = pathWithoutExtension(name, true);
    return removeArchiveExtension(name);
}

// The archive file itself, or one of its volumes.
bool isPartOfArchive(const QString &path, const QString &archivePath)
{
    const QString target = QFileInfo(path).absoluteFilePath();
    const QString archive = QFileInfo(archivePath).absoluteFilePath();
    if (target == archive)
        return true;
    // Two different paths can belong together only when both end in a volume number: "x.7z.002" is
    // part of "x.7z.001", but plain "x.7z" is not.
    if (!isVolumeSuffix(archive) || !isVolumeSuffix(target))
        return false;
    return pathWithoutExtension(target, true) == pathWithoutExtension(archive, true);
}

// Marks the program busy for the length of a scope, in the GUI thread only. The state is
// remembered in busy, so the destructor ends exactly what the constructor began, even if the
// conditions have changed meanwhile.
class BusyScope
{
public:
    BusyScope()
    {
        BusyState *state = BusyState::installed();
        if (state && inGuiThread() && state->exists()) {
            busy = state;
            busy->beginBusy();
        }
    }
    ~BusyScope()
    {
        if (busy)
            busy->endBusy();
    }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    BusyState *busy = nullptr;
};

// An empty file counts as no archive, so compressing to its name makes a new one instead of trying
// to open it.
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

bool CodecRoad::list(const QString &path)
{
    // Makes readItems leave out items without a name; extraction and updates run with the flag
    // down and keep them.
    browsing = true;
    ComRef<IInArchive> handler;
    for (;;) {
        handler = openWith7Zip(path);
        // Another round is made only while the worker asks for one with a new password. Any other
        // failure ends the loop with no handler.
        if (handler || !worker.retryWithNewPassword)
            break;
    }
    browsing = false;
    if (!handler)
        return false;
    // The listing is already in worker.items, so the handler can be closed before returning.
    handler->Close();
    handler.reset();
    // Reached only after a successful opening, so a password that failed is not stored here.
    setPasswordInTheCache(path, worker.password);
    return true;
}

// Returns an open handler, which the caller must close, or null. A failure is reported to the
// worker unless the user cancelled the password prompt. The old items are cleared first, so a
// failed opening leaves an empty list.
ComRef<IInArchive> CodecRoad::openWith7Zip(const QString &path)
{
    worker.beginPasswordAttempt();
    worker.items.clear();
    worker.archivePath = path;
    // The program's own format never goes to the codec library, which would take it for zip.
    if (FileArchive::isQzArchivePath(path) || !QFileInfo(path).isFile() ||
        !detectCodecFormat(path, worker.format)) {
        worker.reportError(ArchiveErrorFormatNotSupported, {});
        return {};
    }
    ComRef<InStream> stream = ComRef<InStream>::shared(new InStream(&worker, path, true));
    if (!stream->canFileBeOpened()) {
        worker.reportError(ArchiveErrorFormatNotSupported, {});
        return {};
    }
    ComRef<CArchiveOpenCallback> callback =
        ComRef<CArchiveOpenCallback>::shared(new CArchiveOpenCallback(&worker, path));
    ComRef<IInArchive> handler;
    if (createInArchive(worker.format.classId, handler) != 0) {
        worker.reportError(ArchiveErrorCannotCreateArchivingObject, {});
        return {};
    }
    // The search for the archive's start is limited to 0x800000 bytes, which is 8 MiB.
    const HRESULT opened = handler->Open(stream.get(), &maxCheckStartPosition, callback.get());
    // S_FALSE also means "not opened": compare with S_OK, not SUCCEEDED().
    if (opened == S_OK) {
        BusyScope busy;
        readItems(handler.get());
        return handler;
    }
    handler->Close();
    if (worker.promptCancelled)
        return {};
    // The result of Open does not tell a bad password from a damaged file. When a password was in
    // use it is taken as the cause; otherwise the format is.
    if (!worker.password.isEmpty()) {
        worker.setWrongPassword(true);
        return {};
    }
    worker.reportError(ArchiveErrorFormatNotSupported, {});
    return {};
}

// Appends the handler's items to worker.items. While browsing, nameless items are skipped, so a
// place in the list can differ from item.index, and calls to the handler need the index.
void CodecRoad::readItems(IInArchive *handler)
{
    std::uint32_t count = 0;
    if (!handler || handler->GetNumberOfItems(&count) != S_OK)
        return;
    QList<ArchiveItemInfo> &items = worker.items;
    items.reserve(int(count));
    PropVariant value;
    for (std::uint32_t i = 0; i < count; ++i) {
        ArchiveItemInfo item;
        item.index = int(i);
        handler->GetProperty(i, kpidPath, value.place());
        if (value.type() == VT_BSTR)
            item.path = value.toString();
        else if (worker.format.singleFile && count == 1)
            item.path = namelessStreamName(worker.archivePath);
        // An entry without a name is shown by nobody, but an update must keep it.
        if (!item.path.isEmpty() || !browsing) {
            handler->GetProperty(i, kpidIsDir, value.place());
            item.isDir = value.toBool();
            if (!pathsOnly) {
                handler->GetProperty(i, kpidMTime, value.place());
                if (value.type() == VT_FILETIME)
                    item.modified = fileTimeToDateTime(value.fileTime());
                handler->GetProperty(i, kpidSize, value.place());
                // A size of another type, or none, leaves the item's default in place.
                if (value.type() == VT_UI8)
                    item.size = value.value().uhVal;
                handler->GetProperty(i, kpidAttrib, value.place());
                // An attribute value of 0x22 contains the bit 2 and hides the item; 0x20 does not.
                item.hidden = value.type() == VT_UI4 && (value.value().ulVal & 2) != 0;
            }
            items.append(item);
        }
        value.clear();
        // Runs at item 0, 10000, 20000 and so on, so a long listing lets pending events through
        // without paying for it at each item.
        if (i % 10000 == 0)
            QCoreApplication::processEvents();
    }
}

void CodecRoad::extract(const ExtractParams &job)
{
    extractWith7Zip(job);
}

bool CodecRoad::extractWith7Zip(const ExtractParams &job)
{
    // Only paths and folder flags are read for an extraction; dates, sizes and the hidden mark
    // stay at their defaults in the list.
    pathsOnly = true;
    ComRef<IInArchive> handler = openWith7Zip(job.archivePath);
    pathsOnly = false;
    if (!handler) {
        worker.lastResult = 1;
        return false;
    }
    // A copy, so the new name given below does not change worker.items.
    QList<ArchiveItemInfo> targets = worker.items;
    // A stream without a stored name would be written under the archive's own name when the
    // extension is not one of the format's (x.tgz): it takes a free name instead, as the archive
    // and its volumes are never overwritten by their own extraction.
    if (worker.format.singleFile && targets.size() == 1) {
        // With destination "/out", subfolder "s" and path "a.txt" the file checked is
        // "/out/s/a.txt"; without a subfolder it is "/out/a.txt".
        const QString destination =
            QDir(job.destination)
                .absoluteFilePath(job.subfolder.isEmpty()
                                      ? targets.first().path
                                      : job.subfolder + QLatin1Char('/') + targets.first().path);
        if (isPartOfArchive(destination, job.archivePath))
            targets.first().path =
                QFileInfo(uniqueFileName(destination, QStringLiteral("_%1"), false)).fileName();
    }
    ComRef<ExtractCallback> callback = ComRef<ExtractCallback>::shared(new ExtractCallback);
    callback->init(handler.get(), job, targets, &worker);
    if (!job.itemIndexes.isEmpty() && job.largePages)
        enableLargePages();
    worker.setExtracting(true);
    worker.lastResult = extractItems(handler.get(), job.itemIndexes, false, callback.get());
    worker.setExtracting(false);
    // The order matters: a half-written item goes first, then links are made, and folder
    // attributes come last, because creating links inside a folder changes its modification time.
    callback->discardUnfinishedItem();
    callback->createLinks();
    callback->applyFolderAttributes();
    handler->Close();
    // The callback was given a bare pointer to the handler, so it is released before the handler
    // is.
    callback.reset();
    handler.reset();
    // Written files may still be closing in the background; waiting here lets the caller find them
    // finished.
    waitForPendingCloses();
    return worker.lastResult == 0;
}

void CodecRoad::compress(CompressParams &job)
{
    const bool written = updateWith7Zip(job);
    // Called after a failure too, with written false, so the commit learns of both outcomes.
    worker.commitTempArchive(job, written);
}

bool CodecRoad::prepareNewArchive(CompressParams &job, ComRef<IOutArchive> &outArchive, int &count,
                                  ArchiveUpdateCallback *callback)
{
    // This changes the caller's job: a second call with the same job would add the sources twice.
    job.files.append(job.sources);
    if (job.files.isEmpty()) {
        worker.reportError(ArchiveErrorNoFilesToPack, {});
        return false;
    }
    const QString firstVolume = worker.archivePath + QStringLiteral(".001");
    // An existing row of volumes is not overwritten; its first volume is enough to refuse the job.
    if (job.volumeSize > 0 && QFileInfo(firstVolume).exists()) {
        worker.reportError(ArchiveErrorMultiVolumeArchive, {firstVolume});
        return false;
    }
    if (job.formatIndex < 0 || job.formatIndex >= int(archiveFormats.size()) ||
        createOutArchive(archiveFormats.at(size_t(job.formatIndex)).classId, outArchive) != 0) {
        worker.reportError(ArchiveErrorFormatNotSupported, {});
        return false;
    }
    // UpdateItems receives this number, so it is taken after the sources have joined the files.
    count = job.files.size();
    // No old items and no input handler: everything in the archive will come from the job.
    callback->init(job, {}, nullptr, &worker);
    return true;
}

bool CodecRoad::prepareExistingArchive(ArchiveUpdateCallback *callback, CompressParams &job,
                                       ComRef<IOutArchive> &outArchive, int &count)
{
    // A row of volumes cannot be updated in place and is refused before anything is opened.
    if (isVolumeSuffix(job.archivePath)) {
        worker.reportError(ArchiveErrorMultiVolumeArchive, {job.archivePath});
        return false;
    }
    ComRef<IInArchive> handler = openWith7Zip(worker.archivePath);
    if (!handler)
        return false;
    // The list of old items must be complete here, so this follows the opening that fills it.
    if (!worker.buildUpdateList(job, count))
        return false;
    callback->init(job, worker.items, handler.get(), &worker);
    // The output interface belongs to the same object that holds the old archive open. The
    // reference in outArchive keeps that object alive after the local handler goes.
    if (handler->QueryInterface(IID_IOutArchive, outArchive.putVoid()) != S_OK || !outArchive) {
        worker.reportError(ArchiveErrorCannotCreateArchivingObject, {});
        return false;
    }
    return true;
}

bool CodecRoad::updateWith7Zip(CompressParams &job)
{
    // A reference, so each new name chosen below is also the one the worker sees at commit time.
    QString &archivePath = worker.archivePath;
    archivePath = job.archivePath;
    ComRef<ArchiveUpdateCallback> callback = ComRef<ArchiveUpdateCallback>::shared(new ArchiveUpdateCallback);
    ComRef<IOutArchive> outArchive;
    int count = 0;
    bool prepared = false;
    const QString target = archiveFileTarget(job.archivePath);
    if (existsNonEmptyFile(target)) {
        ArchiveFormat existing;
        // Sources are part of the test: a job that adds nothing to a one-stream archive takes the
        // ordinary update path.
        const bool singleStream =
            detectArchiveFormat(target, existing) && existing.singleFile && !job.sources.isEmpty();
        if (singleStream) {
            // A one-stream archive cannot take a second item: the new stream is written whole under
            // the temporary name, and the commit puts it in the old one's place.
            if (job.volumeSize > 0) {
                worker.reportError(ArchiveErrorMultiVolumeArchive, {job.archivePath});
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
    // worker.items is empty when no old archive was opened, so this checks new archives; with two
    // files count is 2 and the job stops before any output is created.
    if (job.formatIndex >= 0 && job.formatIndex < int(archiveFormats.size()) &&
        archiveFormats.at(size_t(job.formatIndex)).singleFile && worker.items.isEmpty() && count != 1) {
        // One stream holds one file: a second source would be refused half-way.
        worker.reportError(ArchiveErrorCannotDetermineParameters, {});
        return false;
    }

    ComRef<OutStream> stream =
        ComRef<OutStream>::shared(new OutStream(&worker, archivePath, job.volumeSize > 0, job.volumeSize));
    // The temporary archive of an update is made exclusively: a name that another job took since it
    // was chosen gives the next free one, and no two jobs ever write one file.
    bool created = false;
    // Only a name other than the job's own is created exclusively; the requested name may already
    // exist as an empty file.
    if (archivePath != job.archivePath) {
        // Only "already exists" asks for another name. Any other error leaves the loop with
        // created false, and the access loop below deals with it.
        while (!(created = stream->createExclusive()) && errno == EEXIST) {
            archivePath = uniqueFileName(target, QStringLiteral("_tmp%1"), false);
            stream = ComRef<OutStream>::shared(
                new OutStream(&worker, archivePath, job.volumeSize > 0, job.volumeSize));
        }
    }
    bool givenUp = false;
    // Each round tests the file again. The loop ends when it can be opened or when the user skips
    // or cancels; any other answer means another try.
    while (!created && !stream->canFileBeOpened()) {
        if (isSkipAllChosen()) {
            givenUp = true;
            break;
        }
        // The second condition stops an endless loop: if the file still fails in elevated mode,
        // the user is asked.
        if (isElevationChosenForAll() && !isElevatedMode()) {
            setElevatedMode(true);
            continue;
        }
        worker.notifyCannotAccessFile(archivePath);
        if (ConflictChoices::cancel.chosen || ConflictChoices::skip.chosen) {
            givenUp = true;
            break;
        }
        if (ConflictChoices::asAdministrator.chosen)
            setElevatedMode(true);
    }
    // Done on success as well, so a skip chosen for this archive does not carry over to the next
    // file.
    resetSkipDecision();
    if (givenUp) {
        worker.reportError(ArchiveErrorCannotCreateFile, {archivePath});
        return false;
    }
    if (!setCompressionProperties(outArchive.get(), job))
        return false;

    HRESULT result = outArchive->UpdateItems(stream.get(), std::uint32_t(count), callback.get());
    // The close is waited for because a write error, such as a full disk, may show only then.
    const bool closed = stream->closeFile(true);
    // An archive whose data did not reach the file counts as failed even when the library reported
    // success.
    if (result == S_OK && !closed)
        result = E_FAIL;
    if (result != S_OK) {
        // The stream is closed by now, and the incomplete output is removed whether the job failed
        // or was cancelled.
        removeFiles(stream->writtenFiles());
        // A cancelled job is no error to the user, so nothing is reported for it.
        if (!worker.isCancelled() && result != E_ABORT) {
            // These two results mean that the handler refused the settings or the kind of job; the
            // rest are put down to the output file.
            if (result == E_NOTIMPL || result == E_INVALIDARG)
                worker.reportError(ArchiveErrorCannotDetermineParameters, {});
            else
                worker.reportError(ArchiveErrorCannotCreateFile, {archivePath});
        }
        return false;
    }
    return true;
}

bool CodecRoad::setCompressionProperties(IOutArchive *outArchive, const CompressParams &job)
{
    ComRef<ISetProperties> setter;
    if (!outArchive || outArchive->QueryInterface(IID_ISetProperties, setter.putVoid()) != S_OK || !setter) {
        worker.reportError(ArchiveErrorCannotCreateArchivingObject, {});
        return false;
    }
    // Level 0 stores without compression, so no method is named, and an index outside the table is
    // treated the same way.
    const QString method =
        job.level == 0 || job.methodIndex < 0 || job.methodIndex >= int(compressionMethodNames.size())
            ? QString()
            : compressionMethodNames.at(size_t(job.methodIndex));
    // The names and values are matched by place: x takes the level, m the method and mt the thread
    // count.
    const std::wstring names[] = {L"x", L"m", L"mt"};
    PropVariant values[3];
    // A negative level is sent as 0, since the value is unsigned and -1 would become 4294967295.
    values[0].setUInt32(std::uint32_t(qMax(0, job.level)));
    values[1].setString(method);
    values[2].setUInt32(std::uint32_t(job.threads()));
    const wchar_t *namePointers[] = {names[0].c_str(), names[1].c_str(), names[2].c_str()};
    // These are plain copies that still point at the string owned by values. They must not be
    // cleared themselves, and values and names must outlive the call below.
    const PROPVARIANT raw[] = {values[0].value(), values[1].value(), values[2].value()};
    // The answer is not used: tar and wim refuse any method, xz refuses LZMA yet writes LZMA2.
    setter->SetProperties(namePointers, raw, 3);
    if (job.largePages)
        enableLargePages();
    return true;
}
