#include "filearchive.h"

#include "appstate.h"
#include "archiveformats.h"
#include "codeclibrary.h"
#include "conflictchoices.h"
#include "extractconflict.h"
#include "fileclient.h"
#include "filetimes.h"
#include "networkpaths.h"
#include "passwordcache.h"
#include "passwordquestion.h"
#include "pathutils.h"
#include "settings.h"
#include "systemutils.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QMetaMethod>
#include <QThread>

#include <sys/stat.h>

#include <iterator>

namespace {

// Indexed by error code; translated in the context "filearchive".
const char *const errorTexts[] = {
    "",
    QT_TRANSLATE_NOOP("filearchive", "No files to pack"),
    QT_TRANSLATE_NOOP("filearchive", "No archive name is stated"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot create directory"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot create archiving object"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot extract archive. Format is not supported"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot create file %1"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot rename file %1 to %2"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot remove file %1"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot open file %1"),
    QT_TRANSLATE_NOOP("filearchive", "Internal error of unpacker %1"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot create folder %1"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot determine the parameters for archiving"),
    QT_TRANSLATE_NOOP("filearchive",
                      "Error: filename of archive is the same as one of the files for packing %1"),
    QT_TRANSLATE_NOOP("filearchive", "Error: cannot add to multi-volume archive %1"),
    QT_TRANSLATE_NOOP("filearchive", "Adding itself or its parent directory to the archive is not allowed"),
};
constexpr int errorCodeCount = static_cast<int>(std::size(errorTexts));

// The highest placeholder number, %1 to %9, in a text.
int placeholderCount(const QString &text)
{
    int highest = 0;
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('%')) {
            const int digit = text.at(i + 1).digitValue();
            if (digit > highest)
                highest = digit;
        }
    }
    return highest;
}

// All placeholders in one pass: filling them one at a time would put the second argument into a
// first one that itself holds "%2". The error texts hold at most two; arguments beyond the
// placeholders are dropped.
QString fillPlaceholders(const QString &text, const QStringList &arguments)
{
    const QStringList used = arguments.mid(0, placeholderCount(text));
    switch (used.size()) {
    case 0:
        return text;
    case 1:
        return text.arg(used.at(0));
    default:
        return text.arg(used.at(0), used.at(1));
    }
}

bool inGuiThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

} // namespace

FileArchive::FileArchive(CProgressInfo *progress) : progressInfo(progress)
{
}

FileArchive::~FileArchive() = default;

void FileArchive::setCompressParams(const CompressParams &job)
{
    compressJob = job;
    extractJob = ExtractParams();
}

void FileArchive::setExtractParams(const ExtractParams &job)
{
    extractJob = job;
    compressJob = CompressParams();
}

const CompressParams &FileArchive::compressParams() const
{
    return compressJob;
}

const ExtractParams &FileArchive::extractParams() const
{
    return extractJob;
}

const QList<ArchiveItemInfo> &FileArchive::itemList() const
{
    return items;
}

void FileArchive::setItemList(const QList<ArchiveItemInfo> &list)
{
    items = list;
}

const ArchiveFormat &FileArchive::archiveFormat() const
{
    return format;
}

void FileArchive::setArchivePath(const QString &path)
{
    archivePath = path;
}

QString FileArchive::jobPassword() const
{
    return password;
}

void FileArchive::setJobPassword(const QString &newPassword)
{
    password = newPassword;
    passwordFromCacheFor.clear();
}

void FileArchive::process()
{
    sleepMs(200);
    if (!extractJob.archivePath.isEmpty())
        extract(extractJob);
    else if (!compressJob.archivePath.isEmpty())
        compress(compressJob);
    emit finished();
    QCoreApplication::processEvents();
}

CProgressInfo *FileArchive::progressRecord() const
{
    return progressInfo;
}

QString FileArchive::currentArchiveFileName() const
{
    return archivePath;
}

ArchiveItemInfo FileArchive::archiveItemInfo(int itemIndex) const
{
    return items.value(itemIndex);
}

