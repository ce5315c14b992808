#include "cshellcontextmenu.h"

#include "appstate.h"
#include "archivepaths.h"
#include "contextmenuitem.h"
#include "debugline.h"
#include "globalmemory.h"
#include "guardedcall.h"
#include "liveobjects.h"
#include "mainprogram.h"
#include "menutexts.h"
#include "platformnames.h"
#include "settings.h"
#include "shellmenu.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

using namespace shell;

namespace {

constexpr UINT dropCountQuery = 0xFFFFFFFFu;
constexpr int extractToOwnFolderCommand = 5;

// A verb is a string, not a command offset, when any bit above the low 16 is set: a 64-bit string
// pointer may well have bits 16 to 31 all zero.
bool isStringVerb(const void *verb)
{
    return (reinterpret_cast<std::uintptr_t>(verb) >> 16) != 0;
}

template <class Char> void writeCutText(const QByteArray &text, void *name, UINT cchMax)
{
    const std::size_t copied = std::min<std::size_t>(std::size_t(text.size()), std::size_t(cchMax) - 1);
    auto *out = static_cast<unsigned char *>(name);
    for (std::size_t i = 0; i < copied; ++i) {
        const Char unit = Char(static_cast<unsigned char>(text.at(int(i))));
        std::memcpy(out + i * sizeof(Char), &unit, sizeof unit);
    }
    const Char zero = 0;
    std::memcpy(out + copied * sizeof(Char), &zero, sizeof zero);
}

} // namespace

bool areAllArchives(const QStringList &paths)
{
    return std::all_of(paths.begin(), paths.end(), [](const QString &path) { return isArchive(path); });
}

CShellContextMenu::CShellContextMenu()
{
    debugLine(QStringLiteral("Tomlivar::CShellExt::CShellContextMenu"));
    if (menuLanguage() == QLocale::Russian)
        loadRussianMenuTexts(translator);
    liveObjectCreated();
}

CShellContextMenu::~CShellContextMenu()
{
    debugLine(QStringLiteral("Tomlivar::CShellExt::~CShellContextMenu"));
    if (m_ownsSubMenu)
        DestroyMenu(subMenu);
    liveObjectDestroyed();
}

