#include "registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <optional>

namespace registry {

namespace {

// The same folder name as names::registryFolder in common/; platform sits below common and keeps
// its own copy (a test of the settings store checks that the two agree).
constexpr char registryFolder[] = "tomlivar-registry";
constexpr char systemConfigFallback[] = "/etc/xdg";

// Stored in every key so that a key without values still exists: QSettings knows a group only
// through the keys below it. escapeName() never yields a "%" followed by "k", so no real value
// can take this name.
const QString keyMarker = QStringLiteral("%key");
const QString defaultValueName = QStringLiteral("Default");
const QStringList classesPrefix = {QStringLiteral("Software"), QStringLiteral("Classes")};

// QSettings takes "/" as a group separator; "%" is escaped too so that decoding is unambiguous.
QString escapeName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c == QLatin1Char('%'))
            out += QLatin1String("%25");
        else if (c == QLatin1Char('/'))
            out += QLatin1String("%2F");
        else
            out += c;
    }
    return out;
}

QString unescapeName(const QString &stored)
{
    QString out;
    out.reserve(stored.size());
    for (int i = 0; i < stored.size(); ++i) {
        const QString code = stored.mid(i, 3).toUpper();
        if (code == QLatin1String("%25")) {
            out += QLatin1Char('%');
            i += 2;
        } else if (code == QLatin1String("%2F")) {
            out += QLatin1Char('/');
            i += 2;
        } else {
            out += stored.at(i);
        }
    }
    return out;
}

QString escapeValueName(const QString &name)
{
    return escapeName(name.isEmpty() ? defaultValueName : name);
}

QStringList splitKeyPath(const QString &keyPath)
{
    return keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

QString joinGroup(const QString &group, const QString &name)
{
    return group.isEmpty() ? name : group + QLatin1Char('/') + name;
}

QString configHome()
{
    const QString env = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    if (env.startsWith(QLatin1Char('/')))
        return env;
    return QDir::homePath() + QLatin1String("/.config");
}

// The first entry of XDG_CONFIG_DIRS, unless it is empty or relative: a relative entry would put
// the machine-wide hive wherever the program was started. The root itself is refused as well, so
// the hive never lands in a folder at the top of the file system.
QString systemConfigDir()
{
    const QString first = QFile::decodeName(qgetenv("XDG_CONFIG_DIRS")).section(QLatin1Char(':'), 0, 0);
    if (first.startsWith(QLatin1Char('/'))) {
        const QString clean = QDir::cleanPath(first);
        if (clean != QLatin1String("/"))
            return clean;
    }
    return QString::fromLatin1(systemConfigFallback);
}

// Whether a write to the file can be stored: QSettings opens an existing file for writing and
// replaces it through a new file in the same folder.
bool canStore(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists()) {
        QFile file(path);
        if (!info.isFile() || !file.open(QIODevice::ReadWrite))
            return false;
    }
    const QString folder = info.absolutePath();
    return QDir().mkpath(folder) && QFileInfo(folder).isWritable();
}

// One store object per call and no longer: other threads and processes write the same files.
class HiveFile
{
public:
    explicit HiveFile(Hive hive) : m_path(hiveFilePath(hive)), m_settings(m_path, QSettings::IniFormat)
    {
        m_settings.setIniCodec("UTF-8");
    }

    // A hive whose file cannot be read is treated as empty and is never written.
    bool usable() const { return m_settings.status() == QSettings::NoError; }

    // QSettings keeps a write that failed pending in its process-wide cache and retries it at every
    // later open: the hive would then read as empty, and the lost write would be stored after all
    // once the file became writable. So a change is only begun when it can be stored.
    bool writable() const { return usable() && canStore(m_path); }

    // The stored name of the child group or value that matches `wanted` without regard to case.
    QString findChild(const QString &group, const QString &wanted, bool isGroup)
    {
        if (!group.isEmpty())
            m_settings.beginGroup(group);
        const QStringList names = isGroup ? m_settings.childGroups() : m_settings.childKeys();
        if (!group.isEmpty())
            m_settings.endGroup();
        for (const QString &name : names) {
            if (name.compare(wanted, Qt::CaseInsensitive) == 0)
                return name;
        }
        return QString();
    }

