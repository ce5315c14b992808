#include "inprocessserver.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// The protocol byte for byte: hand-written requests on a raw socket to an in-process server whose
// starter is this test.
class FileServerWireTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void wire_data();
    void wire();
    void noDesync_data();
    void noDesync();

private:
    // Rows are written with @ for the fixture folder, whose name is new each time. Every @ is
    // replaced, so the data in a request must not contain one.
    QByteArray expand(QByteArray bytes) const { return bytes.replace('@', QFile::encodeName(m_dir->path())); }
    QString path(const QString &name) const { return m_dir->path() + '/' + name; }
    // Sends the request, then half-closes; returns everything the server answers until it closes.
    // With a probe, a FileSize request is answered first, so that the rest meets a served connection.
    QByteArray exchange(const QByteArray &request, bool halfClose, bool probe = false);

    std::unique_ptr<InProcessServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void FileServerWireTest::initTestCase()
{
    m_server.reset(new InProcessServer);
    QVERIFY(m_server->isListening());
}

void FileServerWireTest::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    QFile abcd(path("abcd"));
    QVERIFY(abcd.open(QIODevice::WriteOnly));
    abcd.write("abcd");
    abcd.close();
    QVERIFY(QDir().mkpath(path("sub")));
    QFile inner(path("sub/f"));
    QVERIFY(inner.open(QIODevice::WriteOnly));
    inner.close();
    // A plain open of a FIFO for reading waits for a writer, so a server that opened it without
    // regard to the file type would hang on the FIFO rows.
    QCOMPARE(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
}

QByteArray FileServerWireTest::exchange(const QByteArray &request, bool halfClose, bool probe)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server->port());
    if (!socket.waitForConnected(5000))
        return "<no connection>";
    if (probe) {
        socket.write(expand("16\n@/abcd\n"));
        while (socket.bytesAvailable() < 2 && socket.waitForReadyRead(5000)) {
        }
        if (socket.readAll() != "4\n")
            return "<probe not answered>";
    }
    socket.write(request);
    // shutdown acts on the descriptor beneath QTcpSocket and knows nothing of Qt's write buffer,
    // so the buffer has to be empty first or the end of the request would be lost.
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(5000)) {
    }
    // Closes the sending side only: the server sees the end of input, and replies can still be
    // read.
    if (halfClose)
        ::shutdown(static_cast<int>(socket.socketDescriptor()), SHUT_WR);
    QByteArray reply;
    QElapsedTimer clock;
    clock.start();
    // The server's close normally ends the loop; the 20 seconds keep a connection that stays open
    // from hanging the test.
    while (clock.elapsed() < 20000) {
        reply += socket.readAll();
        if (socket.state() != QAbstractSocket::ConnectedState)
            break;
        socket.waitForReadyRead(200);
    }
    reply += socket.readAll();
    return reply;
}

namespace {

// Tells a file that must not exist from one that must exist and be empty.
const char absent[] = "<absent>";
// 5368709120 lies above the 32-bit range; cut to 32 bits it would become 1073741824, and the row
// that uses it would fail.
constexpr qint64 fiveGiB = Q_INT64_C(5) * 1024 * 1024 * 1024;

} // namespace

