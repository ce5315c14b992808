#pragma once

#include "commandline.h"

// The main-window branch of a command line: opens the window on the path it names (or on the saved
// place), runs the event loop until the window is closed, deletes the window and returns the loop's
// exit code.
int runMainWindow(const CommandLineDecision &decision);
