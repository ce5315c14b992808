#pragma once

#include <QFileIconProvider>
#include <QFileInfoList>
#include <QFileSystemModel>
#include <QStringList>

#include <functional>

class QTimer;

// What a panel shows of a folder: the toolkit's model with the program's sizes, the shown names of
// the user's known folders, link names and left alignment. Renames and drops become requests
// (renameItem, copyFiles, moveFiles, transferError) that the main window carries out; the model never
// changes a file itself.
//
// The root of a network server is listed by the model itself ("UNC mode": the root folder is a server
// root and lists at least one entry). Its rows have indexes of their own, told apart by one marker
// pointer, and are answered without the base model, which would take that pointer for one of its nodes.
class FileSystemModel : public QFileSystemModel
{
    Q_OBJECT

public:
    explicit FileSystemModel(QObject *parent = nullptr);

    // Adjusts the filter to "ListHiddenItems" again.
    void applyHiddenItemsSetting();
    // The base model's index of the new root for a local folder; invalid for a server root.
    QModelIndex setRootFolder(const QString &path);
    QString currentRootPath() const;
    QFileInfo itemFileInfo(const QModelIndex &index) const;
    QString itemFilePath(const QModelIndex &index) const;
    bool isUncMode() const;
    void refreshUncListing();

    // The drop rules read when the last drag out of an archive was extracted, and when one last failed
    // (ms since the epoch); without providers both are 0.
    void setDragExtractTimes(std::function<qint64()> lastExtract, std::function<qint64()> lastFailedExtract);
    // What counts as a network server root; isUncPath unless replaced.
    void setNetworkRootTest(std::function<bool(const QString &)> test);

    using QFileSystemModel::index;
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    using QObject::parent;
    QModelIndex parent(const QModelIndex &child) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    void copyFiles(QStringList filesToCopy, QString destinationPath);
    void moveFiles(QStringList filesToCopy, QString destinationPath);
    void transferError(QString fileName);
    void renameItem(QString oldPath, QString newPath);

public slots:
    void checkIfDirectoryWasUpdated();

private:
    bool isUncRow(const QModelIndex &index) const;
    bool isNetworkRoot(const QString &path) const;
    QFileInfoList listUncEntries() const;
    // Replaces the entries as one model reset, and only when they differ.
    void replaceUncEntries(const QString &root, const QFileInfoList &entries);
    QVariant uncData(const QModelIndex &index, int role) const;

    QString rootFolder;
    QFileInfoList uncEntries;
    QTimer *uncRefreshTimer = nullptr;
    int uncSortColumn = 0;
    Qt::SortOrder uncSortOrder = Qt::AscendingOrder;

    // The root is a folder whose items may be shown under translated names; decided once per root, so
    // that rows elsewhere never look for one.
    bool localizedRoot = false;
    QFileIconProvider uncIcons;
    std::function<qint64()> lastExtractTime;
    std::function<qint64()> lastFailedExtractTime;
    std::function<bool(const QString &)> networkRootTest;
};
