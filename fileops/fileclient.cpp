/*
 * Carries file operations to the administrator program over a loopback TCP connection and returns
 * the results synchronously. A request method checks any paths it has, then gives runRequest a
 * body that writes a command number and its arguments and, except when starting a copy, reads the
 * answer. All bodies run one after another in a single worker thread, where the sockets live,
 * while the caller waits. A client connects only in its constructor; the static calls use two
 * shared clients, which are replaced once they are no longer connected.
 */
#include "fileclient.h"

#include "administratorlauncher.h"
#include "fileserverprotocol.h"
#include "myqtcpsocket.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QEventLoop>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThread>
#include <QtEndian>

#include <memory>

using namespace FileServerProtocol;

namespace {

// Atomic because the worker reads it while another thread may set it.
std::atomic<quint16> clientPort{defaultPort};

// The one thread in which every client's socket lives and every request body runs. Request bodies
// are queued calls into a context object of that thread.
struct ClientWorker
{
    // Guards the fields below. Once set, stopped stays set, so no new worker starts during
    // shutdown.
    QMutex lock;
    QThread *thread = nullptr;
    QObject *context = nullptr;
    bool stopped = false;
};

ClientWorker &clientWorker()
{
    static ClientWorker worker;
    return worker;
}

struct SharedClients
{
    // Guards the two slots only; requests on a shared client are serialised by its own
    // m_sharedUse.
    QMutex lock;
    std::shared_ptr<FileClient> reader;
    std::shared_ptr<FileClient> writer;
};

SharedClients &sharedClients()
{
    static SharedClients shared;
    return shared;
}

// Runs before the application object is gone: the shared clients close their connections while the
// worker still runs, then the worker ends and its objects are deleted in it.
void stopClientWorker()
{
    FileClient::releaseSharedReader();
    FileClient::releaseSharedWriter();
    ClientWorker &worker = clientWorker();
    QThread *thread = nullptr;
    {
        QMutexLocker locker(&worker.lock);
        // Set in the same locked step that empties the fields, so a late caller of workerContext()
        // gets null instead of a new thread.
        worker.stopped = true;
        thread = worker.thread;
        worker.thread = nullptr;
        worker.context = nullptr;
    }
    if (thread) {
        // Waiting happens outside the lock, because a body still running in the worker may call
        // workerContext(), which takes the same lock; holding it here could deadlock.
        thread->quit();
        thread->wait();
        delete thread;
    }
}

// The worker's context object, started on first use; null once the worker has been stopped.
QObject *workerContext()
{
    ClientWorker &worker = clientWorker();
    QMutexLocker locker(&worker.lock);
    if (worker.stopped)
        return nullptr;
    if (!worker.thread) {
        worker.thread = new QThread;
        worker.thread->setObjectName(QStringLiteral("FileClientWorker"));
        worker.context = new QObject;
        // Calls queued to the context run in the thread it belongs to. Its sockets are its
        // children, so deleting it when the thread finishes deletes them as well.
        worker.context->moveToThread(worker.thread);
        QObject::connect(worker.thread, &QThread::finished, worker.context, &QObject::deleteLater);
        worker.thread->start(QThread::InheritPriority);
        if (QCoreApplication::instance())
            qAddPostRoutine(stopClientWorker);
    }
    return worker.context;
}

// Under pkexec the server's working folder is not ours. A text that cannot be sent stays as it is, to
// be refused.
QString absolutePathOf(const QString &path)
{
    if (path.isEmpty() || !MyQTcpSocket::isTransmittable(path))
        return path;
    return QFileInfo(path).absoluteFilePath();
}

std::shared_ptr<FileClient> sharedClient(std::shared_ptr<FileClient> &slot)
{
    {
        QMutexLocker locker(&sharedClients().lock);
        // The returned copy of the pointer keeps the client alive even if the slot is released
        // right afterwards.
        if (slot && slot->isConnected())
            return slot;
    }
    // Connecting may start the administrator program and wait for a password: not under the lock, which
    // a stop needs at once. A retry after a refused start (a dismissed prompt) asks again.
    std::shared_ptr<FileClient> fresh = std::make_shared<FileClient>();
    std::shared_ptr<FileClient> replaced;
    // Declared after both pointers, so the lock is released before they are destroyed, also on the
    // early return below. There another thread's connected client wins and the fresh one is
    // discarded.
    QMutexLocker locker(&sharedClients().lock);
    if (slot && slot->isConnected())
        return slot;
    replaced = std::move(slot);
    slot = fresh;
    locker.unlock();
    // The client replaced, and one made by another thread meanwhile, close outside the lock.
    return fresh;
}

// The list starts with a 32-bit count; every string takes at least its 4-byte length, which bounds a
// count that the block can hold. A larger count would make the stream allocate without limit.
bool decodeStringList(const QByteArray &block, QStringList &list)
{
    if (block.size() < 4)
        return false;
    const quint32 count = qFromBigEndian<quint32>(block.constData());
    // A block of 12 bytes holds at most (12 - 4) / 4 = 2 strings, so a count of 3 is refused.
    if (count > static_cast<quint32>((block.size() - 4) / 4))
        return false;
    QDataStream stream(block);
    stream >> list;
    return stream.status() == QDataStream::Ok;
}

} // namespace

