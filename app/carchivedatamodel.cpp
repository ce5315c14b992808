#include "carchivedatamodel.h"

#include "archiveflows.h"
#include "archivepaths.h"
#include "archiverows.h"
#include "busystate.h"
#include "clock.h"
#include "filearchive.h"
#include "filenames.h"
#include "mimedata.h"
#include "panelheader.h"
#include "pathutils.h"
#include "safetargetpath.h"
#include "widgetutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>

namespace {

constexpr int columnName = 0;
constexpr int columnSize = 1;
constexpr int columnModified = 3;
constexpr int columnCountOfPanels = 4;
// A drop within this time of another model's drop lands in the same archive; a failed drag extraction
// is not repeated within it.
constexpr qint64 dragWindowMs = 500;
constexpr int indexesBetweenPauses = 1000;
const char *const uriListType = "text/uri-list";
const char *const dateFormat = "dd.MM.yyyy hh:mm";

// The last drop onto any archive panel of the program.
struct DropRecord
{
    QString archivePath;
    QString targetFolder;
    qint64 time = 0;
};

DropRecord &dropRecord()
{
    static DropRecord record;
    return record;
}

QList<CArchiveDataModel *> &liveModels()
{
    static QList<CArchiveDataModel *> models;
    return models;
}

// Within the window, a negative difference (a clock set back) included.
bool within(qint64 now, qint64 then, qint64 window)
{
    return now - then < window;
}

// A real folder, not a link to one, that belongs to this user: only such a folder is emptied or
// removed, so that nothing another user put in its place is touched.
bool isOwnFolder(const QString &path)
{
    struct stat info;
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0 &&
           S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

void emptyFolder(const QString &path)
{
    QDirIterator entries(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo entry = entries.fileInfo();
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

// The parent of a path inside an archive: the text before its last "/", or "".
QString parentInArchive(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

// The same path, or one below it, by whole components.
bool isSameOrBelow(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

void processPendingEvents()
{
    QCoreApplication::processEvents();
}

void beginBusyState()
{
    if (BusyState *state = BusyState::installed(); state && state->exists())
        state->beginBusy();
}

void endBusyState()
{
    if (BusyState *state = BusyState::installed(); state && state->exists())
        state->endBusy();
}

} // namespace

// While one listing, reload or folder change runs, the event loop turns now and then; what asks for
// another one meanwhile waits for its end, so that no listing is deleted while it is read.
class CArchiveDataModel::Operation
{
public:
    explicit Operation(CArchiveDataModel &model) : model(model) { ++model.operationDepth; }
    ~Operation()
    {
        if (--model.operationDepth > 0)
            return;
        while (!model.queuedOperations.isEmpty()) {
            const std::function<void()> next = model.queuedOperations.takeFirst();
            next();
        }
    }
    Operation(const Operation &) = delete;
    Operation &operator=(const Operation &) = delete;

private:
    CArchiveDataModel &model;
};

CArchiveDataModel::CArchiveDataModel(QObject *parent) : QAbstractTableModel(parent)
{
    liveModels().append(this);
}

CArchiveDataModel::~CArchiveDataModel()
{
    liveModels().removeAll(this);
    if (!dragExtracted)
        removeDragTempDir();
}

void CArchiveDataModel::resetDropRecord()
{
    dropRecord() = DropRecord();
}

void CArchiveDataModel::reloadAllModels()
{
    const QList<CArchiveDataModel *> models = liveModels();
    for (CArchiveDataModel *model : models) {
        if (liveModels().contains(model))
            model->reload();
    }
}

bool CArchiveDataModel::runOrQueue(const std::function<void()> &op)
{
    if (operationDepth > 0) {
        queuedOperations.append(op);
        return false;
    }
    Operation running(*this);
    op();
    return true;
}

// Opening and browsing.

bool CArchiveDataModel::openArchive(const QString &path, const QString &innerPath)
{
    if (operationDepth > 0) {
        // Answered true: the window shows the model, which gets its rows once the operation under
        // way has ended.
        queuedOperations.append([this, path, innerPath] { openArchive(path, innerPath); });
        return true;
    }
    Operation running(*this);
    return openListing(path, innerPath);
}

bool CArchiveDataModel::openListing(const QString &path, const QString &innerPath)
{
    archiveListing = std::make_unique<FileArchive>(nullptr);
    const bool opened = archiveListing->openArchive(path);
    QString folder;
    QString name;
    splitInnerPath(innerPath, folder, name);
    archivePath = path;
    canModify = canAddToArchive();
    showFolder(folder);
    processPendingEvents();
    // Only a name of the folder now shown is opened: the row it names exists.
    if (!name.isEmpty() && containsName(name))
        emit openItemRequested(name);
    return opened;
}

void CArchiveDataModel::splitInnerPath(const QString &innerPath, QString &folder, QString &name) const
{
    folder.clear();
    name.clear();
    if (innerPath.isEmpty() || !archiveListing)
        return;
    archiveListing->splitItemPath(innerPath, folder, name);
    if (!folder.isEmpty() || !name.isEmpty())
        return;
    const QList<ArchiveItemInfo> &items = archiveListing->itemList();
    for (const ArchiveItemInfo &item : items) {
        if (item.path.compare(innerPath, Qt::CaseInsensitive) == 0) {
            // A file at the root: no folder part to split off.
            if (!item.isDir)
                name = innerPath;
            return;
        }
    }
    // A folder that the archive lists only through its contents.
    const QString below = innerPath + QLatin1Char('/');
    for (const ArchiveItemInfo &item : items) {
        if (item.path.startsWith(below, Qt::CaseInsensitive)) {
            folder = innerPath;
            return;
        }
    }
}

void CArchiveDataModel::reload()
{
    if (archivePath.isEmpty())
        return;
    runOrQueue([this] {
        const QString folder = currentFolderPath;
        archiveListing = std::make_unique<FileArchive>(nullptr);
        archiveListing->openArchive(archivePath);
        canModify = canAddToArchive();
        showFolder(folder);
    });
}

void CArchiveDataModel::enterFolder(const QModelIndex &index)
{
    if (const ArchiveItemInfo *row = rowAt(index))
        setCurrentFolder(row->fullPath);
}

void CArchiveDataModel::cdUp()
{
    static const QRegularExpression separator(QStringLiteral("(/)"));
    const QStringList parts = currentFolderPath.split(separator);
    setCurrentFolder(parts.size() >= 2 ? parts.mid(0, parts.size() - 1).join(QLatin1Char('/')) : QString());
}

void CArchiveDataModel::setCurrentFolder(const QString &folder)
{
    runOrQueue([this, folder] { showFolder(folder); });
}

void CArchiveDataModel::showFolder(const QString &folder)
{
    if (!folder.isEmpty() && folder != QLatin1String(".")) {
        for (const ArchiveItemInfo &row : qAsConst(rows)) {
            if (!row.isDir && (row.path == folder || row.fullPath == folder))
                return;
        }
    }
    beginBusyState();
    // A copy: the listing may be replaced while the events of the build are served.
    const QList<ArchiveItemInfo> listing =
        archiveListing ? archiveListing->itemList() : QList<ArchiveItemInfo>();
    ArchiveRows built = buildArchiveRows(listing, folder, processPendingEvents);
    const QCollator collator = archiveRowCollator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(built.rows.size()));
    for (const ArchiveItemInfo &row : qAsConst(built.rows))
        keys.push_back(collator.sortKey(row.path));

    beginResetModel();
    rows.swap(built.rows);
    rowEntryPaths.swap(built.entryPaths);
    entryIndexByName.swap(built.entryIndexByName);
    rowNameKeys.swap(keys);
    currentFolderPath = folder;
    // The rows arrive in the order last asked for, so the view's own sort finds nothing to do.
    applyOrder(sortedOrder(sortColumn, sortOrder));
    endResetModel();
    endBusyState();
}

std::vector<int> CArchiveDataModel::sortedOrder(int column, Qt::SortOrder order) const
{
    std::vector<int> permutation(size_t(rows.size()));
    std::iota(permutation.begin(), permutation.end(), 0);
    if (column != columnName && column != columnSize && column != columnModified)
        return permutation;
    const auto less = [&](int a, int b) {
        return archiveRowLess(rows.at(a), rowNameKeys[size_t(a)], rows.at(b), rowNameKeys[size_t(b)], column);
    };
    if (order == Qt::AscendingOrder)
        std::sort(permutation.begin(), permutation.end(), less);
    else
        std::sort(permutation.begin(), permutation.end(), [&](int a, int b) { return less(b, a); });
    return permutation;
}

void CArchiveDataModel::applyOrder(const std::vector<int> &permutation)
{
    QList<ArchiveItemInfo> sortedRows;
    QStringList sortedPaths;
    std::vector<QCollatorSortKey> sortedKeys;
    sortedRows.reserve(rows.size());
    sortedPaths.reserve(rows.size());
    sortedKeys.reserve(permutation.size());
    for (const int from : permutation) {
        sortedRows.append(rows.at(from));
        sortedPaths.append(rowEntryPaths.at(from));
        sortedKeys.push_back(rowNameKeys[size_t(from)]);
    }
    rows.swap(sortedRows);
    rowEntryPaths.swap(sortedPaths);
    rowNameKeys.swap(sortedKeys);
}

void CArchiveDataModel::sort(int column, Qt::SortOrder order)
{
    if (column == sortColumn && order == sortOrder)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    sortColumn = column;
    sortOrder = order;
    const std::vector<int> permutation = sortedOrder(column, order);
    applyOrder(permutation);
    // Selections and the current row stay on their entries, not on their row numbers.
    std::vector<int> newRowOf(permutation.size());
    for (size_t position = 0; position < permutation.size(); ++position)
        newRowOf[size_t(permutation[position])] = int(position);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before)
        after.append(index.isValid() && size_t(index.row()) < newRowOf.size()
                         ? createIndex(newRowOf[size_t(index.row())], index.column())
                         : QModelIndex());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Queries.

QString CArchiveDataModel::archiveFileName() const
{
    const QString listed = archiveListing ? archiveListing->currentArchiveFileName() : QString();
    return listed.isEmpty() ? archivePath : listed;
}

QString CArchiveDataModel::currentFolder() const
{
    return currentFolderPath;
}

const ArchiveItemInfo *CArchiveDataModel::rowAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.row() >= rows.size())
        return nullptr;
    return &rows.at(index.row());
}

bool CArchiveDataModel::isFolder(const QModelIndex &index) const
{
    const ArchiveItemInfo *row = rowAt(index);
    return row && row->isDir;
}

QString CArchiveDataModel::itemName(const QModelIndex &index) const
{
    const ArchiveItemInfo *row = rowAt(index);
    return row ? row->path : QString();
}

int CArchiveDataModel::archiveIndexAt(const QModelIndex &index) const
{
    const ArchiveItemInfo *row = rowAt(index);
    return row ? row->index : 0;
}

int CArchiveDataModel::archiveIndexAtRow(int row) const
{
    return row >= 0 && row < rows.size() ? rows.at(row).index : 0;
}

bool CArchiveDataModel::isCurrentArchiveIndexValid(int index)
{
    return index >= 0 && index < rows.size();
}

QList<int> CArchiveDataModel::archiveIndexesForSelection(const QModelIndexList &indexes)
{
    // Taken before the events are served: a reload meanwhile would give the rows other entries.
    QList<int> result;
    QSet<QString> folders;
    int seen = 0;
    for (const QModelIndex &index : indexes) {
        const ArchiveItemInfo *row = index.column() == columnName ? rowAt(index) : nullptr;
        if (!row)
            continue;
        if (row->isDir)
            folders.insert(rowEntryPaths.at(index.row()).toLower());
        else
            result.append(row->index);
        ++seen;
    }
    for (int i = 0; i < seen; i += indexesBetweenPauses)
        processPendingEvents();
    if (!folders.isEmpty() && archiveListing) {
        // One pass over the listing: each entry looks up the folders above it, and itself.
        const QList<ArchiveItemInfo> listing = archiveListing->itemList();
        for (const ArchiveItemInfo &entry : listing) {
            const QString path = entry.path.toLower();
            bool inside = folders.contains(path);
            for (int slash = path.indexOf(QLatin1Char('/')); !inside && slash >= 0;
                 slash = path.indexOf(QLatin1Char('/'), slash + 1))
                inside = folders.contains(path.left(slash));
            if (inside)
                result.append(entry.index);
        }
    }
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

int CArchiveDataModel::rowOfName(const QString &name) const
{
    for (int row = 0; row < rows.size(); ++row) {
        if (rows.at(row).path == name)
            return row;
    }
    return 0;
}

bool CArchiveDataModel::containsName(const QString &name) const
{
    return entryIndexByName.contains(name);
}

bool CArchiveDataModel::canAddToArchive() const
{
    static const char *const unmodifiable[] = {".xz", ".gz", ".bz2", ".rar"};
    for (const char *ending : unmodifiable) {
        if (archivePath.endsWith(QLatin1String(ending), Qt::CaseInsensitive))
            return false;
    }
    // An update would write one whole archive over the first volume of a set.
    return !isVolumeSuffix(archivePath);
}

int CArchiveDataModel::folderEntryIndex(int row) const
{
    const QString &path = rowEntryPaths.at(row);
    if (!archiveListing)
        return -1;
    for (const ArchiveItemInfo &entry : archiveListing->itemList()) {
        if (entry.path == path)
            return entry.index;
    }
    return -1;
}

// The item-model interface.

int CArchiveDataModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows.size();
}

int CArchiveDataModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columnCountOfPanels;
}

QVariant CArchiveDataModel::data(const QModelIndex &index, int role) const
{
    const ArchiveItemInfo *row = rowAt(index);
    if (!row || index.column() >= columnCountOfPanels)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (index.column()) {
        case columnName:
            return row->path;
        case columnSize:
            if (row->isDir)
                return QString();
            return formattedSize(qint64(row->size));
        case columnModified:
            if (row->isDir)
                return QString();
            return row->modified.toString(QLatin1String(dateFormat));
        default:
            return QVariant();
        }
    case Qt::DecorationRole:
        if (index.column() != columnName)
            return QVariant();
        if (row->isDir)
            return iconProvider.icon(QFileIconProvider::Folder);
        if (const QIcon icon = iconProvider.icon(QFileInfo(row->path)); !icon.isNull())
            return icon;
        return iconProvider.icon(QFileIconProvider::File);
    default:
        return QVariant();
    }
}

