#pragma once

#include "filedeleter.h"

#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QWaitCondition>

// A FileDeleter that records every attempt and can hold chosen attempts until the test releases
// them. The removal itself is the real one.
class GatedFileDeleter : public FileDeleter
{
    Q_OBJECT

public:
    // How an attempt went: on its own ('L'ocal), through the administrator program because elevated
    // mode was on ('E'), or by a single as-administrator answer ('A').
    struct Attempt
    {
        QString path;
        char road = 'L';
        bool removed = false;
    };

    // What the record and the answers held when the worker emitted finished().
    struct End
    {
        bool seen = false;
        int count = 0;
        bool cancelChosen = false;
        bool cancelForAll = false;
        bool elevatedMode = false;
    };

    GatedFileDeleter(const QStringList &paths, bool toRecycleBin, DeleteProgress *progress);

    // Attempts by number, from 1, that wait for a release before they remove; or every attempt.
    void hold(const QList<int> &attemptNumbers);
    void holdAll();
    // Lets the held attempt go on; a release given before the next held attempt begins lets that one
    // pass at once.
    void release();
    // Spins the caller's event loop until attempt n (from 1) has begun; false on the time limit.
    bool waitForAttempt(int n, int timeoutMs = 10000) const;
    // Whether an attempt waits for its release now.
    bool isHolding() const;

    QList<Attempt> attempts() const;
    // Each attempt as "path:road", in order, with the path relative to base.
    QStringList attemptLog(const QString &base) const;
    int attemptsOn(const QString &path) const;
    End end() const;

protected:
    bool removePath(const QString &path, bool toRecycleBin) override;

private:
    void recordEnd();

    mutable QMutex lock;
    QWaitCondition released;
    QSet<int> held;
    bool holdEvery = false;
    int begun = 0;
    int holdsBegun = 0;
    int releases = 0;
    bool waiting = false;
    QList<Attempt> made;
    End ending;
    DeleteProgress *record;
};
