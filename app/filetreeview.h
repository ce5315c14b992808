#pragma once

#include <QBasicTimer>
#include <QPersistentModelIndex>
#include <QTreeView>

// A panel's list. The Ctrl key alone picks the drop action (copy with it, move without), a slow second
// click on the name of a selected row opens its name for editing one double-click interval after the
// release, and a Ctrl-click on a selected row deselects it only at the release.
class FileTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit FileTreeView(QWidget *parent = nullptr);
    ~FileTreeView() override;

    void setEditIndex(const QModelIndex &index);
    QModelIndex currentEditIndex() const { return editIndex; }
    // The main window has just made a folder whose name it edits: the next press on it keeps no editor.
    void setFolderRenamed(bool renamed);
    bool isFolderRenamed() const { return folderRenamed; }
    int index() const { return panelIndex; }

public slots:
    void setIndex(int index);

protected slots:
    void timerEvent(QTimerEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

signals:
    void changeCurrentTreeView(int panel);

private:
    bool isSelectedIndex(const QModelIndex &index) const;
    void closeEditorOn(const QModelIndex &index);

    QPersistentModelIndex editIndex;
    QPersistentModelIndex ctrlPressIndex;
    QBasicTimer renameTimer;
    bool renameArmed = false;
    int panelIndex = 0;
    bool folderRenamed = false;
};
