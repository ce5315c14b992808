/*
 * Presents a byte array to the library as a seekable input and as an output with a size cap. Both
 * sides share the content, but position belongs to reading; writes append at the end.
 */
#include "bytestream.h"

#include <algorithm>
#include <cstring>

ByteStream::ByteStream(const QByteArray &bytes, int limit_) : content(bytes), limit(limit_)
{
}

HRESULT ByteStream::Read(void *data, std::uint32_t size, std::uint32_t *processedSize) noexcept
{
    // With 10 bytes and position 8, a request for 5 gives 2. At or past the end it gives 0 with
    // S_OK, which readers take as the end.
    const qint64 n = std::max<qint64>(0, std::min<qint64>(size, content.size() - position));
    if (n > 0)
        std::memcpy(data, content.constData() + position, size_t(n));
    position += n;
    if (processedSize)
        *processedSize = std::uint32_t(n);
    return S_OK;
}

HRESULT ByteStream::Seek(std::int64_t offset, std::uint32_t seekOrigin, std::uint64_t *newPosition) noexcept
{
    qint64 base = 0;
    switch (seekOrigin) {
    case 0:
        break;
    case 1:
        base = position;
        break;
    case 2:
        base = content.size();
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    // Only a negative target is refused; a position past the end is kept.
    if (base + offset < 0)
        return HRESULT_NEGATIVE_SEEK;
    position = base + offset;
    if (newPosition)
        *newPosition = std::uint64_t(position);
    return S_OK;
}

HRESULT ByteStream::GetSize(std::uint64_t *size) noexcept
{
    if (!size)
        return E_POINTER;
    *size = std::uint64_t(content.size());
    return S_OK;
}

HRESULT ByteStream::Write(const void *data, std::uint32_t size, std::uint32_t *processedSize) noexcept
{
    // With limit 10 and 8 bytes held, a write of 5 keeps 2 and sets overflow, yet reports all 5 as
    // written so that the writer carries on.
    const qint64 room = std::max<qint64>(0, qint64(limit) - content.size());
    const qint64 kept = std::min<qint64>(size, room);
    if (kept > 0)
        content.append(static_cast<const char *>(data), int(kept));
    if (kept < qint64(size))
        overflow = true;
    if (processedSize)
        *processedSize = size;
    return S_OK;
}
