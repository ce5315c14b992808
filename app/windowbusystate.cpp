/*
 * Forwards the engine's calls to the window's own functions; the leading :: keeps beginBusy and
 * endBusy from calling themselves.
 */
#include "windowbusystate.h"

#include "appfilter.h"
#include "mainwindowpresence.h"

bool WindowBusyState::exists() const
{
    return MainWindowPresence::exists();
}

void WindowBusyState::beginBusy()
{
    ::beginBusy();
}

void WindowBusyState::endBusy()
{
    ::endBusy();
}
