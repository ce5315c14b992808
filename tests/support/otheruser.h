#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

// Cases that run this test program as another user through setpriv. The build folder may not be
// reachable for that user (a clone inside root's home), so the case runs a copy placed in a folder
// of its own, with the codec library's link beside it as in the test output folder.
namespace otheruser {

// setpriv's arguments that run `program` as nobody.
inline QStringList asNobody(const QString &program)
{
    return {"--reuid=65534", "--regid=65534", "--clear-groups", program};
}

// Copies the running test program into `folder` (made reachable for others) and returns the copy's
// path, or an empty string when the copy fails.
inline QString copyOfTestProgram(const QString &folder)
{
    const QFileDevice::Permissions reachable = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                               QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther;
    if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, reachable))
        return QString();
    const QFileInfo source(QCoreApplication::applicationFilePath());
    const QString copy = QDir(folder).filePath(source.fileName());
    QFile::remove(copy);
    if (!QFile::copy(source.filePath(), copy) || !QFile::setPermissions(copy, reachable))
        return QString();
    const QFileInfo codec(source.dir().filePath(QStringLiteral("7z.so")));
    if (codec.isSymLink() && !QFile::link(codec.symLinkTarget(), QDir(folder).filePath(QStringLiteral("7z.so"))))
        return QString();
    return copy;
}

} // namespace otheruser
