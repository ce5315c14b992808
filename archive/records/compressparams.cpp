/*
 * Works out a job's base folder, stored names and input size from its paths.
 * baseFolderHoldingSources compares cleaned absolute paths as text, and holds decides whether a
 * folder lies above a path. storedItemName cuts a path by the record's base folder, or by a prefix
 * length when files go into an archive folder. Only toNativeSeparators changes the record.
 */
#include "compressparams.h"

#include "networkpaths.h"
#include "pathutils.h"
#include "systemutils.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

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

namespace {

bool holds(const QString &folder, const QString &path)
{
    // The root already ends in the separator, so the general test would look for a second one in
    // "/a".
    if (folder == QLatin1String("/"))
        return path.size() > 1 && path.startsWith(folder);
    // The character after the folder must be a separator: "/a" holds "/a/b" but not "/ab". The
    // size test comes first and keeps at() in range.
    return path.size() > folder.size() + 1 && path.startsWith(folder) &&
           path.at(folder.size()) == QLatin1Char('/');
}

} // namespace

QString baseFolderHoldingSources(const QString &base, const QStringList &sources)
{
    if (base.isEmpty() || sources.isEmpty())
        return base;
    const QString folder = cleanAbsolutePath(base);
    QStringList paths;
    paths.reserve(sources.size());
    for (const QString &source : sources)
        paths.append(cleanAbsolutePath(source));
    if (std::all_of(paths.cbegin(), paths.cend(), [&](const QString &path) { return holds(folder, path); }))
        return base;
    // The components that the folders holding the sources share from the root on.
    QStringList shared;
    bool first = true;
    for (const QString &path : qAsConst(paths)) {
        QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // The source's own name goes, so a single source "/a/b" yields "/a" and not itself.
        if (!parts.isEmpty())
            parts.removeLast();
        if (first) {
            shared = parts;
            first = false;
            continue;
        }
        // "/a/b/x" and "/a/c/y" leave a, b and a, c, which share one component: the result is
        // "/a".
        int same = 0;
        while (same < shared.size() && same < parts.size() && shared.at(same) == parts.at(same))
            ++same;
        shared = shared.mid(0, same);
    }
    return QLatin1Char('/') + shared.join(QLatin1Char('/'));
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
    // Only the prefix's length counts, its text is not compared: 4 characters off "/a/b/c.txt"
    // leave "/c.txt", and the slash goes next.
    QString name = itemPath.mid(prefix.size());
    if (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    if (params.archiveFolder.isEmpty())
        return name;
    return params.archiveFolder + QLatin1Char('/') + name;
}
