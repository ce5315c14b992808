#include "fileserver.h"

#include "socketowner.h"
#include "socketthread.h"

#include <QHostAddress>

FileServer::FileServer(qint64 starterPid, quint16 port, QObject *parent)
    : QTcpServer(parent), m_starterPid(starterPid), m_port(port)
{
    if (const std::optional<quint64> startTime = SocketOwner::processStartTime(starterPid))
        m_starterStartTime = *startTime;
}

bool FileServer::start()
{
    return listen(QHostAddress(QHostAddress::LocalHost), m_port);
}

void FileServer::incomingConnection(qintptr socketDescriptor)
{
    ++m_connections;
    auto *thread = new SocketThread(socketDescriptor, m_starterPid, m_starterStartTime, m_commands, this);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}
