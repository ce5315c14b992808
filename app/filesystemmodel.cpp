/*
 * Serves a panel's rows from one of two sources: the base file-system model for local folders, or
 * an own flat list for a server root. isUncMode() picks the source for top-level questions and
 * isUncRow() for a given row, and both are asked before the base model is. The list is filled by
 * listUncEntries() and swapped in by replaceUncEntries(), which a timer repeats while the server
 * is shown. Edits and drops end in signals, so a true result there means that a request was
 * accepted, not that a file has changed.
 */
#include "filesystemmodel.h"

#include "clock.h"
#include "knownfolders.h"
#include "mimedata.h"
#include "networkpaths.h"
#include "panelheader.h"
#include "pathutils.h"
#include "settings.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

// The internal pointer of every row of a server root: no node of the base model has this address.
char uncRowMarker;

constexpr qint64 dragExtractWindowMs = 500;
constexpr int uncRefreshIntervalMs = 500;
// These follow the column order of QFileSystemModel, where 2 is the type; server rows leave that
// column blank.
constexpr int columnName = 0;
constexpr int columnSize = 1;
constexpr int columnModified = 3;

QVariant leftAligned()
{
    return int(Qt::AlignLeft | Qt::AlignVCenter);
}

// Compares pair by pair, so the same entries in another order count as different. That lets a new
// sort order reach the views through replaceUncEntries().
bool sameEntries(const QFileInfoList &a, const QFileInfoList &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const QFileInfo &x, const QFileInfo &y) {
        return x.filePath() == y.filePath() && x.isDir() == y.isDir() && x.size() == y.size() &&
               x.lastModified() == y.lastModified();
    });
}

} // namespace

FileSystemModel::FileSystemModel(QObject *parent)
    : QFileSystemModel(parent), networkRootTest([](const QString &path) { return isUncPath(path); })
{
    // Dangling links, FIFOs and sockets are "system" entries here: a panel shows them too, so that the
    // commands can act on them.
    setFilter(filter() | QDir::System);
    applyHiddenItemsSetting();
}

void FileSystemModel::applyHiddenItemsSetting()
{
    QDir::Filters filters = filter();
    applyHiddenItemsFilter(filters, readBoolSetting(QStringLiteral("ListHiddenItems")));
    setFilter(filters);
}

void FileSystemModel::setDragExtractTimes(std::function<qint64()> lastExtract,
                                          std::function<qint64()> lastFailedExtract)
{
    lastExtractTime = std::move(lastExtract);
    lastFailedExtractTime = std::move(lastFailedExtract);
}

void FileSystemModel::setNetworkRootTest(std::function<bool(const QString &)> test)
{
    networkRootTest = std::move(test);
}

bool FileSystemModel::isNetworkRoot(const QString &path) const
{
    // Calling an empty std::function would throw; without a test no path is a server root.
    return networkRootTest && networkRootTest(path);
}

bool FileSystemModel::isUncMode() const
{
    // The mode is worked out on each call and not stored. uncEntries may still hold a former
    // server's list while a local folder is shown, and the root test keeps that list out of use.
    return !uncEntries.isEmpty() && isNetworkRoot(rootFolder);
}

bool FileSystemModel::isUncRow(const QModelIndex &index) const
{
    // Only the marker's address matters, its value is never read. The model is compared first
    // because another model's internal pointer means nothing here.
    return index.isValid() && index.model() == this && index.internalPointer() == &uncRowMarker;
}

