#pragma once

#include <QList>
#include <QString>

// One extraction. A record with an empty archivePath holds no job.
struct ExtractParams
{
    // Reads the setting "RemoveDuplicatesRoot" each time; copies keep the value they were given.
    ExtractParams();

    QString archivePath;
    // The folder to extract into.
    QString destination;
    // A folder name appended to the destination.
    QString subfolder;
    // Entry indexes to extract; empty: every entry.
    QList<int> itemIndexes;
    // 0 full paths, 1 without paths, 2 paths relative to baseFolder.
    int pathMode = 2;
    // 0 ask, 1 replace, 2 skip, 3 rename automatically, 4 rename existing. The jobs read the
    // ConflictChoices pair that the extract dialog presets at this position, never this field.
    int overwriteMode = 0;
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
