// Times archive detection against the cheapest look at a file, an open and an 8-byte read, over the
// same files. Run by bench/detect.sh beside the codec library, as the panels run detection.
#include "archivepaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

qint64 timeDetection(const QStringList &paths, int *archives)
{
    QElapsedTimer timer;
    timer.start();
    int found = 0;
    for (const QString &path : paths) {
        ArchiveFormat format;
        if (isArchiveWithFormat(path, format))
            ++found;
    }
    *archives = found;
    return timer.nsecsElapsed();
}

qint64 timePlainRead(const QStringList &paths, int *opened)
{
    QElapsedTimer timer;
    timer.start();
    int count = 0;
    char bytes[8];
    for (const QString &path : paths) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.read(bytes, sizeof bytes) >= 0)
            ++count;
    }
    *opened = count;
    return timer.nsecsElapsed();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", qPrintable(arguments.value(0)));
        return 2;
    }
    const QDir folder(arguments.at(1));
    QStringList paths;
    for (const QString &name : folder.entryList(QDir::Files, QDir::Name))
        paths.append(folder.absoluteFilePath(name));
    if (paths.isEmpty()) {
        std::fprintf(stderr, "no files in %s\n", qPrintable(folder.path()));
        return 2;
    }
    std::printf("codec library beside the program: %s\n", isCodecLibraryAvailable() ? "yes" : "no");

    // Interleaved rounds, best of each, so that a burst of other work does not pick the winner.
    int archives = 0;
    int opened = 0;
    timeDetection(paths, &archives);
    timePlainRead(paths, &opened);
    qint64 detection = std::numeric_limits<qint64>::max();
    qint64 plainRead = std::numeric_limits<qint64>::max();
    for (int round = 0; round < 5; ++round) {
        detection = std::min(detection, timeDetection(paths, &archives));
        plainRead = std::min(plainRead, timePlainRead(paths, &opened));
    }

    const double files = double(paths.size());
    std::printf("files: %d, archives among them: %d, opened: %d\n", paths.size(), archives, opened);
    std::printf("isArchiveWithFormat:         %.2f us per file\n", detection / files / 1000.0);
    std::printf("QFile open and 8-byte read:  %.2f us per file\n", plainRead / files / 1000.0);
    std::printf("ratio: %.2f (expect under 2)\n", double(detection) / double(plainRead));
    return 0;
}