// May block for as long as the administrator program takes to start, including a password prompt.
// Failure is not thrown; it only leaves m_connected false.
FileClient::FileClient()
{
    connectToHost(QStringLiteral("127.0.0.1"));
}

FileClient::~FileClient()
{
    if (!workerContext()) {
        // The worker has ended, and with it the sockets it owned.
        return;
    }
    // The socket belongs to the worker thread and has to be used and deleted there.
    runRequest([this] {
        if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
            m_socket->writeInt(CloseConnection);
            m_socket->flushAll(dataWaitMs);
        }
        delete m_socket.data();
        m_connected = false;
    });
}

void FileClient::setPort(quint16 port)
{
    // Read at the next connection attempt; clients already connected keep their port.
    clientPort = port;
}

quint16 FileClient::port()
{
    return clientPort;
}

// Runs body in the worker thread and returns after it has ended, so a body may capture the
// caller's locals by reference. Once the worker has stopped, body is not run at all, and callers
// return the failure value they set beforehand.
void FileClient::runRequest(const std::function<void()> &body)
{
    QObject *context = workerContext();
    if (!context)
        return;
    // A request made from within the worker runs at once; queueing it and waiting would block the
    // worker on itself.
    if (QThread::currentThread() == context->thread()) {
        body();
        return;
    }
    QSemaphore finished;
    // With an application object the caller waits in an event loop, so its thread goes on handling
    // events, and other code of that thread can run in the meantime. Without one only the
    // semaphore waits.
    const bool useLoop = QCoreApplication::instance() && !QCoreApplication::closingDown();
    std::unique_ptr<QEventLoop> loop;
    QMetaObject::Connection quit;
    if (useLoop) {
        loop.reset(new QEventLoop);
        // Queued, because the body may finish before exec() starts: the quit then waits in this
        // thread's event queue, whereas a direct call would be lost.
        quit =
            connect(this, &FileClient::finishedSignal, loop.get(), &QEventLoop::quit, Qt::QueuedConnection);
    }
    QMetaObject::invokeMethod(
        context,
        [this, &body, &finished] {
            body();
            // Emitted before the release: after it the caller may return and destroy this client
            // and the captured references.
            emit finishedSignal();
            finished.release();
        },
        Qt::QueuedConnection);
    if (loop)
        loop->exec();
    // The loop may also end through an application-wide exit; the body uses this frame until it is done.
    finished.acquire();
    if (quit)
        disconnect(quit);
}

// Opens a request with its command number. On false the body must return at once, leaving its
// result at the failure value.
bool FileClient::beginRequest(int command)
{
    if (!m_socket || !m_socket->writeInt(command)) {
        m_connected = false;
        return false;
    }
    return true;
}

