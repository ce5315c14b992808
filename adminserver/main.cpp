#include "fileserver.h"
#include "fileserverprotocol.h"
#include "logwriter.h"
#include "platformnames.h"
#include "socketowner.h"
#include "systemutils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace {

// One decimal pid of a running process, nothing else.
qint64 starterPidFromArguments(const QStringList &arguments)
{
    if (arguments.size() != 2)
        return 0;
    const QString &text = arguments.at(1);
    if (text.isEmpty() || text.size() > 18)
        return 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    const qint64 pid = text.toLongLong();
    return SocketOwner::isProcessRunning(pid) ? pid : 0;
}

// Standard input is the starter's lifeline: its end means the starter is gone or wants us gone. The
// connection threads are not waited for; the end stands for a termination.
void watchLifeline()
{
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
        ::_exit(0);
}

} // namespace

int main(int argc, char *argv[])
{
    // A peer that goes away while we write must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    // Paths that the main program sends are converted as UTF-8 whatever locale the run was given.
    useUtf8CharacterType();

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(names::administratorProgram));
    installLogHandler(QLatin1String(names::administratorLogFile));
    qDebug() << "arguments:" << QCoreApplication::arguments();

    // The log handler sends nothing to the console, so these lines are written directly.
    const qint64 starter = starterPidFromArguments(QCoreApplication::arguments());
    if (starter == 0) {
        std::fprintf(stderr, "%s: expected one argument, the decimal pid of the running program to serve\n",
                     names::administratorProgram);
        return 1;
    }
    auto *server = new FileServer(starter, FileServerProtocol::defaultPort, &app);
    if (!server->hasStarter()) {
        std::fprintf(stderr, "%s: cannot read the start time of process %lld\n", names::administratorProgram,
                     static_cast<long long>(starter));
        return 1;
    }
    if (!server->start()) {
        std::fprintf(stderr, "%s: cannot listen on 127.0.0.1 port %u: %s\n", names::administratorProgram,
                     unsigned(FileServerProtocol::defaultPort), qPrintable(server->errorString()));
        return 1;
    }

    // The starter waits for this line; nothing else is ever written to standard output.
    std::fputs("ready\n", stdout);
    std::fflush(stdout);

    QSocketNotifier lifeline(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&lifeline, &QSocketNotifier::activated, &app, [] { watchLifeline(); });
    return app.exec();
}
