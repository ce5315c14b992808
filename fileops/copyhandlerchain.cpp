#include "copyhandlerchain.h"

#include "appstate.h"
#include "archivepaths.h"
#include "elevatedfileops.h"
#include "fileclient.h"
#include "localfileops.h"
#include "pathutils.h"
#include "qtcopythread_p.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A sleep between two status questions to the administrator program's copy.
constexpr unsigned long statusPollMs = 5;

// A file that this call creates is a regular file: it needs no test of its kind. It is private to
// its owner while its data is written; the source's mode follows once the data is in.
int createNewFile(const QByteArray &path)
{
    return ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
}

bool writeAll(int fd, const char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool isFolderEmpty(FileClient &client, const QString &folder)
{
    const QStringList entries =
        client.getNestedFiles(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return entries.size() == 1;
}

} // namespace

PathStatus PathStatus::of(const QByteArray &path)
{
    PathStatus status;
    status.exists = ::lstat(path.constData(), &status.info) == 0;
    return status;
}

PathStatus PathStatus::followed(const QByteArray &path)
{
    PathStatus status;
    status.exists = ::stat(path.constData(), &status.info) == 0;
    return status;
}

CopyAttempt::CopyAttempt(QtCopyThread *thread, int id, const QtCopyThread::Request &request,
                         bool destinationAbsent)
    : thread(thread), id(id), request(request), source(QFile::encodeName(request.source)),
      destination(QFile::encodeName(request.destination)), sourceStatus(PathStatus::of(source)),
      destinationStatus(destinationAbsent ? PathStatus() : PathStatus::of(destination)),
      destinationAssumedAbsent(destinationAbsent)
{
}

void CopyAttempt::setDestination(const QString &path)
{
    request.destination = path;
    destination = QFile::encodeName(path);
    destinationStatus = PathStatus::of(destination);
    destinationAssumedAbsent = false;
}

ChainNode::ChainNode(CopyAttempt &attempt, std::unique_ptr<ChainNode> wrapped)
    : m_attempt(attempt), m_wrapped(std::move(wrapped))
{
}

ChainNode::~ChainNode() = default;

bool ChainNode::handle()
{
    return m_wrapped ? m_wrapped->handle() : false;
}

CanceledNode::CanceledNode(CopyAttempt &attempt, std::unique_ptr<ChainNode> wrapped, bool canceled)
    : ChainNode(attempt, std::move(wrapped)), m_canceled(canceled)
{
}

bool CanceledNode::handle()
{
    if (!m_canceled)
        return ChainNode::handle();
    if (request().directory)
        thread()->dropChildRequests(id());
    setError(QtFileCopier::Canceled);
    return true;
}

bool SourceExistsNode::handle()
{
    // lstat: a dangling link exists as the link it is.
    if (!m_attempt.sourceStatus.exists) {
        setError(QtFileCopier::SourceDoesNotExist);
        return false;
    }
    return ChainNode::handle();
}

OverwriteNode::OverwriteNode(CopyAttempt &attempt, std::unique_ptr<ChainNode> wrapped, bool overwriteAllowed,
                             bool renameAll, bool renameThis)
    : ChainNode(attempt, std::move(wrapped)), m_overwriteAllowed(overwriteAllowed), m_renameAll(renameAll),
      m_renameThis(renameThis)
{
}

bool OverwriteNode::handle()
{
    // A move whose data is already at the destination only has its source left to remove.
    const bool allowed =
        hasOption(QtFileCopier::NoInteraction) || m_overwriteAllowed || request().sourceRemovalFailed;
    const PathStatus &destination = m_attempt.destinationStatus;
    if (destination.exists && !destination.isDirectory() && !allowed && !m_renameAll && !m_renameThis) {
        setError(QtFileCopier::DestinationAlreadyExists);
        return false;
    }
    return ChainNode::handle();
}

bool MakeLinksNode::handle()
{
    if (!hasOption(QtFileCopier::MakeLinks))
        return ChainNode::handle();
    const QByteArray target = QFile::encodeName(QFileInfo(request().source).absoluteFilePath());
    if (::symlink(target.constData(), m_attempt.destination.constData()) == 0)
        return true;
    setError(QtFileCopier::CannotCreateSymbolicLink);
    return false;
}

bool RenameNode::handle()
{
    const bool followsLink =
        hasOption(QtFileCopier::FollowLinks) && (request().directory || m_attempt.sourceStatus.isLink());
    if (!request().move || followsLink ||
        !thread()->isSameStorageCached(request().source, request().destination))
        return ChainNode::handle();
    const bool elevated = isElevatedMode();
    qDebug() << "isElevated: " << elevated;
    bool renamed;
    if (elevated) {
        FileClient client;
        renamed = client.renameFile(request().source, request().destination);
    } else {
        renamed = renameWithoutReplacing(request().source, request().destination);
    }
    // A taken destination or another file system: the move goes by copy and removal.
    if (!renamed)
        return ChainNode::handle();
    if (request().directory) {
        thread()->reportProgress(id(), 0);
        for (const int child : request().childIds)
            thread()->finishRenamedRequest(child);
    } else {
        const PathStatus &source = m_attempt.sourceStatus;
        thread()->reportProgress(id(), source.isRegular() ? source.info.st_size : 0);
    }
    return true;
}

bool MoveNode::handle()
{
    if (!request().move)
        return ChainNode::handle();
    bool result = true;
    if (!thread()->sourceRemovalFailed(id())) {
        result = ChainNode::handle();
        if (!result || error() != QtFileCopier::NoError)
            return result;
    }
    const bool removed = removeSource();
    thread()->setSourceRemovalFailed(id(), !removed);
    if (!removed) {
        setError(QtFileCopier::CannotRemoveSource);
        return false;
    }
    return result;
}

bool MoveNode::removeSource()
{
    if (!request().directory) {
        if (isElevatedMode())
            return elevatedRemovePath(request().source, false);
        return ::unlink(m_attempt.source.constData()) == 0;
    }
    // Only an empty folder goes: an entry that was skipped, failed or came meanwhile keeps it.
    if (isElevatedMode()) {
        FileClient client;
        return isFolderEmpty(client, request().source) && client.remove(request().source);
    }
    return ::rmdir(m_attempt.source.constData()) == 0;
}

bool CopyDirNode::handle()
{
    if (!request().directory)
        return ChainNode::handle();
    const PathStatus source = hasOption(QtFileCopier::FollowLinks) ? PathStatus::followed(m_attempt.source)
                                                                   : m_attempt.sourceStatus;
    if (!source.isDirectory()) {
        setError(QtFileCopier::SourceFileOmitted);
        return false;
    }
    if (request().unlisted) {
        setError(QtFileCopier::CannotOpenSourceFile);
        return false;
    }
    const PathStatus &destination = m_attempt.destinationStatus;
    bool created = false;
    if (destination.exists) {
        // A link is never gone through, whatever it points to.
        if (!destination.isDirectory()) {
            setError(QtFileCopier::CannotCreateDestinationDirectory);
            return false;
        }
    } else {
        const QString folder = QFileInfo(request().destination).path();
        if (!PathStatus::followed(QFile::encodeName(folder)).isDirectory()) {
            setError(QtFileCopier::PathToDestinationDoesNotExist);
            return false;
        }
        // One level: locally one mkdir, which never makes a missing parent; elevated the administrator
        // program makes the last level only.
        created = isElevatedMode() ? elevatedMkpath(request().destination)
                                   : ::mkdir(m_attempt.destination.constData(), 0700) == 0;
        if (!created && errno == EEXIST && m_attempt.destinationAssumedAbsent &&
            PathStatus::of(m_attempt.destination).isDirectory()) {
            // Made meanwhile by someone else: the entries merge into it, as into any existing folder.
        } else if (!created) {
            setError(QtFileCopier::CannotCreateDestinationDirectory);
            return false;
        }
    }
    if (created)
        thread()->enterFreshFolder(request().destination);
    for (const int child : request().childIds)
        thread()->handleRequest(child);
    if (created)
        thread()->leaveFreshFolder();
    // The folder stays writable while it is filled, then gets the source's mode.
    if (created)
        ::chmod(m_attempt.destination.constData(), source.info.st_mode & 0777);
    if (thread()->isCanceled(id()))
        setError(QtFileCopier::Canceled);
    return true;
}

CopyFileNode::CopyFileNode(CopyAttempt &attempt, bool renameAll, bool renameThis)
    : ChainNode(attempt, nullptr), m_renameAll(renameAll), m_renameThis(renameThis)
{
}

bool CopyFileNode::fail(int code)
{
    setError(code);
    return false;
}

bool CopyFileNode::handle()
{
    if (request().directory)
        return fail(QtFileCopier::SourceDirectoryOmitted);
    // Keep both: the copy takes the first free name. Only a taken name is renamed.
    if ((m_renameAll || m_renameThis) && m_attempt.destinationStatus.exists) {
        m_attempt.setDestination(uniqueFileName(request().destination, QStringLiteral("_%1"), false));
        thread()->reportDestination(id(), request().destination);
    }
    if (m_attempt.sourceStatus.isLink() && !hasOption(QtFileCopier::FollowLinks))
        return copyLink();
    return isElevatedMode() ? copyThroughAdministrator() : copyLocally();
}

// Links are made in this process also in elevated mode: the protocol has no command for them.
bool CopyFileNode::copyLink()
{
    QByteArray text;
    if (!readLinkText(m_attempt.source, text))
        return fail(QtFileCopier::CannotOpenSourceFile);
    const PathStatus &destination = m_attempt.destinationStatus;
    if (destination.exists) {
        if (destination.isDirectory() || destination.isSameFileAs(m_attempt.sourceStatus.info))
            return fail(QtFileCopier::CannotOpenDestinationFile);
        if (::unlink(m_attempt.destination.constData()) != 0)
            return fail(hasOption(QtFileCopier::ForceReplace) ? QtFileCopier::CannotRemoveDestinationFile
                                                              : QtFileCopier::CannotOpenDestinationFile);
    }
    if (::symlink(text.constData(), m_attempt.destination.constData()) != 0)
        return fail(errno == EEXIST && m_attempt.destinationAssumedAbsent
                        ? QtFileCopier::DestinationAlreadyExists
                        : QtFileCopier::CannotOpenDestinationFile);
    thread()->reportProgress(id(), 0);
    return true;
}

int CopyFileNode::openDestination(const struct stat &source)
{
    const PathStatus &destination = m_attempt.destinationStatus;
    const QByteArray &path = m_attempt.destination;
    if (!destination.exists) {
        const int fd = createNewFile(path);
        if (fd < 0 && errno == EEXIST && m_attempt.destinationAssumedAbsent)
            setError(QtFileCopier::DestinationAlreadyExists);
        return fd;
    }
    // Through a hard link, or a path through a link to the source's folder, writing would truncate
    // the source itself.
    if (destination.isSameFileAs(source) || destination.isDirectory()) {
        errno = EINVAL;
        return -1;
    }
    if (destination.isRegular()) {
        const int fd = openRegularFile(path, O_WRONLY | O_TRUNC | O_NOFOLLOW, 0, nullptr);
        if (fd >= 0 || !hasOption(QtFileCopier::ForceReplace))
            return fd;
    }
    if (::unlink(path.constData()) != 0) {
        if (hasOption(QtFileCopier::ForceReplace))
            setError(QtFileCopier::CannotRemoveDestinationFile);
        return -1;
    }
    return createNewFile(path);
}

bool CopyFileNode::copyLocally()
{
    const bool follow = hasOption(QtFileCopier::FollowLinks);
    // A FIFO, a socket or a device is never opened.
    const PathStatus source = follow ? PathStatus::followed(m_attempt.source) : m_attempt.sourceStatus;
    if (!source.isRegular())
        return fail(QtFileCopier::CannotOpenSourceFile);
    struct stat opened;
    const int in = openRegularFile(m_attempt.source, O_RDONLY | (follow ? 0 : O_NOFOLLOW), 0, &opened);
    if (in < 0)
        return fail(QtFileCopier::CannotOpenSourceFile);
    const int out = openDestination(opened);
    if (out < 0) {
        ::close(in);
        return fail(error() != QtFileCopier::NoError ? error() : QtFileCopier::CannotOpenDestinationFile);
    }
    int result = copyData(in, out, opened.st_size);
    if (result == QtFileCopier::NoError)
        ::fchmod(out, opened.st_mode & 0777);
    // Written data can still fail to reach the file at close: that is a failed copy too.
    if (::close(out) != 0 && result == QtFileCopier::NoError)
        result = QtFileCopier::CannotWriteDestinationFile;
    ::close(in);
    if (result == QtFileCopier::NoError)
        return true;
    ::unlink(m_attempt.destination.constData());
    setError(result);
    return result == QtFileCopier::Canceled;
}

int CopyFileNode::copyData(int in, int out, qint64 size)
{
    qint64 total = 0;
    bool kernelCopy = true;
    char *buffer = nullptr;
    for (;;) {
        ssize_t n;
        if (kernelCopy) {
            n = ::copy_file_range(in, nullptr, out, nullptr, size_t(QtCopyThread::copyBufferSize), 0);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EFBIG || errno == ENOSPC || errno == EDQUOT)
                    return QtFileCopier::CannotWriteDestinationFile;
                // Across file systems and the like; the plain road also tells which side fails.
                kernelCopy = false;
                continue;
            }
            // A file that shows no size (procfs) or came short is read to its real end.
            if (n == 0) {
                if (total >= size && size > 0)
                    break;
                kernelCopy = false;
                continue;
            }
        } else {
            if (!buffer) {
                buffer = thread()->copyBuffer();
                if (!buffer)
                    return QtFileCopier::CannotReadSourceFile;
            }
            n = ::read(in, buffer, size_t(QtCopyThread::copyBufferSize));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return QtFileCopier::CannotReadSourceFile;
            }
            if (n == 0)
                break;
            if (!writeAll(out, buffer, n))
                return QtFileCopier::CannotWriteDestinationFile;
        }
        total += n;
        runCopyStepHook(id(), total);
        if (thread()->isCanceled(id()))
            return QtFileCopier::Canceled;
        if (thread()->takeProgressRequest())
            thread()->reportProgress(id(), total);
    }
    thread()->reportProgress(id(), total);
    return QtFileCopier::NoError;
}

