// Runs one copy of a folder (or a file) into a folder and exits when it is done: through the copy
// engine alone, or through the copy progress dialog as the main window runs it.
//   bench_copy --engine SRC DST
//   bench_copy --dialog SRC DST
#include "copyprogressdialog.h"
#include "qtfilecopier.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: bench_copy --engine|--dialog SRC DST\n");
    return 2;
}

int copyWithEngine(const QString &source, const QString &destination)
{
    QtFileCopier copier;
    int questions = 0;
    // A benchmark copy meets no question; one that does is skipped and reported.
    QObject::connect(&copier, &QtFileCopier::error, [&](int id, QtFileCopier::Error error, bool stopped) {
        if (!stopped)
            return;
        ++questions;
        std::fprintf(stderr, "error %d at %s\n", int(error), qPrintable(copier.sourceFilePath(id)));
        copier.skip();
    });
    QObject::connect(&copier, &QtFileCopier::done, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    const bool queued = QFileInfo(source).isDir() ? !copier.copyDirectory(source, destination).isEmpty()
                                                  : copier.copy(source, destination) >= 0;
    if (!queued)
        return 1;
    QCoreApplication::exec();
    return questions == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4 || (std::strcmp(argv[1], "--engine") != 0 && std::strcmp(argv[1], "--dialog") != 0))
        return usage();
    const bool dialog = std::strcmp(argv[1], "--dialog") == 0;
    std::unique_ptr<QCoreApplication> app(dialog ? new QApplication(argc, argv)
                                                 : new QCoreApplication(argc, argv));
    const QString source = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    const QString destination = QFileInfo(QString::fromLocal8Bit(argv[3])).absoluteFilePath();
    if (!dialog)
        return copyWithEngine(source, destination);
    auto *progress = new CopyProgressDialog({source}, destination);
    return progress->exec() == QDialog::Accepted ? 0 : 1;
}
