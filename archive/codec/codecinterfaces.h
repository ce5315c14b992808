/*
 * Fixes the binary contract between this program and the codec library: identifiers, property
 * numbers, result codes, shared structures and abstract interfaces. Either side finds an interface
 * by its GUID through QueryInterface and then calls it by vtable slot, so a changed method order
 * or parameter type breaks calls at run time without a compile error. Our side implements the
 * streams and the open, extract and update callbacks, while the library implements the archive
 * handlers. A handler receives a callback for one operation and asks it for streams item by item.
 */
#pragma once

#include "comtypes.h"

#include <cstddef>
#include <cstdint>

// Our own declarations of the codec library's interfaces, in its vtable order: each is a plain
// struct of pure virtual functions after IUnknown's three, with no destructor and no calling
// convention of its own (the library is built for plain x86-64 System V here). A destructor would
// shift every slot. The identifiers are written out and compared with the library's exported ones
// by the tests; they are inline, one object each in the whole program, so that templates can name
// them.

// {23170F69-40C1-278A-0000-00gg00ii0000}: the library's interface identifiers.
constexpr GUID codecInterfaceId(std::uint8_t group, std::uint8_t id)
{
    // Group 0x06 with id 0x60 gives {23170F69-40C1-278A-0000-000600600000}, the identifier of
    // IInArchive. Only these two bytes tell the library's interfaces apart.
    return GUID{0x23170F69, 0x40C1, 0x278A, {0x00, 0x00, 0x00, group, 0x00, id, 0x00, 0x00}};
}

// The standard COM identifier, which does not follow the library's pattern and so is spelled out
// in full.
inline constexpr GUID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID IID_IProgress = codecInterfaceId(0x00, 0x05);
inline constexpr GUID IID_ISequentialInStream = codecInterfaceId(0x03, 0x01);
inline constexpr GUID IID_ISequentialOutStream = codecInterfaceId(0x03, 0x02);
inline constexpr GUID IID_IInStream = codecInterfaceId(0x03, 0x03);
inline constexpr GUID IID_IOutStream = codecInterfaceId(0x03, 0x04);
inline constexpr GUID IID_IStreamGetSize = codecInterfaceId(0x03, 0x06);
inline constexpr GUID IID_IStreamGetProps = codecInterfaceId(0x03, 0x08);
inline constexpr GUID IID_IStreamGetProps2 = codecInterfaceId(0x03, 0x09);
inline constexpr GUID IID_ICompressProgressInfo = codecInterfaceId(0x04, 0x04);
inline constexpr GUID IID_ICryptoGetTextPassword = codecInterfaceId(0x05, 0x10);
inline constexpr GUID IID_ICryptoGetTextPassword2 = codecInterfaceId(0x05, 0x11);
inline constexpr GUID IID_ISetProperties = codecInterfaceId(0x06, 0x03);
inline constexpr GUID IID_IArchiveOpenCallback = codecInterfaceId(0x06, 0x10);
inline constexpr GUID IID_IArchiveExtractCallback = codecInterfaceId(0x06, 0x20);
inline constexpr GUID IID_IArchiveOpenVolumeCallback = codecInterfaceId(0x06, 0x30);
inline constexpr GUID IID_IInArchive = codecInterfaceId(0x06, 0x60);
inline constexpr GUID IID_IArchiveUpdateCallback = codecInterfaceId(0x06, 0x80);
inline constexpr GUID IID_IArchiveUpdateCallback2 = codecInterfaceId(0x06, 0x82);
inline constexpr GUID IID_IOutArchive = codecInterfaceId(0x06, 0xA0);

// The hexadecimal value has its top bit set, the COM mark of a failure; the cast turns it into a
// negative HRESULT.
constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
// The library's answer to a seek before the start.
constexpr HRESULT HRESULT_NEGATIVE_SEEK = static_cast<HRESULT>(0x80070083u);

// Property ids that cross the boundary.
enum : PROPID
{
    // These numbers are part of the library's binary interface, so they must keep their values;
    // the gaps are ids that this program does not name.
    kpidPath = 3,
    kpidName = 4,
    kpidIsDir = 6,
    kpidSize = 7,
    kpidPackSize = 8,
    kpidAttrib = 9,
    kpidCTime = 10,
    kpidATime = 11,
    kpidMTime = 12,
    kpidIsAnti = 21,
    kpidPosixAttrib = 53,
    kpidSymLink = 54
};

// Extract modes and item results.
enum : std::int32_t
{
    // The library passes one of these to GetStream and PrepareOperation, to say what it is about
    // to do with an item.
    askExtractModeExtract = 0,
    askExtractModeTest = 1,
    askExtractModeSkip = 2
};
enum : std::int32_t
{
    // The list has a gap between 3 and 9, so a receiver must treat any value other than
    // operationResultOk as a failure, not just the ones named here.
    operationResultOk = 0,
    operationResultUnsupportedMethod = 1,
    operationResultDataError = 2,
    operationResultCrcError = 3,
    operationResultWrongPassword = 9
};

