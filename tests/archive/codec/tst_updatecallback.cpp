/*
 * Checks ArchiveUpdateCallback both directly, through its storedName, GetUpdateItemInfo and
 * GetProperty answers, and through whole updates that CodecDriver runs with a FileArchive as
 * owner. The full updates run in a worker thread while the responder stands ready, and their
 * lambdas put results into captured locals that the test function compares afterwards. Finished
 * archives are then judged by outside programs (7z, tar, gzip, bzip2, xz), so that a mistake
 * shared by the program's own writer and reader would still show. Each test works in its own
 * temporary folder and must leave the count of live codec objects where it found it.
 */
#include "archiveupdatecallback.h"
#include "codecdriver.h"
#include "codectestdata.h"
#include "comref.h"
#include "conflictchoices.h"
#include "cprogressinfo.h"
#include "filearchive.h"
#include "livecodecobject.h"
#include "propvariant.h"
#include "scriptedresponder.h"
#include "workerrunner.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

using namespace codectest;

namespace {

// The entries of `7z l -slt`, keyed by path, each a map of its fields.
QMap<QString, QMap<QString, QString>> technicalListing(const QString &archive, const QStringList &extra = {})
{
    // A nonzero exit status gives an empty map, which callers see as an archive without entries,
    // so a failed listing shows up in tests that look for a path and not in those that only check
    // that one is absent.
    QByteArray output;
    QMap<QString, QMap<QString, QString>> entries;
    if (run(QStringLiteral("7z"),
            QStringList{QStringLiteral("l"), QStringLiteral("-slt")} + extra + QStringList{archive},
            QString(), &output) != 0)
        return entries;
    const QList<QByteArray> lines = output.split('\n');
    bool inEntries = false;
    QMap<QString, QString> current;
    // A block counts as an entry only when it has a Path field, so consecutive blank lines add
    // nothing. The map is cleared either way, which keeps fields of one entry from leaking into
    // the next. Should a path occur twice, the later block replaces the earlier one.
    auto flush = [&] {
        if (current.contains(QStringLiteral("Path")))
            entries.insert(current.value(QStringLiteral("Path")), current);
        current.clear();
    };
    for (const QByteArray &raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // Everything before the dashes describes the archive itself, including a Path field of its
        // own, and would otherwise be taken for an entry.
        if (line.startsWith(QLatin1String("----------"))) {
            inEntries = true;
            continue;
        }
        if (!inEntries)
            continue;
        if (line.isEmpty()) {
            flush();
            continue;
        }
        // The split is at the first separator, so a value may contain " = " itself: "Path = a = b"
        // gives the key "Path" and the value "a = b". A field without a value has lost its
        // trailing space to trimmed() and ends in " =", which is why it needs the second branch.
        const int equals = line.indexOf(QLatin1String(" = "));
        if (equals > 0)
            current.insert(line.left(equals), line.mid(equals + 3));
        else if (line.endsWith(QLatin1String(" =")))
            current.insert(line.left(line.size() - 2), QString());
    }
    // The last entry need not be followed by a blank line, so it is stored here.
    flush();
    return entries;
}

// Turns the relative names from listTree into absolute source paths. Folders arrive with a
// trailing slash, which is removed: "sub/" becomes root + "/sub". Folders stay in the list as
// sources of their own, next to the files inside them.
QStringList treeSources(const Tree &tree)
{
    QStringList sources;
    for (const QString &entry : listTree(tree.root)) {
        QString relative = entry;
        if (relative.endsWith(QLatin1Char('/')))
            relative.chop(1);
        sources << tree.root + QLatin1Char('/') + relative;
    }
    return sources;
}

} // namespace

// QtTest calls the private slots by name: a slot ending in _data supplies the rows for the slot of
// the same name without the suffix, and init() and cleanup() run around every test function and
// every row. Renaming one of a pair without the other breaks the link.
class UpdateCallbackTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void writesEveryWritableFormat_data();
    void writesEveryWritableFormat();
    void encryptedHeaders();
    void writesVolumes_data();
    void writesVolumes();
    void storedNames_data();
    void storedNames();
    void deleteAndRename();
    void replacedItemKeepsItsIndex();
    void missingSourceIsLeftOutAndReported();
    void sourcesThatChangeSize();
    void scanningAnswersCancel();
    void cancelledUpdateLeavesItsStubListed();

