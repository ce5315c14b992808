/*
 * Checks how the owner of a loopback TCP endpoint is determined, first on single table rows given
 * as text and then on live sockets. For the live cases a Python helper process listens or
 * connects, optionally under another uid, and prints one line once its socket is ready; the test
 * waits for that line before asking for the owner. Each answer depends on a combination of port,
 * pid and start time or uid, so the tables change one part at a time and expect a refusal.
 */
#include "socketowner.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

// Who owns a loopback endpoint, with real sockets and processes.
class SocketOwnerTest : public QObject
{
    Q_OBJECT

private slots:
    void parseRow_data();
    void parseRow();
    void serverCheck_data();
    void serverCheck();
    void clientCheck_data();
    void clientCheck();
    void startTime();
};

namespace {

// A python process that listens ("listen4", "listen6" dual-stack) or connects ("connect PORT"), prints
// its port or "connected" and waits.
const char peerScript[] = R"(
import socket, sys, time
mode = sys.argv[1]
if mode == 'connect':
    s = socket.create_connection(('127.0.0.1', int(sys.argv[2])))
    print('connected', flush=True)
else:
    family = socket.AF_INET6 if mode == 'listen6' else socket.AF_INET
    s = socket.socket(family, socket.SOCK_STREAM)
    if family == socket.AF_INET6:
        s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
    s.bind(('::' if family == socket.AF_INET6 else '127.0.0.1', 0))
    s.listen(5)
    print(s.getsockname()[1], flush=True)
time.sleep(60)
)";

// One helper process per object: start() launches it and waits for its first line, and the
// destructor ends it, so a failed check leaves no process behind.
struct Peer
{
    QProcess process;
    // The helper's first output without its newline: the port it listens on, or "connected".
    QByteArray line;

    // On success the socket is already listening or connected, because the script prints after
    // that step. Callers can use the port without further waiting.
    bool start(const QStringList &arguments, bool asNobody = false)
    {
        QStringList command{QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"),
                            QString::fromLatin1(peerScript)};
        command += arguments;
        // Changing to uid 65534 requires root. The supplementary groups are cleared too, so the
        // helper keeps none of root's.
        if (asNobody) {
            command = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                  QStringLiteral("--clear-groups")} +
                      command;
            process.start(QStringLiteral("setpriv"), command);
        } else {
            // The list is passed by reference, so start() sees it after takeFirst() has removed
            // the program, whatever order the arguments are evaluated in.
            process.start(command.takeFirst(), command);
        }
        if (!process.waitForStarted())
            return false;
        // Output may arrive in pieces, so the loop waits for a whole line. Each wait is limited to
        // 10 seconds and also fails when the helper exits early.
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(10000))
                return false;
        }
        line = process.readLine().trimmed();
        return true;
    }
    ~Peer()
    {
        // The script would otherwise sleep for up to 60 seconds. Waiting afterwards collects the
        // process before the QProcess member is destroyed.
        process.kill();
        process.waitForFinished();
    }
};

// Returns the pid of a process that has ended. The wait matters: until the parent collects it, an
// ended child remains in /proc as a zombie.
qint64 goneProcess()
{
    const pid_t pid = ::fork();
    // _exit skips the exit handlers and buffered output that the child inherited from the test
    // process.
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

} // namespace

