#pragma once

#include <QDir>
#include <QFileDevice>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <initializer_list>

class MyQTcpSocket;

// The main program's client of the administrator program: one connection, one blocking operation per
// request of FileServerProtocol. The socket work of every client runs in one process-wide worker
// thread; the calling thread runs a local event loop meanwhile, so a caller in the GUI thread keeps the
// interface alive. A client must be used by one thread at a time.
//
// The client talks only to the administrator program that this process started (or recorded): after
// connecting it checks the listener's owner before sending anything. A client that is not connected,
// or that met a protocol fault, fails every operation and never reconnects.
class FileClient : public QObject
{
    Q_OBJECT

public:
    struct CopyState
    {
        int status = 0;
        qint64 bytesCopied = 0;
        bool done = false;
    };

    // Connects, starting the administrator program when nothing trusted listens.
    FileClient();
    ~FileClient() override;

    bool connectToHost(const QString &host);
    bool isConnected() const { return m_connected; }

    // StartCopy; true when the request was written.
    bool copyFile(const QString &source, const QString &destination, bool shouldForce);
    // CopyStatus; a failed request gives status 8 (CannotOpenDestinationFile), 0 bytes, not done.
    CopyState copyStatus();
    // The folder itself, then every entry below it; empty on failure.
    QStringList getNestedFiles(const QString &directory, QDir::Filters filters);
    bool canFileBeOpened(const QString &fileName, bool isReadOnly);
    bool createFile(const QString &path);
    bool makeDirectory(const QString &path);
    bool remove(const QString &fileName, bool toRecycleBin = false);
    bool renameFile(const QString &source, const QString &destination);
    // -1 on failure.
    qint64 size(const QString &fileName);
    // A short read of at most 16 MiB into data; 0 and remaining 0 on failure.
    qint64 read(const QString &fileName, char *data, qint64 offset, qint64 maxlen, qint64 &remainingBytes);
    // Sends chunks of at most 16 MiB and returns the total written; -1 when nothing was written.
    qint64 write(const QString &fileName, const char *data, qint64 offset, qint64 maxlen);
    bool open(const QString &fileName, QIODevice::OpenMode flags);
    // The size that the last successful open answered.
    qint64 openedFileSize() const { return m_openedSize; }
    void close();
    bool setPermissions(QFileDevice::Permissions permissionSpec);

    // The same operations on the process-wide reading and writing clients, created (again) on first use
    // or when the one kept is not connected; requests on one shared client are serialised.
    static qint64 readShared(const QString &fileName, char *data, qint64 offset, qint64 maxlen,
                             qint64 &remainingBytes);
    static qint64 sizeShared(const QString &fileName);
    static qint64 writeShared(const QString &fileName, const char *data, qint64 offset, qint64 maxlen);
    // Drop the process-wide reference; a request in progress on it finishes first.
    static void releaseSharedReader();
    static void releaseSharedWriter();

    // The port that clients connect to (1024 unless a test sets its own server's port).
    static void setPort(quint16 port);
    static quint16 port();

signals:
    void finishedSignal();

private:
    void runRequest(const std::function<void()> &body);
    // Writes the command number; false (sending nothing) when not connected.
    bool beginRequest(int command);
    // Ends the connection after a fault; every later request fails.
    void dropConnection();
    bool tryConnect(const QString &host, int waitMs);
    // Every string of a request must be sendable; a refused request sends nothing.
    static bool checkStrings(int command, const QStringList &texts);
    // A request of strings and then numbers whose answer is one success flag.
    bool flagRequest(int command, const QStringList &texts, std::initializer_list<qint64> numbers);

    QPointer<MyQTcpSocket> m_socket;
    std::atomic<bool> m_connected{false};
    qint64 m_openedSize = -1;
    QMutex m_sharedUse;
};