// What GetProps2 fills: 64 bytes.
struct CStreamFileProps
{
    // Four 8-byte fields, two 4-byte fields and three 8-byte times make 32 + 8 + 24 = 64 bytes
    // without padding. Reordering the fields would keep the size, and so pass the check below, yet
    // give the library wrong values.
    std::uint64_t Size;
    std::uint64_t VolID;
    std::uint64_t FileID_Low;
    std::uint64_t FileID_High;
    std::uint32_t NumLinks;
    std::uint32_t Attrib;
    FILETIME CTime;
    FILETIME ATime;
    FILETIME MTime;
};

// Base of the extract and update callbacks. Its two methods take slots 3 and 4, after IUnknown's
// slots 0 to 2, and the derived callbacks continue from slot 5.
struct IProgress : IUnknown
{
    // noexcept on these methods keeps a C++ exception from unwinding into the library's frames:
    // one that escapes an implementation ends the program instead.
    virtual HRESULT SetTotal(std::uint64_t total) noexcept = 0;
    virtual HRESULT SetCompleted(const std::uint64_t *completed) noexcept = 0;

protected:
    // Protected and not virtual: it adds no vtable slot, and nobody can delete an object through
    // an interface pointer. Objects end through Release.
    ~IProgress() = default;
};

struct ISequentialInStream : IUnknown
{
    // Sizes are 32-bit, so a single call moves less than 4 GiB; larger data takes several calls,
    // with processedSize telling how much each one moved.
    virtual HRESULT Read(void *data, std::uint32_t size, std::uint32_t *processedSize) noexcept = 0;

protected:
    ~ISequentialInStream() = default;
};

struct ISequentialOutStream : IUnknown
{
    virtual HRESULT Write(const void *data, std::uint32_t size, std::uint32_t *processedSize) noexcept = 0;

protected:
    ~ISequentialOutStream() = default;
};

// Extends the sequential stream, so Read stays in slot 3 and Seek follows in slot 4. The same
// pointer therefore serves callers that know only ISequentialInStream.
struct IInStream : ISequentialInStream
{
    virtual HRESULT Seek(std::int64_t offset, std::uint32_t seekOrigin,
                         std::uint64_t *newPosition) noexcept = 0;

protected:
    ~IInStream() = default;
};

struct IOutStream : ISequentialOutStream
{
    // The offset is signed because it may be relative to the current position or the end; the
    // resulting position is unsigned.
    virtual HRESULT Seek(std::int64_t offset, std::uint32_t seekOrigin,
                         std::uint64_t *newPosition) noexcept = 0;
    virtual HRESULT SetSize(std::uint64_t newSize) noexcept = 0;

protected:
    ~IOutStream() = default;
};

// Derives from IUnknown directly, not from a stream. An object that offers both has a separate
// vtable pointer for each, so QueryInterface must return the pointer cast to the interface asked
// for.
struct IStreamGetSize : IUnknown
{
    virtual HRESULT GetSize(std::uint64_t *size) noexcept = 0;

protected:
    ~IStreamGetSize() = default;
};

struct IStreamGetProps : IUnknown
{
    virtual HRESULT GetProps(std::uint64_t *size, FILETIME *cTime, FILETIME *aTime, FILETIME *mTime,
                             std::uint32_t *attrib) noexcept = 0;

protected:
    ~IStreamGetProps() = default;
};

struct IStreamGetProps2 : IUnknown
{
    virtual HRESULT GetProps2(CStreamFileProps *props) noexcept = 0;

protected:
    ~IStreamGetProps2() = default;
};

struct ICompressProgressInfo : IUnknown
{
    virtual HRESULT SetRatioInfo(const std::uint64_t *inSize, const std::uint64_t *outSize) noexcept = 0;

protected:
    ~ICompressProgressInfo() = default;
};

struct ICryptoGetTextPassword : IUnknown
{
    virtual HRESULT CryptoGetTextPassword(BSTR *password) noexcept = 0;

protected:
    ~ICryptoGetTextPassword() = default;
};

struct ICryptoGetTextPassword2 : IUnknown
{
    // Unlike ICryptoGetTextPassword, this form has a flag beside the string, so that the answer
    // can be that no password is set.
    virtual HRESULT CryptoGetTextPassword2(std::int32_t *passwordIsDefined, BSTR *password) noexcept = 0;

protected:
    ~ICryptoGetTextPassword2() = default;
};

struct ISetProperties : IUnknown
{
    // names and values run in parallel: entry i of one belongs to entry i of the other, and count
    // is the length of both.
    virtual HRESULT SetProperties(const wchar_t *const *names, const PROPVARIANT *values,
                                  std::uint32_t count) noexcept = 0;

protected:
    ~ISetProperties() = default;
};

// Not derived from IProgress although the method names match: here both calls take a file count
// and a byte count by pointer.
struct IArchiveOpenCallback : IUnknown
{
    virtual HRESULT SetTotal(const std::uint64_t *files, const std::uint64_t *bytes) noexcept = 0;
    virtual HRESULT SetCompleted(const std::uint64_t *files, const std::uint64_t *bytes) noexcept = 0;

protected:
    ~IArchiveOpenCallback() = default;
};

