/*
 * Starts small shell scripts in place of the helper program and checks how they are started,
 * stopped and reaped. A stub counts as started once it has written "ready"; from then on it reads
 * its standard input, the lifeline, and ends when that is closed. The current helper is state
 * shared by the whole process, so cleanup() stops it after each test. Exit statuses are read after
 * the process has been reaped, which shows whether a stub ended by itself or was killed.
 */
#include "helperprocesses.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// The spawn, handshake and reap layer, driven with stub programs.
class HelperProcessesTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void exitBeforeReady();
    void neverReady();
    void stopDuringPendingStart();
    void lifelineNotInherited();
    void secondStartSpawnsNothing();
    void adoptedIsOnlyForgotten();

private:
    QString stub(const QString &name, const QByteArray &script);

    // Shared by all tests of the class, so the stubs have different names.
    QTemporaryDir m_dir;
};

namespace {

bool isGone(qint64 pid)
{
    // Signal 0 sends nothing and only checks that the process exists. An ended process that has
    // not been reaped still exists, so a true result also means that it was reaped.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Processes of a process group that have not ended.
int runningInGroup(qint64 group)
{
    int count = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool isPid = false;
        entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat("/proc/" + entry + "/stat");
        // A process can end between the listing and this open, which is no error.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The program name stands in brackets and may itself contain spaces or brackets, so the
        // split starts after the last one. "12 (a b) S 1 12 ..." gives "S", "1", "12".
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // State, parent, then the process group.
        if (fields.size() > 2 && fields.at(2).toLongLong() == group && fields.at(0) != "Z")
            ++count;
    }
    return count;
}

} // namespace

void HelperProcessesTest::init()
{
    QVERIFY(m_dir.isValid());
}

// Also runs after a test that returned early at a failed check, so its helper does not stay
// current for the next one.
void HelperProcessesTest::cleanup()
{
    HelperProcesses::stopAll();
}

