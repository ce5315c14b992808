#pragma once

// Trees, archives made by the system's tools, and comparisons shared by the codec-library tests.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace codectest {

inline QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(generator.generate() & 0xFF);
    return bytes;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline bool lstatPath(const QString &path, struct stat &info)
{
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The target text of a symbolic link, as stored; empty for anything else.
inline QByteArray linkTarget(const QString &path)
{
    char buffer[4096];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return length > 0 ? QByteArray(buffer, int(length)) : QByteArray();
}

inline int modeOf(const QString &path)
{
    struct stat info;
    return lstatPath(path, info) ? int(info.st_mode & 07777) : -1;
}

inline bool setTime(const QString &path, qint64 seconds, long nanoseconds)
{
    const timespec times[2] = {{time_t(seconds), nanoseconds}, {time_t(seconds), nanoseconds}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// Runs a program; the exit code, or -1 when it did not end normally.
inline int run(const QString &program, const QStringList &arguments, const QString &folder = QString(),
               QByteArray *output = nullptr)
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (output)
        *output = process.readAll();
    return process.exitCode();
}

inline int shell(const QString &command, const QString &folder = QString(), QByteArray *output = nullptr)
{
    return run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}, folder, output);
}

// The small tree every format row stores: files of several modes, an empty file, nested and empty
// folders, and times with nanoseconds, folders' times set last.
struct Tree
{
    QString root;
    QStringList files;
    QStringList folders;
};

inline Tree makeTree(const QString &root)
{
    Tree tree;
    tree.root = root;
    QDir().mkpath(root);
    struct FileSpec
    {
        const char *path;
        int size;
        int mode;
    };
    const FileSpec files[] = {
        {"a.txt", 3000, 0644},  {"exec.sh", 120, 0755},      {"private.txt", 50, 0640},
        {"empty.txt", 0, 0644}, {"sub/b.bin", 100000, 0644}, {"sub/deep/c.txt", 17, 0644},
    };
    quint32 seed = 1;
    for (const FileSpec &file : files) {
        const QString path = root + QLatin1Char('/') + QLatin1String(file.path);
        writeFile(path, randomBytes(file.size, seed++));
        ::chmod(QFile::encodeName(path).constData(), mode_t(file.mode));
        tree.files << QLatin1String(file.path);
    }
    QDir().mkpath(root + QStringLiteral("/emptydir"));
    ::chmod(QFile::encodeName(root + QStringLiteral("/sub")).constData(), 0750);
    tree.folders << QStringLiteral("sub") << QStringLiteral("sub/deep") << QStringLiteral("emptydir");
    qint64 seconds = 1600000000;
    for (const QString &file : tree.files)
        setTime(root + QLatin1Char('/') + file, seconds += 3601, 123456789);
    // Deepest folder first, so that setting a parent's time comes after its children changed.
    setTime(root + QStringLiteral("/sub/deep"), 1500000000, 987654321);
    setTime(root + QStringLiteral("/emptydir"), 1500003600, 5);
    setTime(root + QStringLiteral("/sub"), 1500007200, 100);
    return tree;
}

// Every file and folder below root, relative, sorted.
inline QStringList listTree(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        entries << QDir(root).relativeFilePath(it.filePath()) +
                       (it.fileInfo().isDir() ? QStringLiteral("/") : QString());
    }
    entries.sort();
    return entries;
}

// One entry of a crafted zip: a name taken as it is, the data, and the Unix mode to store (with
// its type bits; 0 stores none).
struct ZipEntry
{
    QString name;
    QByteArray data;
    int mode = 0100644;
    int createSystem = 3;
};

// A zip written by Python's zipfile with exactly these names.
inline bool makeZip(const QString &path, const QList<ZipEntry> &entries)
{
    QString script = QStringLiteral("import zipfile,sys,base64\nz=zipfile.ZipFile(sys.argv[1],'w')\n");
    for (const ZipEntry &entry : entries) {
        script += QStringLiteral("i=zipfile.ZipInfo(base64.b64decode('%1').decode('utf-8'))\n"
                                 "i.create_system=%2\ni.external_attr=(%3<<16)|%4\n"
                                 "z.writestr(i, base64.b64decode('%5'))\n")
                      .arg(QString::fromLatin1(entry.name.toUtf8().toBase64()))
                      .arg(entry.createSystem)
                      .arg(entry.mode)
                      .arg((entry.mode & 0170000) == 0040000 ? 0x10 : 0)
                      .arg(QString::fromLatin1(entry.data.toBase64()));
    }
    script += QStringLiteral("z.close()\n");
    return run(QStringLiteral("python3"), {QStringLiteral("-c"), script, path}) == 0;
}

} // namespace codectest
