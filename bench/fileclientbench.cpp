// Reads or writes a file through the shared administrator clients, against an in-process server that
// plays the administrator program, and prints the seconds taken and the bytes moved.
//   fileclientbench read FILE
//   fileclientbench write FILE MEBIBYTES
#include "administratorlauncher.h"
#include "fileclient.h"
#include "inprocessserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

#include <unistd.h>

namespace {

// The server's debug line per request would be most of the output.
void quietDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quietDebug);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3 || (arguments.at(1) != "read" && arguments.at(1) != "write")) {
        std::fprintf(stderr, "usage: fileclientbench read FILE | write FILE MEBIBYTES\n");
        return 2;
    }
    constexpr qint64 request = 1024 * 1024;
    const QString file = QFileInfo(arguments.at(2)).absoluteFilePath();
    InProcessServer server;
    if (!server.isListening())
        return 1;
    FileClient::setPort(server.port());
    adoptAdministratorHelper(::getpid());

    QByteArray buffer(request, 'b');
    qint64 total = 0;
    QElapsedTimer clock;
    clock.start();
    if (arguments.at(1) == "read") {
        for (;;) {
            qint64 remaining = 0;
            const qint64 n = FileClient::readShared(file, buffer.data(), total, request, remaining);
            if (n <= 0)
                break;
            total += n;
            if (remaining == 0)
                break;
        }
    } else {
        const qint64 size = arguments.value(3).toLongLong() * request;
        while (total < size) {
            const qint64 n =
                FileClient::writeShared(file, buffer.constData(), total, qMin(request, size - total));
            if (n <= 0)
                return 1;
            total += n;
        }
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    stopAdministratorHelper();
    std::printf("%.3f %lld\n", seconds, static_cast<long long>(total));
    return 0;
}
