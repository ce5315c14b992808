/*
 * Extracts an archive of each listed format through the codec driver and compares contents, modes
 * and times with the source. A row either builds its archive with a shell command in a fresh tree
 * or names a stored fixture, and for compressed tars the stream is unpacked to a stage folder
 * before the tar is opened. The work happens in a worker thread that only collects failures, items
 * and stored times; the checks follow on the main thread. A separate test covers an entry that
 * cannot be unpacked, where the call succeeds and the error reaches the owner instead.
 */
#include "codecdriver.h"
#include "codectestdata.h"
#include "conflictchoices.h"
#include "cprogressinfo.h"
#include "filearchive.h"
#include "livecodecobject.h"
#include "propvariant.h"
#include "safetargetpath.h"
#include "scriptedresponder.h"
#include "workerrunner.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

using namespace codectest;
using Answer = ScriptedResponder::Answer;

namespace {

// Whether `7z l -slt` shows the item's mode as a symbolic link's.
bool storedAsLink(const QString &archive, const QString &item)
{
    QByteArray listing;
    run(QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-slt"), archive, item}, QString(),
        &listing);
    // Looks for an l and nine mode letters at the end of a line: "Attributes = A lrwxrwxrwx"
    // matches, "-rw-r--r--" does not. The multiline option lets the anchors work on each line of
    // the listing rather than on the whole text.
    static const QRegularExpression linkMode(QStringLiteral("^(Attributes|Mode) = .*\\bl[rwxsStT-]{9}$"),
                                             QRegularExpression::MultilineOption);
    return linkMode.match(QString::fromUtf8(listing)).hasMatch();
}

// A modification time split as in a timespec, together with the precision the archive reports for
// it. While known is false the other fields mean nothing, and the item's time is not checked.
struct StoredTime
{
    bool known = false;
    qint64 seconds = 0;
    long nanoseconds = 0;
    int precision = 0;
};

StoredTime storedModificationTime(IInArchive *archive, std::uint32_t index)
{
    StoredTime time;
    PropVariant value;
    // An item without a time, or with a value of another type, is returned as unknown rather than
    // as an error.
    if (archive->GetProperty(index, kpidMTime, value.place()) != S_OK || value.type() != VT_FILETIME)
        return time;
    const std::uint64_t ticks = value.fileTime();
    time.known = true;
    // The ticks are units of 100 ns since 1601, and 11644473600 seconds lie between that and 1970.
    // A value of 116444736000000001 gives 0 seconds and 100 nanoseconds.
    time.seconds = qint64(ticks / 10000000) - 11644473600LL;
    time.nanoseconds = long(ticks % 10000000) * 100;
    // The reserved fields of the variant carry what the tick count cannot. At precision 25 the
    // second one adds the nanoseconds below one tick: 1234567 ticks and 89 make 123456789.
    time.precision = value.value().wReserved1;
    if (time.precision == 25)
        time.nanoseconds += value.value().wReserved2;
    return time;
}

QString fail(const QString &what)
{
    return what;
}

} // namespace

class ExtractCallbackTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readsEveryFormat_data();
    void readsEveryFormat();
    void compressedRarEntryFails();

private:
    // Runs body in a worker thread that owns a job, with the responder serving its questions.
    void inWorker(FileArchive &owner, ScriptedResponder &responder, const std::function<void()> &body);

    QTemporaryDir *dir = nullptr;
    int liveAtStart = 0;
};

void ExtractCallbackTest::init()
{
    resetFileDecisions();
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    liveAtStart = LiveCodecObject::count();
}

void ExtractCallbackTest::cleanup()
{
    // Goes first because the compare below returns from the function when it fails.
    delete dir;
    QCOMPARE(LiveCodecObject::count(), liveAtStart);
    resetFileDecisions();
}

// The runner is local, so the worker is finished before the caller looks at its results. A failed
// check in here returns from this helper only, and the caller's own checks still run.
void ExtractCallbackTest::inWorker(FileArchive &owner, ScriptedResponder &responder,
                                   const std::function<void()> &body)
{
    responder.attach(&owner);
    WorkerRunner runner(&owner, &responder);
    QVERIFY(runner.runInWorker(body, 120000));
}