    QStringList children(const QString &group, bool isGroup)
    {
        if (!group.isEmpty())
            m_settings.beginGroup(group);
        const QStringList names = isGroup ? m_settings.childGroups() : m_settings.childKeys();
        if (!group.isEmpty())
            m_settings.endGroup();
        return names;
    }

    QSettings &settings() { return m_settings; }

    bool commit()
    {
        m_settings.sync();
        return m_settings.status() == QSettings::NoError;
    }

private:
    QString m_path;
    QSettings m_settings;
};

// A key path resolved against the stored spellings. Parts that do not exist yet keep the spelling
// asked for, so that a write creates them under that name.
struct KeyMatch
{
    bool found = true;
    QStringList groups;   // the QSettings group of each level, outermost first
    QStringList spelling; // the name of each level as the user sees it
    QString group() const { return groups.isEmpty() ? QString() : groups.last(); }
};

KeyMatch matchKey(HiveFile &file, const QStringList &parts)
{
    KeyMatch match;
    QString group;
    for (const QString &part : parts) {
        const QString wanted = escapeName(part);
        QString stored = match.found ? file.findChild(group, wanted, true) : QString();
        if (stored.isEmpty()) {
            match.found = false;
            stored = wanted;
        }
        group = joinGroup(group, stored);
        match.groups << group;
        match.spelling << unescapeName(stored);
    }
    return match;
}

// Gives every level of a key its marker, so that each one outlives the loss of its last value.
void markKey(HiveFile &file, const QStringList &groups)
{
    for (const QString &group : groups) {
        const QString marker = joinGroup(group, keyMarker);
        if (!file.settings().contains(marker))
            file.settings().setValue(marker, QString());
    }
}

// Operations on one stored hive (HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE).

bool storedKeyExists(Hive hive, const QStringList &parts)
{
    if (parts.isEmpty())
        return true;
    HiveFile file(hive);
    return file.usable() && matchKey(file, parts).found;
}

std::optional<QStringList> storedSpelling(Hive hive, const QStringList &parts)
{
    HiveFile file(hive);
    if (!file.usable())
        return std::nullopt;
    const KeyMatch match = matchKey(file, parts);
    if (!match.found)
        return std::nullopt;
    return match.spelling;
}

QStringList storedChildren(Hive hive, const QStringList &parts, bool isGroup)
{
    HiveFile file(hive);
    if (!file.usable())
        return {};
    const KeyMatch match = matchKey(file, parts);
    if (!match.found)
        return {};
    QStringList names;
    for (const QString &name : file.children(match.group(), isGroup)) {
        if (isGroup || name != keyMarker)
            names << unescapeName(name);
    }
    return names;
}

std::optional<QVariant> storedValue(Hive hive, const QStringList &parts, const QString &name)
{
    HiveFile file(hive);
    if (!file.usable())
        return std::nullopt;
    const KeyMatch match = matchKey(file, parts);
    if (!match.found)
        return std::nullopt;
    const QString stored = file.findChild(match.group(), escapeValueName(name), false);
    if (stored.isEmpty())
        return std::nullopt;
    return file.settings().value(joinGroup(match.group(), stored));
}

bool storedCreateKey(Hive hive, const QStringList &parts)
{
    HiveFile file(hive);
    if (!file.writable())
        return false;
    if (parts.isEmpty())
        return true;
    markKey(file, matchKey(file, parts).groups);
    return file.commit();
}

// The file holds every value as text: a plain value whose text is the stored one is stored already.
bool storedAlready(const QVariant &stored, const QVariant &value)
{
    if (!stored.isValid() || stored.userType() != QMetaType::QString)
        return false;
    switch (value.userType()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::QString:
        return stored.toString() == value.toString();
    default:
        return false;
    }
}

bool storedWriteValues(Hive hive, const QStringList &parts, const QList<QPair<QString, QVariant>> &values)
{
    HiveFile file(hive);
    if (!file.writable())
        return false;
    const KeyMatch match = matchKey(file, parts);
    bool changed = !match.found;
    QList<QPair<QString, QVariant>> toStore;
    for (const auto &value : values) {
        const QString wanted = escapeValueName(value.first);
        const QString existing = match.found ? file.findChild(match.group(), wanted, false) : QString();
        const QString key = joinGroup(match.group(), existing.isEmpty() ? wanted : existing);
        if (!existing.isEmpty() && storedAlready(file.settings().value(key), value.second))
            continue;
        toStore.append(qMakePair(key, value.second));
    }
    if (!changed && toStore.isEmpty())
        return true;
    markKey(file, match.groups);
    for (const auto &value : qAsConst(toStore))
        file.settings().setValue(value.first, value.second);
    return file.commit();
}

