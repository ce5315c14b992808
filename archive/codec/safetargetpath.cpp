/*
 * Turns an item path and a destination folder into the path an item is written to. The item path
 * is cut into parts and filtered, the parts are joined to the absolute destination, and the result
 * is compared with that destination once more before it is returned.
 */
#include "safetargetpath.h"

#include "pathutils.h"

#include <QDir>
#include <QFileInfo>

QStringList cleanItemPathParts(const QString &itemPath, bool *refused)
{
    if (refused)
        *refused = false;
    QStringList parts;
    QStringList raw;
    int start = 0;
    // The loop runs one step past the last character, so the end counts as a separator and closes
    // the last part. "a//b" gives "a" and "b".
    for (int i = 0; i <= itemPath.size(); ++i) {
        if (i == itemPath.size() || itemPath.at(i) == QLatin1Char('/') ||
            itemPath.at(i) == QLatin1Char('\\')) {
            if (i > start)
                raw.append(itemPath.mid(start, i - start));
            start = i + 1;
        }
    }
    for (QString part : raw) {
        part.replace(QLatin1Char(':'), QLatin1Char('_'));
        if (part == QLatin1String("."))
            continue;
        // Even "a/../b", which would stay inside the destination, is refused whole.
        if (part == QLatin1String("..") || part.contains(QChar(0))) {
            if (refused)
                *refused = true;
            return QStringList();
        }
        parts.append(part);
    }
    return parts;
}

bool isPathUnder(const QString &path, const QString &base)
{
    const QString cleanPath = QDir::cleanPath(path);
    const QString cleanBase = QDir::cleanPath(base);
    if (cleanPath == cleanBase)
        return true;
    // The root already ends in a slash; adding another would ask for "//".
    if (cleanBase == QLatin1String("/"))
        return cleanPath.startsWith(QLatin1Char('/'));
    // The added slash keeps "/out2" from passing as a path below "/out".
    return cleanPath.startsWith(cleanBase + QLatin1Char('/'));
}

QString safeTargetPathFromParts(const QString &destination, const QStringList &parts)
{
    if (destination.isEmpty())
        return QString();
    const QString base = cleanAbsolutePath(destination);
    QString target = base;
    for (const QString &part : parts) {
        // Parts from elsewhere than cleanItemPathParts get the same scrutiny.
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
            part.contains(QLatin1Char('/')) || part.contains(QChar(0)))
            return QString();
        if (!target.endsWith(QLatin1Char('/')))
            target += QLatin1Char('/');
        target += part;
    }
    if (!isPathUnder(target, base))
        return QString();
    return target;
}

QString safeTargetPath(const QString &destination, const QString &itemPath)
{
    bool refused = false;
    const QStringList parts = cleanItemPathParts(itemPath, &refused);
    if (refused)
        return QString();
    return safeTargetPathFromParts(destination, parts);
}
