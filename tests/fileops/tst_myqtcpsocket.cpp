#include "myqtcpsocket.h"

#include <QTcpServer>
#include <QtTest>

// The line reader: every unit is read whole or "lost", and lost is never a value.
class MyQTcpSocketTest : public QObject
{
    Q_OBJECT

private slots:
    void readInts_data();
    void readInts();
    void blockCutShort();
    void refusedTexts_data();
    void refusedTexts();
};

namespace {

// Connects a MyQTcpSocket to a plain socket that sends the bytes (and closes, when asked).
struct SocketPair
{
    // Both ends live in the test's thread without a running event loop, so progress comes from the
    // waitFor calls. The system queues the incoming connection, which lets the reader finish
    // connecting before the server picks it up.
    QTcpServer server;
    MyQTcpSocket reader;
    // Owned by the server, which deletes it.
    QTcpSocket *writer = nullptr;

    bool open()
    {
        if (!server.listen(QHostAddress::LocalHost, 0))
            return false;
        reader.connectToHost(QHostAddress::LocalHost, server.serverPort());
        if (!reader.waitForConnected(5000) || !server.waitForNewConnection(5000))
            return false;
        writer = server.nextPendingConnection();
        return writer != nullptr;
    }

    void send(const QByteArray &bytes, bool close)
    {
        writer->write(bytes);
        // Hands the bytes to the system before returning, as no event loop would do it later while
        // the reader blocks.
        while (writer->bytesToWrite() > 0 && writer->waitForBytesWritten(5000)) {
        }
        if (close)
            writer->disconnectFromHost();
    }
};

} // namespace

void MyQTcpSocketTest::readInts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("close");
    // What successive readInt calls give; "lost" stands for the empty result.
    QTest::addColumn<QStringList>("results");

    QTest::newRow("20 is a value") << QByteArray("20\n") << true << QStringList{"20", "lost"};
    QTest::newRow("closed at once") << QByteArray() << true << QStringList{"lost"};
    // Not taken for 0: the peer no longer speaks the protocol, and what follows is never read.
    QTest::newRow("not a number is lost") << QByteArray("x\n7\n") << false << QStringList{"lost", "lost"};
    QTest::newRow("empty line is lost") << QByteArray("\n7\n") << false << QStringList{"lost", "lost"};
    QTest::newRow("negative and several") << QByteArray("-3\n5\n") << true << QStringList{"-3", "5", "lost"};
    QTest::newRow("line without its feed") << QByteArray("12") << true << QStringList{"lost"};
    QTest::newRow("64-bit") << QByteArray("5368709124\n") << true << QStringList{"5368709124", "lost"};
    QTest::newRow("line of 64 KiB") << QByteArray(64 * 1024, '7') + "\n" << false << QStringList{"lost"};
    QTest::newRow("line just below the limit") << QByteArray(64 * 1024 - 1, '0') + "\n9\n"
                                               << true << QStringList{"0", "9", "lost"};
}

void MyQTcpSocketTest::readInts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, close);
    QFETCH(QStringList, results);

    SocketPair pair;
    QVERIFY(pair.open());
    pair.send(bytes, close);
    QStringList actual;
    // Reads as many times as results are listed, including the "lost" at the end of each row.
    for (int i = 0; i < results.size(); ++i) {
        const std::optional<qint64> value = pair.reader.readInt();
        actual << (value ? QString::number(*value) : QStringLiteral("lost"));
    }
    QCOMPARE(actual, results);
}

void MyQTcpSocketTest::blockCutShort()
{
    SocketPair pair;
    QVERIFY(pair.open());
    pair.send("abc", true);
    QCOMPARE(pair.reader.readBytes(3), std::optional<QByteArray>("abc"));
    // The stream is used up and closed, so even one more byte cannot arrive.
    QVERIFY(!pair.reader.readBytes(1));
    // A lost block ends the connection on this side too.
    QCOMPARE(pair.reader.state(), QAbstractSocket::UnconnectedState);
}

void MyQTcpSocketTest::refusedTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("transmittable");
    QTest::newRow("plain") << QStringLiteral("/tmp/a b") << true;
    QTest::newRow("cyrillic") << QStringLiteral("/tmp/\u0444\u0430\u0439\u043b") << true;
    QTest::newRow("line feed") << QStringLiteral("/tmp/a\nb") << false;
    // The explicit length keeps the NUL and the "b" after it in the string.
    QTest::newRow("NUL") << QString::fromUtf16(u"/tmp/a\0b", 8) << false;
    // Passes because a carriage return does not end a line, unlike the line feed above.
    QTest::newRow("carriage return") << QStringLiteral("/tmp/a\rb") << true;
}

void MyQTcpSocketTest::refusedTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, transmittable);
    QCOMPARE(MyQTcpSocket::isTransmittable(text), transmittable);
}

QTEST_GUILESS_MAIN(MyQTcpSocketTest)
#include "tst_myqtcpsocket.moc"
