/*
 * Pins down the defaults, copying and helper functions of the records that describe archive jobs.
 * The fieldsOf() overloads flatten a record into an ordered list of name and value pairs, and
 * compareFields() then matches two such lists position by position, so one routine serves all the
 * record types. The full...() builders supply records whose fields differ from their defaults,
 * which lets the copy tests notice a dropped field. ExtractParams takes one default from a stored
 * setting while it is being built, so tests that depend on that default write the setting first.
 */
#include "archiveiteminfo.h"
#include "compressparams.h"
#include "cprogressinfo.h"
#include "extractparams.h"
#include "settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QVariant>
#include <QtTest>

#include <utility>
#include <vector>

using Fields = std::vector<std::pair<QString, QVariant>>;

// Lets Qt Test carry a Fields value in a data column. The alias is also needed because the comma
// inside the pair type would split the macro's argument.
Q_DECLARE_METATYPE(Fields)

namespace {

// Turns the numbers into a QVariantList, which QVariant can compare element by element and which
// the expected tables can write as an empty QVariantList().
QVariant intList(const QList<int> &list)
{
    QVariantList result;
    for (int value : list)
        result << value;
    return result;
}

// The order here must match the table in defaults_data(), since lists are compared by position. A
// new field has to be added here, in that table and in fullCompressParams(); if it is left out
// here, neither the default nor the copy test sees it.
Fields fieldsOf(const CompressParams &r)
{
    return {{"archivePath", r.archivePath},
            {"baseFolder", r.baseFolder},
            {"sources", r.sources},
            {"files", r.files},
            {"formatIndex", r.formatIndex},
            {"level", r.level},
            {"methodIndex", r.methodIndex},
            {"updateMode", r.updateMode},
            {"largePages", r.largePages},
            {"password", r.password},
            {"volumeSize", r.volumeSize},
            {"threadCount", r.threadCount},
            {"deleteIndexes", intList(r.deleteIndexes)},
            {"renameIndex", r.renameIndex},
            {"newName", r.newName},
            {"archiveFolder", r.archiveFolder},
            {"stripPrefix", r.stripPrefix},
            {"addIntoFolder", r.addIntoFolder},
            {"unusedFlag", r.unusedFlag},
            {"unusedText", r.unusedText}};
}

// Same contract as for CompressParams: order and names follow the expected table. The
// eliminateRootDuplication value reflects the stored setting at the time the record was built,
// unless it was assigned later.
Fields fieldsOf(const ExtractParams &r)
{
    return {{"archivePath", r.archivePath},  {"destination", r.destination},
            {"subfolder", r.subfolder},      {"itemIndexes", intList(r.itemIndexes)},
            {"pathMode", r.pathMode},        {"overwriteMode", r.overwriteMode},
            {"largePages", r.largePages},    {"password", r.password},
            {"baseFolder", r.baseFolder},    {"eliminateRootDuplication", r.eliminateRootDuplication},
            {"unusedNumber", r.unusedNumber}};
}

Fields fieldsOf(const ArchiveItemInfo &r)
{
    return {{"path", r.path},
            {"fullPath", r.fullPath},
            {"sourcePath", r.sourcePath},
            {"size", r.size},
            {"modified", r.modified},
            {"unusedTime", r.unusedTime},
            {"index", r.index},
            {"isDir", r.isDir},
            {"hidden", r.hidden},
            {"unusedFlag", r.unusedFlag},
            {"newName", r.newName},
            {"unusedNumber", r.unusedNumber},
            {"replace", r.replace}};
}

// Reads the counters, flags and operation out into plain values that a QVariant can hold. The
// start time is reduced to whether it is null, which gives the table a fixed value to compare
// with. The result is a snapshot and does not follow later changes to the record.
Fields fieldsOf(const CProgressInfo &r)
{
    return {{"startTime.isNull", r.startTime.isNull()},
            {"elapsedMs", r.elapsedMs},
            {"completed", quint64(r.completed)},
            {"total", quint64(r.total)},
            {"packedCompleted", quint64(r.packedCompleted)},
            {"expectedSize", quint64(r.expectedSize)},
            {"currentFile", r.currentFile()},
            {"cancel", bool(r.cancel)},
            {"pause", bool(r.pause)},
            {"operation", int(r.operation.load())}};
}

// Each field differs from its default, for instance level 9 against 5 and largePages false against
// true; copies() fails if one does not. The backslashes in archivePath and in the second source
// also serve toNativeSeparatorsIsIdentity().
CompressParams fullCompressParams()
{
    CompressParams r;
    r.archivePath = "/w/a\\b.7z";
    r.baseFolder = "/w";
    r.sources = QStringList{"/w/x", "/w/y\\z"};
    r.files = QStringList{"/w/x/1", "/w/x/2"};
    r.formatIndex = 7;
    r.level = 9;
    r.methodIndex = 4;
    r.updateMode = 3;
    r.largePages = false;
    r.password = "pw";
    // 5 GiB needs more than 32 bits: cut to 32 it would turn into 1 GiB and the copy would no
    // longer match. The ll suffix keeps the multiplication itself from overflowing int.
    r.volumeSize = 5ll * 1024 * 1024 * 1024;
    r.threadCount = 3;
    // Out of numeric order on purpose of the comparison: a copy that sorted the indexes would
    // differ.
    r.deleteIndexes = {3, 1, 4};
    r.renameIndex = 12;
    r.newName = "n.txt";
    r.archiveFolder = "in/side";
    r.stripPrefix = "/w/";
    r.addIntoFolder = true;
    r.unusedFlag = true;
    r.unusedText = "unused";
    return r;
}

// Must be built while the setting behind eliminateRootDuplication has the same value as when
// copies_data() builds its default record, because the flag below is set relative to that default.
ExtractParams fullExtractParams()
{
    ExtractParams r;
    r.archivePath = "/w/a.zip";
    r.destination = "/out";
    r.subfolder = "sub";
    r.itemIndexes = {0, 5};
    r.pathMode = 1;
    r.overwriteMode = 4;
    r.largePages = false;
    r.password = "pw";
    r.baseFolder = "base";
    // The default comes from a stored setting, so a fixed true or false could coincide with it.
    // Negating the freshly built value differs from the default whichever way the setting stands.
    r.eliminateRootDuplication = !r.eliminateRootDuplication;
    r.unusedNumber = 77;
    return r;
}

// Similar fields get distinct values, such as path "a/b" beside fullPath "/a/b" and two different
// dates, so that a copy which swapped two of them would fail as well.
ArchiveItemInfo fullItem()
{
    ArchiveItemInfo r;
    r.path = "a/b";
    r.fullPath = "/a/b";
    r.sourcePath = "/src/b";
    // 6 GiB would shrink to 2 GiB if the size passed through 32 bits.
    r.size = 6ull * 1024 * 1024 * 1024;
    r.modified = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5));
    r.unusedTime = QDateTime(QDate(2021, 6, 7), QTime(8, 9, 10));
    r.index = 42;
    r.isDir = true;
    r.hidden = true;
    r.unusedFlag = true;
    r.newName = "a/c";
    r.unusedNumber = -9;
    r.replace = true;
    return r;
}

