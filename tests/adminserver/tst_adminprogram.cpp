/*
 * Drives the administrator executable end to end, through the client functions, raw sockets and
 * its own input and output. The run needs root and sole use of port 1024: initTestCase takes a
 * machine-wide lock and waits for the port, and cleanup waits until no administrator program
 * serves this process, so that the next case finds the port free. A program ends when its standard
 * input closes, which is why the cases that start one by hand end it with closeWriteChannel. Each
 * case works in its own temporary folder.
 */
#include "administratorlauncher.h"
#include "appstate.h"
#include "conflictchoices.h"
#include "elevatedfileops.h"
#include "fileclient.h"
#include "helperprocesses.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The real administrator program on port 1024.
class AdminProgramTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startedByTheLauncher();
    void standalone_data();
    void standalone();
    void impostorOnThePort();
    void privilegeSplit();
    void writeErrorsSurface();

private:
    QString path(const QString &name) const { return m_dir->path() + '/' + name; }
    static QString program() { return QStringLiteral(TOMLIVAR_BIN_DIR "/Tomlivar Administrator"); }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Stays open until the process exits, since closing the descriptor would drop the lock.
    int m_machineLock = -1;
};

namespace {

constexpr quint16 port = 1024;

bool portIsFree()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, port);
}

QByteArray commandLineOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Administrator programs that serve this process and still run.
int runningAdministrators()
{
    int count = 0;
    const QByteArray own = QByteArray::number(::getpid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        // The kernel ends each argument with a NUL, so a program and its pid split into three
        // pieces, the last one empty. A process without a command line gives a single empty piece
        // and fails the size check.
        const QList<QByteArray> arguments = commandLineOf(pid).split('\0');
        QFile stat("/proc/" + entry + "/stat");
        const bool zombie = stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
        if (arguments.size() >= 2 && arguments.at(0).endsWith("/Tomlivar Administrator") &&
            arguments.at(1) == own && !zombie)
            ++count;
    }
    return count;
}

// One whole line of the process's output: under load a line can arrive in several pieces.
QByteArray nextLine(QProcess &process)
{
    // The ten seconds apply to each wait for more data, not to the whole line. A timeout or the
    // end of the process gives an empty array, which no expected line equals.
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(10000))
            return QByteArray();
    }
    return process.readLine();
}

bool waitForReady(QProcess &process)
{
    return nextLine(process) == "ready\n";
}

// A child with a file-size limit; the limit and the ignored SIGXFSZ survive the exec.
class LimitedProcess : public QProcess
{
protected:
    void setupChildProcess() override
    {
        // Both the soft and the hard limit are 4096 bytes. With SIGXFSZ ignored, a write past them
        // fails with an error instead of killing the program. This runs in the child before the
        // exec, so the test process keeps its own limits.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
    }
};

} // namespace

void AdminProgramTest::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("The administrator program starts directly only as root (as in CI); otherwise it needs pkexec");
    // ctest's lock serialises the users of the port within one run; other runs on this machine (other
    // build folders) take this lock too, and may have just let the port go.
    m_machineLock = ::open("/tmp/tomlivar-port-1024.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    QVERIFY(m_machineLock >= 0);
    // Blocks until another run gives up the lock. O_CLOEXEC above keeps the started programs from
    // inheriting the descriptor and holding the lock after this run.
    QVERIFY(::flock(m_machineLock, LOCK_EX) == 0);
    QTRY_VERIFY_WITH_TIMEOUT(portIsFree(), 60000);
    if (!portIsFree()) {
        QProcess listeners;
        listeners.start(QStringLiteral("ss"), {QStringLiteral("-ltnp"), QStringLiteral("sport = :1024")});
        listeners.waitForFinished();
        QFAIL(
            qPrintable("port 1024 is taken:\n" + QString::fromLocal8Bit(listeners.readAllStandardOutput())));
    }
    // The launcher starts the program beside the running one.
    QVERIFY(QFileInfo(QCoreApplication::applicationDirPath() + "/Tomlivar Administrator").isExecutable());
}

void AdminProgramTest::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void AdminProgramTest::cleanup()
{
    // Runs after a failed case too, so a program left behind by it is waited for before the next
    // one needs the port.
    resetFileDecisions();
    QTRY_COMPARE(runningAdministrators(), 0);
}

