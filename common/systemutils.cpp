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
#include <clocale>
#include <cstdlib>
#include <cstring>

#include <langinfo.h>
#include <sched.h>
#include <sys/resource.h>

namespace {

std::atomic<int> priorityClass{normalPriorityClass};

constexpr int idleNice = 19;
constexpr int normalNice = 0;

// What the environment's locale gives: whether it can be set at all, and whether its character type
// is UTF-8. The process's own locale is back at "C" afterwards, for the toolkit to set up as usual.
struct EnvironmentLocale
{
    bool valid = false;
    bool utf8 = false;
};

EnvironmentLocale environmentLocale()
{
    EnvironmentLocale locale;
    if (std::setlocale(LC_ALL, "")) {
        locale.valid = true;
        const char *codeset = nl_langinfo(CODESET);
        locale.utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    }
    std::setlocale(LC_ALL, "C");
    return locale;
}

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
    // The list is a snapshot. A thread that has ended since makes setpriority fail, which is
    // ignored, and one started later inherits the nice value of the thread that creates it.
    for (const QString &thread : threads) {
        bool ok = false;
        const int id = thread.toInt(&ok);
        if (ok)
            ::setpriority(PRIO_PROCESS, id_t(id), nice);
    }
}

void sleepMs(int ms)
{
    // Converted to unsigned, a negative time would become an enormous wait; -5 therefore sleeps 0
    // ms.
    QThread::msleep(ms < 0 ? 0 : static_cast<unsigned long>(ms));
}

int jobThreadCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return qMax(1, QThread::idealThreadCount());
}

void pinLocalTimeZone()
{
    if (!qEnvironmentVariableIsSet("TZ"))
        ::setenv("TZ", ":/etc/localtime", 0);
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
    // The value's name is itself a file path: for a program at "/opt/t/app" it is
    // "/opt/t/Tomlivar.so".
    const QString library = QFileInfo(appFilePath()).absolutePath() + QLatin1Char('/') +
                            QLatin1String(names::shellExtensionModule);
    // The value is deleted in process; the line shows what that amounts to.
    debugLog(QStringLiteral("command DELETE \"HKLM\\%1\" /v \"%2\" /f").arg(keyPath, library));
    // Checking for the value first lets the log tell a missing value from a failed write.
    if (!registry::valueExists(registry::Hive::LocalMachine, keyPath, library))
        debugLog(QStringLiteral("Failure: the value does not exist."));
    else if (!registry::deleteValue(registry::Hive::LocalMachine, keyPath, library))
        debugLog(QStringLiteral("Failure: the registry could not be written."));
    else
        debugLog(QStringLiteral("success"));
}

void useUtf8CharacterType()
{
    const EnvironmentLocale locale = environmentLocale();
    if (locale.utf8)
        return;
    if (!locale.valid) {
        // A locale that is not installed sets nothing, whatever LC_CTYPE says: nothing to keep.
        ::setenv("LC_ALL", "C.UTF-8", 1);
        return;
    }
    // LC_ALL outranks every category: its value goes to each of the others by name instead, so that
    // only the character type changes.
    const char *all = std::getenv("LC_ALL");
    if (all && *all) {
        const QByteArray value(all);
        for (const char *category :
             {"LC_COLLATE", "LC_MONETARY", "LC_NUMERIC", "LC_TIME", "LC_MESSAGES", "LC_PAPER", "LC_NAME",
              "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"})
            ::setenv(category, value.constData(), 1);
        ::unsetenv("LC_ALL");
    }
    ::setenv("LC_CTYPE", "C.UTF-8", 1);
}
