#pragma once

#include <QSortFilterProxyModel>

class FileSystemModel;

// A panel's view of its folder model while the panel shows the drive list or a folder whose items
// may be shown under translated names. Sorting by name keeps the folder model's own order (folders
// first, natural order); sorting by size compares the sizes; other columns keep the model's order.
class MySortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    FileSystemModel *fileModel() const;
};