QString HelperProcessesTest::stub(const QString &name, const QByteArray &script)
{
    const QString path = m_dir.path() + '/' + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("#!/bin/sh\n" + script);
    // Has to be closed before the script is started: Linux refuses to execute a file that is still
    // open for writing.
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// A helper that ends before it is ready makes start() fail at once instead of using up its 10
// seconds. The pid is reported all the same, so the caller can look up the exit status.
void HelperProcessesTest::exitBeforeReady()
{
    qint64 pid = 0;
    QVERIFY(!HelperProcesses::start({stub("exit126", "exit 126\n")}, HelperProcesses::Road::Direct, 0, 10000,
                                    &pid));
    QVERIFY(pid > 0);
    const std::optional<int> status = HelperProcesses::reapedStatus(pid);
    QVERIFY(status);
    QVERIFY(WIFEXITED(*status));
    QCOMPARE(WEXITSTATUS(*status), 126);
    QVERIFY(isGone(pid));
    QVERIFY(!HelperProcesses::current());
}

// Output that only begins like "ready" must not count. The stub is killed and reaped when the 700
// ms are over; the lower bound of 600 leaves room for timer inaccuracy.
void HelperProcessesTest::neverReady()
{
    QElapsedTimer clock;
    clock.start();
    qint64 pid = 0;
    // exec turns the shell into sleep, so the killed pid is the sleep itself and no child is left
    // over.
    QVERIFY(!HelperProcesses::start({stub("silent", "printf rea\nexec sleep 30\n")},
                                    HelperProcesses::Road::Direct, 0, 700, &pid));
    QVERIFY(clock.elapsed() >= 600);
    QVERIFY(clock.elapsed() < 5000);
    const std::optional<int> status = HelperProcesses::reapedStatus(pid);
    QVERIFY(status);
    QVERIFY(WIFSIGNALED(*status));
    QCOMPARE(WTERMSIG(*status), SIGKILL);
    QVERIFY(isGone(pid));
}

// Stopping must cancel a start that is still waiting in another thread, without waiting for it.
// The group check relies on the helper leading its own process group, so that its pid is also the
// group number.
void HelperProcessesTest::stopDuringPendingStart()
{
    const QString program = stub("slow", "sleep 3\necho ready\nexec cat >/dev/null\n");
    // Starts as true, so the false expected below must come from start(). It is read only after
    // the join and needs no atomic.
    bool started = true;
    std::atomic<qint64> pid{0};
    std::thread starter([&] {
        qint64 spawned = 0;
        started = HelperProcesses::start({program}, HelperProcesses::Road::Direct, 0, 20000, &spawned);
        pid = spawned;
    });
    // Time for the thread to start the stub, which is then inside its 3 second sleep and not yet
    // ready.
    QThread::msleep(300);
    QElapsedTimer clock;
    clock.start();
    HelperProcesses::stopAll();
    QVERIFY2(clock.elapsed() < 500, "stop waited for a pending start");
    starter.join();
    QVERIFY(!started);
    QVERIFY(pid > 0);
    QVERIFY(isGone(pid));
    // The stub's own child (its sleep) went with it.
    QTRY_COMPARE(runningInGroup(pid), 0);
    QVERIFY(!HelperProcesses::current());
}

void HelperProcessesTest::lifelineNotInherited()
{
    qint64 pid = 0;
    // cat runs as a child here, without exec, so that the shell goes on to "exit 0" once the input
    // is closed. A killed stub would report a signal instead.
    QVERIFY(HelperProcesses::start({stub("lifeline", "echo ready\ncat >/dev/null\nexit 0\n")},
                                   HelperProcesses::Road::Direct, 0, 10000, &pid));
    QVERIFY(HelperProcesses::current());
    QCOMPARE(HelperProcesses::current()->pid, pid);

    // A later child of this process must not hold the lifeline open.
    QProcess later;
    // Started while the helper runs. If this sleep inherited the writing end of the lifeline,
    // closing it in this process would not give the stub an end of input.
    later.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(later.waitForStarted());

    QElapsedTimer clock;
    clock.start();
    HelperProcesses::stopAll();
    QVERIFY(clock.elapsed() < 3000);
    const std::optional<int> status = HelperProcesses::reapedStatus(pid);
    QVERIFY(status);
    QVERIFY2(WIFEXITED(*status), "the stub was killed: its lifeline stayed open");
    QCOMPARE(WEXITSTATUS(*status), 0);
    QVERIFY(!HelperProcesses::current());
    later.kill();
    later.waitForFinished();
}

// While a helper is running, another start() succeeds without a new process and reports a pid of
// 0. The -1 set beforehand shows that the 0 was written by the call.
void HelperProcessesTest::secondStartSpawnsNothing()
{
    const QString program = stub("serving", "echo ready\nexec cat >/dev/null\n");
    qint64 first = 0;
    QVERIFY(HelperProcesses::start({program}, HelperProcesses::Road::Direct, 0, 10000, &first));
    qint64 second = -1;
    QVERIFY(HelperProcesses::start({program}, HelperProcesses::Road::Direct, 0, 10000, &second));
    QCOMPARE(second, qint64(0));
    // Once the helper has died, the next start reaps it and spawns a new one.
    ::kill(pid_t(first), SIGKILL);
    // The kill takes effect a little later, so current() is polled until it no longer reports the
    // dead helper.
    QTRY_VERIFY(!HelperProcesses::current());
    QVERIFY(HelperProcesses::start({program}, HelperProcesses::Road::Direct, 0, 10000, &second));
    QVERIFY(second > 0 && second != first);
}

// An adopted process was not started by this layer, so stopAll() drops the record without ending
// it.
void HelperProcessesTest::adoptedIsOnlyForgotten()
{
    QProcess adopted;
    adopted.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(adopted.waitForStarted());
    HelperProcesses::adopt(adopted.processId(), 0);
    QCOMPARE(HelperProcesses::current()->pid, adopted.processId());
    HelperProcesses::stopAll();
    QVERIFY(!HelperProcesses::current());
    // Waiting has to time out: false after 300 ms means that the process did not end.
    QVERIFY(!adopted.waitForFinished(300));
    QCOMPARE(adopted.state(), QProcess::Running);
    adopted.kill();
    adopted.waitForFinished();
}

QTEST_GUILESS_MAIN(HelperProcessesTest)
#include "tst_helperprocesses.moc"
