/*
 * Loads a copy of the shell extension module, drives it as a file manager would and collects what
 * comes back. Layout builds the folder, LoadedModule opens the copy with dlopen, and createHandler
 * asks it for a handler that can be given a DataObject as its selection. Programs started from the
 * layout leave record files in "app", which Layout lists, reads and deletes, while DebugCapture
 * diverts standard error to a file. References taken from the module run its code, so release them
 * before the module is unloaded.
 */
#include "shellhost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

using namespace shell;

namespace shellhost {

namespace {

// Writes $0 and each argument, each ended by a zero byte, to "argv.<pid>" beside itself, under a
// hidden name first, so that a record is there whole or not at all.
constexpr char stubScript[] =
    "#!/bin/sh\n"
    "folder=\"${0%/*}\"\n"
    "printf '%s\\0' \"$0\" \"$@\" > \"$folder/.argv.$$\" && mv \"$folder/.argv.$$\" \"$folder/argv.$$\"\n";

constexpr GUID iidDataObject{0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// The data object has no data in the asked-for format.
constexpr HRESULT formatNotOffered = static_cast<HRESULT>(0x80040064u);

bool writeExecutable(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() &&
           file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                               QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                               QFileDevice::ExeOther);
}

// QDir::Time sorts newest first, so Reversed puts the oldest record first. The pattern does not
// match a record still under its ".argv" name.
QStringList recordFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("argv.*")}, QDir::Files, QDir::Time | QDir::Reversed);
}

} // namespace

// Each early return leaves m_valid false, so isValid tells a finished layout from one that stopped
// halfway.
Layout::Layout(const Options &options)
{
    if (!m_holder.isValid())
        return;
    // The suffix lands on a folder inside the temporary one: " x" gives ".../layout x". path()
    // builds on m_root, so it is of use only from here on.
    m_root = m_holder.path() + QStringLiteral("/layout") + options.rootSuffix;
    const QString app = path(QStringLiteral("app"));
    const QString moduleFolder =
        options.moduleFolder.isEmpty() ? app : app + QLatin1Char('/') + options.moduleFolder;
    if (!QDir().mkpath(moduleFolder))
        return;
    // A copy, never a link: the module looks for the program beside its real file.
    m_modulePath = moduleFolder + QStringLiteral("/Tomlivar.so");
    if (!QFile::copy(QStringLiteral(TOMLIVAR_BIN_DIR "/Tomlivar.so"), m_modulePath))
        return;
    if (options.withStub && !addStub())
        return;
    if (options.codec == Codec::Present &&
        !QFile::link(QStringLiteral("/usr/lib/p7zip/7z.so"), app + QStringLiteral("/7z.so")))
        return;
    m_valid = true;
}

QString Layout::programPath() const
{
    // Only the folder is resolved, so the stub itself may be absent, but "app" must exist:
    // canonicalFilePath is empty for a missing folder.
    return QFileInfo(path(QStringLiteral("app"))).canonicalFilePath() + QStringLiteral("/Tomlivar");
}

bool Layout::addStub() const
{
    return writeExecutable(path(QStringLiteral("app/Tomlivar")), stubScript);
}

