#pragma once

#include "archiveformat.h"
#include "archiveiteminfo.h"
#include "compressparams.h"
#include "cprogressinfo.h"
#include "extractparams.h"
#include "fileattributes.h"
#include "ifilearchivecallbackshandler.h"
#include "writtenfileset.h"

#include <QDateTime>
#include <QDir>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class ArchiveRoad;
class CodecRoad;
class QzRoad;
class TarCompoundRoad;

// Does the archive work of one job, in the progress dialog's worker thread, or lists an archive for
// browsing in the GUI thread (no progress record, no receivers). Questions and error texts reach the
// GUI thread through signals that the dialog connects with blocking queued connections; answers to
// the file questions come back in ConflictChoices. The work itself goes one of the roads that roadFor
// chooses: one codec-library pass, a tar compound in two, or the program's own "qz" format.
class FileArchive : public QObject, public IFileArchiveCallbacksHandler
{
    Q_OBJECT

public:
    explicit FileArchive(CProgressInfo *progress);
    ~FileArchive() override;

    // Called in the GUI thread before the worker thread starts. Handing over one kind of job puts
    // the other record back to its defaults.
    void setCompressParams(const CompressParams &job);
    void setExtractParams(const ExtractParams &job);
    const CompressParams &compressParams() const;
    const ExtractParams &extractParams() const;
    const QList<ArchiveItemInfo> &itemList() const;
    // An item list read elsewhere, for an update whose archive this object did not list itself.
    void setItemList(const QList<ArchiveItemInfo> &list);
    const ArchiveFormat &archiveFormat() const;

    // The archive the object works on, and the password it knows; the jobs and the listing set
    // both when they open an archive.
    void setArchivePath(const QString &path);
    QString jobPassword() const;
    void setJobPassword(const QString &password);

    // The callback operations.
    HRESULT cryptoGetTextPassword2(std::int32_t *passwordIsDefined, BSTR *password) noexcept override;
    HRESULT cryptoGetTextPassword(BSTR *password) noexcept override;
    HRESULT setPackedCompleted(const std::uint64_t *packed) noexcept override;
    HRESULT setTotal(std::uint64_t total) noexcept override;
    HRESULT setCompleted(const std::uint64_t *completed) noexcept override;
    void reportError(int code, const QStringList &arguments) override;
    void setCurrentItemIndex(int index) override;
    void notifyCannotAccessFile(const QString &path) override;
    void emitProgress(E_ArchiveOperation operation, CProgressInfo *info, bool *doCancel) override;

    // False when the wait ended because the job was cancelled.
    bool waitWhilePaused() override;
    bool isCancelled() const override;
    int currentItemIndexValue() const;

    bool hasPassword() const override;
    // A wrong password was detected: the password was cleared and the job asks again.
    bool retriesWithNewPassword() const { return retryWithNewPassword; }
    void setWrongPassword(bool wrong) override;

    void notifyFileExists(const QString &path, const QDateTime &modifiedTime);

    // Safe from any thread: the codec library calls back on threads of its own.
    void rememberWrittenFile(const QString &path) override;
    bool isWrittenFile(const QString &path) const override;
    void forgetWrittenFile(const QString &path);
    // resolveExtractConflict with this worker.
    int settleExistingTarget(QString &target, const QDateTime &entryTime) override;

    // Paths that the folder walk listed through the administrator program: the streams read and
    // write them through it. Filled before the library runs, read from any thread afterwards.
    void addElevatedPath(const QString &path, bool isFolder = false);
    bool isElevatedPath(const QString &path) const override;
    // What the update callback keeps of an elevated path it cannot stat itself: the kind the walk
    // listed and the size the administrator program gives. Mode and times are not carried by the
    // protocol, so a plain mode and the current time stand in.
    bool statElevatedPath(const QString &path, FileStatus &status) const override;

    // Every road that ends a job without its result marks it failed, cancel included.
    void markJobFailed() override;
    bool hasFailed() const;

    // The text of an error code, translated; "" for 0 and for unknown codes.
    static QString errorText(int code);

    // The job's progress record; null when listing for browsing.
    CProgressInfo *progressRecord() const override;

    // The jobs, as process() runs them.
    void extract(ExtractParams job);
    void compress(CompressParams job);

    // Listing. openArchive lists an archive for browsing (GUI thread): a second call for the same
    // path answers true at once. The listing for browsing leaves out entries without a name; the
    // jobs' listing keeps them, with an empty path, so that an update keeps them.
    bool openArchive(const QString &path);
    int itemCount() const;
    // Folder and name of a listed entry's path (case-insensitive look-up); nothing set when no entry
    // has the path, or for a file at the root.
    void splitItemPath(const QString &path, QString &folder, QString &name) const;
    bool retryRequested() const;
    // Lists a "qz" archive into the item list; false only when there is no file to list.
    bool readQzItems(const QString &path);

    // The path ends with ".qz" or ".qz.001", with regard to case.
    static bool isQzArchivePath(const QString &path);
    // The size of an archive, or of the whole row when path names a first volume ".001".
    static qint64 totalVolumeSize(const QString &path);
    // The result of the last extraction call of the library; 0 until then.
    int lastExtractResult() const;
    // Files this job created itself.
    QSet<QString> writtenFileSet() const;

