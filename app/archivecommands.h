#pragma once

#include "commandline.h"

// Runs the archive command of a command line ("a", "as", "xml", "e", "eh", "ed", "em", "em_here",
// "em_to_archive_dir") through the flows and returns the program's exit code: 1 for an XML task
// that failed or has nothing to run, else 0. Any other command returns -1 and runs nothing.
int runArchiveCommand(const CommandLineDecision &decision);
