#include "logwriter.h"

#include "platformnames.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <atomic>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct LogState
{
    // Guards the file: its first opening and every line written.
    QMutex writeLock;
    QFile file;
    // Set once the log is given up for the rest of the run: after removeLogsAndAppData, or when the
    // file could not be opened. Checked before logFilePath(), which would create the folders again.
    std::atomic<bool> finished{false};

    QMutex nameLock;
    QString fileName;

    std::atomic<qint64> previousTime{0};
};

// Never destroyed: messages may still arrive while static objects are torn down at exit.
LogState &logState()
{
    static LogState *const state = new LogState;
    return *state;
}

// A message raised by Qt while this thread is inside the handler would come back into it.
thread_local bool insideHandler = false;

class HandlerEntry
{
public:
    HandlerEntry() { insideHandler = true; }
    ~HandlerEntry() { insideHandler = false; }
    HandlerEntry(const HandlerEntry &) = delete;
    HandlerEntry &operator=(const HandlerEntry &) = delete;
};

bool loggingSwitchedOn()
{
    return qgetenv("TomlivarLog") == "1";
}

QString appDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// Opens the log for appending with mode 0600 from the start, and makes an older log private too:
// the file may later be moved to the temporary folder that every user can read.
bool openLogFile(QFile &file, const QString &path)
{
    // The C library would stop at an embedded NUL and open a different file.
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    const QByteArray nativePath = QFile::encodeName(path);
    // O_NONBLOCK so that a FIFO in place of the log cannot hold the program.
    const int fd =
        ::open(nativePath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return false;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || ::fchmod(fd, 0600) != 0) {
        ::close(fd);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace

void installLogHandler(const QString &fileName)
{
    LogState &state = logState();
    {
        QMutexLocker lock(&state.nameLock);
        state.fileName = fileName;
    }
    qInstallMessageHandler(logMessageHandler);
}

QString logFilePath()
{
    QString fileName;
    {
        LogState &state = logState();
        QMutexLocker lock(&state.nameLock);
        fileName = state.fileName;
    }
    const QString base = appDataFolder();
    const QString logs = base + QLatin1String("/Logs");
    QDir().mkpath(base);
    QDir().mkpath(logs);
    return logs + QLatin1Char('/') + fileName;
}

void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Q_UNUSED(type)
    Q_UNUSED(context)
    if (insideHandler)
        return;
    const HandlerEntry entry;
    if (!loggingSwitchedOn())
        return;
    LogState &state = logState();
    if (state.finished.load())
        return;
    const QDateTime now = QDateTime::currentDateTime();

    QMutexLocker lock(&state.writeLock);
    if (state.finished.load())
        return;
    if (!state.file.isOpen()) {
        if (!openLogFile(state.file, logFilePath())) {
            state.finished.store(true);
            return;
        }
    }
    state.file.write((formatLogLine(now, message) + QLatin1Char('\n')).toUtf8());
    state.file.flush();
}

QString formatLogLine(const QDateTime &time, const QString &message)
{
    const QDate date = time.date();
    const QTime clock = time.time();
    return QString::asprintf("%02d/%02d %02d:%02d:%02d ", date.day(), date.month(), clock.hour(),
                             clock.minute(), clock.second()) +
           message;
}

void printErrorLine(const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", names::mainProgram, text.toUtf8().constData());
    std::fflush(stderr);
}

namespace {

std::atomic<int> unattendedFailures{0};

} // namespace

void reportUnattendedFailure(const QString &text)
{
    ++unattendedFailures;
    qWarning().noquote() << "failed:" << text;
    printErrorLine(text);
}

int unattendedFailureCount()
{
    return unattendedFailures.load();
}

void debugLog(const QString &text)
{
    qDebug() << text << " " << (QDateTime::currentMSecsSinceEpoch() % 100000) << " ";
}

void logTiming(int tag)
{
    LogState &state = logState();
    const qint64 now = QDateTime::currentMSecsSinceEpoch() % 100000;
    qDebug() << tag << " " << now << " " << now - state.previousTime.load(std::memory_order_relaxed);
    state.previousTime.store(now, std::memory_order_relaxed);
}

void removeLogsAndAppData()
{
    LogState &state = logState();
    {
        QMutexLocker lock(&state.writeLock);
        state.file.close();
        state.finished.store(true);
    }

    const QString path = logFilePath();
    QFile::rename(path, QDir::tempPath() + QLatin1String("/b.log"));

    // Remove the folder only when it is certainly the program's own: its name is the application's
    // and it lies below the data root. A name such as "x/.." would otherwise make it the data root.
    const QString base = appDataFolder();
    const QString folder = QFileInfo(base).canonicalFilePath();
    QString dataRoot =
        QFileInfo(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).canonicalFilePath();
    if (!dataRoot.endsWith(QLatin1Char('/')))
        dataRoot += QLatin1Char('/');
    const QString applicationName = QCoreApplication::applicationName();
    const bool ownFolder = !folder.isEmpty() && dataRoot.size() > 1 && !applicationName.isEmpty() &&
                           QFileInfo(folder).fileName() == applicationName && folder.startsWith(dataRoot) &&
                           folder.size() > dataRoot.size();
    if (!ownFolder) {
        qDebug() << "not removing the application-data folder" << base;
        return;
    }
    QDir(folder).removeRecursively();
}