QVariant CArchiveDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (const auto answer =
            panelHeaderData(section, orientation, role, tr("Name"), tr("Size"), tr("Date modified")))
        return *answer;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags CArchiveDataModel::flags(const QModelIndex &index) const
{
    if (!rowAt(index))
        return canModify ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
    Qt::ItemFlags result = QAbstractTableModel::flags(index) | Qt::ItemIsDragEnabled;
    if (canModify) {
        result |= Qt::ItemIsDropEnabled;
        if (index.column() == columnName)
            result |= Qt::ItemIsEditable;
    }
    return result;
}

bool CArchiveDataModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // After a move drag the view writes every role of the dragged rows: only an edit renames.
    if (role != Qt::EditRole || !canAddToArchive() || index.column() != columnName)
        return false;
    const ArchiveItemInfo *row = rowAt(index);
    const QString newName = value.toString();
    if (!row || newName.isEmpty() || newName == row->path)
        return false;
    if (!isValidFileName(newName, FileNameUse::ArchiveEntry)) {
        showInvalidFileNameBox(qobject_cast<QWidget *>(QObject::parent()), tr("Invalid filename"), newName,
                               tr("can not be used."),
                               tr("Try using another name, with fewer characters or no punctuations marks."));
        reload();
        return true;
    }
    // A folder row carries the first entry below it: the rename goes through the folder's own entry.
    const int entryIndex = row->isDir ? folderEntryIndex(index.row()) : row->index;
    if (entryIndex < 0)
        return false;

    CompressParams job;
    job.archivePath = archivePath;
    job.renameIndex = entryIndex;
    job.newName = newName;
    job.formatIndex = updateFormatIndex(archivePath);
    compressWithDialog(job, false, false);
    reloadAllModels();
    return true;
}

