/*
 * Checks a table of thirteen archive formats in two ways: as plain data, and against a codec
 * library loaded at run time. The data tests compare the entries of archiveFormats and two name
 * tables with values written out here. initTestCase loads the library, keeps its CreateObject
 * function and the exported IID_IInArchive value, and collects the library's own handler names by
 * class id; the tests after it draw on these. createsEveryHandler passes each row's class id to
 * the library and then looks up the name under that id, which ties the data to real handlers.
 */
#include "archiveformats.h"
#include "comref.h"
#include "comtypes.h"
#include "platformnames.h"

#include <QLibrary>
#include <QMap>
#include <QtTest>

#include <cstring>

// The format table, row by row, and its class ids against the real codec library beside this test.
class TestArchiveFormats : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot once for each row that the slot of the same name with _data has added.
    void rows_data();
    void rows();
    void nameTables();
    void searchesInRowOrder();

    // Runs before the first test although it is declared here. If it fails, Qt Test runs none of
    // the tests, so they can rely on createObject and handlerNames being filled.
    void initTestCase();
    void cleanupTestCase();
    void libraryIsPlainCom();
    void createsEveryHandler_data();
    void createsEveryHandler();
    void unknownHandlerIsRefused();

private:
    using GetModulePropFunc = HRESULT (*)(PROPID, PROPVARIANT *);
    using CreateObjectFunc = HRESULT (*)(const GUID *, const GUID *, void **);
    using GetNumberOfFormatsFunc = HRESULT (*)(std::uint32_t *);
    using GetHandlerProperty2Func = HRESULT (*)(std::uint32_t, PROPID, PROPVARIANT *);
    using VariantClearFunc = HRESULT (*)(PROPVARIANT *);

    // QLibrary does not unload in its destructor, so cleanupTestCase does it.
    QLibrary library;
    // Points into the loaded library: null before initTestCase, and not to be called after the
    // unload.
    CreateObjectFunc createObject = nullptr;
    // A copy of the library's value, so that its address can be passed on as the interface wanted
    // from createObject.
    GUID inArchiveIid{};
    // The library's own handler names by class id.
    QMap<QByteArray, QString> handlerNames;
};

using Bools = QVector<bool>;
using Bytes = QVector<int>;
Q_DECLARE_METATYPE(Bools)
Q_DECLARE_METATYPE(Bytes)

static QByteArray guidBytes(const GUID &guid)
{
    // The length is passed because an id holds zero bytes, and without it the text would end at
    // the first one. The 16 raw bytes serve as the key of handlerNames.
    return QByteArray(reinterpret_cast<const char *>(&guid), sizeof(GUID));
}

