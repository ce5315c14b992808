#include "desktopentry.h"

#include "desktopentryvalues.h"
#include "platformnames.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

constexpr char machineDataFallback[] = "/usr/share";

QString firstMachineDataFolder()
{
    const QStringList folders = qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'));
    for (const QString &folder : folders) {
        if (folder.startsWith(QLatin1Char('/')))
            return QDir::cleanPath(folder);
    }
    return QString::fromLatin1(machineDataFallback);
}

} // namespace

QString desktopEntryText(const QStringList &mimeTypes, const QString &appPath)
{
    QString types;
    for (const QString &type : mimeTypes)
        types += type + QLatin1Char(';');
    const QString icon = QFileInfo(appPath).path() + QLatin1Char('/') + QLatin1String(names::fileTypeIcon);
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Exec=%2\n"
                          "Icon=%3\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "MimeType=%4\n")
        .arg(QLatin1String(names::mainProgram),
             escapedEntryValue(quotedExecArgument(appPath) + QLatin1String(" %F")), escapedEntryValue(icon),
             escapedEntryValue(types));
}

QString applicationsFolder(bool useGlobal)
{
    const QString data = useGlobal ? firstMachineDataFolder()
                                   : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data + QLatin1String("/applications");
}

void updateDesktopEntry(bool useGlobal, const QStringList &mimeTypes, const QString &appPath)
{
    const QString folder = applicationsFolder(useGlobal);
    const QString path = folder + QLatin1Char('/') + QLatin1String(names::desktopEntry);
    const QFileInfo info(path);
    if (mimeTypes.isEmpty()) {
        if ((info.exists() || info.isSymLink()) && !QFile::remove(path))
            qDebug() << "desktop entry could not be removed:" << path;
        return;
    }

    const QByteArray text = desktopEntryText(mimeTypes, appPath).toUtf8();
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == text)
        return;
    current.close();
    const bool isNew = !info.exists();
    QDir().mkpath(folder);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << "desktop entry could not be written:" << path << file.errorString();
        return;
    }
    // Every user's desktop reads a machine-wide entry, whatever the umask of the run.
    if (isNew)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (file.write(text) != text.size() || !file.commit())
        qDebug() << "desktop entry could not be written:" << path << file.errorString();
}
