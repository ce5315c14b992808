#pragma once

#include <QtGlobal>

// Starting and ending the administrator program, "Tomlivar Administrator <pid>" from the program's own
// folder: directly when this process runs as root, through pkexec when it is on PATH, otherwise not at
// all (as when the user refuses the elevation).

// True when the program says "ready", or when one that this process started still runs.
bool startAdministratorHelper();
// Releases the shared clients, then ends every administrator program started (or waiting to start):
// closing its lifeline ends it; one that is still there after 3 s is killed where permitted.
void stopAdministratorHelper();

// The listener on the port is the administrator program recorded for this process: its uid is the one
// expected for the way it was started, it holds the socket (where its descriptors can be read) and it
// still runs. Checked by every client before it sends anything.
bool isAdministratorListener(quint16 port);

// Records an already running process (a test playing the administrator program) as this process's
// administrator program. Stopping only forgets it.
void adoptAdministratorHelper(qint64 pid);
// The pid of the recorded administrator program, or 0.
qint64 administratorHelperPid();
