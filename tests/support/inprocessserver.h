#pragma once

#include "fileserver.h"
#include "socketthread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QThread>

// A FileServer on a free loopback port, run in a thread of its own so that a test may block on its
// sockets. The starter is the test itself unless another pid is given.
class InProcessServer
{
public:
    explicit InProcessServer(qint64 starterPid = QCoreApplication::applicationPid())
    {
        m_thread.start();
        m_anchor = new QObject;
        m_anchor->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_anchor,
            [this, starterPid] {
                m_server = new FileServer(starterPid, 0);
                m_listening = m_server->start();
                m_port = m_server->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }

    ~InProcessServer()
    {
        // Connection threads end once their peers have closed; a running QThread must not be destroyed.
        QDeadlineTimer deadline(30000);
        int running = 1;
        while (running > 0 && !deadline.hasExpired()) {
            QMetaObject::invokeMethod(
                m_anchor, [this, &running] { running = m_server->findChildren<SocketThread *>().size(); },
                Qt::BlockingQueuedConnection);
            if (running > 0)
                QThread::msleep(10);
        }
        QMetaObject::invokeMethod(
            m_anchor,
            [this, running] {
                if (running == 0)
                    delete m_server;
                else
                    m_server->close();
                delete m_anchor;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool isListening() const { return m_listening; }
    quint16 port() const { return m_port; }
    int connectionCount() const { return m_server->connectionCount(); }
    int commandCount(FileServerProtocol::FileServerCommand command) const
    {
        return m_server->commandCount(command);
    }

private:
    QThread m_thread;
    QObject *m_anchor = nullptr;
    FileServer *m_server = nullptr;
    bool m_listening = false;
    quint16 m_port = 0;
};
