/*
 * Routes the option dialogs' file and folder questions either to a replacement function or to the
 * system's choosers. The stored function is looked up on each call and the Qt dialog is the
 * fallback when it is empty, so a replacement takes effect from the next call on.
 */
#include "choosers.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

// A function-local static is built on first use, so a setter called during static initialisation
// still finds a constructed function.
ArchiveFileChooser &archiveFileChooser()
{
    static ArchiveFileChooser chooser;
    return chooser;
}

FolderChooser &folderChooser()
{
    static FolderChooser chooser;
    return chooser;
}

QStringList systemArchiveFileChooser(QWidget *parent, const QString &title, const QString &startPath)
{
    // The dialog takes folder and name separately: "C:/out/a.zip" opens C:/out with a.zip
    // preselected.
    const QFileInfo start(startPath);
    QFileDialog dialog(parent, title, start.absolutePath());
    dialog.selectFile(start.fileName());
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString systemFolderChooser(QWidget *parent, const QString &title, const QString &startFolder)
{
    return QFileDialog::getExistingDirectory(parent, title, startFolder,
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

} // namespace

QStringList chooseArchiveFile(QWidget *parent, const QString &title, const QString &startPath)
{
    const ArchiveFileChooser &chooser = archiveFileChooser();
    return chooser ? chooser(parent, title, startPath) : systemArchiveFileChooser(parent, title, startPath);
}

void setArchiveFileChooser(ArchiveFileChooser chooser)
{
    archiveFileChooser() = std::move(chooser);
}

QString chooseFolder(QWidget *parent, const QString &title, const QString &startFolder)
{
    const FolderChooser &chooser = folderChooser();
    return chooser ? chooser(parent, title, startFolder) : systemFolderChooser(parent, title, startFolder);
}

void setFolderChooser(FolderChooser chooser)
{
    folderChooser() = std::move(chooser);
}
