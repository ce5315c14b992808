/*
 * Drives archive tasks end to end: a test writes a task's XML to disk, passes it to
 * runArchiveCommand inside this process and compares what comes out with the source files.
 * initTestCase builds one corpus under the temporary directory, which the later tests read but do
 * not change. Each test, and each row of roundTrip, has a folder of its own there, so archives and
 * extracted trees do not mix. runTask is the common path for both packing and unpacking, and
 * treeOf supplies the two sides of the final comparison.
 */
#include "appstate.h"
#include "archivecommands.h"
#include "filetree.h"
#include "modalanswerer.h"
#include "settings.h"

#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

// XML tasks of the program's own format, run through the function that the command line runs.
namespace {

using filetree::treeOf;
using filetree::writeFile;

// The fixed seed gives the same bytes in each run, and such bytes hardly compress, so the size of
// an archive made from them can be predicted.
QByteArray randomBytes(int size, quint32 seed)
{
    // The buffer may start uninitialized because the loop writes each byte before the array is
    // returned.
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (int i = 0; i < size; ++i)
        data[i] = char(generator.bounded(256));
    return data;
}

} // namespace

class QzTasksTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void roundTrip_data();
    void roundTrip();
    void volumes();
    void extractWithoutTarget();
    void relativeTaskPath();
    void parentFolderInTask();

private:
    // Returns the command's exit code, -1 when the task file cannot be opened for writing, or -2
    // when the answerer recorded a failure. Comparing with 0 therefore covers all three.
    int runTask(const QString &folder, const QByteArray &xml, const QString &taskPath = {});

    QTemporaryDir temporary;
    QString corpus;
};

void QzTasksTest::initTestCase()
{
    // The tasks run in this process and not through a start of the program, so the default
    // settings are written here first.
    writeDefaultSettings();
    QVERIFY(temporary.isValid());
    // parentFolderInTask reaches this folder as "../src/docs", so the "src/docs" part must stay in
    // step with that task.
    corpus = temporary.filePath(QStringLiteral("src/docs"));
    writeFile(corpus + QStringLiteral("/nested/deeper/n.txt"), "nested");
    writeFile(corpus + QStringLiteral("/.dot"), "dot");
    writeFile(corpus + QStringLiteral("/empty.txt"), QByteArray());
    // The contents cover both extremes: 300 KB that barely shrink, and 18 bytes repeated 5000
    // times, 90000 bytes that shrink a lot.
    writeFile(corpus + QStringLiteral("/random.bin"), randomBytes(300 * 1024, 1));
    writeFile(corpus + QStringLiteral("/text.txt"), QByteArray("compressible text ").repeated(5000));
    writeFile(corpus + QString::fromUtf8("/имя с пробелом.txt"), "cyrillic");
    // No file lies in this folder, so it has to be made on its own.
    QVERIFY(QDir().mkpath(corpus + QStringLiteral("/empty folder")));
}

void QzTasksTest::cleanup()
{
    // Runs after each test row, so a silent mode left on by one task cannot affect the next.
    setSilentMode(false);
}

// The corpus as "docs" inside a task's folder.
static void copyCorpus(const QString &corpus, const QString &folder)
{
    // cp creates "docs" itself but not its parent. "docs" must not exist yet, or cp would put the
    // copy inside it as "docs/docs".
    QDir().mkpath(folder);
    QCOMPARE(QProcess::execute(QStringLiteral("cp"),
                               {QStringLiteral("-a"), corpus, folder + QStringLiteral("/docs")}),
             0);
}

int QzTasksTest::runTask(const QString &folder, const QByteArray &xml, const QString &taskPath)
{
    // The name is fixed, so a second task in the same folder replaces the first. A relative
    // taskPath must lead to this same file from the current directory.
    const QString task = folder + QStringLiteral("/task.xml");
    QDir().mkpath(folder);
    QFile file(task);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    file.write(xml);
    // Closing flushes the XML to disk before the command opens it.
    file.close();
    ModalAnswerer answerer;
    // The progress dialog is exempted by name; failures recorded for anything else override the
    // exit code below.
    answerer.ignore(QStringLiteral("ArchiveProgressDlg"));
    const int code = runArchiveCommand(decideCommandLine(
        {QStringLiteral("Tomlivar"), QStringLiteral("-c=xml"), taskPath.isEmpty() ? task : taskPath}));
    // Silent: an XML task shows no box.
    if (!answerer.failures().isEmpty())
        return -2;
    return code;
}

void QzTasksTest::roundTrip_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << "";
    QTest::newRow("password") << "s3cret";
}

void QzTasksTest::roundTrip()
{
    QFETCH(QString, password);
    // Gives "trip-plain" and "trip-password", so the second row does not copy into the first row's
    // "docs".
    const QString folder = temporary.filePath(QStringLiteral("trip-%1").arg(QTest::currentDataTag()));
    copyCorpus(corpus, folder);
    // The plain row leaves the element out altogether instead of sending an empty one.
    const QByteArray passwordElement =
        password.isEmpty() ? QByteArray() : "<password>" + password.toUtf8() + "</password>";
    QCOMPARE(runTask(folder, "<Main><operation>Compress</operation><format>qz</format>" + passwordElement +
                                 "<target>out.qz</target><files><file>docs</file></files></Main>"),
             0);
    QVERIFY(QFileInfo(folder + QStringLiteral("/out.qz")).isFile());
    // With no operation element the task extracts: the listed file is the archive and the target
    // is the folder to unpack into.
    QCOMPARE(runTask(folder, "<Main><target>back</target>" + passwordElement +
                                 "<files><file>out.qz</file></files></Main>"),
             0);
    QCOMPARE(treeOf(folder + QStringLiteral("/back/docs")), treeOf(corpus));
}

