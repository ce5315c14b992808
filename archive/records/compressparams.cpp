#include "compressparams.h"

#include "networkpaths.h"
#include "systemutils.h"

#include <QDir>
#include <QFileInfo>

void CompressParams::toNativeSeparators()
{
    archivePath = QDir::toNativeSeparators(archivePath);
    baseFolder = QDir::toNativeSeparators(baseFolder);
    archiveFolder = QDir::toNativeSeparators(archiveFolder);
    for (QString &source : sources)
        source = QDir::toNativeSeparators(source);
}

int CompressParams::threads() const
{
    return threadCount > 0 ? threadCount : jobThreadCount();
}

quint64 CompressParams::totalSize() const
{
    quint64 sum = 0;
    for (const QString &file : files) {
        const QFileInfo info(file);
        // A folder reports the size of its own entry list, which is not data to pack.
        if (info.isFile())
            sum += static_cast<quint64>(info.size());
    }
    return sum;
}

QString basePathForMode(const QString &path, int mode)
{
    switch (mode) {
    case CompressParams::RelativePaths:
        return path;
    case CompressParams::FullPaths:
        return driveRootOf(path);
    default:
        return QString();
    }
}

QString storedItemName(const CompressParams &params, const QString &itemPath)
{
    if (!params.addIntoFolder) {
        const QString absolute = QFileInfo(itemPath).absoluteFilePath();
        if (params.baseFolder.isEmpty())
            return absolute;
        return QDir(QFileInfo(params.baseFolder).absoluteFilePath()).relativeFilePath(absolute);
    }
    const QString &prefix = params.stripPrefix.isEmpty() ? params.baseFolder : params.stripPrefix;
    QString name = itemPath.mid(prefix.size());
    if (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    if (params.archiveFolder.isEmpty())
        return name;
    return params.archiveFolder + QLatin1Char('/') + name;
}