private:
    // Runs the body in a worker on behalf of the owner and fails the test if the run fails or the
    // responder noted a failure.
    void inWorker(FileArchive &owner, const std::function<void()> &body);

    QTemporaryDir *dir = nullptr;
    // The number of codec objects alive when the test began; cleanup() compares against it, so
    // what counts is the change during one test and not an absolute zero.
    int liveAtStart = 0;
};

void UpdateCallbackTest::init()
{
    // Clears the file decisions, so that an answer given in one test can't carry over into the
    // next.
    resetFileDecisions();
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    liveAtStart = LiveCodecObject::count();
}

void UpdateCallbackTest::cleanup()
{
    // The folder goes first because a failing QCOMPARE returns at once and would skip the delete.
    // The count then shows whether a reference taken during the test was left unreleased.
    delete dir;
    QCOMPARE(LiveCodecObject::count(), liveAtStart);
}

void UpdateCallbackTest::inWorker(FileArchive &owner, const std::function<void()> &body)
{
    // The responder is local, so its record is gone when this returns; a test that wants to
    // examine the reported errors sets up its own responder and runner.
    ScriptedResponder responder;
    responder.attach(&owner);
    WorkerRunner runner(&owner, &responder);
    // A failing check here leaves only this helper, and the calling test goes on. For that reason
    // callers start their result with a value that their own later check rejects, such as E_FAIL
    // where S_OK is expected.
    QVERIFY(runner.runInWorker(body, 120000));
    QVERIFY2(responder.failures().isEmpty(), qPrintable(responder.failures().join(QStringLiteral("; "))));
}

void UpdateCallbackTest::writesEveryWritableFormat_data()
{
    QTest::addColumn<int>("handler");
    QTest::addColumn<QString>("archiveName");
    // For the one-stream formats: the stream's own test command; for the compounds the tar is
    // written first.
    QTest::addColumn<QString>("streamTest");
    // A compound row takes two updates, and its handler is that of the outer stream: "tar.gz" has
    // 0xEF, the same as "gzip", while the inner tar is written with 0xEE by the test itself.
    QTest::addColumn<bool>("compound");
    // Tells whether the listing is expected to show Unix permissions; the wim row and the
    // single-stream rows leave that check out.
    QTest::addColumn<bool>("modes");
    QTest::newRow("7z") << 0x07 << "x.7z"
                        << "" << false << true;
    QTest::newRow("zip") << 0x01 << "x.zip"
                         << "" << false << true;
    QTest::newRow("tar") << 0xEE << "x.tar"
                         << "" << false << true;
    QTest::newRow("wim") << 0xE6 << "x.wim"
                         << "" << false << false;
    QTest::newRow("gzip") << 0xEF << "a.txt.gz"
                          << "gzip -t" << false << false;
    QTest::newRow("bzip2") << 0x02 << "a.txt.bz2"
                           << "bzip2 -t" << false << false;
    QTest::newRow("xz") << 0x0C << "a.txt.xz"
                        << "xz -t" << false << false;
    QTest::newRow("tar.gz") << 0xEF << "x.tar.gz"
                            << "gzip -t" << true << true;
    QTest::newRow("tar.bz2") << 0x02 << "x.tar.bz2"
                             << "bzip2 -t" << true << true;
    QTest::newRow("tar.xz") << 0x0C << "x.tar.xz"
                            << "xz -t" << true << true;
}

