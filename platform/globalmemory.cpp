/*
 * Implements shell-style global memory on the C++ heap and, on top of it, writes and parses drop
 * lists. Blocks come from GlobalAlloc and end in GlobalFree, either directly or through
 * ReleaseStgMedium. makeDropList fills a block that DragQueryFileW later reads; the latter parses
 * the whole list anew on each call, so no parsed state is kept between calls. The lock count is
 * bookkeeping only: it neither blocks access nor delays freeing.
 */
#include "globalmemory.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace shell {

// The alignment pads the header to a multiple of 16 bytes, so the payload behind it is aligned as
// well as the block itself.
struct alignas(16) GlobalBlock
{
    std::size_t size;
    int lockCount;
};

namespace {

unsigned char *bytesOf(HGLOBAL memory)
{
    return reinterpret_cast<unsigned char *>(memory + 1);
}

constexpr UINT countQuery = 0xFFFFFFFFu;

// The names of a locked drop list, as offsets and lengths in 16-bit units from the first name.
struct DropNames
{
    const unsigned char *first = nullptr;
    std::vector<std::pair<std::size_t, std::size_t>> names;
};

// Offsets stay valid only while the block lives, since the names are not copied. For the units a,
// 0, b, c, 0, 0 the result is (0,1) and (2,2); the zero at 5 equals start and ends the scan. A
// last name without its zero is left out.
DropNames readDropNames(HDROP drop)
{
    DropNames list;
    if (!drop || drop->size < sizeof(DROPFILES))
        return list;
    DROPFILES head;
    std::memcpy(&head, bytesOf(drop), sizeof head);
    if (!head.fWide || head.pFiles < sizeof(DROPFILES) || head.pFiles > drop->size)
        return list;
    list.first = bytesOf(drop) + head.pFiles;
    const std::size_t units = (drop->size - head.pFiles) / sizeof(WCHAR);
    std::size_t start = 0;
    for (std::size_t at = 0; at < units; ++at) {
        WCHAR unit;
        // pFiles may be odd, so a unit is copied out instead of being read through a WCHAR
        // pointer.
        std::memcpy(&unit, list.first + at * sizeof(WCHAR), sizeof unit);
        if (unit != u'\0')
            continue;
        // An empty name ends the list.
        if (at == start)
            break;
        list.names.emplace_back(start, at - start);
        start = at + 1;
    }
    return list;
}

} // namespace

HGLOBAL GlobalAlloc(std::size_t bytes) noexcept
{
    // Without this check the sum below could wrap to a small allocation, and the memset would run
    // past it.
    if (bytes > std::size_t(-1) - sizeof(GlobalBlock))
        return nullptr;
    void *raw = ::operator new(sizeof(GlobalBlock) + bytes, std::nothrow);
    if (!raw)
        return nullptr;
    HGLOBAL memory = new (raw) GlobalBlock{bytes, 0};
    std::memset(bytesOf(memory), 0, bytes);
    return memory;
}

void *GlobalLock(HGLOBAL memory) noexcept
{
    if (!memory)
        return nullptr;
    ++memory->lockCount;
    return bytesOf(memory);
}

BOOL GlobalUnlock(HGLOBAL memory) noexcept
{
    if (!memory || memory->lockCount == 0)
        return 0;
    --memory->lockCount;
    return memory->lockCount > 0 ? 1 : 0;
}

HGLOBAL GlobalFree(HGLOBAL memory) noexcept
{
    if (memory) {
        memory->~GlobalBlock();
        ::operator delete(memory);
    }
    return nullptr;
}

std::size_t GlobalSize(HGLOBAL memory) noexcept
{
    return memory ? memory->size : 0;
}

int globalLockCount(HGLOBAL memory) noexcept
{
    return memory ? memory->lockCount : 0;
}

void ReleaseStgMedium(STGMEDIUM *medium) noexcept
{
    if (!medium)
        return;
    // With a release object set, the memory is not freed here as well; its lifetime is left to
    // that object.
    if (medium->pUnkForRelease)
        medium->pUnkForRelease->Release();
    else if (medium->tymed == TYMED_HGLOBAL)
        GlobalFree(medium->hGlobal);
    medium->tymed = TYMED_NULL;
    medium->hGlobal = nullptr;
    medium->pUnkForRelease = nullptr;
}

HGLOBAL makeDropList(const QStringList &paths)
{
    // Starts at 1 for the closing zero: "/a" and "/bc" need 1 + 3 + 4 = 8 units.
    std::size_t units = 1;
    for (const QString &path : paths)
        units += std::size_t(path.size()) + 1;
    HGLOBAL memory = GlobalAlloc(sizeof(DROPFILES) + units * sizeof(WCHAR));
    if (!memory)
        return nullptr;
    unsigned char *bytes = bytesOf(memory);
    const DROPFILES head{sizeof(DROPFILES), {0, 0}, 0, 1};
    std::memcpy(bytes, &head, sizeof head);
    // The block is zero-filled, so every name's zero and the closing one are there already.
    unsigned char *at = bytes + sizeof(DROPFILES);
    for (const QString &path : paths) {
        std::memcpy(at, path.utf16(), std::size_t(path.size()) * sizeof(WCHAR));
        at += (std::size_t(path.size()) + 1) * sizeof(WCHAR);
    }
    return memory;
}

UINT DragQueryFileW(HDROP drop, UINT index, WCHAR *buffer, UINT cch) noexcept
{
    if (!GlobalLock(drop))
        return 0;
    const DropNames list = readDropNames(drop);
    UINT answer = 0;
    if (index == countQuery) {
        answer = UINT(list.names.size());
    } else if (index < list.names.size()) {
        const auto [start, length] = list.names[index];
        if (!buffer) {
            answer = UINT(length);
        } else if (cch > 0) {
            // The check above keeps cch - 1 from wrapping. A name of 5 units with cch 4 is cut to
            // 3 plus the zero, and the answer is 3.
            const std::size_t copied = std::min<std::size_t>(length, cch - 1);
            std::memcpy(buffer, list.first + start * sizeof(WCHAR), copied * sizeof(WCHAR));
            buffer[copied] = u'\0';
            answer = UINT(copied);
        }
    }
    GlobalUnlock(drop);
    return answer;
}

} // namespace shell
