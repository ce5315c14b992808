#include "tarcompoundroad.h"

#include "archivepaths.h"
#include "filearchive.h"
#include "updatelist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

// The stream format of a compound: tar.xz is xz, tar.bz2 bzip2, tar.gz gzip.
int streamFormatOf(int compoundId)
{
    switch (compoundId) {
    case tarXzFormatId:
        return xzFormatId;
    case tarBz2FormatId:
        return bzip2FormatId;
    default:
        return gzipFormatId;
    }
}

} // namespace

void TarCompoundRoad::extract(const ExtractParams &job)
{
    extractTarCompound(job);
}

void TarCompoundRoad::compress(CompressParams &job)
{
    compressTarCompound(job);
}

void TarCompoundRoad::extractTarCompound(const ExtractParams &job)
{
    ExtractParams outer = job;
    outer.destination = QDir::toNativeSeparators(job.destination);
    worker.setTotal(std::uint64_t(FileArchive::totalVolumeSize(job.archivePath)));

    const QSet<QString> before = worker.writtenFileSet();
    const bool failedBefore = worker.jobFailed;
    const bool extracted = extractWith7Zip(outer);
    // The inner tar is only what this stage wrote itself: never a file of the user's that it
    // skipped or kept, and never a name guessed from the listing.
    QStringList written;
    for (const QString &path : worker.writtenFileSet()) {
        if (!before.contains(path) && QFileInfo(path).isFile())
            written.append(path);
    }
    const bool stageFailed = !extracted || worker.retryWithNewPassword || (worker.jobFailed && !failedBefore);
    if (stageFailed || written.size() != 1) {
        for (const QString &path : qAsConst(written))
            ::unlink(QFile::encodeName(path).constData());
        return;
    }
    const QString inner = written.first();
    ExtractParams tar = outer;
    tar.archivePath = inner;
    // The outer selection and folder name entries of the outer listing, not of the tar.
    tar.itemIndexes.clear();
    tar.baseFolder.clear();
    tar.password.clear();
    extractWith7Zip(tar);
    ::unlink(QFile::encodeName(inner).constData());
    worker.forgetWrittenFile(inner);
}

void TarCompoundRoad::compressTarCompound(CompressParams &job)
{
    CompressParams tar;
    tar.formatIndex = tarFormatId;
    tar.level = 0;
    tar.methodIndex = ArchiveFormat::Lzma2;
    tar.updateMode = CompressParams::AddAndReplace;
    tar.largePages = false;
    tar.volumeSize = -1;
    tar.baseFolder = job.baseFolder;
    tar.sources = job.sources;
    tar.addIntoFolder = job.addIntoFolder;
    tar.archiveFolder = job.archiveFolder;
    tar.stripPrefix = job.stripPrefix;
    // Always a file of its own: a file of that name is never extended or removed.
    const QString beside = pathWithoutExtension(archiveFileTarget(job.archivePath), true);
    tar.archivePath = uniqueFileName(beside, QStringLiteral("_tmp%1"), true);
    if (!updateWith7Zip(tar)) {
        worker.archivePath = job.archivePath;
        worker.markJobFailed();
        return;
    }
    job.sources = QStringList{tar.archivePath};
    job.files.clear();
    job.baseFolder = QFileInfo(tar.archivePath).path();
    job.addIntoFolder = false;
    worker.items.clear();
    job.formatIndex = streamFormatOf(job.formatIndex);
    const bool written = updateWith7Zip(job);
    worker.commitTempArchive(job, written);
    ::unlink(QFile::encodeName(tar.archivePath).constData());
}