void UpdateCallbackTest::writesEveryWritableFormat()
{
    QFETCH(int, handler);
    QFETCH(QString, archiveName);
    QFETCH(QString, streamTest);
    QFETCH(bool, compound);
    QFETCH(bool, modes);
    const Tree tree = makeTree(dir->filePath(QStringLiteral("tree")));
    const QString archive = dir->filePath(archiveName);
    // Single-stream formats hold one file only. The "gzip" row has a stream test and is not
    // compound, so it packs a.txt alone; "tar.gz" has one too but is compound, so the whole tree
    // goes in by way of the tar.
    const bool oneFile = !streamTest.isEmpty() && !compound;
    CompressParams params;
    params.archivePath = archive;
    params.baseFolder = tree.root;
    params.files = oneFile ? QStringList{tree.root + QStringLiteral("/a.txt")} : treeSources(tree);

    CProgressInfo progress;
    FileArchive owner(&progress);
    HRESULT result = E_FAIL;
    // Starts as success because rows that are not compound never assign it, and the check below
    // applies to all rows.
    HRESULT streamResult = S_OK;
    const QString tarPath = dir->filePath(QStringLiteral("x.tar"));
    inWorker(owner, [&] {
        CodecDriver driver(&owner);
        if (compound) {
            // The tar has to be complete before the second update, which reads it as its only
            // source. The base folder of that second step is the folder holding the tar, so the
            // tar's path is taken relative to it.
            result = driver.update(params, {}, 0xEE, tarPath);
            CompressParams stream;
            stream.archivePath = archive;
            stream.baseFolder = dir->path();
            stream.files = QStringList{tarPath};
            streamResult = driver.update(stream, {}, std::uint8_t(handler), archive);
        } else {
            result = driver.update(params, {}, std::uint8_t(handler), archive);
        }
    });
    QCOMPARE(result, S_OK);
    QCOMPARE(streamResult, S_OK);
    QVERIFY(!owner.hasFailed());
    QCOMPARE(run(QStringLiteral("7z"), {QStringLiteral("t"), archive}), 0);
    if (!streamTest.isEmpty())
        QCOMPARE(shell(streamTest + QStringLiteral(" '%1'").arg(archive)), 0);
    // Listing a compound archive would show only the tar inside the stream, so the entries are
    // read from the tar that was left on disk.
    const QString listed = compound ? tarPath : archive;
    const auto entries = technicalListing(listed);
    if (oneFile) {
        // The first word of the test command is the program name: "gzip -t" gives "gzip", which
        // then unpacks to standard output. The status of the pipeline is that of cmp, so any
        // difference from a.txt fails the row.
        QCOMPARE(shell(QStringLiteral("%1 -dc '%2' | cmp - '%3/a.txt'")
                           .arg(streamTest.section(QLatin1Char(' '), 0, 0), archive, tree.root)),
                 0);
        return;
    }
    QStringList expectedPaths;
    for (const QString &entry : listTree(tree.root))
        expectedPaths << (entry.endsWith(QLatin1Char('/')) ? entry.left(entry.size() - 1) : entry);
    // The map's keys come out sorted, so this also relies on listTree returning its names in that
    // same order. It catches surplus entries as well as lost ones.
    QCOMPARE(QStringList(entries.keys()), expectedPaths);
    for (const QString &path : expectedPaths) {
        const QFileInfo source(tree.root + QLatin1Char('/') + path);
        const auto &entry = entries.value(path);
        // Folders are listed with size 0, except in wim (0xE6), where the field has no value.
        QCOMPARE(entry.value(QStringLiteral("Size")),
                 source.isDir() ? (handler == 0xE6 ? QString() : QStringLiteral("0"))
                                : QString::number(source.size()));
        const QString modified = source.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Only the beginning is compared, because the listing may carry fractions of a second
        // after the part formatted here.
        QVERIFY2(entry.value(QStringLiteral("Modified")).startsWith(modified),
                 qPrintable(path + QStringLiteral(": ") + entry.value(QStringLiteral("Modified"))));
        // Formats differ in which field holds the permissions, so Attributes is used when there is
        // no Mode. No entry may come out open to everyone, and this is checked even for rows that
        // skip the exact modes.
        const QString mode = entry.value(QStringLiteral("Mode"), entry.value(QStringLiteral("Attributes")));
        QVERIFY2(!mode.contains(QLatin1String("rwxrwxrwx")), qPrintable(path + QStringLiteral(": ") + mode));
    }
    if (modes) {
        // Joins both fields, so that the exact modes are found whichever of the two the format
        // fills in.
        auto modeText = [&](const QString &path) {
            const auto &entry = entries.value(path);
            return entry.value(QStringLiteral("Mode")) + entry.value(QStringLiteral("Attributes"));
        };
        QVERIFY2(modeText(QStringLiteral("private.txt")).contains(QLatin1String("-rw-r-----")),
                 qPrintable(modeText(QStringLiteral("private.txt"))));
        QVERIFY(modeText(QStringLiteral("exec.sh")).contains(QLatin1String("-rwxr-xr-x")));
        QVERIFY(modeText(QStringLiteral("sub")).contains(QLatin1String("drwxr-x---")));
    }
    // Unpacking with tar checks what a listing can't: the modes as they arrive on disk and the
    // content of every file, compared byte by byte with the source tree.
    if (handler == 0xEE || compound) {
        const QString out = dir->filePath(QStringLiteral("untarred"));
        QDir().mkpath(out);
        const QString command = compound ? QStringLiteral("tar -xaf '%1' -C '%2'").arg(archive, out)
                                         : QStringLiteral("tar -xf '%1' -C '%2'").arg(archive, out);
        QCOMPARE(shell(command), 0);
        QCOMPARE(listTree(out), listTree(tree.root));
        QCOMPARE(modeOf(out + QStringLiteral("/private.txt")), 0640);
        QCOMPARE(modeOf(out + QStringLiteral("/exec.sh")), 0755);
        QCOMPARE(modeOf(out + QStringLiteral("/sub")), 0750);
        for (const QString &file : tree.files)
            QVERIFY(readFile(out + QLatin1Char('/') + file) == readFile(tree.root + QLatin1Char('/') + file));
    }
}

