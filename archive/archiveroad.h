#pragma once

#include "compressparams.h"
#include "extractparams.h"

#include <QString>

class FileArchive;

// One way of doing a worker's archive work: one pass through the codec library, a tar compound in two
// passes, or the program's own "qz" format. A road works on its worker's members (the item list, the
// archive path, the password, the job's result) and serves every job of that worker;
// FileArchive::roadFor chooses it.
class ArchiveRoad
{
public:
    explicit ArchiveRoad(FileArchive &worker) : worker(worker) {}
    virtual ~ArchiveRoad() = default;
    ArchiveRoad(const ArchiveRoad &) = delete;
    ArchiveRoad &operator=(const ArchiveRoad &) = delete;

    // Lists an archive for browsing into the worker's item list; false when it cannot be listed.
    virtual bool list(const QString &path) = 0;
    // One attempt of an extraction; the worker repeats it after a wrong password.
    virtual void extract(const ExtractParams &job) = 0;
    // A compression once the sources are collected, up to the commit of an updated archive.
    virtual void compress(CompressParams &job) = 0;

protected:
    FileArchive &worker;
};
