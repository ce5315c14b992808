#pragma once

#include "qzarchive.h"

// Shared by the reader and the writer: the handle's allocator defaults and its directory state.

void qzInstallDefaultAllocators(QzArchive *handle);
// A zeroed directory state from the handle's allocator; false (error 16) when it refuses.
bool qzAllocateState(QzArchive *handle);
// Closes every volume file, releases the directory arrays and the state.
void qzReleaseState(QzArchive *handle);
// Makes room for `needed` directory bytes, doubling the capacity from 1.
bool qzReserveDirectory(QzArchive *handle, quint64 needed);
bool qzReserveRecordOffsets(QzArchive *handle, quint64 needed);
// End the handle's compressor and its inflater.
void qzReleaseDeflater(QzArchive *handle);
void qzReleaseInflater(QzArchive *handle);
