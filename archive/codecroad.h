#pragma once

#include "archiveroad.h"
#include "codecinterfaces.h"
#include "comref.h"

class ArchiveUpdateCallback;

// The jobs through the codec library, in one pass: the listing with the stream adapter and the open
// callback, the extraction with the extract callback, and the write of a new or updated archive with
// the update callback. The callbacks reach the job through the worker's IFileArchiveCallbacksHandler.
class CodecRoad : public ArchiveRoad
{
public:
    using ArchiveRoad::ArchiveRoad;

    bool list(const QString &path) override;
    void extract(const ExtractParams &job) override;
    void compress(CompressParams &job) override;

    // Opens an archive through the codec library and lists it into the worker's item list; the
    // handler stays open for the caller. Null when it cannot be opened (reported, except after a
    // cancelled or a wrong password: then the worker's retryWithNewPassword tells whether to ask
    // again). The jobs' listing keeps entries without a name, with an empty path, so that an update
    // keeps them; the listing for browsing leaves them out. An extraction lists the entries' paths
    // and kinds alone: the library gives it the rest item by item.
    ComRef<IInArchive> openWith7Zip(const QString &path);
    void readItems(IInArchive *handler);
    // One extraction through the library; true when it answered S_OK.
    bool extractWith7Zip(const ExtractParams &job);
    // One archive write through the codec library: a new archive at the job's path, or an update
    // written under a temporary name (left in the worker's archive path for the commit). What a
    // failed write made is removed; false then.
    bool updateWith7Zip(CompressParams &job);
    bool setCompressionProperties(IOutArchive *outArchive, const CompressParams &job);

private:
    bool prepareNewArchive(CompressParams &job, ComRef<IOutArchive> &outArchive, int &count,
                           ArchiveUpdateCallback *callback);
    bool prepareExistingArchive(ArchiveUpdateCallback *callback, CompressParams &job,
                                ComRef<IOutArchive> &outArchive, int &count);

    bool browsing = false;
    bool pathsOnly = false;
};
