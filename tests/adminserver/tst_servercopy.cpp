/*
 * Drives file copies through FileClient against a server living in the test process, and checks
 * the polled status, the byte count and what is left on disk. copy() runs once per row of
 * copy_data(): it prepares one kind of source or destination, starts the copy and asks for its
 * state until there is an outcome. disconnectDuringCopy() drops the client midway and expects the
 * file to be completed all the same. The server is shared by the whole run, while each row gets a
 * fresh temporary directory.
 */
#include "administratorlauncher.h"
#include "fileclient.h"
#include "inprocessserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// The administrator program's copy, driven through the client against an in-process server.
class ServerCopyTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void copy_data();
    void copy();
    void disconnectDuringCopy();

private:
    QString path(const QString &name) const { return m_dir->path() + '/' + name; }
    bool writeFile(const QString &name, const QByteArray &content)
    {
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }

    std::unique_ptr<InProcessServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

enum Case
{
    MissingSource,
    Plain,
    OntoRunningExecutableForced,
    OntoRunningExecutable,
    OntoImmutableForced,
    SourceProcMem,
    HardLinkOntoSource,
    FifoSource,
};

bool sameState(const FileClient::CopyState &a, const FileClient::CopyState &b)
{
    return a.status == b.status && a.bytesCopied == b.bytesCopied && a.done == b.done;
}

} // namespace

void ServerCopyTest::initTestCase()
{
    // The port is known only once the server listens, and it must be set before the first
    // FileClient is made, as the tests construct their clients without naming a port.
    m_server.reset(new InProcessServer);
    QVERIFY(m_server->isListening());
    FileClient::setPort(m_server->port());
    adoptAdministratorHelper(::getpid());
}

void ServerCopyTest::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void ServerCopyTest::copy_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("done");
    QTest::addColumn<bool>("destinationLeft");

    QTest::newRow("missing source") << int(MissingSource) << 7 << false << false;
    QTest::newRow("plain copy") << int(Plain) << 0 << true << true;
    QTest::newRow("forced onto a running executable")
        << int(OntoRunningExecutableForced) << 0 << true << true;
    QTest::newRow("onto a running executable") << int(OntoRunningExecutable) << 8 << false << true;
    QTest::newRow("forced onto an immutable file") << int(OntoImmutableForced) << 9 << false << true;
    QTest::newRow("source /proc/self/mem") << int(SourceProcMem) << 11 << true << false;
    QTest::newRow("hard link onto its own source") << int(HardLinkOntoSource) << 8 << false << true;
    QTest::newRow("FIFO source") << int(FifoSource) << 7 << false << false;
}

