#include "inputstate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>

#include <atomic>

namespace {

std::atomic<bool> leftPressedSinceQuery{false};
std::atomic<qint64> lastLeftDownMs{0};

class LeftPressLatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            leftPressedSinceQuery.store(true);
        // The base class returns false, so the press still reaches its receiver.
        return QObject::eventFilter(watched, event);
    }
};

QGuiApplication *guiApplication()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance());
}

// Touched from the GUI thread only.
QPointer<LeftPressLatch> &installedLatch()
{
    static QPointer<LeftPressLatch> latch;
    return latch;
}

} // namespace

void installInputStateFilter()
{
    QGuiApplication *application = guiApplication();
    // A filter must live in the thread of the object it watches, so a query from another thread
    // installs nothing.
    if (!application || QThread::currentThread() != application->thread())
        return;
    QPointer<LeftPressLatch> &latch = installedLatch();
    // The latch dies with its application; a later application gets a new one.
    if (latch && latch->parent() == application)
        return;
    latch = new LeftPressLatch(application);
    application->installEventFilter(latch);
}

bool isControlPressed()
{
    // The query needs a GUI application; with a core one it would crash.
    if (!guiApplication())
        return false;
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

bool isLeftButtonPressed()
{
    if (!guiApplication())
        return false;
    installInputStateFilter();
    // One step reads and clears, so a press that arrives meanwhile is kept for the next query.
    const bool pressedSinceQuery = leftPressedSinceQuery.exchange(false);
    return pressedSinceQuery || QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
}

qint64 lastLeftButtonDownTime()
{
    return lastLeftDownMs.load();
}

void setLastLeftButtonDownTime(qint64 ms)
{
    lastLeftDownMs.store(ms);
}
