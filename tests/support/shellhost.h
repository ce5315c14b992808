#pragma once

#include "comref.h"
#include "globalmemory.h"
#include "shellinterfaces.h"
#include "shellmenu.h"

#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// A host that plays the file manager for the shell extension module: it loads a copy of the built
// module from a folder of its own, hands the handler a selection through a data object, builds the
// menu and invokes its items. The program the module starts is a stub that records its arguments.
namespace shellhost {

// The handler's class id, as the module answers to it.
inline constexpr GUID contextMenuClassId{
    0x3F6D2B81, 0x57C4, 0x4E0A, {0x8D, 0x19, 0xA2, 0xC5, 0xE0, 0x7B, 0x4F, 0x63}};

// A private folder with "app/Tomlivar.so", a copy of the built module (in moduleFolder below "app"
// when that is given), the stub "app/Tomlivar" and, when the codec is present, "app/7z.so", a link to
// the system's codec library.
class Layout
{
public:
    enum class Codec
    {
        Absent,
        Present
    };
    struct Options
    {
        Codec codec = Codec::Absent;
        // Below "app": the module's own folder, such as "shellext".
        QString moduleFolder;
        bool withStub = true;
        // Appended to the temporary folder's name, such as a blank and a quote.
        QString rootSuffix;
    };

    explicit Layout(const Options &options);
    bool isValid() const { return m_valid; }
    QString root() const { return m_root; }
    QString path(const QString &relative) const { return m_root + QLatin1Char('/') + relative; }
    QString modulePath() const { return m_modulePath; }
    // The stub, as the module names it (links resolved).
    QString programPath() const;
    // Puts the stub into "app" (a layout made without it).
    bool addStub() const;

    // The stub's records, one argument list each ($0 first), oldest first.
    QList<QByteArrayList> records() const;
    // Polls for up to five seconds until there are at least count records.
    bool waitForRecords(int count) const;
    void clearRecords() const;

private:
    QTemporaryDir m_holder;
    QString m_root;
    QString m_modulePath;
    bool m_valid = false;
};

// A copy of the module, loaded as the file manager loads it.
class LoadedModule
{
public:
    explicit LoadedModule(const QString &path);
    ~LoadedModule();
    LoadedModule(const LoadedModule &) = delete;
    LoadedModule &operator=(const LoadedModule &) = delete;

    bool isLoaded() const { return m_handle != nullptr; }
    QString error() const { return m_error; }
    void *handle() const { return m_handle; }
    // dlclose; answers dlclose's result.
    int unload();

    HRESULT canUnloadNow() const;
    HRESULT getClassObject(const void *classId, const GUID *iid, void **object) const;
    HRESULT registerServer() const;
    HRESULT unregisterServer() const;

private:
    void *m_handle = nullptr;
    QString m_error;
    HRESULT (*m_canUnloadNow)() = nullptr;
    HRESULT (*m_getClassObject)(const void *, const GUID *, void **) = nullptr;
    HRESULT (*m_registerServer)() = nullptr;
    HRESULT (*m_unregisterServer)() = nullptr;
};

// The handler as the file manager holds it, made in the file manager's order: the class factory,
// CreateInstance for IShellExtInit, then IContextMenu from it.
struct Handler
{
    ComRef<shell::IClassFactory> factory;
    ComRef<shell::IShellExtInit> init;
    ComRef<shell::IContextMenu> menu;
    HRESULT result = E_FAIL;
    bool isValid() const { return result == S_OK && init && menu; }
};
Handler createHandler(const LoadedModule &module);

// The selection the file manager hands over: a drop list of paths in global memory.
class DataObject final : public shell::IDataObject
{
public:
    enum class Medium
    {
        // The medium names this object to release: the block stays here and can be looked at.
        Kept,
        // The receiver frees the block.
        Handed,
        // GetData fails.
        Failing,
        // A medium without memory.
        NullMemory
    };

    static ComRef<DataObject> create(const QStringList &paths, Medium medium = Medium::Kept);

    std::uint32_t references() const { return m_references; }
    // The block of the last GetData, while this object keeps it.
    shell::HGLOBAL lastBlock() const { return m_blocks.empty() ? nullptr : m_blocks.back(); }
    int getDataCalls() const { return m_getDataCalls; }

    HRESULT QueryInterface(const GUID &iid, void **object) noexcept override;
    std::uint32_t AddRef() noexcept override;
    std::uint32_t Release() noexcept override;
    HRESULT GetData(shell::FORMATETC *format, shell::STGMEDIUM *medium) noexcept override;
    HRESULT GetDataHere(shell::FORMATETC *format, shell::STGMEDIUM *medium) noexcept override;
    HRESULT QueryGetData(shell::FORMATETC *format) noexcept override;
    HRESULT GetCanonicalFormatEtc(shell::FORMATETC *format, shell::FORMATETC *canonical) noexcept override;
    HRESULT SetData(shell::FORMATETC *format, shell::STGMEDIUM *medium,
                    shell::BOOL release) noexcept override;
    HRESULT EnumFormatEtc(shell::DWORD direction, shell::IEnumFORMATETC **formats) noexcept override;
    HRESULT DAdvise(shell::FORMATETC *format, shell::DWORD flags, shell::IAdviseSink *sink,
                    shell::DWORD *connection) noexcept override;
    HRESULT DUnadvise(shell::DWORD connection) noexcept override;
    HRESULT EnumDAdvise(shell::IEnumSTATDATA **advises) noexcept override;

private:
    DataObject(const QStringList &paths, Medium medium) : m_paths(paths), m_medium(medium) {}
    ~DataObject();

    QStringList m_paths;
    Medium m_medium;
    std::uint32_t m_references = 1;
    int m_getDataCalls = 0;
    std::vector<shell::HGLOBAL> m_blocks;
};

// One item of a menu as the file manager reads it back.
struct MenuItem
{
    shell::UINT id;
    QString text;
    shell::HMENU popup;
};
QList<MenuItem> readMenu(shell::HMENU menu);
QStringList menuTexts(shell::HMENU menu);
// A menu that already holds the file manager's own three items.
shell::HMENU makeHostMenu();

// What the module writes to its debug output (standard error) while one of these lives.
class DebugCapture
{
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture &) = delete;
    DebugCapture &operator=(const DebugCapture &) = delete;
    // Ends the capture and answers every line, in order.
    QStringList finish();

private:
    QTemporaryDir m_folder;
    int m_saved = -1;
    bool m_active = false;
};

// The plain invoke record with a command offset as its verb.
shell::CMINVOKECOMMANDINFO invokeRecord(std::uintptr_t verb);

} // namespace shellhost