// Used when an answer is missing or implausible. Bytes still under way would be read as the answer
// to the next request, so the connection is given up rather than reused.
void FileClient::dropConnection()
{
    if (m_socket)
        m_socket->abortWithReset();
    m_connected = false;
}

// Called before anything is written, so a refused path leaves the connection usable. An empty list
// passes, which setPermissions relies on.
bool FileClient::checkStrings(int command, const QStringList &texts)
{
    for (const QString &text : texts) {
        if (text.isEmpty() || !MyQTcpSocket::isTransmittable(text)) {
            qWarning("FileClient: %s not sent: a path is empty or holds a line feed or NUL",
                     commandName(command));
            return false;
        }
    }
    return true;
}

bool FileClient::tryConnect(const QString &host, int waitMs)
{
    // Puts the socket back into the unconnected state, so that a second attempt can start on the
    // same object.
    m_socket->abort();
    m_socket->connectToHost(host, clientPort, QIODevice::ReadWrite);
    if (!m_socket->waitForConnected(waitMs)) {
        m_socket->abort();
        return false;
    }
    // Anyone may listen on the port: only our own administrator program gets a request.
    if (!isAdministratorListener(clientPort)) {
        qWarning("FileClient: the listener on port %u is not the administrator program that this process "
                 "started",
                 unsigned(clientPort));
        m_socket->abort();
        return false;
    }
    return true;
}

bool FileClient::connectToHost(const QString &host)
{
    bool result = false;
    runRequest([&] {
        // A child of the worker's context, so that it is deleted in the worker thread at the latest.
        if (!m_socket)
            m_socket = new MyQTcpSocket(workerContext());
        result = tryConnect(host, 300);
        if (!result) {
            // Tried only after a running program could not be reached. The result is not needed,
            // as the second attempt decides. Requests of other clients queue up behind this body
            // until it ends.
            startAdministratorHelper();
            QThread::msleep(200);
            result = tryConnect(host, 300);
        }
        m_connected = result;
    });
    return result;
}

// Common form of the commands answered by one number, where nonzero means success. Strings go
// first, then numbers, in the order given. False stands alike for a refused path, a lost
// connection and a failed operation.
bool FileClient::flagRequest(int command, const QStringList &texts, std::initializer_list<qint64> numbers)
{
    if (!checkStrings(command, texts))
        return false;
    bool result = false;
    runRequest([&] {
        if (!beginRequest(command))
            return;
        for (const QString &text : texts)
            m_socket->writeString(text);
        for (const qint64 number : numbers)
            m_socket->writeInt(number);
        const auto ok = m_socket->readInt();
        if (!ok)
            return dropConnection();
        result = *ok != 0;
    });
    return result;
}

// Only starts the copy: true means that the request was sent in full, not that a file was copied.
// Progress and outcome come from copyStatus().
bool FileClient::copyFile(const QString &source, const QString &destination, bool shouldForce)
{
    const QString from = absolutePathOf(source);
    const QString to = absolutePathOf(destination);
    if (!checkStrings(StartCopy, {from, to}))
        return false;
    bool result = false;
    runRequest([&] {
        if (!beginRequest(StartCopy))
            return;
        m_socket->writeString(from);
        m_socket->writeString(to);
        m_socket->writeInt(shouldForce ? 1 : 0);
        result = m_socket->flushAll(dataWaitMs);
        if (!result)
            dropConnection();
    });
    return result;
}

FileClient::CopyState FileClient::copyStatus()
{
    CopyState state;
    state.status = noCopyStatus;
    runRequest([&] {
        if (!beginRequest(CopyStatus))
            return;
        const auto status = m_socket->readInt();
        // Each number is read only if the one before it arrived, so testing the last is enough to
        // know that all three are there.
        const auto bytes = status ? m_socket->readInt() : std::nullopt;
        const auto done = bytes ? m_socket->readInt() : std::nullopt;
        if (!done) {
            dropConnection();
            return;
        }
        state.status = static_cast<int>(*status);
        state.bytesCopied = *bytes;
        state.done = *done != 0;
    });
    return state;
}