struct IArchiveOpenVolumeCallback : IUnknown
{
    virtual HRESULT GetProperty(PROPID propId, PROPVARIANT *value) noexcept = 0;
    virtual HRESULT GetStream(const wchar_t *name, IInStream **stream) noexcept = 0;

protected:
    ~IArchiveOpenVolumeCallback() = default;
};

struct IArchiveExtractCallback : IProgress
{
    // A stream stored here carries a reference for the library, so the implementation must add one
    // before it returns. A null stream with S_OK makes the library pass over the item's data.
    virtual HRESULT GetStream(std::uint32_t index, ISequentialOutStream **stream,
                              std::int32_t askExtractMode) noexcept = 0;
    virtual HRESULT PrepareOperation(std::int32_t askExtractMode) noexcept = 0;
    virtual HRESULT SetOperationResult(std::int32_t result) noexcept = 0;

protected:
    ~IArchiveExtractCallback() = default;
};

struct IArchiveUpdateCallback : IProgress
{
    // newData and newProps are separate, so an item can keep its packed data from the old archive,
    // found through indexInArchive, while its properties change.
    virtual HRESULT GetUpdateItemInfo(std::uint32_t index, std::int32_t *newData, std::int32_t *newProps,
                                      std::uint32_t *indexInArchive) noexcept = 0;
    virtual HRESULT GetProperty(std::uint32_t index, PROPID propId, PROPVARIANT *value) noexcept = 0;
    virtual HRESULT GetStream(std::uint32_t index, ISequentialInStream **stream) noexcept = 0;
    virtual HRESULT SetOperationResult(std::int32_t result) noexcept = 0;

protected:
    ~IArchiveUpdateCallback() = default;
};

// Adds the two volume methods after those of the base, in slots 9 and 10, so a pointer to it also
// works as a plain IArchiveUpdateCallback.
struct IArchiveUpdateCallback2 : IArchiveUpdateCallback
{
    virtual HRESULT GetVolumeSize(std::uint32_t index, std::uint64_t *size) noexcept = 0;
    virtual HRESULT GetVolumeStream(std::uint32_t index, ISequentialOutStream **stream) noexcept = 0;

protected:
    ~IArchiveUpdateCallback2() = default;
};

struct IInArchive : IUnknown
{
    virtual HRESULT Open(IInStream *stream, const std::uint64_t *maxCheckStartPosition,
                         IArchiveOpenCallback *openCallback) noexcept = 0;
    virtual HRESULT Close() noexcept = 0;
    virtual HRESULT GetNumberOfItems(std::uint32_t *count) noexcept = 0;
    virtual HRESULT GetProperty(std::uint32_t index, PROPID propId, PROPVARIANT *value) noexcept = 0;
    // indexes must be in ascending order; a null pointer with a count of 0xFFFFFFFF stands for the
    // whole archive.
    virtual HRESULT Extract(const std::uint32_t *indexes, std::uint32_t count, std::int32_t testMode,
                            IArchiveExtractCallback *callback) noexcept = 0;
    virtual HRESULT GetArchiveProperty(PROPID propId, PROPVARIANT *value) noexcept = 0;
    virtual HRESULT GetNumberOfProperties(std::uint32_t *count) noexcept = 0;
    virtual HRESULT GetPropertyInfo(std::uint32_t index, BSTR *name, PROPID *propId,
                                    VARTYPE *type) noexcept = 0;
    virtual HRESULT GetNumberOfArchiveProperties(std::uint32_t *count) noexcept = 0;
    virtual HRESULT GetArchivePropertyInfo(std::uint32_t index, BSTR *name, PROPID *propId,
                                           VARTYPE *type) noexcept = 0;

protected:
    ~IInArchive() = default;
};

// A separate interface with its own identifier: a handler that can only read an archive does not
// offer it.
struct IOutArchive : IUnknown
{
    virtual HRESULT UpdateItems(ISequentialOutStream *outStream, std::uint32_t count,
                                IArchiveUpdateCallback *callback) noexcept = 0;
    virtual HRESULT GetFileTimeType(std::uint32_t *type) noexcept = 0;

protected:
    ~IOutArchive() = default;
};

// Layout is checked at compile time, because a mismatch would otherwise show only as corrupted
// values or crashes inside the library.
static_assert(sizeof(GUID) == 16, "the library's identifiers are 16 bytes");
static_assert(sizeof(FILETIME) == 8, "file times are two 32-bit halves");
static_assert(sizeof(wchar_t) == 4, "the library's strings are UTF-32 here");
static_assert(sizeof(PROPVARIANT) == 16, "property values are 16 bytes");
// The 2-byte type and three reserved 16-bit words come first, which puts the value at offset 8.
static_assert(offsetof(PROPVARIANT, uhVal) == 8, "a property's value sits at offset 8");
static_assert(sizeof(CStreamFileProps) == 64, "the library reads 64 bytes of file properties");
