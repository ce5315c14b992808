#include "systemutils.h"

#include "appstate.h"
#include "logwriter.h"
#include "platformnames.h"
#include "registry.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include <atomic>

#include <sys/resource.h>

namespace {

std::atomic<int> priorityClass{normalPriorityClass};

constexpr int idleNice = 19;
constexpr int normalNice = 0;

} // namespace

int currentPriorityClass()
{
    return priorityClass.load();
}

void setCurrentPriorityClass(int newClass)
{
    priorityClass.store(newClass);
    const int nice = newClass == idlePriorityClass ? idleNice : normalNice;
    // Nice is kept per thread here: a call for the process would change only the calling thread.
    const QStringList threads =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &thread : threads) {
        bool ok = false;
        const int id = thread.toInt(&ok);
        if (ok)
            ::setpriority(PRIO_PROCESS, id_t(id), nice);
    }
}

void sleepMs(int ms)
{
    QThread::msleep(ms < 0 ? 0 : static_cast<unsigned long>(ms));
}

QString applicationVersion()
{
    return QStringLiteral("1.7.0");
}

QString applicationCopyrightYear()
{
    return QStringLiteral("2026");
}

void removeSharedDllCounter()
{
    debugLog(QStringLiteral("Removing shared dll counter."));
    const QString keyPath = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs");
    const QString library = QFileInfo(appFilePath()).absolutePath() + QLatin1Char('/') +
                            QLatin1String(names::shellExtensionModule);
    // The value is deleted in process; the line shows what that amounts to.
    debugLog(QStringLiteral("command DELETE \"HKLM\\%1\" /v \"%2\" /f").arg(keyPath, library));
    if (!registry::valueExists(registry::Hive::LocalMachine, keyPath, library))
        debugLog(QStringLiteral("Failure: the value does not exist."));
    else if (!registry::deleteValue(registry::Hive::LocalMachine, keyPath, library))
        debugLog(QStringLiteral("Failure: the registry could not be written."));
    else
        debugLog(QStringLiteral("success"));
}
