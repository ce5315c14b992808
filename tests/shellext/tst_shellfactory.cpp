/*
 * Loads private copies of the module and drives them through their entry points and COM objects,
 * asking at each stage whether the module could be unloaded. A test takes a class factory by class
 * id, lets it create a handler and drops the references in a chosen order; canUnloadNow answers
 * S_FALSE while an object lives and S_OK once the last is gone. The refusal cases check that an
 * error leaves no object behind. The last test registers the module, unloads it and loads it again
 * in the same process.
 */
#include "registry.h"
#include "shellhost.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include <dlfcn.h>

using namespace shell;
using namespace shellhost;

namespace {

using ClassIdBytes = std::array<unsigned char, 16>;

// The handler's class id in the shell's layout, as a file manager reads it from the registry.
constexpr ClassIdBytes classIdBytes{0x81, 0x2B, 0x6D, 0x3F, 0xC4, 0x57, 0x0A, 0x4E,
                                    0x8D, 0x19, 0xA2, 0xC5, 0xE0, 0x7B, 0x4F, 0x63};

// The text form of classIdBytes. The first three groups are numbers stored low byte first, so
// 3F6D2B81 here is 81 2B 6D 3F there; the last two groups keep their byte order.
const QString classKey = QStringLiteral("CLSID\\{3F6D2B81-57C4-4E0A-8D19-A2C5E07B4F63}\\InprocServer32");

// A private copy of the module, loaded.
struct Copy
{
    // The module is loaded from the path that layout provides, so layout has to be built first.
    Copy() : layout(Layout::Options{}) { module = std::make_unique<LoadedModule>(layout.modulePath()); }
    bool isValid() const { return layout.isValid() && module->isLoaded(); }

    // Members are destroyed in reverse order, so the module object goes before the layout it was
    // loaded from.
    Layout layout;
    std::unique_ptr<LoadedModule> module;
};

// The answer of the call is dropped; a refusal shows as an empty reference, so callers check the
// result before they use it.
ComRef<IClassFactory> classFactory(const LoadedModule &module)
{
    ComRef<IClassFactory> factory;
    module.getClassObject(&contextMenuClassId, &IID_IClassFactory, factory.putVoid());
    return factory;
}

} // namespace

Q_DECLARE_METATYPE(ClassIdBytes)
Q_DECLARE_METATYPE(GUID)

class ShellFactoryTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void factoryCounts();
    void handlerOutlivesFactory();
    void classObjectOfAnotherInterface();
    void classIds_data();
    void classIds();
    void nullOutPointer();
    void createInstance_data();
    void createInstance();
    void lockServer();
    void copiesCountApart();
    void unloadAndLoadAgain();
};

// Qt Test runs this before each test function and each data row, so registry files written by an
// earlier one are gone.
void ShellFactoryTest::init()
{
    QFile::remove(registry::hiveFilePath(registry::Hive::CurrentUser));
    QFile::remove(registry::hiveFilePath(registry::Hive::LocalMachine));
}

void ShellFactoryTest::factoryCounts()
{
    Copy copy;
    QVERIFY(copy.isValid());
    QCOMPARE(copy.module->canUnloadNow(), S_OK);
    IClassFactory *factory = nullptr;
    QCOMPARE(copy.module->getClassObject(&contextMenuClassId, &IID_IClassFactory,
                                         reinterpret_cast<void **>(&factory)),
             S_OK);
    QVERIFY(factory);
    // getClassObject hands over one reference, so AddRef makes two. The releases then give 1 and
    // 0, and the module may report S_OK at 0 but not before.
    QCOMPARE(factory->AddRef(), 2u);
    QCOMPARE(copy.module->canUnloadNow(), S_FALSE);
    QCOMPARE(factory->Release(), 1u);
    QCOMPARE(copy.module->canUnloadNow(), S_FALSE);
    QCOMPARE(factory->Release(), 0u);
    QCOMPARE(copy.module->canUnloadNow(), S_OK);
}

void ShellFactoryTest::handlerOutlivesFactory()
{
    Copy copy;
    QVERIFY(copy.isValid());
    ComRef<IClassFactory> factory = classFactory(*copy.module);
    QVERIFY(factory);
    ComRef<IContextMenu> handler;
    QCOMPARE(factory->CreateInstance(nullptr, IID_IContextMenu, handler.putVoid()), S_OK);
    // From here no factory keeps the module in use, so the handler has to do it by itself.
    factory.reset();
    QCOMPARE(copy.module->canUnloadNow(), S_FALSE);
    ComRef<IUnknown> other;
    QCOMPARE(handler->QueryInterface(IID_IShellExtInit, other.putVoid()), S_OK);
    // Both interfaces belong to one object, so letting the first go leaves it alive through the
    // second.
    handler.reset();
    QCOMPARE(copy.module->canUnloadNow(), S_FALSE);
    other.reset();
    QCOMPARE(copy.module->canUnloadNow(), S_OK);
}

