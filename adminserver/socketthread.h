#pragma once

#include <QFile>
#include <QMutex>
#include <QThread>

#include <atomic>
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
    bool isPeerTheStarter(MyQTcpSocket &socket) const;
    // Serves one request; false when the connection ends.
    bool serve(MyQTcpSocket &socket, int command);
    void startCopy(const QString &source, const QString &destination, bool shouldForce);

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
