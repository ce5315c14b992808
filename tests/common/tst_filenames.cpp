/*
 * Runs isValidFileName() over a table of names, asking about each one twice: as a folder on disk
 * and as an entry in an archive. The two answers stand in separate columns because the archive
 * rule is the stricter one.
 */
#include "filenames.h"

#include <QtTest>

Q_DECLARE_METATYPE(FileNameUse)

// Which new names a rename or a new folder may take, on disk and inside an archive.
class FileNamesTest : public QObject
{
    Q_OBJECT

private slots:
    void isValidFileName_data();
    void isValidFileName();
};

void FileNamesTest::isValidFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("onDisk");
    QTest::addColumn<bool>("inArchive");

    QTest::newRow("plain") << "a.txt" << true << true;
    QTest::newRow("blank inside") << "my notes.txt" << true << true;
    QTest::newRow("Cyrillic") << QString::fromUtf8("Отчёт за год.txt") << true << true;
    QTest::newRow("leading dot") << ".profile" << true << true;
    QTest::newRow("three dots") << "..." << true << true;
    // From this row to the backslash, the names pass on disk and are refused in an archive.
    QTest::newRow("colon") << "a:b" << true << false;
    QTest::newRow("asterisk") << "a*b" << true << false;
    QTest::newRow("question mark") << "a?" << true << false;
    QTest::newRow("double quote") << "say \"hi\"" << true << false;
    QTest::newRow("angle brackets") << "<b>" << true << false;
    QTest::newRow("bar") << "a|b" << true << false;
    QTest::newRow("backslash") << "a\\b" << true << false;
    QTest::newRow("slash") << "a/b" << false << false;
    QTest::newRow("trailing slash") << "a/" << false << false;
    QTest::newRow("dot") << "." << false << false;
    QTest::newRow("dot dot") << ".." << false << false;
    QTest::newRow("empty") << "" << false << false;
    // The NUL is joined in as a QChar because a plain "a\0b" literal would end at the NUL and test
    // "a" instead.
    QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << false << false;
}

void FileNamesTest::isValidFileName()
{
    QFETCH(QString, name);
    QFETCH(bool, onDisk);
    QFETCH(bool, inArchive);
    // The leading :: selects the free function; without it the name would mean this slot, which
    // takes no arguments.
    QCOMPARE(::isValidFileName(name, FileNameUse::Folder), onDisk);
    QCOMPARE(::isValidFileName(name, FileNameUse::ArchiveEntry), inArchive);
}

QTEST_APPLESS_MAIN(FileNamesTest)
#include "tst_filenames.moc"
