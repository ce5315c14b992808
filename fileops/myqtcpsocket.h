#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpSocket>

#include <optional>

// A TCP socket with the line input and output of FileServerProtocol. Every read either yields its
// whole unit or is "lost" (an empty optional): the connection closed, a block did not arrive within a
// wait, or a line grew past the limit. After a loss the connection is unusable; both sides end it, so
// that the rest of a block can never be read as commands.
class MyQTcpSocket : public QTcpSocket
{
    Q_OBJECT

public:
    explicit MyQTcpSocket(QObject *parent = nullptr);
    ~MyQTcpSocket() override;

    // Only while connected: writes the number line and returns true.
    bool writeInt(qint64 value);
    // Writes the text as one line; the caller has checked it with isTransmittable.
    bool writeString(const QString &text);
    bool writeBlock(const char *data, qint64 size);
    // Waits until every buffered byte is written; false when the connection fails meanwhile.
    bool flushAll(int waitMs);

    // A line without its line feed.
    std::optional<QByteArray> readLineBytes();
    // A number line; a line that is not a decimal number is lost, and ends the connection.
    std::optional<qint64> readInt();
    // A string line; a NUL byte in it stays in the text as U+0000, for the reader to refuse.
    std::optional<QString> readString();
    // Exactly size bytes.
    std::optional<QByteArray> readBytes(qint64 size);
    bool readRaw(char *buffer, qint64 size);

    // Ends the connection so that the peer sees a reset, without sending anything buffered.
    void abortWithReset();

    // A text that can travel as a string line: it holds neither a line feed nor a NUL.
    static bool isTransmittable(const QString &text);

private:
    bool waitForMoreData();
};
