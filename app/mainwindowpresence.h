#pragma once

// Whether the main window exists. A base of the window of its own: the window answers this through a
// static function, while the busy state it also implements answers it through a virtual one of the
// same name, and only a function brought in from another base may stand beside that one.
class MainWindowPresence
{
public:
    static bool exists();

protected:
    static void setPresent(bool present);
    ~MainWindowPresence() = default;
};