QList<QByteArrayList> Layout::records() const
{
    const QString app = path(QStringLiteral("app"));
    QList<QByteArrayList> records;
    for (const QString &name : recordFiles(app)) {
        QFile file(app + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArray bytes = file.readAll();
        // The last zero byte goes before the split, which would otherwise add an empty argument.
        // Only one is removed, so a last argument that is itself empty is kept.
        if (bytes.endsWith('\0'))
            bytes.chop(1);
        records << bytes.split('\0');
    }
    return records;
}

// Counts all records present, so a test waiting for a new one clears the old ones first or asks
// for the total. There are 500 polls, 10 ms apart, and one more look after the last sleep.
bool Layout::waitForRecords(int count) const
{
    const QString app = path(QStringLiteral("app"));
    for (int waited = 0; waited < 5000; waited += 10) {
        if (recordFiles(app).size() >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return recordFiles(app).size() >= count;
}

void Layout::clearRecords() const
{
    const QString app = path(QStringLiteral("app"));
    for (const QString &name : recordFiles(app))
        QFile::remove(app + QLatin1Char('/') + name);
}

LoadedModule::LoadedModule(const QString &path)
{
    // RTLD_NOW makes an unresolved function fail here instead of at its first call, and RTLD_LOCAL
    // keeps the module's symbols from libraries loaded later.
    m_handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        m_error = QString::fromLocal8Bit(::dlerror());
        return;
    }
    m_canUnloadNow = reinterpret_cast<HRESULT (*)()>(::dlsym(m_handle, "DllCanUnloadNow"));
    m_getClassObject = reinterpret_cast<HRESULT (*)(const void *, const GUID *, void **)>(
        ::dlsym(m_handle, "DllGetClassObject"));
    m_registerServer = reinterpret_cast<HRESULT (*)()>(::dlsym(m_handle, "DllRegisterServer"));
    m_unregisterServer = reinterpret_cast<HRESULT (*)()>(::dlsym(m_handle, "DllUnregisterServer"));
    // The module is closed again unless all four are found, so a handle that stays set means that
    // every pointer can be called. The calls below test only the handle for that reason.
    if (!m_canUnloadNow || !m_getClassObject || !m_registerServer || !m_unregisterServer) {
        m_error = QStringLiteral("an entry point is missing");
        unload();
    }
}

LoadedModule::~LoadedModule()
{
    unload();
}

int LoadedModule::unload()
{
    if (!m_handle)
        return 0;
    const int result = ::dlclose(m_handle);
    // Cleared even when dlclose reports an error, so the destructor does not close again after a
    // test's own unload.
    m_handle = nullptr;
    return result;
}

HRESULT LoadedModule::canUnloadNow() const
{
    return m_handle ? m_canUnloadNow() : E_FAIL;
}

HRESULT LoadedModule::getClassObject(const void *classId, const GUID *iid, void **object) const
{
    return m_handle ? m_getClassObject(classId, iid, object) : E_FAIL;
}

HRESULT LoadedModule::registerServer() const
{
    return m_handle ? m_registerServer() : E_FAIL;
}

HRESULT LoadedModule::unregisterServer() const
{
    return m_handle ? m_unregisterServer() : E_FAIL;
}

// Each step needs the object from the one before, so the first result other than S_OK ends the
// chain and is what the caller sees; the later references stay empty.
Handler createHandler(const LoadedModule &module)
{
    Handler handler;
    handler.result =
        module.getClassObject(&contextMenuClassId, &IID_IClassFactory, handler.factory.putVoid());
    if (handler.result != S_OK)
        return handler;
    handler.result = handler.factory->CreateInstance(nullptr, IID_IShellExtInit, handler.init.putVoid());
    if (handler.result != S_OK)
        return handler;
    handler.result = handler.init->QueryInterface(IID_IContextMenu, handler.menu.putVoid());
    return handler;
}

ComRef<DataObject> DataObject::create(const QStringList &paths, Medium medium)
{
    return ComRef<DataObject>(new DataObject(paths, medium));
}

// Each medium that names this object holds a reference, so the kept blocks are freed only after
// those references are given back.
DataObject::~DataObject()
{
    for (HGLOBAL block : m_blocks)
        GlobalFree(block);
}

HRESULT DataObject::QueryInterface(const GUID &iid, void **object) noexcept
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != iidDataObject)
        return E_NOINTERFACE;
    *object = static_cast<IDataObject *>(this);
    AddRef();
    return S_OK;
}

std::uint32_t DataObject::AddRef() noexcept
{
    return ++m_references;
}

std::uint32_t DataObject::Release() noexcept
{
    // Copied first, because m_references no longer exists after the delete.
    const std::uint32_t left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT DataObject::GetData(FORMATETC *format, STGMEDIUM *medium) noexcept
{
    // Counted before the checks, so refused requests show in getDataCalls too.
    ++m_getDataCalls;
    if (!format || !medium)
        return E_INVALIDARG;
    // tymed is a set of bits: a request that lists global memory among other media is accepted.
    if (m_medium == Medium::Failing || format->cfFormat != CF_HDROP || !(format->tymed & TYMED_HGLOBAL) ||
        format->dwAspect != DVASPECT_CONTENT)
        return formatNotOffered;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = nullptr;
    medium->pUnkForRelease = nullptr;
    if (m_medium != Medium::NullMemory) {
        medium->hGlobal = makeDropList(m_paths);
        if (!medium->hGlobal)
            return E_OUTOFMEMORY;
    }
    // Kept and NullMemory name this object for release, so the receiver gives back the reference
    // added here instead of freeing memory. Handed leaves pUnkForRelease null, which passes the
    // block to the receiver; it must stay out of m_blocks, or the destructor would free it a
    // second time.
    if (m_medium != Medium::Handed) {
        if (medium->hGlobal)
            m_blocks.push_back(medium->hGlobal);
        medium->pUnkForRelease = this;
        AddRef();
    }
    return S_OK;
}

HRESULT DataObject::GetDataHere(FORMATETC *, STGMEDIUM *) noexcept
{
    return E_NOTIMPL;
}

HRESULT DataObject::QueryGetData(FORMATETC *format) noexcept
{
    return format && format->cfFormat == CF_HDROP ? S_OK : formatNotOffered;
}

HRESULT DataObject::GetCanonicalFormatEtc(FORMATETC *, FORMATETC *) noexcept
{
    return E_NOTIMPL;
}

HRESULT DataObject::SetData(FORMATETC *, STGMEDIUM *, BOOL) noexcept
{
    return E_NOTIMPL;
}

HRESULT DataObject::EnumFormatEtc(DWORD, IEnumFORMATETC **formats) noexcept
{
    // A caller that looks at the pointer despite the failure finds null, not a stale value.
    if (formats)
        *formats = nullptr;
    return E_NOTIMPL;
}

HRESULT DataObject::DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) noexcept
{
    return E_NOTIMPL;
}