HRESULT CShellContextMenu::QueryInterface(const GUID &iid, void **object) noexcept
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid == IID_IShellExtInit || iid == IID_IUnknown) {
        debugLine(QStringLiteral("Tomlivar::CShellExt::QueryInterface(): IID_IShellExtInit request"));
        *object = static_cast<IShellExtInit *>(this);
    } else if (iid == IID_IContextMenu) {
        debugLine(QStringLiteral("Tomlivar::CShellExt::QueryInterface(): IID_IContextMenu request"));
        *object = static_cast<IContextMenu *>(this);
    } else {
        debugLine(QStringLiteral("Tomlivar::CShellExt::QueryInterface(): Warning - Unknown Interface"));
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

std::uint32_t CShellContextMenu::AddRef() noexcept
{
    debugLine(QStringLiteral("Tomlivar::CShellExt::AddRef()"));
    return ++m_references;
}

std::uint32_t CShellContextMenu::Release() noexcept
{
    debugLine(QStringLiteral("Tomlivar::CShellExt::Release()"));
    const std::uint32_t left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT CShellContextMenu::Initialize(const ITEMIDLIST *folder, IDataObject *dataObject,
                                      HKEY progIdKey) noexcept
{
    (void)folder;
    (void)progIdKey;
    return guardedCall([&] {
        debugLine(QStringLiteral("Tomlivar::CShellExt::CShellContextMenu::Initialize"));
        selectedFiles.clear();
        baseDir.clear();
        if (dataObject) {
            const HRESULT result = readSelection(dataObject);
            if (result != S_OK)
                return result;
        }
        debugLine(QStringLiteral("Tomlivar::CShellContextMenu::Initialize. Exited"));
        return S_OK;
    });
}

HRESULT CShellContextMenu::readSelection(IDataObject *dataObject)
{
    debugLine(QStringLiteral("Tomlivar::CShellContextMenu::Initialize. BaseDir = ") + baseDir);
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{TYMED_NULL, {nullptr}, nullptr};
    if (dataObject->GetData(&format, &medium) < 0) {
        debugLine(QStringLiteral("Tomlivar::CShellContextMenu::Initialize. ERROR: pdtobj->GetData failed!"));
        return E_FAIL;
    }
    if (!GlobalLock(medium.hGlobal)) {
        ReleaseStgMedium(&medium);
        return E_INVALIDARG;
    }
    // Whatever happens below, the lock and the medium are given back.
    struct MediumHolder
    {
        STGMEDIUM &medium;
        ~MediumHolder()
        {
            GlobalUnlock(medium.hGlobal);
            ReleaseStgMedium(&medium);
        }
    } holder{medium};

    const HDROP drop = medium.hGlobal;
    const UINT count = DragQueryFileW(drop, dropCountQuery, nullptr, 0);
    debugLine(QStringLiteral("Tomlivar::CShellContextMenu::Initialize. Files num %1").arg(count));
    std::vector<WCHAR> name;
    for (UINT index = 0; index < count; ++index) {
        // The whole name, however long: a name cut short would name another file.
        const UINT length = DragQueryFileW(drop, index, nullptr, 0);
        name.assign(std::size_t(length) + 1, u'\0');
        const UINT copied = DragQueryFileW(drop, index, name.data(), length + 1);
        const QString path = QString::fromUtf16(name.data(), int(copied));
        debugLine(QStringLiteral("Tomlivar::CShellContextMenu::Initialize. File ") + path);
        selectedFiles.append(path);
    }
    return S_OK;
}

HRESULT CShellContextMenu::QueryContextMenu(HMENU menu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast,
                                            UINT flags) noexcept
{
    (void)flags;
    return guardedCall([&] {
        debugLine(QStringLiteral("Tomlivar::CShellContextMenu::QueryContextMenu"));
        // Offsets of an earlier query must never run on this one's selection.
        commandMap.clear();
        const QString enabledKey = QStringLiteral("ContextMenuEnabled");
        if (containsSetting(enabledKey) && !readBoolSetting(enabledKey))
            return S_OK;
        this->idCmdFirst = idCmdFirst;
        if (!menu || selectedFiles.isEmpty())
            return S_OK;

        // An inserted submenu belongs to the file manager's menu, which may be gone by now.
        if (m_ownsSubMenu)
            DestroyMenu(subMenu);
        subMenu = CreatePopupMenu();
        m_ownsSubMenu = subMenu != nullptr;
        if (!subMenu)
            return S_OK;

        const int used = addItems(idCmdFirst, idCmdLast);
        if (GetMenuItemCount(subMenu) > 0) {
            const QString caption = QString::fromLatin1(contextMenuCaption.text);
            if (InsertMenuW(menu, indexMenu, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(subMenu),
                            reinterpret_cast<const WCHAR *>(caption.utf16())))
                m_ownsSubMenu = false;
        }
        return HRESULT(used);
    });
}

int CShellContextMenu::addItems(UINT idCmdFirst, UINT idCmdLast)
{
    const int selected = selectedFiles.size();
    // Detection reads each file: once per query, not once per row.
    const bool allArchives = areAllArchives(selectedFiles);
    std::uint64_t idCmd = idCmdFirst;
    for (const ContextMenuItem &item : contextMenuItems) {
        if (idCmd > idCmdLast)
            break;
        if ((item.singleOnly && selected > 1) || (item.archivesOnly && !allArchives) ||
            (item.severalOnly && selected < 2))
            continue;
        QString text = menuText(translator, item.text);
        if (item.command == extractToOwnFolderCommand)
            text += QFileInfo(suggestExtractDirectory(selectedFiles.first(), true)).fileName();
        const int offset = int(idCmd - idCmdFirst);
        InsertMenuW(subMenu, UINT(offset), MF_BYPOSITION | MF_STRING, UINT_PTR(idCmd),
                    reinterpret_cast<const WCHAR *>(text.utf16()));
        commandMap[offset] = item.command;
        ++idCmd;
    }
    return int(idCmd - idCmdFirst);
}

HRESULT CShellContextMenu::InvokeCommand(CMINVOKECOMMANDINFO *info) noexcept
{
    return guardedCall([&] {
        debugLine(QStringLiteral("Tomlivar::CShellContextMenu::InvokeCommand"));
        if (selectedFiles.isEmpty())
            return E_FAIL;
        if (!info)
            return E_INVALIDARG;
        return startCommand(info);
    });
}

HRESULT CShellContextMenu::startCommand(CMINVOKECOMMANDINFO *info)
{
    const bool unicode = info->cbSize == sizeof(CMINVOKECOMMANDINFOEX) && (info->fMask & CMIC_MASK_UNICODE);
    const bool stringVerb = unicode ? isStringVerb(static_cast<CMINVOKECOMMANDINFOEX *>(info)->lpVerbW)
                                    : isStringVerb(info->lpVerb);
    if (stringVerb) {
        debugLine(QStringLiteral("Tomlivar::ShellOverlay::InvokeCommand. ERROR: a verb given as text"));
        return E_FAIL;
    }
    const int offset = int(reinterpret_cast<std::uintptr_t>(info->lpVerb) & 0xFFFF);
    debugLine(QStringLiteral("Tomlivar::ShellOverlay::InvokeCommand. CmdOffset == %1").arg(offset));
    const auto entry = commandMap.find(offset);
    if (entry == commandMap.end()) {
        debugLine(
            QStringLiteral("Tomlivar::ShellOverlay::InvokeCommand. ERROR: the menu gave no command at %1")
                .arg(offset));
        return E_INVALIDARG;
    }

    const QString module = moduleFilePath();
    const QString program = mainProgramFor(module);
    if (program.isEmpty()) {
        const QString lookedFor =
            QDir(QFileInfo(module).absolutePath()).filePath(QLatin1String(names::mainProgram));
        debugLine(QStringLiteral("Tomlivar::ShellOverlay::InvokeCommand. ERROR: cannot find ") + lookedFor);
        return E_FAIL;
    }
    // An argument list, no command string: a name can never add an option of its own, and
    // everything after "--" is a path to the program.
    QStringList arguments{commandOption(contextMenuItems.at(std::size_t(entry->second))),
                          QStringLiteral("--")};
    arguments += selectedFiles;
    if (!QProcess::startDetached(program, arguments)) {
        debugLine(QStringLiteral("Tomlivar::ShellOverlay::InvokeCommand. ERROR: cannot start ") + program);
        return E_FAIL;
    }
    debugLine(QStringLiteral("Tomlivar::ShellOverlay::InvokeCommand. Tomlivar name ") + program);
    return S_OK;
}

HRESULT CShellContextMenu::GetCommandString(UINT_PTR idCmd, UINT type, UINT *reserved, char *name,
                                            UINT cchMax) noexcept
{
    (void)reserved;
    return guardedCall([&] {
        debugLine(QStringLiteral("Tomlivar::CShellContextMenu::GetCommandString %1").arg(cchMax));
        if (type == GCS_VALIDATEA || type == GCS_VALIDATEW)
            return S_OK;
        // No room even for the zero, or nowhere to write.
        if (!name || cchMax == 0)
            return E_INVALIDARG;
        const QByteArray verb = QByteArrayLiteral("qzcmd") + QByteArray::number(qulonglong(idCmd));
        if (type == GCS_VERBW || type == GCS_HELPTEXTW)
            writeCutText<WCHAR>(verb, name, cchMax);
        else
            writeCutText<char>(verb, name, cchMax);
        return S_OK;
    });
}
