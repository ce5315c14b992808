#pragma once

#include <QString>
#include <QStringList>

// The desktop entry that makes the registered archive types open with the program: on a freedesktop
// desktop, mimeapps.list only names an entry, and the entry says what to start.

// The entry's text for the program at appPath handling mimeTypes, in the order given.
QString desktopEntryText(const QStringList &mimeTypes, const QString &appPath);

// The applications folder of a run's scope: the user's data folder, or for a machine-wide run the
// first absolute folder of XDG_DATA_DIRS (else /usr/share), each followed by "/applications".
QString applicationsFolder(bool useGlobal);

// Writes the entry in the scope's applications folder when it changes, or removes it when no type is
// left. A folder that cannot be written is passed over with a debug line.
void updateDesktopEntry(bool useGlobal, const QStringList &mimeTypes, const QString &appPath);
