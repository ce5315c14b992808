/*
 * Checks how buildArchiveRows turns a flat listing of entry paths into the rows of one folder, and
 * how archiveRowLess sorts such rows by column. Cases are written as short strings: listingOf
 * expands them into entries, and describe turns the built rows back into strings that also tell
 * which entry each row carries. Each _data function fills a table, and Qt Test runs the function
 * of the same name once per table row. Numeric ordering of names depends on the default locale,
 * which initTestCase sets before the first test.
 */
#include "archiverows.h"

#include <QtTest>

// The rows of one folder of a listing, and their order, without any archive file: the listing is
// written here as the codec library or the "qz" reader would give it.
namespace {

// "path" a file of 1 byte; "path/" a folder entry; "path!" a hidden file; sizes and times by position.
QList<ArchiveItemInfo> listingOf(const QStringList &entries)
{
    QList<ArchiveItemInfo> listing;
    int index = 0;
    // Taken by value, because the marker at the end is chopped off the copy.
    for (QString entry : entries) {
        ArchiveItemInfo item;
        // Gives 7, 17, 27 and so on, never the position itself, so a row that carries a position
        // instead of the entry's index is noticed.
        item.index = index * 10 + 7;
        if (entry.endsWith(QLatin1Char('/'))) {
            item.isDir = true;
            entry.chop(1);
        } else if (entry.endsWith(QLatin1Char('!'))) {
            item.hidden = true;
            entry.chop(1);
        }
        item.path = entry;
        item.size = quint64(index + 1) * 3;
        // Only the first 31 entries get a valid date in January; a longer listing has invalid
        // times from there on.
        item.modified = QDateTime(QDate(2024, 1, 1 + index), QTime(12, 0), Qt::UTC);
        listing.append(item);
        ++index;
    }
    return listing;
}

// A row as "name", "name/" for a folder, with "<-n" when it carries entry n of the listing (its
// size, time and index), for every row.
QStringList describe(const ArchiveRows &built, const QList<ArchiveItemInfo> &listing)
{
    QStringList rows;
    for (const ArchiveItemInfo &row : built.rows) {
        // Stays -1, shown as "<--1", when index, size and time do not all come from one and the
        // same entry. A row with the right index but no size therefore fails the comparison.
        int carried = -1;
        for (int i = 0; i < listing.size(); ++i) {
            if (listing.at(i).index == row.index && listing.at(i).size == row.size &&
                listing.at(i).modified == row.modified)
                carried = i;
        }
        rows << row.path + (row.isDir ? QStringLiteral("/") : QString()) +
                    QStringLiteral("<-%1").arg(carried);
    }
    return rows;
}

} // namespace

class ArchiveRowsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rows_data();
    void rows();
    void fullPathsAndEntryPaths();
    void pausesEveryTenThousand();
    void order_data();
    void order();
};

