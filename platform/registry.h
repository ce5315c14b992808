#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

// A registry in the manner of the Windows one: keys under three hives, each key holding named
// values and subkeys. Key paths use "\" as separator; key and value names compare without regard
// to case and keep the spelling of their first write. HKEY_CLASSES_ROOT is a view over the user's
// and the machine's "Software\Classes".
//
// Each hive is stored in an INI file, opened afresh by every call, so that a value written is seen
// by the next read in any thread or process. A hive that cannot be read reads as empty; every change
// answers whether it reached the file.
namespace registry {

enum class Hive
{
    CurrentUser,
    LocalMachine,
    ClassesRoot
};

// "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT".
QString hiveName(Hive hive);

// The INI file that stores a hive; empty for the HKEY_CLASSES_ROOT view.
QString hiveFilePath(Hive hive);

// The hive's file is absent or can be read; for the HKEY_CLASSES_ROOT view, both stored hives. An
// unreadable hive reads as empty, so this tells "nothing there" from "cannot see".
bool isHiveReadable(Hive hive);

// Splits a path that begins with a hive name ("HKEY_CLASSES_ROOT\CLSID\...", the name compared
// without regard to case) into the hive and the key path below it; false for any other path.
bool splitHivePath(const QString &path, Hive &hive, QString &keyPath);

bool createKey(Hive hive, const QString &keyPath);
bool keyExists(Hive hive, const QString &keyPath);
// The spelling under which the key is stored, or an empty string when it does not exist.
QString openKey(Hive hive, const QString &keyPath);
QStringList subKeys(Hive hive, const QString &keyPath);
QStringList valueNames(Hive hive, const QString &keyPath);

// An empty value name is the key's unnamed value, stored as "Default".
bool valueExists(Hive hive, const QString &keyPath, const QString &name);
QVariant readValue(Hive hive, const QString &keyPath, const QString &name);
// A value equal to the stored one leaves the file as it is.
bool writeValue(Hive hive, const QString &keyPath, const QString &name, const QVariant &value);
// Several values of one key in one save of the hive's file, which is not rewritten when every value
// is stored already.
bool writeValues(Hive hive, const QString &keyPath, const QList<QPair<QString, QVariant>> &values);
bool deleteValue(Hive hive, const QString &keyPath, const QString &name);
bool deleteTree(Hive hive, const QString &keyPath);

} // namespace registry
