/*
 * Drives the copier into conflicts and failures and checks both the questions it asks and what is
 * left on disk. The cases cover a destination that is the source itself or a link, a write cut off
 * by a size limit, a source that cannot be read, links that lead back into the copied folder, and
 * refused access. Limits and user rights belong to a whole process, so those cases may start this
 * program again for a single row and take over its result. Expected questions are error codes,
 * joined with an id or a path.
 */
#include "copyfixture.h"
#include "copyrecorder.h"
#include "filetree.h"
#include "otheruser.h"
#include "qtfilecopier.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// The copy engine where a plain reading of its rules would lose or misplace data, and where it must
// meet a refused access: as another user, under a file-size limit, on files that cannot be read.
class CopyFaultsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void sameFileOrLink_data();
    void sameFileOrLink();
    void fileSizeLimit_data();
    void fileSizeLimit();
    void unreadableSource();
    void followedLoop();
    void access_data();
    void access();

private:
    QString path(const QString &name) const { return m_dir->path() + QLatin1Char('/') + name; }

    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// Chooses how sameFileOrLink() prepares the destination and what it checks afterwards. The table
// stores it as an int, so the enum needs no metatype.
enum SameFileCase
{
    HardLink,
    // Same files on disk as HardLink. Only the options differ, to show that ForceReplace does not
    // lift the check.
    HardLinkForced,
    ThroughFolderLink,
    LinkToFileElsewhere,
    DanglingLink,
};

// The marker of the child run that copies under a file-size limit.
constexpr char limitedChild[] = "TOMLIVAR_TEST_FILE_SIZE_LIMIT";

} // namespace

void CopyFaultsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void CopyFaultsTest::sameFileOrLink_data()
{
    QTest::addColumn<int>("setup");
    QTest::addColumn<int>("options");
    // The questions after overwrite(), and then skip().
    QTest::addColumn<QStringList>("asked");
    // Two names of one file: after overwrite() the copier asks again instead of opening the
    // destination, which would empty the source.
    QTest::newRow("b is a hard link of a") << int(HardLink) << 0 << QStringList{"2", "8"};
    QTest::newRow("the same with ForceReplace")
        << int(HardLinkForced) << int(QtFileCopier::ForceReplace) << QStringList{"2", "8"};
    // The two paths differ as text but lead to the same file, so comparing paths would not be
    // enough to notice it.
    QTest::newRow("a reached through a link to its folder")
        << int(ThroughFolderLink) << 0 << QStringList{"2", "8"};
    QTest::newRow("the destination links to a file elsewhere")
        << int(LinkToFileElsewhere) << 0 << QStringList{"2"};
    // A test for existence that follows links would find nothing here. The link itself still
    // counts as an existing destination, so the question is asked.
    QTest::newRow("the destination is a dangling link") << int(DanglingLink) << 0 << QStringList{"2"};
}

