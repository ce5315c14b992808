#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The user's freedesktop association file: "$XDG_CONFIG_HOME/mimeapps.list", else
// "$HOME/.config/mimeapps.list".
QString mimeAppsListPath();

// One edit of a mimeapps.list, as text: the program's desktop ID registered for a MIME type, or taken
// back. `text` is the file's content, or nothing when there is no file; the answer is nothing only
// when there was no file and none is needed.
//
// Only lines of "[Added Associations]" and "[Default Applications]" whose key is exactly the type
// are touched. Registering puts the program's ID first in the type's line, keeps the other IDs after
// it and moves the line directly after the group's header (appending a missing group at the end of
// the file); unregistering takes the ID out and drops a line only when no ID is left. Every other
// byte stays as it was.
std::optional<QByteArray> editMimeAppsText(const std::optional<QByteArray> &text, const QString &mimeType,
                                           bool registered);

// Applies editMimeAppsText to the file at path, writing it only when its text changes, atomically and
// through a symbolic link. A file that is there but cannot be read, and anything that is not a file,
// is left alone; failures are written to the debug log only.
void updateMimeAppsList(const QString &path, const QString &mimeType, bool registered);
