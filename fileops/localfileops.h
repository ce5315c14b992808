#pragma once

#include <QByteArray>
#include <QString>

struct stat;

// The local twins of the elevation-aware file functions. The administrator program runs the same
// functions for the matching requests, so that both sides behave alike.

// Something is at the path: a file, a folder, a link (dangling or not) or any other kind.
bool somethingAt(const QString &path);
// A folder itself is at the path, not a link to one.
bool isRealFolder(const QString &path);

// Creates the file's folder (all levels) when it is missing, then tests whether the file opens
// read-only or read-write (a missing file is created, an existing one not truncated). After a
// read-write test the file is deleted. An existing path that is not a regular file (links followed)
// fails without being opened: a FIFO would block the open.
bool localCanFileBeOpened(const QString &path, bool readOnly);

// Opens the file read-write (created when missing, not truncated) and closes it; true when a regular
// file is there afterwards.
bool localCreateFile(const QString &path);

// Removes what is at the path (decided by lstat, so a link is removed as the link, never its target):
// to the trash, or for good, a real folder with everything below it. False when nothing is there.
bool localRemovePath(const QString &path, bool toRecycleBin);

// Opens a regular file with open(2) flags, never blocking on a FIFO or a device: any other kind of
// file is closed again and the result is -1 with errno set. The descriptor is close-on-exec.
int openRegularFile(const QString &path, int flags, int mode = 0666);
// The same for an encoded name, for callers that open many files: O_NONBLOCK stays set, which means
// nothing to a regular file; opened, if given, receives what fstat found on the descriptor.
int openRegularFile(const QByteArray &name, int flags, int mode, struct stat *opened);

// Renames without ever replacing what is at the destination, a dangling link included. errno is set
// on failure (EEXIST for a taken name, EXDEV across file systems).
bool renameWithoutReplacing(const QString &from, const QString &to);
