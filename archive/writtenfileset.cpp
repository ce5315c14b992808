/*
 * Keeps a set of paths as encoded byte keys, shortened to the part below a base folder where
 * possible. Every insertion, lookup and removal goes through keyOf, and paths() reverses it with
 * the same base.
 */
#include "writtenfileset.h"

#include <QDir>
#include <QFile>

namespace {

// A key of a path below the base begins with this byte; a path kept whole begins with anything but.
constexpr char belowBase = '\x01';

} // namespace

void WrittenFileSet::setBase(const QString &folder)
{
    // Read out before base changes, since the short keys can be turned back into paths only with
    // the base they were made with.
    const QSet<QString> kept = paths();
    base = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    keys.clear();
    for (const QString &path : kept)
        insert(path);
}

QByteArray WrittenFileSet::keyOf(const QString &path) const
{
    // With base /a/, the path /a/b is stored as the marker byte and "b".
    if (!base.isEmpty() && path.size() > base.size() && path.startsWith(base))
        return belowBase + QFile::encodeName(path.mid(base.size()));
    return QFile::encodeName(path);
}

void WrittenFileSet::insert(const QString &path)
{
    keys.insert(keyOf(path));
}

bool WrittenFileSet::contains(const QString &path) const
{
    return keys.contains(keyOf(path));
}

void WrittenFileSet::remove(const QString &path)
{
    keys.remove(keyOf(path));
}

QSet<QString> WrittenFileSet::paths() const
{
    QSet<QString> result;
    result.reserve(keys.size());
    for (const QByteArray &key : keys) {
        if (!key.isEmpty() && key.at(0) == belowBase)
            result.insert(base + QFile::decodeName(key.mid(1)));
        else
            result.insert(QFile::decodeName(key));
    }
    return result;
}
