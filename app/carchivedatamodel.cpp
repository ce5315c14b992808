#include "carchivedatamodel.h"

bool CArchiveDataModel::openArchive(const QString &, const QString &)
{
    return false;
}

void CArchiveDataModel::reload()
{
}

void CArchiveDataModel::enterFolder(const QModelIndex &)
{
}

void CArchiveDataModel::cdUp()
{
}

void CArchiveDataModel::setCurrentFolder(const QString &)
{
}

QString CArchiveDataModel::archiveFileName() const
{
    return QString();
}

QString CArchiveDataModel::currentFolder() const
{
    return QString();
}

bool CArchiveDataModel::isFolder(const QModelIndex &) const
{
    return false;
}

QString CArchiveDataModel::itemName(const QModelIndex &) const
{
    return QString();
}

int CArchiveDataModel::archiveIndexAt(const QModelIndex &) const
{
    return 0;
}

int CArchiveDataModel::archiveIndexAtRow(int) const
{
    return 0;
}

QList<int> CArchiveDataModel::archiveIndexesForSelection(const QModelIndexList &)
{
    return {};
}

int CArchiveDataModel::rowOfName(const QString &) const
{
    return 0;
}

bool CArchiveDataModel::containsName(const QString &) const
{
    return false;
}

bool CArchiveDataModel::canAddToArchive() const
{
    return false;
}

void CArchiveDataModel::removeDragTempDir()
{
}

qint64 CArchiveDataModel::lastCreateDataTime() const
{
    return 0;
}

qint64 CArchiveDataModel::lastFailedExtractTime() const
{
    return 0;
}

int CArchiveDataModel::rowCount(const QModelIndex &) const
{
    return 0;
}

int CArchiveDataModel::columnCount(const QModelIndex &) const
{
    return 4;
}

QVariant CArchiveDataModel::data(const QModelIndex &, int) const
{
    return QVariant();
}
