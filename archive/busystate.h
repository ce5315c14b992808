#pragma once

// The main window's busy state, as the archive engine sees it: while a panel's listing is read
// through the codec library in the GUI thread, the window shows a wait cursor and swallows the
// user's input. The window installs itself; with nothing installed there is no busy state.
class BusyState
{
public:
    // The main window exists.
    virtual bool exists() const = 0;
    virtual void beginBusy() = 0;
    virtual void endBusy() = 0;

    // Called in the GUI thread; null uninstalls.
    static void install(BusyState *state);
    static BusyState *installed();

protected:
    ~BusyState() = default;
};