bool storedDeleteValue(Hive hive, const QStringList &parts, const QString &name)
{
    HiveFile file(hive);
    if (!file.usable())
        return false;
    const KeyMatch match = matchKey(file, parts);
    if (!match.found)
        return false;
    const QString stored = file.findChild(match.group(), escapeValueName(name), false);
    if (stored.isEmpty() || !file.writable())
        return false;
    markKey(file, match.groups);
    file.settings().remove(joinGroup(match.group(), stored));
    return file.commit();
}

bool storedDeleteTree(Hive hive, const QStringList &parts)
{
    // A hive's root cannot be deleted.
    if (parts.isEmpty())
        return false;
    HiveFile file(hive);
    if (!file.usable())
        return false;
    KeyMatch match = matchKey(file, parts);
    if (!match.found || !file.writable())
        return false;
    const QString group = match.group();
    match.groups.removeLast();
    markKey(file, match.groups);
    file.settings().remove(group);
    return file.commit();
}

// HKEY_CLASSES_ROOT is a view: the user's classes first, then the machine's.

QStringList classesParts(const QStringList &parts)
{
    return classesPrefix + parts;
}

// How many leading parts of a key path exist in a stored hive.
int existingDepth(Hive hive, const QStringList &parts)
{
    HiveFile file(hive);
    if (!file.usable())
        return 0;
    QString group;
    int depth = 0;
    for (const QString &part : parts) {
        const QString stored = file.findChild(group, escapeName(part), true);
        if (stored.isEmpty())
            break;
        group = joinGroup(group, stored);
        ++depth;
    }
    return depth;
}

// Writes and deletes go to the machine's classes unless the user already has the key. A key that
// does not exist yet goes where its deepest existing parent is, so that a class the user overrides
// keeps its new subkeys in the user's copy.
Hive classesTarget(const QStringList &parts)
{
    const QStringList path = classesParts(parts);
    const int user = existingDepth(Hive::CurrentUser, path);
    const int machine = existingDepth(Hive::LocalMachine, path);
    return user > classesPrefix.size() && user >= machine ? Hive::CurrentUser : Hive::LocalMachine;
}

QStringList mergeNames(QStringList first, const QStringList &second)
{
    for (const QString &name : second) {
        if (!first.contains(name, Qt::CaseInsensitive))
            first << name;
    }
    return first;
}

std::optional<QVariant> lookupValue(Hive hive, const QString &keyPath, const QString &name)
{
    const QStringList parts = splitKeyPath(keyPath);
    if (hive != Hive::ClassesRoot)
        return storedValue(hive, parts, name);
    if (auto value = storedValue(Hive::CurrentUser, classesParts(parts), name))
        return value;
    return storedValue(Hive::LocalMachine, classesParts(parts), name);
}

} // namespace

QString hiveName(Hive hive)
{
    switch (hive) {
    case Hive::CurrentUser:
        return QStringLiteral("HKEY_CURRENT_USER");
    case Hive::LocalMachine:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    case Hive::ClassesRoot:
        return QStringLiteral("HKEY_CLASSES_ROOT");
    }
    return QString();
}

QString hiveFilePath(Hive hive)
{
    QString folder;
    switch (hive) {
    case Hive::CurrentUser:
        folder = configHome();
        break;
    case Hive::LocalMachine:
        folder = systemConfigDir();
        break;
    case Hive::ClassesRoot:
        return QString();
    }
    return QDir::cleanPath(folder) + QLatin1Char('/') + QLatin1String(registryFolder) + QLatin1Char('/') +
           hiveName(hive) + QLatin1String(".ini");
}

bool isHiveReadable(Hive hive)
{
    if (hive == Hive::ClassesRoot)
        return isHiveReadable(Hive::CurrentUser) && isHiveReadable(Hive::LocalMachine);
    const QFileInfo info(hiveFilePath(hive));
    return !info.exists() || HiveFile(hive).usable();
}

