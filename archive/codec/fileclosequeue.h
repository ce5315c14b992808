#pragma once

// Closing a file can be slow (network file systems, scanners). Read-only and abandoned files are
// closed by one process-wide thread that takes descriptors from a queue; files whose close result
// matters are closed by their owner.

// Hands a descriptor to the closing thread; the count rises until it is closed.
void closeInBackground(int fd);
// Descriptors handed over and not yet closed.
int pendingCloseCount();
// Returns once nothing is pending, processing the calling thread's events every 5 ms meanwhile.
void waitForPendingCloses();
