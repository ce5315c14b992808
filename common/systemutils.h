#pragma once

#include <QString>

// Process priority classes, as the archive progress dialog chooses them.
constexpr int idlePriorityClass = 0x40;
constexpr int normalPriorityClass = 0x20;

// The class last set (normal until then).
int currentPriorityClass();
// Records the class and gives every thread of the process its nice value: idle is 19, any other class
// 0. Raising the priority again needs privileges; without them the threads stay as they are.
void setCurrentPriorityClass(int priorityClass);

void sleepMs(int ms);

// The threads an archive job may keep busy: the processors this process may run on, at least 1.
int jobThreadCount();

// Names the system's zone file in TZ when TZ is unset. The C library then reads the zone once;
// without it every local-time conversion looks at the zone file again. Called at the start of main,
// before any other thread runs: changing the environment later is not safe.
void pinLocalTimeZone();

QString applicationVersion();
// The year of the program's rights notice.
QString applicationCopyrightYear();

// Removes the shell extension's value from the machine's shared-library counters ("SharedDLLs" in
// the registry stand-in) and reports the outcome in debug lines.
void removeSharedDllCounter();

// Before the toolkit or the codec library read the environment: when the character type it names is
// not UTF-8 (LANG unset, "C", "POSIX", a legacy character set), the process takes LC_CTYPE "C.UTF-8",
// so that file names and archive names are converted as UTF-8; the other categories keep what the
// environment gave them, also one that LC_ALL set. A locale that is not installed, which sets no
// category at all, gives way to "C.UTF-8" for all of them.
void useUtf8CharacterType();
