#pragma once

#include <QList>
#include <QString>

// One extraction. A record with an empty archivePath holds no job.
struct ExtractParams
{
    enum PathMode
    {
        FullPaths = 0,
        WithoutPaths = 1,
        // Relative to baseFolder.
        RelativePaths = 2
    };
    // The positions of the ConflictChoices pairs that the extract dialog presets.
    enum OverwriteMode
    {
        OverwriteWithConfirmation = 0,
        OverwriteReplace = 1,
        OverwriteSkip = 2,
        OverwriteRenameAutomatically = 3,
        OverwriteRenameExisting = 4
    };

    // Reads the setting "RemoveDuplicatesRoot" each time; copies keep the value they were given.
    ExtractParams();

    QString archivePath;
    // The folder to extract into.
    QString destination;
    // A folder name appended to the destination.
    QString subfolder;
    // Entry indexes to extract; empty: every entry.
    QList<int> itemIndexes;
    // A PathMode.
    int pathMode = RelativePaths;
    // An OverwriteMode. The jobs read the ConflictChoices pair that the extract dialog presets at this
    // position, never this field.
    int overwriteMode = OverwriteWithConfirmation;
    bool largePages = true;
    // Tried first; empty: asked for when needed.
    QString password;
    // Folder inside the archive whose contents are extracted.
    QString baseFolder;
    // Do not repeat a root folder that has the destination's name.
    bool eliminateRootDuplication;
    // Carried by copies, read by nothing.
    int unusedNumber = -1;
};
