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
    // A password question that nobody could answer, or a wrong password, in an unattended run.
    ArchiveErrorWrongPassword = 16,
    // An existing extraction target left as it was in an unattended run.
    ArchiveErrorTargetSkipped = 17,
    // A "qz" job that would write more entries than the format holds.
    ArchiveErrorTooManyQzEntries = 18,
    ArchiveErrorCount
};
