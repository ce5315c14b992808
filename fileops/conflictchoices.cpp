/*
 * Keeps the user's answers for the whole process and ends them at different scopes: all at once,
 * before each item, or after a skip. Elevated mode is tied to the asAdministrator answer, so the
 * resets that end this answer switch the mode off too.
 */
#include "conflictchoices.h"

#include "administratorlauncher.h"
#include "appstate.h"

ConflictChoice ConflictChoices::withConfirmation;
ConflictChoice ConflictChoices::replace;
ConflictChoice ConflictChoices::skip;
ConflictChoice ConflictChoices::rename;
ConflictChoice ConflictChoices::renameExisting;
ConflictChoice ConflictChoices::asAdministrator;
ConflictChoice ConflictChoices::retry;
ConflictChoice ConflictChoices::cancel;

ConflictChoice &ConflictChoices::at(int index)
{
    // The order must match ConflictChoices::Index, since callers pass those numbers.
    static ConflictChoice *const table[Count] = {&withConfirmation, &replace,         &skip,  &rename,
                                                 &renameExisting,   &asAdministrator, &retry, &cancel};
    Q_ASSERT(index >= 0 && index < Count);
    return *table[index];
}

namespace {

bool endSingleAnswer(ConflictChoice &choice)
{
    // An answer for all survives. The result tells the caller whether the answer is now off, which
    // is also true if it was never chosen.
    if (choice.forAll)
        return false;
    choice.chosen = false;
    return true;
}

bool bothSet(const ConflictChoice &choice)
{
    return choice.chosen && choice.forAll;
}

} // namespace

void resetFileDecisions()
{
    for (int i = 0; i < ConflictChoices::Count; ++i)
        ConflictChoices::at(i).set(false, false);
    setElevatedMode(false);
    stopAdministratorHelper();
}

void resetItemDecisions()
{
    endSingleAnswer(ConflictChoices::replace);
    endSingleAnswer(ConflictChoices::skip);
    endSingleAnswer(ConflictChoices::rename);
    // Elevated mode therefore ends before each item unless the answer was given for all.
    if (endSingleAnswer(ConflictChoices::asAdministrator))
        setElevatedMode(false);
}

void resetSkipDecision()
{
    endSingleAnswer(ConflictChoices::skip);
}

bool isReplaceAllChosen()
{
    return bothSet(ConflictChoices::replace);
}

bool isRenameAllChosen()
{
    return bothSet(ConflictChoices::rename);
}

bool isSkipAllChosen()
{
    return bothSet(ConflictChoices::skip);
}

bool isElevationChosenForAll()
{
    return bothSet(ConflictChoices::asAdministrator);
}
