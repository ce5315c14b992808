#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The bytes of a "qz" archive: record layouts, little-endian fields, UTF-16LE names, DOS times, the
// checksum and the password cipher. Everything here is pure data handling, shared by the reader,
// the writer and the tests.

constexpr quint32 QzLocalSignature = 0xAAD34B50u;
constexpr quint32 QzCentralSignature = 0x02014AAAu;
constexpr quint32 QzEndSignature = 0x06054AAAu;
constexpr quint32 QzDescriptorSignature = 0x08074B50u;

constexpr int QzLocalHeaderSize = 38;
constexpr int QzCentralHeaderSize = 58;
constexpr int QzEndRecordSize = 26;
constexpr quint16 QzVersionMadeBy = 91;

constexpr quint16 QzMethodStored = 0;
constexpr quint16 QzMethodDeflate = 8;

// Field offsets inside the local header.
enum QzLocalField
{
    QzLocalEncrypted = 4,
    QzLocalFlags = 6,
    QzLocalMethod = 8,
    QzLocalTime = 10,
    QzLocalDate = 12,
    QzLocalCrc = 14,
    QzLocalCompressed = 18,
    QzLocalUncompressed = 26,
    QzLocalNameLength = 34,
    QzLocalExtraLength = 36
};

// Field offsets inside a central record.
enum QzCentralField
{
    QzCentralVersion = 4,
    QzCentralEncrypted = 6,
    QzCentralFlags = 8,
    QzCentralMethod = 10,
    QzCentralTime = 12,
    QzCentralDate = 14,
    QzCentralCrc = 16,
    QzCentralCompressed = 20,
    QzCentralUncompressed = 28,
    QzCentralNameLength = 36,
    QzCentralExtraLength = 38,
    QzCentralCommentLength = 40,
    QzCentralDisk = 42,
    QzCentralInternalAttributes = 44,
    QzCentralExternalAttributes = 46,
    QzCentralLocalOffset = 50
};

// Field offsets inside the end record.
enum QzEndField
{
    QzEndThisDisk = 4,
    QzEndDirectoryDisk = 6,
    QzEndEntriesOnDisk = 8,
    QzEndEntriesTotal = 10,
    QzEndDirectorySize = 12,
    QzEndDirectoryOffset = 16,
    QzEndCommentLength = 24
};

// General-purpose flag bits.
constexpr quint16 QzFlagEncryptedZip = 0x0001;
constexpr quint16 QzFlagDataDescriptor = 0x0008;
constexpr quint16 QzFlagPatched = 0x0020;
constexpr quint16 QzFlagStrongEncryption = 0x2000;

constexpr quint32 QzAttributeFolder = 0x10;
// A symbolic link's entry holds its target text, of at most this many bytes.
constexpr int QzMaxLinkTarget = 4095;

// Error numbers left in a handle.
enum QzError
{
    QzErrorNone = 0,
    QzErrorUnsupportedEncryption = 5,
    QzErrorNotAnArchive = 8,
    QzErrorInvalidHeader = 9,
    QzErrorMultiDisk = 10,
    QzErrorAllocation = 16,
    QzErrorRead = 20
};

// Writer limits; readers accept names of up to QzMaxReadNameBytes bytes with the terminator.
constexpr quint32 QzMaxEntries = 65535;
constexpr int QzMaxNameUnits = 999;
constexpr int QzMaxReadNameBytes = 2004;
constexpr int QzMaxVolumes = 999;
constexpr quint64 QzMaxArchiveSize = 0xFFFFFFFFull;
constexpr quint64 QzMaxAppendSize = 0xFFFFFFA0ull;

quint16 qzReadLe16(const uchar *p);
quint32 qzReadLe32(const uchar *p);
quint64 qzReadLe64(const uchar *p);
void qzWriteLe16(uchar *p, quint16 value);
void qzWriteLe32(uchar *p, quint32 value);
void qzWriteLe64(uchar *p, quint64 value);

// The CRC-32 of ZIP continued over n bytes; a missing data pointer answers 0.
quint32 qzCrc32(quint32 crc, const void *data, size_t n);

// The name as stored: its UTF-16LE units followed by one 0x0000 unit.
QByteArray qzEncodeName(const QString &name);

// The external attributes of a symbolic link's entry, the zip way: its mode, link type included, in
// the high 16 bits, with the mark 0x8000 of the codec library's Unix form, and 0x20 below. Other
// entries keep 0.
quint32 qzLinkAttributes(quint32 mode);
// Whether an entry's external attributes mark a symbolic link.
bool qzAttributesMarkLink(quint32 attributes);
// A stored name read within its length: the units up to the first 0x0000 unit or the end; a final
// odd byte is ignored.
QString qzDecodeName(const uchar *bytes, size_t length);

// One key byte per UTF-16 unit of the password: (unit + n) mod 65536 where that is at most 0xFF,
// else 0. An empty password gives no key.
QByteArray qzCipherKey(const QString &password);
// XORs n bytes in place, the first of them lying at logical archive offset `offset`.
void qzApplyCipher(const QByteArray &key, quint64 offset, uchar *data, size_t n);

// The local time of `time` (seconds since 1970) in the DOS encoding; 0 and 0 when it cannot be
// converted, which includes years outside 1980-2107 that the bit fields cannot hold.
void qzTimeToDos(qint64 time, quint16 &dosTime, quint16 &dosDate);
// DOS fields back to seconds since 1970, read as local time with the daylight-saving state left to
// the system.
qint64 qzDosToTime(quint16 dosTime, quint16 dosDate);

// The file name of volume `number` (1-based) of the archive at `path`.
QString qzVolumeName(const QString &path, int number);
