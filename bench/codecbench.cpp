// Lists or extracts an archive through the binding's streams and callbacks, as the jobs will.
//   codecbench list|extract ARCHIVE HANDLER_BYTE [DESTINATION]
// Prints the item count (list) or nothing (extract); exits 1 on any failure.
#include "codecdriver.h"
#include "cprogressinfo.h"
#include "filearchive.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 4)
        return 2;
    const QString command = QString::fromLocal8Bit(argv[1]);
    const QString archive = QString::fromLocal8Bit(argv[2]);
    const auto handler = std::uint8_t(QString::fromLatin1(argv[3]).toUInt(nullptr, 16));
    CProgressInfo progress;
    FileArchive owner(&progress);
    CodecDriver driver(&owner);
    if (driver.open(archive, handler) != S_OK)
        return 1;
    if (command == QLatin1String("list")) {
        std::printf("%d\n", int(driver.items().size()));
        return 0;
    }
    if (command != QLatin1String("extract") || argc < 5)
        return 2;
    ExtractParams params;
    params.pathMode = 0;
    params.eliminateRootDuplication = false;
    params.destination = QString::fromLocal8Bit(argv[4]);
    return driver.extract(params) == S_OK && !owner.hasFailed() ? 0 : 1;
}
