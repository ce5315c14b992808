#pragma once

#include <QString>

// The file manager's service menus: the desktop's form of the registry rows that make the shell load
// the extension for every file and folder. One menu holds the items offered for any selection, the
// other the extract items, limited to the archive types the program reads.
enum class ServiceMenu
{
    AnySelection,
    Archives
};

// "<data>/kio/servicemenus", the file manager's folder for a user's service menus.
QString serviceMenuFolder();
QString serviceMenuFilePath(ServiceMenu menu);
// The desktop entry whose actions start program with each item's command option and the selection.
QString serviceMenuText(ServiceMenu menu, const QString &program);

// Both menus, executable as the file manager requires; false (with a debug line) when one was not
// stored.
bool writeServiceMenus(const QString &program);
// Removes both; a menu that is not there is no failure.
bool removeServiceMenus();