HRESULT FileArchive::cryptoGetTextPassword2(std::int32_t *passwordIsDefined, BSTR *passwordOut) noexcept
{
    if (!passwordIsDefined || !passwordOut)
        return E_POINTER;
    *passwordOut = nullptr;
    *passwordIsDefined = password.isEmpty() ? 0 : 1;
    if (password.isEmpty())
        return S_OK;
    *passwordOut = CodecLibrary::instance().allocString(password);
    return *passwordOut ? S_OK : E_OUTOFMEMORY;
}

HRESULT FileArchive::cryptoGetTextPassword(BSTR *passwordOut) noexcept
{
    if (!passwordOut)
        return E_POINTER;
    *passwordOut = nullptr;
    if (promptCancelled)
        return S_FALSE;
    // This extraction already found the password wrong: it ends, and the next attempt asks.
    if (extracting && wrongPasswordSeen)
        return S_FALSE;
    if (password.isEmpty()) {
        QString answer;
        bool cancelled = false;
        requestPassword(answer, cancelled);
        if (cancelled) {
            promptCancelled = true;
            return S_FALSE;
        }
    }
    *passwordOut = CodecLibrary::instance().allocString(password);
    return *passwordOut ? S_OK : E_OUTOFMEMORY;
}

void FileArchive::requestPassword(QString &answer, bool &cancelled)
{
    cancelled = false;
    answer.clear();
    bool fromCache = false;
    const bool cachePassedOver = !cachePasswordFailedFor.isEmpty() && cachePasswordFailedFor == archivePath;
    if (!cachePassedOver) {
        answer = getPasswordFromCache(archivePath);
        fromCache = !answer.isEmpty();
    }
    if (answer.isEmpty()) {
        // The GUI thread asks through the installed question; a job thread through the progress
        // dialog, if one listens. Nobody to ask counts as cancel.
        if (inGuiThread()) {
            PasswordQuestion *question = PasswordQuestion::installed();
            cancelled = !question || !question->askPassword(answer);
        } else if (!isSignalConnected(QMetaMethod::fromSignal(&FileArchive::getPassword))) {
            cancelled = true;
        } else {
            bool doCancel = false;
            emit getPassword(answer, doCancel);
            cancelled = doCancel;
        }
        if (cancelled)
            answer.clear();
    }
    password = answer;
    if (fromCache)
        passwordFromCacheFor = archivePath;
    else
        passwordFromCacheFor.clear();
}

bool FileArchive::hasPassword() const
{
    // A password found wrong in this attempt still counts: the items after it fail for the same
    // reason, and are not reported as damaged.
    // A refused question counts too: the items that then fail for want of it are not damaged.
    return !password.isEmpty() || (extracting && (wrongPasswordSeen || promptCancelled));
}

void FileArchive::setWrongPassword(bool wrong)
{
    if (wrong) {
        password.clear();
        if (!passwordFromCacheFor.isEmpty() && passwordFromCacheFor == archivePath)
            cachePasswordFailedFor = archivePath;
        passwordFromCacheFor.clear();
        if (extracting)
            wrongPasswordSeen = true;
    }
    // Once an extraction found the password wrong, a later good item (one that needs no password)
    // does not cancel the retry.
    retryWithNewPassword = wrong || (extracting && wrongPasswordSeen);
}

void FileArchive::beginPasswordAttempt()
{
    wrongPasswordSeen = false;
    retryWithNewPassword = false;
}

void FileArchive::setExtracting(bool on)
{
    extracting = on;
}

HRESULT FileArchive::progressResult(HRESULT resultWhenCancelled)
{
    if (progressInfo->cancel)
        return resultWhenCancelled;
    return waitWhilePaused() ? S_OK : E_FAIL;
}

HRESULT FileArchive::setPackedCompleted(const std::uint64_t *packed) noexcept
{
    if (!progressInfo)
        return S_OK;
    progressInfo->operation = ArchiveOperationCompressing;
    if (packed)
        progressInfo->packedCompleted = *packed;
    return progressResult(E_ABORT);
}

HRESULT FileArchive::setTotal(std::uint64_t total) noexcept
{
    if (!progressInfo)
        return S_OK;
    progressInfo->operation = ArchiveOperationCompressing;
    progressInfo->total = total;
    return progressResult(E_FAIL);
}