// Drag and drop.

QStringList CArchiveDataModel::mimeTypes() const
{
    return {QLatin1String(uriListType)};
}

Qt::DropActions CArchiveDataModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

QMimeData *CArchiveDataModel::mimeData(const QModelIndexList &indexes) const
{
    // Starting a drag changes what the model knows of its drag.
    return const_cast<CArchiveDataModel *>(this)->startDrag(indexes);
}

QMimeData *CArchiveDataModel::startDrag(const QModelIndexList &indexes)
{
    if (!dragExtracted)
        removeDragTempDir();
    QStringList paths;
    for (const QModelIndex &index : indexes) {
        if (index.column() == columnName && rowAt(index))
            paths.append(rowEntryPaths.at(index.row()));
    }
    const QString draggedFrom = archiveFileName();
    dragEntryIndexes = archiveIndexesForSelection(indexes);

    // A folder of this drag's own, which no other user can have made first.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/Tomlivar_") + QString::number(clockMs() / 1000) +
                         QStringLiteral("_XXXXXX"));
    if (!folder.isValid())
        return nullptr;
    folder.setAutoRemove(false);

    // Each file is promised where the extraction writes its entry; a name that would lead out of the
    // folder is promised nowhere.
    QList<QUrl> urls;
    for (const QString &path : qAsConst(paths)) {
        const QString target = safeTargetPath(folder.path(), path);
        if (!target.isEmpty())
            urls.append(QUrl::fromLocalFile(target));
    }

    dragPending = true;
    auto *data = new MimeData;
    data->setUrls(urls);
    connect(data, &MimeData::dataRequested, this, &CArchiveDataModel::createData, Qt::DirectConnection);
    dragMimeData = data;
    dragUrls = urls;
    dragTempDir = folder.path();
    dragExtracted = false;
    dragArchivePath = draggedFrom;
    dragRowPaths = paths;
    return data;
}

