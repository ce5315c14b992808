/*
 * Tests qzCopyKeptEntries, which writes a chosen list of an archive's entries into a second
 * archive and leaves the first untouched. Before each test and data row, init lays out a fresh
 * folder with the sources and the paths of archive and copy; most tests then make an archive,
 * through the writer or from hand-built entries, and run the copy. Results are judged from
 * outside: names and extract reopen an archive through the reader, and whole files are compared
 * byte for byte. A failing copy must give its reason in QzCopyOutcome and leave no file at the
 * copy path.
 */
#include "qzarchive.h"
#include "qzentrycopy.h"
#include "qzformat.h"
#include "qzreader.h"
#include "qzwriter.h"

#include "qzgolden.h"
#include "qztestarchive.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <memory>

using namespace qztest;

// QVector<QzKeptEntry> travels through the test data table as a QVariant, which needs the element
// type declared.
Q_DECLARE_METATYPE(QzKeptEntry)

class TestQzEntryCopy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void keptEntriesStayReadable_data();
    void keptEntriesStayReadable();
    void deletingEverythingLeavesTheEmptyArchive();
    void flagIsTestedAtTheEntrysIndex();
    void failedCopyLeavesNothing_data();
    void failedCopyLeavesNothing();
    void missingArchiveIsRefused();

private:
    QString source(const QString &name, const QByteArray &content);
    QStringList names(const QString &archive);
    QByteArray extract(const QString &archive, int index, const QString &password);

    // Owns the folder the three paths below point into. Assigning a new one in init deletes the
    // previous folder with its files, so no row sees another row's archives.
    std::unique_ptr<QTemporaryDir> dir;
    QString src;
    QString archive;
    QString copy;
};

void TestQzEntryCopy::initTestCase()
{
    // Must precede any use of file times: tzset makes the C library read the variable again, so
    // conversions through local time do not depend on the machine.
    qputenv("TZ", "UTC");
    tzset();
}

void TestQzEntryCopy::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    src = dir->path() + "/src";
    QVERIFY(QDir().mkpath(src + "/docs"));
    archive = dir->path() + "/x.qz";
    copy = dir->path() + "/x_tmp.qz";
}

QString TestQzEntryCopy::source(const QString &name, const QByteArray &content)
{
    const QString path = src + "/" + name;
    writeFile(path, content);
    setTime(path, GoldenTime);
    return path;
}

// QVERIFY cannot leave a function that returns a value, so an archive that does not open gives a
// marker entry. It differs from the empty list of an archive without entries.
QStringList TestQzEntryCopy::names(const QString &path)
{
    QStringList list;
    QzArchive *reader = qzOpen(path, 0, 'r', -1, QString());
    if (!reader)
        return {"(unreadable)"};
    for (int i = 0; i < qzEntriesTotal(reader); ++i)
        list << qzReaderEntryName(reader, quint32(i));
    qzClose(reader);
    return list;
}

// Opens without a password and sets it afterwards, per call, as one archive may hold entries under
// different passwords. The old target is removed first, so that a failed extraction cannot pass
// with bytes left by the call before.
QByteArray TestQzEntryCopy::extract(const QString &path, int index, const QString &password)
{
    QzArchive *reader = qzOpen(path, 0, 'r', -1, QString());
    if (!reader)
        return "(unreadable)";
    qzSetPassword(reader, password);
    const QString target = dir->path() + "/out.bin";
    QFile::remove(target);
    const bool ok =
        qzEntryOpenByIndex(reader, index) == 0 && qzEntryExtractToFile(reader, target, nullptr) == 0;
    qzClose(reader);
    return ok ? readFile(target) : QByteArray("(failed)");
}

// Entries written with "abc", then two appended with "wxyz":
//   0 /a (3000)  1 /b (1999)  2 /docs/  3 /docs/c (4000)  4 /d (1500, wxyz)  5 /e (777, wxyz)
static const QList<int> contentSizes = {3000, 1999, 0, 4000, 1500, 777};