void UpdateCallbackTest::encryptedHeaders()
{
    const Tree tree = makeTree(dir->filePath(QStringLiteral("tree")));
    const QString archive = dir->filePath(QStringLiteral("secret.7z"));
    CompressParams params;
    params.baseFolder = tree.root;
    params.files = treeSources(tree);
    CProgressInfo progress;
    FileArchive owner(&progress);
    // The password is set on the owner and not in the parameters. Its letters outside ASCII check
    // that the program and the 7z command line derive the same key from it.
    owner.setJobPassword(QString::fromUtf8("pässwörd"));
    HRESULT result = E_FAIL;
    inWorker(owner, [&] {
        CodecDriver driver(&owner);
        result = driver.update(params, {}, 0x07, archive, -1, {{QStringLiteral("he"), true}});
    });
    QCOMPARE(result, S_OK);
    QCOMPARE(run(QStringLiteral("7z"), {QStringLiteral("t"), QString::fromUtf8("-ppässwörd"), archive}), 0);
    QVERIFY(run(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-pwrong"), archive}) != 0);
    // The names are encrypted too.
    QVERIFY(run(QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-p"), archive}) != 0);
}

void UpdateCallbackTest::writesVolumes_data()
{
    QTest::addColumn<int>("handler");
    QTest::addColumn<QString>("archiveName");
    QTest::newRow("7z") << 0x07 << "x.7z";
    QTest::newRow("zip") << 0x01 << "x.zip";
    QTest::newRow("tar") << 0xEE << "x.tar";
}

void UpdateCallbackTest::writesVolumes()
{
    QFETCH(int, handler);
    QFETCH(QString, archiveName);
    const QString source = dir->filePath(QStringLiteral("data.bin"));
    // Three volumes of 4096 bytes hold 12288, and the data takes 10240, so the format may add up
    // to 2048 bytes of its own before a fourth volume appears and the count below fails.
    QVERIFY(writeFile(source, randomBytes(10 * 1024, 99)));
    const QString archive = dir->filePath(archiveName);
    CompressParams params;
    params.baseFolder = dir->path();
    params.files = QStringList{source};
    CProgressInfo progress;
    FileArchive owner(&progress);
    HRESULT result = E_FAIL;
    HRESULT reread = E_FAIL;
    QStringList written;
    const QString out = dir->filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    inWorker(owner, [&] {
        CodecDriver driver(&owner);
        // The fifth argument is the volume size; the other updates pass -1 and get a single file.
        // Level 0 stores the data without compressing it, which keeps the number of volumes
        // predictable.
        result = driver.update(params, {}, std::uint8_t(handler), archive, 4096, {{QStringLiteral("x"), 0u}});
        written = driver.lastWrittenFiles();
        // Opening the first volume must be enough to find the others. If it fails, reread keeps
        // E_FAIL and the comparison further down reports it.
        if (driver.open(archive + QStringLiteral(".001"), std::uint8_t(handler)) != S_OK)
            return;
        ExtractParams extract;
        extract.pathMode = 0;
        extract.destination = out;
        reread = driver.extract(extract);
    });
    QCOMPARE(result, S_OK);
    QStringList volumes;
    // Numbers are padded to three digits, so 1 becomes ".001". The count stops at the first number
    // that is missing.
    for (int i = 1; QFile::exists(archive + QStringLiteral(".%1").arg(i, 3, 10, QLatin1Char('0'))); ++i)
        volumes << archive + QStringLiteral(".%1").arg(i, 3, 10, QLatin1Char('0'));
    // This must stay ahead of the lines that index the list: a failing QCOMPARE returns, so
    // volumes[2] is reached only when it exists.
    QCOMPARE(volumes.size(), 3);
    QCOMPARE(written, volumes);
    QCOMPARE(QFileInfo(volumes[0]).size(), qint64(4096));
    QCOMPARE(QFileInfo(volumes[1]).size(), qint64(4096));
    QVERIFY(QFileInfo(volumes[2]).size() > 0 && QFileInfo(volumes[2]).size() <= 4096);
    QCOMPARE(run(QStringLiteral("7z"), {QStringLiteral("t"), volumes[0]}), 0);
    // Volumes are plain slices of the archive. The shell expands the pattern in sorted order, so
    // cat puts the tar together again and tar can read it without knowing about volumes.
    if (handler == 0xEE)
        QCOMPARE(shell(QStringLiteral("cat '%1'.0* | tar t >/dev/null").arg(archive)), 0);
    QCOMPARE(reread, S_OK);
    QVERIFY(readFile(out + QStringLiteral("/data.bin")) == readFile(source));
}

void UpdateCallbackTest::storedNames_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("baseFolder");
    QTest::addColumn<bool>("addIntoFolder");
    QTest::addColumn<QString>("stripPrefix");
    QTest::addColumn<QString>("archiveFolder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("relative to the base") << "/data/x/y.txt"
                                          << "/data" << false << ""
                                          << ""
                                          << "x/y.txt";
    QTest::newRow("base with slash") << "/data/x/y.txt"
                                     << "/data/" << false << ""
                                     << ""
                                     << "x/y.txt";
    QTest::newRow("into a folder") << "/data/x/y.txt"
                                   << "/data" << true << ""
                                   << "docs"
                                   << "docs/x/y.txt";
    QTest::newRow("into the root") << "/data/x/y.txt"
                                   << "/data" << true << ""
                                   << ""
                                   << "x/y.txt";
    // The strip prefix is removed in place of the base folder: "/data/x/y.txt" without "/data/x"
    // leaves "y.txt", and the archive folder in front makes "in/y.txt". With the base folder alone
    // the name would have been "in/x/y.txt".
    QTest::newRow("strip prefix") << "/data/x/y.txt"
                                  << "/data" << true << "/data/x"
                                  << "in"
                                  << "in/y.txt";
    QTest::newRow("no base: absolute") << "/data/x/y.txt"
                                       << "" << false << ""
                                       << ""
                                       << "/data/x/y.txt";
}

void UpdateCallbackTest::storedNames()
{
    QFETCH(QString, file);
    QFETCH(QString, baseFolder);
    QFETCH(bool, addIntoFolder);
    QFETCH(QString, stripPrefix);
    QFETCH(QString, archiveFolder);
    QFETCH(QString, expected);
    CompressParams params;
    params.files = QStringList{file};
    params.baseFolder = baseFolder;
    params.addIntoFolder = addIntoFolder;
    params.stripPrefix = stripPrefix;
    params.archiveFolder = archiveFolder;
    ComRef<ArchiveUpdateCallback> callback = ComRef<ArchiveUpdateCallback>::shared(new ArchiveUpdateCallback);
    // No handler and no owner are needed to work out a name, so the callback is used here without
    // a worker or an archive.
    callback->init(params, {}, nullptr, nullptr);
    QCOMPARE(callback->storedName(0), expected);
    PropVariant value;
    // The library learns the name through this property, so it has to agree with storedName().
    QCOMPARE(callback->GetProperty(0, kpidPath, value.place()), S_OK);
    QCOMPARE(value.toString(), expected);
}

void UpdateCallbackTest::deleteAndRename()
{
    const QString folder = dir->filePath(QStringLiteral("ten"));
    for (int i = 0; i < 10; ++i) {
        // Sizes grow by 37 bytes (100, 137, 174 and so on), and the times are a day apart, so
        // properties taken from a neighbouring entry would not match by chance.
        QVERIFY(writeFile(folder + QStringLiteral("/f%1.txt").arg(i), randomBytes(100 + i * 37, quint32(i))));
        setTime(folder + QStringLiteral("/f%1.txt").arg(i), 1600000000 + i * 86400, 0);
    }
    ::chmod(QFile::encodeName(folder + QStringLiteral("/f4.txt")).constData(), 0600);
    const QString archive = dir->filePath(QStringLiteral("ten.7z"));
    QCOMPARE(run(QStringLiteral("7z"), {QStringLiteral("a"), archive, QStringLiteral(".")}, folder), 0);
    const auto before = technicalListing(archive);
    const QString updated = dir->filePath(QStringLiteral("ten-new.7z"));
    CProgressInfo progress;
    FileArchive owner(&progress);
    HRESULT result = E_FAIL;
    QList<std::array<std::int64_t, 3>> infos;
    QString deletedPath;
    QString renamedPath;
    inWorker(owner, [&] {
        CodecDriver driver(&owner);
        if (driver.open(archive, 0x07) != S_OK)
            return;
        QList<ArchiveItemInfo> kept;
        // The kept list leaves out index 1 and is therefore one shorter than the archive:
        // positions 0, 1, 2, 3 hold entries 0, 2, 3, 4. An entry is deleted simply by not being in
        // this list. Its path is recorded because the order in the archive is not assumed to
        // follow the file names.
        for (ArchiveItemInfo item : driver.items()) {
            if (item.index == 1) {
                deletedPath = item.path;
                continue;
            }
            if (item.index == 4) {
                renamedPath = item.path;
                item.newName = QStringLiteral("renamed/four.txt");
            }
            kept << item;
        }
        ComRef<ArchiveUpdateCallback> callback =
            ComRef<ArchiveUpdateCallback>::shared(new ArchiveUpdateCallback);
        // This callback serves only to record the answers to GetUpdateItemInfo; it is released
        // before the driver performs the real update.
        callback->init(CompressParams(), kept, driver.handler(), &owner);
        for (std::uint32_t i = 0; i < callback->itemCount(); ++i) {
            std::int32_t newData = -1, newProps = -1;
            std::uint32_t indexInArchive = 0;
            callback->GetUpdateItemInfo(i, &newData, &newProps, &indexInArchive);
            // The third number is the distance between the index reported and the entry's own one,
            // taken in 64 bits so that an index of 0xFFFFFFFF shows as a large difference and does
            // not wrap.
            infos.append(
                {newData, newProps, std::int64_t(indexInArchive) - std::int64_t(kept[int(i)].index)});
        }
        callback.reset();
        result = driver.update(CompressParams(), kept, 0x07, updated);
    });
    QCOMPARE(result, S_OK);
    QCOMPARE(infos.size(), 9);
    for (int i = 0; i < infos.size(); ++i) {
        // Every item is addressed by its own entry index; only the renamed one has new properties.
        QCOMPARE(infos[i][0], std::int64_t(0));
        QCOMPARE(infos[i][2], std::int64_t(0));
        // Entry 4 was renamed and stands at position 3, since entry 1 is gone. Its new-properties
        // flag is 1 while its new-data flag stays 0, so the packed data can be taken over from the
        // old archive.
        QCOMPARE(infos[i][1], std::int64_t(i == 3 ? 1 : 0));
    }
    QCOMPARE(run(QStringLiteral("7z"), {QStringLiteral("t"), updated}), 0);
    const auto after = technicalListing(updated);
    QVERIFY(!after.contains(deletedPath));
    QVERIFY(!after.contains(renamedPath));
    QVERIFY(after.contains(QStringLiteral("renamed/four.txt")));
    const auto &renamed = after.value(QStringLiteral("renamed/four.txt"));
    const auto &original = before.value(renamedPath);
    // A rename changes the path alone; the other properties must still come from the old entry.
    for (const char *field : {"Size", "Modified", "Attributes"})
        QCOMPARE(renamed.value(QLatin1String(field)), original.value(QLatin1String(field)));
    QCOMPARE(after.size(), 9);
}

void UpdateCallbackTest::replacedItemKeepsItsIndex()
{
    const QList<ArchiveItemInfo> items = [] {
        QList<ArchiveItemInfo> list;
        // The gaps keep position and entry index apart: the item at position 2 has index 7, so an
        // answer of 2 would betray a mix-up.
        for (int index : {0, 2, 7}) {
            ArchiveItemInfo item;
            item.index = index;
            item.replace = index == 7;
            item.sourcePath = QStringLiteral("/nonexistent/source");
            list << item;
        }
        return list;
    }();
    ComRef<ArchiveUpdateCallback> callback = ComRef<ArchiveUpdateCallback>::shared(new ArchiveUpdateCallback);
    CompressParams params;
    params.files = QStringList{QStringLiteral("/nonexistent/new")};
    callback->init(params, items, nullptr, nullptr);
    std::int32_t newData = -1, newProps = -1;
    std::uint32_t indexInArchive = 0;
    QCOMPARE(callback->GetUpdateItemInfo(2, &newData, &newProps, &indexInArchive), S_OK);
    // A replaced item asks for new data and new properties, yet still names the entry it replaces.
    QCOMPARE(newData, 1);
    QCOMPARE(newProps, 1);
    QCOMPARE(indexInArchive, 7u);
    // New files follow the existing items, so with three items the first new file is position 3.
    // It has no old entry, which is reported as 0xFFFFFFFF.
    QCOMPARE(callback->GetUpdateItemInfo(3, &newData, &newProps, &indexInArchive), S_OK);
    QCOMPARE(indexInArchive, 0xFFFFFFFFu);
    // Each output pointer may be null when the caller does not want that value.
    QCOMPARE(callback->GetUpdateItemInfo(1, nullptr, nullptr, nullptr), S_OK);
}

void UpdateCallbackTest::missingSourceIsLeftOutAndReported()
{
    const Tree tree = makeTree(dir->filePath(QStringLiteral("tree")));
    const QString archive = dir->filePath(QStringLiteral("x.7z"));
    CompressParams params;
    params.baseFolder = tree.root;
    params.files = treeSources(tree);
    const QString removed = tree.root + QStringLiteral("/private.txt");
    CProgressInfo progress;
    FileArchive owner(&progress);
    // The error is expected here and its text is examined afterwards, so the responder is created
    // in the test and not through inWorker().
    ScriptedResponder responder;
    responder.attach(&owner);
    WorkerRunner runner(&owner, &responder);
    HRESULT result = E_FAIL;
    QVERIFY(runner.runInWorker([&] {
        CodecDriver driver(&owner);
        // Removed after the scan, before the library asks for it.
        result = driver.update(params, {}, 0x07, archive, -1, {}, [&] { QFile::remove(removed); });
    }));
    // A source that vanishes does not fail the update: the archive is completed without it, the
    // error is reported exactly once with the full path, and the owner is marked as failed all the
    // same.
    QCOMPARE(result, S_OK);
    QCOMPARE(run(QStringLiteral("7z"), {QStringLiteral("t"), archive}), 0);
    QVERIFY(!technicalListing(archive).contains(QStringLiteral("private.txt")));
    QVERIFY(technicalListing(archive).contains(QStringLiteral("exec.sh")));
    QCOMPARE(responder.errorTexts(), QStringList{FileArchive::errorText(9).arg(removed)});
    QVERIFY(owner.hasFailed());
}

void UpdateCallbackTest::sourcesThatChangeSize()
{
    const Tree tree = makeTree(dir->filePath(QStringLiteral("tree")));
    CompressParams params;
    params.baseFolder = tree.root;
    params.files = treeSources(tree);
    for (int handler : {0x07, 0x01, 0xEE}) {
        const QString archive = dir->filePath(QStringLiteral("changed-%1").arg(handler));
        CProgressInfo progress;
        FileArchive owner(&progress);
        HRESULT result = E_FAIL;
        inWorker(owner, [&] {
            CodecDriver driver(&owner);
            result = driver.update(params, {}, std::uint8_t(handler), archive, -1, {}, [&] {
                // After the scan: one file grows, another shrinks.
                QFile grow(tree.root + QStringLiteral("/a.txt"));
                grow.open(QIODevice::Append);
                grow.write(randomBytes(5000, 1));
                // Closing writes out what QFile still buffers, so the file really has its new
                // length before the update continues.
                grow.close();
                QFile::resize(tree.root + QStringLiteral("/sub/b.bin"), 10);
            });
        });
        QCOMPARE(result, S_OK);
        // Sizes announced during the scan no longer match what is read later. The archive must
        // pass its test even so; which bytes of the changed files it holds is not checked.
        QCOMPARE(run(QStringLiteral("7z"), {QStringLiteral("t"), archive}), 0);
    }
}

void UpdateCallbackTest::scanningAnswersCancel()
{
    CompressParams params;
    // With 700 files the indexes 0, 300 and 600 all exist, so the cancel check is seen at the
    // start and at two later points.
    for (int i = 0; i < 700; ++i)
        params.files << QStringLiteral("/nonexistent/file%1").arg(i);
    params.baseFolder = QStringLiteral("/nonexistent");
    CProgressInfo progress;
    FileArchive owner(&progress);
    ComRef<ArchiveUpdateCallback> callback = ComRef<ArchiveUpdateCallback>::shared(new ArchiveUpdateCallback);
    callback->init(params, {}, nullptr, &owner);
    progress.cancel = true;
    progress.operation = ArchiveOperationCompressing;
    // These indexes are not multiples of 300, so they are answered normally although cancel is
    // already set. They have to come first, because the loop after them changes the operation to
    // scanning.
    for (std::uint32_t index : {1u, 299u, 301u, 699u}) {
        PropVariant value;
        QCOMPARE(callback->GetProperty(index, kpidPath, value.place()), S_OK);
    }
    QCOMPARE(progress.operation.load(), ArchiveOperationCompressing);
    // At every 300th index the callback looks at the cancel flag and refuses to go on. It also
    // publishes the current file and the scanning state, which is checked at index 300.
    for (std::uint32_t index : {0u, 300u, 600u}) {
        PropVariant value;
        QCOMPARE(callback->GetProperty(index, kpidPath, value.place()), E_FAIL);
        if (index == 300) {
            QCOMPARE(progress.currentFile(), QStringLiteral("/nonexistent/file300"));
            QCOMPARE(progress.operation.load(), ArchiveOperationScanning);
        }
    }
}

void UpdateCallbackTest::cancelledUpdateLeavesItsStubListed()
{
    const QString source = dir->filePath(QStringLiteral("large.bin"));
    // 24 MiB of random data give the cancelling thread time to act between the first progress and
    // the end of the update.
    QVERIFY(writeFile(source, randomBytes(24 << 20, 5)));
    const QString archive = dir->filePath(QStringLiteral("large.7z"));
    CompressParams params;
    params.baseFolder = dir->path();
    params.files = QStringList{source};
    CProgressInfo progress;
    FileArchive owner(&progress);
    // Starts as S_OK, unlike in the other tests, because here success is the wrong outcome and a
    // body that never ran must fail the check.
    HRESULT result = S_OK;
    QStringList written;
    inWorker(owner, [&] {
        CodecDriver driver(&owner);
        std::thread canceller([&] {
            while (progress.completed.load() == 0)
                std::this_thread::yield();
            progress.cancel = true;
        });
        result = driver.update(params, {}, 0x07, archive, -1,
                               {{QStringLiteral("x"), 1u}, {QStringLiteral("mt"), 1u}});
        // Releases the cancelling thread if the update ended before reporting any progress;
        // without this its loop would never finish and join() would hang. It must come before
        // join(), which in turn must come before the thread object is destroyed.
        progress.completed = 1;
        canceller.join();
        written = driver.lastWrittenFiles();
    });
    QVERIFY2(result == E_ABORT || result == E_FAIL, qPrintable(QString::number(result, 16)));
    // The unfinished archive is still on disk and still reported among the written files, so a
    // caller can find out what a cancelled update left behind.
    QCOMPARE(written, QStringList{archive});
    QVERIFY(QFile::exists(archive));
}

// The class with Q_OBJECT is defined in a source file, so the moc output has to be included at the
// end, after the class is complete.
QTEST_MAIN(UpdateCallbackTest)
#include "tst_updatecallback.moc"