bool splitHivePath(const QString &path, Hive &hive, QString &keyPath)
{
    for (const Hive candidate : {Hive::ClassesRoot, Hive::CurrentUser, Hive::LocalMachine}) {
        const QString name = hiveName(candidate);
        if (!path.startsWith(name, Qt::CaseInsensitive))
            continue;
        const QString rest = path.mid(name.size());
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('\\')))
            continue;
        hive = candidate;
        keyPath = rest.mid(1);
        return true;
    }
    return false;
}

bool createKey(Hive hive, const QString &keyPath)
{
    const QStringList parts = splitKeyPath(keyPath);
    if (hive != Hive::ClassesRoot)
        return storedCreateKey(hive, parts);
    return storedCreateKey(classesTarget(parts), classesParts(parts));
}

bool keyExists(Hive hive, const QString &keyPath)
{
    const QStringList parts = splitKeyPath(keyPath);
    if (hive != Hive::ClassesRoot)
        return storedKeyExists(hive, parts);
    return storedKeyExists(Hive::CurrentUser, classesParts(parts)) ||
           storedKeyExists(Hive::LocalMachine, classesParts(parts));
}

QString openKey(Hive hive, const QString &keyPath)
{
    const QStringList parts = splitKeyPath(keyPath);
    if (hive != Hive::ClassesRoot) {
        const auto spelling = storedSpelling(hive, parts);
        return spelling ? spelling->join(QLatin1Char('\\')) : QString();
    }
    auto spelling = storedSpelling(Hive::CurrentUser, classesParts(parts));
    if (!spelling)
        spelling = storedSpelling(Hive::LocalMachine, classesParts(parts));
    return spelling ? spelling->mid(classesPrefix.size()).join(QLatin1Char('\\')) : QString();
}

QStringList subKeys(Hive hive, const QString &keyPath)
{
    const QStringList parts = splitKeyPath(keyPath);
    if (hive != Hive::ClassesRoot)
        return storedChildren(hive, parts, true);
    return mergeNames(storedChildren(Hive::CurrentUser, classesParts(parts), true),
                      storedChildren(Hive::LocalMachine, classesParts(parts), true));
}

QStringList valueNames(Hive hive, const QString &keyPath)
{
    const QStringList parts = splitKeyPath(keyPath);
    if (hive != Hive::ClassesRoot)
        return storedChildren(hive, parts, false);
    return mergeNames(storedChildren(Hive::CurrentUser, classesParts(parts), false),
                      storedChildren(Hive::LocalMachine, classesParts(parts), false));
}

bool valueExists(Hive hive, const QString &keyPath, const QString &name)
{
    return lookupValue(hive, keyPath, name).has_value();
}

QVariant readValue(Hive hive, const QString &keyPath, const QString &name)
{
    return lookupValue(hive, keyPath, name).value_or(QVariant());
}

bool writeValue(Hive hive, const QString &keyPath, const QString &name, const QVariant &value)
{
    return writeValues(hive, keyPath, {qMakePair(name, value)});
}

bool writeValues(Hive hive, const QString &keyPath, const QList<QPair<QString, QVariant>> &values)
{
    const QStringList parts = splitKeyPath(keyPath);
    if (hive != Hive::ClassesRoot)
        return storedWriteValues(hive, parts, values);
    return storedWriteValues(classesTarget(parts), classesParts(parts), values);
}

bool deleteValue(Hive hive, const QString &keyPath, const QString &name)
{
    const QStringList parts = splitKeyPath(keyPath);
    if (hive != Hive::ClassesRoot)
        return storedDeleteValue(hive, parts, name);
    return storedDeleteValue(classesTarget(parts), classesParts(parts), name);
}

bool deleteTree(Hive hive, const QString &keyPath)
{
    const QStringList parts = splitKeyPath(keyPath);
    if (hive != Hive::ClassesRoot)
        return storedDeleteTree(hive, parts);
    // The view's root is the whole "Software\Classes" of a hive, not a key of its own.
    if (parts.isEmpty())
        return false;
    return storedDeleteTree(classesTarget(parts), classesParts(parts));
}

} // namespace registry
