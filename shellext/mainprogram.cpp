#include "mainprogram.h"

#include "platformnames.h"

#include <QDir>
#include <QFileInfo>

QString mainProgramFor(const QString &modulePath)
{
    const QString program = QLatin1String(names::mainProgram);
    const QString folder = QFileInfo(modulePath).absolutePath();
    const QString beside = QDir(folder).filePath(program);
    if (QFileInfo::exists(beside))
        return QDir::toNativeSeparators(beside);
    if (QDir(folder).isRoot())
        return QString();
    return QDir::toNativeSeparators(QDir(QFileInfo(folder).path()).filePath(program));
}