// The Qt Test macros return from this helper alone, not from the test that called it, so callers
// make it their last step. The size check comes first and ends the helper on a mismatch, which
// keeps the loop from indexing past the shorter list.
void compareFields(const Fields &actual, const Fields &expected)
{
    QCOMPARE(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        QCOMPARE(actual[i].first, expected[i].first);
        // The message is built by hand to name the field. A value without a string form, such as a
        // QVariantList, appears blank in it.
        QVERIFY2(actual[i].second == expected[i].second,
                 qPrintable(actual[i].first + ": " + actual[i].second.toString() + " is not " +
                            expected[i].second.toString()));
    }
}

} // namespace

class JobRecordsTest : public QObject
{
    Q_OBJECT

private slots:
    void defaults_data();
    void defaults();
    void copies_data();
    void copies();
    void extractReadsSettingWhenBuilt();
    void toNativeSeparatorsIsIdentity();
    void totalSize();
    void basePathForMode_data();
    void basePathForMode();
};

// Records are flattened while the rows are being added, before defaults() runs for the first row.
// Any setting a record reads must therefore be in place at that point, not in the test body.
void JobRecordsTest::defaults_data()
{
    QTest::addColumn<Fields>("actual");
    QTest::addColumn<Fields>("expected");

    QTest::newRow("CompressParams") << fieldsOf(CompressParams())
                                    << Fields{{"archivePath", QString()},
                                              {"baseFolder", QString()},
                                              {"sources", QStringList()},
                                              {"files", QStringList()},
                                              {"formatIndex", 0},
                                              {"level", 5},
                                              {"methodIndex", 1},
                                              {"updateMode", 0},
                                              {"largePages", true},
                                              {"password", QString()},
                                              {"volumeSize", qint64(-1)},
                                              {"threadCount", 0},
                                              {"deleteIndexes", QVariantList()},
                                              {"renameIndex", qint64(-1)},
                                              {"newName", QString()},
                                              {"archiveFolder", QString()},
                                              {"stripPrefix", QString()},
                                              {"addIntoFolder", false},
                                              {"unusedFlag", false},
                                              {"unusedText", QString()}};
    // ExtractParams reads this setting in its constructor. Without the write, the expected false
    // would depend on whatever an earlier test or run had stored.
    writeBoolSetting("RemoveDuplicatesRoot", false);
    QTest::newRow("ExtractParams") << fieldsOf(ExtractParams())
                                   << Fields{{"archivePath", QString()},
                                             {"destination", QString()},
                                             {"subfolder", QString()},
                                             {"itemIndexes", QVariantList()},
                                             {"pathMode", 2},
                                             {"overwriteMode", 0},
                                             {"largePages", true},
                                             {"password", QString()},
                                             {"baseFolder", QString()},
                                             {"eliminateRootDuplication", false},
                                             {"unusedNumber", -1}};
    QTest::newRow("ArchiveItemInfo")
        << fieldsOf(ArchiveItemInfo())
        << Fields{{"path", QString()},   {"fullPath", QString()},   {"sourcePath", QString()},
                  {"size", quint64(0)},  {"modified", QDateTime()}, {"unusedTime", QDateTime()},
                  {"index", 0},          {"isDir", false},          {"hidden", false},
                  {"unusedFlag", false}, {"newName", QString()},    {"unusedNumber", 0},
                  {"replace", false}};
    CProgressInfo progress;
    QTest::newRow("CProgressInfo") << fieldsOf(progress)
                                   << Fields{{"startTime.isNull", true},
                                             {"elapsedMs", 0},
                                             {"completed", quint64(0)},
                                             {"total", quint64(0)},
                                             {"packedCompleted", quint64(0)},
                                             {"expectedSize", quint64(0)},
                                             {"currentFile", QString()},
                                             {"cancel", false},
                                             {"pause", false},
                                             {"operation", 6}};
}

