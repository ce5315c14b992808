#include "fileassociations.h"

#include "appstate.h"
#include "archiveformats.h"
#include "archivepaths.h"
#include "desktopentry.h"
#include "fileassociationhooks.h"
#include "logwriter.h"
#include "mimeappslist.h"
#include "platformnames.h"
#include "registry.h"
#include "registrytemplate.h"
#include "settings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

using registry::Hive;

const QString globalRegisteredKey = QStringLiteral("globalRegistered");
const QString classesKey = QStringLiteral("Software\\Classes\\");
const QString fileExtsKey =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\");
const QString mruListName = QStringLiteral("MRUList");

Hive runHive(bool useGlobal)
{
    return useGlobal ? Hive::LocalMachine : Hive::CurrentUser;
}

QString progId(const ArchiveFormat &format)
{
    return expandRegistryPlaceholders(QStringLiteral("$APPNAME$")) + QLatin1Char('.') + format.extension;
}

// The form of another build of the program: recognised as ours, only ever removed.
QString progId64(const ArchiveFormat &format)
{
    return expandRegistryPlaceholders(QStringLiteral("$APPNAME$")) + QLatin1String("64.") + format.extension;
}

QString extensionKey(const ArchiveFormat &format)
{
    return classesKey + QLatin1Char('.') + format.extension;
}

QString explorerKey(const ArchiveFormat &format)
{
    return fileExtsKey + QLatin1Char('.') + format.extension;
}

QString progIdKey(const ArchiveFormat &format)
{
    return classesKey + progId(format);
}

QString fullKey(Hive hive, const QString &key)
{
    return registry::hiveName(hive) + QLatin1Char('\\') + key;
}

QString programFileName()
{
    return QFileInfo(appFilePath()).fileName();
}

QString readString(Hive hive, const QString &key, const QString &name)
{
    return registry::readValue(hive, key, name).toString();
}

// The changes below answer whether they reached the hive file; a refused one is named in the log so
// that it tells which step was passed over.
void setString(Hive hive, const QString &key, const QString &name, const QString &value)
{
    if (registry::valueExists(hive, key, name) && readString(hive, key, name) == value)
        return;
    if (!registry::writeValue(hive, key, name, value))
        qDebug() << "not written:" << fullKey(hive, key) << name;
}

void removeValue(Hive hive, const QString &key, const QString &name)
{
    if (registry::valueExists(hive, key, name) && !registry::deleteValue(hive, key, name))
        qDebug() << "not removed:" << fullKey(hive, key) << name;
}

void removeKey(Hive hive, const QString &key)
{
    if (registry::keyExists(hive, key) && !registry::deleteTree(hive, key))
        qDebug() << "not removed:" << fullKey(hive, key);
}

void editMimeAppsList(const ArchiveFormat &format, bool registered)
{
    updateMimeAppsList(mimeAppsListPath(), format.mimeType, registered);
}

void editDefaultHandler(bool useGlobal, const ArchiveFormat &format, bool registered)
{
    const Hive hive = runHive(useGlobal);
    const QString key = extensionKey(format);
    qDebug() << "registryPath:" << fullKey(hive, key);
    const QString value = readString(hive, key, QString());
    qDebug() << "defaulValue: " << value;
    if (registered) {
        if (value != progId(format)) {
            qDebug() << "writing to:" << fullKey(hive, key) << "  value:  " << progId(format);
            setString(hive, key, QString(), progId(format));
        }
        return;
    }
    // Another program's value stays; only the program's own two forms go.
    if (value == progId(format)) {
        qDebug() << "removing: " << fullKey(hive, key);
        removeValue(hive, key, QString());
    }
    if (readString(hive, key, QString()) == progId64(format)) {
        qDebug() << "removing: " << fullKey(hive, key);
        removeValue(hive, key, QString());
    }
}

