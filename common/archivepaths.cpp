#include "archivepaths.h"

#include <QFile>
#include <QStringList>

#include <sys/stat.h>

namespace {

// Only a regular file can be an archive; a FIFO or a device is never taken (and never opened,
// which could block). Links are followed.
bool isRegularFile(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

QString splitArchivePath(const QString &path, QString &innerPath)
{
    // "/" is the only separator here: a backslash is an ordinary character of a file name.
    const QStringList parts = path.split(QLatin1Char('/'));
    QString candidate = parts.first();
    bool found = false;
    for (int i = 1; i < parts.size(); ++i) {
        if (isRegularFile(candidate)) {
            found = true;
            break;
        }
        candidate += QLatin1Char('/') + parts.at(i);
    }
    if (!found) {
        innerPath.clear();
        return path;
    }
    // The candidate is a prefix of the path; the archive's path may occur again further on.
    innerPath = path.mid(candidate.size());
    if (innerPath.startsWith(QLatin1Char('/')))
        innerPath.remove(0, 1);
    return candidate;
}
