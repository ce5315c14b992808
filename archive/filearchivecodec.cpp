// Listing and extraction through the codec library.

#include "filearchive.h"

#include "archiveformats.h"
#include "archivepaths.h"
#include "busystate.h"
#include "carchiveopencallback.h"
#include "codeclibrary.h"
#include "conflictchoices.h"
#include "extractcallback.h"
#include "fileclosequeue.h"
#include "filetimes.h"
#include "instream.h"
#include "passwordcache.h"
#include "propvariant.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <unistd.h>

namespace {

// How far into a file the library looks for an archive's start.
constexpr std::uint64_t maxCheckStartPosition = 0x800000;

bool inGuiThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

bool isTarCompoundPath(const QString &path)
{
    static const char *const endings[] = {".tar.xz", ".tar.gz", ".tar.bz2", ".tar.xz.001", ".tar.gz.001",
                                          ".tar.bz2.001"};
    for (const char *ending : endings) {
        if (path.endsWith(QLatin1String(ending), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The format of an archive; a row of volumes without a signature of its own (a tar split into
// x.tar.001, ...) takes the format whose extension is the suffix before the volume number.
bool detectCodecFormat(const QString &path, ArchiveFormat &format)
{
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
    if (!isVolumeSuffix(archive) || !isVolumeSuffix(target))
        return false;
    return pathWithoutExtension(target, true) == pathWithoutExtension(archive, true);
}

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

} // namespace

bool FileArchive::openArchive(const QString &path)
{
    if (!listedPath.isEmpty() && path == listedPath)
        return true;
    password.clear();
    passwordFromCacheFor.clear();
    if (isQzArchivePath(path)) {
        if (!readQzItems(path))
            return false;
        listedPath = path;
        return true;
    }
    browsing = true;
    ComRef<IInArchive> handler;
    for (;;) {
        handler = openWith7Zip(path);
        if (handler || !retryWithNewPassword)
            break;
    }
    browsing = false;
    if (!handler)
        return false;
    handler->Close();
    handler.reset();
    listedPath = path;
    setPasswordInTheCache(path, password);
    return true;
}

ComRef<IInArchive> FileArchive::openWith7Zip(const QString &path)
{
    beginPasswordAttempt();
    items.clear();
    archivePath = path;
    // The program's own format never goes to the codec library, which would take it for zip.
    if (isQzArchivePath(path) || !QFileInfo(path).isFile() || !detectCodecFormat(path, format)) {
        reportError(5, {});
        return {};
    }
    ComRef<InStream> stream = ComRef<InStream>::shared(new InStream(this, path, true));
    if (!stream->canFileBeOpened()) {
        reportError(5, {});
        return {};
    }
    ComRef<CArchiveOpenCallback> callback =
        ComRef<CArchiveOpenCallback>::shared(new CArchiveOpenCallback(this, path));
    ComRef<IInArchive> handler;
    if (createInArchive(format.classId, handler) != 0) {
        reportError(4, {});
        return {};
    }
    const HRESULT opened = handler->Open(stream.get(), &maxCheckStartPosition, callback.get());
    // S_FALSE also means "not opened": compare with S_OK, not SUCCEEDED().
    if (opened == S_OK) {
        BusyScope busy;
        readItems(handler.get());
        return handler;
    }
    handler->Close();
    if (promptCancelled)
        return {};
    if (!password.isEmpty()) {
        setWrongPassword(true);
        return {};
    }
    reportError(5, {});
    return {};
}

void FileArchive::readItems(IInArchive *handler)
{
    std::uint32_t count = 0;
    if (!handler || handler->GetNumberOfItems(&count) != S_OK)
        return;
    items.reserve(int(count));
    PropVariant value;
    for (std::uint32_t i = 0; i < count; ++i) {
        ArchiveItemInfo item;
        item.index = int(i);
        handler->GetProperty(i, kpidPath, value.place());
        if (value.type() == VT_BSTR)
            item.path = value.toString();
        else if (format.singleFile && count == 1)
            item.path = namelessStreamName(archivePath);
        // An entry without a name is shown by nobody, but an update must keep it.
        if (!item.path.isEmpty() || !browsing) {
            handler->GetProperty(i, kpidIsDir, value.place());
            item.isDir = value.toBool();
            handler->GetProperty(i, kpidMTime, value.place());
            if (value.type() == VT_FILETIME)
                item.modified = fileTimeToDateTime(value.fileTime());
            handler->GetProperty(i, kpidSize, value.place());
            if (value.type() == VT_UI8)
                item.size = value.value().uhVal;
            handler->GetProperty(i, kpidAttrib, value.place());
            item.hidden = value.type() == VT_UI4 && (value.value().ulVal & 2) != 0;
            items.append(item);
        }
        value.clear();
        if (i % 10000 == 0)
            QCoreApplication::processEvents();
    }
}

int FileArchive::itemCount() const
{
    return items.size();
}

void FileArchive::splitItemPath(const QString &path, QString &folder, QString &name) const
{
    for (const ArchiveItemInfo &item : items) {
        if (item.path.compare(path, Qt::CaseInsensitive) != 0)
            continue;
        if (item.isDir) {
            folder = path;
            name.clear();
            return;
        }
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash > 0) {
            folder = path.left(slash);
            name = path.mid(slash + 1);
        }
        return;
    }
}

bool FileArchive::retryRequested() const
{
    return retryWithNewPassword;
}

void FileArchive::extract(ExtractParams job)
{
    password = job.password;
    passwordFromCacheFor.clear();
    do {
        beginPasswordAttempt();
        if (isQzArchivePath(job.archivePath)) {
            extractOwnFormat(job);
        } else if (isTarCompoundPath(job.archivePath)) {
            extractTarCompound(job);
        } else {
            extractWith7Zip(job);
        }
    } while (retryWithNewPassword && !promptCancelled);
    // A refused password question leaves nothing of the job behind.
    if (promptCancelled) {
        for (const QString &path : qAsConst(writtenFiles)) {
            if (QFileInfo(path).isFile())
                ::unlink(QFile::encodeName(path).constData());
        }
    }
    resetFileDecisions();
}

bool FileArchive::extractWith7Zip(const ExtractParams &job)
{
    ComRef<IInArchive> handler = openWith7Zip(job.archivePath);
    if (!handler) {
        lastResult = 1;
        return false;
    }
    QList<ArchiveItemInfo> targets = items;
    // A stream without a stored name would be written under the archive's own name when the
    // extension is not one of the format's (x.tgz): it takes a free name instead, as the archive
    // and its volumes are never overwritten by their own extraction.
    if (format.singleFile && targets.size() == 1) {
        const QString destination = QDir(job.destination).absoluteFilePath(
            job.subfolder.isEmpty() ? targets.first().path : job.subfolder + QLatin1Char('/') + targets.first().path);
        if (isPartOfArchive(destination, job.archivePath))
            targets.first().path = QFileInfo(uniqueFileName(destination, QStringLiteral("_%1"), false)).fileName();
    }
    ComRef<ExtractCallback> callback = ComRef<ExtractCallback>::shared(new ExtractCallback);
    callback->init(handler.get(), job, targets, this);
    if (!job.itemIndexes.isEmpty() && job.largePages)
        enableLargePages();
    setExtracting(true);
    lastResult = extractItems(handler.get(), job.itemIndexes, false, callback.get());
    setExtracting(false);
    callback->discardUnfinishedItem();
    callback->applyFolderAttributes();
    handler->Close();
    callback.reset();
    handler.reset();
    waitForPendingCloses();
    return lastResult == 0;
}

void FileArchive::extractTarCompound(const ExtractParams &job)
{
    ExtractParams outer = job;
    outer.destination = QDir::toNativeSeparators(job.destination);
    setTotal(std::uint64_t(totalVolumeSize(job.archivePath)));

    const QSet<QString> before = writtenFiles;
    const bool failedBefore = jobFailed;
    const bool extracted = extractWith7Zip(outer);
    // The inner tar is only what this stage wrote itself: never a file of the user's that it
    // skipped or kept, and never a name guessed from the listing.
    QStringList written;
    for (const QString &path : qAsConst(writtenFiles)) {
        if (!before.contains(path) && QFileInfo(path).isFile())
            written.append(path);
    }
    const bool stageFailed = !extracted || retryWithNewPassword || (jobFailed && !failedBefore);
    if (stageFailed || written.size() != 1) {
        for (const QString &path : qAsConst(written))
            ::unlink(QFile::encodeName(path).constData());
        return;
    }
    const QString inner = written.first();
    ExtractParams tar = outer;
    tar.archivePath = inner;
    // The outer selection and folder name entries of the outer listing, not of the tar.
    tar.itemIndexes.clear();
    tar.baseFolder.clear();
    tar.password.clear();
    extractWith7Zip(tar);
    ::unlink(QFile::encodeName(inner).constData());
    writtenFiles.remove(inner);
}

qint64 FileArchive::totalVolumeSize(const QString &path)
{
    if (!path.endsWith(QLatin1String(".001"), Qt::CaseInsensitive))
        return QFileInfo(path).size();
    const QString base = pathWithoutExtension(path, true);
    qint64 total = 0;
    for (int n = 1; n <= 998; ++n) {
        const QFileInfo volume(base + QStringLiteral(".%1").arg(n, 3, 10, QLatin1Char('0')));
        if (!volume.exists())
            break;
        total += volume.size();
    }
    return total;
}

int FileArchive::lastExtractResult() const
{
    return lastResult;
}

QSet<QString> FileArchive::writtenFileSet() const
{
    return writtenFiles;
}
