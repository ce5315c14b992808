#pragma once

#include <QObject>
#include <QString>

#include <atomic>

// One copy of the administrator program, run in its connection's worker thread. The connection thread
// reads the state while the copy writes it; the status is stored before done.
class CopyWorker : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    int status() const { return m_status; }
    bool isDone() const { return m_done; }
    qint64 bytesCopied() const { return m_bytesCopied; }

public slots:
    void copyFile(const QString &source, const QString &destination, bool shouldForce);

signals:
    void finished();

private:
    std::atomic<int> m_status{0};
    std::atomic<bool> m_done{false};
    std::atomic<qint64> m_bytesCopied{0};
};