void ArchiveRowsTest::initTestCase()
{
    // As start-up sets it: the C locale has no numeric collation.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void ArchiveRowsTest::rows_data()
{
    QTest::addColumn<QStringList>("listing");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("rows");

    const QStringList nested{"docs/a.txt", "docs/sub/b.txt"};
    // No entry stands for docs itself, so its row carries the first entry found below it, number
    // 0.
    QTest::newRow("folder known by its contents") << nested << "" << QStringList{"docs/<-0"};
    QTest::newRow("inside it") << nested << "docs" << QStringList{"a.txt<-0", "sub/<-1"};
    // The two spellings give two rows at the root, yet opening either one shows the contents of
    // both, since the folder is matched without regard to case.
    const QStringList cases{"Docs/x", "docs/y"};
    QTest::newRow("names differing in case") << cases << "" << QStringList{"Docs/<-0", "docs/<-1"};
    QTest::newRow("inside Docs") << cases << "Docs" << QStringList{"x<-0", "y<-1"};
    QTest::newRow("inside docs") << cases << "docs" << QStringList{"x<-0", "y<-1"};
    QTest::newRow("hidden entry") << QStringList{"a.txt", ".h!"} << "" << QStringList{"a.txt<-0"};
    QTest::newRow("entry without a name") << QStringList{"a.txt", ""} << "" << QStringList{"a.txt<-0"};
    const QStringList folders{"a/", "a/b/"};
    QTest::newRow("folder entries only") << folders << "" << QStringList{"a/<-0"};
    QTest::newRow("inside a") << folders << "a" << QStringList{"b/<-1"};
    // The part "." is kept as an ordinary folder name, not resolved away.
    const QStringList dot{"./", "./a.txt"};
    QTest::newRow("tar of .") << dot << "" << QStringList{"./<-0"};
    QTest::newRow("inside .") << dot << "." << QStringList{"a.txt<-1"};
    // One row only: the entry that first made the folder known stays, even when the folder's own
    // entry follows.
    QTest::newRow("folder entry after its file")
        << QStringList{"docs/a.txt", "docs/"} << "" << QStringList{"docs/<-0"};
    // The match must end at a slash: "docsx/a" begins with "docs" but is not inside it.
    QTest::newRow("a folder whose name starts alike")
        << QStringList{"docsx/a", "docs/b"} << "docs" << QStringList{"b<-1"};
    QTest::newRow("the folder's own entry")
        << QStringList{"docs/", "docs/a"} << "docs" << QStringList{"a<-1"};
    // The hidden entry 0 is passed over before it can make the folder known, so docs carries entry
    // 1.
    QTest::newRow("hidden entry below a folder")
        << QStringList{"docs/.h!", "docs/a"} << "" << QStringList{"docs/<-1"};
    QTest::newRow("leading slash") << QStringList{"/abs.txt"} << "" << QStringList{"abs.txt<-0"};
    QTest::newRow("parent parts") << QStringList{"../../evil.txt"} << "" << QStringList{"../<-0"};
    QTest::newRow("inside ..") << QStringList{"../../evil.txt"} << ".." << QStringList{"../<-0"};
    // After "a/" the next part is empty and gives no row, whereas a single leading slash is
    // skipped and the name after it is used.
    QTest::newRow("doubled slash") << QStringList{"a//b"} << "a" << QStringList{};
    QTest::newRow("empty listing") << QStringList{} << "" << QStringList{};
}

void ArchiveRowsTest::rows()
{
    QFETCH(QStringList, listing);
    QFETCH(QString, folder);
    QFETCH(QStringList, rows);
    const QList<ArchiveItemInfo> entries = listingOf(listing);
    const ArchiveRows built = buildArchiveRows(entries, folder);
    QCOMPARE(describe(built, entries), rows);
    // The paths run parallel to the rows, and the map has one key per row, so no two rows may
    // share a name.
    QCOMPARE(built.entryPaths.size(), built.rows.size());
    QCOMPARE(built.entryIndexByName.size(), built.rows.size());
    // A row's path is just its name within the folder. The fallback -1 cannot pass for a real
    // index, as those start at 7.
    for (const ArchiveItemInfo &row : built.rows)
        QCOMPARE(built.entryIndexByName.value(row.path, -1), row.index);
}

void ArchiveRowsTest::fullPathsAndEntryPaths()
{
    // The folder is asked for as "Docs" while the archive says "docs", and the colons check that
    // only a slash parts names.
    const QList<ArchiveItemInfo> entries = listingOf({"docs/y", "docs/sub/b.txt", "x:y/c:d.txt"});
    const ArchiveRows inDocs = buildArchiveRows(entries, QStringLiteral("Docs"));
    QCOMPARE(inDocs.rows.size(), 2);
    // The row keeps the folder as it was entered; the entry's path keeps the archive's own case.
    QCOMPARE(inDocs.rows.at(0).fullPath, QStringLiteral("Docs/y"));
    QCOMPARE(inDocs.entryPaths.at(0), QStringLiteral("docs/y"));
    QCOMPARE(inDocs.rows.at(1).fullPath, QStringLiteral("Docs/sub"));
    QCOMPARE(inDocs.entryPaths.at(1), QStringLiteral("docs/sub"));
    const ArchiveRows atRoot = buildArchiveRows(entries, QString());
    QCOMPARE(atRoot.rows.at(1).fullPath, QStringLiteral("x:y"));
    QCOMPARE(atRoot.entryPaths.at(1), QStringLiteral("x:y"));
}

void ArchiveRowsTest::pausesEveryTenThousand()
{
    QStringList names;
    for (int i = 0; i < 25000; ++i)
        names << QStringLiteral("f%1").arg(i);
    const QList<ArchiveItemInfo> entries = listingOf(names);
    int pauses = 0;
    const ArchiveRows built = buildArchiveRows(entries, QString(), [&pauses] { ++pauses; });
    QCOMPARE(built.rows.size(), 25000);
    // Before the entries 0, 10,000 and 20,000.
    QCOMPARE(pauses, 3);
}

void ArchiveRowsTest::order_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QStringList>("expected");

    // Names compare without regard to case and by the value of their digits, so 2 comes before 10;
    // folders mix with files.
    QTest::newRow("names ascending") << 0 << false
                                     << QStringList{"Alpha", "beta", "File1", "file2", "file10"};
    QTest::newRow("names descending")
        << 0 << true << QStringList{"file10", "file2", "File1", "beta", "Alpha"};
    QTest::newRow("sizes ascending") << 1 << false
                                     << QStringList{"beta", "Alpha", "file2", "file10", "File1"};
    QTest::newRow("sizes descending")
        << 1 << true << QStringList{"File1", "file10", "file2", "beta", "Alpha"};
    QTest::newRow("times ascending") << 3 << false
                                     << QStringList{"Alpha", "file10", "beta", "file2", "File1"};
    QTest::newRow("times descending")
        << 3 << true << QStringList{"File1", "file2", "beta", "file10", "Alpha"};
}

