#pragma once

#include "codecinterfaces.h"
#include "codecobject.h"
#include "streambase.h"

#include <memory>

// What the library reads: an archive (perhaps a row of volumes), a volume it asks for, or a source
// file of an update. Reads are served from a read-ahead buffer, since the handlers read headers a
// few bytes at a time; large reads go straight into the library's buffer.
class InStream : public CodecObject<InStream, Exposes<IInStream, IID_IInStream, IID_ISequentialInStream>,
                                    Exposes<IStreamGetSize, IID_IStreamGetSize>,
                                    Exposes<IStreamGetProps, IID_IStreamGetProps>,
                                    Exposes<IStreamGetProps2, IID_IStreamGetProps2>>,
                 public StreamBase
{
public:
    static constexpr qint64 readAheadSize = 1 << 20;
    // Reads at least this large that the buffer does not hold skip it: a copy through the buffer
    // would cost more than the call it saves.
    static constexpr qint64 directReadSize = 64 << 10;

    InStream(const IFileArchiveCallbacksHandler *owner, const QString &path, bool multiVolumeRequested);

    HRESULT Read(void *data, std::uint32_t size, std::uint32_t *processedSize) noexcept override;
    HRESULT Seek(std::int64_t offset, std::uint32_t seekOrigin, std::uint64_t *newPosition) noexcept override;
    HRESULT GetSize(std::uint64_t *size) noexcept override;
    HRESULT GetProps(std::uint64_t *size, FILETIME *cTime, FILETIME *aTime, FILETIME *mTime,
                     std::uint32_t *attrib) noexcept override;
    HRESULT GetProps2(CStreamFileProps *props) noexcept override;

    bool closeFile(bool synchronous) override;

private:
    friend CodecObject;
    ~InStream() override = default;
    // Reads at most count bytes at position from the open volume; -1 on failure.
    qint64 readVolume(char *data, qint64 count);

    std::unique_ptr<char[]> buffer;
    qint64 bufferCapacity = 0;
    // The buffered bytes are the logical range [bufferStart, bufferStart + bufferLength).
    qint64 bufferStart = 0;
    qint64 bufferLength = 0;
};