void ServerCopyTest::copy()
{
    QFETCH(int, operation);
    QFETCH(int, status);
    QFETCH(bool, done);
    QFETCH(bool, destinationLeft);

    // The size, 307217 bytes, is odd, so a copy in blocks of a power of two ends on a partial one.
    // With the period 251, bytes 0 and 1024 differ (0 and 20), so a misplaced block shows up in
    // the comparison.
    QByteArray data(300 * 1024 + 17, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i % 251);
    QVERIFY(writeFile("source", data));
    QString source = path("source");
    const QString destination = path("destination");
    bool force = false;
    QProcess running;

    switch (operation) {
    case MissingSource:
        source = path("missing");
        break;
    case Plain:
        break;
    case OntoRunningExecutableForced:
    case OntoRunningExecutable:
        // Opening a running executable for writing fails (ETXTBSY); unlinking it works.
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), destination));
        QVERIFY(QFile::setPermissions(destination, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // The 30 seconds outlast the polling below, which gives up after 10, so the destination is
        // still being executed when the copy tries to write it.
        running.start(destination, {QStringLiteral("30")});
        QVERIFY(running.waitForStarted());
        force = operation == OntoRunningExecutableForced;
        break;
    case OntoImmutableForced:
        QVERIFY(writeFile("destination", "fixed"));
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), destination}) != 0)
            QSKIP("this file system has no immutable attribute");
        force = true;
        break;
    case SourceProcMem:
        source = QStringLiteral("/proc/self/mem");
        break;
    case HardLinkOntoSource:
        // Both names now lead to one inode, so truncating the destination would empty the source
        // as well; the end of this function checks that the source still has its data.
        QVERIFY(::link(QFile::encodeName(source).constData(), QFile::encodeName(destination).constData()) ==
                0);
        break;
    case FifoSource:
        source = path("fifo");
        // Opening a FIFO for reading normally blocks until a writer comes, and there is none here.
        // The row expects the same status 7 as a missing source, not a copy that hangs.
        QVERIFY(::mkfifo(QFile::encodeName(source).constData(), 0600) == 0);
        break;
    }

    FileClient client;
    QVERIFY(client.isConnected());
    QVERIFY(client.copyFile(source, destination, force));
    QList<FileClient::CopyState> states;
    QElapsedTimer clock;
    clock.start();
    FileClient::CopyState state;
    // Each answer is kept so the whole course can be checked afterwards. The loop ends on an error
    // status, on done or after 10 seconds, so a stuck copy fails the comparisons below and does
    // not block the run.
    do {
        state = client.copyStatus();
        states.append(state);
        QTest::qWait(2);
    } while (state.status == 0 && !state.done && clock.elapsed() < 10000);
    // Until the worker has tried, it reports 0, 0, 0; done only ever comes with the data.
    for (int i = 0; i + 1 < states.size(); ++i)
        QVERIFY(sameState(states.at(i), FileClient::CopyState{}) || states.at(i).bytesCopied > 0);
    QCOMPARE(state.status, status);
    if (state.done)
        QCOMPARE(state.bytesCopied, status == 0 ? qint64(data.size()) : state.bytesCopied);
    // Asked once more after a pause: the outcome must last and not fall back to the initial zeros.
    // Only this second answer is compared with the row's done.
    QTest::qWait(50);
    state = client.copyStatus();
    QCOMPARE(state.status, status);
    QCOMPARE(state.done, done);
    if (status == 7)
        QCOMPARE(state.bytesCopied, qint64(0));

    QCOMPARE(QFileInfo::exists(destination), destinationLeft);
    if (status == 0) {
        QFile copied(destination);
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QVERIFY(copied.readAll() == data);
    }
    if (operation == HardLinkOntoSource) {
        QFile intact(source);
        QVERIFY(intact.open(QIODevice::ReadOnly));
        QVERIFY(intact.readAll() == data);
    }
    if (operation == OntoImmutableForced) {
        QFile kept(destination);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("fixed"));
        // While the attribute is set the file cannot be deleted, so it has to go before the
        // temporary directory is removed.
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), destination});
    }
    if (running.state() != QProcess::NotRunning) {
        running.kill();
        running.waitForFinished();
    }
}

void ServerCopyTest::disconnectDuringCopy()
{
    constexpr qint64 size = 400LL * 1024 * 1024;
    {
        QFile big(path("big"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(size));
        QVERIFY(big.seek(size - 4));
        big.write("tail");
    }
    const int before = m_server->connectionCount();
    {
        FileClient client;
        QVERIFY(client.copyFile(path("big"), path("copy"), false));
        // Waits for the first bytes, so the client is destroyed in the middle of a copy and not
        // before it began.
        QTRY_VERIFY(client.copyStatus().bytesCopied > 0);
    }
    // The connection is gone; another one is served while the copy goes on.
    {
        FileClient other;
        QCOMPARE(other.size(path("big")), size);
        QVERIFY(QFileInfo(path("copy")).size() < size);
    }
    // Counted as a difference, because the shared server has already served the clients of copy().
    QCOMPARE(m_server->connectionCount(), before + 2);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path("copy")).size() == size, 120000);
    QFile copy(path("copy"));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    // The rest of the file is zeros, so only the tail shows that real data arrived up to the end
    // and the file was not merely extended.
    QVERIFY(copy.seek(size - 4));
    QCOMPARE(copy.read(4), QByteArray("tail"));
}

QTEST_GUILESS_MAIN(ServerCopyTest)
#include "tst_servercopy.moc"