void SocketOwnerTest::parseRow_data()
{
    QTest::addColumn<QByteArray>("line");
    // Tells the parser which table the row is from, since IPv4 and IPv6 tables write addresses in
    // different lengths.
    QTest::addColumn<bool>("v6");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("local");
    QTest::addColumn<int>("localPort");
    QTest::addColumn<int>("remotePort");
    QTest::addColumn<int>("state");
    QTest::addColumn<uint>("uid");
    QTest::addColumn<quint64>("inode");

    // Turns the 16 address bytes into 32 hex digits, so a mismatch is shown as readable text.
    const auto hex = [](const TcpTableRow::Address &a) {
        return QByteArray(reinterpret_cast<const char *>(a.data()), 16).toHex();
    };
    QTest::newRow("v4 listener")
        << QByteArray(
               "   0: 0100007F:0400 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 "
               "12345 1 0000000000000000 100 0 0 10 0")
        << false << true << hex(SocketOwner::mappedV4(0x7F000001)) << 0x400 << 0 << 0x0A << 0u
        << quint64(12345);
    // An IPv6 address is printed as four 32-bit words, each swapped by itself: the last word
    // 01000000 stands for the bytes 00 00 00 01, which makes ::1. 1F90 is port 8080.
    QTest::newRow("v6 ::1 of uid 1000")
        << QByteArray(
               "   1: 00000000000000000000000001000000:1F90 00000000000000000000000000000000:0000 0A "
               "00000000:00000000 00:00000000 00000000  1000        0 54321 1 0000000000000000 100 0 0 10 0")
        << true << true << QByteArray("00000000000000000000000000000001") << 0x1F90 << 0 << 0x0A << 1000u
        << quint64(54321);
    // An IPv4 connection on a dual-stack socket appears in the IPv6 table. It has to give the same
    // local address as the first row, although the text differs.
    QTest::newRow("v4-mapped established")
        << QByteArray(
               "   2: 0000000000000000FFFF00000100007F:0400 0000000000000000FFFF00000100007F:D431 01 "
               "00000000:00000000 00:00000000 00000000     0        0 777 1 0000000000000000 20 4 30 10 -1")
        << true << true << hex(SocketOwner::mappedV4(0x7F000001)) << 0x400 << 0xD431 << 0x01 << 0u
        << quint64(777);
    QTest::newRow("header") << QByteArray("  sl  local_address rem_address   st tx_queue rx_queue tr "
                                          "tm->when retrnsmt   uid  timeout inode")
                            << false << false << QByteArray() << 0 << 0 << 0 << 0u << quint64(0);
    // "Z" is no hex digit, so the row must be refused and not read up to that point.
    QTest::newRow("malformed address")
        << QByteArray(
               "   3: 0100007Z:0400 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1")
        << false << false << QByteArray() << 0 << 0 << 0 << 0u << quint64(0);
    // The row ends before uid and inode; without them no owner can be named.
    QTest::newRow("cut short") << QByteArray("   4: 0100007F:0400 00000000:0000 0A") << false << false
                               << QByteArray() << 0 << 0 << 0 << 0u << quint64(0);
    // Eight address digits where 32 are required: the row must be rejected and not padded.
    QTest::newRow("v4 row read as v6") << QByteArray("   0: 0100007F:0400 00000000:0000 0A 00000000:00000000 "
                                                     "00:00000000 00000000     0        0 12345 1")
                                       << true << false << QByteArray() << 0 << 0 << 0 << 0u << quint64(0);
}

void SocketOwnerTest::parseRow()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, v6);
    QFETCH(bool, valid);
    const std::optional<TcpTableRow> row = SocketOwner::parseRow(line, v6);
    QCOMPARE(bool(row), valid);
    // For rejected rows the remaining columns are only fillers.
    if (!valid)
        return;
    QFETCH(QByteArray, local);
    QFETCH(int, localPort);
    QFETCH(int, remotePort);
    QFETCH(int, state);
    QFETCH(uint, uid);
    QFETCH(quint64, inode);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(row->localAddress.data()), 16).toHex(), local);
    QCOMPARE(int(row->localPort), localPort);
    QCOMPARE(int(row->remotePort), remotePort);
    QCOMPARE(row->state, state);
    QCOMPARE(row->uid, uid);
    QCOMPARE(row->inode, inode);
    // The row remembers its table, because the normalized address no longer shows it.
    QCOMPARE(row->fromV6Table, v6);
}

void SocketOwnerTest::serverCheck_data()
{
    QTest::addColumn<QString>("connector");
    QTest::addColumn<QString>("checkedPid");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("own connection") << "self"
                                    << "self" << true;
    QTest::newRow("connection of a child process") << "child"
                                                   << "self" << false;
    QTest::newRow("the child's connection, for the child") << "child"
                                                           << "child" << true;
    // Pids are reused, so a pid alone does not identify a process; its start time has to match as
    // well.
    QTest::newRow("right pid, other start time") << "self"
                                                 << "self, later start" << false;
    QTest::newRow("a pid that is gone") << "self"
                                        << "gone" << false;
}

void SocketOwnerTest::serverCheck()
{
    QFETCH(QString, connector);
    QFETCH(QString, checkedPid);
    QFETCH(bool, accepted);

    QTcpServer server;
    // Port 0 lets the system choose a free port, so parallel runs do not collide.
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket own;
    Peer child;
    if (connector == "self") {
        own.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(own.waitForConnected(5000));
    } else {
        // The helper can report "connected" before the server accepts, since the kernel completes
        // the handshake for a listening socket.
        QVERIFY(child.start({QStringLiteral("connect"), QString::number(server.serverPort())}));
        QCOMPARE(child.line, QByteArray("connected"));
    }
    QVERIFY(server.waitForNewConnection(5000));
    // The server stays the owner of this socket and deletes it, so it is not freed here.
    QTcpSocket *peer = server.nextPendingConnection();
    QVERIFY(peer);

    qint64 pid = ::getpid();
    if (checkedPid == "child")
        pid = child.process.processId();
    if (checkedPid == "gone")
        pid = goneProcess();
    // A process that is gone has no start time, so this process's own is used; the refusal then
    // has to come from the pid.
    std::optional<quint64> startTime = SocketOwner::processStartTime(checkedPid == "gone" ? ::getpid() : pid);
    QVERIFY(startTime);
    // One unit off is enough: the comparison has to be exact.
    if (checkedPid == "self, later start")
        *startTime += 1;
    // The connecting side comes first and the server's side second, as seen from the accepted
    // socket. It is the process at the connecting end that is being checked.
    QCOMPARE(SocketOwner::isPeerOwnedBy(peer->peerAddress().toIPv4Address(), peer->peerPort(),
                                        peer->localAddress().toIPv4Address(), peer->localPort(), pid,
                                        *startTime),
             accepted);
}

