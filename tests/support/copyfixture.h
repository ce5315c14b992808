#pragma once

#include "filetree.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

// The trees and folders of the copy tests: a tree that a faithful copy must reproduce, and a private
// folder on another file system than TMPDIR.
namespace copyfixture {

inline QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / int(sizeof(quint32)));
    return bytes;
}

inline void writeFile(const QString &path, const QByteArray &data, mode_t mode = 0644)
{
    filetree::writeFile(path, data);
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

inline void makeLink(const QString &target, const QString &link)
{
    QDir().mkpath(QFileInfo(link).path());
    QCOMPARE(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

inline void makeFifo(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
}

// What a file holds, or "<missing>".
inline QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArrayLiteral("<missing>");
}

// Anything at the path, a dangling link included.
inline bool exists(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The entries of the tree that a copy never opens: the FIFO and the socket.
inline QStringList specialEntries()
{
    return {QStringLiteral("fifo"), QStringLiteral("socket")};
}

// Below root: nested folders, an empty one, a dot folder with a file, a dot file, a 0-byte file, 3 MiB
// of random bytes, files of mode 0640 and 0755, a name with a space and one in Cyrillic, relative links
// to a file and to a folder, an absolute and a dangling link, a FIFO and a socket. A file of mode 0666
// checks that the creation mask does not show in the copy. The socket lives as
// long as its server.
inline void makeTree(const QString &root, QLocalServer &socketServer)
{
    writeFile(root + "/a/b/c/deep.txt", "deep");
    writeFile(root + "/a/b/second.txt", "second");
    makeLink("../../zero", root + "/a/b/up-link");
    QVERIFY(QDir().mkpath(root + "/empty"));
    writeFile(root + "/.dotdir/inside.txt", "inside");
    writeFile(root + "/.dotfile", "dot");
    writeFile(root + "/zero", QByteArray());
    writeFile(root + "/random.bin", randomBytes(3 * 1024 * 1024, 19));
    writeFile(root + "/mode640", "six four zero", 0640);
    writeFile(root + "/mode755.sh", "#!/bin/sh\n", 0755);
    // Bits that the usual creation mask takes away must come back.
    writeFile(root + "/mode666", "six six six", 0666);
    writeFile(root + "/with space.txt", "space");
    writeFile(root + QString::fromUtf8("/Кириллица.txt"), "cyrillic");
    makeLink("with space.txt", root + "/rel-file-link");
    makeLink("a/b", root + "/rel-dir-link");
    makeLink(root + "/mode640", root + "/abs-link");
    makeLink("nowhere/at/all", root + "/dangling");
    makeFifo(root + "/fifo");
    QVERIFY(socketServer.listen(root + "/socket"));
}

// The tree below root without the entries that a copy leaves out.
inline QStringList copiedTreeOf(const QString &root)
{
    QStringList tree = filetree::lstatTreeOf(root);
    for (const QString &special : specialEntries()) {
        for (int i = tree.size() - 1; i >= 0; --i) {
            if (tree.at(i).startsWith(special + QLatin1Char(' ')))
                tree.removeAt(i);
        }
    }
    return tree;
}

// A private folder on another file system than TMPDIR: one below /dev/shm (tmpfs). Null, with the
// reason, when there is none.
inline std::unique_ptr<QTemporaryDir> otherVolumeFolder(QString &whyNot)
{
    struct stat shm;
    struct stat tmp;
    if (::stat("/dev/shm", &shm) != 0 || !S_ISDIR(shm.st_mode)) {
        whyNot = QStringLiteral("/dev/shm is missing");
        return nullptr;
    }
    if (::stat(QFile::encodeName(QDir::tempPath()).constData(), &tmp) != 0 || tmp.st_dev == shm.st_dev) {
        whyNot = QStringLiteral("/dev/shm is on the same file system as TMPDIR");
        return nullptr;
    }
    auto folder = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/tomlivar-test-XXXXXX"));
    if (!folder->isValid()) {
        whyNot = QStringLiteral("no folder can be made below /dev/shm");
        return nullptr;
    }
    return folder;
}

// The destination folder of a case that runs on both kinds of volume: sameVolumePath (made here), or a
// private folder on another file system. Not valid, with the reason, when there is none.
class TargetFolder
{
public:
    TargetFolder(bool otherVolume, const QString &sameVolumePath)
    {
        if (otherVolume) {
            m_other = otherVolumeFolder(m_whyNot);
            if (m_other)
                m_path = m_other->path();
        } else if (QDir().mkpath(sameVolumePath)) {
            m_path = sameVolumePath;
        } else {
            m_whyNot = QStringLiteral("cannot make ") + sameVolumePath;
        }
    }
    bool isValid() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    QString whyNot() const { return m_whyNot; }

private:
    std::unique_ptr<QTemporaryDir> m_other;
    QString m_path;
    QString m_whyNot;
};

} // namespace copyfixture