QModelIndex FileSystemModel::setRootFolder(const QString &path)
{
    if (isNetworkRoot(path)) {
        const QString previous = rootFolder;
        // listUncEntries() reads rootFolder, so the new path is lent to it for this call. The old
        // path must be back before replaceUncEntries(), which derives from it whether server rows
        // are on show now.
        rootFolder = path;
        const QFileInfoList entries = listUncEntries();
        rootFolder = previous;
        replaceUncEntries(path, entries);
        if (!uncRefreshTimer) {
            uncRefreshTimer = new QTimer(this);
            connect(uncRefreshTimer, &QTimer::timeout, this, &FileSystemModel::checkIfDirectoryWasUpdated);
        }
        // A server root that lists nothing does not turn the mode on, so it is not polled.
        if (isUncMode())
            uncRefreshTimer->start(uncRefreshIntervalMs);
        else
            uncRefreshTimer->stop();
        return QModelIndex();
    }
    if (isUncMode()) {
        // Leaving the server's own rows: everything that pointed at them goes.
        beginResetModel();
        // Changing the root is enough to end the mode; the old entries stay in the list but no
        // longer answer for any row.
        rootFolder = path;
        endResetModel();
    } else {
        rootFolder = path;
    }
    if (uncRefreshTimer)
        uncRefreshTimer->stop();
    // Decided before the base model gets its new root, so that data() already has the right answer
    // when views react to the change.
    localizedRoot = hasLocalizedFolderName(QDir::cleanPath(path));
    return setRootPath(path);
}

QString FileSystemModel::currentRootPath() const
{
    return isUncMode() ? rootFolder : rootPath();
}

QFileInfo FileSystemModel::itemFileInfo(const QModelIndex &index) const
{
    // value() gives an empty QFileInfo when an old index points past the end of a list that has
    // become shorter.
    if (isUncRow(index))
        return uncEntries.value(index.row());
    // The base model would take another model's pointer for one of its nodes.
    if (index.isValid() && index.model() != this)
        return QFileInfo();
    return fileInfo(index);
}

QString FileSystemModel::itemFilePath(const QModelIndex &index) const
{
    if (isUncRow(index))
        return uncEntries.value(index.row()).filePath();
    return itemFileInfo(index).filePath();
}

QFileInfoList FileSystemModel::listUncEntries() const
{
    QDir::SortFlags order;
    switch (uncSortColumn) {
    case columnName:
        order = QDir::DirsFirst | QDir::Name;
        break;
    case columnSize:
        order = QDir::DirsFirst | QDir::Size;
        break;
    case columnModified:
        order = QDir::DirsFirst | QDir::Time;
        break;
    default:
        order = QDir::Name;
        break;
    }
    QFileInfoList entries =
        QDir(rootFolder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, order);
    // The whole list is turned round, folders included: d (a folder), a, b by name becomes b, a,
    // d.
    if (uncSortOrder == Qt::DescendingOrder)
        std::reverse(entries.begin(), entries.end());
    return entries;
}

void FileSystemModel::replaceUncEntries(const QString &root, const QFileInfoList &entries)
{
    // Both answers are needed before any member changes, as isUncMode() depends on the two members
    // assigned below.
    const bool wasUnc = isUncMode();
    const bool willBeUnc = !entries.isEmpty() && isNetworkRoot(root);
    // Server rows are shown neither before nor after, so the views have nothing to reset.
    if (!wasUnc && !willBeUnc) {
        rootFolder = root;
        uncEntries = entries;
        return;
    }
    // The timer usually brings the same listing again. A reset each time would drop the selection
    // and any open editor twice a second.
    if (wasUnc && willBeUnc && root == rootFolder && sameEntries(uncEntries, entries))
        return;
    // The row count changes, so a layout change would leave views and proxies on rows that are gone.
    beginResetModel();
    rootFolder = root;
    uncEntries = entries;
    endResetModel();
}

void FileSystemModel::refreshUncListing()
{
    replaceUncEntries(rootFolder, listUncEntries());
}

void FileSystemModel::checkIfDirectoryWasUpdated()
{
    // Does nothing for a local folder, which the base model watches by itself.
    if (isUncMode())
        refreshUncListing();
}

QModelIndex FileSystemModel::index(int row, int column, const QModelIndex &parent) const
{
    // Server rows are a flat list: none of them has children.
    if (isUncRow(parent))
        return QModelIndex();
    if (!parent.isValid() && isUncMode()) {
        if (row < 0 || column < 0 || row >= uncEntries.size() || column >= columnCount())
            return QModelIndex();
        // All server rows carry the same pointer, so the row number alone finds the entry. Such an
        // index is good only until the next reset.
        return createIndex(row, column, &uncRowMarker);
    }
    return QFileSystemModel::index(row, column, parent);
}