void ShellFactoryTest::classObjectOfAnotherInterface()
{
    Copy copy;
    QVERIFY(copy.isValid());
    // A non-null start value lets the comparison with nullptr prove that the refused call cleared
    // the pointer.
    void *object = reinterpret_cast<void *>(0x1);
    QCOMPARE(copy.module->getClassObject(&contextMenuClassId, &IID_IContextMenu, &object), E_NOINTERFACE);
    QCOMPARE(object, nullptr);
    QCOMPARE(copy.module->canUnloadNow(), S_OK);

    // IUnknown is a factory's interface too.
    ComRef<IUnknown> unknown;
    QCOMPARE(copy.module->getClassObject(&contextMenuClassId, &IID_IUnknown, unknown.putVoid()), S_OK);
    QCOMPARE(copy.module->canUnloadNow(), S_FALSE);
    unknown.reset();
    QCOMPARE(copy.module->canUnloadNow(), S_OK);
}

void ShellFactoryTest::classIds_data()
{
    QTest::addColumn<ClassIdBytes>("classId");
    QTest::addColumn<HRESULT>("answer");

    QTest::newRow("the handler's class") << classIdBytes << S_OK;
    ClassIdBytes lastByte = classIdBytes;
    // Flips the lowest bit, 0x63 to 0x62, which catches a comparison that stops before the
    // sixteenth byte.
    lastByte[15] ^= 0x01;
    QTest::newRow("last byte changed") << lastByte << CLASS_E_CLASSNOTAVAILABLE;
    ClassIdBytes bigEndianData1 = classIdBytes;
    std::reverse(bigEndianData1.begin(), bigEndianData1.begin() + 4);
    QTest::newRow("Data1 big-endian") << bigEndianData1 << CLASS_E_CLASSNOTAVAILABLE;
    ClassIdBytes textOrder = bigEndianData1;
    // C4 57 becomes 57 C4 and 0A 4E becomes 4E 0A. With the first four bytes already reversed, the
    // array now reads as the text does.
    std::swap(textOrder[4], textOrder[5]);
    std::swap(textOrder[6], textOrder[7]);
    QTest::newRow("in the order of the text") << textOrder << CLASS_E_CLASSNOTAVAILABLE;
    ClassIdBytes factory;
    std::memcpy(factory.data(), &IID_IClassFactory, 16);
    QTest::newRow("IID_IClassFactory") << factory << CLASS_E_CLASSNOTAVAILABLE;
}

void ShellFactoryTest::classIds()
{
    QFETCH(ClassIdBytes, classId);
    QFETCH(HRESULT, answer);

    Copy copy;
    QVERIFY(copy.isValid());
    void *object = reinterpret_cast<void *>(0x1);
    QCOMPARE(copy.module->getClassObject(classId.data(), &IID_IClassFactory, &object), answer);
    QCOMPARE(object != nullptr, answer == S_OK);
    QCOMPARE(copy.module->canUnloadNow(), answer == S_OK ? S_FALSE : S_OK);
    // The factory has to go before the last check, which expects nothing alive in any row.
    if (object)
        static_cast<IClassFactory *>(object)->Release();
    QCOMPARE(copy.module->canUnloadNow(), S_OK);
}

void ShellFactoryTest::nullOutPointer()
{
    Copy copy;
    QVERIFY(copy.isValid());
    QCOMPARE(copy.module->getClassObject(&contextMenuClassId, &IID_IClassFactory, nullptr), E_POINTER);
    QCOMPARE(copy.module->canUnloadNow(), S_OK);
    ComRef<IClassFactory> factory = classFactory(*copy.module);
    QVERIFY(factory);
    QCOMPARE(factory->QueryInterface(IID_IClassFactory, nullptr), E_POINTER);
    QCOMPARE(factory->CreateInstance(nullptr, IID_IContextMenu, nullptr), E_POINTER);
    factory.reset();
    QCOMPARE(copy.module->canUnloadNow(), S_OK);
}

void ShellFactoryTest::createInstance_data()
{
    // clang-format off
    QTest::addColumn<bool>("withOuter");
    QTest::addColumn<GUID>("iid");
    QTest::addColumn<HRESULT>("answer");

    QTest::newRow("IShellExtInit") << false << IID_IShellExtInit << S_OK;
    QTest::newRow("IContextMenu") << false << IID_IContextMenu << S_OK;
    QTest::newRow("IUnknown") << false << IID_IUnknown << S_OK;
    QTest::newRow("with an outer object") << true << IID_IShellExtInit << CLASS_E_NOAGGREGATION;
    QTest::newRow("IClassFactory") << false << IID_IClassFactory << E_NOINTERFACE;
    // clang-format on
}

