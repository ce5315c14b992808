/*
 * Converts between the stored bytes of an archive and the values the program works with:
 * little-endian numbers, names, DOS times, link attributes and volume names, together with the
 * checksum and the password cipher. The functions keep no state between calls, so a checksum or
 * cipher run can be split over several calls if the caller passes on the CRC or the offset. The
 * time conversions depend on the system's local time zone.
 */
#include "qzformat.h"

#include <sys/stat.h>

#include <zlib.h>

#include <ctime>

quint16 qzReadLe16(const uchar *p)
{
    return static_cast<quint16>(p[0] | (p[1] << 8));
}

quint32 qzReadLe32(const uchar *p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<quint32>(p[0]) | (static_cast<quint32>(p[1]) << 8) |
           (static_cast<quint32>(p[2]) << 16) | (static_cast<quint32>(p[3]) << 24);
}

quint64 qzReadLe64(const uchar *p)
{
    return static_cast<quint64>(qzReadLe32(p)) | (static_cast<quint64>(qzReadLe32(p + 4)) << 32);
}

void qzWriteLe16(uchar *p, quint16 value)
{
    p[0] = static_cast<uchar>(value);
    p[1] = static_cast<uchar>(value >> 8);
}

void qzWriteLe32(uchar *p, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uchar>(value >> (8 * i));
}

void qzWriteLe64(uchar *p, quint64 value)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uchar>(value >> (8 * i));
}

quint32 qzCrc32(quint32 crc, const void *data, size_t n)
{
    if (!data)
        return 0;
    // zlib's crc32 is ZIP's: reflected 0xEDB88320, initial and final complement. Feed it in pieces
    // that fit its length type.
    const Bytef *p = static_cast<const Bytef *>(data);
    uLong value = crc;
    while (n > 0) {
        // A block of 2.5 GiB takes three calls, of 1, 1 and 0.5 GiB.
        const uInt piece = n > 0x40000000u ? 0x40000000u : static_cast<uInt>(n);
        value = crc32(value, p, piece);
        p += piece;
        n -= piece;
    }
    return static_cast<quint32>(value);
}

QByteArray qzEncodeName(const QString &name)
{
    QByteArray bytes(2 * name.size() + 2, '\0');
    uchar *p = reinterpret_cast<uchar *>(bytes.data());
    for (int i = 0; i < name.size(); ++i)
        qzWriteLe16(p + 2 * i, name.at(i).unicode());
    return bytes;
}

QString qzDecodeName(const uchar *bytes, size_t length)
{
    QString name;
    const size_t units = length / 2;
    name.reserve(static_cast<int>(units));
    for (size_t i = 0; i < units; ++i) {
        const quint16 unit = qzReadLe16(bytes + 2 * i);
        if (unit == 0)
            break;
        name.append(QChar(unit));
    }
    return name;
}

QByteArray qzCipherKey(const QString &password)
{
    const int n = password.size();
    QByteArray key(n, '\0');
    for (int i = 0; i < n; ++i) {
        // For the password ab, n is 2 and the key bytes are 0x63 and 0x64.
        const quint32 value =
            (static_cast<quint32>(password.at(i).unicode()) + static_cast<quint32>(n)) & 0xFFFFu;
        key[i] = value <= 0xFF ? static_cast<char>(value) : '\0';
    }
    return key;
}

void qzApplyCipher(const QByteArray &key, quint64 offset, uchar *data, size_t n)
{
    const size_t keyLength = static_cast<size_t>(key.size());
    if (keyLength == 0 || !data)
        return;
    const uchar *k = reinterpret_cast<const uchar *>(key.constData());
    // With a key of 3 bytes, offset 7 starts at key byte 1. The same call a second time restores
    // the data, provided the offset is the same modulo the key length.
    size_t position = static_cast<size_t>(offset % keyLength);
    for (size_t i = 0; i < n; ++i) {
        data[i] ^= k[position];
        if (++position == keyLength)
            position = 0;
    }
}

void qzTimeToDos(qint64 time, quint16 &dosTime, quint16 &dosDate)
{
    dosTime = 0;
    dosDate = 0;
    const time_t t = static_cast<time_t>(time);
    struct tm local;
    if (!localtime_r(&t, &local))
        return;
    const int year = local.tm_year + 1900;
    if (year < 1980 || year > 2107)
        return;
    // 13:45:30 gives 26624 + 1440 + 15 = 28079; seconds are halved, so an odd second is lost.
    dosTime = static_cast<quint16>(local.tm_hour * 2048 + local.tm_min * 32 + local.tm_sec / 2);
    dosDate = static_cast<quint16>((year - 1980) * 512 + (local.tm_mon + 1) * 32 + local.tm_mday);
}

qint64 qzDosToTime(quint16 dosTime, quint16 dosDate)
{
    struct tm local = {};
    local.tm_year = dosDate / 512 + 1980 - 1900;
    // Months count from 0 here. mktime normalises fields out of range, so date 0 becomes 30
    // November 1979.
    local.tm_mon = (dosDate / 32) % 16 - 1;
    local.tm_mday = dosDate % 32;
    local.tm_hour = dosTime / 2048;
    local.tm_min = (dosTime / 32) % 64;
    local.tm_sec = (dosTime % 32) * 2;
    local.tm_isdst = -1;
    return static_cast<qint64>(mktime(&local));
}

QString qzVolumeName(const QString &path, int number)
{
    return path + QLatin1Char('.') + QString::asprintf("%03d", number);
}

quint32 qzLinkAttributes(quint32 mode)
{
    // Mode 0xA1FF, a link with all permissions, gives 0xA1FF8020.
    return (mode << 16) | 0x8000u | 0x20u;
}

bool qzAttributesMarkLink(quint32 attributes)
{
    return S_ISLNK(mode_t(attributes >> 16));
}
