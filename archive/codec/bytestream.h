#pragma once

#include "codecinterfaces.h"
#include "codecobject.h"

#include <QByteArray>

// A few bytes in memory that cross the library as a stream: the target text of a symbolic link,
// read by the library for an update, or written by it during an extraction. Writes past the limit
// are taken and dropped, so that the library finishes the item; overflowed() then tells.
class ByteStream final
    : public CodecObject<ByteStream, Exposes<IInStream, IID_IInStream, IID_ISequentialInStream>,
                         Exposes<IStreamGetSize, IID_IStreamGetSize>,
                         Exposes<ISequentialOutStream, IID_ISequentialOutStream>>
{
public:
    explicit ByteStream(const QByteArray &bytes = QByteArray(), int limit = 0);

    HRESULT Read(void *data, std::uint32_t size, std::uint32_t *processedSize) noexcept override;
    HRESULT Seek(std::int64_t offset, std::uint32_t seekOrigin, std::uint64_t *newPosition) noexcept override;
    HRESULT GetSize(std::uint64_t *size) noexcept override;
    HRESULT Write(const void *data, std::uint32_t size, std::uint32_t *processedSize) noexcept override;

    const QByteArray &bytes() const { return content; }
    bool overflowed() const { return overflow; }

private:
    friend CodecObject;
    ~ByteStream() = default;

    QByteArray content;
    qint64 position = 0;
    int limit;
    bool overflow = false;
};
