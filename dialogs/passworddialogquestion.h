#pragma once

#include "passwordquestion.h"

// The GUI thread's password question, answered by a PasswordDialog without parent: an archive
// listed for browsing asks through it.
class PasswordDialogQuestion final : public PasswordQuestion
{
public:
    bool askPassword(QString &password) override;

    // Makes the program's one instance the installed question; call once the application object
    // and its translation exist.
    static void install();
};