QModelIndex FileSystemModel::parent(const QModelIndex &child) const
{
    if (isUncRow(child))
        return QModelIndex();
    return QFileSystemModel::parent(child);
}

bool FileSystemModel::hasChildren(const QModelIndex &parent) const
{
    if (isUncRow(parent))
        return false;
    // No need to look at the list: the mode requires at least one entry.
    if (!parent.isValid() && isUncMode())
        return true;
    return QFileSystemModel::hasChildren(parent);
}

bool FileSystemModel::canFetchMore(const QModelIndex &parent) const
{
    // The server list is complete as soon as it is set. For an invalid parent the base model would
    // answer about its own top level instead.
    if (isUncRow(parent) || (!parent.isValid() && isUncMode()))
        return false;
    return QFileSystemModel::canFetchMore(parent);
}

void FileSystemModel::fetchMore(const QModelIndex &parent)
{
    if (isUncRow(parent) || (!parent.isValid() && isUncMode()))
        return;
    QFileSystemModel::fetchMore(parent);
}

int FileSystemModel::rowCount(const QModelIndex &parent) const
{
    if (isUncRow(parent))
        return 0;
    if (!parent.isValid() && isUncMode())
        return uncEntries.size();
    return QFileSystemModel::rowCount(parent);
}

QVariant FileSystemModel::uncData(const QModelIndex &index, int role) const
{
    // at() requires a valid row, and an index kept from a longer list may lie past the end.
    if (index.row() >= uncEntries.size())
        return QVariant();
    const QFileInfo &entry = uncEntries.at(index.row());
    switch (index.column()) {
    case columnName:
        if (role == Qt::DecorationRole)
            return uncIcons.icon(entry);
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return entry.fileName();
        break;
    case columnSize:
        if (role == Qt::DisplayRole)
            return entry.isDir() ? QString() : formattedSize(entry.size());
        break;
    case columnModified:
        if (role == Qt::DisplayRole)
            return QLocale().toString(entry.lastModified(), QLocale::ShortFormat);
        break;
    default:
        break;
    }
    return QVariant();
}

QVariant FileSystemModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    // Answered before the two kinds of row part, so both are left aligned in every column.
    if (role == Qt::TextAlignmentRole)
        return leftAligned();
    // Must come before fileInfo(), isDir() and size(), which would treat the marker as a node of
    // the base model.
    if (isUncRow(index))
        return uncData(index, role);

    // Only what the base model has cached is read here: a panel asks for every row it paints.
    switch (index.column()) {
    case columnName:
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            const QFileInfo info = fileInfo(index);
            if (info.isSymLink())
                return info.fileName();
            // Only the display role is translated. The edit role goes on to the base model, so an
            // editor starts with the real name.
            if (role == Qt::DisplayRole && localizedRoot) {
                const QString shown = localizedFolderName(filePath(index));
                if (!shown.isEmpty())
                    return shown;
            }
        }
        break;
    case columnSize:
        if (role == Qt::DisplayRole)
            return isDir(index) ? QString() : formattedSize(size(index));
        return QVariant();
    default:
        break;
    }
    return QFileSystemModel::data(index, role);
}

bool FileSystemModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid())
        return false;
    if (index.column() != columnName || role != Qt::EditRole) {
        // The view clears a row's data after a move drag, display role first: the base refuses it and
        // the clearing never reaches the edit role, so nothing is renamed.
        return isUncRow(index) ? false : QFileSystemModel::setData(index, value, role);
    }
    QString oldPath =
        isUncRow(index) ? uncEntries.value(index.row()).absoluteFilePath() : itemFileInfo(index).filePath();
    // A known folder shown under its translated name keeps its real name.
    if (!localizedFolderName(oldPath).isEmpty())
        return true;
    // The typed text is joined as it is: "x/y" gives a path in another folder, which
    // isRenameRefused() answers with a refusal.
    QString newPath = QFileInfo(oldPath).dir().path() + QLatin1Char('/') + value.toString();
    normalizePath(oldPath);
    normalizePath(newPath);
    emit renameItem(oldPath, newPath);
    return true;
}

