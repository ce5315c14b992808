#pragma once

#include "shellinterfaces.h"

#include <QStringList>
#include <QTranslator>

#include <cstdint>
#include <map>

class CShellExtClassFactory;

// The object that the file manager creates for each context menu of selected files: it takes the
// selection, adds the program's submenu and starts the program with the chosen command. Used only
// on the thread that created it.
class CShellContextMenu final : public shell::IContextMenu, public shell::IShellExtInit
{
public:
    CShellContextMenu();

    // Both parts share one count; the object's IUnknown is its IShellExtInit part.
    HRESULT QueryInterface(const GUID &iid, void **object) noexcept override;
    std::uint32_t AddRef() noexcept override;
    std::uint32_t Release() noexcept override;

    HRESULT QueryContextMenu(shell::HMENU menu, shell::UINT indexMenu, shell::UINT idCmdFirst,
                             shell::UINT idCmdLast, shell::UINT flags) noexcept override;
    HRESULT InvokeCommand(shell::CMINVOKECOMMANDINFO *info) noexcept override;
    HRESULT GetCommandString(shell::UINT_PTR idCmd, shell::UINT type, shell::UINT *reserved, char *name,
                             shell::UINT cchMax) noexcept override;

    HRESULT Initialize(const shell::ITEMIDLIST *folder, shell::IDataObject *dataObject,
                       shell::HKEY progIdKey) noexcept override;

private:
    // Only Release and the factory, when the first interface cannot be given, destroy the object.
    friend class CShellExtClassFactory;
    ~CShellContextMenu();

    HRESULT readSelection(shell::IDataObject *dataObject);
    int addItems(shell::UINT idCmdFirst, shell::UINT idCmdLast);
    HRESULT startCommand(shell::CMINVOKECOMMANDINFO *info);

    std::uint32_t m_references = 0;
    QStringList selectedFiles;
    // The submenu of the last query. Once it is inserted, it belongs to the file manager's menu and
    // is only forgotten; until then the object owns it.
    shell::HMENU subMenu = nullptr;
    bool m_ownsSubMenu = false;
    shell::UINT idCmdFirst = 0;
    // Always empty; only printed.
    QString baseDir;
    QTranslator translator;
    // Menu offset to the command index of the row shown there.
    std::map<int, int> commandMap;
};

// Every path is an archive the program can handle now (true for none). Stops at the first that is not.
bool areAllArchives(const QStringList &paths);
