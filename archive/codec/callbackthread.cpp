/*
 * Compares the running thread with the maker's and the GUI thread to decide whether a blocking
 * question may be asked.
 */
#include "callbackthread.h"

#include "logwriter.h"

#include <QCoreApplication>
#include <QThread>

bool canAskFromHere(const QThread *maker)
{
    if (QThread::currentThread() == maker)
        return true;
    const QCoreApplication *application = QCoreApplication::instance();
    // Only a maker that is the GUI thread can be stuck waiting; any other maker leaves it out of
    // the library call.
    if (!application || maker != application->thread())
        return true;
    debugLog(QStringLiteral("A question from a codec library thread while the GUI thread waits: cancelled"));
    return false;
}