void FileServerWireTest::wire_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    // A file to look at afterwards (under the fixture folder) and its expected content.
    QTest::addColumn<QString>("checkedFile");
    QTest::addColumn<QByteArray>("content");

    const QByteArray big = QByteArray::number(fiveGiB);
    const QByteArray nestedMissing = QByteArray::fromHex("000000010000000C002F006E0078002F00610062");

    QTest::newRow("0 OpenFile") << QByteArray("0\n@/abcd\n1\n") << QByteArray("1\n4\n") << "abcd"
                                << QByteArray("abcd");
    QTest::newRow("0 OpenFile of a missing file")
        << QByteArray("0\n@/none\n1\n") << QByteArray("0\n0\n") << "none" << QByteArray(absent);
    QTest::newRow("0 OpenFile of a FIFO")
        << QByteArray("0\n@/fifo\n1\n13\n") << QByteArray("0\n0\n-1\n") << QString() << QByteArray();
    // A line that is no number is not taken for OpenFile (0): the connection ends before the path.
    QTest::newRow("a command that is no number ends the connection")
        << QByteArray("x\n@/abcd\n1\n") << QByteArray() << QString() << QByteArray();
    QTest::newRow("1 ReadOpenFile") << QByteArray("0\n@/abcd\n1\n1\n3\n1\n3\n")
                                    << QByteArray("1\n4\n3\nabc1\nd") << QString() << QByteArray();
    QTest::newRow("1 ReadOpenFile without a file")
        << QByteArray("1\n3\n") << QByteArray("0\n") << QString() << QByteArray();
    QTest::newRow("2 WriteOpenFile") << QByteArray("0\n@/new\n3\n2\n5\nhello12\n")
                                     << QByteArray("1\n0\n5\n5\n") << "new" << QByteArray("hello");
    QTest::newRow("2 WriteOpenFile without a file consumes the bytes")
        << QByteArray("2\n3\n16\n16\n@/abcd\n") << QByteArray("0\n4\n") << QString() << QByteArray();
    QTest::newRow("3 SeekOpenFile") << QByteArray("0\n@/abcd\n1\n3\n2\n1\n2\n")
                                    << QByteArray("1\n4\n1\n2\ncd") << QString() << QByteArray();
    QTest::newRow("3 SeekOpenFile without a file")
        << QByteArray("3\n2\n") << QByteArray("0\n") << QString() << QByteArray();
    QTest::newRow("4 CloseFile") << QByteArray("0\n@/abcd\n1\n4\n12\n4\n") << QByteArray("1\n4\n1\n-1\n1\n")
                                 << QString() << QByteArray();
    QTest::newRow("5 RemovePath") << QByteArray("5\n@/abcd\n0\n") << QByteArray("1\n") << "abcd"
                                  << QByteArray(absent);
    QTest::newRow("5 RemovePath of a missing path")
        << QByteArray("5\n@/none\n0\n") << QByteArray("0\n") << QString() << QByteArray();
    QTest::newRow("6 SetPermissions")
        << QByteArray("0\n@/abcd\n3\n6\n24576\n") << QByteArray("1\n4\n1\n") << QString() << QByteArray();
    QTest::newRow("6 SetPermissions without a file")
        << QByteArray("6\n24576\n") << QByteArray("0\n") << QString() << QByteArray();
    QTest::newRow("7 StartCopy has no reply")
        << QByteArray("7\n@/abcd\n@/copy\n0\n16\n@/abcd\n") << QByteArray("4\n") << QString() << QByteArray();
    QTest::newRow("8 CopyStatus without a copy")
        << QByteArray("8\n") << QByteArray("8\n0\n0\n") << QString() << QByteArray();
    QTest::newRow("9 RenameFile") << QByteArray("9\n@/abcd\n@/renamed\n") << QByteArray("1\n") << "renamed"
                                  << QByteArray("abcd");
    QTest::newRow("9 RenameFile never replaces")
        << QByteArray("9\n@/abcd\n@/sub/f\n") << QByteArray("0\n") << "abcd" << QByteArray("abcd");
    QTest::newRow("10 MakeDirectory")
        << QByteArray("10\n@/newdir\n5\n@/newdir\n0\n") << QByteArray("1\n1\n") << QString() << QByteArray();
    // The name is cut nowhere: with a NUL in it, it is refused, and the part before the NUL is left alone.
    const QByteArray nul(1, '\0');
    QTest::newRow("10 MakeDirectory of a name with a NUL")
        << QByteArray("10\n@/mk" + nul + "zzz\n") << QByteArray("0\n") << "mk" << QByteArray(absent);
    QTest::newRow("5 RemovePath of a name with a NUL")
        << QByteArray("5\n@/abcd" + nul + "zzz\n0\n") << QByteArray("0\n") << "abcd" << QByteArray("abcd");
    QTest::newRow("9 RenameFile to a name with a NUL") << QByteArray("9\n@/abcd\n@/renamed" + nul + "zzz\n")
                                                       << QByteArray("0\n") << "abcd" << QByteArray("abcd");
    QTest::newRow("10 MakeDirectory makes one level only")
        << QByteArray("10\n@/a/b\n") << QByteArray("0\n") << "a" << QByteArray(absent);
    QTest::newRow("11 GetNestedFiles of a missing folder")
        << QByteArray("11\n/nx/ab\n0\n") << QByteArray("20\n") + nestedMissing << QString() << QByteArray();
    QTest::newRow("11 GetNestedFiles of a relative path")
        << QByteArray("11\nnx/ab\n0\n") << QByteArray("0\n") << QString() << QByteArray();
    QTest::newRow("12 OpenFileSize without a file")
        << QByteArray("12\n") << QByteArray("-1\n") << QString() << QByteArray();
    QTest::newRow("13 OpenFilePosition") << QByteArray("0\n@/abcd\n1\n1\n2\n13\n")
                                         << QByteArray("1\n4\n2\nab2\n") << QString() << QByteArray();
    QTest::newRow("13 OpenFilePosition without a file")
        << QByteArray("13\n") << QByteArray("-1\n") << QString() << QByteArray();
    QTest::newRow("14 ReadFileAt") << QByteArray("14\n@/abcd\n0\n10\n") << QByteArray("0\n4\nabcd")
                                   << QString() << QByteArray();
    QTest::newRow("14 ReadFileAt at offset 2")
        << QByteArray("14\n@/abcd\n2\n10\n") << QByteArray("0\n2\ncd") << QString() << QByteArray();
    QTest::newRow("14 ReadFileAt takes a negative count as 0")
        << QByteArray("14\n@/abcd\n0\n-5\n") << QByteArray("4\n0\n") << QString() << QByteArray();
    QTest::newRow("14 ReadFileAt of a FIFO")
        << QByteArray("14\n@/fifo\n0\n10\n") << QByteArray("0\n0\n") << QString() << QByteArray();
    QTest::newRow("14 ReadFileAt at a negative offset")
        << QByteArray("14\n@/abcd\n-1\n10\n") << QByteArray("0\n0\n") << QString() << QByteArray();
    QTest::newRow("15 WriteFileAt") << QByteArray("15\n@/w\n0\n3\nxyz") << QByteArray("3\n") << "w"
                                    << QByteArray("xyz");
    QTest::newRow("15 WriteFileAt does not truncate")
        << QByteArray("15\n@/abcd\n1\n2\nXY") << QByteArray("2\n") << "abcd" << QByteArray("aXYd");
    QTest::newRow("15 WriteFileAt into a missing folder")
        << QByteArray("15\n@/nx/w\n0\n3\nxyz16\n@/abcd\n") << QByteArray("0\n4\n") << "nx"
        << QByteArray(absent);
    QTest::newRow("15 WriteFileAt at offset -1")
        << QByteArray("15\n@/abcd\n-1\n2\nzz") << QByteArray("0\n") << "abcd" << QByteArray("abcd");
    QTest::newRow("15 WriteFileAt of a relative path")
        << QByteArray("15\nw\n0\n1\nz16\n@/abcd\n") << QByteArray("0\n4\n") << QString() << QByteArray();
    QTest::newRow("above 4 GiB both ways")
        << QByteArray("15\n@/sparse\n" + big + "\n4\nwxyz16\n@/sparse\n14\n@/sparse\n" + big +
                      "\n10\n14\n@/sparse\n0\n1\n")
        << QByteArray("4\n" + QByteArray::number(fiveGiB + 4) + "\n0\n4\nwxyz" +
                      QByteArray::number(fiveGiB + 3) + "\n1\n" + QByteArray(1, '\0'))
        << QString() << QByteArray();
    QTest::newRow("16 FileSize") << QByteArray("16\n@/abcd\n") << QByteArray("4\n") << QString()
                                 << QByteArray();
    QTest::newRow("16 FileSize of a missing file")
        << QByteArray("16\n@/none\n") << QByteArray("0\n") << QString() << QByteArray();
    QTest::newRow("17 CanFileBeOpened")
        << QByteArray("17\n@/abcd\n1\n") << QByteArray("1\n") << "abcd" << QByteArray("abcd");
    QTest::newRow("17 CanFileBeOpened read-write removes the file")
        << QByteArray("17\n@/made/t\n0\n") << QByteArray("1\n") << "made/t" << QByteArray(absent);
    QTest::newRow("17 CanFileBeOpened of a FIFO")
        << QByteArray("17\n@/fifo\n1\n") << QByteArray("0\n") << QString() << QByteArray();
    QTest::newRow("18 CreateEmptyFile")
        << QByteArray("18\n@/empty\n") << QByteArray("1\n") << "empty" << QByteArray("");
    QTest::newRow("18 CreateEmptyFile keeps content")
        << QByteArray("18\n@/abcd\n") << QByteArray("1\n") << "abcd" << QByteArray("abcd");
    QTest::newRow("18 CreateEmptyFile of a relative path")
        << QByteArray("18\nrelative-made\n") << QByteArray("0\n") << QString() << QByteArray();
    QTest::newRow("19 CloseConnection")
        << QByteArray("19\n16\n@/abcd\n") << QByteArray() << QString() << QByteArray();
    QTest::newRow("20 Quit") << QByteArray("20\n16\n@/abcd\n") << QByteArray() << QString() << QByteArray();
    QTest::newRow("-3 and 21 are skipped")
        << QByteArray("-3\n21\n16\n@/abcd\n") << QByteArray("4\n") << QString() << QByteArray();
}

