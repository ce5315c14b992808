/*
 * Checks file operations twice each, once plainly and once through a server running inside the
 * test process, and then compares results, files on disk and the server's connection count.
 * initTestCase() starts one server for the whole run and points the file client at it. init()
 * gives each data row a fresh folder and clears the remembered decisions, and cleanup() clears
 * them again. functions() picks its operation from the row and ends by checking whether the server
 * was contacted. Because the connection count keeps growing across rows, tests compare it with a
 * value taken just before the operation.
 */
#include "administratorlauncher.h"
#include "appstate.h"
#include "conflictchoices.h"
#include "elevatedfileops.h"
#include "fileclient.h"
#include "inprocessserver.h"
#include "localfileops.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// The elevation-aware functions and their local twins, each case run locally and through an in-process
// server that plays the administrator program.
class ElevatedFileOpsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void functions_data();
    void functions();
    void nothingConnectsWhenNotElevated();

private:
    QString path(const QString &name) const { return m_dir->path() + '/' + name; }
    void writeFile(const QString &name, const QByteArray &content)
    {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray content(const QString &name)
    {
        QFile file(path(name));
        // The placeholder keeps an unreadable file distinct from an empty one, so a failed
        // comparison shows which of the two it met.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Uses lstat(), which looks at the link itself. A check that follows links would report a
    // dangling link as absent and make RemoveDanglingLink pass without any removal.
    bool exists(const QString &name)
    {
        struct stat info;
        return ::lstat(QFile::encodeName(path(name)).constData(), &info) == 0;
    }

    std::unique_ptr<InProcessServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// The rows carry these values as plain int, so the enum needs no metatype registration. A new
// value needs both a row in functions_data() and a case in functions(); the switch is on an int,
// so the compiler will not point out a missing case, and such a row would run just the connection
// checks.
enum Case
{
    MkpathTwoLevels,
    ReplaceEqualPaths,
    ReplaceMissingSource,
    ReplaceExisting,
    RemoveLinkToFolder,
    RemoveDanglingLink,
    RemoveMissingToTrash,
    RemoveMissingPermanently,
    RemoveToTrash,
    RemoveToTrashWithoutDataFolder,
    CanBeOpenedInMissingFolder,
    CanBeOpenedFifo,
};

} // namespace

// The port is set once here and serves all later clients, so the server has to be listening before
// it is read and has to live as long as the test object.
void ElevatedFileOpsTest::initTestCase()
{
    m_server.reset(new InProcessServer);
    QVERIFY(m_server->isListening());
    FileClient::setPort(m_server->port());
}

void ElevatedFileOpsTest::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    resetFileDecisions();
}

// Runs after a failed row too, so elevated mode switched on by one row does not reach the next.
void ElevatedFileOpsTest::cleanup()
{
    resetFileDecisions();
}

void ElevatedFileOpsTest::functions_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<bool>("elevated");

    const struct
    {
        const char *name;
        Case operation;
    } cases[] = {
        {"mkpath two levels", MkpathTwoLevels},
        {"replace, equal paths", ReplaceEqualPaths},
        {"replace, missing source", ReplaceMissingSource},
        {"replace over an existing file", ReplaceExisting},
        {"remove a link to a folder", RemoveLinkToFolder},
        {"remove a dangling link", RemoveDanglingLink},
        {"remove a missing path to the trash", RemoveMissingToTrash},
        {"remove a missing path for good", RemoveMissingPermanently},
        {"remove into the trash", RemoveToTrash},
        {"remove into the trash, no data folder yet", RemoveToTrashWithoutDataFolder},
        {"can be opened, missing folder", CanBeOpenedInMissingFolder},
        {"can be opened, FIFO", CanBeOpenedFifo},
    };
    for (const auto &c : cases) {
        QTest::newRow(QByteArray(c.name) + ", local") << int(c.operation) << false;
        QTest::newRow(QByteArray(c.name) + ", elevated") << int(c.operation) << true;
    }
}