    // The steps of every compression before its road: the archive name, folder and sources are
    // usable, and the sources are collected (hidden ones dropped, folders walked).
    bool validateCompressParams(CompressParams &job);
    bool collectSourceFiles(CompressParams &job);
    bool collectFolder(const QString &folder, QDir::Filters filters, QStringList &list);

    // The update of an existing archive, whose entries are in the item list: the new archive's
    // temporary name becomes the worker's archive path (beside the archive, or beside a link's
    // target), files matched to entries mark them replaced, deleted entries leave the list, a renamed
    // entry gets its new name, and count receives the new archive's item count. A volume size is
    // refused with error 14 before anything is written; the job is then failed.
    bool buildUpdateList(CompressParams &job, int &count);
    // The name under which a source is matched against the entries: the name it is stored under.
    QString nameInArchive(const QString &source, const QString &archiveFolder) const;
    // After the write: puts the temporary archive in the old one's place, only when written tells that
    // the write succeeded; otherwise removes the temporary file. A backup name first gets a second link
    // to the old archive (or a copy), then the temporary archive is renamed over the archive in one
    // step, then the backup goes; only where no second name can be made does the archive move to the
    // backup name first. The new archive keeps the old one's mode bits and, where allowed, its group.
    // False when the job ended without its result (the job is then failed, the archive as it was); a
    // backup that cannot be removed is reported alone.
    bool commitTempArchive(const CompressParams &job, bool written);
    // An update may rewrite the archive only when the user may write the archive file itself (the
    // folder alone would allow the commit's rename); asks on access errors, false when the user gave
    // up, after error 9 names the archive.
    bool mayRewriteArchive(const QString &archive, const QString &target);
    // A rename that asks the user on access errors; false when the user gave up.
    bool renameWithRetry(const QString &from, const QString &to);

signals:
    void finished();
    void progress(E_ArchiveOperation zipOperation, CProgressInfo *progressInfo, bool *doCancel,
                  bool *doPause);
    void fileExists(QString filePath, QDateTime modifiedTime);
    void progressError(QString errorMessage);
    void getPassword(QString &password, bool &doCancel);
    void cannotAccessFile(QString filePath);

public slots:
    void process();
    QString currentArchiveFileName() const;
    ArchiveItemInfo archiveItemInfo(int itemIndex) const;

private:
    // The roads work on the members below.
    friend class CodecRoad;
    friend class QzRoad;
    friend class TarCompoundRoad;

    // The one place where a job's road is chosen. A compression goes by its format (formatId), an
    // extraction and a listing (no formatId) by the archive's name: ".qz" regards case, the tar
    // compounds' endings do not.
    ArchiveRoad &roadFor(const QString &path, std::optional<int> formatId);
    // Starts an attempt to open or extract: no wrong password seen yet.
    void beginPasswordAttempt();
    // While the library extracts: a wrong password found for one item stands for the rest of the
    // call, which then ends without asking again.
    void setExtracting(bool on);
    // The password cache first, unless a password from it already failed on this object for this
    // archive, then the user; cancelled tells that the user refused. A request in the GUI thread
    // counts as refused until the password question there exists.
    void requestPassword(QString &password, bool &cancelled);
    // The answer of a progress operation once its value is stored.
    HRESULT progressResult(HRESULT resultWhenCancelled);
    // Runs a file step of the commit until it succeeds, asking the user about askedAbout when it
    // fails; false when the user gave up.
    bool retryFileStep(const QString &askedAbout, const std::function<bool()> &step);
    void chooseCancelForAll();

    QString archivePath;
    std::atomic<int> currentItemIndex{0};
    qint64 ownFormatTotal = 0;
    qint64 archiveBirthTime = 0;
    WrittenFileSet writtenFiles;
    mutable QMutex writtenFilesLock;
    QSet<QString> elevatedPaths;
    QSet<QString> elevatedFolders;
    int lastResult = 0;
    ExtractParams extractJob;
    CompressParams compressJob;
    ArchiveFormat format;
    QList<ArchiveItemInfo> items;
    // Named apart from the progress signal.
    CProgressInfo *progressInfo;
    bool retryWithNewPassword = false;
    QString password;
    bool promptCancelled = false;
    std::atomic<bool> jobFailed{false};
    // The archive for which the cache supplied the current password, and the archive for which a
    // password from the cache turned out wrong: the cache is passed over for it from then on.
    QString passwordFromCacheFor;
    QString cachePasswordFailedFor;
    // The archive that openArchive listed last; browsing leaves nameless entries out.
    QString listedPath;
    bool wrongPasswordSeen = false;
    bool extracting = false;
    // The failure an unattended run reported last.
    QString lastUnattendedFailure;

    std::unique_ptr<CodecRoad> codecRoad;
    std::unique_ptr<TarCompoundRoad> tarCompoundRoad;
    std::unique_ptr<QzRoad> qzRoad;
};
