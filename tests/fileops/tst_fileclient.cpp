/*
 * Drives the file client over real local connections, against a working in-process server and
 * against a forged one that sends prepared bytes. The first shows that data, offsets and sizes
 * arrive intact and when the shared clients reconnect; the second shows how the client fails on
 * broken replies, lost connections and paths it will not send. Clients connect to a port that is
 * static state, so tests with a forged server redirect it and init() points it back before the
 * next test. Shared clients outlive a single test too, hence the explicit releases.
 */
#include "administratorlauncher.h"
#include "fileclient.h"
#include "inprocessserver.h"

#include <QFile>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// A listener of this process that answers every connection with fixed bytes (or closes it at once)
// and records what it receives.
class ForgedServer
{
public:
    // closeAtOnce: the connection is closed on accept; closeAfterReply: right after the reply.
    explicit ForgedServer(const QByteArray &reply, bool closeAtOnce = false, bool closeAfterReply = false)
    {
        // The server lives in a thread with its own event loop, so it can answer while the test's
        // thread is inside a synchronous client call. The thread must run before the blocking call
        // below, which would otherwise wait forever.
        m_thread.start();
        // The anchor lives in the server's thread and serves as context for the lambdas, so they
        // run there. It is also the parent of the server, which in turn owns its sockets, so
        // deleting the anchor clears up all of them.
        m_anchor = new QObject;
        m_anchor->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_anchor,
            [=] {
                m_server = new QTcpServer(m_anchor);
                // Port 0 lets the system choose a free one. The constructor returns only after
                // this lambda has ended, so port() can read m_port without the lock.
                m_server->listen(QHostAddress::LocalHost, 0);
                m_port = m_server->serverPort();
                QObject::connect(m_server, &QTcpServer::newConnection, m_anchor, [=] {
                    QTcpSocket *socket = m_server->nextPendingConnection();
                    // Returns before the slots below are connected, so in this mode nothing is
                    // recorded and peerClosed() stays false.
                    if (closeAtOnce) {
                        socket->abort();
                        return;
                    }
                    // The reply goes out on connecting, before any request. The client finds it
                    // waiting and takes it as the answer to whatever it asks first.
                    socket->write(reply);
                    if (closeAfterReply)
                        socket->disconnectFromHost();
                    QObject::connect(socket, &QTcpSocket::readyRead, m_anchor, [=] {
                        QMutexLocker locker(&m_lock);
                        m_received += socket->readAll();
                    });
                    // Collects the last bytes before raising the flag, both under one lock. Once
                    // peerClosed() is true, received() is complete for that connection.
                    QObject::connect(socket, &QTcpSocket::disconnected, m_anchor, [=] {
                        QMutexLocker locker(&m_lock);
                        m_received += socket->readAll();
                        m_peerClosed = true;
                    });
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~ForgedServer()
    {
        // Sockets have to be destroyed in the thread they live in. The blocking call makes sure
        // this is done before the event loop is told to quit.
        QMetaObject::invokeMethod(
            m_anchor, [this] { delete m_anchor; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    quint16 port() const { return m_port; }
    // Called from the test's thread while the slots append in m_thread, hence the lock and the
    // returned copy.
    QByteArray received()
    {
        QMutexLocker locker(&m_lock);
        return m_received;
    }
    bool peerClosed()
    {
        QMutexLocker locker(&m_lock);
        return m_peerClosed;
    }

private:
    QThread m_thread;
    QObject *m_anchor = nullptr;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    QMutex m_lock;
    QByteArray m_received;
    bool m_peerClosed = false;
};

constexpr qint64 MiB = 1024 * 1024;
// 5368709120, which does not fit in 32 bits: cut to 32 bits it would become 1073741824, or 1 GiB.
// The product is computed in 64 bits because MiB is a qint64.
constexpr qint64 fiveGiB = 5 * 1024 * MiB;

} // namespace

// The client against an in-process server, with this test recorded as the administrator program.
class FileClientTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void shortRead();
    void writeAboveFourGiB();
    void largeBlocks();
    void sharedReaderReconnects();
    void sharedClientReplacedAfterFailure();
    void sharedClientsAcrossThreads();
    void refusedPaths();
    void forgedReplies_data();
    void forgedReplies();
    void serverGone();
    void nestedFiles();

private:
    QString path(const QString &name) const { return m_dir->path() + '/' + name; }

    std::unique_ptr<InProcessServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// No port is set here, since init() does it before each test.
void FileClientTest::initTestCase()
{
    m_server.reset(new InProcessServer);
    QVERIFY(m_server->isListening());
    adoptAdministratorHelper(::getpid());
}

// The port is set again for each test because several of them point it at a forged server that no
// longer exists afterwards.
void FileClientTest::init()
{
    FileClient::setPort(m_server->port());
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

// A read that crosses the end of the file gives what is there: from 8192 of 10000 bytes, 1808 are
// left and nothing remains. The later read of 4096 bytes from the start leaves 5904.
void FileClientTest::shortRead()
{
    QFile file(path("f"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(10000, 'q'));
    file.close();
    FileClient client;
    QVERIFY(client.isConnected());
    QByteArray buffer(4096, '\0');
    // An impossible value, so that the 0 expected below must have been written by the call.
    qint64 remaining = -7;
    QCOMPARE(client.read(path("f"), buffer.data(), 8192, 4096, remaining), qint64(1808));
    QCOMPARE(remaining, qint64(0));
    QCOMPARE(buffer.left(1808), QByteArray(1808, 'q'));
    QCOMPARE(client.read(path("f"), buffer.data(), 0, 4096, remaining), qint64(4096));
    QCOMPARE(remaining, qint64(10000 - 4096));
}

// Checks that offsets and sizes keep their 64 bits on the way to the server and back. The file has
// 4 real bytes after a 5 GiB hole, so it takes little space where the file system supports sparse
// files.
void FileClientTest::writeAboveFourGiB()
{
    FileClient client;
    QCOMPARE(client.write(path("sparse"), "wxyz", fiveGiB, 4), qint64(4));
    QCOMPARE(client.size(path("sparse")), fiveGiB + 4);
    QFile file(path("sparse"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.seek(fiveGiB));
    // Asks for 10 bytes and gets 4, which also shows that the file ends right after the written
    // block.
    QCOMPARE(file.read(10), QByteArray("wxyz"));
    char back[4];
    qint64 remaining = 0;
    QCOMPARE(client.read(path("sparse"), back, fiveGiB, 4, remaining), qint64(4));
    QCOMPARE(QByteArray(back, 4), QByteArray("wxyz"));
}

void FileClientTest::largeBlocks()
{
    QByteArray data(40 * MiB, '\0');
    // i * 7 alone repeats every 256 bytes, so swapped pages would go unnoticed. Adding i / 4096
    // shifts each page: byte 0 is 0, while byte 4096 is 1.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 + i / 4096);
    FileClient client;
    QCOMPARE(client.write(path("big"), data.constData(), 0, data.size()), qint64(data.size()));
    QFile file(path("big"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == data);

    QByteArray back(40 * MiB, '\0');
    qint64 remaining = 0;
    // One read is capped at 16 MiB even if the buffer is larger, whereas the write above took all
    // 40 MiB at once. A caller has to continue from the returned count as long as remaining is
    // above 0, here 24 MiB.
    const qint64 count = client.read(path("big"), back.data(), 0, back.size(), remaining);
    QCOMPARE(count, 16 * MiB);
    QCOMPARE(remaining, 24 * MiB);
    QVERIFY(back.left(int(count)) == data.left(int(count)));
}

// The shared reader keeps its connection until it is released, and the shared writer has one of
// its own. Counted from the first read, the release and the next read add one connection, and the
// write adds the second.
void FileClientTest::sharedReaderReconnects()
{
    QFile file(path("r"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("shared");
    file.close();
    char buffer[16];
    qint64 remaining = 0;
    QCOMPARE(FileClient::readShared(path("r"), buffer, 0, 16, remaining), qint64(6));
    // Taken after the first read, because that call may itself have opened the connection.
    const int afterFirst = m_server->connectionCount();
    QCOMPARE(FileClient::sizeShared(path("r")), qint64(6));
    // Starts at offset 1 of 6 bytes, so 5 are left although 16 were asked for.
    QCOMPARE(FileClient::readShared(path("r"), buffer, 1, 16, remaining), qint64(5));
    QCOMPARE(m_server->connectionCount(), afterFirst);
    FileClient::releaseSharedReader();
    QCOMPARE(FileClient::readShared(path("r"), buffer, 0, 16, remaining), qint64(6));
    QCOMPARE(m_server->connectionCount(), afterFirst + 1);
    QCOMPARE(FileClient::writeShared(path("w"), "abc", 0, 3), qint64(3));
    QCOMPARE(m_server->connectionCount(), afterFirst + 2);
    FileClient::releaseSharedReader();
    FileClient::releaseSharedWriter();
}

void FileClientTest::sharedClientReplacedAfterFailure()
{
    QFile file(path("r"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("again");
    file.close();
    char buffer[16];
    qint64 remaining = 0;
    {
        // The first shared client finds nothing it may talk to (a refused start, say) and fails...
        ForgedServer gone(QByteArray(), true);
        // This works only if no shared reader is left from an earlier test. One still connected to
        // the real server would ignore the new port and return 5 bytes instead of 0.
        FileClient::setPort(gone.port());
        QCOMPARE(FileClient::readShared(path("r"), buffer, 0, 16, remaining), qint64(0));
    }
    // ...and the next shared call tries again with a new one.
    FileClient::setPort(m_server->port());
    // Counted after the failed read, so the one new connection belongs to the replacement client.
    const int before = m_server->connectionCount();
    QCOMPARE(FileClient::readShared(path("r"), buffer, 0, 16, remaining), qint64(5));
    QCOMPARE(QByteArray(buffer, 5), QByteArray("again"));
    QCOMPARE(m_server->connectionCount(), before + 1);
    FileClient::releaseSharedReader();
}

void FileClientTest::sharedClientsAcrossThreads()
{
    QByteArray data(64 * 1024, '\0');
    // 253 does not divide the page size, so each of the 16 pages starts with a different value
    // (page 1 with 48) and a reply meant for another thread is noticed.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i % 253);
    QFile file(path("shared"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();

    // Job threads read through the shared client while another thread keeps releasing it: a release
    // drops only the global reference, and the requests of one client never interleave.
    std::atomic<int> wrong{0};
    std::atomic<int> running{4};
    std::vector<std::thread> jobs;
    for (int t = 0; t < 4; ++t) {
        jobs.emplace_back([&, t] {
            QByteArray buffer(4096, '\0');
            for (int i = 0; i < 40; ++i) {
                // Walks through the 16 pages and wraps around, so each read is a full page. For t
                // = 1 and i = 2 this is 42 * 4096 = 172032, modulo 65536 gives 40960, with 20480
                // bytes remaining after the read.
                const qint64 offset = ((t * 40 + i) * 4096) % data.size();
                qint64 remaining = 0;
                const qint64 n =
                    FileClient::readShared(path("shared"), buffer.data(), offset, 4096, remaining);
                if (n != 4096 || buffer != data.mid(int(offset), 4096) ||
                    remaining != data.size() - offset - 4096)
                    ++wrong;
            }
            --running;
        });
    }
    // Keeps releasing until the last job has counted itself out, so that releases fall between and
    // into running requests.
    while (running > 0) {
        FileClient::releaseSharedReader();
        QTest::qWait(5);
    }
    for (std::thread &job : jobs)
        job.join();
    QCOMPARE(int(wrong), 0);
    FileClient::releaseSharedReader();
}

void FileClientTest::refusedPaths()
{
    // Replies are waiting in case a request does go out, so the refusals below cannot be explained
    // by a silent server.
    ForgedServer forged(QByteArray("1\n1\n1\n1\n1\n1\n"));
    FileClient::setPort(forged.port());
    const QString bad = path("a\nb");
    // The length of 8 is needed, as the text would otherwise end at the NUL after 6 characters.
    const QString nul = QString::fromUtf16(u"/tmp/a\0b", 8);
    {
        // The client lives in this inner block, and its destruction sends the closing request that
        // the check after the block waits for.
        FileClient client;
        QVERIFY(client.isConnected());
        char buffer[4];
        qint64 remaining = 0;
        QVERIFY(!client.createFile(bad));
        QVERIFY(!client.makeDirectory(nul));
        QVERIFY(!client.remove(bad, true));
        // Here, and in copyFile below, the first path is fine and the second is not: both have to
        // be checked before anything is sent.
        QVERIFY(!client.renameFile(path("ok"), bad));
        QVERIFY(!client.canFileBeOpened(bad, true));
        QCOMPARE(client.size(bad), qint64(-1));
        QCOMPARE(client.read(bad, buffer, 0, 4, remaining), qint64(0));
        QCOMPARE(client.write(bad, "abcd", 0, 4), qint64(-1));
        QVERIFY(!client.copyFile(path("ok"), bad, false));
        QVERIFY(client.getNestedFiles(bad, QDir::AllEntries).isEmpty());
        QVERIFY(!client.open(bad, QIODevice::ReadOnly));
        // A refused path is the caller's error and leaves the connection usable, unlike a broken
        // reply, which ends it.
        QVERIFY(client.isConnected());
    }
    // Only the closing CloseConnection reached the server.
    QTRY_VERIFY(forged.peerClosed());
    QCOMPARE(forged.received(), QByteArray("19\n"));
}

// The nested column chooses the request that meets the reply: getNestedFiles when true, otherwise
// a read of 10 bytes.
void FileClientTest::forgedReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("nested");
    // The forged server closes after its reply (else a short block is waited for 30 s).
    QTest::addColumn<bool>("closeAfterReply");

    // The second number is the count. 100 bytes for a buffer of 10 would overrun it if the client
    // trusted the reply.
    QTest::newRow("count above maxlen") << QByteArray("0\n100\n") + QByteArray(100, 'x') << false << false;
    QTest::newRow("negative count") << QByteArray("0\n-1\n") << false << false;
    QTest::newRow("block cut short") << QByteArray("0\n4\nab") << false << true;
    // One byte more than 16 * 1024 * 1024 = 16777216. The length has to be refused before memory
    // is set aside or waited for.
    QTest::newRow("list length above 16 MiB") << QByteArray("16777217\n") << true << false;
    QTest::newRow("negative list length") << QByteArray("-20\n") << true << false;
    // The announced 20 bytes do arrive, so the length is in order and only the count at their
    // start is impossible: 20 bytes cannot hold 2147483647 entries.
    QTest::newRow("list count 0x7FFFFFFF")
        << QByteArray("20\n") + QByteArray::fromHex("7FFFFFFF0000000C002F006E0078002F00610062") << true
        << false;
    // The same block with a count that would be -1 when taken as a signed 32-bit number.
    QTest::newRow("list count 0xFFFFFFFF")
        << QByteArray("20\n") + QByteArray::fromHex("FFFFFFFF0000000C002F006E0078002F00610062") << true
        << false;
    // Announces 20 bytes but delivers 10 and closes, so the list is never complete.
    QTest::newRow("list cut short") << QByteArray("20\n") + QByteArray::fromHex("000000010000000C002F")
                                    << true << true;
}

void FileClientTest::forgedReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, nested);
    QFETCH(bool, closeAfterReply);
    ForgedServer forged(reply, false, closeAfterReply);
    FileClient::setPort(forged.port());
    FileClient client;
    QVERIFY(client.isConnected());
    if (nested) {
        // An empty list means failure here: for the same path the working server returns a list
        // with the path itself, as nestedFiles() checks.
        QVERIFY(client.getNestedFiles(QStringLiteral("/nx/ab"), QDir::AllEntries).isEmpty());
    } else {
        QByteArray buffer(10, '\0');
        // Not 0, to show that a failed read clears it. A leftover value could make a caller go on
        // reading.
        qint64 remaining = 5;
        QCOMPARE(client.read(path("f"), buffer.data(), 0, 10, remaining), qint64(0));
        QCOMPARE(remaining, qint64(0));
        // Nothing beyond the buffer's 10 bytes was asked for or written.
        if (!closeAfterReply)
            QCOMPARE(buffer, QByteArray(10, '\0'));
    }
    // The client closed the connection and stays failed.
    QVERIFY(!client.isConnected());
    QTRY_VERIFY(forged.peerClosed());
    // A failed client neither reconnects nor does the work locally, so no file may appear.
    QVERIFY(!client.createFile(path("later")));
    QVERIFY(!QFileInfo::exists(path("later")));
}

// Goes through the requests with the connection already closed. Each has its own failure value:
// false, an empty list, -1 for size and write, but 0 for read, which also clears remaining.
void FileClientTest::serverGone()
{
    ForgedServer forged(QByteArray(), true);
    FileClient::setPort(forged.port());
    FileClient client;
    // Gives the close time to arrive, so that the requests meet a connection that is already lost.
    QTest::qWait(100);
    char buffer[64];
    qint64 remaining = 99;
    QVERIFY(!client.createFile(path("c")));
    QVERIFY(!client.makeDirectory(path("d")));
    QVERIFY(!client.remove(path("c")));
    QVERIFY(!client.renameFile(path("c"), path("e")));
    QVERIFY(!client.canFileBeOpened(path("c"), true));
    QCOMPARE(client.size(path("c")), qint64(-1));
    QCOMPARE(client.read(path("c"), buffer, 0, 64, remaining), qint64(0));
    QCOMPARE(remaining, qint64(0));
    QCOMPARE(client.write(path("c"), "abc", 0, 3), qint64(-1));
    QVERIFY(!client.copyFile(path("c"), path("e"), true));
    const FileClient::CopyState state = client.copyStatus();
    // done stays false when the connection is lost, so a caller that polls has to look at status
    // as well or it would never stop.
    QCOMPARE(state.status, 8);
    QCOMPARE(state.bytesCopied, qint64(0));
    QVERIFY(!state.done);
    QVERIFY(client.getNestedFiles(m_dir->path(), QDir::AllEntries).isEmpty());
    QVERIFY(!client.open(path("c"), QIODevice::ReadOnly));
    QVERIFY(!client.setPermissions(QFileDevice::ReadOwner));
    QVERIFY(!client.isConnected());
}

void FileClientTest::nestedFiles()
{
    QVERIFY(QDir().mkpath(path("tree/sub")));
    // A line feed is legal in a file name but would split a request, which is sent as lines.
    QFile named(path("tree/sub/line\nfeed"));
    QVERIFY(named.open(QIODevice::WriteOnly));
    named.close();
    FileClient client;
    QStringList list =
        client.getNestedFiles(path("tree"), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // The starting folder comes first. The order of the rest is not checked, hence the sort before
    // the full comparison.
    QCOMPARE(list.value(0), path("tree"));
    list.sort();
    QCOMPARE(list, QStringList({path("tree"), path("tree/sub"), path("tree/sub/line\nfeed")}));
    // The name comes back intact, but a request that carries it is refused.
    QCOMPARE(client.size(path("tree/sub/line\nfeed")), qint64(-1));
    QVERIFY(client.isConnected());
    QCOMPARE(client.getNestedFiles(QStringLiteral("/nx/ab"), QDir::AllEntries), QStringList{"/nx/ab"});
}

QTEST_GUILESS_MAIN(FileClientTest)
#include "tst_fileclient.moc"
