#include "mysortfilterproxymodel.h"

#include "filesystemmodel.h"
#include "networkpaths.h"

namespace {

// Where drive letters exist, the drive list also holds rows for the root "/", which are hidden. Here
// "/" is the one drive, so the rule would empty the drive list.
constexpr bool hidesSlashRows = nativePathStyle == PathStyle::Windows;

// QFileInfo::path() equals QFileInfo::dir().path() unless the folder part keeps a trailing "/" that
// QDir drops: told from the string alone, without building a QDir per comparison.
bool folderPartIsClean(const QString &folderPart)
{
    return !(folderPart.size() > 1 && folderPart.endsWith(QLatin1Char('/')));
}

} // namespace

FileSystemModel *MySortFilterProxyModel::fileModel() const
{
    return qobject_cast<FileSystemModel *>(sourceModel());
}

bool MySortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    if (!index.isValid())
        return false;
    if (hidesSlashRows) {
        if (FileSystemModel *model = fileModel())
            return model->itemFileInfo(index).path() != QLatin1String("/");
    }
    return true;
}

bool MySortFilterProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    FileSystemModel *model = fileModel();
    if (!model)
        return QSortFilterProxyModel::lessThan(left, right);
    const QFileInfo leftInfo = model->itemFileInfo(left);
    switch (sortColumn()) {
    case 0: {
        if (folderPartIsClean(leftInfo.path())) {
            // The folder model has sorted this level already.
            if (left.row() != right.row())
                return left.row() < right.row();
            return left.column() < right.column();
        }
        const QFileInfo rightInfo = model->itemFileInfo(right);
        if (leftInfo.isDir() != rightInfo.isDir())
            return leftInfo.isDir();
        return left.data().toString().toLower() < right.data().toString().toLower();
    }
    case 1:
        return leftInfo.size() < model->itemFileInfo(right).size();
    default:
        return false;
    }
}