void JobRecordsTest::defaults()
{
    QFETCH(Fields, actual);
    QFETCH(Fields, expected);
    compareFields(actual, expected);
}

// Each row holds three snapshots: the filled record, its copy and a default record. Construction
// and assignment get separate rows because they are separate functions, and one may carry a field
// that the other forgets.
void JobRecordsTest::copies_data()
{
    QTest::addColumn<Fields>("original");
    QTest::addColumn<Fields>("copy");
    QTest::addColumn<Fields>("defaults");

    const CompressParams compress = fullCompressParams();
    // Declared first and assigned afterwards, because an initializer on the declaration would call
    // the copy constructor instead of the assignment operator.
    CompressParams compressAssigned;
    compressAssigned = compress;
    QTest::newRow("CompressParams constructed")
        << fieldsOf(compress) << fieldsOf(CompressParams(compress)) << fieldsOf(CompressParams());
    QTest::newRow("CompressParams assigned")
        << fieldsOf(compress) << fieldsOf(compressAssigned) << fieldsOf(CompressParams());

    const ExtractParams extract = fullExtractParams();
    // Starts with the flag as the setting gives it, the opposite of the flag in extract, so the
    // assignment has to overwrite it to pass.
    ExtractParams extractAssigned;
    extractAssigned = extract;
    QTest::newRow("ExtractParams constructed")
        << fieldsOf(extract) << fieldsOf(ExtractParams(extract)) << fieldsOf(ExtractParams());
    QTest::newRow("ExtractParams assigned")
        << fieldsOf(extract) << fieldsOf(extractAssigned) << fieldsOf(ExtractParams());

    const ArchiveItemInfo item = fullItem();
    ArchiveItemInfo itemAssigned;
    itemAssigned = item;
    QTest::newRow("ArchiveItemInfo constructed")
        << fieldsOf(item) << fieldsOf(ArchiveItemInfo(item)) << fieldsOf(ArchiveItemInfo());
    QTest::newRow("ArchiveItemInfo assigned")
        << fieldsOf(item) << fieldsOf(itemAssigned) << fieldsOf(ArchiveItemInfo());
}