void SocketOwnerTest::clientCheck_data()
{
    QTest::addColumn<QString>("listener");
    // Which process the caller believes to be listening: this one, the helper, or one that has
    // ended.
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<uint>("uid");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("the recorded process's listener") << "self"
                                                     << "self" << 0u << true;
    // Port and pid are right here, so only the uid can cause the refusal.
    QTest::newRow("the recorded process, another uid expected") << "self"
                                                                << "self" << 65534u << false;
    QTest::newRow("a listener of another process") << "child"
                                                   << "self" << 0u << false;
    QTest::newRow("a listener of another uid") << "nobody"
                                               << "self" << 0u << false;
    QTest::newRow("the nobody listener, for itself") << "nobody"
                                                     << "listener" << 65534u << true;
    // "listen6" binds to :: with IPV6_V6ONLY off, so it also takes IPv4 connections to that port.
    // The check therefore has to find listeners in the IPv6 table too.
    QTest::newRow("a dual-stack listener of another process") << "child6"
                                                              << "self" << 0u << false;
    QTest::newRow("the dual-stack listener, for itself") << "child6"
                                                         << "listener" << 0u << true;
    QTest::newRow("nothing listens") << "none"
                                     << "self" << 0u << false;
    QTest::newRow("the recorded process is gone") << "self"
                                                  << "gone" << 0u << false;
}

void SocketOwnerTest::clientCheck()
{
    QFETCH(QString, listener);
    QFETCH(QString, recorded);
    QFETCH(uint, uid);
    QFETCH(bool, accepted);
    // Besides the expected uid 0, the "nobody" rows need root to start the helper under another
    // uid.
    if (::geteuid() != 0)
        QSKIP("the uids of the rows are those of root here");

    QTcpServer own;
    Peer other;
    quint16 port = 0;
    if (listener == "self" || listener == "none") {
        QVERIFY(own.listen(QHostAddress::LocalHost, 0));
        port = own.serverPort();
        // Closing again leaves a valid port number on which this server no longer listens.
        if (listener == "none")
            own.close();
    } else {
        QVERIFY(other.start({listener == "child6" ? QStringLiteral("listen6") : QStringLiteral("listen4")},
                            listener == "nobody"));
        port = quint16(other.line.toUInt());
        // toUInt gives 0 for anything but a number, so this also catches unexpected helper output.
        QVERIFY(port != 0);
    }
    qint64 pid = ::getpid();
    if (recorded == "listener") {
        // setpriv execs python in place, so the pid is the listener's.
        pid = other.process.processId();
    } else if (recorded == "gone") {
        pid = goneProcess();
    }
    QCOMPARE(SocketOwner::isListenerOwnedBy(port, pid, uid), accepted);
}

void SocketOwnerTest::startTime()
{
    // A name with spaces and parentheses must not shift the fields.
    QTemporaryDir dir;
    // The kernel puts the program's name in parentheses in /proc/PID/stat. With this name the line
    // contains "(a) (b c)", which misleads a parser that stops at the first ")" or counts spaces.
    const QString program = dir.path() + "/a) (b c";
    // A link is enough, because the kernel takes the name from the path that was started and not
    // from the link's target.
    QVERIFY(QFile::link(QStringLiteral("/bin/sleep"), program));
    QProcess odd;
    odd.start(program, {QStringLiteral("30")});
    QVERIFY(odd.waitForStarted());
    QFile stat(QStringLiteral("/proc/%1/stat").arg(odd.processId()));
    QVERIFY(stat.open(QIODevice::ReadOnly));
    // Confirms the premise: without the odd name in the file, the checks below would prove
    // nothing.
    QVERIFY(stat.readAll().contains("(a) (b c)"));
    const std::optional<quint64> oddStart = SocketOwner::processStartTime(odd.processId());
    const std::optional<quint64> ownStart = SocketOwner::processStartTime(::getpid());
    QVERIFY(oddStart && ownStart);
    // The child started later, but start times are counted in clock ticks and both may fall into
    // the same one, so equality is allowed.
    QVERIFY(*oddStart >= *ownStart);
    QVERIFY(SocketOwner::isProcessRunning(odd.processId()));
    odd.kill();
    odd.waitForFinished();
    QVERIFY(!SocketOwner::isProcessRunning(odd.processId()));
    // A missing process gives an empty optional and not a start time of 0.
    QVERIFY(!SocketOwner::processStartTime(goneProcess()));
}

// Sockets and processes need an application object but no display, so the variant without a GUI is
// sufficient.
QTEST_GUILESS_MAIN(SocketOwnerTest)
#include "tst_socketowner.moc"
