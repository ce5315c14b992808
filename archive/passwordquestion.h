#pragma once

#include <QString>

// The password question of the GUI thread, for an archive opened there for browsing. The dialogs
// install their password dialog; with nothing installed the question counts as cancelled. Job
// threads never use it: they ask through the worker's getPassword signal.
class PasswordQuestion
{
public:
    // Runs the question modally; false when the user cancelled. password starts empty.
    virtual bool askPassword(QString &password) = 0;

    // Called in the GUI thread; null uninstalls.
    static void install(PasswordQuestion *question);
    static PasswordQuestion *installed();

protected:
    ~PasswordQuestion() = default;
};