HRESULT FileArchive::setCompleted(const std::uint64_t *completed) noexcept
{
    if (!progressInfo)
        return S_OK;
    progressInfo->operation = ArchiveOperationCompressing;
    if (completed)
        progressInfo->completed = *completed;
    return progressResult(E_FAIL);
}

bool FileArchive::waitWhilePaused()
{
    if (!progressInfo)
        return true;
    while (progressInfo->pause) {
        if (progressInfo->cancel)
            return false;
        // Calls queued to the job meanwhile still run.
        QCoreApplication::processEvents();
        sleepMs(10);
    }
    return true;
}

bool FileArchive::isCancelled() const
{
    return progressInfo && progressInfo->cancel;
}

void FileArchive::setCurrentItemIndex(int index)
{
    currentItemIndex = index;
}

int FileArchive::currentItemIndexValue() const
{
    return currentItemIndex;
}

void FileArchive::emitProgress(E_ArchiveOperation operation, CProgressInfo *info, bool *doCancel)
{
    bool paused = false;
    emit progress(operation, info, doCancel, &paused);
    while (paused) {
        sleepMs(300);
        paused = false;
        emit progress(operation, info, doCancel, &paused);
    }
}

void FileArchive::reportError(int code, const QStringList &arguments)
{
    if (isSilentMode())
        return;
    emit progressError(fillPlaceholders(errorText(code), arguments));
}

QString FileArchive::errorText(int code)
{
    if (code <= 0 || code >= errorCodeCount)
        return QString();
    return QCoreApplication::translate("filearchive", errorTexts[code]);
}

// A question that nobody can answer must not leave the retry loops spinning: it counts as cancel.
void FileArchive::chooseCancelForAll()
{
    ConflictChoices::cancel.set(true, true);
}

void FileArchive::notifyCannotAccessFile(const QString &path)
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&FileArchive::cannotAccessFile))) {
        chooseCancelForAll();
        return;
    }
    emit cannotAccessFile(path);
}

void FileArchive::notifyFileExists(const QString &path, const QDateTime &modifiedTime)
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&FileArchive::fileExists))) {
        chooseCancelForAll();
        return;
    }
    emit fileExists(path, modifiedTime);
}

void FileArchive::rememberWrittenFile(const QString &path)
{
    QMutexLocker locker(&writtenFilesLock);
    writtenFiles.insert(path);
}

bool FileArchive::isWrittenFile(const QString &path) const
{
    QMutexLocker locker(&writtenFilesLock);
    return writtenFiles.contains(path);
}

int FileArchive::settleExistingTarget(QString &target, const QDateTime &entryTime)
{
    return resolveExtractConflict(this, target, entryTime);
}

void FileArchive::addElevatedPath(const QString &path, bool isFolder)
{
    elevatedPaths.insert(path);
    if (isFolder)
        elevatedFolders.insert(path);
}

bool FileArchive::statElevatedPath(const QString &path, FileStatus &status) const
{
    if (!isElevatedPath(path))
        return false;
    status = FileStatus();
    status.isDir = elevatedFolders.contains(path);
    if (!status.isDir) {
        const bool wasElevated = isElevatedMode();
        setElevatedMode(true);
        const qint64 size = FileClient().size(path);
        setElevatedMode(wasElevated);
        if (size < 0)
            return false;
        status.size = std::uint64_t(size);
    }
    status.mode = status.isDir ? (S_IFDIR | 0755) : (S_IFREG | 0644);
    status.attributes = attributesFromMode(status.mode);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    status.modificationTime = fileTimeOfUnixEpoch + std::uint64_t(now > 0 ? now : 0) * 10000000ULL;
    status.accessTime = status.modificationTime;
    status.creationTime = status.modificationTime;
    return true;
}

bool FileArchive::isElevatedPath(const QString &path) const
{
    return !elevatedPaths.isEmpty() && elevatedPaths.contains(path);
}

void FileArchive::markJobFailed()
{
    jobFailed = true;
}

bool FileArchive::hasFailed() const
{
    return lastResult != 0 || promptCancelled || jobFailed;
}