void editOpenWithList(bool useGlobal, const ArchiveFormat &format, bool registered)
{
    qDebug() << "Editing OpenWithList: " << format.extension;
    if (useGlobal)
        return;
    const Hive hive = Hive::CurrentUser;
    const QString key = explorerKey(format) + QLatin1String("\\OpenWithList");
    const QString name = programFileName();

    QString ownLetter;
    QString freeLetter;
    for (char c = 'a'; c <= 'z'; ++c) {
        const QString letter(QLatin1Char{c});
        const QString value = readString(hive, key, letter);
        if (value == name) {
            ownLetter = letter;
            break;
        }
        if (freeLetter.isEmpty() && value.isEmpty())
            freeLetter = letter;
    }

    const QString mruList = readString(hive, key, mruListName);
    if (registered) {
        const QString letter = ownLetter.isEmpty() ? freeLetter : ownLetter;
        if (letter.isEmpty()) {
            qDebug() << "no free letter in" << fullKey(hive, key);
            return;
        }
        const QString newList = letter + QString(mruList).remove(letter);
        qDebug() << "writing to:" << fullKey(hive, key) << letter << name << mruListName << newList;
        setString(hive, key, letter, name);
        setString(hive, key, mruListName, newList);
        return;
    }
    // A letter that holds another program, or nothing, is not the program's to take out.
    if (ownLetter.isEmpty())
        return;
    qDebug() << "removing: " << fullKey(hive, key) << ownLetter;
    removeValue(hive, key, ownLetter);
    const QString newList = QString(mruList).remove(ownLetter);
    if (newList != mruList)
        setString(hive, key, mruListName, newList);
}

// Sets the default value of one of the ProgId's rows.
void editProgIdRow(const QString &key, const QString &value, bool useGlobal)
{
    const Hive hive = runHive(useGlobal);
    qDebug() << "writing to:" << fullKey(hive, key) << "  value:  Default: " << value;
    setString(hive, key, QString(), value);
}

void editShellOpenCommand(const ArchiveFormat &format, bool registered, bool useGlobal)
{
    qDebug() << "Editing ShellOpenCommand: " << format.extension;
    // Unregistering removes the whole ProgId key later, in editReadableFileName.
    if (!registered)
        return;
    const QString command = QLatin1Char('"') + appFilePath() + QLatin1String("\" \"%1\"");
    editProgIdRow(progIdKey(format) + QLatin1String("\\shell\\open\\command"), command, useGlobal);
}

void editDefaultIcon(const ArchiveFormat &format, bool registered, bool useGlobal)
{
    qDebug() << "Editing Default Icon: " << format.extension;
    if (!registered)
        return;
    const QString icon = QLatin1Char('"') + QDir::fromNativeSeparators(QFileInfo(appFilePath()).path()) +
                         QLatin1Char('/') + QLatin1String(names::fileTypeIcon) + QLatin1Char('"');
    editProgIdRow(progIdKey(format) + QLatin1String("\\DefaultIcon"), icon, useGlobal);
}

void editReadableFileName(const ArchiveFormat &format, bool registered, bool useGlobal)
{
    qDebug() << "Editing ReadableFileName: " << format.extension;
    const Hive hive = runHive(useGlobal);
    const QString key = progIdKey(format);
    if (registered) {
        const QString name = QCoreApplication::translate("QObject", " Archive ") + QLatin1String(productName);
        qDebug() << "writing to:" << fullKey(hive, key) << "  value:  " << name;
        setString(hive, key, QString(), name);
        return;
    }
    qDebug() << "removing: " << fullKey(hive, key) << "  value:  empty";
    removeKey(hive, key);
}

// The user's remembered choice would override the new registration, machine-wide ones too.
void removeUserChoice(const ArchiveFormat &format)
{
    removeKey(Hive::CurrentUser, explorerKey(format) + QLatin1String("\\UserChoice"));
}

void removeOpenWithProgidsEntry(bool useGlobal, const ArchiveFormat &format)
{
    qDebug() << "Removing OpenWithProgids entry: " << format.extension;
    if (useGlobal)
        return;
    const QString key = explorerKey(format) + QLatin1String("\\OpenWithProgids");
    removeValue(Hive::CurrentUser, key, progId(format));
    removeValue(Hive::CurrentUser, key, progId64(format));
}

} // namespace

