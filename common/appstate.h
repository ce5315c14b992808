#pragma once

#include <QString>

// Process-wide state shared by every subsystem of a deliverable.

// The absolute path of the real program file (links resolved).
QString appFilePath();
// Takes the program path as started (argv[0]: relative, a bare name or through a link) and stores
// the absolute path of the real program file.
void setAppFilePath(const QString &path);

// The full path of the module (program or loadable module) that holds this code; empty when the
// system cannot name it.
QString moduleFilePath();

// File operations go through the administrator program.
bool isElevatedMode();
void setElevatedMode(bool on);

// The archive worker shows no error texts (XML tasks).
bool isSilentMode();
void setSilentMode(bool on);