void ExtractCallbackTest::readsEveryFormat_data()
{
    QTest::addColumn<QString>("archiveName");
    // Run in the tree's folder; $OUT is the archive. Empty: a fixture of that name.
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("formatId");
    // For the compounds: the row of the tar inside; -1 otherwise.
    QTest::addColumn<int>("innerFormatId");
    QTest::addColumn<QString>("password");
    // "tree": the whole tree comes back; a file name: that one file of the tree comes back as the
    // only item; "fixture": compared with the library's own output of each item.
    QTest::addColumn<QString>("expect");
    QTest::addColumn<bool>("modes");

    QTest::newRow("7z lzma2 solid") << "x.7z"
                                    << "7z a -t7z -m0=lzma2 -ms=on \"$OUT\" ." << 0 << -1 << ""
                                    << "tree" << true;
    QTest::newRow("7z stored") << "x.7z"
                               << "7z a -t7z -mx0 \"$OUT\" ." << 0 << -1 << ""
                               << "tree" << true;
    // The item names are encrypted as well, so the password is needed to open the archive, not
    // just to extract from it.
    QTest::newRow("7z encrypted headers") << "x.7z"
                                          << "7z a -t7z -ppw -mhe=on \"$OUT\" ." << 0 << -1 << "pw"
                                          << "tree" << true;
    QTest::newRow("bzip2") << "a.txt.bz2"
                           << "bzip2 -c a.txt > \"$OUT\"" << 1 << -1 << ""
                           << "a.txt" << false;
    QTest::newRow("gzip with name") << "a.txt.gz"
                                    << "gzip -c a.txt > \"$OUT\"" << 2 << -1 << ""
                                    << "a.txt" << false;
    // With -n no name is stored in the stream, so a.txt can only be derived from the archive's own
    // name. The row above has the name in the header.
    QTest::newRow("gzip -n") << "a.txt.gz"
                             << "gzip -n -c a.txt > \"$OUT\"" << 2 << -1 << ""
                             << "a.txt" << false;
    QTest::newRow("xz") << "a.txt.xz"
                        << "xz -c a.txt > \"$OUT\"" << 5 << -1 << ""
                        << "a.txt" << false;
    QTest::newRow("tar of names") << "x.tar"
                                  << "tar -cf \"$OUT\" a.txt exec.sh private.txt empty.txt sub emptydir" << 3
                                  << -1 << ""
                                  << "tree" << true;
    // Here the entries begin with "./" and the folder itself is an entry too, yet the same tree
    // has to come back as in the row above.
    QTest::newRow("tar -C dir .") << "x.tar"
                                  << "tar -cf \"$OUT\" -C . ." << 3 << -1 << ""
                                  << "tree" << true;
    QTest::newRow("tar from 7z") << "x.tar"
                                 << "7z a -ttar \"$OUT\" ." << 3 << -1 << ""
                                 << "tree" << true;
    QTest::newRow("wim") << "x.wim"
                         << "7z a -twim \"$OUT\" ." << 4 << -1 << ""
                         << "tree" << false;
    QTest::newRow("zip deflate") << "x.zip"
                                 << "7z a -tzip -mm=Deflate \"$OUT\" ." << 6 << -1 << ""
                                 << "tree" << true;
    QTest::newRow("zip ZipCrypto") << "x.zip"
                                   << "7z a -tzip -ppw \"$OUT\" ." << 6 << -1 << "pw"
                                   << "tree" << true;
    // The backslashes pass through three layers: eight in this source are four in the string, two
    // after the shell's double quotes and one in the Python literal. The stored name is
    // win\sub\a.txt with system 0 as its host, and it must come out as nested folders.
    QTest::newRow("zip from a FAT host")
        << "x.zip"
        << "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
           "i=zipfile.ZipInfo('win\\\\\\\\sub\\\\\\\\a.txt'); i.create_system=0; z.writestr(i, "
           "open('a.txt','rb').read()); z.close()\" \"$OUT\""
        << 6 << -1 << ""
        << "win/sub/a.txt" << false;
    // For the compounds the first number is the outer stream's format and the second the tar's, so
    // this row opens format 2 and then format 3.
    QTest::newRow("tar.gz") << "x.tar.gz"
                            << "tar -czf \"$OUT\" ." << 2 << 3 << ""
                            << "tree" << true;
    QTest::newRow("tar.bz2") << "x.tar.bz2"
                             << "tar -cjf \"$OUT\" ." << 1 << 3 << ""
                             << "tree" << true;
    QTest::newRow("tar.xz") << "x.tar.xz"
                            << "tar -cJf \"$OUT\" ." << 5 << 3 << ""
                            << "tree" << true;
    QTest::newRow("rar5 stored") << "rar5-stored.rar"
                                 << "" << 11 << -1 << ""
                                 << "fixture" << false;
    QTest::newRow("rar4 stored") << "rar4-stored.rar"
                                 << "" << 12 << -1 << ""
                                 << "fixture" << false;
}