void CArchiveDataModel::createData(QString mimeType)
{
    dragPending = false;
    if (mimeType != QLatin1String(uriListType) || dragTempDir.isEmpty() || dragExtracted)
        return;
    const qint64 now = clockMs();
    if (within(now, failedExtractTime, dragWindowMs))
        return;

    // Entries dropped onto their own folder, or into themselves, in this same archive need no files.
    const DropRecord &drop = dropRecord();
    if (QDir::fromNativeSeparators(dragArchivePath) == QDir::fromNativeSeparators(drop.archivePath) &&
        within(now, drop.time, dragWindowMs)) {
        for (const QString &path : qAsConst(dragRowPaths)) {
            if (parentInArchive(path) == drop.targetFolder || isSameOrBelow(drop.targetFolder, path))
                return;
        }
    }

    ExtractParams job;
    job.archivePath = dragArchivePath;
    job.destination = dragTempDir;
    job.itemIndexes = dragEntryIndexes;
    const bool extracted = isOwnFolder(dragTempDir) && extractWithDialog(job, false);
    if (extracted) {
        dragExtracted = true;
    } else {
        failedExtractTime = clockMs();
        // The promised places stay; a later request tries again into the same folder.
        if (isOwnFolder(dragTempDir))
            emptyFolder(dragTempDir);
    }
    createDataTime = clockMs();
}

