#include "settings.h"

#include "archivepaths.h"
#include "logwriter.h"
#include "registry.h"

#include <QDir>
#include <QFileInfo>

namespace {

struct SettingDefault
{
    const char *key;
    QVariant value;
};

// The first-start values, in the order they are written. "InitVersion" is what makes a start
// "first": while it is not positive, every one of these is written again.
const SettingDefault settingDefaults[] = {
    {"ViewPath", true},
    {"ViewUp", true},
    {"ViewToolbar", true},
    {"DualPanel", true},
    {"ContextMenuEnabled", true},
    {"RemoveDuplicatesRoot", false},
    {"InitVersion", qint64(1)},
    {"RecycleBin", true},
    {"UseSecondChannel", true},
    {"RemoveSourceFiles", false},
    {"ListHiddenItems", false},
    {"ArchiveHiddenItems", true},
    {"ShouldRememberLastDirectory", true},
    {"DoNotOpenSavedArchives", false},
};

registry::Hive scopeHive(SettingsScope scope)
{
    return scope == SettingsScope::System ? registry::Hive::LocalMachine : registry::Hive::CurrentUser;
}

// "Path/1" is the value "1" of the subkey "Path" of the settings key.
struct SettingLocation
{
    QString keyPath;
    QString valueName;
};

SettingLocation locate(const QString &key)
{
    QStringList parts = key.split(QLatin1Char('/'));
    const QString name = parts.takeLast();
    parts.prepend(settingsKeyPath());
    return {parts.join(QLatin1Char('\\')), name};
}

QString panelKey(int panel)
{
    return QLatin1String("Path/") + QString::number(panel);
}

} // namespace

QString settingsKeyPath()
{
    return QStringLiteral("Software\\Tomlivar\\Settings");
}

QVariant readSetting(const QString &key, SettingsScope scope)
{
    const SettingLocation at = locate(key);
    return registry::readValue(scopeHive(scope), at.keyPath, at.valueName);
}

// A bool written by another process reads back as the text "true" or "false", which toBool() takes.
bool readBoolSetting(const QString &key, SettingsScope scope)
{
    return readSetting(key, scope).toBool();
}

// A number written by another process reads back as text; text that is no number reads as 0.
qint64 readLongLongSetting(const QString &key)
{
    bool ok = false;
    const qint64 value = readSetting(key).toLongLong(&ok);
    return ok ? value : 0;
}

bool writeSetting(const QString &key, const QVariant &value, SettingsScope scope)
{
    const SettingLocation at = locate(key);
    return registry::writeValue(scopeHive(scope), at.keyPath, at.valueName, value);
}

bool writeBoolSetting(const QString &key, bool value, SettingsScope scope)
{
    return writeSetting(key, value, scope);
}

bool writeLongLongSetting(const QString &key, qint64 value)
{
    return writeSetting(key, value);
}

bool containsSetting(const QString &key, SettingsScope scope)
{
    const SettingLocation at = locate(key);
    return registry::valueExists(scopeHive(scope), at.keyPath, at.valueName);
}

bool writeDefaultSettings()
{
    if (readLongLongSetting(QStringLiteral("InitVersion")) > 0)
        return true;
    // One save of the hive for all of them.
    QList<QPair<QString, QVariant>> values;
    for (const SettingDefault &setting : settingDefaults)
        values.append(qMakePair(QString::fromLatin1(setting.key), setting.value));
    return registry::writeValues(registry::Hive::CurrentUser, settingsKeyPath(), values);
}

QString panelStartPath(int panel)
{
    const QString home = QDir::homePath();
    if (!readBoolSetting(QStringLiteral("ShouldRememberLastDirectory")))
        return home;
    const QString saved = readSetting(panelKey(panel)).toString();
    if (readBoolSetting(QStringLiteral("DoNotOpenSavedArchives"))) {
        // Start beside the archive the panel was showing rather than opening it again.
        QString innerPath;
        const QString archivePath = splitArchivePath(saved, innerPath);
        debugLog(QLatin1String("remainingTail: ") + innerPath + QLatin1String("  possibleArchivePath: ") +
                 archivePath);
        const QFileInfo archive(archivePath);
        if (archive.isFile()) {
            debugLog(QStringLiteral("FileExists"));
            return archive.absolutePath();
        }
    }
    return saved.isEmpty() ? home : saved;
}

void savePanelPath(int panel, const QString &path)
{
    // Only one trailing backslash goes, so a drive root "C:\" is saved as "C:"; a trailing "/" stays.
    QString stored = path;
    if (stored.endsWith(QLatin1Char('\\')))
        stored.chop(1);
    writeSetting(panelKey(panel), stored);
}
