// Deletes the paths listed in a file, one a line, and prints the seconds the deletion took and the
// number of paths handled:
//   deletebench permanent LIST     the delete worker in a thread of its own, for good
//   deletebench trash LIST         the delete worker, into the trash
//   deletebench movetotrash LIST   a plain QFile::moveToTrash loop in this thread, the trash reference
// A path that cannot be removed ends the worker's job (nothing answers its question).
#include "deleteprogress.h"
#include "filedeleter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <atomic>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString mode = arguments.value(1);
    QFile list(arguments.value(2));
    if ((mode != "permanent" && mode != "trash" && mode != "movetotrash") ||
        !list.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "usage: deletebench permanent|trash|movetotrash LIST\n");
        return 2;
    }
    QStringList paths;
    for (const QByteArray &line : list.readAll().split('\n')) {
        if (!line.isEmpty())
            paths << QFile::decodeName(line);
    }

    QElapsedTimer clock;
    qint64 elapsedNs = 0;
    int handled = 0;
    if (mode == "movetotrash") {
        clock.start();
        for (const QString &path : paths)
            handled += QFile::moveToTrash(path) ? 1 : 0;
        elapsedNs = clock.nsecsElapsed();
    } else {
        DeleteProgress progress;
        auto *deleter = new FileDeleter(paths, mode == "trash", &progress);
        QThread thread;
        deleter->moveToThread(&thread);
        std::atomic<qint64> endNs{0};
        QObject::connect(
            deleter, &FileDeleter::finished, deleter, [&] { endNs = clock.nsecsElapsed(); },
            Qt::DirectConnection);
        QObject::connect(
            deleter, &FileDeleter::finished, &app, [&] { app.quit(); }, Qt::QueuedConnection);
        QObject::connect(&thread, &QThread::started, deleter, &FileDeleter::deletePaths);
        clock.start();
        thread.start();
        app.exec();
        thread.quit();
        thread.wait();
        delete deleter;
        elapsedNs = endNs;
        handled = progress.count;
    }
    std::printf("%.3f %d\n", double(elapsedNs) / 1e9, handled);
    return handled == paths.size() ? 0 : 1;
}
