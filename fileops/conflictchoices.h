#pragma once

#include <QtGlobal>

#include <atomic>

// One answer to the questions that file operations ask: picked for this question, and for all further
// questions of the same kind until the next file-decision reset. Written by the GUI thread while the
// asking worker waits, read by the worker afterwards.
struct ConflictChoice
{
    std::atomic<bool> chosen{false};
    std::atomic<bool> forAll{false};

    void set(bool isChosen, bool isForAll)
    {
        chosen = isChosen;
        forAll = isForAll;
    }
};

// The process-wide record of the user's answers. The order of the eight pairs is an index: the extract
// dialog presets the pair whose position equals its overwrite mode (0 to 4).
struct ConflictChoices
{
    enum Index
    {
        WithConfirmation = 0,
        Replace = 1,
        Skip = 2,
        Rename = 3,
        RenameExisting = 4,
        AsAdministrator = 5,
        Retry = 6,
        Cancel = 7,
        Count = 8,
    };

    static ConflictChoice withConfirmation;
    static ConflictChoice replace;
    static ConflictChoice skip;
    static ConflictChoice rename;
    static ConflictChoice renameExisting;
    static ConflictChoice asAdministrator;
    static ConflictChoice retry;
    static ConflictChoice cancel;

    // The pair at a position of the table above; index must lie in 0 to 7.
    static ConflictChoice &at(int index);
};

// Clears all sixteen flags and elevated mode, then stops the administrator program.
void resetFileDecisions();
// Before each item: single answers of replace, skip, rename and asAdministrator end (the last one also
// ends elevated mode); answers for all, and the other pairs, stay.
void resetItemDecisions();
// After a skip: a single skip ends.
void resetSkipDecision();

bool isReplaceAllChosen();
bool isRenameAllChosen();
bool isSkipAllChosen();
bool isElevationChosenForAll();