// Rows File1 (5 GiB), file2 (3 B), file10 (2 GiB + 1) and the folders beta and Alpha; times give the
// order Alpha (none), file10, beta, file2, File1. Folders have no size: they sort as 0.
void ArchiveRowsTest::order()
{
    QFETCH(int, column);
    QFETCH(bool, descending);
    QFETCH(QStringList, expected);

    struct Spec
    {
        const char *name;
        bool isDir;
        quint64 size;
        int day;
    };
    // Both large sizes need 64 bits: cut to 32, 5 GiB would become 1 GiB and fall below file10,
    // and 2 GiB + 1 would turn negative as a signed number.
    const Spec specs[] = {
        {"File1", false, 5ull << 30, 5},
        {"file2", false, 3, 4},
        {"file10", false, (2ull << 30) + 1, 2},
        {"beta", true, 0, 3},
        {"Alpha", true, 0, 0},
    };
    QList<ArchiveItemInfo> rows;
    for (const Spec &spec : specs) {
        ArchiveItemInfo row;
        row.path = QLatin1String(spec.name);
        row.isDir = spec.isDir;
        row.size = spec.size;
        // Day 0 leaves the time invalid, as for Alpha, which then sorts before every real time.
        if (spec.day > 0)
            row.modified = QDateTime(QDate(2024, 3, spec.day), QTime(8, 0), Qt::UTC);
        rows.append(row);
    }
    const QCollator collator = archiveRowCollator();
    // Positions are sorted instead of the rows, which stay where they are for the checks at the
    // end.
    QList<int> order{0, 1, 2, 3, 4};
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const QCollatorSortKey keyA = collator.sortKey(rows.at(a).path);
        const QCollatorSortKey keyB = collator.sortKey(rows.at(b).path);
        // Descending swaps the arguments rather than negating the result: a negated "less" would
        // be true for equal rows, which std::sort does not allow.
        return descending ? archiveRowLess(rows.at(b), keyB, rows.at(a), keyA, column)
                          : archiveRowLess(rows.at(a), keyA, rows.at(b), keyB, column);
    });
    QStringList names;
    for (int i : order)
        names << rows.at(i).path;
    // The two folders have the same size, 0: only where the pair stands is fixed.
    if (column == 1) {
        // Ascending, the folders take places 0 and 1 and the files 2 to 4; descending, the files
        // take 0 to 2 and the folders 3 and 4. The pair is compared as a set.
        const int pair = descending ? 3 : 0;
        const int files = descending ? 0 : 2;
        QCOMPARE(names.mid(files, 3), expected.mid(files, 3));
        QCOMPARE(QSet<QString>(names.begin() + pair, names.begin() + pair + 2),
                 (QSet<QString>{"Alpha", "beta"}));
    } else {
        QCOMPARE(names, expected);
    }

    // A row is never less than itself, in any column.
    const QCollatorSortKey key = collator.sortKey(rows.at(0).path);
    for (int c : {0, 1, 2, 3})
        QVERIFY(!archiveRowLess(rows.at(0), key, rows.at(0), key, c));
    // Column 2 has no key.
    QVERIFY(!archiveRowLess(rows.at(1), key, rows.at(2), key, 2));
}

// The class with Q_OBJECT is declared in this source file, so the moc output has to be included
// after it.
QTEST_MAIN(ArchiveRowsTest)
#include "tst_archiverows.moc"
