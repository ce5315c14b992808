#pragma once

#include <QtGlobal>

#include <functional>

// Milliseconds since the epoch, for the rules that compare two moments of user input (the drop and
// drag-data time windows, the main window's tick). Replaceable for tests; an empty function restores
// the real clock.
qint64 clockMs();
void setClockMs(std::function<qint64()> clock);
