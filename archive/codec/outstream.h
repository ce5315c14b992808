#pragma once

#include "codecinterfaces.h"
#include "codecobject.h"
#include "streambase.h"

#include <QStringList>

#include <memory>

// What the library writes: an archive (perhaps in volumes) or an extracted file. Small writes are
// gathered in a buffer and every write is checked: a failed write answers E_FAIL, and
// closeFile(true) tells whether every byte reached the file.
class OutStream
    : public CodecObject<OutStream, Exposes<IOutStream, IID_IOutStream, IID_ISequentialOutStream>>,
      public StreamBase
{
public:
    static constexpr qint64 bufferSize = 1 << 20;
    // Writes at least this large go straight to the file.
    static constexpr qint64 directWriteSize = 64 << 10;

    OutStream(const IFileArchiveCallbacksHandler *owner, const QString &path, bool multiVolumeRequested,
              qint64 volumeSize);

    HRESULT Write(const void *data, std::uint32_t size, std::uint32_t *processedSize) noexcept override;
    HRESULT Seek(std::int64_t offset, std::uint32_t seekOrigin, std::uint64_t *newPosition) noexcept override;
    HRESULT SetSize(std::uint64_t newSize) noexcept override;

    // Creates the single file, failing when anything is there (a link included); this is the
    // extraction's access test. errno tells why.
    bool createExclusive();
    bool closeFile(bool synchronous) override;
    // Applies attributes to the open single file through its descriptor (never through a link);
    // false when there is no local file or the change failed.
    bool applyAttributes(std::uint32_t attributes);
    // Files created or truncated, in order: a failed job removes them.
    QStringList writtenFiles() const { return createdFiles; }

protected:
    bool beforeVolumeChange() override;

private:
    friend CodecObject;
    ~OutStream() override;
    bool flush();
    // Writes count bytes at positionInVolume of the open volume.
    bool writeVolume(const char *data, qint64 count, qint64 offset);

    std::unique_ptr<char[]> buffer;
    // Grows up to bufferSize: most extracted files are small.
    qint64 bufferCapacity = 0;
    // The buffered bytes go to the open volume at bufferOffset.
    qint64 bufferOffset = 0;
    qint64 bufferLength = 0;
};