// An index names an entry of the old archive; the position in the list becomes its place in the
// copy. An empty name keeps the stored one. In the rename row the entry flagged true is given as
// "papers" and is expected as "papers/".
void TestQzEntryCopy::keptEntriesStayReadable_data()
{
    QTest::addColumn<QVector<QzKeptEntry>>("kept");
    QTest::addColumn<QStringList>("expectedNames");

    QTest::newRow("delete /b") << QVector<QzKeptEntry>{{0, "", false},
                                                       {2, "", false},
                                                       {3, "", false},
                                                       {4, "", false},
                                                       {5, "", false}}
                               << QStringList{"/a", "/docs/", "/docs/c", "/d", "/e"};
    QTest::newRow("delete the folder and its entry")
        << QVector<QzKeptEntry>{{0, "", false}, {1, "", false}, {4, "", false}, {5, "", false}}
        << QStringList{"/a", "/b", "/d", "/e"};
    QTest::newRow("delete an appended entry") << QVector<QzKeptEntry>{{0, "", false},
                                                                      {1, "", false},
                                                                      {2, "", false},
                                                                      {3, "", false},
                                                                      {5, "", false}}
                                              << QStringList{"/a", "/b", "/docs/", "/docs/c", "/e"};
    QTest::newRow("rename the folder")
        << QVector<QzKeptEntry>{{0, "", false},         {1, "", false}, {2, "papers", true},
                                {3, "papers/c", false}, {4, "", false}, {5, "", false}}
        << QStringList{"/a", "/b", "papers/", "papers/c", "/d", "/e"};
}

void TestQzEntryCopy::keptEntriesStayReadable()
{
    QFETCH(QVector<QzKeptEntry>, kept);
    QFETCH(QStringList, expectedNames);

    QList<QByteArray> contents;
    // Seeds differ, so swapped entries would show. Slot 2 belongs to the folder and stays empty;
    // it keeps contents.at(n) in step with entry n.
    for (int i = 0; i < contentSizes.size(); ++i)
        contents << mixedContent(contentSizes.at(i), quint32(i + 1));
    QzArchive *handle = qzOpen(archive, 6, 'w', -1, "abc");
    QVERIFY(handle);
    QVERIFY(qzAddFile(handle, source("a", contents.at(0)), src, QString(), nullptr));
    QVERIFY(qzAddFile(handle, source("b", contents.at(1)), src, QString(), nullptr));
    QVERIFY(qzAddFile(handle, src + "/docs/", src, QString(), nullptr));
    QVERIFY(qzAddFile(handle, source("docs/c", contents.at(3)), src, QString(), nullptr));
    QVERIFY(qzClose(handle));
    handle = qzOpen(archive, 6, 'a', -1, "wxyz");
    QVERIFY(handle);
    QVERIFY(qzAddFile(handle, source("d", contents.at(4)), src, QString(), nullptr));
    QVERIFY(qzAddFile(handle, source("e", contents.at(5)), src, QString(), nullptr));
    QVERIFY(qzClose(handle));

    // Dropping /b moves what follows by a number of bytes that no key length of 3 or 4 divides,
    // so a plain compaction would break every later entry.
    QzArchive *reader = qzOpen(archive, 0, 'r', -1, QString());
    QVERIFY(reader);
    QzStat b;
    QzStat folder;
    QVERIFY(qzReaderFileStat(reader, 1, b));
    QVERIFY(qzReaderFileStat(reader, 2, folder));
    qzClose(reader);
    // The distance between two neighbouring local headers is the full length of /b's record. A
    // shift of 1000, for instance, is a multiple of 4 and would leave the wxyz entries readable by
    // chance, so such a length is rejected here.
    const quint64 shift = folder.localHeaderOffset - b.localHeaderOffset;
    QVERIFY2(shift % 3 != 0 && shift % 4 != 0, qPrintable(QString::number(shift)));

    const QByteArray before = readFile(archive);
    QzCopyOutcome outcome;
    QVERIFY(qzCopyKeptEntries(archive, copy, kept, &outcome));
    QCOMPARE(outcome.failure, QzCopyFailure::None);
    QCOMPARE(readFile(archive), before);
    QCOMPARE(names(copy), expectedNames);
    for (int i = 0; i < kept.size(); ++i) {
        // i counts in the copy, old in the source. With /b deleted, i = 3 stands for old entry 4,
        // which was appended and so needs "wxyz".
        const int old = int(kept.at(i).index);
        if (old == 2)
            continue; // the folder
        const QString password = old >= 4 ? "wxyz" : "abc";
        QVERIFY2(extract(copy, i, password) == contents.at(old), qPrintable(expectedNames.at(i)));
    }
}

void TestQzEntryCopy::deletingEverythingLeavesTheEmptyArchive()
{
    QzArchive *handle = qzOpen(archive, 6, 'w', -1, "abc");
    QVERIFY(handle);
    QVERIFY(qzAddFile(handle, source("a", "a"), src, QString(), nullptr));
    QVERIFY(qzClose(handle));
    QVERIFY(qzCopyKeptEntries(archive, copy, {}));
    QCOMPARE(readFile(copy), goldenEmpty());
}

