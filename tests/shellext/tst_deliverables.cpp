#include <QFileInfo>
#include <QProcess>
#include <QtTest>

// What lands in the program folder, and what the module and the program export.
class DeliverablesTest : public QObject
{
    Q_OBJECT

private slots:
    void programFolder();
    void moduleExportsExactlyTheEntryPoints();
    void moduleNeedsQtCoreOnly();
    void moduleStaysMapped();
    void programExportsNoFunctions();

private:
    static QString binFile(const QString &name) { return QStringLiteral(TOMLIVAR_BIN_DIR "/") + name; }
    static QStringList definedDynamicSymbols(const QString &file, const QString &types);
    // The values of one tag of the file's dynamic section.
    static QStringList dynamicSection(const QString &file, const QString &tag);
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

QStringList DeliverablesTest::dynamicSection(const QString &file, const QString &tag)
{
    QProcess readelf;
    readelf.start("readelf", {"-d", "-W", file});
    if (!readelf.waitForFinished(30000) || readelf.exitCode() != 0)
        return {"readelf failed"};
    QStringList values;
    for (const QString &line : QString::fromLatin1(readelf.readAllStandardOutput()).split('\n')) {
        const QStringList fields = line.simplified().split(' ');
        if (fields.size() >= 3 && fields.at(1) == "(" + tag + ")")
            values << fields.mid(2).join(' ');
    }
    return values;
}

void DeliverablesTest::moduleNeedsQtCoreOnly()
{
    // The file manager loads whatever the module records: QtCore, and no widget or GUI library.
    QStringList qtLibraries;
    for (const QString &needed : dynamicSection(binFile("Tomlivar.so"), "NEEDED")) {
        if (needed.contains("Qt"))
            qtLibraries << needed;
    }
    QCOMPARE(qtLibraries, QStringList{"Shared library: [libQt5Core.so.5]"});
}

void DeliverablesTest::moduleStaysMapped()
{
    // QtCore's caches may hold strings of the module after it was closed.
    const QStringList flags = dynamicSection(binFile("Tomlivar.so"), "FLAGS_1");
    QCOMPARE(flags.size(), 1);
    QVERIFY2(flags.first().split(' ').contains("NODELETE"), qPrintable(flags.first()));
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
