/*
 * Rewrites an archive into a new file by opening the old one for reading and the new one for
 * writing, then passing the kept entries one by one from reader to writer. The first failure ends
 * the loop, and the unfinished new file is discarded; success needs both finalising and closing to
 * work.
 */
#include "qzentrycopy.h"

#include "qzarchive.h"
#include "qzformat.h"
#include "qzreader.h"
#include "qzwriter.h"

#include <QFile>
#include <QFileInfo>

bool qzCopyKeptEntries(const QString &archivePath, const QString &newPath, const QVector<QzKeptEntry> &kept,
                       QzCopyOutcome *outcome)
{
    QzCopyOutcome result;
    const auto answer = [&](QzCopyFailure failure) {
        result.failure = failure;
        if (outcome)
            *outcome = result;
        return failure == QzCopyFailure::None;
    };

    // Only a one-file archive is updated; its volumes, if any, are never read as part of it.
    if (!QFileInfo(archivePath).isFile())
        return answer(QzCopyFailure::Open);
    QzArchive *reader = qzOpen(archivePath, 0, 'r', -1, QString(), &result.openError);
    if (!reader)
        return answer(QzCopyFailure::Open);
    // The copies need no password: encrypted data moves unchanged and keeps its offset.
    QzArchive *writer = qzOpen(newPath, 6, 'w', -1, QString());
    if (!writer) {
        qzClose(reader);
        QFile::remove(newPath);
        return answer(QzCopyFailure::Open);
    }

    QzCopyFailure failure = QzCopyFailure::None;
    for (const QzKeptEntry &entry : kept) {
        QzStat stat;
        if (!qzReaderFileStat(reader, entry.index, stat)) {
            failure = QzCopyFailure::Copy;
            // Without a stat there is no name to report, so the index stands in for it.
            result.entryName = QString::number(entry.index);
            break;
        }
        // Flag 0x0001 of the entry itself, wherever it stands in the list.
        if (stat.flags & QzFlagEncryptedZip)
            continue;
        if (!qzWriterAddFromReader(writer, reader, entry.index, entry.newName, entry.isDir)) {
            // The reason is taken from the writer while it still exists; a value without a case of
            // its own counts as a write failure.
            switch (writer->addFailure) {
            case QzAddFailure::EncryptedBelow:
                failure = QzCopyFailure::EncryptedBelow;
                break;
            case QzAddFailure::Copy:
                failure = QzCopyFailure::Copy;
                break;
            case QzAddFailure::Refused:
                failure = QzCopyFailure::Refused;
                break;
            default:
                failure = QzCopyFailure::Write;
                break;
            }
            result.entryName = stat.name;
            break;
        }
    }
    qzClose(reader);
    // Finalising here rather than through qzClose keeps the writer at hand, so that it can still
    // be discarded after a failure.
    if (failure == QzCopyFailure::None && !qzWriterFinalize(writer))
        failure = QzCopyFailure::Write;
    if (failure != QzCopyFailure::None) {
        qzWriterDiscard(writer);
        delete writer;
        return answer(failure);
    }
    // By now the archive is finalised; a failure while ending the writer still removes the new
    // file.
    if (!qzClose(writer)) {
        QFile::remove(newPath);
        return answer(QzCopyFailure::Write);
    }
    return answer(QzCopyFailure::None);
}
