/*
 * Shuts out the user's input for the whole program through one shared event filter on the
 * application object, together with wait cursors.
 */
#include "appfilter.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>

bool AppFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // True ends the delivery, so the receiver never sees the event.
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

AppFilter *appFilter()
{
    static AppFilter filter;
    return &filter;
}

void beginBusy()
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // Installing an installed filter moves it to the front; it stays installed once.
    qApp->installEventFilter(appFilter());
}

void endBusy()
{
    // One call undoes any number of beginBusy calls: three pushed cursors take three rounds.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(appFilter());
}