void ExtractCallbackTest::readsEveryFormat()
{
    QFETCH(QString, archiveName);
    QFETCH(QString, command);
    QFETCH(int, formatId);
    QFETCH(int, innerFormatId);
    QFETCH(QString, password);
    QFETCH(QString, expect);
    QFETCH(bool, modes);

    const Tree tree = makeTree(dir->filePath(QStringLiteral("tree")));
    QString archive;
    if (command.isEmpty()) {
        archive = QStringLiteral(TOMLIVAR_FIXTURES_DIR "/rar/") + archiveName;
    } else {
        archive = dir->filePath(archiveName);
        // Passing both values to one arg call replaces them in a single pass, so a percent sign in
        // the path or command is not taken for a placeholder. Discarding the output silences the
        // tools, while a redirection inside the command still reaches the archive.
        QCOMPARE(shell(QStringLiteral("OUT='%1'; { %2; } >/dev/null").arg(archive, command), tree.root), 0);
    }
    const QString destination = dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(destination));

    CProgressInfo progress;
    FileArchive owner(&progress);
    owner.setArchivePath(archive);
    owner.setJobPassword(password);
    ScriptedResponder responder;
    QStringList failures;
    QList<QPair<QString, StoredTime>> storedTimes;
    QStringList fixtureItems;
    inWorker(owner, responder, [&] {
        CodecDriver driver(&owner);
        ExtractParams params;
        params.pathMode = 0;
        params.eliminateRootDuplication = false;
        QString readFrom = archive;
        int readFormat = formatId;
        if (innerFormatId >= 0) {
            // The stream first, then the tar it holds.
            const QString stage = dir->filePath(QStringLiteral("stage"));
            QDir().mkpath(stage);
            if (driver.openFormat(archive, formatId) != S_OK) {
                // Failures are gathered as text because a test macro would leave only the lambda.
                // They are checked once the worker has ended.
                failures << fail("the compound's stream does not open");
                return;
            }
            params.destination = stage;
            // The stream must hold exactly one item, since its path names the file to open as the
            // tar.
            if (driver.extract(params) != S_OK || driver.items().size() != 1) {
                failures << fail("the compound's stream does not extract");
                return;
            }
            readFrom = stage + QLatin1Char('/') + driver.items().first().path;
            readFormat = innerFormatId;
            // The item path was taken before this close, and the same driver is then used for the
            // second open.
            driver.close();
        }
        const HRESULT opened = driver.openFormat(readFrom, readFormat);
        if (opened != S_OK) {
            failures << QStringLiteral("open answered %1").arg(opened);
            return;
        }
        params.destination = destination;
        const HRESULT extracted = driver.extract(params);
        if (extracted != S_OK)
            failures << QStringLiteral("extract answered %1").arg(extracted);
        for (const ArchiveItemInfo &item : driver.items()) {
            // An item with no path parts left names nothing below the destination, so it has
            // neither a time nor contents to compare.
            const QStringList parts = cleanItemPathParts(item.path);
            if (parts.isEmpty())
                continue;
            // Read while the archive is open, for the driver is gone when the times are checked.
            // The joined parts give the path at which the item is expected on disk.
            storedTimes << qMakePair(parts.join(QLatin1Char('/')),
                                     storedModificationTime(driver.handler(), std::uint32_t(item.index)));
            // The path is kept as the archive gives it, because it is later passed to the
            // command-line tool to select the item.
            if (!item.isDir)
                fixtureItems << item.path;
        }
    });
    // The worker's own messages are checked first, as they explain the differences that would
    // follow on disk.
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
    QVERIFY2(responder.failures().isEmpty(), qPrintable(responder.failures().join(QStringLiteral("; "))));
    QVERIFY2(responder.errorTexts().isEmpty(), qPrintable(responder.errorTexts().join(QStringLiteral("; "))));
    QVERIFY(!owner.hasFailed());

    if (expect == QLatin1String("tree")) {
        QCOMPARE(listTree(destination), listTree(tree.root));
        for (const QString &file : tree.files)
            QVERIFY2(readFile(destination + QLatin1Char('/') + file) ==
                         readFile(tree.root + QLatin1Char('/') + file),
                     qPrintable(file));
        if (modes) {
            // These three modes differ from one another, so a single default applied to everything
            // would not pass.
            QCOMPARE(modeOf(destination + QStringLiteral("/private.txt")), 0640);
            QCOMPARE(modeOf(destination + QStringLiteral("/exec.sh")), 0755);
            QCOMPARE(modeOf(destination + QStringLiteral("/sub")), 0750);
        }
    } else if (expect == QLatin1String("fixture")) {
        QVERIFY(!fixtureItems.isEmpty());
        for (const QString &item : fixtureItems) {
            QByteArray expected;
            // With -so the tool writes the item's data to its output, which gives a reference for
            // a fixture that has no source tree.
            QCOMPARE(run(QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-so"), archive, item},
                         QString(), &expected),
                     0);
            const QString target = destination + QLatin1Char('/') + item;
            // A link comes back as a link whose target is the entry's data.
            if (storedAsLink(archive, item)) {
                QVERIFY2(QFileInfo(target).isSymLink(), qPrintable(item));
                QVERIFY2(linkTarget(target) == expected, qPrintable(item));
                continue;
            }
            // The link test comes first in QFileInfo terms too: isFile follows a link to its
            // target, so a link has to be ruled out separately.
            QVERIFY2(QFileInfo(target).isFile() && !QFileInfo(target).isSymLink(), qPrintable(item));
            QVERIFY2(readFile(target) == expected, qPrintable(item));
        }
    } else {
        // The listing includes folders, so the parents of the expected file are added. For
        // win/sub/a.txt the sorted list is win/, win/sub/ and win/sub/a.txt; for a.txt the path is
        // "." and nothing is added.
        QStringList expected{expect};
        for (QString folder = QFileInfo(expect).path(); folder != QLatin1String(".");
             folder = QFileInfo(folder).path())
            expected << folder + QLatin1Char('/');
        expected.sort();
        QCOMPARE(listTree(destination), expected);
        // The source is found by file name alone, since the folders win and sub exist only in the
        // archive.
        QVERIFY(readFile(destination + QLatin1Char('/') + expect) ==
                readFile(tree.root + QLatin1Char('/') + QFileInfo(expect).fileName()));
    }

    // Every time comes back as stored, and the stored one is the source's at the format's precision.
    for (const auto &entry : storedTimes) {
        const StoredTime &stored = entry.second;
        if (!stored.known)
            continue;
        struct stat out;
        // Uses the link's own time, not that of the file it points to.
        QVERIFY2(lstatPath(destination + QLatin1Char('/') + entry.first, out), qPrintable(entry.first));
        QCOMPARE(qint64(out.st_mtim.tv_sec), stored.seconds);
        QCOMPARE(long(out.st_mtim.tv_nsec), stored.nanoseconds);
        struct stat source;
        // Fixtures have no source, and neither has an entry stored under a path that the tree
        // lacks, such as win/sub/a.txt. For those the comparison with the stored time above is all
        // there is.
        if (expect == QLatin1String("fixture") ||
            !lstatPath(tree.root + QLatin1Char('/') + entry.first, source))
            continue;
        // The source's time is only as good as the archive could keep it, so the reported
        // precision decides how much must match.
        switch (stored.precision) {
        case 1:
            QCOMPARE(stored.seconds, qint64(source.st_mtim.tv_sec));
            break;
        case 2:
            // Times kept in steps of two seconds may be rounded either way: 11 seconds can be
            // stored as 10 or 12.
            QVERIFY(qAbs(stored.seconds - qint64(source.st_mtim.tv_sec)) <= 2);
            break;
        case 25:
            QCOMPARE(stored.seconds, qint64(source.st_mtim.tv_sec));
            QCOMPARE(stored.nanoseconds, long(source.st_mtim.tv_nsec));
            break;
        default:
            // 100 ns, which the 7z format keeps.
            QCOMPARE(stored.seconds, qint64(source.st_mtim.tv_sec));
            // The integer division drops what is below one tick: 123456789 becomes 123456700.
            QCOMPARE(stored.nanoseconds, long(source.st_mtim.tv_nsec) / 100 * 100);
            break;
        }
    }
}