void AdminProgramTest::startedByTheLauncher()
{
    // 1. The first elevated operation starts the program directly, with this process's pid.
    QCOMPARE(administratorHelperPid(), qint64(0));
    setElevatedMode(true);
    QVERIFY(elevatedCreateFile(path("made")));
    QVERIFY(QFileInfo(path("made")).isFile());
    const qint64 server = administratorHelperPid();
    QVERIFY(server > 0);
    // Exactly two arguments, each ended by a NUL: a wrapper around the program or a further option
    // would show here.
    QCOMPARE(commandLineOf(server),
             QFile::encodeName(QCoreApplication::applicationDirPath() + "/Tomlivar Administrator") + '\0' +
                 QByteArray::number(::getpid()) + '\0');
    QVERIFY(elevatedRemovePath(path("made"), false));
    QVERIFY(!QFileInfo::exists(path("made")));
    QCOMPARE(administratorHelperPid(), server);

    // 2. Another process gets nothing, and its hidden request never runs.
    QProcess other;
    // bash opens the connection itself, so the peer is a process other than the starter. Command
    // 18 would create the sentinel; wc counts what comes back until the server closes, and 0 means
    // not even a failure reply.
    other.start(
        QStringLiteral("bash"),
        {QStringLiteral("-c"), QStringLiteral("exec 3<>/dev/tcp/127.0.0.1/1024; printf '18\\n%1\\n' >&3; "
                                              "wc -c <&3 2>/dev/null")
                                   .arg(path("sentinel"))});
    QVERIFY(other.waitForFinished(20000));
    QCOMPARE(other.readAllStandardOutput().trimmed(), QByteArray("0"));
    QVERIFY(!QFileInfo::exists(path("sentinel")));
    QVERIFY(elevatedCreateFile(path("still-served")));
    QVERIFY(QFileInfo::exists(path("still-served")));

    // 3. A file-decision reset ends it through its lifeline: exit code 0, reaped, the port free.
    QElapsedTimer clock;
    clock.start();
    resetFileDecisions();
    QVERIFY(clock.elapsed() < 3000);
    const std::optional<int> status = HelperProcesses::reapedStatus(server);
    QVERIFY(status);
    QVERIFY2(WIFEXITED(*status), "the server was killed, not ended by its lifeline");
    QCOMPARE(WEXITSTATUS(*status), 0);
    QVERIFY(portIsFree());
    QCOMPARE(administratorHelperPid(), qint64(0));

    // The next elevated operation starts a new one.
    setElevatedMode(true);
    QVERIFY(elevatedMkpath(path("again")));
    QVERIFY(QFileInfo(path("again")).isDir());
    const qint64 next = administratorHelperPid();
    QVERIFY(next > 0 && next != server);
}

void AdminProgramTest::standalone_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("the starter's pid")
        << QStringList{QString::number(::getpid())} << 0 << QByteArray("ready\n");
    QTest::newRow("no argument") << QStringList() << 1 << QByteArray();
    QTest::newRow("not a number") << QStringList{QStringLiteral("12x")} << 1 << QByteArray();
    QTest::newRow("two arguments") << QStringList{QString::number(::getpid()), QStringLiteral("1")} << 1
                                   << QByteArray();
    // Linux gives out pids only up to 4194304, so this one cannot exist.
    QTest::newRow("a pid that is gone") << QStringList{QStringLiteral("999999999")} << 1 << QByteArray();
}

void AdminProgramTest::standalone()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);

    // 4. Started by hand: exactly "ready", and the end of its input ends it with 0.
    QProcess process;
    process.start(program(), arguments);
    QVERIFY(process.waitForStarted());
    // Only an accepted start keeps running; its input is closed after "ready" so that it ends.
    // Refused starts must end by themselves within the five seconds.
    if (exitCode == 0) {
        QVERIFY(waitForReady(process));
        process.closeWriteChannel();
    }
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    // waitForReady has already taken the one expected line, so anything left would be surplus
    // output.
    QCOMPARE(process.readAllStandardOutput(), exitCode == 0 ? QByteArray() : output);
    // A refusal says why, in one line.
    if (exitCode != 0)
        QCOMPARE(process.readAllStandardError().count('\n'), 1);
}

void AdminProgramTest::impostorOnThePort()
{
    // 5. Someone else listens on 127.0.0.1:1024.
    const QString record = path("impostor-record");
    QProcess impostor;
    // The impostor serves one connection at a time, counts the bytes until the client closes and
    // appends the count as a line to the record, whose path arrives as sys.argv[1].
    impostor.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import socket, sys
s = socket.socket()
# Connections of the earlier cases may still wait on the port.
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('127.0.0.1', 1024))
s.listen(5)
print('listening', flush=True)
while True:
    c, _ = s.accept()
    n = 0
    try:
        while True:
            d = c.recv(65536)
            if not d:
                break
            n += len(d)
    except OSError:
        pass
    with open(sys.argv[1], 'a') as f:
        f.write('%d\n' % n)
    c.close()
)"),
                                                        record});
    QVERIFY(impostor.waitForStarted());
    // Without this wait the client could try the port before the impostor has bound it.
    QCOMPARE(nextLine(impostor), QByteArray("listening\n"));

    setElevatedMode(true);
    QVERIFY(!elevatedCreateFile(path("never")));
    QVERIFY(!QFileInfo::exists(path("never")));
    // The client connected (twice: before and after the start) and sent nothing.
    QTRY_COMPARE(QFile(record).size() > 0, true);
    QFile lines(record);
    QVERIFY(lines.open(QIODevice::ReadOnly));
    const QByteArray recorded = lines.readAll();
    for (const QByteArray &line : recorded.trimmed().split('\n'))
        QCOMPARE(line, QByteArray("0"));
    // The program started meanwhile found the port taken.
    const qint64 started = HelperProcesses::lastSpawnedPid();
    QVERIFY(started > 0);
    const std::optional<int> status = HelperProcesses::reapedStatus(started);
    QVERIFY(status);
    QVERIFY(WIFEXITED(*status));
    QVERIFY(WEXITSTATUS(*status) != 0);
    QCOMPARE(runningAdministrators(), 0);
    QCOMPARE(administratorHelperPid(), qint64(0));
    impostor.kill();
    impostor.waitForFinished();
}