// An empty list can mean a folder without matches or a failure; the caller cannot tell them apart.
QStringList FileClient::getNestedFiles(const QString &directory, QDir::Filters filters)
{
    const QString folder = absolutePathOf(directory);
    if (!checkStrings(GetNestedFiles, {folder}))
        return {};
    QStringList result;
    runRequest([&] {
        if (!beginRequest(GetNestedFiles))
            return;
        m_socket->writeString(folder);
        m_socket->writeInt(static_cast<int>(filters));
        const auto length = m_socket->readInt();
        // The length comes from the connection, so it is bounded before that many bytes are read.
        if (!length || *length < 0 || *length > maxBlockSize) {
            dropConnection();
            return;
        }
        // A list too long for one block is answered with length 0: failure.
        if (*length == 0)
            return;
        const auto block = m_socket->readBytes(*length);
        QStringList list;
        if (!block || !decodeStringList(*block, list)) {
            dropConnection();
            return;
        }
        result = list;
    });
    return result;
}

bool FileClient::canFileBeOpened(const QString &fileName, bool isReadOnly)
{
    return flagRequest(CanFileBeOpened, {absolutePathOf(fileName)}, {isReadOnly ? 1 : 0});
}

bool FileClient::createFile(const QString &path)
{
    return flagRequest(CreateEmptyFile, {absolutePathOf(path)}, {});
}

bool FileClient::makeDirectory(const QString &path)
{
    return flagRequest(MakeDirectory, {absolutePathOf(path)}, {});
}

bool FileClient::remove(const QString &fileName, bool toRecycleBin)
{
    return flagRequest(RemovePath, {absolutePathOf(fileName)}, {toRecycleBin ? 1 : 0});
}

bool FileClient::renameFile(const QString &source, const QString &destination)
{
    return flagRequest(RenameFile, {absolutePathOf(source), absolutePathOf(destination)}, {});
}

// Returns -1 when the path is refused or no answer arrives; otherwise the server's number is
// passed on unchanged.
qint64 FileClient::size(const QString &fileName)
{
    const QString path = absolutePathOf(fileName);
    if (!checkStrings(FileSize, {path}))
        return -1;
    qint64 result = -1;
    runRequest([&] {
        if (!beginRequest(FileSize))
            return;
        m_socket->writeString(path);
        const auto size = m_socket->readInt();
        if (!size)
            return dropConnection();
        result = *size;
    });
    return result;
}

qint64 FileClient::read(const QString &fileName, char *data, qint64 offset, qint64 maxlen,
                        qint64 &remainingBytes)
{
    // Set first, so every failure returns 0 bytes with 0 remaining.
    remainingBytes = 0;
    const QString path = absolutePathOf(fileName);
    if (offset < 0 || maxlen < 0 || !checkStrings(ReadFileAt, {path}))
        return 0;
    // A short read: the stream adapters loop.
    const qint64 wanted = qMin(maxlen, maxBlockSize);
    qint64 count = 0;
    runRequest([&] {
        if (!beginRequest(ReadFileAt))
            return;
        m_socket->writeString(path);
        m_socket->writeInt(offset);
        m_socket->writeInt(wanted);
        if (!m_socket->flushAll(dataWaitMs))
            return dropConnection();
        const auto remaining = m_socket->readInt();
        const auto answered = remaining ? m_socket->readInt() : std::nullopt;
        // The count must fit the caller's buffer.
        if (!answered || *answered < 0 || *answered > wanted)
            return dropConnection();
        if (!m_socket->readRaw(data, *answered))
            return dropConnection();
        // Set only once all announced bytes have arrived; if reading them fails, the result stays
        // 0.
        count = *answered;
        remainingBytes = qMax<qint64>(0, *remaining);
    });
    return count;
}

