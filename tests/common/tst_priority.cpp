/*
 * Tests that a change of priority class reaches every thread of a process. The program starts
 * itself again with an environment variable set; main then takes the runChild path, which lowers
 * and raises the priority and prints one line of results. The parent matches that line against a
 * pattern and checks that its own nice value is unchanged.
 */
#include "systemutils.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// The child run does the work, so that this process keeps its own nice value.
constexpr char childVariable[] = "TOMLIVAR_PRIORITY_CHILD";

// The nice value of every thread of this process, or a text that says what went wrong.
QString threadNiceValues(int *threads)
{
    QStringList values;
    const QStringList ids = QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &id : ids) {
        // -1 is a valid nice value as well as the error result, so only errno, cleared beforehand,
        // tells them apart.
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, id_t(id.toInt()));
        values.append(errno ? QString("error") : QString::number(nice));
    }
    *threads = ids.size();
    // Threads that agree leave one value, such as 19; a mix such as 0,19 does not fit the expected
    // text.
    values.removeDuplicates();
    return values.join(',');
}

int runChild()
{
    // A thread that exists before the call must be lowered too.
    std::mutex lock;
    std::condition_variable wake;
    bool done = false;
    // The worker sleeps until done is set, so it is alive during both priority changes. The
    // predicate covers spurious wake-ups and a notify that comes before the wait.
    std::thread worker([&] {
        std::unique_lock<std::mutex> guard(lock);
        wake.wait(guard, [&] { return done; });
    });

    int threads = 0;
    const QString before = threadNiceValues(&threads);
    setCurrentPriorityClass(idlePriorityClass);
    const int idleClass = currentPriorityClass();
    const QString idle = threadNiceValues(&threads);
    setCurrentPriorityClass(normalPriorityClass);
    const int normalClass = currentPriorityClass();
    const QString normal = threadNiceValues(&threads);

    {
        std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    wake.notify_one();
    // A std::thread that is destroyed while still joinable ends the process.
    worker.join();
    std::printf("uid=%u threads=%d before=%s idle=%#x:%s normal=%#x:%s\n", unsigned(::geteuid()), threads,
                qPrintable(before), unsigned(idleClass), qPrintable(idle), unsigned(normalClass),
                qPrintable(normal));
    return 0;
}

} // namespace

class TestPriority : public QObject
{
    Q_OBJECT

private slots:
    void initialClass();
    void everyThread_data();
    void everyThread();
};

void TestPriority::initialClass()
{
    QCOMPARE(currentPriorityClass(), normalPriorityClass);
    QCOMPARE(idlePriorityClass, 0x40);
    QCOMPARE(normalPriorityClass, 0x20);
}

void TestPriority::everyThread_data()
{
    QTest::addColumn<bool>("asNobody");
    QTest::newRow("as this user") << false;
    QTest::newRow("as nobody") << true;
}

void TestPriority::everyThread()
{
    QFETCH(bool, asNobody);
    const bool root = ::geteuid() == 0;
    errno = 0;
    const int ownNice = ::getpriority(PRIO_PROCESS, 0);
    QCOMPARE(errno, 0);
    if (asNobody && !root)
        QSKIP("running a case as nobody needs root");

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(childVariable, "1");
    child.setProcessEnvironment(env);
    const QString self = QCoreApplication::applicationFilePath();
    // setpriv switches the ids, drops the extra groups and then runs this same program, which
    // inherits the variable.
    if (asNobody)
        child.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", self});
    else
        child.start(self, QStringList());
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);

    // Lowering works for anyone; raising again only with privileges, and its failure is silent.
    const bool raised = root && !asNobody;
    // With a starting nice value of 0, root expects before=0 and normal=0x20:0, while nobody
    // expects normal=0x20:19: the class reads normal again although the nice value stays at 19.
    const QString expected = QString("uid=%1 threads=(\\d+) before=%2 idle=0x40:19 normal=0x20:%3")
                                 .arg(asNobody ? 65534u : unsigned(::geteuid()))
                                 .arg(ownNice)
                                 .arg(raised ? 0 : 19);
    const QString output = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    const QRegularExpressionMatch match =
        QRegularExpression(QRegularExpression::anchoredPattern(expected)).match(output);
    QVERIFY2(match.hasMatch(), qPrintable(output + " does not match " + expected));
    // At least the main thread and the worker.
    QVERIFY2(match.captured(1).toInt() >= 2, qPrintable(output));
    // This process was never touched.
    QCOMPARE(::getpriority(PRIO_PROCESS, 0), ownNice);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Must come before the tests: a child that ran them would start children of its own.
    if (qEnvironmentVariableIsSet(childVariable))
        return runChild();
    TestPriority test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_priority.moc"
