#include "logwriter.h"
#include "platformnames.h"

#include <QCoreApplication>
#include <QDebug>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(names::administratorProgram));
    installLogHandler(QLatin1String(names::administratorLogFile));
    qDebug() << "arguments:" << QCoreApplication::arguments();

    // Nothing is printed on standard output: "ready" there would tell the main program that the
    // server listens.
    std::fprintf(stderr, "%s: the file server cannot serve yet.\n", names::administratorProgram);
    return 3;
}
