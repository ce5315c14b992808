#pragma once

#include "archiveiteminfo.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The rows that one folder of an archive's listing shows in a panel.
struct ArchiveRows
{
    // One record per row: path holds the row's name, fullPath the folder and the name, and size,
    // modified, index and isDir come from the first listed entry at or below the row.
    QList<ArchiveItemInfo> rows;
    // Per row: the path of that entry cut to the row's depth, with the letter case the archive gives
    // (the row "y" shown inside "Docs" stands for "docs/y").
    QStringList entryPaths;
    // Row name to the entry index the row carries.
    QHash<QString, int> entryIndexByName;
};

// The rows of folder (a path inside the archive, "" for its root) in listing order. The folder is
// matched without regard to case, row names with it; hidden entries and entries without a name never
// make a row. pause, when given, runs before every 10,000th entry.
ArchiveRows buildArchiveRows(const QList<ArchiveItemInfo> &listing, const QString &folder,
                             const std::function<void()> &pause = {});

// The collator of the rows' names: the default locale's, in numeric mode ("file2" before "file10").
QCollator archiveRowCollator();

// Row a sorts before row b by a column, ascending: 0 folders first, then the names by their collator
// keys (equal names never); 1 the sizes; 3 the modification times; any other column never. Descending
// order is archiveRowLess(b, a).
bool archiveRowLess(const ArchiveItemInfo &a, const QCollatorSortKey &keyA, const ArchiveItemInfo &b,
                    const QCollatorSortKey &keyB, int column);
