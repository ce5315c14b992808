#pragma once

// The worker's error numbers; FileArchive::errorText gives their texts. Callers outside the engine
// pass the numbers too, so each keeps its value.
enum E_ArchiveError
{
    ArchiveErrorNone = 0,
    ArchiveErrorNoFilesToPack = 1,
    ArchiveErrorNoArchiveName = 2,
    ArchiveErrorCannotCreateDirectory = 3,
    ArchiveErrorCannotCreateArchivingObject = 4,
    ArchiveErrorFormatNotSupported = 5,
    ArchiveErrorCannotCreateFile = 6,
    ArchiveErrorCannotRenameFile = 7,
    ArchiveErrorCannotRemoveFile = 8,
    ArchiveErrorCannotOpenFile = 9,
    ArchiveErrorUnpackerInternal = 10,
    ArchiveErrorCannotCreateFolder = 11,
    ArchiveErrorCannotDetermineParameters = 12,
    ArchiveErrorArchiveAmongSources = 13,
    ArchiveErrorMultiVolumeArchive = 14,
    ArchiveErrorParentFolderAmongSources = 15,
    ArchiveErrorCount
};
