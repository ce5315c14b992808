#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct QzArchive;
class QzJobHooks;

// Adds files to a writing "qz" handle as qzAddFile does, one after the other, with their data
// compressed by several threads at once. Entries are written in their order; a small file is
// compressed whole by one thread, so its entry is the one qzAddFile writes. A large file is cut into
// blocks, each compressed on its own with the 32 KiB before it as dictionary and ended by a sync
// flush, the last one finishing the stream: together they are one raw Deflate stream, and the CRC is
// joined from the blocks' CRCs. Folders, links and anything that is not a regular file that opens
// go through qzAddFile itself, in their turn. Sources are read by the calling thread only, in order,
// so that each block's dictionary is the data actually compressed before it. Progress and cancel go
// through the hooks after every written block or small file.
class QzParallelAdder
{
public:
    // What the caller does after each file, in order, with the handle telling the outcome as after
    // qzAddFile (addFailure, sourceUnreadable); false stops the adding.
    using AfterEach = std::function<bool(int index, bool added)>;

    // Files larger than this are cut into blocks.
    static constexpr qint64 blockedAbove = 1 << 20;
    static constexpr int blockSize = 128 << 10;

    QzParallelAdder(QzArchive *handle, QzJobHooks *hooks, int threads);
    ~QzParallelAdder();
    QzParallelAdder(const QzParallelAdder &) = delete;
    QzParallelAdder &operator=(const QzParallelAdder &) = delete;

    // Adds paths (absolute and clean, folders ending in "/") with the names qzStoredName gives. True
    // when every file was added and afterEach never asked to stop.
    bool add(const QStringList &paths, const QString &baseFolder, const QString &archiveFolder,
             const AfterEach &afterEach);

private:
    class Engine;
    std::unique_ptr<Engine> engine;
};