void TestQzEntryCopy::flagIsTestedAtTheEntrysIndex()
{
    // Entry 1 carries flag 0x0001 (never written by the program) and is left out; entry 2, at
    // list position 1, is kept.
    Entry a = fileEntry("/a", "first", QString(), 0);
    Entry flagged = fileEntry("/b", "second", QString(), 0);
    flagged.flags = 0x0001;
    Entry c = fileEntry("/c", "third", QString(), 0);
    QVERIFY(writeFile(archive, buildArchive(QVector<Entry>{a, flagged, c})));
    // The list is out of order on purpose: a flag looked up by list position would drop /c at
    // position 1 and keep /b at position 2. In ascending order both lookups would agree and the
    // test would prove nothing.
    QVERIFY(qzCopyKeptEntries(archive, copy, {{0, "", false}, {2, "", false}, {1, "", false}}));
    QCOMPARE(names(copy), (QStringList{"/a", "/c"}));
    QCOMPARE(extract(copy, 1, QString()), QByteArray("third"));
}

void TestQzEntryCopy::failedCopyLeavesNothing_data()
{
    QTest::addColumn<bool>("corruptSecond");
    QTest::addColumn<QVector<QzKeptEntry>>("kept");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("entry");
    QTest::newRow("kept entry's local header corrupted")
        << true << QVector<QzKeptEntry>{{0, "", false}, {1, "", false}} << int(QzCopyFailure::Copy) << "/b";
    // Entry 1 comes first and takes the start of the copy, so /a, which began at offset 0 in the
    // source, would have to land above its old place. Both entries are encrypted, and the copy
    // must refuse.
    QTest::newRow("encrypted entry below the position")
        << false << QVector<QzKeptEntry>{{1, "", false}, {0, "", false}} << int(QzCopyFailure::EncryptedBelow)
        << "/a";
}

void TestQzEntryCopy::failedCopyLeavesNothing()
{
    QFETCH(bool, corruptSecond);
    QFETCH(QVector<QzKeptEntry>, kept);
    QFETCH(int, failure);
    QFETCH(QString, entry);
    QzArchive *handle = qzOpen(archive, 6, 'w', -1, "abc");
    QVERIFY(handle);
    QVERIFY(qzAddFile(handle, source("a", mixedContent(2000, 1)), src, QString(), nullptr));
    QVERIFY(qzAddFile(handle, source("b", mixedContent(2000, 2)), src, QString(), nullptr));
    QVERIFY(qzClose(handle));
    if (corruptSecond) {
        QByteArray bytes = readFile(archive);
        QzArchive *reader = qzOpen(archive, 0, 'r', -1, QString());
        QVERIFY(reader);
        QzStat stat;
        QVERIFY(qzReaderFileStat(reader, 1, stat));
        qzClose(reader);
        // The offset comes from the reader while the archive is still sound. Spoiling one byte of
        // /b's local header leaves /a intact, so the failure comes at the second entry of the
        // list.
        bytes[int(stat.localHeaderOffset)] = 'X';
        QVERIFY(writeFile(archive, bytes));
    }
    const QByteArray before = readFile(archive);
    QzCopyOutcome outcome;
    QVERIFY(!qzCopyKeptEntries(archive, copy, kept, &outcome));
    QCOMPARE(int(outcome.failure), failure);
    QCOMPARE(outcome.entryName, entry);
    QVERIFY(!QFileInfo::exists(copy));
    QCOMPARE(readFile(archive), before);
}

void TestQzEntryCopy::missingArchiveIsRefused()
{
    QzCopyOutcome outcome;
    // An empty list is a valid request, as deletingEverythingLeavesTheEmptyArchive shows, so the
    // refusal here can come from the archive alone.
    QVERIFY(!qzCopyKeptEntries(archive, copy, {}, &outcome));
    QCOMPARE(outcome.failure, QzCopyFailure::Open);
    QVERIFY(!QFileInfo::exists(copy));
    // Volumes alone are not the one-file archive an update works on.
    QVERIFY(writeFile(archive + ".001", goldenFolder()));
    QVERIFY(!qzCopyKeptEntries(archive, copy, {}, &outcome));
    QCOMPARE(outcome.failure, QzCopyFailure::Open);
    QVERIFY(!QFileInfo::exists(copy));
}

QTEST_GUILESS_MAIN(TestQzEntryCopy)
#include "tst_qzentrycopy.moc"