void FileServerWireTest::wire()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(QString, checkedFile);
    QFETCH(QByteArray, content);

    // The closing CloseConnection ends the exchange; a request that the server left half read would
    // swallow it and the answer would differ.
    QCOMPARE(exchange(expand(request) + "19\n", false), reply);
    // The server shares this process's working folder, so a relative path that it accepted would
    // leave the file here.
    QVERIFY(!QFileInfo::exists("relative-made"));
    if (checkedFile.isEmpty())
        return;
    QFile file(path(checkedFile));
    if (content == absent) {
        QVERIFY2(!QFileInfo(path(checkedFile)).exists(), qPrintable(checkedFile));
        return;
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
}

void FileServerWireTest::noDesync_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("halfClose");

    // Each hides a CreateEmptyFile of the sentinel where a reader that lost its place would take it for
    // a command.
    QTest::newRow("block cut short by the client's close")
        << QByteArray("15\n@/w\n0\n100\n18\n@/sentinel\n") << true;
    QTest::newRow("block above 16 MiB") << QByteArray("15\n@/w\n0\n16777217\n18\n@/sentinel\n") << false;
    QTest::newRow("WriteOpenFile block above 16 MiB") << QByteArray("2\n16777217\n18\n@/sentinel\n") << false;
    QTest::newRow("line over 64 KiB") << QByteArray(70000, '1') + "\n18\n@/sentinel\n" << false;
    QTest::newRow("an argument that is no number")
        << QByteArray("0\n@/abcd\nread\n18\n@/sentinel\n") << false;
    QTest::newRow("path line over 64 KiB") << "18\n@/" + QByteArray(70000, 'a') + "\n18\n@/sentinel\n"
                                           << false;
}

void FileServerWireTest::noDesync()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, halfClose);
    // The probe first proves that the connection is served; without it an empty reply could also
    // mean that the server refused the test as a peer.
    QCOMPARE(exchange(expand(request), halfClose, true), QByteArray());
    QVERIFY(!QFileInfo::exists(path("sentinel")));
    // The rows that name w announce a block that is incomplete or too large, and not even its
    // beginning may be written.
    QVERIFY(!QFileInfo::exists(path("w")));
}

QTEST_GUILESS_MAIN(FileServerWireTest)
#include "tst_fileserverwire.moc"