void AdminProgramTest::privilegeSplit()
{
    // 6. A client running as nobody gets a file made where it may not write.
    const QString folder = path("root-only");
    QVERIFY(QDir().mkdir(folder));
    // Set explicitly, because the mode given by mkdir depends on the umask. 0755 leaves writing to
    // the owner, root.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    QProcess client;
    // setpriv drops user, group and extra groups before it becomes python. The script prints its
    // pid and then waits for a line: the server needs that pid as its argument, and the client
    // must not connect before the server is ready.
    client.start(QStringLiteral("setpriv"),
                 {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                  QStringLiteral("--clear-groups"), QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"),
                  QStringLiteral(R"(
import os, socket, sys
print(os.getpid(), flush=True)
sys.stdin.readline()
try:
    open(sys.argv[1] + '/direct', 'w')
    print('direct: made', flush=True)
except OSError:
    print('direct: denied', flush=True)
s = socket.create_connection(('127.0.0.1', 1024))
s.sendall(('18\n' + sys.argv[1] + '/through-server\n').encode())
print('server: ' + s.makefile().readline().strip(), flush=True)
)"),
                  folder});
    QVERIFY(client.waitForStarted());
    const qint64 clientPid = nextLine(client).trimmed().toLongLong();
    QVERIFY(clientPid > 0);

    QProcess server;
    server.start(program(), {QString::number(clientPid)});
    QVERIFY(waitForReady(server));
    client.write("go\n");
    QVERIFY(client.waitForFinished(20000));
    // The direct attempt fails under the client's own rights; the 1 is the server's reply to
    // command 18 and shows that the same client got its file through the server.
    QCOMPARE(client.readAllStandardOutput(), QByteArray("direct: denied\nserver: 1\n"));
    QVERIFY(QFileInfo(folder + "/through-server").isFile());
    QVERIFY(!QFileInfo::exists(folder + "/direct"));
    server.closeWriteChannel();
    QVERIFY(server.waitForFinished(5000));
    QCOMPARE(server.exitCode(), 0);
}

void AdminProgramTest::writeErrorsSurface()
{
    LimitedProcess server;
    server.start(program(), {QString::number(::getpid())});
    QVERIFY(waitForReady(server));
    // This server was started by the test and not by the launcher, so its pid has to be handed
    // over before a FileClient connects.
    adoptAdministratorHelper(server.processId());
    {
        FileClient client;
        QVERIFY(client.isConnected());
        // 10000 bytes against a limit of 4096: the first 4096 fit and the rest fails, so the
        // client must report 4096 and not the size it asked for.
        const QByteArray data(10000, 'z');
        const qint64 written = client.write(path("limited"), data.constData(), 0, data.size());
        QVERIFY(written < 10000);
        QCOMPARE(written, qint64(4096));
        QCOMPARE(QFileInfo(path("limited")).size(), qint64(4096));

        QFile source(path("source"));
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write(data);
        source.close();
        QVERIFY(client.copyFile(path("source"), path("copy"), false));
        FileClient::CopyState state;
        // The copy runs after copyFile has returned, so its failure shows only in the status. The
        // assignment inside the condition keeps the state that ended the polling for the next
        // check.
        QTRY_VERIFY((state = client.copyStatus()).status != 0 || state.done);
        QCOMPARE(state.status, 12);
        QTRY_VERIFY(client.copyStatus().done);
        // The part that fitted under the limit must not stay behind as a broken copy.
        QVERIFY(!QFileInfo::exists(path("copy")));
    }
    stopAdministratorHelper();
    server.closeWriteChannel();
    QVERIFY(server.waitForFinished(5000));
    QCOMPARE(server.exitCode(), 0);
}

QTEST_GUILESS_MAIN(AdminProgramTest)
#include "tst_adminprogram.moc"