void CopyFaultsTest::sameFileOrLink()
{
    QFETCH(int, setup);
    QFETCH(int, options);
    QFETCH(QStringList, asked);
    const QByteArray bytes = copyfixture::randomBytes(200000, 11);
    copyfixture::writeFile(path(QStringLiteral("in/a")), bytes);
    QString source = path(QStringLiteral("in/a"));
    QString destination;
    switch (setup) {
    case HardLink:
    case HardLinkForced:
        // Both names now belong to one inode, and neither of them is a link that could be
        // recognised by its type.
        QCOMPARE(::link(QFile::encodeName(source).constData(), QFile::encodeName(path("in/b")).constData()),
                 0);
        destination = path(QStringLiteral("in/b"));
        break;
    case ThroughFolderLink:
        copyfixture::makeLink(QStringLiteral("in"), path(QStringLiteral("via")));
        destination = path(QStringLiteral("via/a"));
        break;
    case LinkToFileElsewhere:
        copyfixture::writeFile(path(QStringLiteral("elsewhere/target")), "elsewhere");
        copyfixture::makeLink(path(QStringLiteral("elsewhere/target")), path(QStringLiteral("out/a")));
        destination = path(QStringLiteral("out/a"));
        break;
    case DanglingLink:
        // The target is read from the folder of the link, so it means "gone/where" beside "out".
        // Nothing of that name exists.
        copyfixture::makeLink(QStringLiteral("../gone/where"), path(QStringLiteral("out/a")));
        destination = path(QStringLiteral("out/a"));
        break;
    }

    QtFileCopier copier;
    CopyRecorder recorder(copier);
    // Only the first question gets overwrite(). A second one falls to the recorder's default,
    // skip(), so the run ends in the rows that ask twice.
    recorder.answerNext(CopyRecorder::slot(&QtFileCopier::overwrite));
    const int id = copier.copy(source, destination, options);
    QVERIFY(id >= 0);
    QVERIFY(recorder.waitForDone());
    QStringList expected;
    // The id is known only now, so the table holds bare codes: "2" with id 0 becomes "2@0!".
    for (const QString &code : asked)
        expected << code + QStringLiteral("@%1!").arg(id);
    QCOMPARE(recorder.asked(), expected);
    // Holds for all rows: whatever the destination is, the source keeps its bytes.
    QCOMPARE(copyfixture::contentOf(path(QStringLiteral("in/a"))), bytes);

    switch (setup) {
    case HardLink:
    case HardLinkForced:
        QCOMPARE(copyfixture::contentOf(path(QStringLiteral("in/b"))), bytes);
        break;
    case ThroughFolderLink:
        // The folder link on the way to the destination must survive; only a link that is the
        // destination itself may be replaced.
        QVERIFY(QFileInfo(path(QStringLiteral("via"))).isSymLink());
        break;
    case LinkToFileElsewhere:
        // Type "f" shows that a regular file took the place of the link. Reading the contents
        // alone would not tell, as that follows links.
        QCOMPARE(filetree::lstatTreeOf(path(QStringLiteral("out"))).value(0).section(' ', 0, 1),
                 QStringLiteral("a f"));
        QCOMPARE(copyfixture::contentOf(path(QStringLiteral("out/a"))), bytes);
        QCOMPARE(copyfixture::contentOf(path(QStringLiteral("elsewhere/target"))), QByteArray("elsewhere"));
        break;
    case DanglingLink:
        QCOMPARE(filetree::lstatTreeOf(path(QStringLiteral("out"))).value(0).section(' ', 0, 1),
                 QStringLiteral("a f"));
        QCOMPARE(copyfixture::contentOf(path(QStringLiteral("out/a"))), bytes);
        // Writing through the dangling link would have had to create something at its target.
        QVERIFY(!copyfixture::exists(path(QStringLiteral("gone"))));
        break;
    }
}

void CopyFaultsTest::fileSizeLimit_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("otherVolume");
    // There is no row for a move within one file system: a rename writes no file data, so the
    // limit could not stop it.
    QTest::newRow("copy") << false << false;
    QTest::newRow("copy to another file system") << false << true;
    QTest::newRow("move to another file system") << true << true;
}

// A write that fails at the limit must fail the copy: no truncated copy counts as done, and a move then
// keeps its source. Runs in a child of this program, which sets the limit for itself.
void CopyFaultsTest::fileSizeLimit()
{
    QFETCH(bool, move);
    QFETCH(bool, otherVolume);
    const copyfixture::TargetFolder folder(otherVolume, path(QStringLiteral("out")));
    if (!folder.isValid())
        QSKIP(qPrintable(folder.whyNot()));
    const QString target = folder.path();
    // First pass, without the marker: start this program again for the current row only, and let
    // its result decide. A hard limit once lowered cannot be raised again by an ordinary process,
    // so setting it here would burden the later cases.
    if (!qEnvironmentVariableIsSet(limitedChild)) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child finds the marker and goes on to the real test instead of starting another
        // child.
        env.insert(QLatin1String(limitedChild), QStringLiteral("1"));
        QString output;
        QVERIFY2(otheruser::runCase({QCoreApplication::applicationFilePath()}, env,
                                    QStringLiteral("fileSizeLimit:") + QTest::currentDataTag(), output),
                 qPrintable(output));
        return;
    }

    const QByteArray bytes = copyfixture::randomBytes(1024 * 1024, 13);
    // Written before the limit is set, because the source is itself larger than the limit.
    copyfixture::writeFile(path(QStringLiteral("big.bin")), bytes);
    // The soft and the hard limit are both 65536 bytes. The file has 1048576, sixteen times as
    // much, so the copy is stopped partway.
    const struct rlimit limit = {64 * 1024, 64 * 1024};
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Once it is ignored
    // the write call fails with an error instead, and that is what the copier has to notice.
    std::signal(SIGXFSZ, SIG_IGN);

    QtFileCopier copier;
    CopyRecorder recorder(copier);
    const int id = move ? copier.move(path(QStringLiteral("big.bin")), target)
                        : copier.copy(path(QStringLiteral("big.bin")), target);
    QVERIFY(recorder.waitForDone());
    QCOMPARE(recorder.asked(), QStringList{QStringLiteral("12@%1!").arg(id)});
    // The part written before the failure must be gone too, or it could pass for a finished copy.
    QVERIFY(!QFileInfo::exists(target + QStringLiteral("/big.bin")));
    // Matters most for the move, which may drop its source only after a complete copy.
    QCOMPARE(copyfixture::contentOf(path(QStringLiteral("big.bin"))), bytes);
}

