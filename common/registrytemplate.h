#pragma once

#include <QString>

#include <array>

// One row of the shell extension's registration. A key row names an absolute key that becomes the
// base of the rows after it; a value row writes one value under a key relative to that base.
struct RegistryTemplateEntry
{
    bool isKey;
    // Backslashes, ending in one; empty for the base key itself.
    QString key;
    // "Default" is the key's unnamed value.
    QString valueName;
    QString value;
};

// The registration rows, read in order; "$CLSID$", "$PATH$" and "$APPNAME$" are filled in by
// expandRegistryPlaceholders.
extern const std::array<RegistryTemplateEntry, 9> registryTemplate;

// The class of the shell extension's context-menu handler, with braces, in upper case.
constexpr char shellExtensionClassId[] = "{3F6D2B81-57C4-4E0A-8D19-A2C5E07B4F63}";
// The product name under which the handler and the file types are registered.
constexpr char productName[] = "Tomlivar";

// text with every "$CLSID$", then every "$PATH$" (the running module's path), then every "$APPNAME$"
// replaced. Only these exact forms are placeholders.
QString expandRegistryPlaceholders(const QString &text);
