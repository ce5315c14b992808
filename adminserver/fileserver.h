#pragma once

#include "fileserverprotocol.h"

#include <QTcpServer>

#include <atomic>

// The administrator program's listening server. Every connection is served in a SocketThread of its
// own, and only when its peer end belongs to the starter: the process whose pid the program was given,
// with the start time that it had when the server was made (a reused pid has another one).
class FileServer : public QTcpServer
{
    Q_OBJECT

public:
    FileServer(qint64 starterPid, quint16 port, QObject *parent = nullptr);

    // Listens on 127.0.0.1 at the port (0: any free port, see serverPort()).
    bool start();

    bool hasStarter() const { return m_starterStartTime != 0; }
    qint64 starterPid() const { return m_starterPid; }
    // Connections accepted so far, refused ones included.
    int connectionCount() const { return m_connections; }
    // Requests of this command that trusted connections have sent so far.
    int commandCount(FileServerProtocol::FileServerCommand command) const { return m_commands[command]; }

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    qint64 m_starterPid;
    quint64 m_starterStartTime = 0;
    quint16 m_port;
    std::atomic<int> m_connections{0};
    std::atomic<int> m_commands[FileServerProtocol::lastCommand + 1] = {};
};
