#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The file and folder choosers of the option dialogs. Each is a replaceable function, so that a
// test can stand in for the system's chooser; an empty function restores the default.

// The compress dialog's "..." chooser: a file chooser with the given title, starting in the folder
// of startPath with its file name preselected, no filter. The selected files, or none when cancelled.
using ArchiveFileChooser =
    std::function<QStringList(QWidget *parent, const QString &title, const QString &startPath)>;
QStringList chooseArchiveFile(QWidget *parent, const QString &title, const QString &startPath);
void setArchiveFileChooser(ArchiveFileChooser chooser);

// The extract dialog's "..." chooser: folders only, links not resolved. The folder with forward
// slashes, or "" when cancelled.
using FolderChooser =
    std::function<QString(QWidget *parent, const QString &title, const QString &startFolder)>;
QString chooseFolder(QWidget *parent, const QString &title, const QString &startFolder);
void setFolderChooser(FolderChooser chooser);
