/*
 * Rewrites and classifies path strings by their text alone, except that driveRootOf in the Posix
 * style asks the mounted file systems. isUncPath, driveRootOf and connectNetworkServer each
 * normalise a private copy first, so a caller may pass either kind of slash and keeps its own
 * string unchanged.
 */
#include "networkpaths.h"

#include "logwriter.h"

#include <QStorageInfo>

namespace {

const QLatin1String doubleBackslash("\\\\");

void collapseSlashes(QString &path)
{
    QString collapsed;
    collapsed.reserve(path.size());
    for (const QChar c : qAsConst(path)) {
        // Comparing with the last character kept lets one pass reduce a run of any length:
        // "//a///b" becomes "/a/b".
        if (c == QLatin1Char('/') && collapsed.endsWith(QLatin1Char('/')))
            continue;
        collapsed.append(c);
    }
    path = collapsed;
}

// The server part of a normalised UNC path: up to the first backslash from index 2 on.
QString uncServer(const QString &normalized)
{
    if (normalized.size() < 2)
        return QString();
    const int end = normalized.indexOf(QLatin1Char('\\'), 2);
    return end < 0 ? normalized : normalized.left(end);
}

} // namespace

void normalizePath(QString &path, PathStyle style)
{
    if (path.isEmpty())
        return;
    if (style == PathStyle::Posix) {
        collapseSlashes(path);
        return;
    }
    // A path that begins with two backslashes and has at least three characters skips the collapse
    // altogether, so its later doubled backslashes stay as well. Slashes are turned last, which
    // makes "//srv/a" a UNC path, "\\srv\a".
    if (path.endsWith(QLatin1Char(':')))
        path.append(QLatin1Char('\\'));
    else if (!(path.size() >= 3 && path.startsWith(doubleBackslash)))
        path.replace(doubleBackslash, QLatin1String("\\"));
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

bool isUncPath(const QString &path, PathStyle style)
{
    if (style == PathStyle::Posix)
        return false;
    QString normalized = path;
    normalizePath(normalized, style);
    return normalized.size() >= 2 && normalized.startsWith(doubleBackslash);
}

QString driveRootOf(const QString &path, PathStyle style)
{
    if (style == PathStyle::Posix) {
        if (path.isEmpty())
            return QString();
        QString root = QStorageInfo(path).rootPath();
        if (root.endsWith(QLatin1Char('/')))
            root.chop(1);
        return root;
    }
    QString normalized = path;
    normalizePath(normalized, style);
    // A bare "C:" passes this test because normalizePath has made it "C:\"; "C:file" has no
    // backslash at index 2 and yields no root.
    if (normalized.size() >= 3 && normalized.at(0).isLetter() && normalized.at(1) == QLatin1Char(':') &&
        normalized.at(2) == QLatin1Char('\\'))
        return normalized.left(2);
    // "\\srv\share\dir" is cut at the backslash after the share and gives "\\srv\share". "\\srv"
    // alone names no share and gives an empty string.
    if (isUncPath(normalized, style)) {
        const int serverEnd = normalized.indexOf(QLatin1Char('\\'), 2);
        if (serverEnd < 0)
            return QString();
        const int shareEnd = normalized.indexOf(QLatin1Char('\\'), serverEnd + 1);
        return shareEnd < 0 ? normalized : normalized.left(shareEnd);
    }
    return QString();
}

void connectNetworkServer(const QString &path)
{
    QString normalized = path;
    normalizePath(normalized, PathStyle::Windows);
    debugLog(QStringLiteral("connectNetworkServer: no network connections here, server ") +
             uncServer(normalized));
}
