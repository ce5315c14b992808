#include "socketthread.h"

#include "copyworker.h"
#include "fileserverprotocol.h"
#include "localfileops.h"
#include "myqtcpsocket.h"
#include "socketowner.h"

#include <QDataStream>
#include <QDebug>
#include <QDirIterator>
#include <QHostAddress>
#include <QMutexLocker>

#include <tuple>
#include <utility>

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace FileServerProtocol;

namespace {

// Paths from the client are absolute (the server's working folder is not the client's) and hold no NUL,
// which would cut the name that the system sees.
bool isAcceptablePath(const QString &path)
{
    return path.startsWith(QLatin1Char('/')) && !path.contains(QChar(0));
}

// A negative count becomes 0 and a large one maxBlockSize, so an oversized read is answered with a
// shorter block, while an oversized write ends the connection.
qint64 clampedReadSize(qint64 n)
{
    return qBound<qint64>(0, n, maxBlockSize);
}

QByteArray serializeStringList(const QStringList &list)
{
    QByteArray bytes;
    // No stream version is set, so the format is the default of the Qt in use and the reader has
    // to match it.
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << list;
    return bytes;
}

QStringList listNestedFiles(const QString &directory, QDir::Filters filters)
{
    // The folder itself is the first entry, so even an empty folder gives a list of one. Linked
    // folders are not entered, as the iterator is not told to follow links.
    QStringList list{directory};
    QDirIterator it(directory, filters, QDirIterator::Subdirectories);
    while (it.hasNext())
        list.append(it.next());
    return list;
}

// Moves up to size bytes at offset, one pread or pwrite call (move) after another, again after an
// interruption; the count moved, short of size at a failure or at the end of the file.
template <class Move> qint64 moveAt(qint64 size, qint64 offset, Move move)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = move(done, static_cast<size_t>(size - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

// Reads up to size bytes at offset; the count read, 0 on failure.
qint64 readAt(int fd, char *buffer, qint64 size, qint64 offset)
{
    return moveAt(size, offset, [&](qint64 done, size_t count, qint64 at) {
        return ::pread(fd, buffer + done, count, at);
    });
}

// Writes at offset without buffering; the count that reached the file.
qint64 writeAt(int fd, const char *data, qint64 size, qint64 offset)
{
    return moveAt(size, offset,
                  [&](qint64 done, size_t count, qint64 at) { return ::pwrite(fd, data + done, count, at); });
}

} // namespace

SocketThread::SocketThread(qintptr socketDescriptor, qint64 starterPid, quint64 starterStartTime,
                           std::atomic<int> *commandCounts, QObject *parent)
    : QThread(parent), m_socketDescriptor(socketDescriptor), m_starterPid(starterPid),
      m_starterStartTime(starterStartTime), m_commandCounts(commandCounts)
{
    workerThread.setObjectName(QStringLiteral("workerThread"));
}

SocketThread::~SocketThread()
{
    // run() has stopped workerThread before it ended.
    delete m_copyWorker;
}

bool SocketThread::isPeerTheStarter(MyQTcpSocket &socket) const
{
    // toIPv4Address answers 0 for an address that it cannot convert, so these flags, not the
    // numbers, tell whether the conversion worked.
    bool peerIsV4 = false;
    bool localIsV4 = false;
    const quint32 peer = socket.peerAddress().toIPv4Address(&peerIsV4);
    const quint32 local = socket.localAddress().toIPv4Address(&localIsV4);
    if (!peerIsV4 || !localIsV4)
        return false;
    return SocketOwner::isPeerOwnedBy(peer, socket.peerPort(), local, socket.localPort(), m_starterPid,
                                      m_starterStartTime);
}

void SocketThread::run()
{
    {
        MyQTcpSocket socket;
        if (!socket.setSocketDescriptor(m_socketDescriptor, QAbstractSocket::ConnectedState,
                                        QIODevice::ReadWrite)) {
            ::close(static_cast<int>(m_socketDescriptor));
        } else if (m_starterStartTime == 0 || !isPeerTheStarter(socket)) {
            // Checked before anything is read: a stranger gets a reset and nothing else.
            qDebug() << "refused a connection from" << socket.peerAddress().toString() << socket.peerPort();
            socket.abortWithReset();
        } else {
            for (;;) {
                const std::optional<qint64> command = socket.readInt();
                if (!command)
                    break;
                if (*command < firstCommand || *command > lastCommand)
                    continue;
                if (m_commandCounts)
                    ++m_commandCounts[*command];
                const bool goOn = serve(socket, static_cast<int>(*command));
                // Replies are buffered by the socket; each one leaves before the next request is read.
                if (!socket.flushAll(dataWaitMs) || !goOn)
                    break;
            }
            socket.abort();
        }
    }
    m_currentFile.reset();
    // A copy that still runs is completed first; this waits here, in the connection's own thread.
    {
        QMutexLocker locker(&m_copyLock);
        workerThread.quit();
    }
    workerThread.wait();
}

// Runs in the thread that owns this object, not in workerThread, which could not wait for itself.
// With two copies pending, the first signal lowers the count to 1 and leaves the thread running;
// the second lowers it to 0 and stops it.
void SocketThread::copyFinished()
{
    QMutexLocker locker(&m_copyLock);
    if (--m_pendingCopies > 0)
        return;
    m_pendingCopies = 0;
    workerThread.quit();
    // The wait happens under the lock because a thread told to quit still counts as running until
    // it ends, and startCopy() would then post a copy to it without starting it again. The limit
    // keeps the server's thread from blocking for good.
    workerThread.wait(3000);
}

// Each copy gets a new worker, so its status and byte count start at 0, and CopyStatus reports the
// latest copy asked for. Copies share one thread and so run one after another.
void SocketThread::startCopy(const QString &source, const QString &destination, bool shouldForce)
{
    QMutexLocker locker(&m_copyLock);
    // A stopped thread has no event loop to carry out a queued deletion, so its old worker is
    // deleted directly.
    if (m_copyWorker) {
        // Released once its copy has ended: the deletion is queued behind it in workerThread.
        if (workerThread.isRunning())
            m_copyWorker->deleteLater();
        else
            delete m_copyWorker;
    }
    m_copyWorker = new CopyWorker;
    // Moving the worker makes its queued slot run in workerThread; it has no parent, which
    // moveToThread requires.
    m_copyWorker->moveToThread(&workerThread);
    connect(m_copyWorker, &CopyWorker::finished, this, &SocketThread::copyFinished, Qt::QueuedConnection);
    // Counted before the call is posted and under the lock, so the end of an earlier copy cannot
    // stop the thread that this one needs.
    ++m_pendingCopies;
    if (!workerThread.isRunning())
        workerThread.start(QThread::InheritPriority);
    // A queued call keeps its own copies of the arguments and waits in the worker's event queue
    // until the thread's loop takes it.
    QMetaObject::invokeMethod(m_copyWorker, "copyFile", Qt::QueuedConnection, Q_ARG(QString, source),
                              Q_ARG(QString, destination), Q_ARG(bool, shouldForce));
}

struct SocketThread::Block
{
    QByteArray data;
};

// The arguments are read in the order the command gives them; once one is lost, nothing more is read
// (the rest of the connection cannot be trusted) and the request ends the connection.
class SocketThread::Request
{
public:
    explicit Request(MyQTcpSocket &socket) : socket(socket) {}

    void read(QString &text)
    {
        take(text, [this] { return socket.readString(); });
    }
    void read(qint64 &number)
    {
        take(number, [this] { return socket.readInt(); });
    }
    // A block above the protocol's limit is not read: the connection ends before any of it is parsed.
    void read(Block &block)
    {
        qint64 size = 0;
        read(size);
        if (size > maxBlockSize)
            lost = true;
        take(block.data, [this, size] { return socket.readBytes(qMax<qint64>(0, size)); });
    }
    // Every argument so far has arrived.
    bool complete() const { return !lost; }

    void answer(qint64 value) { socket.writeInt(value); }
    // The block's length, then the block.
    void answerBlock(const QByteArray &data)
    {
        socket.writeInt(data.size());
        socket.writeBlock(data.constData(), data.size());
    }

private:
    template <class Value, class Reader> void take(Value &out, Reader reader)
    {
        if (lost)
            return;
        auto value = reader();
        lost = !value;
        if (value)
            out = std::move(*value);
    }

    MyQTcpSocket &socket;
    bool lost = false;
};

template <class... Arguments>
SocketThread::Handler SocketThread::handlerOf(void (SocketThread::*serve)(Request &, Arguments...))
{
    return [serve](SocketThread &thread, Request &request) {
        std::tuple<std::decay_t<Arguments>...> arguments;
        std::apply([&request](auto &...values) { (request.read(values), ...); }, arguments);
        if (!request.complete())
            return false;
        std::apply([&](const auto &...values) { (thread.*serve)(request, values...); }, arguments);
        return true;
    };
}

bool SocketThread::serve(MyQTcpSocket &socket, int command)
{
    // CloseConnection and Quit have no handler: they end the connection.
    static const std::pair<int, Handler> handlers[] = {
        {OpenFile, handlerOf(&SocketThread::serveOpenFile)},
        {ReadOpenFile, handlerOf(&SocketThread::serveReadOpenFile)},
        {WriteOpenFile, handlerOf(&SocketThread::serveWriteOpenFile)},
        {SeekOpenFile, handlerOf(&SocketThread::serveSeekOpenFile)},
        {CloseFile, handlerOf(&SocketThread::serveCloseFile)},
        {RemovePath, handlerOf(&SocketThread::serveRemovePath)},
        {SetPermissions, handlerOf(&SocketThread::serveSetPermissions)},
        {StartCopy, handlerOf(&SocketThread::serveStartCopy)},
        {CopyStatus, handlerOf(&SocketThread::serveCopyStatus)},
        {RenameFile, handlerOf(&SocketThread::serveRenameFile)},
        {MakeDirectory, handlerOf(&SocketThread::serveMakeDirectory)},
        {GetNestedFiles, handlerOf(&SocketThread::serveGetNestedFiles)},
        {OpenFileSize, handlerOf(&SocketThread::serveOpenFileSize)},
        {OpenFilePosition, handlerOf(&SocketThread::serveOpenFilePosition)},
        {ReadFileAt, handlerOf(&SocketThread::serveReadFileAt)},
        {WriteFileAt, handlerOf(&SocketThread::serveWriteFileAt)},
        {FileSize, handlerOf(&SocketThread::serveFileSize)},
        {CanFileBeOpened, handlerOf(&SocketThread::serveCanFileBeOpened)},
        {CreateEmptyFile, handlerOf(&SocketThread::serveCreateEmptyFile)},
    };
    for (const auto &[number, handler] : handlers) {
        if (number == command) {
            Request request(socket);
            return handler(*this, request);
        }
    }
    return false;
}

void SocketThread::serveOpenFile(Request &request, const QString &path, qint64 mode)
{
    m_currentFile.reset();
    bool ok = false;
    qint64 size = 0;
    struct stat info;
    if (isAcceptablePath(path) &&
        !(::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode))) {
        m_currentFile.reset(new QFile(path));
        const QIODevice::OpenMode allowed = QIODevice::ReadWrite | QIODevice::Append | QIODevice::Truncate |
                                            QIODevice::NewOnly | QIODevice::ExistingOnly;
        const QIODevice::OpenMode flags = QIODevice::OpenMode(static_cast<int>(mode)) & allowed;
        // Unbuffered: a write's answer counts what reached the file.
        ok = flags != QIODevice::NotOpen && m_currentFile->open(flags | QIODevice::Unbuffered);
        size = m_currentFile->size();
        if (!ok)
            m_currentFile.reset();
    }
    request.answer(ok);
    request.answer(size);
}

void SocketThread::serveReadOpenFile(Request &request, qint64 size)
{
    request.answerBlock(m_currentFile ? m_currentFile->read(clampedReadSize(size)) : QByteArray());
}

void SocketThread::serveWriteOpenFile(Request &request, const Block &block)
{
    request.answer(m_currentFile ? qMax<qint64>(0, m_currentFile->write(block.data)) : 0);
}

void SocketThread::serveSeekOpenFile(Request &request, qint64 position)
{
    request.answer(m_currentFile && position >= 0 && m_currentFile->seek(position));
}

void SocketThread::serveCloseFile(Request &request)
{
    m_currentFile.reset();
    request.answer(1);
}

void SocketThread::serveRemovePath(Request &request, const QString &path, qint64 toRecycleBin)
{
    request.answer(isAcceptablePath(path) && localRemovePath(path, toRecycleBin != 0));
}

void SocketThread::serveSetPermissions(Request &request, qint64 permissions)
{
    request.answer(m_currentFile &&
                   m_currentFile->setPermissions(QFileDevice::Permissions(static_cast<int>(permissions))));
}

// No answer: the client asks for the copy's status.
void SocketThread::serveStartCopy(Request &, const QString &source, const QString &destination, qint64 force)
{
    // The worker refuses paths that are not absolute with CannotOpenSourceFile.
    startCopy(source, destination, force != 0);
}

void SocketThread::serveCopyStatus(Request &request)
{
    if (!m_copyWorker) {
        request.answer(noCopyStatus);
        request.answer(0);
        request.answer(0);
        return;
    }
    // Done is read first: it is stored after the status, so a done copy shows its final status.
    const bool done = m_copyWorker->isDone();
    request.answer(m_copyWorker->status());
    request.answer(m_copyWorker->bytesCopied());
    request.answer(done);
}

void SocketThread::serveRenameFile(Request &request, const QString &from, const QString &to)
{
    request.answer(isAcceptablePath(from) && isAcceptablePath(to) && renameWithoutReplacing(from, to));
}

void SocketThread::serveMakeDirectory(Request &request, const QString &path)
{
    request.answer(isAcceptablePath(path) && ::mkdir(QFile::encodeName(path).constData(), 0777) == 0);
}

void SocketThread::serveGetNestedFiles(Request &request, const QString &directory, qint64 filters)
{
    QByteArray bytes;
    if (isAcceptablePath(directory))
        bytes = serializeStringList(listNestedFiles(directory, QDir::Filters(static_cast<int>(filters))));
    // A list that does not fit one block is answered as a failure.
    if (bytes.size() > maxBlockSize)
        bytes.clear();
    request.answerBlock(bytes);
}

void SocketThread::serveOpenFileSize(Request &request)
{
    request.answer(m_currentFile ? m_currentFile->size() : -1);
}

void SocketThread::serveOpenFilePosition(Request &request)
{
    request.answer(m_currentFile ? m_currentFile->pos() : -1);
}

void SocketThread::serveReadFileAt(Request &request, const QString &path, qint64 offset, qint64 size)
{
    const qint64 wanted = clampedReadSize(size);
    QByteArray data;
    qint64 remaining = 0;
    if (isAcceptablePath(path) && offset >= 0) {
        const int fd = openRegularFile(path, O_RDONLY);
        struct stat info;
        if (fd >= 0 && ::fstat(fd, &info) == 0) {
            data.resize(static_cast<int>(wanted));
            data.resize(static_cast<int>(readAt(fd, data.data(), wanted, offset)));
            remaining = info.st_size - data.size() - offset;
        }
        if (fd >= 0)
            ::close(fd);
    }
    qDebug() << "ReadFileAt" << path << "offset " << offset << "numberOfBytesToRead " << size << data.size();
    request.answer(remaining);
    request.answerBlock(data);
}

void SocketThread::serveWriteFileAt(Request &request, const QString &path, qint64 offset, const Block &block)
{
    qint64 written = 0;
    if (isAcceptablePath(path) && offset >= 0) {
        const int fd = openRegularFile(path, O_RDWR | O_CREAT);
        if (fd >= 0) {
            written = writeAt(fd, block.data.constData(), block.data.size(), offset);
            ::close(fd);
        }
    }
    request.answer(written);
}

void SocketThread::serveFileSize(Request &request, const QString &path)
{
    qint64 size = -1;
    if (isAcceptablePath(path)) {
        struct stat info;
        size = ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_size : 0;
    }
    request.answer(size);
}

void SocketThread::serveCanFileBeOpened(Request &request, const QString &path, qint64 readOnly)
{
    request.answer(isAcceptablePath(path) && localCanFileBeOpened(path, readOnly != 0));
}

void SocketThread::serveCreateEmptyFile(Request &request, const QString &path)
{
    request.answer(isAcceptablePath(path) && localCreateFile(path));
}