// First proves that the data can reveal a loss, then compares the copy. Without the first part, a
// field left at its default in the builder would pass even if copying ignored it.
void JobRecordsTest::copies()
{
    QFETCH(Fields, original);
    QFETCH(Fields, copy);
    QFETCH(Fields, defaults);
    // Every field was set away from its default, so a field that a copy dropped would show.
    QCOMPARE(original.size(), defaults.size());
    // Matching by index alone is enough here, since both lists come from the same fieldsOf()
    // overload and so share their order.
    for (size_t i = 0; i < original.size(); ++i)
        QVERIFY2(original[i].second != defaults[i].second, qPrintable(original[i].first));
    compareFields(copy, original);
}

// The setting is sampled once, at construction: first keeps false and second keeps true however
// the setting changes afterwards.
void JobRecordsTest::extractReadsSettingWhenBuilt()
{
    writeBoolSetting("RemoveDuplicatesRoot", false);
    const ExtractParams first;
    writeBoolSetting("RemoveDuplicatesRoot", true);
    const ExtractParams second;
    QCOMPARE(first.eliminateRootDuplication, false);
    QCOMPARE(second.eliminateRootDuplication, true);

    // The setting now disagrees with second. A copy constructor that read the setting again would
    // yield false, whereas one that copies the member yields true.
    writeBoolSetting("RemoveDuplicatesRoot", false);
    const ExtractParams copyOfSecond(second);
    QCOMPARE(copyOfSecond.eliminateRootDuplication, true);
    QCOMPARE(first.eliminateRootDuplication, false);
}

// A backslash is an ordinary file name character on Linux, so turning "/w/y\z" into "/w/y/z" would
// name a different file. The whole record is compared, which also covers fields that hold no path.
void JobRecordsTest::toNativeSeparatorsIsIdentity()
{
    CompressParams record = fullCompressParams();
    const Fields before = fieldsOf(record);
    // Guards the test data: without a backslash in the record, an unchanged result would prove
    // nothing.
    QVERIFY(record.sources.at(1).contains('\\'));
    record.toNativeSeparators();
    compareFields(fieldsOf(record), before);
}

// Two files of 3 GiB add up to 6442450944 bytes, past the 4 GiB that 32 bits can count, so the sum
// has to be kept in 64 bits. The folder and the missing path add nothing.
void JobRecordsTest::totalSize()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString big1 = dir.filePath("big1");
    const QString big2 = dir.filePath("big2");
    // truncate extends the files without writing data, so they are sparse and need hardly any disk
    // space where the file system supports that.
    for (const QString &path : {big1, big2})
        QCOMPARE(QProcess::execute("truncate", {"-s", "3G", path}), 0);
    QVERIFY(QDir(dir.path()).mkdir("folder"));

    CompressParams record;
    // The folder and the missing entry stand between the two files, so a sum that stopped at
    // either would come out as 3 GiB.
    record.files = QStringList{big1, dir.filePath("folder"), dir.filePath("missing"), big2};
    QCOMPARE(record.totalSize(), quint64(6442450944ull));
}

// Mode 0 gives the path back unchanged. Mode 1 gives the mount point the path lies on, or an empty
// string when that is the root. Other values, tried here with 2, 7 and -1, give an empty string.
void JobRecordsTest::basePathForMode_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("expected");

    // The rows rely on /etc/hostname lying on the root mount and on /proc being a mount of its
    // own.
    const QString onRoot = QStringLiteral("/etc/hostname");
    const QString onProc = QStringLiteral("/proc/self/status");
    QTest::newRow("relative") << onProc << 0 << onProc;
    QTest::newRow("relative, root volume") << onRoot << 0 << onRoot;
    QTest::newRow("full, own mount") << onProc << 1 << QStringLiteral("/proc");
    QTest::newRow("full, root volume") << onRoot << 1 << QString();
    QTest::newRow("full, the root itself") << QStringLiteral("/") << 1 << QString();
    for (int mode : {2, 7, -1})
        QTest::newRow(qPrintable(QStringLiteral("absolute, mode %1").arg(mode)))
            << onProc << mode << QString();
}

void JobRecordsTest::basePathForMode()
{
    QFETCH(QString, path);
    QFETCH(int, mode);
    QFETCH(QString, expected);
    // The leading :: is required: inside the class the plain name finds the test slot, which takes
    // no arguments, and the call would not compile.
    QCOMPARE(::basePathForMode(path, mode), expected);
}

QTEST_GUILESS_MAIN(JobRecordsTest)
#include "tst_jobrecords.moc"
