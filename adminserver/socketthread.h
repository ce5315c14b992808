#pragma once

#include <QFile>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class CopyWorker;
class MyQTcpSocket;

// One connection of the administrator program: checks the peer, then serves its requests until it
// closes. It keeps the connection's current file and its copy, which runs in workerThread.
class SocketThread : public QThread
{
    Q_OBJECT

public:
    // commandCounts, if given, counts each served command by its number; it outlives the thread.
    SocketThread(qintptr socketDescriptor, qint64 starterPid, quint64 starterStartTime,
                 std::atomic<int> *commandCounts = nullptr, QObject *parent = nullptr);
    ~SocketThread() override;

protected:
    void run() override;

private slots:
    // After a copy: stops the idle worker thread, unless another copy is queued.
    void copyFinished();

private:
    // One request: its arguments, read in order, and its answer.
    class Request;
    // A raw block argument: its length, then its bytes.
    struct Block;
    // Reads a command's arguments and serves it; false when the connection ends.
    using Handler = std::function<bool(SocketThread &, Request &)>;
    // The handler of a serving function: its arguments after the request are read in their order;
    // once one is lost the connection ends and nothing is served.
    template <class... Arguments>
    static Handler handlerOf(void (SocketThread::*serve)(Request &, Arguments...));

    bool isPeerTheStarter(MyQTcpSocket &socket) const;
    // Serves one request by its command's handler; false when the connection ends.
    bool serve(MyQTcpSocket &socket, int command);
    void startCopy(const QString &source, const QString &destination, bool shouldForce);

    // The commands, one function each, given their arguments.
    void serveOpenFile(Request &request, const QString &path, qint64 mode);
    void serveReadOpenFile(Request &request, qint64 size);
    void serveWriteOpenFile(Request &request, const Block &data);
    void serveSeekOpenFile(Request &request, qint64 position);
    void serveCloseFile(Request &request);
    void serveRemovePath(Request &request, const QString &path, qint64 toRecycleBin);
    void serveSetPermissions(Request &request, qint64 permissions);
    void serveStartCopy(Request &request, const QString &source, const QString &destination, qint64 force);
    void serveCopyStatus(Request &request);
    void serveRenameFile(Request &request, const QString &from, const QString &to);
    void serveMakeDirectory(Request &request, const QString &path);
    void serveGetNestedFiles(Request &request, const QString &directory, qint64 filters);
    void serveOpenFileSize(Request &request);
    void serveOpenFilePosition(Request &request);
    void serveReadFileAt(Request &request, const QString &path, qint64 offset, qint64 size);
    void serveWriteFileAt(Request &request, const QString &path, qint64 offset, const Block &data);
    void serveFileSize(Request &request, const QString &path);
    void serveCanFileBeOpened(Request &request, const QString &path, qint64 readOnly);
    void serveCreateEmptyFile(Request &request, const QString &path);

    qintptr m_socketDescriptor;
    qint64 m_starterPid;
    quint64 m_starterStartTime;
    std::atomic<int> *m_commandCounts;
    std::unique_ptr<QFile> m_currentFile;
    QThread workerThread;
    CopyWorker *m_copyWorker = nullptr;
    // Guards the starting and stopping of workerThread and the count of copies not yet finished.
    QMutex m_copyLock;
    int m_pendingCopies = 0;
};