QVariant FileSystemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (const auto answer =
            panelHeaderData(section, orientation, role, tr("Name"), tr("Size"), tr("Date modified")))
        return *answer;
    // Goes past QFileSystemModel on purpose of the result: its own header answers never appear,
    // only the generic ones.
    return QAbstractItemModel::headerData(section, orientation, role);
}

QMimeData *FileSystemModel::mimeData(const QModelIndexList &indexes) const
{
    if (!isUncMode())
        return QFileSystemModel::mimeData(indexes);
    QList<QUrl> urls;
    for (const QModelIndex &index : indexes) {
        // A selected row arrives once for each of its columns; taking the name column alone gives
        // one URL per row.
        if (index.column() == columnName && isUncRow(index))
            urls.append(QUrl::fromLocalFile(uncEntries.value(index.row()).filePath()));
    }
    auto *data = new MimeData;
    data->setUrls(urls);
    return data;
}

bool FileSystemModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int, int,
                                   const QModelIndex &parent)
{
    // A drop needs an index to land on; an invalid parent names no folder.
    if (!parent.isValid() || isReadOnly())
        return false;
    // A server row is never the destination itself: the drop goes to the server root.
    const QString destination = isUncMode() || isUncRow(parent) ? rootFolder : filePath(parent);

    const QList<QUrl> urls = data->urls();
    // Dropping /d/a.txt on /d would leave it where it is. The first URL decides for the whole
    // drag.
    if (!urls.isEmpty() && QFileInfo(urls.first().toLocalFile()).path() == destination) {
        emit transferError(urls.first().toLocalFile());
        return false;
    }
    // A drag out of an archive whose extraction has just failed drops nothing.
    const qint64 now = clockMs();
    // A failure at 10000 ms blocks a drop at 10300 but not one at 10500. Without a provider the 0
    // lies so far back that nothing is blocked.
    if (now - (lastFailedExtractTime ? lastFailedExtractTime() : 0) < dragExtractWindowMs)
        return false;

    // A web link from a browser has no local file; "" would reach the commands as a source.
    QStringList files;
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    // True only when URLs came and none was a file; a mixed drag goes on with its local files.
    const bool nothingLocal = !urls.isEmpty() && files.isEmpty();
    switch (action) {
    case Qt::CopyAction:
        if (nothingLocal)
            return false;
        // Items dragged out of an archive were just extracted into a folder of their own: they move.
        if (now - (lastExtractTime ? lastExtractTime() : 0) < dragExtractWindowMs)
            emit moveFiles(files, destination);
        else
            emit copyFiles(files, destination);
        return true;
    case Qt::MoveAction:
        if (nothingLocal)
            return false;
        emit moveFiles(files, destination);
        return true;
    case Qt::LinkAction:
        return true;
    default:
        return false;
    }
}

Qt::ItemFlags FileSystemModel::flags(const QModelIndex &index) const
{
    // Server rows can be dragged away, but they take no drops and open no editor.
    if (isUncRow(index))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    Qt::ItemFlags result = QFileSystemModel::flags(index);
    // The top level of the base model holds the file-system roots, which cannot be renamed.
    if (index.isValid() && !QFileSystemModel::parent(index).isValid())
        result &= ~Qt::ItemIsEditable;
    return result;
}

void FileSystemModel::sort(int column, Qt::SortOrder order)
{
    if (isUncMode()) {
        // Column and order are stored first because listUncEntries() reads them, and later timer
        // refreshes then keep the same order.
        uncSortColumn = column;
        uncSortOrder = order;
        refreshUncListing();
        return;
    }
    QFileSystemModel::sort(column, order);
}
