#include "registration.h"

#include "appstate.h"
#include "debugline.h"
#include "mainprogram.h"
#include "registry.h"
#include "registrytemplate.h"
#include "servicemenu.h"
#include "settings.h"

using registry::Hive;

namespace {

// The template's name for a key's unnamed value.
constexpr char defaultValueName[] = "Default";

// The files that store a hive; the classes view stores into either.
QString storedIn(Hive hive)
{
    if (hive != Hive::ClassesRoot)
        return registry::hiveFilePath(hive);
    return registry::hiveFilePath(Hive::CurrentUser) + QStringLiteral(" or ") +
           registry::hiveFilePath(Hive::LocalMachine);
}

} // namespace

HRESULT registerServer()
{
    bool rowsStored = true;
    QString base;
    for (const RegistryTemplateEntry &row : registryTemplate) {
        if (row.isKey) {
            base = row.key;
            continue;
        }
        const QString key = expandRegistryPlaceholders(base + row.key);
        const QString name = expandRegistryPlaceholders(row.valueName);
        Hive hive = Hive::ClassesRoot;
        QString keyPath;
        const bool stored =
            registry::splitHivePath(key, hive, keyPath) &&
            registry::writeValue(hive, keyPath, name == QLatin1String(defaultValueName) ? QString() : name,
                                 expandRegistryPlaceholders(row.value));
        if (!stored) {
            debugLine(
                QStringLiteral("Tomlivar::DllRegisterServer. ERROR: value \"%1\" of %2 not stored in %3")
                    .arg(name, key, storedIn(hive)));
            rowsStored = false;
        }
    }
    if (!writeServiceMenus(mainProgramFor(moduleFilePath())))
        rowsStored = false;

    // A user who never started the program still gets the defaults the menu reads.
    const bool defaultsStored = writeDefaultSettings();
    if (!defaultsStored)
        debugLine(QStringLiteral("Tomlivar::DllRegisterServer. ERROR: the setting defaults not stored in ") +
                  registry::hiveFilePath(Hive::CurrentUser));
    if (!rowsStored)
        return SELFREG_E_CLASS;
    return defaultsStored ? S_OK : E_FAIL;
}

HRESULT unregisterServer()
{
    // An unreadable hive would look empty: "cannot see the rows" is not "nothing to remove".
    if (!registry::isHiveReadable(Hive::ClassesRoot)) {
        debugLine(QStringLiteral("Tomlivar::DllUnregisterServer. ERROR: cannot read ") +
                  storedIn(Hive::ClassesRoot));
        return SELFREG_E_CLASS;
    }
    bool removed = true;
    for (const RegistryTemplateEntry &row : registryTemplate) {
        if (!row.isKey)
            continue;
        const QString key = expandRegistryPlaceholders(row.key);
        Hive hive = Hive::ClassesRoot;
        QString keyPath;
        if (!registry::splitHivePath(key, hive, keyPath)) {
            debugLine(QStringLiteral("Tomlivar::DllUnregisterServer. ERROR: no hive in ") + key);
            removed = false;
            continue;
        }
        // The view shows the user's copy first, then the machine's: both go.
        for (int copy = 0; copy < 2 && registry::keyExists(hive, keyPath); ++copy) {
            if (!registry::deleteTree(hive, keyPath)) {
                debugLine(QStringLiteral("Tomlivar::DllUnregisterServer. ERROR: %1 not removed from %2")
                              .arg(key, storedIn(hive)));
                removed = false;
                break;
            }
        }
    }
    if (!removeServiceMenus())
        removed = false;
    return removed ? S_OK : SELFREG_E_CLASS;
}
