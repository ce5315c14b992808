#pragma once

#include "archiveroad.h"

class PendingLinks;
class QzWorkerHooks;
struct QzArchive;

// The program's own "qz" format, which the codec library never sees: listing, extraction entry by
// entry and compression through the "qz" archive handle, with the worker's conflict questions,
// progress and cancel reaching the reader and the writer through QzWorkerHooks.
class QzRoad : public ArchiveRoad
{
public:
    using ArchiveRoad::ArchiveRoad;

    bool list(const QString &path) override;
    void extract(const ExtractParams &job) override;
    void compress(CompressParams &job) override;

    // Lists a "qz" archive into the worker's item list; false only when there is no file to list.
    bool readQzItems(const QString &path);
    void extractOwnFormat(const ExtractParams &job);
    // After the sources were collected: a new archive in place, or an update through a "_tmp" file.
    void compressOwnFormat(CompressParams &job);

private:
    // A link entry at target: the question about what is there, then its target text kept for the
    // links made at the end. The answers of qzEntryExtractToFile.
    int extractLink(QzArchive *handle, const QString &target, const QString &name, QzWorkerHooks &hooks,
                    PendingLinks &links);
    // A link that is not made is reported by its entry's name and fails the job.
    void failLink(const QString &name);
    // A new archive of count entries fits the format; otherwise the job fails with the limit's text.
    bool fitsEntryLimit(qint64 count);
};
