/*
 * Checks the registry template entry by entry against a written-out copy of it, then checks the
 * function that fills in its placeholders. QtTest calls a "_data" slot first and then the slot of
 * the same name once per row. The row tags of the first table double as indexes into the template,
 * and the second table builds one input from the template's own first two keys, so the expansion
 * is also tried on a real entry. The current module stands in for "$PATH$", which here is this
 * test program.
 */
#include "appstate.h"
#include "registrytemplate.h"

#include <QFileInfo>
#include <QtTest>

class TestRegistryTemplate : public QObject
{
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
    void expands_data();
    void expands();
};

// rows() reads the number that opens a tag as the index of the entry to compare. A tag must
// therefore start with its index and a space, and an entry inserted in the middle of the template
// shifts the numbers of the rows after it.
void TestRegistryTemplate::rows_data()
{
    QTest::addColumn<bool>("isKey");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("valueName");
    QTest::addColumn<QString>("value");

    QTest::newRow("0 class key") << true << "HKEY_CLASSES_ROOT\\CLSID\\$CLSID$\\"
                                 << ""
                                 << "";
    // This key names no root: it continues the class key of row 0, and expands_data() joins the
    // two in just that way.
    QTest::newRow("1 server") << false << "InprocServer32\\"
                              << "Default"
                              << "$PATH$";
    QTest::newRow("2 threading") << false << "InprocServer32\\"
                                 << "ThreadingModel"
                                 << "Apartment";
    QTest::newRow("3 files key") << true << "HKEY_CLASSES_ROOT\\*\\shellex\\ContextMenuHandlers\\$APPNAME$\\"
                                 << ""
                                 << "";
    QTest::newRow("4 files handler") << false << ""
                                     << "Default"
                                     << "$CLSID$";
    QTest::newRow("5 directories key")
        << true << "HKEY_CLASSES_ROOT\\Directory\\shellex\\ContextMenuHandlers\\$APPNAME$\\"
        << ""
        << "";
    QTest::newRow("6 directories handler") << false << ""
                                           << "Default"
                                           << "$CLSID$";
    QTest::newRow("7 folders key") << true
                                   << "HKEY_CLASSES_ROOT\\Folder\\shellex\\ContextMenuHandlers\\$APPNAME$\\"
                                   << ""
                                   << "";
    QTest::newRow("8 folders handler") << false << ""
                                       << "Default"
                                       << "$CLSID$";
}

void TestRegistryTemplate::rows()
{
    QFETCH(bool, isKey);
    QFETCH(QString, key);
    QFETCH(QString, valueName);
    QFETCH(QString, value);

    // The size comes first because a failed comparison leaves the slot, so a template of another
    // length is not indexed below. The tag "3 files key" then gives "3" and entry 3.
    QCOMPARE(registryTemplate.size(), std::size_t(9));
    const int row = QString(QTest::currentDataTag()).section(' ', 0, 0).toInt();
    const RegistryTemplateEntry &entry = registryTemplate[std::size_t(row)];
    QCOMPARE(entry.isKey, isKey);
    QCOMPARE(entry.key, key);
    QCOMPARE(entry.valueName, valueName);
    QCOMPARE(entry.value, value);
}

void TestRegistryTemplate::expands_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The canonical path resolves symbolic links, so the expected text stays equal to the
    // expansion when the build folder is reached through a link.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    QTest::newRow("product name") << "$APPNAME$"
                                  << "Tomlivar";
    QTest::newRow("class key")
        << registryTemplate[0].key + registryTemplate[1].key
        << "HKEY_CLASSES_ROOT\\CLSID\\{3F6D2B81-57C4-4E0A-8D19-A2C5E07B4F63}\\InprocServer32\\";
    QTest::newRow("module path") << "$PATH$" << self;
    QTest::newRow("every occurrence") << "$APPNAME$-$CLSID$-$APPNAME$"
                                      << "Tomlivar-{3F6D2B81-57C4-4E0A-8D19-A2C5E07B4F63}-Tomlivar";
    // Placeholders match by exact case, so this text passes through unchanged.
    QTest::newRow("lower case is no placeholder") << "$clsid$"
                                                  << "$clsid$";
    QTest::newRow("percent signs are no placeholder") << "%APPNAME%"
                                                      << "%APPNAME%";
    QTest::newRow("no placeholder") << "Apartment"
                                    << "Apartment";
    QTest::newRow("empty") << ""
                           << "";
}

void TestRegistryTemplate::expands()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(expandRegistryPlaceholders(text), expected);
    // The module that runs the expansion is this test program.
    QVERIFY(QFileInfo(moduleFilePath()).isAbsolute());
    QCOMPARE(moduleFilePath(), QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
}

QTEST_GUILESS_MAIN(TestRegistryTemplate)
#include "tst_registrytemplate.moc"
