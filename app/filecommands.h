#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What the main window's file commands decide before they show or run anything: the window only
// shows what these answer. Texts come translated in the window's context.

// A copy or move destination as the copy engine takes it: absolute (a relative one against the
// working folder) and cleaned.
QString absoluteTransferDestination(const QString &destination);

// Why the sources, in order, cannot be copied or moved into destination: the text for the first one
// that would land on itself or inside itself; empty when every one may go. Links do not hide a
// relation, and a source that is itself a link counts as a file, as the copy recreates it.
QString transferRefusal(const QStringList &sources, const QString &destination);

// The delete question for rowCount selected rows; one row is named by singleName.
QString deleteQuestionText(int rowCount, const QString &singleName);

// The name proposed for a new folder inside an archive: the first of "New folder", "New folder (1)",
// ... that isTaken refuses; "New folder (999)" untested when every name before it is taken.
QString proposedArchiveFolderName(const std::function<bool(const QString &)> &isTaken);

// The path inside the archive of a new folder name in currentFolder ("" for the archive's root);
// empty when the name is not one plain entry name, or when a part of currentFolder is no plain name,
// so that the staged folder could lie outside its staging place.
QString newArchiveFolderPath(const QString &currentFolder, const QString &name);

// Whether renaming the item at path to newPath is refused without an attempt: newPath leaves the
// item's folder, its name cannot be used, or another item is there (a dangling link, or another hard
// link of the same file, included). Only the item itself under another spelling may be there.
bool isRenameRefused(const QString &path, const QString &newPath);

// The name that the invalid-name box shows for newPath: what follows the folder of path.
QString shownNewName(const QString &path, const QString &newPath);
