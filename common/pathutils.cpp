#include "pathutils.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>
#include <QTextStream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// True when folder is one of the folders from start up to and including the root.
bool isOnTheWayUp(const QString &folder, QString start)
{
    for (;;) {
        if (start.compare(folder, pathCaseSensitivity) == 0)
            return true;
        // The path of "/" is "/" again, which ends the climb. Whole folder names are compared, so
        // "/a/b" is not taken for a holder of "/a/bc/d".
        const QString parent = QFileInfo(start).path();
        if (parent == start || parent.isEmpty())
            return false;
        start = parent;
    }
}

QString storageRootOfHoldingFolder(const QString &path)
{
    // The folder part is what counts, so a mount point such as "/mnt/disk" belongs to the file
    // system that holds "/mnt".
    const QStorageInfo storage(QFileInfo(cleanAbsolutePath(path)).path());
    return storage.isValid() ? storage.rootPath() : QString();
}

QString translatedUnit(const char *unit)
{
    return QCoreApplication::translate("QObject", unit);
}

} // namespace

bool readLinkText(const QByteArray &path, QByteArray &text)
{
    text.resize(256);
    for (;;) {
        const ssize_t n = ::readlink(path.constData(), text.data(), size_t(text.size()));
        if (n < 0)
            return false;
        if (n < text.size()) {
            text.resize(int(n));
            return true;
        }
        text.resize(text.size() * 2);
    }
}

// Works on the text: "." and ".." disappear, links stay unresolved, and the path need not exist.
QString cleanAbsolutePath(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void removeLeadingSeparator(QString &path)
{
    if (!path.isEmpty() && isSeparator(path.front()))
        path.remove(0, 1);
}

void removeTrailingSeparator(QString &path)
{
    if (!path.isEmpty() && isSeparator(path.back()))
        path.chop(1);
}

void applyHiddenItemsFilter(QDir::Filters &filters, bool showHidden)
{
    // Flags other than Hidden and Dirs keep the state the caller gave them.
    if (showHidden) {
        filters |= QDir::Hidden;
        filters &= ~QDir::Filters(QDir::Dirs);
    } else {
        filters &= ~QDir::Filters(QDir::Hidden);
        filters |= QDir::Dirs;
    }
}

bool isAncestorDirectory(const QString &folder, const QString &path)
{
    const QFileInfo folderInfo(folder);
    if (folder.isEmpty() || path.isEmpty() || !folderInfo.isDir())
        return false;
    const QString parent = QFileInfo(cleanAbsolutePath(path)).path();
    if (parent == cleanAbsolutePath(path))
        return false; // path is a root: nothing holds it
    if (isOnTheWayUp(cleanAbsolutePath(folder), parent))
        return true;

    // The plain comparison has failed, but a link may hide the relation, and canonicalFilePath is
    // empty for anything that does not exist. With "/link" pointing to "/data", the path
    // "/link/new/a.7z" climbs to "/link", whose canonical form "/data" matches the folder "/data".
    QString existing = parent;
    while (!QFileInfo(existing).isDir()) {
        const QString up = QFileInfo(existing).path();
        if (up == existing)
            return false;
        existing = up;
    }
    const QString canonicalFolder = folderInfo.canonicalFilePath();
    const QString canonicalExisting = QFileInfo(existing).canonicalFilePath();
    return !canonicalFolder.isEmpty() && !canonicalExisting.isEmpty() &&
           isOnTheWayUp(canonicalFolder, canonicalExisting);
}

bool isReadablePath(const QString &path)
{
    // A null character would end the name early in the C calls below, and a different file would
    // be tested.
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    const QByteArray name = QFile::encodeName(path);
    struct stat status;
    if (::stat(name.constData(), &status) != 0)
        return false;
    // A folder without the search right cannot be walked, even when it can be listed.
    const int mode = S_ISDIR(status.st_mode) ? (R_OK | X_OK) : R_OK;
    return ::access(name.constData(), mode) == 0;
}

bool isSameStorage(const QString &pathA, const QString &pathB)
{
    const QString rootA = storageRootOfHoldingFolder(pathA);
    // Testing rootA is enough: an empty root for pathB cannot equal a non-empty one.
    return !rootA.isEmpty() && rootA == storageRootOfHoldingFolder(pathB);
}

QString createParentPath(const QString &path)
{
    const QString folder = QFileInfo(path).path();
    // A bare file name gives ".", and the returned name is no proof that the folder could be
    // created.
    QDir().mkpath(folder);
    return folder;
}

QStringList readTextLines(const QString &path)
{
    QStringList lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    QTextStream stream(&file);
    while (!stream.atEnd())
        lines.append(stream.readLine());
    return lines;
}

QString formattedFileSize(const QString &path)
{
    return formattedSize(QFileInfo(path).size());
}

QString formattedSize(qint64 bytes)
{
    QString text = QLocale().formattedDataSize(bytes, 2, QLocale::DataSizeIecFormat);
    localizeSizeUnits(text);
    return text;
}

void localizeSizeUnits(QString &text)
{
    // The plural has to go first: replacing "byte" before it would leave "12 Bs" of "12 bytes"
    // when the unit is untranslated.
    text.replace(QLatin1String("bytes"), translatedUnit(QT_TRANSLATE_NOOP("QObject", "B")));
    text.replace(QLatin1String("byte"), translatedUnit(QT_TRANSLATE_NOOP("QObject", "B")));
    text.replace(QLatin1String("KiB"), translatedUnit(QT_TRANSLATE_NOOP("QObject", "KB")));
    text.replace(QLatin1String("MiB"), translatedUnit(QT_TRANSLATE_NOOP("QObject", "MB")));
    text.replace(QLatin1String("GiB"), translatedUnit(QT_TRANSLATE_NOOP("QObject", "GB")));
}
