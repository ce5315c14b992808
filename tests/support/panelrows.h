#pragma once

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QStringList>
#include <QtTest>

// The rows of a panel's view by their names, as a user finds them: for the tests of the main window.
namespace panelrows {

// The row of column 0 below root whose text is name; invalid when there is none.
inline QModelIndex rowNamed(const QAbstractItemModel *model, const QString &name,
                            const QModelIndex &root = QModelIndex())
{
    for (int row = 0; row < model->rowCount(root); ++row) {
        const QModelIndex index = model->index(row, 0, root);
        if (index.data().toString() == name)
            return index;
    }
    return QModelIndex();
}

inline QStringList rowNames(const QAbstractItemModel *model, const QModelIndex &root = QModelIndex())
{
    QStringList names;
    for (int row = 0; row < model->rowCount(root); ++row)
        names << model->index(row, 0, root).data().toString();
    return names;
}

// The rows that a view shows, below its root.
inline QModelIndex rowOf(const QAbstractItemView *view, const QString &name)
{
    return rowNamed(view->model(), name, view->rootIndex());
}

inline QStringList rowNamesOf(const QAbstractItemView *view)
{
    return rowNames(view->model(), view->rootIndex());
}

// Selects the rows through the selection model, the last one current; each is waited for, as a folder
// is listed in the background. A click would leave the left button's latch set for a drop.
inline void selectRows(QAbstractItemView *view, const QStringList &names)
{
    view->clearSelection();
    for (const QString &name : names) {
        QTRY_VERIFY2(rowOf(view, name).isValid(), qPrintable(name));
        const QModelIndex index = rowOf(view, name);
        view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

} // namespace panelrows