// Each tag begins with the row number, which rows() reads back to choose the table entry. A tag
// with another number would compare the expected values with the wrong entry.
void TestArchiveFormats::rows_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<int>("handler");
    QTest::addColumn<bool>("encryption");
    QTest::addColumn<Bools>("methods");
    QTest::addColumn<Bools>("levels");
    QTest::addColumn<int>("singleFile");
    QTest::addColumn<Bytes>("signature");

    const bool Y = true, N = false;
    const Bools lzmaOnly{N, Y, N, N, N, N};
    const Bools normalOnly{N, N, N, Y, N, N};
    // Shared by rows 6 to 10, so a search by these bytes depends on the order of the rows.
    const Bytes zipSignature{0x50, 0x4B, 0xFF, 0, 0, 0, 0, 0};
    // Methods: LZMA2 LZMA PPMd BZip2 Deflate Deflate64; levels: Store Fastest Fast Normal Maximum Ultra.
    QTest::newRow("0 7z") << "7z"
                          << "application/x-7z-compressed" << 0x07 << Y << Bools{Y, Y, Y, Y, N, N}
                          << Bools{Y, Y, Y, Y, Y, Y} << 0
                          << Bytes{0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C, 0xFF, 0};
    QTest::newRow("1 bz2") << "bz2"
                           << "application/x-bzip2" << 0x02 << N << Bools{N, N, N, Y, N, N}
                           << Bools{N, Y, Y, Y, Y, Y} << 1 << Bytes{0x42, 0x5A, 0x68, 0xFF, 0, 0, 0, 0};
    QTest::newRow("2 gz") << "gz"
                          << "application/x-gzip" << 0xEF << N << Bools{N, N, N, N, Y, N}
                          << Bools{N, Y, N, Y, Y, Y} << 1 << Bytes{0x1F, 0x8B, 0xFF, 0, 0, 0, 0, 0};
    QTest::newRow("3 tar") << "tar"
                           << "application/x-tar" << 0xEE << N << Bools{N, N, N, N, N, N}
                           << Bools{Y, N, N, N, N, N} << 0 << Bytes{0xFF, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("4 wim") << "wim"
                           << "application/x-ms-wim" << 0xE6 << N << Bools{N, N, N, N, N, N}
                           << Bools{Y, N, N, N, N, N} << 0 << Bytes{0x4D, 0x53, 0x57, 0x49, 0x4D, 0xFF, 0, 0};
    QTest::newRow("5 xz") << "xz"
                          << "application/x-xz" << 0x0C << N << Bools{Y, N, N, N, N, N}
                          << Bools{N, Y, Y, Y, Y, Y} << 1
                          << Bytes{0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00, 0x00, 0xFF};
    QTest::newRow("6 zip") << "zip"
                           << "application/zip" << 0x01 << Y << Bools{N, Y, Y, Y, Y, Y}
                           << Bools{Y, Y, Y, Y, Y, Y} << 0 << zipSignature;
    // Rows 7 to 10 have the same handler byte as zip, 0x01, and therefore the same class id. What
    // sets them apart is the extension, the MIME type and the option columns.
    QTest::newRow("7 qz") << "qz"
                          << "application/qz" << 0x01 << Y << lzmaOnly << normalOnly << 0 << zipSignature;
    QTest::newRow("8 tar.xz") << "tar.xz"
                              << "application/x-xz" << 0x01 << N << lzmaOnly << normalOnly << 0
                              << zipSignature;
    QTest::newRow("9 tar.bz2") << "tar.bz2"
                               << "application/x-bzip2" << 0x01 << N << lzmaOnly << normalOnly << 0
                               << zipSignature;
    QTest::newRow("10 tar.gz") << "tar.gz"
                               << "application/x-gzip" << 0x01 << N << lzmaOnly << normalOnly << 0
                               << zipSignature;
    // Rows 11 and 12 agree in extension and MIME type. They differ in the handler byte and in the
    // last two signature bytes: 01 00 here, 00 FF in the next row.
    QTest::newRow("11 rar") << "rar"
                            << "application/x-rar-compressed" << 0xCC << N << lzmaOnly << normalOnly << 0
                            << Bytes{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
    QTest::newRow("12 rar") << "rar"
                            << "application/x-rar-compressed" << 0x03 << N << lzmaOnly << normalOnly << 0
                            << Bytes{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00, 0xFF};
}

void TestArchiveFormats::rows()
{
    QFETCH(QString, extension);
    QFETCH(QString, mimeType);
    QFETCH(int, handler);
    QFETCH(bool, encryption);
    QFETCH(Bools, methods);
    QFETCH(Bools, levels);
    QFETCH(int, singleFile);
    QFETCH(Bytes, signature);

    // A table of another size ends the test here, before the index below picks an entry.
    QCOMPARE(archiveFormats.size(), std::size_t(13));
    // For the tag "11 rar" the part before the first space is "11", which gives row 11.
    const int row = QString(QTest::currentDataTag()).section(' ', 0, 0).toInt();
    const ArchiveFormat &format = archiveFormats[std::size_t(row)];
    QCOMPARE(format.id, row);
    QCOMPARE(format.extension, extension);
    QCOMPARE(format.mimeType, mimeType);

    // {23170F69-40C1-278A-1000-000110xx0000}
    QCOMPARE(format.classId.Data1, 0x23170F69u);
    QCOMPARE(format.classId.Data2, std::uint16_t(0x40C1));
    QCOMPARE(format.classId.Data3, std::uint16_t(0x278A));
    // Only the sixth byte changes from handler to handler: 0x07 gives 10 00 00 01 10 07 00 00.
    const std::uint8_t tail[8] = {0x10, 0x00, 0x00, 0x01, 0x10, std::uint8_t(handler), 0x00, 0x00};
    QVERIFY(std::memcmp(format.classId.Data4, tail, 8) == 0);
    // Byte 13 is Data4[5]: 4 + 2 + 2 bytes for Data1 to Data3, then five bytes of Data4. This pins
    // the raw layout on which the keys of handlerNames rest. The cast to char makes both sides
    // alike for values above 0x7F, such as 0xEF.
    QCOMPARE(guidBytes(format.classId).at(13), char(handler));

    QCOMPARE(format.encryption, encryption);
    // One call checks all six methods and levels, so the message has to name the index that
    // failed.
    for (int i = 0; i < 6; ++i) {
        QVERIFY2(format.methods[std::size_t(i)] == methods.at(i), qPrintable(QString("method %1").arg(i)));
        QVERIFY2(format.levels[std::size_t(i)] == levels.at(i), qPrintable(QString("level %1").arg(i)));
    }
    QCOMPARE(format.singleFile, singleFile);
    for (int i = 0; i < 8; ++i)
        QVERIFY2(format.signature[std::size_t(i)] == signature.at(i),
                 qPrintable(QString("signature byte %1").arg(i)));

    // A copy is a record of its own, strings included.
    ArchiveFormat copy;
    // Assigns to an existing object, so this tests assignment and not copy construction. The
    // change to the copy must not reach the table, which later tests read.
    copy = format;
    copy.extension += "x";
    QCOMPARE(format.extension, extension);
    QVERIFY(copy.classId == format.classId);
}

void TestArchiveFormats::nameTables()
{
    // These follow the ids 0 to 10; the two rar rows, 11 and 12, have no name here. Two names
    // differ from the extensions: bzip2 for bz2 and gzip for gz.
    const QStringList typeNames{"7z",  "bzip2", "gzip",   "tar",     "wim",   "xz",
                                "zip", "qz",    "tar.xz", "tar.bz2", "tar.gz"};
    QCOMPARE(int(archiveTypeNames.size()), typeNames.size());
    for (int i = 0; i < typeNames.size(); ++i)
        QCOMPARE(archiveTypeNames[std::size_t(i)], typeNames.at(i));

    // The same order as the method columns in rows_data, so one index serves both the flags and
    // the names.
    const QStringList methodNames{"LZMA2", "LZMA", "PPMD", "BZIP2", "DEFLATE", "DEFLATE64"};
    QCOMPARE(int(compressionMethodNames.size()), methodNames.size());
    for (int i = 0; i < methodNames.size(); ++i)
        QCOMPARE(compressionMethodNames[std::size_t(i)], methodNames.at(i));
}

// Fixes which row a search from the top meets first. "rar" stands in rows 11 and 12 and the bytes
// 50 4B in rows 6 to 10, so a change of order would change the answers 11 and 6.
void TestArchiveFormats::searchesInRowOrder()
{
    // -1 means nothing found yet. Once an id is stored, the test for a negative value keeps later
    // matches from replacing it.
    int byExtension = -1;
    int bySignature = -1;
    for (const ArchiveFormat &format : archiveFormats) {
        if (byExtension < 0 && format.extension == "rar")
            byExtension = format.id;
        if (bySignature < 0 && format.signature[0] == 0x50 && format.signature[1] == 0x4B)
            bySignature = format.id;
    }
    QCOMPARE(byExtension, 11);
    QCOMPARE(bySignature, 6);
}

void TestArchiveFormats::initTestCase()
{
    // The link the build places beside the test binary: the same folder the program looks in.
    const QString path = QCoreApplication::applicationDirPath() + '/' + names::codecLibrary;
    QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
    // With a full path QLibrary loads this very file and does not search the system's library
    // folders.
    library.setFileName(path);
    QVERIFY2(library.load(), qPrintable(library.errorString()));

    createObject = reinterpret_cast<CreateObjectFunc>(library.resolve("CreateObject"));
    QVERIFY(createObject);
    // This symbol is data, not a function: resolve gives its address, and the value is read from
    // there.
    const auto *iid = reinterpret_cast<const GUID *>(library.resolve("IID_IInArchive"));
    QVERIFY(iid);
    inArchiveIid = *iid;

    const auto numberOfFormats =
        reinterpret_cast<GetNumberOfFormatsFunc>(library.resolve("GetNumberOfFormats"));
    const auto handlerProperty =
        reinterpret_cast<GetHandlerProperty2Func>(library.resolve("GetHandlerProperty2"));
    // The library made the strings, so its own VariantClear must free them.
    const auto variantClear = reinterpret_cast<VariantClearFunc>(library.resolve("VariantClear"));
    QVERIFY(numberOfFormats && handlerProperty && variantClear);
    std::uint32_t count = 0;
    QCOMPARE(numberOfFormats(&count), S_OK);
    QVERIFY(count > 0);
    constexpr PROPID kName = 0;
    constexpr PROPID kClassID = 1;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Zeroed values have the type VT_EMPTY, so the type checks below fail if the library
        // leaves one unfilled.
        PROPVARIANT name{};
        PROPVARIANT classId{};
        QCOMPARE(handlerProperty(i, kName, &name), S_OK);
        QCOMPARE(handlerProperty(i, kClassID, &classId), S_OK);
        // The type says which member of the union is valid, so it is checked before bstrVal is
        // read.
        QCOMPARE(name.vt, VT_BSTR);
        QCOMPARE(classId.vt, VT_BSTR);
        // The class id travels as a BSTR that holds the 16 raw bytes.
        handlerNames.insert(QByteArray(reinterpret_cast<const char *>(classId.bstrVal), 16),
                            QString::fromWCharArray(name.bstrVal));
        // Frees the string behind bstrVal, so it must come after the insert, which has made copies
        // of both.
        variantClear(&name);
        variantClear(&classId);
    }
}

