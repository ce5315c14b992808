/*
 * Gives a handle its allocators and manages the lifetime of its directory state. The defaults must
 * be installed first, because the state and both of its arrays come from the handle's own
 * callbacks and go back through them. A handle then holds one state until qzReleaseState clears
 * the pointer. The reserve functions expect that state to exist and report failure through
 * lastError.
 */
#include "qzhandlestate.h"

#include "qzformat.h"

#include <QFile>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

void *defaultAlloc(void *, size_t count, size_t size)
{
    return std::calloc(count, size);
}

void defaultFree(void *, void *address)
{
    std::free(address);
}

void *defaultRealloc(void *, void *address, size_t count, size_t size)
{
    // Unlike calloc, realloc takes a single product, so a wrapping count * size has to be refused
    // here.
    if (size != 0 && count > std::numeric_limits<size_t>::max() / size)
        return nullptr;
    return std::realloc(address, count * size);
}

} // namespace

void qzInstallDefaultAllocators(QzArchive *handle)
{
    // Each callback is filled in separately, so one set by the caller stays.
    if (!handle->alloc)
        handle->alloc = defaultAlloc;
    if (!handle->release)
        handle->release = defaultFree;
    if (!handle->reallocate)
        handle->reallocate = defaultRealloc;
}

bool qzAllocateState(QzArchive *handle)
{
    void *memory = handle->alloc(handle->allocOpaque, 1, sizeof(QzDirectoryState));
    if (!memory) {
        handle->lastError = QzErrorAllocation;
        return false;
    }
    // A caller's own allocator need not return zeroed memory, and the null pointers and zero
    // capacities below depend on it.
    std::memset(memory, 0, sizeof(QzDirectoryState));
    handle->state = static_cast<QzDirectoryState *>(memory);
    // Slot 0 is a real volume, so -1 means none opened and the release loop runs zero times.
    handle->state->highestSlot = -1;
    return true;
}

void qzReleaseState(QzArchive *handle)
{
    QzDirectoryState *state = handle->state;
    if (!state)
        return;
    for (int i = 0; i <= state->highestSlot && i < QzVolumeSlots; ++i) {
        // Deleting the QFile closes it; slots that were never opened hold null, which delete
        // ignores.
        delete state->volumes[i];
        state->volumes[i] = nullptr;
    }
    if (state->directory)
        handle->release(handle->allocOpaque, state->directory);
    if (state->recordOffsets)
        handle->release(handle->allocOpaque, state->recordOffsets);
    handle->release(handle->allocOpaque, state);
    handle->state = nullptr;
}

bool qzReserveDirectory(QzArchive *handle, quint64 needed)
{
    QzDirectoryState *state = handle->state;
    if (needed <= state->directoryCapacity)
        return true;
    quint64 capacity = state->directoryCapacity ? state->directoryCapacity : 1;
    while (capacity < needed)
        capacity *= 2;
    // The fields change only after success, so a refusal leaves the old pointer and capacity in
    // place.
    void *memory = handle->reallocate(handle->allocOpaque, state->directory, capacity, 1);
    if (!memory) {
        handle->lastError = QzErrorAllocation;
        return false;
    }
    state->directory = static_cast<uchar *>(memory);
    state->directoryCapacity = capacity;
    return true;
}

bool qzReserveRecordOffsets(QzArchive *handle, quint64 needed)
{
    QzDirectoryState *state = handle->state;
    if (needed <= state->recordCapacity)
        return true;
    // Needing 5 from empty goes 1, 2, 4, 8.
    quint64 capacity = state->recordCapacity ? state->recordCapacity : 1;
    while (capacity < needed)
        capacity *= 2;
    void *memory = handle->reallocate(handle->allocOpaque, state->recordOffsets, capacity, sizeof(quint64));
    if (!memory) {
        handle->lastError = QzErrorAllocation;
        return false;
    }
    state->recordOffsets = static_cast<quint64 *>(memory);
    state->recordCapacity = capacity;
    return true;
}