// Sends the data in blocks of at most maxBlockSize. Two and a half blocks need three requests, at
// offset, one block further and two blocks further. If a later request fails, the bytes
// acknowledged before it are still returned.
qint64 FileClient::write(const QString &fileName, const char *data, qint64 offset, qint64 maxlen)
{
    const QString path = absolutePathOf(fileName);
    if (offset < 0 || maxlen < 0 || !checkStrings(WriteFileAt, {path}))
        return -1;
    qint64 total = 0;
    bool answered = false;
    runRequest([&] {
        // The test comes last, so a write of zero bytes still sends one request and can succeed
        // with 0.
        do {
            const qint64 chunk = qMin(maxlen - total, maxBlockSize);
            if (!beginRequest(WriteFileAt))
                return;
            m_socket->writeString(path);
            m_socket->writeInt(offset + total);
            m_socket->writeInt(chunk);
            m_socket->writeBlock(data + total, chunk);
            if (!m_socket->flushAll(dataWaitMs))
                return dropConnection();
            const auto written = m_socket->readInt();
            if (!written || *written < 0 || *written > chunk)
                return dropConnection();
            answered = true;
            total += *written;
            // A short count ends the write, and the caller learns how far it got.
            if (*written < chunk)
                return;
        } while (total < maxlen);
    });
    // 0 for a write of n > 0 would make the caller loop for ever.
    if (!answered || (total == 0 && maxlen > 0))
        return -1;
    return total;
}

bool FileClient::open(const QString &fileName, QIODevice::OpenMode flags)
{
    const QString path = absolutePathOf(fileName);
    if (!checkStrings(OpenFile, {path}))
        return false;
    bool result = false;
    runRequest([&] {
        if (!beginRequest(OpenFile))
            return;
        m_socket->writeString(path);
        m_socket->writeInt(static_cast<int>(flags));
        const auto ok = m_socket->readInt();
        // The size is read even when opening was refused, because the answer has both numbers and
        // an unread one would upset the next request.
        const auto size = ok ? m_socket->readInt() : std::nullopt;
        if (!size)
            return dropConnection();
        result = *ok != 0;
        m_openedSize = result ? *size : -1;
    });
    return result;
}

void FileClient::close()
{
    runRequest([&] {
        if (!beginRequest(CloseFile))
            return;
        // The value does not matter, but it must be taken off the connection before the next
        // request.
        if (!m_socket->readInt())
            dropConnection();
    });
}

bool FileClient::setPermissions(QFileDevice::Permissions permissionSpec)
{
    return flagRequest(SetPermissions, {}, {static_cast<int>(permissionSpec)});
}

qint64 FileClient::readShared(const QString &fileName, char *data, qint64 offset, qint64 maxlen,
                              qint64 &remainingBytes)
{
    const std::shared_ptr<FileClient> client = sharedClient(sharedClients().reader);
    // One request at a time per shared client. The lock is declared after the pointer, so it is
    // released before the last reference can delete the mutex with its client.
    QMutexLocker locker(&client->m_sharedUse);
    return client->read(fileName, data, offset, maxlen, remainingBytes);
}

qint64 FileClient::sizeShared(const QString &fileName)
{
    const std::shared_ptr<FileClient> client = sharedClient(sharedClients().reader);
    QMutexLocker locker(&client->m_sharedUse);
    return client->size(fileName);
}

qint64 FileClient::writeShared(const QString &fileName, const char *data, qint64 offset, qint64 maxlen)
{
    // Writes have their own client, so releasing the reader does not disconnect them.
    const std::shared_ptr<FileClient> client = sharedClient(sharedClients().writer);
    QMutexLocker locker(&client->m_sharedUse);
    return client->write(fileName, data, offset, maxlen);
}

void FileClient::releaseSharedReader()
{
    std::shared_ptr<FileClient> released;
    {
        QMutexLocker locker(&sharedClients().lock);
        // Only the swap is locked. Destroying a client waits for the worker, which would hold up
        // every thread that needs a shared client.
        released.swap(sharedClients().reader);
    }
    // The connection closes here, or when a request still using the client ends.
}

void FileClient::releaseSharedWriter()
{
    std::shared_ptr<FileClient> released;
    {
        QMutexLocker locker(&sharedClients().lock);
        // Ends the writer in the same way; an empty slot makes this a harmless no-op.
        released.swap(sharedClients().writer);
    }
}