// One entry that cannot be unpacked does not make the extraction itself fail. The call still
// answers S_OK, so a caller has to ask the owner whether something went wrong.
void ExtractCallbackTest::compressedRarEntryFails()
{
    const QString archive = QStringLiteral(TOMLIVAR_FIXTURES_DIR "/rar/rar5-compressed.rar");
    const QString destination = dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(destination));
    CProgressInfo progress;
    FileArchive owner(&progress);
    ScriptedResponder responder;
    // Stays a failure if the fixture does not open, so the compare with S_OK below also covers the
    // open.
    HRESULT extracted = E_FAIL;
    inWorker(owner, responder, [&] {
        CodecDriver driver(&owner);
        if (driver.openFormat(archive, 11) != S_OK)
            return;
        ExtractParams params;
        params.pathMode = 0;
        params.destination = destination;
        extracted = driver.extract(params);
    });
    QCOMPARE(extracted, S_OK);
    // Comparing the whole list demands exactly one message, with the entry's name filled in.
    QCOMPARE(responder.errorTexts(), QStringList{FileArchive::errorText(10).arg(QStringLiteral("test.bin"))});
    QVERIFY(owner.hasFailed());
    // The failed entry must not leave an empty or partial file at its target.
    QVERIFY(!QFile::exists(destination + QStringLiteral("/test.bin")));
}

QTEST_MAIN(ExtractCallbackTest)
#include "tst_extractcallback.moc"
