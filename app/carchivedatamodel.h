#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QModelIndexList>
#include <QString>
#include <QStringList>

// One folder of an open archive, as a panel shows it. So far only the operations that the main window
// calls exist, and no archive opens: every query answers empty or 0 and the commands do nothing.
class CArchiveDataModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    bool openArchive(const QString &path, const QString &innerPath);
    void reload();
    void enterFolder(const QModelIndex &index);
    void cdUp();
    void setCurrentFolder(const QString &folder);

    QString archiveFileName() const;
    QString currentFolder() const;
    bool isFolder(const QModelIndex &index) const;
    QString itemName(const QModelIndex &index) const;
    int archiveIndexAt(const QModelIndex &index) const;
    int archiveIndexAtRow(int row) const;
    QList<int> archiveIndexesForSelection(const QModelIndexList &indexes);
    int rowOfName(const QString &name) const;
    bool containsName(const QString &name) const;
    bool canAddToArchive() const;

    void removeDragTempDir();
    qint64 lastCreateDataTime() const;
    qint64 lastFailedExtractTime() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

signals:
    void addToArchive(QString archivePath, QString archiveFolder, QStringList filesToAdd,
                      bool shouldRemoveSource);
};
