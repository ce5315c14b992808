#include "myqtcpsocket.h"

#include "fileserverprotocol.h"

#include <sys/socket.h>

using namespace FileServerProtocol;

MyQTcpSocket::MyQTcpSocket(QObject *parent) : QTcpSocket(parent)
{
}

MyQTcpSocket::~MyQTcpSocket()
{
    // Nothing of a request may be sent half: whatever was not written yet is dropped.
    abort();
}

bool MyQTcpSocket::writeInt(qint64 value)
{
    if (state() != ConnectedState)
        return false;
    return write(QByteArray::number(value) + '\n') >= 0;
}

bool MyQTcpSocket::writeString(const QString &text)
{
    return write(text.toUtf8() + '\n') >= 0;
}

bool MyQTcpSocket::writeBlock(const char *data, qint64 size)
{
    if (size == 0)
        return true;
    return write(data, size) == size;
}

bool MyQTcpSocket::flushAll(int waitMs)
{
    while (bytesToWrite() > 0) {
        // The time-out applies to each wait, so a slow peer that keeps taking data can make the
        // whole flush last longer than waitMs.
        if (state() != ConnectedState || !waitForBytesWritten(waitMs))
            return false;
    }
    return state() == ConnectedState;
}

bool MyQTcpSocket::waitForMoreData()
{
    if (state() != ConnectedState)
        return false;
    const qint64 before = bytesAvailable();
    waitForReadyRead(dataWaitMs);
    // Judged by the byte count, so data that arrived just before the connection closed still
    // counts.
    return bytesAvailable() > before;
}

std::optional<QByteArray> MyQTcpSocket::readLineBytes()
{
    for (;;) {
        if (canReadLine()) {
            // Peeking leaves the bytes in place until the line feed is found within the limit: as
            // byte 65536 it is accepted, as byte 65537 the connection ends.
            const QByteArray head = peek(qMin(bytesAvailable(), maxLineLength));
            const int end = head.indexOf('\n');
            if (end < 0)
                break;
            QByteArray line = read(end + 1);
            line.chop(1);
            return line;
        }
        if (bytesAvailable() >= maxLineLength)
            break;
        // Tested only after the buffer, so whole lines received before a disconnect are still
        // delivered.
        if (state() != ConnectedState)
            return std::nullopt;
        // A line has no overall time-out while the connection stands.
        waitForReadyRead(dataWaitMs);
    }
    abortWithReset();
    return std::nullopt;
}

std::optional<qint64> MyQTcpSocket::readInt()
{
    const std::optional<QByteArray> line = readLineBytes();
    if (!line)
        return std::nullopt;
    bool ok = false;
    const qint64 value = line->toLongLong(&ok, 10);
    if (ok)
        return value;
    // Read as 0 it would be taken for OpenFile, or for a size or an offset of 0: the peer no longer
    // speaks the protocol, and nothing after this line can be trusted.
    abortWithReset();
    return std::nullopt;
}

std::optional<QString> MyQTcpSocket::readString()
{
    const std::optional<QByteArray> line = readLineBytes();
    if (!line)
        return std::nullopt;
    // A NUL cannot be part of a name. The whole line is converted, so that a NUL byte stays in the text
    // (as U+0000) for the reader to refuse: the conversion of a QByteArray stops at the first NUL, and
    // "/w/mk\0zzz" would arrive as "/w/mk".
    return QString::fromUtf8(line->constData(), line->size());
}

std::optional<QByteArray> MyQTcpSocket::readBytes(qint64 size)
{
    // Checked before the resize, so a bad length allocates nothing and the cast to int cannot
    // overflow.
    if (size < 0 || size > maxBlockSize) {
        abortWithReset();
        return std::nullopt;
    }
    QByteArray block;
    block.resize(static_cast<int>(size));
    if (!readRaw(block.data(), size))
        return std::nullopt;
    return block;
}

bool MyQTcpSocket::readRaw(char *buffer, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        if (bytesAvailable() == 0 && !waitForMoreData()) {
            // A block that does not arrive whole ends the connection.
            abortWithReset();
            return false;
        }
        const qint64 n = read(buffer + done, size - done);
        if (n < 0) {
            abortWithReset();
            return false;
        }
        done += n;
    }
    return true;
}

void MyQTcpSocket::abortWithReset()
{
    const qintptr descriptor = socketDescriptor();
    if (descriptor >= 0) {
        // Linger with zero seconds turns the close inside abort() into a reset, so it must be set
        // while the descriptor is still open.
        const linger immediate{1, 0};
        ::setsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_LINGER, &immediate, sizeof immediate);
    }
    abort();
}

bool MyQTcpSocket::isTransmittable(const QString &text)
{
    // The bytes that would go on the wire.
    const QByteArray bytes = text.toUtf8();
    return !bytes.contains('\n') && !bytes.contains('\0');
}
