/*
 * Keeps the shell extension's registration as a constant table of raw texts and fills in
 * placeholders on request, always in a copy. The rows first describe the class itself and then
 * three handler keys that refer back to it by its class id.
 */
#include "registrytemplate.h"

#include "appstate.h"

namespace {

RegistryTemplateEntry keyRow(const char *key)
{
    return RegistryTemplateEntry{true, QLatin1String(key), QString(), QString()};
}

RegistryTemplateEntry valueRow(const char *key, const char *valueName, const char *value)
{
    return RegistryTemplateEntry{false, QLatin1String(key), QLatin1String(valueName), QLatin1String(value)};
}

} // namespace

// A value row moved past a key row would be written under a different key. The first value row,
// for instance, lands in "InprocServer32\" below the class key. The count 9 is part of the type
// declared in the header and has to change together with the rows.
const std::array<RegistryTemplateEntry, 9> registryTemplate = {{
    keyRow("HKEY_CLASSES_ROOT\\CLSID\\$CLSID$\\"),
    valueRow("InprocServer32\\", "Default", "$PATH$"),
    valueRow("InprocServer32\\", "ThreadingModel", "Apartment"),
    keyRow("HKEY_CLASSES_ROOT\\*\\shellex\\ContextMenuHandlers\\$APPNAME$\\"),
    valueRow("", "Default", "$CLSID$"),
    keyRow("HKEY_CLASSES_ROOT\\Directory\\shellex\\ContextMenuHandlers\\$APPNAME$\\"),
    valueRow("", "Default", "$CLSID$"),
    keyRow("HKEY_CLASSES_ROOT\\Folder\\shellex\\ContextMenuHandlers\\$APPNAME$\\"),
    valueRow("", "Default", "$CLSID$"),
}};

QString expandRegistryPlaceholders(const QString &text)
{
    QString expanded = text;
    expanded.replace(QLatin1String("$CLSID$"), QLatin1String(shellExtensionClassId));
    // The module path is looked up just for text that needs it.
    if (expanded.contains(QLatin1String("$PATH$")))
        expanded.replace(QLatin1String("$PATH$"), moduleFilePath());
    expanded.replace(QLatin1String("$APPNAME$"), QLatin1String(productName));
    return expanded;
}
