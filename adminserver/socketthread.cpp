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

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace FileServerProtocol;

namespace {

// Paths from the client are absolute (the server's working folder is not the client's) and hold no NUL,
// which would cut the name that the system sees.
bool isAcceptablePath(const std::optional<QString> &path)
{
    return path && path->startsWith(QLatin1Char('/')) && !path->contains(QChar(0));
}

qint64 clampedReadSize(qint64 n)
{
    return qBound<qint64>(0, n, maxBlockSize);
}

QByteArray serializeStringList(const QStringList &list)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << list;
    return bytes;
}

QStringList listNestedFiles(const QString &directory, QDir::Filters filters)
{
    QStringList list{directory};
    QDirIterator it(directory, filters, QDirIterator::Subdirectories);
    while (it.hasNext())
        list.append(it.next());
    return list;
}

// Reads up to size bytes at offset; the count read, 0 on failure.
qint64 readAt(int fd, char *buffer, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buffer + done, static_cast<size_t>(size - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

// Writes at offset without buffering; the count that reached the file.
qint64 writeAt(int fd, const char *data, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, static_cast<size_t>(size - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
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

void SocketThread::copyFinished()
{
    QMutexLocker locker(&m_copyLock);
    if (--m_pendingCopies > 0)
        return;
    m_pendingCopies = 0;
    workerThread.quit();
    workerThread.wait(3000);
}

void SocketThread::startCopy(const QString &source, const QString &destination, bool shouldForce)
{
    QMutexLocker locker(&m_copyLock);
    if (m_copyWorker) {
        // Released once its copy has ended: the deletion is queued behind it in workerThread.
        if (workerThread.isRunning())
            m_copyWorker->deleteLater();
        else
            delete m_copyWorker;
    }
    m_copyWorker = new CopyWorker;
    m_copyWorker->moveToThread(&workerThread);
    connect(m_copyWorker, &CopyWorker::finished, this, &SocketThread::copyFinished, Qt::QueuedConnection);
    ++m_pendingCopies;
    if (!workerThread.isRunning())
        workerThread.start(QThread::InheritPriority);
    QMetaObject::invokeMethod(m_copyWorker, "copyFile", Qt::QueuedConnection, Q_ARG(QString, source),
                              Q_ARG(QString, destination), Q_ARG(bool, shouldForce));
}

bool SocketThread::serve(MyQTcpSocket &socket, int command)
{
    switch (command) {
    case OpenFile: {
        const auto path = socket.readString();
        const auto mode = path ? socket.readInt() : std::nullopt;
        if (!mode)
            return false;
        m_currentFile.reset();
        bool ok = false;
        qint64 size = 0;
        struct stat info;
        if (isAcceptablePath(path) &&
            !(::stat(QFile::encodeName(*path).constData(), &info) == 0 && !S_ISREG(info.st_mode))) {
            m_currentFile.reset(new QFile(*path));
            const QIODevice::OpenMode allowed = QIODevice::ReadWrite | QIODevice::Append |
                                                QIODevice::Truncate | QIODevice::NewOnly |
                                                QIODevice::ExistingOnly;
            const QIODevice::OpenMode flags = QIODevice::OpenMode(static_cast<int>(*mode)) & allowed;
            // Unbuffered: a write's answer counts what reached the file.
            ok = flags != QIODevice::NotOpen && m_currentFile->open(flags | QIODevice::Unbuffered);
            size = m_currentFile->size();
            if (!ok)
                m_currentFile.reset();
        }
        socket.writeInt(ok ? 1 : 0);
        socket.writeInt(size);
        return true;
    }
    case ReadOpenFile: {
        const auto n = socket.readInt();
        if (!n)
            return false;
        QByteArray data;
        if (m_currentFile)
            data = m_currentFile->read(clampedReadSize(*n));
        socket.writeInt(data.size());
        socket.writeBlock(data.constData(), data.size());
        return true;
    }
    case WriteOpenFile: {
        const auto n = socket.readInt();
        if (!n || *n > maxBlockSize)
            return false;
        const auto data = socket.readBytes(qMax<qint64>(0, *n));
        if (!data)
            return false;
        qint64 written = 0;
        if (m_currentFile)
            written = qMax<qint64>(0, m_currentFile->write(*data));
        socket.writeInt(written);
        return true;
    }
    case SeekOpenFile: {
        const auto position = socket.readInt();
        if (!position)
            return false;
        socket.writeInt(m_currentFile && *position >= 0 && m_currentFile->seek(*position) ? 1 : 0);
        return true;
    }
    case CloseFile:
        m_currentFile.reset();
        socket.writeInt(1);
        return true;
    case RemovePath: {
        const auto path = socket.readString();
        const auto toRecycleBin = path ? socket.readInt() : std::nullopt;
        if (!toRecycleBin)
            return false;
        socket.writeInt(isAcceptablePath(path) && localRemovePath(*path, *toRecycleBin != 0) ? 1 : 0);
        return true;
    }
    case SetPermissions: {
        const auto permissions = socket.readInt();
        if (!permissions)
            return false;
        const bool ok = m_currentFile && m_currentFile->setPermissions(
                                             QFileDevice::Permissions(static_cast<int>(*permissions)));
        socket.writeInt(ok ? 1 : 0);
        return true;
    }
    case StartCopy: {
        const auto source = socket.readString();
        const auto destination = source ? socket.readString() : std::nullopt;
        const auto force = destination ? socket.readInt() : std::nullopt;
        if (!force)
            return false;
        // The worker refuses paths that are not absolute with CannotOpenSourceFile.
        startCopy(*source, *destination, *force != 0);
        return true;
    }
    case CopyStatus: {
        if (!m_copyWorker) {
            socket.writeInt(noCopyStatus);
            socket.writeInt(0);
            socket.writeInt(0);
            return true;
        }
        // Done is read first: it is stored after the status, so a done copy shows its final status.
        const bool done = m_copyWorker->isDone();
        socket.writeInt(m_copyWorker->status());
        socket.writeInt(m_copyWorker->bytesCopied());
        socket.writeInt(done ? 1 : 0);
        return true;
    }
    case RenameFile: {
        const auto from = socket.readString();
        const auto to = from ? socket.readString() : std::nullopt;
        if (!to)
            return false;
        socket.writeInt(
            isAcceptablePath(from) && isAcceptablePath(to) && renameWithoutReplacing(*from, *to) ? 1 : 0);
        return true;
    }
    case MakeDirectory: {
        const auto path = socket.readString();
        if (!path)
            return false;
        socket.writeInt(
            isAcceptablePath(path) && ::mkdir(QFile::encodeName(*path).constData(), 0777) == 0 ? 1 : 0);
        return true;
    }
    case GetNestedFiles: {
        const auto directory = socket.readString();
        const auto filters = directory ? socket.readInt() : std::nullopt;
        if (!filters)
            return false;
        QByteArray bytes;
        if (isAcceptablePath(directory))
            bytes =
                serializeStringList(listNestedFiles(*directory, QDir::Filters(static_cast<int>(*filters))));
        // A list that does not fit one block is answered as a failure.
        if (bytes.size() > maxBlockSize)
            bytes.clear();
        socket.writeInt(bytes.size());
        socket.writeBlock(bytes.constData(), bytes.size());
        return true;
    }
    case OpenFileSize:
        socket.writeInt(m_currentFile ? m_currentFile->size() : -1);
        return true;
    case OpenFilePosition:
        socket.writeInt(m_currentFile ? m_currentFile->pos() : -1);
        return true;
    case ReadFileAt: {
        const auto path = socket.readString();
        const auto offset = path ? socket.readInt() : std::nullopt;
        const auto n = offset ? socket.readInt() : std::nullopt;
        if (!n)
            return false;
        const qint64 wanted = clampedReadSize(*n);
        QByteArray data;
        qint64 remaining = 0;
        if (isAcceptablePath(path) && *offset >= 0) {
            const int fd = openRegularFile(*path, O_RDONLY);
            struct stat info;
            if (fd >= 0 && ::fstat(fd, &info) == 0) {
                data.resize(static_cast<int>(wanted));
                data.resize(static_cast<int>(readAt(fd, data.data(), wanted, *offset)));
                remaining = info.st_size - data.size() - *offset;
            }
            if (fd >= 0)
                ::close(fd);
        }
        qDebug() << "ReadFileAt" << *path << "offset " << *offset << "numberOfBytesToRead " << *n
                 << data.size();
        socket.writeInt(remaining);
        socket.writeInt(data.size());
        socket.writeBlock(data.constData(), data.size());
        return true;
    }
    case WriteFileAt: {
        const auto path = socket.readString();
        const auto offset = path ? socket.readInt() : std::nullopt;
        const auto n = offset ? socket.readInt() : std::nullopt;
        // A block above the limit is not read, so the connection ends before any of it is parsed.
        if (!n || *n > maxBlockSize)
            return false;
        const auto data = socket.readBytes(qMax<qint64>(0, *n));
        if (!data)
            return false;
        qint64 written = 0;
        if (isAcceptablePath(path) && *offset >= 0) {
            const int fd = openRegularFile(*path, O_RDWR | O_CREAT);
            if (fd >= 0) {
                written = writeAt(fd, data->constData(), data->size(), *offset);
                ::close(fd);
            }
        }
        socket.writeInt(written);
        return true;
    }
    case FileSize: {
        const auto path = socket.readString();
        if (!path)
            return false;
        qint64 size = -1;
        if (isAcceptablePath(path)) {
            struct stat info;
            size = ::stat(QFile::encodeName(*path).constData(), &info) == 0 ? info.st_size : 0;
        }
        socket.writeInt(size);
        return true;
    }
    case CanFileBeOpened: {
        const auto path = socket.readString();
        const auto readOnly = path ? socket.readInt() : std::nullopt;
        if (!readOnly)
            return false;
        socket.writeInt(isAcceptablePath(path) && localCanFileBeOpened(*path, *readOnly != 0) ? 1 : 0);
        return true;
    }
    case CreateEmptyFile: {
        const auto path = socket.readString();
        if (!path)
            return false;
        socket.writeInt(isAcceptablePath(path) && localCreateFile(*path) ? 1 : 0);
        return true;
    }
    case CloseConnection:
    case Quit:
    default:
        return false;
    }
}