void QzTasksTest::volumes()
{
    const QString folder = temporary.filePath(QStringLiteral("volumes"));
    // 5 * 512 * 1024 is 2621440 bytes, or 2.5 volumes of 1048576. As the data does not shrink, two
    // full volumes and a shorter third must result.
    writeFile(folder + QStringLiteral("/big/data.bin"), randomBytes(5 * 512 * 1024, 2));
    QCOMPARE(runTask(folder, "<Main><operation>Compress</operation><format>qz</format><volume>1</volume>"
                             "<target>x.qz</target><files><file>big</file></files></Main>"),
             0);
    // Sorting by name makes the list comparable with the expected order of the parts.
    const QStringList parts = QDir(folder).entryList({QStringLiteral("x.qz*")}, QDir::Files, QDir::Name);
    QCOMPARE(parts, (QStringList{"x.qz.001", "x.qz.002", "x.qz.003"}));
    QCOMPARE(QFileInfo(folder + QStringLiteral("/x.qz.001")).size(), qint64(1048576));
    QCOMPARE(QFileInfo(folder + QStringLiteral("/x.qz.002")).size(), qint64(1048576));
    QVERIFY(QFileInfo(folder + QStringLiteral("/x.qz.003")).size() < 1048576);
    // Naming the first volume is enough; the other two have to be found from it.
    QCOMPARE(runTask(folder, "<Main><target>back</target><files><file>x.qz.001</file></files></Main>"), 0);
    QCOMPARE(treeOf(folder + QStringLiteral("/back/big")), treeOf(folder + QStringLiteral("/big")));

    // A volume task onto an existing archive fails and leaves it as it was.
    writeFile(folder + QStringLiteral("/old.qz"), "not touched");
    const int code =
        runTask(folder, "<Main><operation>Compress</operation><format>qz</format><volume>1</volume>"
                        "<target>old.qz</target><files><file>big</file></files></Main>");
    QCOMPARE(code, 1);
    QFile old(folder + QStringLiteral("/old.qz"));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("not touched"));
}

void QzTasksTest::extractWithoutTarget()
{
    const QString folder = temporary.filePath(QStringLiteral("no-target"));
    copyCorpus(corpus, folder);
    QCOMPARE(runTask(folder, "<Main><operation>Compress</operation><format>qz</format><target>t.qz</target>"
                             "<files><file>docs</file></files></Main>"),
             0);
    // The first folder already holds "docs", which would hide a failed extraction. In a fresh
    // folder with just the archive, "docs" can come only from the task.
    const QString out = temporary.filePath(QStringLiteral("no-target-out"));
    QVERIFY(QDir().mkpath(out));
    QVERIFY(QFile::copy(folder + QStringLiteral("/t.qz"), out + QStringLiteral("/t.qz")));
    QCOMPARE(runTask(out, "<Main><files><file>t.qz</file></files></Main>"), 0);
    QCOMPARE(treeOf(out + QStringLiteral("/docs")), treeOf(corpus));
}

void QzTasksTest::relativeTaskPath()
{
    const QString folder = temporary.filePath(QStringLiteral("relative"));
    copyCorpus(corpus, folder);
    // The current directory belongs to the whole process. It is put back before the result is
    // checked, because a failed QCOMPARE leaves the function at once.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder));
    const int code = runTask(folder,
                             "<Main><operation>Compress</operation><format>qz</format><target>r.qz</target>"
                             "<files><file>docs</file></files></Main>",
                             QStringLiteral("task.xml"));
    QDir::setCurrent(before);
    QCOMPARE(code, 0);
    QVERIFY(QFileInfo(folder + QStringLiteral("/r.qz")).isFile());
    QCOMPARE(runTask(folder, "<Main><target>back</target><files><file>r.qz</file></files></Main>"), 0);
    QCOMPARE(treeOf(folder + QStringLiteral("/back/docs")), treeOf(corpus));
}

void QzTasksTest::parentFolderInTask()
{
    const QString folder = temporary.filePath(QStringLiteral("parent"));
    QVERIFY(QDir().mkpath(folder));
    // From "parent" the path leads to the corpus. The archive has to store it as plain "docs",
    // without the "../src" part, for the tree to appear in back/docs.
    QCOMPARE(runTask(folder, "<Main><operation>Compress</operation><format>qz</format><target>p.qz</target>"
                             "<files><file>../src/docs</file></files></Main>"),
             0);
    QCOMPARE(runTask(folder, "<Main><target>back</target><files><file>p.qz</file></files></Main>"), 0);
    QCOMPARE(treeOf(folder + QStringLiteral("/back/docs")), treeOf(corpus));
}

QTEST_MAIN(QzTasksTest)
#include "tst_qztasks.moc"