void ShellFactoryTest::createInstance()
{
    QFETCH(bool, withOuter);
    QFETCH(GUID, iid);
    QFETCH(HRESULT, answer);

    Copy copy;
    QVERIFY(copy.isValid());
    ComRef<IClassFactory> factory = classFactory(*copy.module);
    QVERIFY(factory);
    void *object = reinterpret_cast<void *>(0x1);
    // The factory stands in for an outer object. The row that uses it asks for an interface the
    // handler does have, so the refusal is due to the outer object alone.
    QCOMPARE(factory->CreateInstance(withOuter ? factory.get() : nullptr, iid, &object), answer);
    QCOMPARE(object != nullptr, answer == S_OK);
    // The factory itself keeps the module in use, so it is dropped first; the next check then sees
    // the created object alone.
    factory.reset();
    // What was refused left nothing alive.
    QCOMPARE(copy.module->canUnloadNow(), answer == S_OK ? S_FALSE : S_OK);
    if (object)
        static_cast<IUnknown *>(object)->Release();
    QCOMPARE(copy.module->canUnloadNow(), S_OK);
}

void ShellFactoryTest::lockServer()
{
    Copy copy;
    QVERIFY(copy.isValid());
    ComRef<IClassFactory> factory = classFactory(*copy.module);
    QVERIFY(factory);
    QCOMPARE(factory->LockServer(1), S_OK);
    // The lock and the unlock cancel out, so once the factory is gone nothing may hold the module.
    QCOMPARE(factory->LockServer(0), S_OK);
    factory.reset();
    QCOMPARE(copy.module->canUnloadNow(), S_OK);
}

void ShellFactoryTest::copiesCountApart()
{
    Copy first;
    Copy second;
    QVERIFY(first.isValid() && second.isValid());
    // dlopen gives the same handle for the same file, so different handles show that two modules
    // are loaded, each with its own count.
    QVERIFY(first.module->handle() != second.module->handle());
    ComRef<IClassFactory> held = classFactory(*first.module);
    QVERIFY(held);
    QCOMPARE(first.module->canUnloadNow(), S_FALSE);
    QCOMPARE(second.module->canUnloadNow(), S_OK);
    held.reset();
    QCOMPARE(first.module->canUnloadNow(), S_OK);
}

void ShellFactoryTest::unloadAndLoadAgain()
{
    Layout layout({});
    QVERIFY(layout.isValid());
    const QByteArray path = QFile::encodeName(layout.modulePath());
    {
        LoadedModule module(layout.modulePath());
        QVERIFY(module.isLoaded());
        QCOMPARE(module.registerServer(), S_OK);
        Handler handler = createHandler(module);
        QVERIFY(handler.isValid());
        handler = Handler();
        QCOMPARE(module.canUnloadNow(), S_OK);
        QCOMPARE(module.unload(), 0);
    }
    // The module stays mapped, so that the strings QtCore's caches still hold stay valid.
    void *kept = ::dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD loads nothing and gives a handle only if the module is still resident. That
    // handle counts as a reference, hence the dlclose.
    QVERIFY(kept);
    ::dlclose(kept);
    // The host's own read of what the module wrote.
    QCOMPARE(registry::readValue(registry::Hive::ClassesRoot, classKey, "ThreadingModel").toString(),
             QString("Apartment"));
    // The empty name reads the key's default value, which holds the module's path with symbolic
    // links resolved.
    QCOMPARE(registry::readValue(registry::Hive::ClassesRoot, classKey, "").toString(),
             QFileInfo(layout.modulePath()).canonicalFilePath());

    LoadedModule again(layout.modulePath());
    QVERIFY(again.isLoaded());
    Handler handler = createHandler(again);
    QVERIFY(handler.isValid());
    const ComRef<DataObject> data = DataObject::create({layout.path("data.qz")});
    QCOMPARE(handler.init->Initialize(nullptr, data.get(), nullptr), S_OK);
    HMENU menu = makeHostMenu();
    // Inserts at position 1 with ids from 100 to 150. The answer is the highest id offset used
    // plus one, so 6 means that the ids reach 105.
    QCOMPARE(handler.menu->QueryContextMenu(menu, 1, 100, 150, 0), HRESULT(6));
    QCOMPARE(menuTexts(menu).value(1), QString("Tomlivar"));
    handler = Handler();
    QCOMPARE(again.canUnloadNow(), S_OK);
    DestroyMenu(menu);
}

QTEST_APPLESS_MAIN(ShellFactoryTest)
#include "tst_shellfactory.moc"
