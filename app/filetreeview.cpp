/*
 * Turns mouse presses and releases into selection, delayed name editing and drops. A press decides
 * whether the release may act (renameArmed), the release picks the row and starts the timer, and
 * the timer opens the editor if editIndex is still valid. The remembered rows are persistent
 * indexes, which become invalid when their row goes, so a late timer cannot edit a different row.
 * Drag and drop is separate from this and depends on the event's own buttons and modifiers.
 */
#include "filetreeview.h"

#include "inputstate.h"
#include "logwriter.h"
#include "mimedata.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QTimerEvent>

FileTreeView::FileTreeView(QWidget *parent) : QTreeView(parent)
{
}

FileTreeView::~FileTreeView()
{
    renameTimer.stop();
}

void FileTreeView::setIndex(int index)
{
    panelIndex = index;
}

void FileTreeView::setEditIndex(const QModelIndex &index)
{
    editIndex = index;
}

void FileTreeView::setFolderRenamed(bool renamed)
{
    folderRenamed = renamed;
}

bool FileTreeView::isSelectedIndex(const QModelIndex &index) const
{
    // A view has no selection model until it is given a model.
    return index.isValid() && selectionModel() && selectionModel()->isSelected(index);
}

void FileTreeView::closeEditorOn(const QModelIndex &index)
{
    // Closes the editor without committing its text, so no rename request comes from here.
    if (QWidget *editor = indexWidget(index))
        closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void FileTreeView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == renameTimer.timerId()) {
        // QBasicTimer keeps firing until stopped; this makes it a single shot.
        renameTimer.stop();
        // A press in between (the second click of a double click) has taken the row back.
        if (editIndex.isValid())
            edit(editIndex);
    }
    QTreeView::timerEvent(event);
}

void FileTreeView::mousePressEvent(QMouseEvent *event)
{
    // Each press starts afresh, so a release never acts on what an earlier press had armed.
    renameArmed = false;
    if (event->button() == Qt::LeftButton) {
        setDragEnabled(true);
        const QModelIndex index = indexAt(event->pos());
        if (isControlPressed() && isSelectedIndex(index)) {
            // The base view toggles the row off at once; it is to go only at the release.
            QTreeView::mousePressEvent(event);
            // Puts back the row just toggled off, so a Ctrl drag can still take it along. The
            // release removes it if no drag came.
            selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            renameArmed = true;
            ctrlPressIndex = index;
            emit changeCurrentTreeView(panelIndex);
            return;
        }
        if (index.column() == 0 && isSelectedIndex(index)) {
            // In a double click the first release has already set editIndex. Clearing it here
            // leaves the timer nothing to edit.
            if (index == QModelIndex(editIndex) || folderRenamed) {
                closeEditorOn(index);
                editIndex = QPersistentModelIndex();
            } else {
                renameArmed = true;
            }
        }
    }
    emit changeCurrentTreeView(panelIndex);
    QTreeView::mousePressEvent(event);
}

void FileTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && renameArmed) {
        const QModelIndex index = indexAt(event->pos());
        if (isControlPressed()) {
            // Deselects only when the button comes up on the cell where it went down; moving
            // elsewhere keeps the selection.
            if (isSelectedIndex(index) && index == QModelIndex(ctrlPressIndex))
                selectionModel()->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        } else if (index.column() == 0 && isSelectedIndex(index)) {
            if (index != QModelIndex(editIndex)) {
                editIndex = index;
                // Waits long enough for a second press to show that this was a double click and
                // not a rename.
                renameTimer.start(QApplication::doubleClickInterval(), this);
            } else {
                closeEditorOn(index);
                editIndex = QPersistentModelIndex();
            }
        }
    }
    emit changeCurrentTreeView(panelIndex);
    // The mark covers one click only: the press has read it by now, and the next click behaves
    // normally.
    folderRenamed = false;
    QTreeView::mouseReleaseEvent(event);
}

void FileTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    // Synthesized drags do not change the global button state: the event's own state counts.
    if (event->mouseButtons() & Qt::LeftButton) {
        event->setDropAction(event->keyboardModifiers() & Qt::ControlModifier ? Qt::CopyAction
                                                                              : Qt::MoveAction);
        logTiming(int(cursor().shape()));
        event->accept();
    } else {
        event->ignore();
    }
}

void FileTreeView::dropEvent(QDropEvent *event)
{
    // The event must not be accepted before the base handler, or it drops nothing.
    event->setDropAction(event->keyboardModifiers() & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction);
    // The mark must surround the base handler, since the model's dropMimeData() and the slots
    // directly connected to its signals run inside that call.
    setInternalDropActive();
    QTreeView::dropEvent(event);
    clearInternalDropActive();
}
