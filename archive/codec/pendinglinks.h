#pragma once

#include "comtypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The symbolic links of one extraction. They are made once every other entry is written, so that no
// link redirects an entry after it, and only where they stay inside the destination: a link whose
// target is absolute, or whose target, resolved from the link's own folder (through the links that
// are there by then), leaves the destination, is not made. Nothing is written through a link: the
// folders on the way to a link are opened without following links, and whatever file or link stands
// at its place is replaced, never a folder.
class PendingLinks
{
public:
    // The longest target this system takes.
    static constexpr int maxTargetSize = 4095;

    // The destination's absolute path; every link lies below it.
    void setDestination(const QString &destination);

    // Keeps a link for create(); false (nothing kept) when the target is empty, too long, holds a NUL,
    // is absolute, or leaves the destination by its text alone. itemName is what a report names.
    bool add(const QString &path, const QByteArray &target, const QString &itemName,
             const PROPVARIANT &accessTime, const PROPVARIANT &modificationTime);
    bool isEmpty() const { return links.isEmpty(); }

    // Makes the links in the order they were kept and sets their own times. The answer names the
    // items that were not made or that, once all are there, would lead out of the destination (those
    // are removed again); made receives the paths of the links that stay.
    QStringList create(QStringList *made = nullptr);

    // Whether the link at path (below the destination), pointing to target, leads out of it when
    // followed from its folder through what is on disk now.
    bool leadsOut(const QString &path, const QByteArray &target) const;

private:
    struct Link
    {
        QString path;
        QByteArray target;
        QString itemName;
        PROPVARIANT accessTime{};
        PROPVARIANT modificationTime{};
    };

    // The parts of path below the destination; empty when it is not below it.
    QStringList partsBelow(const QString &path) const;
    bool make(const Link &link) const;

    QString destination;
    QList<Link> links;
};