// Runs after the last test. Objects from the library have to be released by then, because the code
// of their Release lies in it.
void TestArchiveFormats::cleanupTestCase()
{
    library.unload();
}

void TestArchiveFormats::libraryIsPlainCom()
{
    const auto moduleProp = reinterpret_cast<GetModulePropFunc>(library.resolve("GetModuleProp"));
    QVERIFY(moduleProp);
    PROPVARIANT value{};
    QCOMPARE(moduleProp(0, &value), S_OK);
    // ulVal has a meaning only for VT_UI4, hence the type comes first.
    QCOMPARE(value.vt, VT_UI4);
    // 0: plain vtables, without a virtual destructor that would shift every slot.
    QCOMPARE(value.ulVal, 0u);
}

// The names are indexed by row. "zip" stands five times because rows 6 to 10 share one class id,
// while Rar5 belongs to 0xCC and Rar to 0x03.
void TestArchiveFormats::createsEveryHandler_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("handlerName");
    const char *names[] = {"7z",  "bzip2", "gzip", "tar", "wim",  "xz", "zip",
                           "zip", "zip",   "zip",  "zip", "Rar5", "Rar"};
    for (int row = 0; row < 13; ++row)
        QTest::newRow(qPrintable(QString::number(row))) << row << QString(names[row]);
}

