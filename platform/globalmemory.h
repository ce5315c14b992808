#pragma once

#include "shellinterfaces.h"

#include <QStringList>

#include <cstddef>

// Global memory as the shell passes it in a medium: a handle is the address of a block that holds its
// size and lock count, then the bytes. A drop list is such a block with a DROPFILES head and UTF-16
// names, each ended by a zero, and one more zero after the last.
namespace shell {

// A zero-filled block; null when it cannot be allocated.
HGLOBAL GlobalAlloc(std::size_t bytes) noexcept;
// The block's bytes, one lock more; null for a null handle.
void *GlobalLock(HGLOBAL memory) noexcept;
// One lock less; answers whether the block is still locked.
BOOL GlobalUnlock(HGLOBAL memory) noexcept;
// Frees the block; answers null.
HGLOBAL GlobalFree(HGLOBAL memory) noexcept;
std::size_t GlobalSize(HGLOBAL memory) noexcept;
int globalLockCount(HGLOBAL memory) noexcept;

// Releases pUnkForRelease when the medium names one; otherwise frees the medium's global memory.
// The medium is left empty.
void ReleaseStgMedium(STGMEDIUM *medium) noexcept;

// A drop list of the paths, with wide names.
HGLOBAL makeDropList(const QStringList &paths);
// Index 0xFFFFFFFF: the number of names. A null buffer: the length of the name, without its zero.
// Otherwise copies up to cch - 1 units and a zero and answers the units copied. 0 for an index out of
// range, a list with 8-bit names or a head that points outside the block.
UINT DragQueryFileW(HDROP drop, UINT index, WCHAR *buffer, UINT cch) noexcept;

} // namespace shell