bool CopyFileNode::copyThroughAdministrator()
{
    const bool follow = hasOption(QtFileCopier::FollowLinks);
    const PathStatus source = follow ? PathStatus::followed(m_attempt.source) : m_attempt.sourceStatus;
    if (!source.isRegular())
        return fail(QtFileCopier::CannotOpenSourceFile);
    const PathStatus &destination = m_attempt.destinationStatus;
    if (destination.isSameFileAs(source.info))
        return fail(QtFileCopier::CannotOpenDestinationFile);
    // The administrator program's copy would write through a link: the link goes first.
    if (destination.exists && !destination.isRegular() && !destination.isDirectory() &&
        !elevatedRemovePath(request().destination, false))
        return fail(QtFileCopier::CannotOpenDestinationFile);
    FileClient client;
    if (!client.copyFile(request().source, request().destination, hasOption(QtFileCopier::ForceReplace)))
        return fail(QtFileCopier::CannotOpenDestinationFile);
    FileClient::CopyState state = client.copyStatus();
    while (state.status == QtFileCopier::NoError) {
        QThread::msleep(statusPollMs);
        thread()->reportProgress(id(), state.bytesCopied);
        if (state.done)
            return true;
        state = client.copyStatus();
    }
    return fail(state.status);
}

bool runCopyChain(QtCopyThread *thread, int id, const QtCopyThread::Request &request,
                  const QtCopyThread::Decisions &decisions, int &error)
{
    CopyAttempt attempt(thread, id, request, decisions.inFreshFolder && !isElevatedMode());
    const bool renameThis = decisions.rename && decisions.renameId == id;
    std::unique_ptr<ChainNode> chain =
        std::make_unique<CopyFileNode>(attempt, decisions.renameAll, renameThis);
    chain = std::make_unique<CopyDirNode>(attempt, std::move(chain));
    chain = std::make_unique<MoveNode>(attempt, std::move(chain));
    chain = std::make_unique<RenameNode>(attempt, std::move(chain));
    chain = std::make_unique<MakeLinksNode>(attempt, std::move(chain));
    chain = std::make_unique<OverwriteNode>(attempt, std::move(chain),
                                            request.overwrite || decisions.overwriteAll, decisions.renameAll,
                                            renameThis);
    chain = std::make_unique<SourceExistsNode>(attempt, std::move(chain));
    chain = std::make_unique<CanceledNode>(attempt, std::move(chain), request.canceled);
    const bool handled = chain->handle();
    error = attempt.error;
    return handled;
}