// /proc/self/mem is a regular file of size 0 whose first read fails.
void CopyFaultsTest::unreadableSource()
{
    const QString target = path(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(target));
    QtFileCopier copier;
    CopyRecorder recorder(copier);
    // Given to the first failure, skipAll() also covers the second file, which then fails without
    // a question.
    recorder.answerNext(CopyRecorder::slot(&QtFileCopier::skipAll));
    // Both in one batch: the second is queued before the first has started.
    const int first = copier.copy(QStringLiteral("/proc/self/mem"), target + QStringLiteral("/one"));
    const int second = copier.copy(QStringLiteral("/proc/self/mem"), target + QStringLiteral("/two"));
    QVERIFY(first >= 0 && second > first);
    QVERIFY(recorder.waitForDone());
    // The first file brings one question and then one error without "!", for which the worker did
    // not wait. The second file adds no error.
    QCOMPARE(recorder.errors(),
             QStringList({QStringLiteral("11@%1!").arg(first), QStringLiteral("14@%1").arg(first)}));
    // Both files still finish, in the order they were queued, and both with the error flag set.
    // That flag is the sole sign of the second failure.
    QCOMPARE(recorder.idsOf(QStringLiteral("finished")), QList<int>({first, second}));
    for (const CopyRecorder::Event &event : recorder.eventsOf(QStringLiteral("finished")))
        QVERIFY(event.flag);
    // Hidden and system entries are listed as well, so a leftover under a dotted name or a broken
    // link would be seen.
    QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
}

void CopyFaultsTest::followedLoop()
{
    copyfixture::writeFile(path(QStringLiteral("in/sub/file")), "file");
    // From in/sub the link ".." leads to "in", and "self" leads to the folder it lies in. Followed
    // without a check, the copy would go on into in/self/self and so on without end.
    copyfixture::makeLink(QStringLiteral(".."), path(QStringLiteral("in/sub/loop")));
    copyfixture::makeLink(QStringLiteral("."), path(QStringLiteral("in/self")));
    QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
    QtFileCopier copier;
    CopyRecorder recorder(copier);
    QVERIFY(!copier
                 .copyDirectory(path(QStringLiteral("in")), path(QStringLiteral("out")),
                                QtFileCopier::FollowLinks)
                 .isEmpty());
    QVERIFY(recorder.waitForDone());
    // With FollowLinks set, links that lead back to a folder being copied are made as links, and
    // this is not reported as an error.
    QCOMPARE(recorder.errors(), QStringList());
    QCOMPARE(
        filetree::lstatTreeOf(path(QStringLiteral("out/in"))).join('|'),
        QStringLiteral("self l 777 -> .|sub d 755|sub/file f 644 4 971c419dd609331343dee105fffd0f4608dc0bf2|"
                       "sub/loop l 777 -> .."));
}

