#pragma once

// An independent builder of "qz" bytes for tests: it knows the record layouts from the format's
// tables, not from the program's code, so that the program's writer and reader are checked
// against it.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace qztest {

inline void put16(QByteArray &b, int at, quint32 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
inline void put32(QByteArray &b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}
inline void put64(QByteArray &b, int at, quint64 v)
{
    for (int i = 0; i < 8; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}
inline quint64 get(const QByteArray &b, int at, int width)
{
    quint64 v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | uchar(b[at + i]);
    return v;
}
inline void set(QByteArray &b, int at, int width, quint64 v)
{
    for (int i = 0; i < width; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// UTF-16LE units and a 0x0000 terminator.
inline QByteArray nameBytes(const QString &name)
{
    QByteArray b;
    for (QChar c : name) {
        b.append(char(c.unicode() & 0xFF));
        b.append(char(c.unicode() >> 8));
    }
    b.append(2, '\0');
    return b;
}

// Raw Deflate (no zlib header) of the whole input in one call.
inline QByteArray rawDeflate(const QByteArray &input, int level)
{
    z_stream z = {};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(input.size()))) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    z.avail_in = uInt(input.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

inline quint32 crcOf(const QByteArray &data)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}

// Key byte i = (unit i + n) mod 65536 when that is at most 0xFF, else 0; the byte at logical
// offset p is XORed with key byte p mod n.
inline QByteArray encipher(const QByteArray &data, quint64 offset, const QString &password)
{
    const int n = password.size();
    if (n == 0)
        return data;
    QByteArray out = data;
    for (int i = 0; i < out.size(); ++i) {
        const quint32 unit = password.at(int((offset + quint64(i)) % quint64(n))).unicode();
        const quint32 key = (unit + quint32(n)) % 65536;
        out[i] = char(uchar(out[i]) ^ (key <= 0xFF ? key : 0));
    }
    return out;
}

struct Entry
{
    QByteArray name; // stored bytes
    QByteArray data; // the bytes as they lie in the archive
    quint16 encrypted = 0;
    quint16 flags = 0; // central flags
    quint16 localFlags = 0;
    quint16 method = 8;
    quint16 dosTime = 0x1883;
    quint16 dosDate = 0x5022;
    quint32 crc = 0;
    quint64 uncompressed = 0;
    quint32 attributes = 0;
    QByteArray descriptor; // after the data, when localFlags has bit 3
    quint64 padding = 0;   // zero bytes before the local header
};

inline QByteArray localHeader(const Entry &e)
{
    QByteArray h(38, '\0');
    put32(h, 0, 0xAAD34B50u);
    put16(h, 4, e.encrypted);
    put16(h, 6, e.localFlags);
    put16(h, 8, e.method);
    put16(h, 10, e.dosTime);
    put16(h, 12, e.dosDate);
    put32(h, 14, e.crc);
    put64(h, 18, quint64(e.data.size()));
    put64(h, 26, e.uncompressed);
    put16(h, 34, quint32(e.name.size()));
    return h;
}

inline QByteArray centralRecord(const Entry &e, quint64 localOffset)
{
    QByteArray r(58, '\0');
    put32(r, 0, 0x02014AAAu);
    put16(r, 4, 91);
    put16(r, 6, e.encrypted);
    put16(r, 8, e.flags);
    put16(r, 10, e.method);
    put16(r, 12, e.dosTime);
    put16(r, 14, e.dosDate);
    put32(r, 16, e.crc);
    put64(r, 20, quint64(e.data.size()));
    put64(r, 28, e.uncompressed);
    put16(r, 36, quint32(e.name.size()));
    put32(r, 46, e.attributes);
    put64(r, 50, localOffset);
    return r + e.name;
}

inline QByteArray endRecord(int entries, quint64 directorySize, quint64 directoryOffset)
{
    QByteArray r(26, '\0');
    put32(r, 0, 0x06054AAAu);
    put16(r, 8, quint32(entries));
    put16(r, 10, quint32(entries));
    put32(r, 12, quint32(directorySize));
    put64(r, 16, entries ? directoryOffset : 0);
    return r;
}

inline QByteArray buildArchive(const QVector<Entry> &entries)
{
    QByteArray bytes;
    QByteArray directory;
    for (const Entry &e : entries) {
        bytes.append(QByteArray(int(e.padding), '\0'));
        const quint64 offset = quint64(bytes.size());
        bytes += localHeader(e) + e.name + e.data + e.descriptor;
        directory += centralRecord(e, offset);
    }
    const quint64 directoryOffset = quint64(bytes.size());
    return bytes + directory + endRecord(entries.size(), quint64(directory.size()), directoryOffset);
}

// An entry holding `content`, compressed at level 6 and enciphered at its place in the archive
// when a password is given; `offset` is where its local header will lie.
inline Entry fileEntry(const QString &name, const QByteArray &content, const QString &password,
                       quint64 offset)
{
    Entry e;
    e.name = nameBytes(name);
    e.encrypted = password.isEmpty() ? 0 : 1;
    e.uncompressed = quint64(content.size());
    e.crc = crcOf(content);
    e.data = encipher(rawDeflate(content, 6), offset + 38 + quint64(e.name.size()), password);
    return e;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool setTime(const QString &path, qint64 seconds)
{
    struct timespec t[2];
    t[0].tv_sec = time_t(seconds);
    t[0].tv_nsec = 0;
    t[1] = t[0];
    return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), t, 0) == 0;
}

inline qint64 fileTime(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_mtime) : -1;
}

// Mixed content with a fixed seed: runs of words that compress, and noise that does not.
inline QByteArray mixedContent(int size, quint32 seed)
{
    static const char *words[] = {"archive ", "volume ", "entry ", "header ", "deflate ", "name ", "time "};
    QByteArray out;
    out.reserve(size);
    quint32 state = seed;
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    while (out.size() < size) {
        if (next() % 4 == 0) {
            for (int i = 0; i < 200 && out.size() < size; ++i)
                out.append(char(next() & 0xFF));
        } else {
            for (int i = 0; i < 40 && out.size() < size; ++i)
                out.append(words[next() % 7]);
        }
    }
    out.truncate(size);
    return out;
}

} // namespace qztest
