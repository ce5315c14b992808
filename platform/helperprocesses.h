#pragma once

#include <QStringList>
#include <QtGlobal>

#include <optional>

// The record of helper programs that this process started, with the start handshake and the reaping.
//
// A helper is started with posix_spawn from an argument list (never a shell). Its standard input is the
// read end of a "lifeline" pipe whose write end only this process holds (close-on-exec, so no later
// child inherits it): the helper ends when the lifeline closes, which works even where this process
// may not signal it. Its standard output is a pipe on which it says "ready" once it serves.
class HelperProcesses
{
public:
    enum class Road
    {
        Direct,   // started as it is
        Elevator, // started through a program that raises its rights
        Adopted,  // a process that runs already; never signalled, only forgotten
    };

    struct Record
    {
        qint64 pid = 0;
        Road road = Road::Direct;
        uint expectedUid = 0;
    };

    // Reaps dead helpers first; when a live one remains, spawns nothing and answers true. Otherwise
    // spawns arguments[0] (an absolute path) with the arguments and waits for the line "ready": false
    // when the helper exits first, says something else, a stop intervenes, or timeoutMs passes (the
    // helper is then killed where permitted and reaped). spawnedPid, when given, receives the pid of
    // the process spawned by this call (0 when none).
    static bool start(const QStringList &arguments, Road road, uint expectedUid, int timeoutMs,
                      qint64 *spawnedPid = nullptr);

    // Closes every lifeline (those of pending starts too, which then answer false), waits up to
    // graceMs for the helpers to end, then kills the rest where permitted and reaps them. Returns at
    // once when only pending starts are listed. Adopted records are forgotten.
    static void stopAll(int graceMs = 3000);

    // Records a running process as the helper (tests play the administrator program themselves).
    static void adopt(qint64 pid, uint expectedUid);

    // The live helper that has said "ready" (or the adopted one), if any.
    static std::optional<Record> current();

    // The pid of the process most recently spawned by start (0 before any).
    static qint64 lastSpawnedPid();

    // The wait status of a helper that this record reaped, if it did.
    static std::optional<int> reapedStatus(qint64 pid);
};
