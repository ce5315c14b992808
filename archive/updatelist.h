#pragma once

#include "archiveiteminfo.h"
#include "compressparams.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

// Removes the entries whose index (ArchiveItemInfo::index, never a position in the list) is in
// deleteIndexes, and every entry below a removed entry's path + "/". Repeated indexes count once.
void removeDeletedEntries(QList<ArchiveItemInfo> &items, const QList<int> &deleteIndexes);

// Gives the entry whose index is renameIndex the last name component newName: its newName becomes the
// new full path, and every entry below it gets the new path followed by the rest of its own. Entries
// that merely begin with the same text (a/bx.txt beside a/b) keep their names. -1 or an index that no
// entry has: nothing.
void applyRenamedEntry(QList<ArchiveItemInfo> &items, qint64 renameIndex, const QString &newName);

// Whether a file's modification time is later than an entry's at the precision the archive keeps
// (whole seconds, or two seconds for DOS times): a file that was not touched is never newer than
// the entry made from it.
bool isNewerThanEntry(const QDateTime &fileTime, const QDateTime &entryTime, int precisionSeconds);

// The time precision, in seconds, of the entries of an archive of a format id: 2 for zip and "qz"
// (DOS times), 1 for the rest.
int entryTimePrecision(int formatId);

// The file that an archive path stands for: the final target of a symbolic link (even a dangling
// one's absolute target), else the path itself. An update writes beside it and puts the new archive
// in its place, so that a link to an archive stays a link.
QString archiveFileTarget(const QString &path);

// Creates the temporary file of an update of target, exclusively, under the first free name that
// uniqueFileName gives with "_tmp%1": a name that another job takes meanwhile gives the next one. The
// new, empty file is the caller's. When it cannot be created for another reason, the first free
// name is given all the same, and the writer meets that error itself.
QString createTemporaryArchive(const QString &target);

// The steps of the archive commit after which a test may fail it (see CommitFileFunctions).
enum class CommitStep
{
    // The old archive is also under the backup name.
    BackupMade,
    // The new archive is under the archive's name.
    ArchiveReplaced
};

// The file functions of the archive commit, replaceable by tests to refuse one step; empty members
// stand for the elevation-aware elevatedReplaceFile and elevatedRemovePath, and for linkOrCopyFile.
// afterStep, when set, is called after each step, where a test may look at the files or end the
// process.
struct CommitFileFunctions
{
    std::function<bool(const QString &from, const QString &to)> replaceFile;
    std::function<bool(const QString &path, bool toRecycleBin)> removePath;
    std::function<bool(const QString &from, const QString &to)> linkFile;
    std::function<void(CommitStep step)> afterStep;
};
void setCommitFileFunctions(const CommitFileFunctions &functions);
bool commitReplaceFile(const QString &from, const QString &to);
bool commitRemovePath(const QString &path);
bool commitLinkFile(const QString &from, const QString &to);
void notifyCommitStep(CommitStep step);

// A second name for the file from, which must not exist yet: a hard link, or a whole copy (mode bits
// kept) where the file system refuses hard links. Local only: false in elevated mode, and whenever the
// name could not be made, with nothing left under it.
bool linkOrCopyFile(const QString &from, const QString &to);

// Test hook: called with the path the folder walk shows as its current file (every 300th path).
void setFolderWalkHook(const std::function<void(const QString &path)> &hook);
void notifyFolderWalkHook(const QString &path);