void TestArchiveFormats::createsEveryHandler()
{
    QFETCH(int, row);
    QFETCH(QString, handlerName);
    const GUID &classId = archiveFormats[std::size_t(row)].classId;

    ComRef<IUnknown> object;
    // putVoid gives the library the place of the holder's pointer, so the new object's reference
    // belongs to the holder and needs no AddRef.
    QCOMPARE(createObject(&classId, &inArchiveIid, object.putVoid()), S_OK);
    QVERIFY(object);
    // Releases the object at once, while the library is certainly still loaded.
    object.reset();
    QVERIFY(!object);

    // Swapped handler bytes would still create objects; the library's own name tells them apart.
    QCOMPARE(handlerNames.value(guidBytes(classId)), handlerName);
}

void TestArchiveFormats::unknownHandlerIsRefused()
{
    // 0x55 is the handler byte of no row. The check below shows that the library does not list it
    // either, so the refusal comes from the unknown class id and not from the interface.
    const GUID madeUp = codecHandlerClassId(0x55);
    QVERIFY(!handlerNames.contains(guidBytes(madeUp)));
    ComRef<IUnknown> object;
    QCOMPARE(createObject(&madeUp, &inArchiveIid, object.putVoid()), CLASS_E_CLASSNOTAVAILABLE);
    QVERIFY(!object);
}

// Creates a QCoreApplication, which applicationDirPath in initTestCase needs, but asks for no
// display.
QTEST_GUILESS_MAIN(TestArchiveFormats)
#include "tst_archiveformats.moc"
