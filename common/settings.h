#pragma once

#include <QString>
#include <QVariant>

// The program's persistent settings: organisation "Tomlivar", application "Settings", in the user's
// registry hive and, for "globalRegistered", the machine-wide one. Every call opens the store afresh.
// A key that contains "/" names a value in a subkey ("Path/1" is the value "1" of the subkey "Path").
enum class SettingsScope
{
    User,
    System
};

QVariant readSetting(const QString &key, SettingsScope scope = SettingsScope::User);
bool readBoolSetting(const QString &key, SettingsScope scope = SettingsScope::User);
qint64 readLongLongSetting(const QString &key);
// The writers answer whether the value reached the store's file.
bool writeSetting(const QString &key, const QVariant &value, SettingsScope scope = SettingsScope::User);
bool writeBoolSetting(const QString &key, bool value, SettingsScope scope = SettingsScope::User);
bool writeLongLongSetting(const QString &key, qint64 value);
bool containsSetting(const QString &key, SettingsScope scope = SettingsScope::User);

// Writes the defaults of the settings table whenever "InitVersion" is not positive. True when it was
// positive already or every default reached the store's file.
bool writeDefaultSettings();

// The registry key that holds the settings of a scope, below its hive.
QString settingsKeyPath();

QString panelStartPath(int panel);
void savePanelPath(int panel, const QString &path);