HRESULT DataObject::DUnadvise(DWORD) noexcept
{
    return E_NOTIMPL;
}

HRESULT DataObject::EnumDAdvise(IEnumSTATDATA **advises) noexcept
{
    if (advises)
        *advises = nullptr;
    return E_NOTIMPL;
}

QList<MenuItem> readMenu(HMENU menu)
{
    QList<MenuItem> items;
    const int count = GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position) {
        // The null buffer asks for the length alone, which leaves out the terminator. "Open" gives
        // 4, so the buffer takes 5 units and the string is built from the first 4.
        const int length = GetMenuStringW(menu, UINT(position), nullptr, 0, MF_BYPOSITION);
        std::vector<WCHAR> text(std::size_t(length) + 1, u'\0');
        GetMenuStringW(menu, UINT(position), text.data(), length + 1, MF_BYPOSITION);
        items << MenuItem{GetMenuItemID(menu, position), QString::fromUtf16(text.data(), length),
                          GetSubMenu(menu, position)};
    }
    return items;
}

QStringList menuTexts(HMENU menu)
{
    QStringList texts;
    for (const MenuItem &item : readMenu(menu))
        texts << item.text;
    return texts;
}

// Ids 1 to 3 are taken here, so ids for the module's items have to start above 3 to stay distinct.
HMENU makeHostMenu()
{
    HMENU menu = CreatePopupMenu();
    InsertMenuW(menu, 0, MF_BYPOSITION | MF_STRING, 1, u"Open");
    InsertMenuW(menu, 1, MF_BYPOSITION | MF_STRING, 2, u"Copy");
    InsertMenuW(menu, 2, MF_BYPOSITION | MF_STRING, 3, u"Properties");
    return menu;
}

DebugCapture::DebugCapture()
{
    if (!m_folder.isValid())
        return;
    const int file = ::open(QFile::encodeName(m_folder.filePath(QStringLiteral("stderr"))).constData(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Saved before dup2 replaces descriptor 2, as finish needs it to restore standard error. The
    // duplicate on descriptor 2 does not inherit O_CLOEXEC, so programs started during the capture
    // write to the file too.
    m_saved = ::dup(STDERR_FILENO);
    if (file >= 0 && m_saved >= 0 && ::dup2(file, STDERR_FILENO) >= 0)
        m_active = true;
    if (file >= 0)
        ::close(file);
}

DebugCapture::~DebugCapture()
{
    finish();
}

// Standard error is restored before the file is read. A second call, such as the destructor's,
// leaves the descriptors alone and reads the same file again.
QStringList DebugCapture::finish()
{
    if (m_active) {
        ::dup2(m_saved, STDERR_FILENO);
        m_active = false;
    }
    if (m_saved >= 0) {
        ::close(m_saved);
        m_saved = -1;
    }
    QFile file(m_folder.filePath(QStringLiteral("stderr")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // Splitting an empty string would give one empty line, so no output is answered with an empty
    // list. Blank lines between others are kept.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// By Win32 convention a small number in lpVerb is a command offset, not a string, so it must not
// be read through as a pointer. The other fields stay zero.
CMINVOKECOMMANDINFO invokeRecord(std::uintptr_t verb)
{
    CMINVOKECOMMANDINFO info{};
    info.cbSize = sizeof info;
    info.lpVerb = reinterpret_cast<const char *>(verb);
    return info;
}

} // namespace shellhost
