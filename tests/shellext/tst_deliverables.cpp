/*
 * Checks the built program folder from outside: the files it must hold, the dynamic symbols the
 * module and the two programs export, and what the module's entry points answer once loaded. One
 * helper turns a name into a path in that folder, the other runs nm on such a file for the two
 * export tests. The tests share no state.
 */
#include "comtypes.h"

#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <dlfcn.h>

// What lands in the program folder, and what the module and the program export.
class DeliverablesTest : public QObject
{
    Q_OBJECT

private slots:
    void programFolder();
    void moduleExportsExactlyTheEntryPoints();
    void entryPointsAnswer();
    void programExportsNoFunctions();

private:
    static QString binFile(const QString &name) { return QStringLiteral(TOMLIVAR_BIN_DIR "/") + name; }
    static QStringList definedDynamicSymbols(const QString &file, const QString &types);
};

// Returns the sorted names nm lists as defined in file, limited to the given type letters; an
// empty types admits every letter. A failed or slow nm gives one made-up name, so that even a
// comparison with an empty list fails.
QStringList DeliverablesTest::definedDynamicSymbols(const QString &file, const QString &types)
{
    QProcess nm;
    nm.start("nm", {"-D", "--defined-only", file});
    if (!nm.waitForFinished(30000) || nm.exitCode() != 0)
        return {"nm failed"};
    QStringList names;
    for (const QString &line :
         QString::fromLatin1(nm.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        // A line such as "0000000000001139 T DllCanUnloadNow" splits into address, type letter and
        // name; lines of another shape are skipped.
        const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
        if (fields.size() == 3 && (types.isEmpty() || types.contains(fields.at(1))))
            names << fields.at(2);
    }
    names.sort();
    return names;
}

void DeliverablesTest::programFolder()
{
    for (const char *name : {"Tomlivar", "Tomlivar Administrator", "Tomlivar.so"}) {
        const QFileInfo info(binFile(name));
        QVERIFY2(info.isFile(), name);
    }
    QVERIFY(QFileInfo(binFile("Tomlivar")).isExecutable());
    QVERIFY(QFileInfo(binFile("Tomlivar Administrator")).isExecutable());
    const QFileInfo codec(binFile("7z.so"));
    QVERIFY(codec.isSymLink());
    QCOMPARE(codec.symLinkTarget(), QStringLiteral("/usr/lib/p7zip/7z.so"));
    // exists() follows the link, so a dangling one fails here: the library it points to must be
    // installed where the test runs.
    QVERIFY(codec.exists());
}

void DeliverablesTest::moduleExportsExactlyTheEntryPoints()
{
    // Kept in alphabetical order, as the helper sorts what it finds. The empty type filter below
    // makes an exported variable fail the test too.
    const QStringList expected{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                               "DllUnregisterServer"};
    QCOMPARE(definedDynamicSymbols(binFile("Tomlivar.so"), QString()), expected);
}

void DeliverablesTest::entryPointsAnswer()
{
    void *module = dlopen(binFile("Tomlivar.so").toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(module, dlerror());
    using Plain = HRESULT (*)();
    using GetClassObject = HRESULT (*)(const GUID *, const GUID *, void **);
    auto canUnload = reinterpret_cast<Plain>(dlsym(module, "DllCanUnloadNow"));
    auto getClassObject = reinterpret_cast<GetClassObject>(dlsym(module, "DllGetClassObject"));
    auto registerServer = reinterpret_cast<Plain>(dlsym(module, "DllRegisterServer"));
    auto unregisterServer = reinterpret_cast<Plain>(dlsym(module, "DllUnregisterServer"));
    QVERIFY(canUnload && getClassObject && registerServer && unregisterServer);

    QCOMPARE(canUnload(), S_OK);
    const GUID classId{0x3F6D2B81, 0x57C4, 0x4E0A, {0x8D, 0x19, 0xA2, 0xC5, 0xE0, 0x7B, 0x4F, 0x63}};
    const GUID classFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    // Starts as non-null so that the null check below proves the refused call cleared it.
    void *object = reinterpret_cast<void *>(0x1);
    QCOMPARE(getClassObject(&classId, &classFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    QCOMPARE(object, nullptr);
    QCOMPARE(registerServer(), E_NOTIMPL);
    QCOMPARE(unregisterServer(), E_NOTIMPL);
    dlclose(module);
}

void DeliverablesTest::programExportsNoFunctions()
{
    // A program linked with -rdynamic would export its functions, and the codec library, which
    // exports names of the same kind, would bind to them.
    QCOMPARE(definedDynamicSymbols(binFile("Tomlivar"), "TW"), QStringList());
    QCOMPARE(definedDynamicSymbols(binFile("Tomlivar Administrator"), "TW"), QStringList());
}

QTEST_MAIN(DeliverablesTest)
#include "tst_deliverables.moc"
