#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

// The files a job created itself, one for every file of a large extraction: kept compact, as their
// names below a base folder in the file system's encoding.
class WrittenFileSet
{
public:
    // The folder that most paths lie below; paths elsewhere are kept whole.
    void setBase(const QString &folder);
    void insert(const QString &path);
    bool contains(const QString &path) const;
    void remove(const QString &path);
    QSet<QString> paths() const;
    bool isEmpty() const { return keys.isEmpty(); }

private:
    QByteArray keyOf(const QString &path) const;

    QString base;
    QSet<QByteArray> keys;
};
