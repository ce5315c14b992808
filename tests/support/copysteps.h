#pragma once

#include "qtcopythread.h"
#include "qtcopythread_p.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QSemaphore>
#include <QThread>
#include <cstdio>

#include <atomic>
#include <functional>
#include <memory>

// Holds the copy worker at the first step of a file copy until the test releases it: a copy caught
// in the middle of a file. It holds one step only, of the request that `holds` accepts (any by default).
class CopyStepGate
{
public:
    explicit CopyStepGate(std::function<bool(int id)> holds = {}) : m_state(std::make_shared<State>())
    {
        m_state->holds = std::move(holds);
        // The hook keeps the state: the worker may still be inside it when the gate has gone.
        setCopyStepHook([state = m_state](int id, qint64) {
            if ((state->holds && !state->holds(id)) || state->held.exchange(true))
                return;
            state->reached.release();
            state->go.acquire();
        });
    }
    ~CopyStepGate()
    {
        release();
        setCopyStepHook({});
    }
    bool isHeld() const { return m_state->held && !m_state->released; }
    // Spins the event loop until the worker is held.
    bool waitUntilHeld(int timeoutMs = 30000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!m_state->reached.tryAcquire(1, 10)) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents();
        }
        m_state->reached.release();
        return true;
    }
    void release()
    {
        if (!m_state->released.exchange(true))
            m_state->go.release();
    }

private:
    struct State
    {
        std::function<bool(int)> holds;
        std::atomic<bool> held{false};
        std::atomic<bool> released{false};
        QSemaphore reached;
        QSemaphore go;
    };
    std::shared_ptr<State> m_state;
};

// The copy workers alive now. A worker is a child of the application until it has ended and deleted
// itself, some time after its copier went.
inline QList<QtCopyThread *> liveCopyWorkers()
{
    return QCoreApplication::instance()->findChildren<QtCopyThread *>(QString(), Qt::FindDirectChildrenOnly);
}

// The worker that is alive now and was not among before.
inline QtCopyThread *newCopyWorker(const QList<QtCopyThread *> &before)
{
    for (QtCopyThread *worker : liveCopyWorkers()) {
        if (!before.contains(worker))
            return worker;
    }
    return nullptr;
}
