#pragma once

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QUrl>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// Files and trees of files for tests that compare what a job wrote with what it was given.
namespace filetree {

inline void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Every entry below root, sorted: folders marked with "/", files with a hash of their contents.
inline QStringList treeOf(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            entries << relative + QLatin1Char('/');
        } else {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            entries << relative + QLatin1Char('=') +
                           QString::fromLatin1(
                               QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
        }
    }
    entries.sort();
    return entries;
}

// Every entry below root as lstat sees it, links never followed, sorted by relative path:
// "path type mode" with, for a regular file, its size and a hash of its bytes and, for a link, its
// text. Types: d folder, f regular file, l link, p FIFO, s socket, o anything else.
inline QStringList lstatTreeOf(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray name = QFile::encodeName(path);
        struct stat info;
        if (::lstat(name.constData(), &info) != 0) {
            entries << QDir(root).relativeFilePath(path) + QStringLiteral(" missing");
            continue;
        }
        QString entry = QDir(root).relativeFilePath(path) + QLatin1Char(' ');
        if (S_ISDIR(info.st_mode))
            entry += QLatin1Char('d');
        else if (S_ISREG(info.st_mode))
            entry += QLatin1Char('f');
        else if (S_ISLNK(info.st_mode))
            entry += QLatin1Char('l');
        else if (S_ISFIFO(info.st_mode))
            entry += QLatin1Char('p');
        else if (S_ISSOCK(info.st_mode))
            entry += QLatin1Char('s');
        else
            entry += QLatin1Char('o');
        entry += QStringLiteral(" %1").arg(info.st_mode & 0777, 3, 8, QLatin1Char('0'));
        if (S_ISREG(info.st_mode)) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            entry += QStringLiteral(" %1 ").arg(info.st_size) +
                     QString::fromLatin1(
                         QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
        } else if (S_ISLNK(info.st_mode)) {
            QByteArray text(4096, 0);
            const ssize_t n = ::readlink(name.constData(), text.data(), size_t(text.size()));
            entry += QStringLiteral(" -> ") + QFile::decodeName(text.left(int(qMax<ssize_t>(n, 0))));
        }
        entries << entry;
    }
    entries.sort();
    return entries;
}

// Every entry below folder by its relative path: a file maps to its contents, a folder to a marker,
// so that empty folders count too.
inline QMap<QString, QByteArray> contents(const QString &folder)
{
    QMap<QString, QByteArray> entries;
    const QDir root(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = root.relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            entries.insert(name, QByteArrayLiteral("<folder>"));
        } else {
            QFile file(path);
            entries.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll()
                                                                : QByteArrayLiteral("<unreadable>"));
        }
    }
    return entries;
}

// Every entry below folder by its relative path, sorted, none followed: a real folder as "name/"
// followed by what lies below it, anything else as describe(info, name) gives it.
template <class Describe>
QStringList describeBelow(const QString &folder, const Describe &describe, const QString &prefix = QString())
{
    QStringList entries;
    const QFileInfoList infos =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &info : infos) {
        const QString name = prefix + info.fileName();
        if (info.isDir() && !info.isSymLink()) {
            entries << name + QLatin1Char('/');
            entries << describeBelow(info.filePath(), describe, name + QLatin1Char('/'));
        } else {
            entries << describe(info, name);
        }
    }
    entries.sort();
    return entries;
}

// Every entry below folder by its relative path, sorted: real folders end in "/", links in "@" (and
// are not followed).
inline QStringList entriesBelow(const QString &folder)
{
    return describeBelow(folder, [](const QFileInfo &info, const QString &name) {
        return info.isSymLink() ? name + QLatin1Char('@') : name;
    });
}

// The same with what each entry holds: a file as "name=" and a hash of its bytes, a symbolic link as
// "name -> target".
inline QStringList shapeOf(const QString &folder)
{
    return describeBelow(folder, [](const QFileInfo &info, const QString &name) {
        if (info.isSymLink()) {
            char target[4096];
            const ssize_t length =
                ::readlink(QFile::encodeName(info.filePath()).constData(), target, sizeof target);
            return name + QStringLiteral(" -> ") + QString::fromUtf8(target, length > 0 ? int(length) : 0);
        }
        QFile file(info.filePath());
        file.open(QIODevice::ReadOnly);
        return name + QLatin1Char('=') +
               QString::fromLatin1(
                   QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
    });
}

// The entry in the user's trash ($XDG_DATA_HOME/Trash) that came from original, found through the
// "Path=" line of its info file; empty when there is none.
inline QString trashedFrom(const QString &original)
{
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash");
    const QString wanted = QFileInfo(original).absoluteFilePath();
    const QFileInfoList infos =
        QDir(trash + QStringLiteral("/info"))
            .entryInfoList({QStringLiteral("*.trashinfo")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &info : infos) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.startsWith("Path=") && QUrl::fromPercentEncoding(line.mid(5)) == wanted)
                return trash + QStringLiteral("/files/") + info.completeBaseName();
        }
    }
    return QString();
}

// chattr's immutable flag, which stops even root from deleting or changing the path.
inline bool setImmutable(const QString &path, bool on)
{
    return QProcess::execute(QStringLiteral("chattr"),
                             {on ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
}

} // namespace filetree
