#pragma once

#include <QString>
#include <QVector>

// One entry of an existing archive that an update keeps.
struct QzKeptEntry
{
    quint32 index = 0; // its place in the old archive's directory
    QString newName;   // empty: the stored name stays
    bool isDir = false;
};

enum class QzCopyFailure
{
    None,
    Open,           // the old archive could not be read or the new one not created
    Copy,           // an entry could not be read from the old archive
    EncryptedBelow, // an encrypted entry would have to move below its offset (a foreign layout)
    Write,          // writing or finalising the new archive failed
    Refused         // an entry or size limit of the new archive
};

struct QzCopyOutcome
{
    QzCopyFailure failure = QzCopyFailure::None;
    QString entryName; // the entry that failed, as listed in the old archive
    int openError = 0; // the reader's error number when the old archive did not open
};

// Writes the kept entries of the one-file archive `archivePath`, in list order, into a new archive
// at `newPath`, unchanged (encrypted entries at their old offsets). Entries with flag 0x0001 are
// left out. On any failure nothing of the new archive remains and the answer is false.
bool qzCopyKeptEntries(const QString &archivePath, const QString &newPath, const QVector<QzKeptEntry> &kept,
                       QzCopyOutcome *outcome = nullptr);
