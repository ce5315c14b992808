#pragma once

// Closing a written file can be slow (network file systems flush it, scanners look at it). Written
// files whose stream was abandoned are closed by one process-wide thread that takes descriptors
// from a queue; files whose close result matters, and files that were only read, are closed by the
// thread that used them.

// Hands a descriptor to the closing thread; the count rises until it is closed.
void closeInBackground(int fd);
// Descriptors handed over and not yet closed.
int pendingCloseCount();
// Returns as soon as nothing is pending; while it waits, the calling thread's events are served.
void waitForPendingCloses();
