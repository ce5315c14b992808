#include "filearchive.h"

#include "appstate.h"
#include "archiveformats.h"
#include "archivepaths.h"
#include "archiveupdatelock.h"
#include "codeclibrary.h"
#include "codecroad.h"
#include "conflictchoices.h"
#include "elevatedmodescope.h"
#include "extractconflict.h"
#include "fileclient.h"
#include "filetimes.h"
#include "localfileops.h"
#include "logwriter.h"
#include "networkpaths.h"
#include "passwordcache.h"
#include "passwordquestion.h"
#include "pathutils.h"
#include "qzroad.h"
#include "settings.h"
#include "streambase.h"
#include "systemutils.h"
#include "tarcompoundroad.h"
#include "updatelist.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace {

// Indexed by E_ArchiveError; translated in the context "filearchive".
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
    QT_TRANSLATE_NOOP("filearchive", "Wrong or missing password for %1"),
    QT_TRANSLATE_NOOP("filearchive", "File %1 already exists and was left as it is"),
    QT_TRANSLATE_NOOP("filearchive", "A \"qz\" archive holds at most %1 entries"),
};
constexpr int errorCodeCount = static_cast<int>(std::size(errorTexts));
static_assert(errorCodeCount == ArchiveErrorCount, "one text for each error number");

