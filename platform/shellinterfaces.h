#pragma once

#include "comtypes.h"

#include <cstddef>
#include <cstdint>

// The interfaces through which a file manager drives a context-menu extension module, with the
// records and constants they exchange, in the layouts of the 64-bit shell. Our own declarations;
// nothing here is a function.
namespace shell {

using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using BOOL = std::int32_t;
using WORD = std::uint16_t;
using UINT_PTR = std::uintptr_t;
// The shell's 16-bit text (UTF-16), not the 4-byte wchar_t of the codec library.
using WCHAR = char16_t;
using HWND = void *;
using HANDLE = void *;
using HKEY = void *;

struct MenuNode;
struct GlobalBlock;
// A menu is a node of an in-memory tree (shellmenu.h).
using HMENU = MenuNode *;
// Global memory is a block that knows its size and lock count (globalmemory.h).
using HGLOBAL = GlobalBlock *;
// A drop list is global memory that holds a DROPFILES record and its names.
using HDROP = HGLOBAL;

// Opaque to this module: never looked into.
struct ITEMIDLIST;
struct DVTARGETDEVICE;
struct IEnumFORMATETC;
struct IAdviseSink;
struct IEnumSTATDATA;

constexpr WORD CF_HDROP = 15;
constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD TYMED_NULL = 0;
constexpr DWORD TYMED_HGLOBAL = 1;
constexpr DWORD CMIC_MASK_UNICODE = 0x4000;

constexpr UINT GCS_VERBA = 0;
constexpr UINT GCS_HELPTEXTA = 1;
constexpr UINT GCS_VALIDATEA = 2;
constexpr UINT GCS_VERBW = 4;
constexpr UINT GCS_HELPTEXTW = 5;
constexpr UINT GCS_VALIDATEW = 6;

constexpr UINT MF_STRING = 0;
constexpr UINT MF_POPUP = 0x10;
constexpr UINT MF_BYPOSITION = 0x400;

struct POINT
{
    LONG x;
    LONG y;
};

struct FORMATETC
{
    WORD cfFormat;
    DVTARGETDEVICE *ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};

struct STGMEDIUM
{
    DWORD tymed;
    union {
        HGLOBAL hGlobal;
        WCHAR *lpszFileName;
        IUnknown *pstm;
        IUnknown *pstg;
    };
    // When set, releasing the medium releases this object instead of freeing the memory.
    IUnknown *pUnkForRelease;
};

// The head of a drop list: pFiles is the offset of the first name from the start of the record.
struct DROPFILES
{
    DWORD pFiles;
    POINT pt;
    BOOL fNC;
    BOOL fWide;
};

// A verb is either a command offset (any value that fits in the low 16 bits) or a string.
struct CMINVOKECOMMANDINFO
{
    DWORD cbSize;
    DWORD fMask;
    HWND hwnd;
    const char *lpVerb;
    const char *lpParameters;
    const char *lpDirectory;
    int nShow;
    DWORD dwHotKey;
    HANDLE hIcon;
};

// The plain record's fields, then these; cbSize tells the two apart.
struct CMINVOKECOMMANDINFOEX : CMINVOKECOMMANDINFO
{
    const char *lpTitle;
    const WCHAR *lpVerbW;
    const WCHAR *lpParametersW;
    const WCHAR *lpDirectoryW;
    const WCHAR *lpTitleW;
    POINT ptInvoke;
};

static_assert(sizeof(CMINVOKECOMMANDINFO) == 56, "the invoke record of the 64-bit shell");
static_assert(sizeof(CMINVOKECOMMANDINFOEX) == 104, "the extended invoke record of the 64-bit shell");
static_assert(sizeof(DROPFILES) == 20, "the head of a drop list");

struct IClassFactory : IUnknown
{
    virtual HRESULT CreateInstance(IUnknown *outer, const GUID &iid, void **object) noexcept = 0;
    virtual HRESULT LockServer(BOOL lock) noexcept = 0;

protected:
    ~IClassFactory() = default;
};

struct IDataObject : IUnknown
{
    virtual HRESULT GetData(FORMATETC *format, STGMEDIUM *medium) noexcept = 0;
    virtual HRESULT GetDataHere(FORMATETC *format, STGMEDIUM *medium) noexcept = 0;
    virtual HRESULT QueryGetData(FORMATETC *format) noexcept = 0;
    virtual HRESULT GetCanonicalFormatEtc(FORMATETC *format, FORMATETC *canonical) noexcept = 0;
    virtual HRESULT SetData(FORMATETC *format, STGMEDIUM *medium, BOOL release) noexcept = 0;
    virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC **formats) noexcept = 0;
    virtual HRESULT DAdvise(FORMATETC *format, DWORD flags, IAdviseSink *sink,
                            DWORD *connection) noexcept = 0;
    virtual HRESULT DUnadvise(DWORD connection) noexcept = 0;
    virtual HRESULT EnumDAdvise(IEnumSTATDATA **advises) noexcept = 0;

protected:
    ~IDataObject() = default;
};

struct IShellExtInit : IUnknown
{
    virtual HRESULT Initialize(const ITEMIDLIST *folder, IDataObject *dataObject,
                               HKEY progIdKey) noexcept = 0;

protected:
    ~IShellExtInit() = default;
};

struct IContextMenu : IUnknown
{
    virtual HRESULT QueryContextMenu(HMENU menu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast,
                                     UINT flags) noexcept = 0;
    virtual HRESULT InvokeCommand(CMINVOKECOMMANDINFO *info) noexcept = 0;
    virtual HRESULT GetCommandString(UINT_PTR idCmd, UINT type, UINT *reserved, char *name,
                                     UINT cchMax) noexcept = 0;

protected:
    ~IContextMenu() = default;
};

inline constexpr GUID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID IID_IContextMenu{0x000214E4, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID IID_IShellExtInit{0x000214E8, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

} // namespace shell
