/*
 * Decides whether a path is an archive, splits paths that lead into one, and derives file and
 * folder names for packing and unpacking. Detection compares a file's first bytes with the format
 * table in row order and turns to the suffix only when no signature fits. Which rows take part
 * depends on whether the codec library lies beside the module. The naming functions only propose
 * names: they look at the disk but create nothing, so a free name can be taken before it is used.
 * The one shared state is the cached library path, guarded by a mutex.
 */
#include "archivepaths.h"

#include "appstate.h"
#include "archiveformats.h"
#include "platformnames.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only a regular file can be an archive; a FIFO or a device is never taken (and never opened,
// which could block). Links are followed.
bool isRegularFile(const QString &path)
{
    // The system call would stop at an embedded null character and test a shorter path than the
    // one given.
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

// The codec library's path beside the running module, worked out once the module is known.
QByteArray codecLibraryPath()
{
    static QMutex lock;
    static QByteArray path;
    QMutexLocker locker(&lock);
    if (path.isEmpty()) {
        // When the module cannot be named, the path stays empty and the next call tries again.
        const QString module = moduleFilePath();
        if (!module.isEmpty())
            path = QFile::encodeName(QFileInfo(module).absolutePath() + QLatin1Char('/') +
                                     QLatin1String(names::codecLibrary));
    }
    return path;
}

// Up to 8 first bytes of a regular file; -1 when path is no regular file or cannot be opened. The
// open never blocks: a FIFO that replaces the file after the first test is refused by the second.
int readFirstBytes(const QString &path, std::uint8_t (&bytes)[8])
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return -1;
    const QByteArray name = QFile::encodeName(path);
    struct stat status;
    if (::stat(name.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return -1;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // -1 and 0 differ for the caller: -1 ends detection, while an empty file can still be
    // recognized by its suffix.
    int count = -1;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        count = 0;
        // A read may return fewer bytes than asked for, so it repeats until 8 bytes, the end of
        // the file or an error. A 3-byte file gives 3.
        while (count < 8) {
            const ssize_t got = ::read(fd, bytes + count, std::size_t(8 - count));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            count += int(got);
        }
    }
    ::close(fd);
    return count;
}

bool signatureMatches(const ArchiveFormat &format, const std::uint8_t (&bytes)[8], int count)
{
    const auto &signature = format.signature;
    // A row without a signature matches no content; tar is therefore found by its suffix alone.
    if (signature[0] == ArchiveFormat::signatureEnd)
        return false;
    for (int i = 0; i < 8; ++i) {
        // Tested before the count, so a file just as long as the signature matches: the two bytes
        // 50 4B are enough for zip.
        if (i > 0 && signature[std::size_t(i)] == ArchiveFormat::signatureEnd)
            return true;
        if (i >= count || signature[std::size_t(i)] != bytes[i])
            return false;
    }
    return true;
}

bool detectWithCodec(const QString &path, ArchiveFormat &out, bool codecAvailable)
{
    std::uint8_t bytes[8] = {};
    const int count = readFirstBytes(path, bytes);
    if (count < 0)
        return false;
    const auto takesPart = [codecAvailable](const ArchiveFormat &format) {
        return codecAvailable || format.id == qzFormatId;
    };
    if (count > 0) {
        // The first matching row wins. A file that begins with 50 4B is zip, but without the codec
        // library only the qz row takes part and the same file is qz.
        for (const ArchiveFormat &format : archiveFormats) {
            if (takesPart(format) && signatureMatches(format, bytes, count)) {
                out = format;
                return true;
            }
        }
    }
    // Reached only when the content decided nothing, so a zip file named x.7z is still zip. The
    // suffix rar gives the first of its two rows, id 11.
    const QString suffix = fileSuffix(path).toLower();
    for (const ArchiveFormat &format : archiveFormats) {
        if (takesPart(format) && suffix == format.extension.toLower()) {
            out = format;
            return true;
        }
    }
    return false;
}

bool isArchiveWithCodec(const QString &path, ArchiveFormat &out)
{
    if (isCodecLibraryAvailable())
        return detectWithCodec(path, out, true);
    // Without the library the suffix alone decides, in exact case; the file is not opened and out
    // is not written.
    return fileSuffix(path) == archiveFormats[qzFormatId].extension;
}

// Anything is at the path, a dangling link included: writing there would not make a new file.
bool pathIsTaken(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

bool isRootFolder(const QString &path)
{
    return !path.isEmpty() && QDir(path).isRoot();
}

// The name a root folder gets where a drive letter would be taken.
QString rootFolderName()
{
    return QStringLiteral("root");
}

} // namespace

QString splitArchivePath(const QString &path, QString &innerPath)
{
    // "/" is the only separator here: a backslash is an ordinary character of a file name.
    const QStringList parts = path.split(QLatin1Char('/'));
    QString candidate = parts.first();
    bool found = false;
    // Each prefix is tested before the next part is added, so the whole path is never tested
    // itself. /d/a.zip/x/y gives /d/a.zip and x/y if a.zip is a regular file, whereas plain
    // /d/a.zip comes back whole with an empty inner path.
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

bool isCodecLibraryAvailable()
{
    const QByteArray library = codecLibraryPath();
    struct stat status;
    // Looked up on each call, so a library added or removed while the program runs is noticed.
    return !library.isEmpty() && ::stat(library.constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool detectArchiveFormat(const QString &path, ArchiveFormat &out)
{
    return detectWithCodec(path, out, isCodecLibraryAvailable());
}

bool isArchive(const QString &path)
{
    ArchiveFormat ignored;
    return isArchiveWithCodec(path, ignored);
}

bool isArchiveWithFormat(const QString &path, ArchiveFormat &out)
{
    return isArchiveWithCodec(path, out);
}

QString suggestExtractDirectory(const QString &archivePath, bool ownFolder)
{
    if (!ownFolder)
        return QFileInfo(archivePath).path();
    // An empty pattern makes uniqueFileName return the folder unchanged, even when it exists.
    const QString pattern =
        readBoolSetting(QStringLiteral("AppendNumberToDirectory")) ? QStringLiteral("_%1") : QString();
    // The short base name ends at the first point: /d/a.tar.gz suggests /d/a, or /d/a_1 when that
    // is taken and numbering is on.
    return uniqueFileName(pathWithoutExtension(archivePath, false), pattern, true);
}

QString suggestArchiveBaseName(const QStringList &sources, const QString &targetFolder)
{
    const QString first = sources.value(0);
    if (isRootFolder(first))
        return (targetFolder.isEmpty() ? first : targetFolder + QLatin1Char('/')) + rootFolderName();
    if (sources.size() == 1)
        return targetFolder + QLatin1Char('/') + QFileInfo(first).fileName();
    // Several sources are named after the first one's folder: /a/b/x and /a/b/y with target /t
    // give /t/b.
    const QString parent = QFileInfo(first).path();
    if (isRootFolder(parent))
        return targetFolder + QLatin1Char('/') + rootFolderName();
    return targetFolder + QLatin1Char('/') + QFileInfo(parent).fileName();
}

QString uniqueFileName(const QString &path, const QString &pattern, bool onlyIfExists)
{
    if (pattern.isEmpty())
        return path;
    if (onlyIfExists && !pathIsTaken(path))
        return path;
    // Only the last suffix is set aside, so the number goes before it: /d/a.tar.gz with pattern
    // _%1 becomes /d/a.tar_1.gz.
    const QString base = pathWithoutExtension(path, true);
    const QString suffix = fileSuffix(path);
    const QString extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    // The pattern must contain %1; otherwise every round tries the same candidate and a taken name
    // never ends the loop.
    for (quint64 n = 1;; ++n) {
        QString numbered = pattern;
        numbered.replace(QLatin1String("%1"), QString::number(n));
        const QString candidate = base + numbered + extension;
        if (!pathIsTaken(candidate))
            return candidate;
    }
}

QString pathWithoutExtension(const QString &path, bool completeBaseName)
{
    const QFileInfo info(path);
    const QString folder = info.path();
    const QString name = completeBaseName ? info.completeBaseName() : info.baseName();
    // QFileInfo reports "." for a bare name, which must come back without a folder in front.
    if (folder == QLatin1String("."))
        return name;
    // The root already ends with the separator; adding another would give //name.
    if (isRootFolder(folder))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

QString removeArchiveExtension(const QString &path)
{
    const QString suffix = fileSuffix(path).toLower();
    for (const ArchiveFormat &format : archiveFormats) {
        // The extra 1 is the point. Only the last suffix goes: a.tar.gz matches the gz row and
        // becomes a.tar.
        if (suffix == format.extension.toLower())
            return path.left(path.size() - format.extension.size() - 1);
    }
    return path;
}

QString fileSuffix(const QString &path)
{
    // Only the text after the last point, so a.tar.gz gives gz and the compound tar rows never
    // match a suffix.
    return QFileInfo(path).suffix();
}

bool isVolumeSuffix(const QString &path)
{
    // Exactly three digits: a.001 passes, a.0010 does not. \z, unlike $, also refuses a newline at
    // the end.
    static const QRegularExpression volume(QStringLiteral("\\A[0-9]{3}\\z"));
    return volume.match(fileSuffix(path)).hasMatch();
}