bool CArchiveDataModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int, int,
                                     const QModelIndex &parent)
{
    const ArchiveItemInfo *parentRow = rowAt(parent);
    const bool ontoFolderRow = parentRow && parentRow->isDir;
    if (dragPending && !ontoFolderRow) {
        dragPending = false;
        return false;
    }
    if (!canAddToArchive() || !data)
        return false;
    const QString targetFolder = ontoFolderRow ? parentRow->fullPath : currentFolderPath;
    const QString archive = archiveFileName();

    // Recorded before the data is read: reading it starts the source model's extraction, which looks
    // at this record.
    DropRecord &drop = dropRecord();
    drop.archivePath = archive;
    drop.targetFolder = targetFolder;
    drop.time = clockMs();

    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty())
        return false;
    bool removeSource = false;
    switch (action) {
    case Qt::CopyAction:
        break;
    case Qt::MoveAction:
        removeSource = true;
        break;
    case Qt::LinkAction:
        return true;
    default:
        return false;
    }
    QStringList files;
    for (const QUrl &url : urls) {
        const QString file = url.toLocalFile();
        if (url.isLocalFile() && QFileInfo::exists(file))
            files.append(file);
    }
    emit addToArchive(archive, targetFolder, files, removeSource);
    return true;
}

void CArchiveDataModel::removeDragTempDir()
{
    if (dragTempDir.isEmpty())
        return;
    if (isOwnFolder(dragTempDir))
        QDir(dragTempDir).removeRecursively();
    dragTempDir.clear();
    dragExtracted = false;
}

qint64 CArchiveDataModel::lastCreateDataTime() const
{
    return createDataTime;
}

qint64 CArchiveDataModel::lastFailedExtractTime() const
{
    return failedExtractTime;
}
