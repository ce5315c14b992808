#pragma once

#include "archiveformat.h"
#include "archiveformats.h"

#include <QList>
#include <QString>
#include <QStringList>

// One compress, update, delete-entries or rename-entry job. A record with an empty archivePath holds
// no job.
struct CompressParams
{
    // How added files meet the archive's existing entries.
    enum UpdateMode
    {
        AddAndReplace = 0,
        UpdateAndAdd = 1,
        Refresh = 2,
        Synchronize = 3
    };
    // The paths mode of the compress dialog and of task files, which basePathForMode turns into the
    // base folder.
    enum PathMode
    {
        RelativePaths = 0,
        FullPaths = 1,
        AbsolutePaths = 2
    };

    QString archivePath;
    // The folder to which stored names are relative; empty: every source keeps its absolute path.
    QString baseFolder;
    // The paths the user chose.
    QStringList sources;
    // The files the job adds, filled by the job from sources.
    QStringList files;
    // Row of the format table.
    int formatIndex = sevenZipFormatId;
    int level = 5;
    // Index into compressionMethodNames.
    int methodIndex = ArchiveFormat::Lzma;
    // An UpdateMode.
    int updateMode = AddAndReplace;
    bool largePages = true;
    QString password;
    // Size of every volume but the last; -1: one archive file.
    qint64 volumeSize = -1;
    // The threads the job may keep busy; 0 or less: as many as the process has processors.
    int threadCount = 0;
    // Entry indexes (ArchiveItemInfo::index) of the entries to delete. These are not positions in the
    // worker's item list: the two differ as soon as the listing leaves an entry out.
    QList<int> deleteIndexes;
    // Entry index (ArchiveItemInfo::index) of the entry to rename; -1: none.
    qint64 renameIndex = -1;
    // New last name component of that entry.
    QString newName;
    // With addIntoFolder: the folder inside the archive that receives the added files.
    QString archiveFolder;
    // With addIntoFolder: the text removed from the front of each added path.
    QString stripPrefix;
    bool addIntoFolder = false;
    // Carried by copies, read by nothing.
    bool unusedFlag = false;
    QString unusedText;

    // Brings archivePath, baseFolder, archiveFolder and sources to native separators.
    void toNativeSeparators();
    // The sum of the sizes of the regular files among files; folders and missing paths count 0.
    quint64 totalSize() const;
    // threadCount, or the processors of the process when that is not positive.
    int threads() const;
};

// The base folder for a paths mode (CompressParams::PathMode) of the compress dialog and of task
// files: relative paths the path itself, full paths the root of its volume, any other mode (absolute
// paths) "".
QString basePathForMode(const QString &path, int mode);

// The base folder of a job: base itself when it holds every source (a folder holds what lies below
// it, never itself), otherwise the deepest folder that holds them all, so that no stored name is
// empty or climbs out with "..". An empty base (absolute names) stays empty.
QString baseFolderHoldingSources(const QString &base, const QStringList &sources);

// The name under which a file of a job is stored in the archive. The update callback names new items
// with it and an update matches files against existing entries with it, so that a changed file
// always replaces its entry instead of being added beside it.
// - baseFolder empty: the file's absolute path;
// - baseFolder set, addIntoFolder off: the absolute path relative to baseFolder;
// - addIntoFolder on: the path as listed, less as many characters as stripPrefix (or, when that is
//   empty, baseFolder) has, less one leading "/", with archiveFolder and "/" in front when set.
QString storedItemName(const CompressParams &params, const QString &itemPath);