// A setup is a short text that access() compares. The expected questions pair an error code with
// the source path, relative to the temporary folder.
void CopyFaultsTest::access_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("asked");
    QTest::newRow("source of mode 0") << "source 0" << QStringList{"7@in/a"};
    QTest::newRow("destination folder of mode 0555") << "destination 0555" << QStringList{"8@in/a"};
    // Even with ForceReplace the existing file is asked about. After overwrite() the copy succeeds
    // although the old file is read-only.
    QTest::newRow("ForceReplace over a 0444 file") << "force 0444" << QStringList{"2@in/a"};
    // Two equal questions: the first is answered with retry, fails in the same way, and the second
    // is skipped.
    QTest::newRow("a subfolder that cannot be listed") << "unlisted" << QStringList{"7@in/sub", "7@in/sub"};
}

// Root may read and write anything, so as root each case runs as nobody.
void CopyFaultsTest::access()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, asked);
    // Mode bits do not hold root back, so the refusals would not happen. The child does the work
    // as another user, and this run returns before it creates files of its own.
    if (::geteuid() == 0) {
        QString output;
        QVERIFY2(otheruser::runCaseAsNobody(QStringLiteral("access:") + QTest::currentDataTag(), output),
                 qPrintable(output));
        return;
    }

    copyfixture::writeFile(path(QStringLiteral("in/a")), "new");
    const QString target = path(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(target));
    int options = 0;
    bool folder = false;
    if (setup == QLatin1String("source 0")) {
        QCOMPARE(::chmod(QFile::encodeName(path("in/a")).constData(), 0), 0);
    } else if (setup == QLatin1String("destination 0555")) {
        // Mode 0555 lets the folder be listed and entered, but no entry can be created in it.
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0555), 0);
    } else if (setup == QLatin1String("force 0444")) {
        copyfixture::writeFile(target + QStringLiteral("/a"), "old", 0444);
        options = QtFileCopier::ForceReplace;
    } else {
        copyfixture::writeFile(path(QStringLiteral("in/sub/hidden")), "hidden");
        // Mode 0311 leaves the owner write and search but not read, so the names inside cannot be
        // listed. The file has to be made first, while the folder is still open.
        QCOMPARE(::chmod(QFile::encodeName(path("in/sub")).constData(), 0311), 0);
        folder = true;
    }

    QtFileCopier copier;
    CopyRecorder recorder(copier);
    QMap<int, QString> names;
    // The recorder raises its count before it asks for an answer, so questions() is already 1
    // during the first question. Only that one is retried, which keeps the run from repeating
    // without end.
    recorder.answerAllWith([&](QtFileCopier &c, int id, QtFileCopier::Error error) {
        if (error == QtFileCopier::DestinationAlreadyExists)
            return c.overwrite();
        // A folder that cannot be listed fails again at a retry: its entries were never queued.
        if (folder && recorder.questions() == 1)
            return c.retry();
        c.skip();
        Q_UNUSED(id);
    });
    // A single copy is wrapped in a list, so the map of names is built in the same way for a file
    // and for a folder.
    const QList<int> ids = folder ? copier.copyDirectory(path(QStringLiteral("in")), target, options)
                                  : QList<int>{copier.copy(path(QStringLiteral("in/a")), target, options)};
    for (const int id : ids)
        names.insert(id, QDir(m_dir->path()).relativeFilePath(copier.sourceFilePath(id)));
    QVERIFY(recorder.waitForDone());
    QStringList seen;
    for (const CopyRecorder::Event &event : recorder.eventsOf(QStringLiteral("error"))) {
        if (event.flag)
            seen << QStringLiteral("%1@%2").arg(event.value).arg(names.value(event.id));
    }
    // In the folder case below, the entries are joined with "|" and cut after six fields separated
    // by spaces. What stays is "in d 755|in/a f 644 3", up to the size of in/a.
    QCOMPARE(seen, asked);

    if (setup == QLatin1String("force 0444"))
        QCOMPARE(copyfixture::contentOf(path(QStringLiteral("out/a"))), QByteArray("new"));
    else if (folder)
        QCOMPARE(filetree::lstatTreeOf(target).join('|').section(' ', 0, 5),
                 QStringLiteral("in d 755|in/a f 644 3"));
    else
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/a")));
    // Without read permission the temporary folder could not list this subfolder and delete what
    // is in it, so the mode is put back.
    if (folder)
        QCOMPARE(::chmod(QFile::encodeName(path("in/sub")).constData(), 0755), 0);
}

QTEST_GUILESS_MAIN(CopyFaultsTest)
#include "tst_copyfaults.moc"