// Runs one operation in one mode. Expected values written as !elevated or elevated mark the places
// where the two modes are meant to differ; the other checks hold for both.
void ElevatedFileOpsTest::functions()
{
    QFETCH(int, operation);
    QFETCH(bool, elevated);

    if (elevated) {
        // The server lives in this process, so the test's own process id plays the running helper.
        adoptAdministratorHelper(::getpid());
        setElevatedMode(true);
    }
    const int connectionsBefore = m_server->connectionCount();

    switch (operation) {
    case MkpathTwoLevels:
        // The two modes differ by design of the test: locally x and x/y appear and the call
        // returns true, while the elevated call returns false and leaves not even x behind.
        QCOMPARE(elevatedMkpath(path("x/y")), !elevated);
        QCOMPARE(exists("x"), !elevated);
        break;
    case ReplaceEqualPaths: {
        writeFile("f", "same");
        // A time far in the past makes a rewrite visible: replacing or copying the file onto
        // itself would give it a current modification time.
        const QDateTime old = QDateTime::fromSecsSinceEpoch(1000000000);
        {
            // The inner scope closes the file before the replace, so no open handle of the test
            // can touch its time afterwards.
            QFile file(path("f"));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
        // The second path differs as text but names the same file, since /./f resolves to /f.
        // Comparing the raw strings would not be enough to recognise it.
        QVERIFY(elevatedReplaceFile(path("f"), m_dir->path() + "/./f"));
        QCOMPARE(QFileInfo(path("f")).lastModified(), old);
        QCOMPARE(content("f"), QByteArray("same"));
        // Equal paths need no administrator program.
        QCOMPARE(m_server->connectionCount(), connectionsBefore);
        break;
    }
    case ReplaceMissingSource:
        writeFile("d", "keep");
        // A failing replace must leave the destination alone. Clearing it before looking at the
        // source would lose "keep".
        QVERIFY(!elevatedReplaceFile(path("missing"), path("d")));
        QCOMPARE(content("d"), QByteArray("keep"));
        break;
    case ReplaceExisting:
        writeFile("s", "new");
        writeFile("d", "old");
        QCOMPARE(elevatedReplaceFile(path("s"), path("d")), !elevated);
        // The elevated form never replaces.
        QCOMPARE(content("d"), QByteArray(elevated ? "old" : "new"));
        QCOMPARE(exists("s"), elevated);
        break;
    case RemoveLinkToFolder:
        QVERIFY(QDir().mkpath(path("target/inner")));
        writeFile("target/file", "data");
        QVERIFY(QFile::link(path("target"), path("link")));
        // The link has to go without being followed; file and folder behind it are checked because
        // a recursive removal through the link would empty them.
        QVERIFY(elevatedRemovePath(path("link"), false));
        QVERIFY(!exists("link"));
        QCOMPARE(content("target/file"), QByteArray("data"));
        QVERIFY(exists("target/inner"));
        break;
    case RemoveDanglingLink:
        QVERIFY(QFile::link(path("nowhere"), path("dangling")));
        QVERIFY(elevatedRemovePath(path("dangling"), false));
        QVERIFY(!exists("dangling"));
        break;
    case RemoveMissingToTrash:
        QVERIFY(!elevatedRemovePath(path("missing"), true));
        break;
    case RemoveMissingPermanently:
        QVERIFY(!elevatedRemovePath(path("missing"), false));
        break;
    case RemoveToTrash: {
        // The trash lies outside the per-row folder and outlasts it. The names trashed-0 for local
        // and trashed-1 for elevated keep the second row from finding the first row's file there.
        const QString name = QStringLiteral("trashed-%1").arg(elevated);
        writeFile(name, "bin");
        QVERIFY(elevatedRemovePath(path(name), true));
        QVERIFY(!exists(name));
        QFile trashed(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/" + name);
        QVERIFY(trashed.open(QIODevice::ReadOnly));
        QCOMPARE(trashed.readAll(), QByteArray("bin"));
        break;
    }
    case RemoveToTrashWithoutDataFolder: {
        // A data folder two levels down that does not exist yet, and a working folder to watch.
        const QByteArray savedData = qgetenv("XDG_DATA_HOME");
        const QString savedCurrent = QDir::currentPath();
        const QString data = path("home/share");
        // The server shares this process, so the changed variable and working folder apply to the
        // elevated row as well.
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        QVERIFY(QDir().mkpath(path("cwd")));
        QVERIFY(QDir::setCurrent(path("cwd")));
        writeFile("doomed", "bin");
        // The result is kept rather than checked at once, because a failing check returns from the
        // function and would skip the two lines that restore the working folder and the variable.
        const bool removed = elevatedRemovePath(path("doomed"), true);
        QDir::setCurrent(savedCurrent);
        qputenv("XDG_DATA_HOME", savedData);
        QVERIFY(removed);
        QVERIFY(!exists("doomed"));
        QFile trashed(data + "/Trash/files/doomed");
        QVERIFY(trashed.open(QIODevice::ReadOnly));
        QCOMPARE(trashed.readAll(), QByteArray("bin"));
        // The watched folder must stay empty: a data folder created by a relative path would show
        // up here.
        QCOMPARE(QDir(path("cwd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        // Both missing levels must be created for the owner alone, so home is checked as well as
        // home/share. The mask drops the file type bits from st_mode.
        for (const QString &folder : {path("home"), data}) {
            struct stat info;
            QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
            QCOMPARE(info.st_mode & 0777, mode_t(0700));
        }
        break;
    }
    // The check creates the missing parent folders but must not leave the file itself behind. Both
    // modes call the underlying function directly.
    case CanBeOpenedInMissingFolder: {
        const QString file = path("new/folder/t");
        bool ok = false;
        if (elevated) {
            FileClient client;
            ok = client.canFileBeOpened(file, false);
        } else {
            ok = localCanFileBeOpened(file, false);
        }
        QVERIFY(ok);
        QVERIFY(exists("new/folder"));
        QVERIFY(!exists("new/folder/t"));
        break;
    }
    // Opening a FIFO with no process at the other end normally blocks, so the answer must be no
    // for reading and for writing, with both calls together taking under five seconds. The FIFO
    // has to survive them.
    case CanBeOpenedFifo: {
        QCOMPARE(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
        QElapsedTimer clock;
        clock.start();
        for (bool readOnly : {true, false}) {
            bool ok = true;
            if (elevated) {
                FileClient client;
                ok = client.canFileBeOpened(path("fifo"), readOnly);
            } else {
                ok = localCanFileBeOpened(path("fifo"), readOnly);
            }
            QVERIFY(!ok);
        }
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(exists("fifo"));
        break;
    }
    }
    // Equal paths are left out because that row has already checked for an unchanged count. For
    // the others at least one new connection proves that the elevated road was really taken.
    if (elevated && operation != ReplaceEqualPaths)
        QVERIFY(m_server->connectionCount() > connectionsBefore);
    if (!elevated)
        QCOMPARE(m_server->connectionCount(), connectionsBefore);
}

// First runs four operations with no elevation and expects no connection, then allows a single one
// and expects exactly one.
void ElevatedFileOpsTest::nothingConnectsWhenNotElevated()
{
    const int before = m_server->connectionCount();
    QVERIFY(elevatedCreateFile(path("c")));
    QVERIFY(elevatedMkpath(path("m/n")));
    QVERIFY(elevatedRemovePath(path("c"), false));
    writeFile("s", "x");
    QVERIFY(elevatedReplaceFile(path("s"), path("t")));
    QCOMPARE(m_server->connectionCount(), before);
    // Nothing was started either.
    QCOMPARE(administratorHelperPid(), qint64(0));

    // A single as-administrator answer is enough to go through the server.
    adoptAdministratorHelper(::getpid());
    // The second argument keeps the answer from applying to all later operations; elevated mode
    // itself stays off.
    ConflictChoices::asAdministrator.set(true, false);
    QVERIFY(elevatedCreateFile(path("through-server")));
    QVERIFY(exists("through-server"));
    QCOMPARE(m_server->connectionCount(), before + 1);
}

QTEST_GUILESS_MAIN(ElevatedFileOpsTest)
#include "tst_elevatedfileops.moc"