QList<int> SupportedFormats()
{
    QList<int> ids;
    if (isCodecLibraryAvailable()) {
        for (const ArchiveFormat &format : archiveFormats) {
            if (!isCompoundTarFormat(format.id))
                ids << format.id;
        }
    } else {
        ids << qzFormatId;
    }
    qDebug() << "SupportedFormats: " << ids;
    return ids;
}

void SetRegisteredExtensions(const QList<int> &ids, bool useGlobal)
{
    qDebug() << "SetRegisteredExtensions: "
             << "formatsToRegister: " << ids << "useGlobal: " << useGlobal;
    QStringList registeredTypes;
    for (const ArchiveFormat &format : archiveFormats) {
        if (!isAssociationRow(format.id))
            continue;
        const bool registered = ids.contains(format.id);
        qDebug() << "Editing default handler extension: " << format.extension << "registered:" << registered
                 << "useGlobal: " << useGlobal;
        editMimeAppsList(format, registered);
        editDefaultHandler(useGlobal, format, registered);
        editOpenWithList(useGlobal, format, registered);
        editShellOpenCommand(format, registered, useGlobal);
        editDefaultIcon(format, registered, useGlobal);
        editReadableFileName(format, registered, useGlobal);
        if (registered) {
            removeUserChoice(format);
            registeredTypes << format.mimeType;
        } else {
            removeOpenWithProgidsEntry(useGlobal, format);
        }
    }
    // What the ProgId's open command is to the registry, the desktop entry is to the desktop.
    updateDesktopEntry(useGlobal, registeredTypes, appFilePath());
    qDebug() << "shell notified: file associations changed";
}

void SetRegisteredExtensions_global(const QList<int> &ids)
{
    SetRegisteredExtensions(ids, true);
}

void SetRegisteredExtensions_local(const QList<int> &ids)
{
    SetRegisteredExtensions(ids, false);
}

void UnregisterExtensions_global()
{
    SetRegisteredExtensions({}, true);
}

void UnregisterExtensions_local()
{
    SetRegisteredExtensions({}, false);
}

QList<int> registeredFormats(bool useGlobal)
{
    QList<int> ids;
    for (const ArchiveFormat &format : archiveFormats) {
        if (readString(runHive(useGlobal), extensionKey(format), QString()) == progId(format) &&
            !isOverriddenByUserChoice(useGlobal, format))
            ids << format.id;
    }
    return ids;
}

QList<int> registeredFormats_local()
{
    return registeredFormats(false);
}

bool isOverriddenByUserChoice(bool useGlobal, const ArchiveFormat &format)
{
    const QString choice = readString(runHive(useGlobal), explorerKey(format) + QLatin1String("\\UserChoice"),
                                      QStringLiteral("ProgId"));
    return !choice.isEmpty() && choice != progId(format) && choice != progId64(format);
}

void migrateGlobalRegistration()
{
    if (!readBoolSetting(globalRegisteredKey, SettingsScope::System))
        return;
    const QList<int> ids = SupportedFormats();
    qDebug() << "before SetRegisteredExtensions_local";
    SetRegisteredExtensions_local(ids);
    // Without the right to clear it, the flag stays and the next start registers the user again.
    writeBoolSetting(globalRegisteredKey, false, SettingsScope::System);
    if (readBoolSetting(globalRegisteredKey, SettingsScope::System))
        qDebug() << "not cleared:" << globalRegisteredKey;
}

void removeSettingsKey()
{
    removeKey(Hive::CurrentUser, QStringLiteral("Software\\") + QLatin1String(productName));
}

void registerSupportedFormats()
{
    const QList<int> ids = SupportedFormats();
    qDebug() << "before SetRegisteredExtensions_global";
    SetRegisteredExtensions_global(ids);
    SetRegisteredExtensions_local(ids);
    writeBoolSetting(globalRegisteredKey, true, SettingsScope::System);
}

void unregisterAndCleanUp()
{
    UnregisterExtensions_local();
    UnregisterExtensions_global();
    removeSettingsKey();
    removeLogsAndAppData();
}

void installFileAssociationHooks()
{
    setFileAssociationHooks(registeredFormats_local, SetRegisteredExtensions_local);
}
