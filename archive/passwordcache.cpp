/*
 * Keeps one process-wide map of passwords behind a mutex, so threads can share it. Both accessors
 * build the key from the path and the file's timestamp, so a lookup succeeds only while both are
 * unchanged.
 */
#include "passwordcache.h"

#include "networkpaths.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct PasswordCache
{
    QMutex lock;
    QHash<QString, QString> passwords;
};

PasswordCache &passwordCache()
{
    // Never destroyed: a job thread may still look up while static objects are torn down.
    static PasswordCache *const cache = new PasswordCache;
    return *cache;
}

} // namespace

QString passwordCacheKey(const QString &path)
{
    QString normalized = path;
    normalizePath(normalized);
    const QFileInfo info(path);
    QDateTime birth = info.birthTime();
    if (!birth.isValid())
        birth = info.lastModified();
    return normalized + QStringLiteral("___") + birth.toString(Qt::TextDate);
}

QString getPasswordFromCache(const QString &path)
{
    // Built before locking, so a slow file system query does not hold up other threads.
    const QString key = passwordCacheKey(path);
    qDebug().noquote() << "getPasswordFromCache" << key;
    PasswordCache &cache = passwordCache();
    QMutexLocker locker(&cache.lock);
    // A missing key gives a null string, which isEmpty() cannot tell from a stored empty password.
    return cache.passwords.value(key);
}

void setPasswordInTheCache(const QString &path, const QString &password)
{
    const QString key = passwordCacheKey(path);
    qDebug().noquote() << "setPasswordInTheCache" << key;
    PasswordCache &cache = passwordCache();
    QMutexLocker locker(&cache.lock);
    cache.passwords.insert(key, password);
}
