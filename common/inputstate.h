#pragma once

#include <QtGlobal>

// Key and mouse state for code that must not wait for events. Without a GUI application (the
// administrator program, core-only tools) both answer false.

// Ctrl is down now.
bool isControlPressed();
// The left button is down now, or was pressed since the last query.
bool isLeftButtonPressed();

// Installs the application-wide filter that remembers left presses. Start-up calls it; the first
// query from the GUI thread does it too.
void installInputStateFilter();

// When the main window's tick last saw the left button down, in milliseconds since the epoch (clockMs);
// 0 until then. A drop into another program asks for its data shortly after the button went up.
qint64 lastLeftButtonDownTime();
void setLastLeftButtonDownTime(qint64 ms);