// The highest placeholder number, %1 to %9, in a text.
int placeholderCount(const QString &text)
{
    // digitValue gives -1 for a non-digit, so a stray "%" never raises the result. "Cannot rename
    // file %1 to %2" gives 2, a text without placeholders 0.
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
    // mid also copes with a list that is too short: the placeholders left over then stay in the
    // text as they are.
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
    // Without an application object the answer is false, and requestPassword then takes the signal
    // route.
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

bool isTarCompoundPath(const QString &path)
{
    static const char *const endings[] = {".tar.xz",     ".tar.gz",     ".tar.bz2",
                                          ".tar.xz.001", ".tar.gz.001", ".tar.bz2.001"};
    for (const char *ending : endings) {
        if (path.endsWith(QLatin1String(ending), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool isCompoundFormat(int formatId)
{
    return formatId == tarXzFormatId || formatId == tarBz2FormatId || formatId == tarGzFormatId;
}

// A source the job can read: an existing file or folder, or a symbolic link, which is stored as the
// link it is, whatever it leads to (if anything).
bool isReadableSource(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISREG(info.st_mode) || S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode);
}

// The same path named twice, in any spelling, is taken once, where it came first.
void takeEachPathOnce(QStringList &paths)
{
    QSet<QString> seen;
    seen.reserve(paths.size());
    QStringList kept;
    kept.reserve(paths.size());
    for (const QString &path : qAsConst(paths)) {
        const QString key = cleanAbsolutePath(path);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.append(path);
    }
    if (kept.size() != paths.size())
        paths = kept;
}

// The archive file and the volumes of its name that exist.
QStringList archiveFilesAt(const QString &path)
{
    QStringList files;
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISDIR(info.st_mode))
        files.append(path);
    for (int n = 1; n <= 999; ++n) {
        const QString volume = StreamBase::volumeFileName(path, n);
        if (::lstat(QFile::encodeName(volume).constData(), &info) != 0)
            break;
        files.append(volume);
    }
    return files;
}

} // namespace

FileArchive::FileArchive(CProgressInfo *progress)
    : progressInfo(progress), codecRoad(std::make_unique<CodecRoad>(*this)),
      tarCompoundRoad(std::make_unique<TarCompoundRoad>(*this)), qzRoad(std::make_unique<QzRoad>(*this))
{
}

FileArchive::~FileArchive() = default;

// Setting one job empties the other record, because process tests the extraction first and a
// leftover archive path there would win over the new packing job.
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

// A password given from outside did not come from the cache, so if it proves wrong the cached one
// may still be tried.
void FileArchive::setJobPassword(const QString &newPassword)
{
    password = newPassword;
    passwordFromCacheFor.clear();
}

void FileArchive::process()
{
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
    // An index outside the list yields a default-constructed item instead of failing.
    return items.value(itemIndex);
}

ArchiveRoad &FileArchive::roadFor(const QString &path, std::optional<int> formatId)
{
    // The program's own format has a reader and a writer of its own; the codec library would take
    // it for zip.
    if (formatId ? *formatId == qzFormatId : isQzArchivePath(path))
        return *qzRoad;
    if (formatId ? isCompoundFormat(*formatId) : isTarCompoundPath(path))
        return *tarCompoundRoad;
    return *codecRoad;
}

void FileArchive::extract(ExtractParams job)
{
    ArchiveRoad &road = roadFor(job.archivePath, std::nullopt);
    password = job.password;
    passwordFromCacheFor.clear();
    // Every target lies below the destination's parent: with the archive's root folder taken as the
    // destination itself, the items land beside it.
    if (!job.destination.isEmpty()) {
        QMutexLocker locker(&writtenFilesLock);
        writtenFiles.setBase(QFileInfo(QFileInfo(job.destination).absoluteFilePath()).path());
    }
    do {
        beginPasswordAttempt();
        road.extract(job);
    } while (retryWithNewPassword && !promptCancelled);
    // A refused password question leaves nothing of the job behind.
    if (promptCancelled) {
        for (const QString &path : writtenFileSet()) {
            if (QFileInfo(path).isFile())
                ::unlink(QFile::encodeName(path).constData());
        }
    }
    resetFileDecisions();
}

void FileArchive::compress(CompressParams job)
{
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
    takeEachPathOnce(job.sources);
    const QString archiveFile = QFileInfo(job.archivePath).filePath();
    for (const QString &source : qAsConst(job.sources)) {
        if (source == archiveFile) {
            reportError(ArchiveErrorArchiveAmongSources, {source});
            markJobFailed();
            return;
        }
    }
    // Sources from several folders: names relative to a folder that holds them all never climb out
    // of the archive with "..", and are never cut from a folder they do not lie in.
    if (!job.addIntoFolder) {
        job.baseFolder = baseFolderHoldingSources(job.baseFolder, job.sources);
        compressJob.baseFolder = job.baseFolder;
    }
    if (!collectSourceFiles(job)) {
        markJobFailed();
        return;
    }
    // A folder and a file inside it, both chosen: the walk lists the file a second time.
    takeEachPathOnce(job.sources);

    const QString target = archiveFileTarget(job.archivePath);
    ArchiveUpdateLock lock;
    if (!lock.acquire(target, [this] { return isCancelled(); })) {
        markJobFailed();
        return;
    }
    if (lock.held() && !mayRewriteArchive(job.archivePath, target)) {
        markJobFailed();
        return;
    }
    const QStringList filesBefore = archiveFilesAt(target);
    roadFor(job.archivePath, job.formatIndex).compress(job);
    if (jobFailed) {
        // A failed job leaves no new archive behind, nor a volume of one.
        for (const QString &file : archiveFilesAt(target)) {
            if (!filesBefore.contains(file))
                ::unlink(QFile::encodeName(file).constData());
        }
    }
}

bool FileArchive::mayRewriteArchive(const QString &archive, const QString &target)
{
    const QByteArray name = QFile::encodeName(target);
    // The rename of the commit would be allowed by the folder: the archive file itself decides.
    while (!isElevatedMode() && ::access(name.constData(), W_OK) != 0) {
        if (errno != EACCES && errno != EPERM && errno != EROFS)
            return true;
        if (isElevationChosenForAll()) {
            setElevatedMode(true);
            return true;
        }
        notifyCannotAccessFile(target);
        if (ConflictChoices::cancel.chosen || ConflictChoices::skip.chosen) {
            reportError(ArchiveErrorCannotOpenFile, {archive});
            return false;
        }
        if (ConflictChoices::asAdministrator.chosen)
            setElevatedMode(true);
    }
    return true;
}

bool FileArchive::openArchive(const QString &path)
{
    if (!listedPath.isEmpty() && path == listedPath)
        return true;
    password.clear();
    passwordFromCacheFor.clear();
    if (!roadFor(path, std::nullopt).list(path))
        return false;
    listedPath = path;
    return true;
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

bool FileArchive::readQzItems(const QString &path)
{
    return qzRoad->readQzItems(path);
}

bool FileArchive::isQzArchivePath(const QString &path)
{
    return path.endsWith(QLatin1String(".qz")) || path.endsWith(QLatin1String(".qz.001"));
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
    QMutexLocker locker(&writtenFilesLock);
    return writtenFiles.paths();
}

bool FileArchive::validateCompressParams(CompressParams &job)
{
    if (archivePath.isEmpty()) {
        reportError(ArchiveErrorNoArchiveName, {});
        return false;
    }
    // A volume size of 0 or below means one archive file; nothing may divide by it.
    if (job.volumeSize <= 0)
        job.volumeSize = -1;
    const QFileInfo archive(archivePath);
    if (!archive.exists() && isUncPath(archivePath))
        connectNetworkServer(archivePath);
    const QString folder = archive.path();
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder)) {
        reportError(ArchiveErrorCannotCreateDirectory, {});
        return false;
    }
    for (const QString &source : qAsConst(job.sources)) {
        // A link to such a folder is stored as a link and never walked.
        if (isRealFolder(source) && isAncestorDirectory(source, archivePath)) {
            reportError(ArchiveErrorParentFolderAmongSources, {});
            return false;
        }
    }
    return true;
}

bool FileArchive::collectSourceFiles(CompressParams &job)
{
    const bool hiddenToo = readBoolSetting(QStringLiteral("ArchiveHiddenItems"));
    QStringList kept;
    bool unreadable = false;
    for (const QString &source : qAsConst(job.sources)) {
        if (!hiddenToo && QFileInfo(source).isHidden())
            continue;
        // A missing source fails the job before anything is written; a pipe, socket or device too,
        // as reading it could block the job for good.
        if (!isReadableSource(source)) {
            reportError(ArchiveErrorCannotOpenFile, {source});
            unreadable = true;
            continue;
        }
        kept.append(source);
    }
    if (unreadable)
        return false;
    job.sources = kept;
    // Symbolic links are listed (a dangling one only with System) and stored as links; the walk never
    // descends into one, so that neither loops nor duplicates can arise. Pipes and devices, which
    // System lists too, are left out by the walk itself.
    QDir::Filters filters = QDir::Dirs | QDir::Files | QDir::System | QDir::NoDotAndDotDot;
    applyHiddenItemsFilter(filters, hiddenToo);
    // Folders are always listed, so that empty folders reach the archive.
    filters |= QDir::Dirs | QDir::System;
    const int n = job.sources.size();
    for (int i = 0; i < n; ++i) {
        const QString source = job.sources.at(i);
        if (!collectFolder(source, filters, job.sources))
            return false;
    }
    return true;
}

bool FileArchive::collectFolder(const QString &folder, QDir::Filters filters, QStringList &list)
{
    if (!isRealFolder(folder))
        return true;
    while (!isReadablePath(folder) && !isUncPath(folder)) {
        notifyCannotAccessFile(folder);
        if (ConflictChoices::asAdministrator.chosen) {
            // Declared first, so that the client is released before the mode goes back.
            const ElevatedModeScope elevated(true);
            FileClient client;
            // The protocol gives names only: neither a link nor a pipe could be told from a file, so
            // neither is listed there.
            const QDir::Filters plain = (filters | QDir::NoSymLinks) & ~QDir::System;
            const QStringList listed = client.getNestedFiles(folder, plain);
            // A second listing of the folders alone tells which entries have no data, since this job
            // cannot stat them itself.
            const QStringList folderList = client.getNestedFiles(folder, plain & ~QDir::Files);
            const QSet<QString> folders(folderList.cbegin(), folderList.cend());
            addElevatedPath(folder, true);
            for (const QString &path : listed) {
                // The client lists the folder itself first; it is a source already.
                if (path == folder)
                    continue;
                list.append(path);
                addElevatedPath(path, folders.contains(path));
            }
            return true;
        }
        if (ConflictChoices::skip.chosen || ConflictChoices::cancel.chosen)
            return false;
    }
    QDirIterator walk(folder, filters, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        const QFileInfo &entry = walk.fileInfo();
        if (!entry.isSymLink() && !entry.isFile() && !entry.isDir())
            continue;
        list.append(path);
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

HRESULT FileArchive::cryptoGetTextPassword2(std::int32_t *passwordIsDefined, BSTR *passwordOut) noexcept
{
    // Unlike cryptoGetTextPassword this never asks: an empty password is answered as "not defined"
    // together with S_OK, and the operation goes on without one.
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
    // One cancelled question answers all later calls too; otherwise the user would be asked again
    // at the next encrypted item. beginPasswordAttempt leaves this flag alone.
    if (promptCancelled)
        return S_FALSE;
    // This extraction already found the password wrong: it ends, and the next attempt asks.
    if (extracting && wrongPasswordSeen)
        return S_FALSE;
    // requestPassword stores its answer in the member password, which is what gets allocated
    // below; the local answer is not needed afterwards.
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
        if (isSilentMode()) {
            // Nobody answers an unattended run: the job ends as without the password.
            cancelled = true;
            reportError(ArchiveErrorWrongPassword, {archivePath});
        } else if (inGuiThread()) {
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
        // Has to run before the source is cleared below. The paths are compared because the
        // archive being read can change after the password was fetched, and the failure then says
        // nothing about the new archive's entry.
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

// Call before each attempt: while wrongPasswordSeen is set during an extraction,
// cryptoGetTextPassword refuses at once and no new password could be asked for. The failed cache
// path survives, so the retry goes to the user.
void FileArchive::beginPasswordAttempt()
{
    wrongPasswordSeen = false;
    retryWithNewPassword = false;
}

// Switches on the stricter password rules: only while this is set does a wrong password stick for
// the rest of the attempt.
void FileArchive::setExtracting(bool on)
{
    extracting = on;
}

// Callers must have checked progressInfo for null. The argument covers a cancel already set on
// entry; one that arrives during a pause gives E_FAIL whatever was passed.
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
    // A null pointer means no new figure: the last one stays, but cancel and pause are still
    // honoured.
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

// Blocks the calling thread until the pause ends and returns false only for a cancel seen while
// paused. Without a pause the cancel flag is not looked at, which is why progressResult tests it
// first.
bool FileArchive::waitWhilePaused()
{
    if (!progressInfo)
        return true;
    while (progressInfo->pause) {
        if (progressInfo->cancel)
            return false;
        // Calls queued to the job meanwhile still run.
        QCoreApplication::processEvents();
        // Keeps the loop from using a whole processor core while still noticing a resume or cancel
        // within about 10 ms.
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

// The receiver writes through pointers to locals, so it must run before emit returns. While it
// reports a pause, the same progress is sent again every 300 ms; paused is reset each time so that
// a receiver which leaves it untouched ends the wait.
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
    const QString text = fillPlaceholders(errorText(code), arguments);
    if (isSilentMode()) {
        // No box in an unattended run, but the reason still reaches the log and the script: once
        // for each failure, also when the step after a refused question names it again.
        if (text != lastUnattendedFailure)
            reportUnattendedFailure(text);
        lastUnattendedFailure = text;
        return;
    }
    emit progressError(text);
}

QString FileArchive::errorText(int code)
{
    // Code 0 is the table's empty entry, so it and any code outside the table give an empty text.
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
    if (isSilentMode()) {
        // Nobody answers an unattended run: the job gives up.
        chooseCancelForAll();
        markJobFailed();
        reportError(ArchiveErrorCannotOpenFile, {path});
        return;
    }
    if (!isSignalConnected(QMetaMethod::fromSignal(&FileArchive::cannotAccessFile))) {
        chooseCancelForAll();
        return;
    }
    emit cannotAccessFile(path);
}

void FileArchive::notifyFileExists(const QString &path, const QDateTime &modifiedTime)
{
    if (isSilentMode()) {
        // Nobody answers an unattended run: the existing file stays, and the job has not done all.
        ConflictChoices::skip.set(true, false);
        markJobFailed();
        reportError(ArchiveErrorTargetSkipped, {path});
        return;
    }
    if (!isSignalConnected(QMetaMethod::fromSignal(&FileArchive::fileExists))) {
        chooseCancelForAll();
        return;
    }
    emit fileExists(path, modifiedTime);
}

// Lets resolveExtractConflict write over a file this job made itself without asking. Paths are
// compared as plain strings, so both calls need the same spelling.
void FileArchive::rememberWrittenFile(const QString &path)
{
    QMutexLocker locker(&writtenFilesLock);
    writtenFiles.insert(path);
}

void FileArchive::forgetWrittenFile(const QString &path)
{
    QMutexLocker locker(&writtenFilesLock);
    writtenFiles.remove(path);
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
    // Folders go into both sets: the first answers whether a path is known, the second only what
    // kind it is.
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
        const qint64 size = [&path] {
            const ElevatedModeScope elevated(true);
            return FileClient().size(path);
        }();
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
    // Any one of the three is enough: a nonzero result, a refused password question, or an
    // explicit mark such as a cancel at a conflict question, which may leave the result itself at
    // 0.
    return lastResult != 0 || promptCancelled || jobFailed;
}
