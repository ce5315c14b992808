#pragma once

#include "archiveiteminfo.h"

#include <QAbstractTableModel>
#include <QCollatorSortKey>
#include <QFileIconProvider>
#include <QList>
#include <QModelIndexList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class FileArchive;
class MimeData;

// One folder of an open archive, as a panel shows it: the columns "Name", "Size", a hidden one and
// "Date modified". The archive is listed in the GUI thread; every row comes from that listing, and
// the archive itself changes only through jobs. Entries dragged out are promised as files of a drag
// folder of their own and extracted when the drop target asks for them; files dropped in are handed to
// the main window through addToArchive.
class CArchiveDataModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit CArchiveDataModel(QObject *parent = nullptr);
    // A drag folder that was never filled goes; a filled one stays for the drop target's files.
    ~CArchiveDataModel() override;

    // Lists the archive and shows the folder that innerPath names (a folder entry, or a folder the
    // archive lists only through its contents); an inner path that names a file of that folder is
    // then opened through openItemRequested. False when the archive cannot be listed: the rows are
    // then empty. While a listing, reload or folder change of this model runs, a further one waits
    // for its end.
    bool openArchive(const QString &path, const QString &innerPath);
    // Lists the archive anew (with a new worker, so that changed entry indexes are read) and shows
    // the same folder.
    void reload();
    void enterFolder(const QModelIndex &index);
    void cdUp();
    // Shows another folder; the name of a file row changes nothing. The rows are replaced as one
    // model reset.
    void setCurrentFolder(const QString &folder);

    QString archiveFileName() const;
    QString currentFolder() const;
    bool isFolder(const QModelIndex &index) const;
    QString itemName(const QModelIndex &index) const;
    int archiveIndexAt(const QModelIndex &index) const;
    int archiveIndexAtRow(int row) const;
    // The entry indexes of the rows of column 0 among indexes, sorted, each once: a folder row stands
    // for every entry at or below it.
    QList<int> archiveIndexesForSelection(const QModelIndexList &indexes);
    int rowOfName(const QString &name) const;
    bool containsName(const QString &name) const;
    // Files can be added, renamed and deleted: not a single-stream format, not RAR, not a volume set.
    bool canAddToArchive() const;

    // Removes the drag folder when it is a real folder of this user, and forgets it in any case.
    void removeDragTempDir();
    qint64 lastCreateDataTime() const;
    qint64 lastFailedExtractTime() const;
    QString dragFolderPath() const { return dragTempDir; }
    bool isDragPending() const { return dragPending; }
    QList<QUrl> draggedUrls() const { return dragUrls; }

    // The drop record that every archive model's drop writes and every drag extraction reads.
    static void resetDropRecord();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    void addToArchive(QString archivePath, QString archiveFolder, QStringList filesToAdd,
                      bool shouldRemoveSource);
    // The inner path given to openArchive names this file of the folder shown.
    void openItemRequested(const QString &name);

public slots:
    void createData(QString mimeType);
    bool isCurrentArchiveIndexValid(int index);

private:
    class Operation;
    friend class Operation;

    bool openListing(const QString &path, const QString &innerPath);
    void showFolder(const QString &folder);
    // Runs op now, or after the listing or folder change under way when one is.
    bool runOrQueue(const std::function<void()> &op);
    void splitInnerPath(const QString &innerPath, QString &folder, QString &name) const;
    const ArchiveItemInfo *rowAt(const QModelIndex &index) const;
    // The rows in the order of (column, order): position p receives the row now at permutation[p].
    std::vector<int> sortedOrder(int column, Qt::SortOrder order) const;
    void applyOrder(const std::vector<int> &permutation);
    QMimeData *startDrag(const QModelIndexList &indexes);
    // The listed entry whose path is a folder row's own path; -1 when the archive lists none.
    int folderEntryIndex(int row) const;
    // Every model lists its archive again after a job changed it: another panel may show the same one.
    static void reloadAllModels();

    QList<QUrl> dragUrls;
    QString currentFolderPath;
    std::unique_ptr<FileArchive> archiveListing;
    QList<ArchiveItemInfo> rows;
    // Per row: its entry's path cut to the row's depth, and the collator key of its name.
    QStringList rowEntryPaths;
    std::vector<QCollatorSortKey> rowNameKeys;
    QHash<QString, int> entryIndexByName;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    int sortColumn = 0;
    qint64 createDataTime = 0;
    QString archivePath;
    QPointer<MimeData> dragMimeData;
    QList<int> dragEntryIndexes;
    QString dragTempDir;
    bool canModify = false;
    qint64 failedExtractTime = 0;
    bool dragPending = false;

    // The drag's entries were extracted into dragTempDir.
    bool dragExtracted = false;
    // The archive and the rows' paths of the last drag, kept for its extraction.
    QString dragArchivePath;
    QStringList dragRowPaths;
    int operationDepth = 0;
    QList<std::function<void()>> queuedOperations;
    mutable QFileIconProvider iconProvider;
};
