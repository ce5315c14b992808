#pragma once

#include <QString>

// The password that last opened each archive file, for the lifetime of the process and in memory
// only. An entry names one file at one creation: a new file under the same name has a new key.
// The password itself is never logged.

// normalizePath(path) + "___" + the file's birth time (its modification time where the file
// system gives no birth time), in whole seconds.
QString passwordCacheKey(const QString &path);

// "" when none is stored.
QString getPasswordFromCache(const QString &path);
// An empty password is stored too: it means that none is known.
void setPasswordInTheCache(const QString &path, const QString &password);
