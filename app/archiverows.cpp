/*
 * Reduces an archive's flat list of paths to one row for each distinct name directly below a
 * folder, and supplies the collator and the comparison that put such rows in order. The first
 * entry that yields a name fills the row; later ones with that name are passed over.
 */
#include "archiverows.h"

#include <QLocale>

#include <limits>

namespace {

constexpr int pauseEveryEntries = 10000;
constexpr int columnName = 0;
constexpr int columnSize = 1;
constexpr int columnModified = 3;

qint64 timeKey(const ArchiveItemInfo &row)
{
    // Rows without a valid time share the smallest key: they count as equal and come first in
    // ascending order.
    return row.modified.isValid() ? row.modified.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

} // namespace

ArchiveRows buildArchiveRows(const QList<ArchiveItemInfo> &listing, const QString &folder,
                             const std::function<void()> &pause)
{
    ArchiveRows result;
    const int folderLength = folder.size();
    for (int i = 0; i < listing.size(); ++i) {
        // Index 0 counts too, so 25,000 entries pause three times: before 0, 10,000 and 20,000.
        if (pause && i % pauseEveryEntries == 0)
            pause();
        const ArchiveItemInfo &entry = listing.at(i);
        const QString &path = entry.path;
        // The folder's own entry, and entries of other folders, make no row here.
        if (entry.hidden || path.size() <= folderLength || !path.startsWith(folder, Qt::CaseInsensitive))
            continue;
        // With folder "docs" and path "Docs/y/a.txt", start becomes 5 and the next slash is at 6.
        // The name is "y", fullPath "docs/y" and the entry path "Docs/y".
        int start = folderLength;
        if (folderLength > 0) {
            // "docsx/a" is not inside "docs".
            if (path.at(start) != QLatin1Char('/'))
                continue;
            ++start;
        } else if (path.at(0) == QLatin1Char('/')) {
            ++start;
        }
        // A folder's own entry written as "docs/" ends here.
        if (start >= path.size())
            continue;
        const int slash = path.indexOf(QLatin1Char('/'), start);
        const int end = slash < 0 ? path.size() : slash;
        // A doubled "/" would give a row without a name.
        if (end == start)
            continue;
        const QString name = path.mid(start, end - start);
        if (result.entryIndexByName.contains(name))
            continue;
        ArchiveItemInfo row;
        row.path = name;
        row.fullPath = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
        row.size = entry.size;
        row.modified = entry.modified;
        row.index = entry.index;
        // A further slash proves a folder even when the entry itself is a file deeper down.
        row.isDir = entry.isDir || slash >= 0;
        result.rows.append(row);
        result.entryPaths.append(path.left(end));
        result.entryIndexByName.insert(name, entry.index);
    }
    return result;
}

QCollator archiveRowCollator()
{
    QCollator collator{QLocale()};
    collator.setNumericMode(true);
    return collator;
}

bool archiveRowLess(const ArchiveItemInfo &a, const QCollatorSortKey &keyA, const ArchiveItemInfo &b,
                    const QCollatorSortKey &keyB, int column)
{
    switch (column) {
    case columnName:
        // Descending order swaps the arguments, which puts the folders last.
        if (a.isDir != b.isDir)
            return a.isDir;
        if (a.path == b.path)
            return false;
        return keyA.compare(keyB) < 0;
    case columnSize:
        // Folders are not grouped here; each competes with the size of the entry that made its
        // row.
        return a.size < b.size;
    case columnModified:
        return timeKey(a) < timeKey(b);
    default:
        return false;
    }
}
