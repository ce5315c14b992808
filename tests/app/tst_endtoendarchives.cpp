/*
 * Runs the built program as a separate process on real archives and judges it by its exit code and
 * by the files it leaves. Most tests take the same path: a numbered folder, a copy of the corpus,
 * an XML task written and started by runTask, then a comparison of folder trees read by
 * contents(). Tools such as 7z, tar and python3 make archives for the program to read or check
 * those it wrote. The corpus is built once in initTestCase and afterwards serves as the expected
 * result, so tests work on copies and must leave it unchanged.
 */
#include "filetree.h"
#include "programrun.h"
#include "settings.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// The real program under offscreen, each run under private folders and a time limit, over passwords,
// volumes, paths modes, archives made by other tools and tasks that must fail.
using filetree::contents;
using programrun::Launch;
using programrun::readFile;
using programrun::Run;
using programrun::runTool;
using programrun::storedNames;
using programrun::toolOutput;
using programrun::writeFile;

namespace {

// The seed makes the bytes the same on each run. They hardly compress, which the tests rely on
// wherever the size of an archive matters, as with volumes and the file-size limit.
QByteArray randomBytes(int size, quint32 seed)
{
    // The memory starts uninitialized; the loop below sets each byte, keeping the low eight bits
    // of a generated number.
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char &byte : data)
        byte = char(generator.generate());
    return data;
}

// Makes a zip of the "docs" folder in the working folder with Python's zipfile: argv 1 is the archive, argv 2
// the compression constant's name.
const char zipfileScript[] = R"(import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', getattr(zipfile, sys.argv[2])) as z:
    for root, dirs, files in os.walk('docs'):
        dirs.sort()
        z.write(root)
        for name in sorted(files):
            z.write(os.path.join(root, name))
)";

// A zip whose names climb out of the destination or name a place of their own; argv 1 is the archive,
// argv 2 an absolute folder.
const char climbingScript[] = R"(import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('inside.txt', 'inside')
    z.writestr(zipfile.ZipInfo('../escape.txt'), 'escape')
    z.writestr(zipfile.ZipInfo('deep/../../escape2.txt'), 'escape')
    z.writestr(zipfile.ZipInfo(sys.argv[2] + '/absolute.txt'), 'absolute')
)";

} // namespace

// QtTest calls initTestCase first and then the private slots in the order of their declaration; a
// slot ending in _data supplies the rows for the test of the same name. The helpers are no slots,
// so they aren't run as tests.
class EndToEndArchivesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void passwords_data();
    void passwords();
    void volumes7z();
    void pathsModes_data();
    void pathsModes();
    void climbingNames();
    void otherTools_data();
    void otherTools();
    void failedTask_data();
    void failedTask();
    void qzWithoutCodecLibrary();
    void extractToNumberedFolder();
    void compoundVolumesHere();
    void entryNamedLikeItsArchive();
    void cyrillicTaskFile();
    void astralNames_data();
    void astralNames();
    void killedUpdateKeepsAWholeArchive();

private:
    QString freshFolder(const QString &name);
    QString copyCorpus(const QString &folder);
    Run runTask(const QString &folder, const QByteArray &xml, const Launch &launch = {},
                const QString &taskName = QStringLiteral("task.xml"));
    QString programWithoutCodec();

    // Holds the corpus and the folders from freshFolder, and removes them all when the test object
    // is destroyed.
    QTemporaryDir temporary;
    QString corpus;
    // Path of the copied program, empty until programWithoutCodec has made the copy; the tests
    // that need it then share it.
    QString lonelyProgram;
    // Number of folders handed out so far. It keeps the names apart when many tests ask for a
    // "home".
    int folders = 0;
};

// The counter goes in front of the name: the first row of passwords() gets "1-password" for its
// files, then "2-home" and "3-home" for its two runs. No run finds what another has left, unless a
// test passes the same folder on purpose.
QString EndToEndArchivesTest::freshFolder(const QString &name)
{
    const QString folder = temporary.filePath(QStringLiteral("%1-%2").arg(++folders).arg(name));
    QDir().mkpath(folder);
    return folder;
}

// With -a the hidden file, the empty folder and the attributes are copied too. The folder must not
// hold a "docs" yet, or cp would put the corpus inside it as "docs/corpus".
QString EndToEndArchivesTest::copyCorpus(const QString &folder)
{
    runTool(QStringLiteral("cp"), {QStringLiteral("-a"), corpus, folder + QStringLiteral("/docs")});
    return folder + QStringLiteral("/docs");
}

// Writes the task into the folder and runs it there, with a home of its own.
Run EndToEndArchivesTest::runTask(const QString &folder, const QByteArray &xml, const Launch &launch,
                                  const QString &taskName)
{
    const QString task = folder + QLatin1Char('/') + taskName;
    if (!writeFile(task, xml))
        return Run();
    // The program works in the task's folder, so the relative names in a task are meant from
    // there. The new home on each call keeps settings from passing from one run to the next.
    return programrun::runProgram({QStringLiteral("-c=xml"), task}, folder,
                                  freshFolder(QStringLiteral("home")), launch);
}

// The build's program copied alone into a folder of its own: no codec library beside it. Translations and
// icons are compiled in; the administrator program is only started for elevation.
QString EndToEndArchivesTest::programWithoutCodec()
{
    // The path is stored only after a successful copy. A failed one returns an empty string, which
    // callers check for, and the next call tries again in another folder. QFile::copy keeps the
    // permissions, so the copy can be executed.
    if (lonelyProgram.isEmpty()) {
        const QString folder = freshFolder(QStringLiteral("lonely"));
        const QString program = folder + QStringLiteral("/Tomlivar");
        if (!QFile::copy(QStringLiteral(TOMLIVAR_BIN_DIR "/Tomlivar"), program))
            return QString();
        lonelyProgram = program;
    }
    return lonelyProgram;
}

// Builds a tree with the cases an archiver can get wrong: deep nesting, an empty folder, a dot
// file, an empty file, data that packs badly and data that packs well, a blank and Cyrillic
// letters in names. If a check fails here, QtTest runs none of the tests.
void EndToEndArchivesTest::initTestCase()
{
    QVERIFY(temporary.isValid());
    corpus = temporary.filePath(QStringLiteral("corpus"));
    QByteArray text;
    // Thirteen different lines repeated over and over, about 50 KB, so that a compressor has
    // something to gain.
    for (int i = 0; i < 1500; ++i)
        text += "line " + QByteArray::number(i % 13) + " of a text that packs well\n";
    // Nothing has created the corpus folder yet: writeFile has to make it together with the three
    // levels below it.
    QVERIFY(writeFile(corpus + "/top/middle/deep/leaf.txt", "leaf\n"));
    // No file leads to this folder, so it comes back only if an archive stores an entry for the
    // folder itself.
    QVERIFY(QDir().mkpath(corpus + "/empty folder"));
    QVERIFY(writeFile(corpus + "/.hidden", "dot file\n"));
    QVERIFY(writeFile(corpus + "/empty.txt", ""));
    // Above 200 KB, so that volumes of 100 KB make three.
    QVERIFY(writeFile(corpus + "/random.bin", randomBytes(240 * 1024, 9)));
    QVERIFY(writeFile(corpus + "/top/text.txt", text));
    QVERIFY(writeFile(corpus + "/with space.txt", "space\n"));
    QVERIFY(writeFile(corpus + QString::fromUtf8("/Привет мир.txt"), "cyrillic\n"));
}

void EndToEndArchivesTest::passwords_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("target");
    // Whether the `7z` command can test the archive.
    QTest::addColumn<bool>("outsideCheck");
    QTest::newRow("7z") << "7z"
                        << "p.7z" << true;
    QTest::newRow("zip") << "zip"
                         << "p.zip" << true;
    QTest::newRow("qz") << "qz"
                        << "p.qz" << false;
}

// Packs the corpus with a password, lets 7z judge the archive where it can, then has the program
// unpack it with the same password and compares the trees.
void EndToEndArchivesTest::passwords()
{
    QFETCH(QString, format);
    QFETCH(QString, target);
    QFETCH(bool, outsideCheck);
    const QString folder = freshFolder(QStringLiteral("password"));
    copyCorpus(folder);
    const QByteArray password = "k4Lm-secret";
    Run run = runTask(folder, "<Main><operation>Compress</operation><format>" + format.toUtf8() +
                                  "</format><password>" + password + "</password><target>" + target.toUtf8() +
                                  "</target><files><file>docs</file></files></Main>");
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    const QString archive = folder + QLatin1Char('/') + target;
    QVERIFY(QFileInfo(archive).isFile());
    if (outsideCheck) {
        QCOMPARE(runTool(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-bd"),
                                                QStringLiteral("-p") + password, archive}),
                 0);
        // A wrong password has to fail: 7z would ignore the password of an archive that isn't
        // encrypted, so the check above alone doesn't prove encryption.
        QVERIFY(runTool(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-bd"),
                                               QStringLiteral("-pwrong"), archive}) != 0);
    }
    // A task without an operation element extracts; the target is then the destination folder
    // instead of the archive.
    run = runTask(folder, "<Main><target>back</target><password>" + password + "</password><files><file>" +
                              target.toUtf8() + "</file></files></Main>");
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    // contents() gives a map from relative path to bytes, so one comparison covers missing, extra
    // and changed entries.
    QVERIFY(contents(folder + "/back/docs") == contents(corpus));
}

// The volume element counts in units of 1,048,576 bytes. The source has 5 * 512 * 1024 = 2,621,440
// random bytes, so two volumes are full and the third takes the remaining half and the archive's
// headers.
void EndToEndArchivesTest::volumes7z()
{
    const QString folder = freshFolder(QStringLiteral("volumes"));
    const QByteArray data = randomBytes(5 * 512 * 1024, 25);
    QVERIFY(writeFile(folder + "/big/data.bin", data));
    Run run = runTask(folder, "<Main><operation>Compress</operation><format>7z</format><volume>1</volume>"
                              "<target>x.7z</target><files><file>big</file></files></Main>");
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QDir(folder).entryList({QStringLiteral("x.7z*")}, QDir::Files, QDir::Name),
             (QStringList{"x.7z.001", "x.7z.002", "x.7z.003"}));
    QCOMPARE(QFileInfo(folder + "/x.7z.001").size(), qint64(1048576));
    QCOMPARE(QFileInfo(folder + "/x.7z.002").size(), qint64(1048576));
    // 7z is given the first volume and finds the others by their names, which confirms both the
    // numbering and the joined data.
    QCOMPARE(
        runTool(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-bd"), folder + "/x.7z.001"}), 0);

    run = runTask(folder, "<Main><target>back</target><files><file>x.7z.001</file></files></Main>");
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    QVERIFY(readFile(folder + "/back/big/data.bin") == data);
    // The whole list of names is compared, so that a joined archive left in the destination would
    // show up.
    QCOMPARE(contents(folder + "/back").keys(), (QStringList{"big", "big/data.bin"}));
}

void EndToEndArchivesTest::pathsModes_data()
{
    QTest::addColumn<QString>("mode");
    // Where the source lies: "temporary" for the test's folder, "shm" for /dev/shm, a volume of its own here.
    QTest::addColumn<QString>("place");
    QTest::newRow("relative") << "relative"
                              << "temporary";
    QTest::newRow("full") << "full"
                          << "temporary";
    QTest::newRow("full on another volume") << "full"
                                            << "shm";
    QTest::newRow("absolute") << "absolute"
                              << "temporary";
}

// Compares the names stored in the archive with names worked out here from the source's paths,
// then extracts and checks that the tree lands below the destination and nowhere beside it, even
// when the stored names are absolute.
void EndToEndArchivesTest::pathsModes()
{
    QFETCH(QString, mode);
    QFETCH(QString, place);
    // Deletes the folder in /dev/shm on each way out, including the early returns of failed checks
    // and of QSKIP.
    QScopedPointer<QTemporaryDir> shm;
    QString folder;
    if (place == QLatin1String("shm")) {
        shm.reset(new QTemporaryDir(QStringLiteral("/dev/shm/tomlivar-paths-XXXXXX")));
        // The row means something only if /dev/shm is writable and lies on another volume than the
        // test's folder; the two mount points tell.
        if (!shm->isValid() ||
            QStorageInfo(shm->path()).rootPath() == QStorageInfo(temporary.path()).rootPath())
            QSKIP("no second volume to write on");
        folder = shm->path();
    } else {
        folder = freshFolder(QStringLiteral("paths"));
    }
    // Links in the path are resolved first, because the names expected below are made from this
    // path and have to match it character by character.
    folder = QFileInfo(folder).canonicalFilePath();
    const QString source = copyCorpus(folder);
    Run run = runTask(folder, "<Main><operation>Compress</operation><format>7z</format><pathsMode>" +
                                  mode.toUtf8() +
                                  "</pathsMode><target>m.7z</target><files><file>docs</file></files></Main>");
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);

    // The names each mode defines, from the absolute path of every source entry.
    QString root = QStorageInfo(source).rootPath();
    if (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    // The top folder is listed along with all that lies in it, because the archive has an entry
    // for it too.
    QStringList absolute{source};
    for (const QString &name : contents(source).keys())
        absolute << source + QLatin1Char('/') + name;
    QStringList expected;
    // For "/dev/shm/t/docs" on the volume "/dev/shm", relative gives "docs", and full cuts the
    // mount point and the slash after it, 9 characters, which leaves "t/docs". On the root volume
    // there is nothing to cut, and full gives the same name as absolute.
    for (const QString &path : qAsConst(absolute)) {
        if (mode == QLatin1String("relative"))
            expected << QDir(folder).relativeFilePath(path);
        else if (mode == QLatin1String("full"))
            expected << (root.isEmpty() ? path : path.mid(root.size() + 1));
        else
            expected << path;
    }
    // The comparison with storedNames depends on the order as well as on the names.
    expected.sort();
    QCOMPARE(storedNames(folder + "/m.7z"), expected);

    // The source moves away, so that a write beside the destination would show as a new entry.
    QVERIFY(QDir().rename(source, folder + "/original"));
    // Taken after the rename and the first run, so the archive, the moved source and task.xml
    // already count as present.
    const auto before = contents(folder);
    run = runTask(folder, "<Main><target>back</target><files><file>m.7z</file></files></Main>");
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    const auto after = contents(folder);
    for (auto it = after.begin(); it != after.end(); ++it)
        QVERIFY2(before.contains(it.key()) || it.key().startsWith(QLatin1String("back/")) ||
                     it.key() == QLatin1String("back"),
                 qPrintable(it.key()));
    // The top folder's name is the beginning of all the others and therefore sorts first. Without
    // its leading slashes it tells where the tree must lie below the destination: "/tmp/x/docs" is
    // looked for in "back/tmp/x/docs".
    QString stored = expected.first();
    while (stored.startsWith(QLatin1Char('/')))
        stored.remove(0, 1);
    QVERIFY2(contents(folder + "/back/" + stored) == contents(folder + "/original"), qPrintable(stored));
}

// The destination work/out lies two levels below the folder under watch, so names that climb one
// level out of it would still land where contents(folder) sees them.
void EndToEndArchivesTest::climbingNames()
{
    const QString folder = freshFolder(QStringLiteral("climbing"));
    const QString work = folder + QStringLiteral("/work");
    QVERIFY(QDir().mkpath(work));
    // After "-c" and the script, Python counts the remaining arguments from argv 1: "c.zip" is
    // made in the work folder, and the test's folder becomes the absolute place named by the last
    // entry.
    QCOMPARE(
        runTool(QStringLiteral("python3"),
                {QStringLiteral("-c"), QString::fromLatin1(climbingScript), QStringLiteral("c.zip"), folder},
                work),
        0);
    const auto before = contents(folder);
    const Run run = runTask(work, "<Main><target>out</target><files><file>c.zip</file></files></Main>");
    QVERIFY2(run.finished, "time-out");
    // The names that climb out are refused, which fails the job; the others are written inside.
    QCOMPARE(run.exitCode, 1);
    const auto after = contents(folder);
    // Out of work/out, "../escape.txt" would become work/escape.txt, and this loop would report
    // it. The task file is exempt because runTask wrote it after the first listing.
    for (auto it = after.begin(); it != after.end(); ++it)
        QVERIFY2(before.contains(it.key()) || it.key() == QLatin1String("work/task.xml") ||
                     it.key().startsWith(QLatin1String("work/out")),
                 qPrintable(it.key()));
    QCOMPARE(readFile(work + "/out/inside.txt"), QByteArray("inside"));
    // The absolute name isn't refused but placed under the destination with its whole path, so the
    // folder's own path appears once more below "out".
    QCOMPARE(readFile(work + "/out" + folder + "/absolute.txt"), QByteArray("absolute"));
    QVERIFY(!QFile::exists(folder + "/escape.txt"));
    QVERIFY(!QFile::exists(folder + "/escape2.txt"));
}

void EndToEndArchivesTest::otherTools_data()
{
    // The command that makes the archive, run in a folder that holds the corpus as "docs" and one.txt;
    // the file to extract; the task's password; what the extraction must give: "docs", "one.txt", or
    // "7z x" for what the `7z` command extracts from it.
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");

    // Builds the command as a list: the row with encrypted headers, for example, becomes 7z a -bd
    // -mhe=on -pHe4ders a.7z docs.
    const auto sevenZip = [](const QStringList &switches, const QString &archive) {
        return QStringList{"7z", "a", "-bd"} + switches + QStringList{archive, "docs"};
    };
    QTest::newRow("7z LZMA2") << sevenZip({"-m0=LZMA2"}, "a.7z") << "a.7z"
                              << ""
                              << "docs";
    QTest::newRow("7z PPMd") << sevenZip({"-m0=PPMd"}, "a.7z") << "a.7z"
                             << ""
                             << "docs";
    QTest::newRow("7z BZip2") << sevenZip({"-m0=BZip2"}, "a.7z") << "a.7z"
                              << ""
                              << "docs";
    QTest::newRow("7z store") << sevenZip({"-m0=Copy"}, "a.7z") << "a.7z"
                              << ""
                              << "docs";
    // With -mhe=on the list of names is encrypted too, so the password is needed before the first
    // entry is even known.
    QTest::newRow("7z encrypted headers") << sevenZip({"-mhe=on", "-pHe4ders"}, "a.7z") << "a.7z"
                                          << "He4ders"
                                          << "docs";
    QTest::newRow("zip Deflate") << sevenZip({"-tzip", "-mm=Deflate"}, "a.zip") << "a.zip"
                                 << ""
                                 << "docs";
    QTest::newRow("zip Deflate64") << sevenZip({"-tzip", "-mm=Deflate64"}, "a.zip") << "a.zip"
                                   << ""
                                   << "docs";
    QTest::newRow("zip AES-256") << sevenZip({"-tzip", "-mem=AES256", "-pAes-pw"}, "a.zip") << "a.zip"
                                 << "Aes-pw"
                                 << "docs";
    QTest::newRow("zip ZipCrypto") << sevenZip({"-tzip", "-mem=ZipCrypto", "-pZc-pw"}, "a.zip") << "a.zip"
                                   << "Zc-pw"
                                   << "docs";
    // random.bin alone has 245,760 bytes against 102,400 per volume, so the archive really is
    // split; the task names only its first volume.
    QTest::newRow("7z volumes of 100k") << sevenZip({"-v100k"}, "v.7z") << "v.7z.001"
                                        << ""
                                        << "docs";
    QTest::newRow("tar czf") << QStringList{"tar", "czf", "a.tar.gz", "docs"} << "a.tar.gz"
                             << ""
                             << "docs";
    QTest::newRow("tar cjf") << QStringList{"tar", "cjf", "a.tar.bz2", "docs"} << "a.tar.bz2"
                             << ""
                             << "docs";
    QTest::newRow("tar cJf") << QStringList{"tar", "cJf", "a.tar.xz", "docs"} << "a.tar.xz"
                             << ""
                             << "docs";
    // The name of the constant travels as argv 2, and the script looks it up in the zipfile
    // module.
    for (const char *compression : {"ZIP_STORED", "ZIP_DEFLATED", "ZIP_BZIP2", "ZIP_LZMA"}) {
        QTest::newRow(qPrintable(QStringLiteral("zipfile %1").arg(QLatin1String(compression))))
            << QStringList{"python3", "-c", QString::fromLatin1(zipfileScript), "a.zip", compression}
            << "a.zip"
            << ""
            << "docs";
    }
    // The -k switch keeps one.txt, which the test later compares with the extracted file. The
    // other two single-file packers need it for the same reason.
    QTest::newRow("gzip") << QStringList{"gzip", "-k", "one.txt"} << "one.txt.gz"
                          << ""
                          << "one.txt";
    QTest::newRow("bzip2") << QStringList{"bzip2", "-k", "one.txt"} << "one.txt.bz2"
                           << ""
                           << "one.txt";
    QTest::newRow("xz") << QStringList{"xz", "-k", "one.txt"} << "one.txt.xz"
                        << ""
                        << "one.txt";
    // Here the command only fetches a ready archive. Its sources aren't in the test's folder, so
    // what 7z extracts from it is taken as the truth.
    QTest::newRow("rar5 stored") << QStringList{"cp", TOMLIVAR_FIXTURES_DIR "/rar/rar5-stored.rar", "."}
                                 << "rar5-stored.rar"
                                 << ""
                                 << "7z x";
}

// Makes an archive with the row's command, extracts it with the program and compares the result
// with the original files, or with the extraction by 7z if there are no originals.
void EndToEndArchivesTest::otherTools()
{
    QFETCH(QStringList, command);
    QFETCH(QString, archive);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    const QString folder = freshFolder(QStringLiteral("tools"));
    copyCorpus(folder);
    QVERIFY(writeFile(folder + "/one.txt", QByteArray("a single file, packed alone\n").repeated(40)));
    QCOMPARE(runTool(command.first(), command.mid(1), folder), 0);
    QVERIFY2(QFileInfo(folder + QLatin1Char('/') + archive).isFile(), qPrintable(archive));

    // For an archive without a password the element is left out altogether instead of being
    // written empty.
    const QByteArray passwordElement =
        password.isEmpty() ? QByteArray() : "<password>" + password.toUtf8() + "</password>";
    const Run run = runTask(folder, "<Main><target>out</target>" + passwordElement + "<files><file>" +
                                        archive.toUtf8() + "</file></files></Main>");
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    const auto actual = contents(folder + "/out");
    if (expected == QLatin1String("7z x")) {
        const QString reference = folder + "/reference";
        // 7z wants the folder directly after -o, with no blank between them.
        QCOMPARE(runTool(QStringLiteral("7z"),
                         {QStringLiteral("x"), QStringLiteral("-bd"), QStringLiteral("-o") + reference,
                          folder + QLatin1Char('/') + archive}),
                 0);
        // Two empty results would be equal as well, so the reference must hold something before it
        // can prove anything.
        QVERIFY(!contents(reference).isEmpty());
        QCOMPARE(actual.keys(), contents(reference).keys());
        QVERIFY(actual == contents(reference));
    } else if (expected == QLatin1String("docs")) {
        const auto source = contents(folder + "/docs");
        // The names are compared first because QCOMPARE can report where two lists differ; the
        // bytes follow.
        QCOMPARE(contents(folder + "/out/docs").keys(), source.keys());
        QVERIFY(contents(folder + "/out/docs") == source);
        // "docs" has to be the only thing in the destination: for the tar rows this shows that no
        // inner tar was left behind.
        QCOMPARE(QDir(folder + "/out").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"docs"});
    } else {
        // A packed single file must give exactly one file, under the name without the packer's
        // extension.
        QCOMPARE(actual.keys(), QStringList{expected});
        QVERIFY(actual.value(expected) == readFile(folder + QLatin1Char('/') + expected));
    }
}

void EndToEndArchivesTest::failedTask_data()
{
    // The task; the archive made beside it before the run (see the test); how the program is started:
    // "" as built, "file-size" under a file-size limit below one entry's size with SIGXFSZ ignored,
    // "no-codec" as a copy in a folder without the codec library; and the folder whose files an
    // extraction may leave under "out" (whole and equal), empty for none.
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("launch");
    QTest::addColumn<QString>("reference");

    const QByteArray extractDamaged =
        "<Main><target>out</target><files><file>damaged.7z</file></files></Main>";
    QTest::newRow("damaged stored 7z (CRC error)") << extractDamaged << "damaged stored 7z"
                                                   << ""
                                                   << "src";
    QTest::newRow("damaged compressed 7z (CRC error)") << extractDamaged << "damaged compressed 7z"
                                                       << ""
                                                       << "src";
    QTest::newRow("rar5 with a compression method")
        << QByteArray("<Main><target>out</target><files><file>rar5-compressed.rar</file></files></Main>")
        << "rar5-compressed.rar"
        << ""
        << "";
    // The name of the target is already taken by a whole archive. The task must fail, and the
    // archive has to stay as it is.
    QTest::newRow("volume task onto an existing archive")
        << QByteArray("<Main><operation>Compress</operation><format>7z</format><volume>1</volume>"
                      "<target>old.7z</target><files><file>src</file></files></Main>")
        << "old.7z"
        << ""
        << "";
    QTest::newRow("writes fail (file-size limit)")
        << QByteArray("<Main><target>out</target><files><file>big.7z</file></files></Main>") << "big.7z"
        << "file-size"
        << "src";
    QTest::newRow("writes fail in a tar.gz (file-size limit)")
        << QByteArray("<Main><target>out</target><files><file>big.tar.gz</file></files></Main>")
        << "big.tar.gz"
        << "file-size"
        << "src";
    // The 200,000 random bytes of the source can't be packed below the limit of 100 KiB, so the
    // write is certain to fail in the middle of the archive.
    QTest::newRow("7z compress whose writes fail (file-size limit)")
        << QByteArray("<Main><operation>Compress</operation><format>7z</format><target>t.7z</target>"
                      "<files><file>src</file></files></Main>")
        << ""
        << "file-size"
        << "";
    QTest::newRow("qz compress whose writes fail (file-size limit)")
        << QByteArray("<Main><operation>Compress</operation><format>qz</format><target>t.qz</target>"
                      "<files><file>src</file></files></Main>")
        << ""
        << "file-size"
        << "";
    // The codec library is needed for 7z in both directions, for packing here and for extracting
    // in the next row; qzWithoutCodecLibrary shows that qz does without it.
    QTest::newRow("7z compress without the codec library")
        << QByteArray("<Main><operation>Compress</operation><format>7z</format><target>t.7z</target>"
                      "<files><file>src</file></files></Main>")
        << ""
        << "no-codec"
        << "";
    QTest::newRow("7z extract without the codec library")
        << QByteArray("<Main><target>out</target><files><file>old.7z</file></files></Main>") << "old.7z"
        << "no-codec"
        << "";
}

// Prepares the row's archive, records the folder, lets the program fail and then checks two
// things: what was there is unchanged, and anything new is a whole file of the source below "out".
void EndToEndArchivesTest::failedTask()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, fixture);
    QFETCH(QString, launch);
    QFETCH(QString, reference);
    const QString folder = freshFolder(QStringLiteral("failed"));
    QVERIFY(writeFile(folder + "/src/d/random.bin", randomBytes(200 * 1000, 5)));
    QVERIFY(writeFile(folder + "/src/d/text.txt", QByteArray("text after the random bytes\n").repeated(300)));
    // Runs inside src, so the archive stores names such as "d/text.txt". These are the keys that
    // contents() of src gives, which the comparison at the end relies on.
    const auto sevenZip = [&](const QStringList &switches, const QString &archive) {
        return runTool(QStringLiteral("7z"), QStringList{"a", "-bd"} + switches + QStringList{archive, "d"},
                       folder + "/src");
    };
    if (fixture.startsWith(QLatin1String("damaged"))) {
        // The row's name picks the method. With Copy the flipped bytes are those of the file
        // itself, with LZMA2 they lie in the compressed stream.
        QCOMPARE(
            sevenZip({fixture.contains(QLatin1String("stored")) ? "-m0=Copy" : "-m0=LZMA2"}, "../damaged.7z"),
            0);
        QFile file(folder + "/damaged.7z");
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // The packed data begins after the 32-byte signature header: these bytes are those of the first
        // file, random.bin, and the header at the end stays whole.
        for (int i = 1000; i < 1016; ++i)
            bytes[i] = char(~bytes[i]);
        // Reading has moved the position to the end, and writing from there would append a second
        // copy. From the start, the same number of bytes replaces the old ones exactly.
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
        file.close();
        // Exit code 2 is a fatal error for 7z. It confirms that the damage is real before the
        // program is judged by it.
        QCOMPARE(runTool(QStringLiteral("7z"),
                         {QStringLiteral("t"), QStringLiteral("-bd"), folder + "/damaged.7z"}),
                 2);
    } else if (fixture.endsWith(QLatin1String(".rar"))) {
        QVERIFY(QFile::copy(QStringLiteral(TOMLIVAR_FIXTURES_DIR "/rar/") + fixture, folder + '/' + fixture));
    } else if (fixture.endsWith(QLatin1String(".tar.gz"))) {
        QCOMPARE(runTool(QStringLiteral("tar"), {QStringLiteral("czf"), "../" + fixture, QStringLiteral("d")},
                         folder + "/src"),
                 0);
    } else if (!fixture.isEmpty()) {
        // The remaining names, old.7z and big.7z, get an intact archive of the source; what makes
        // the run fail is then the task or the way the program is started.
        QCOMPARE(sevenZip({}, "../" + fixture), 0);
    }
    // Written before the folder is recorded, so that the task file counts as present. For this
    // reason the test starts the program itself and doesn't use runTask.
    QVERIFY(writeFile(folder + "/task.xml", xml));

    Launch how;
    // Bash takes the program's path as $0 and its arguments as $@. The limit and the ignored
    // signal both survive exec, and since exec replaces the shell, the exit code is the program's
    // own.
    if (launch == QLatin1String("file-size")) {
        // 100 KiB, below the 200 kB of random.bin; the signal ignored, every write past it fails instead.
        how.wrapper = QStringList{"bash", "-c", "ulimit -f 100; trap '' XFSZ; exec \"$0\" \"$@\""};
    } else if (launch == QLatin1String("no-codec")) {
        how.program = programWithoutCodec();
        QVERIFY(!how.program.isEmpty());
        // The copy is shared between tests, so its folder is checked again: nothing may have come
        // to lie beside the program.
        QCOMPARE(QDir(QFileInfo(how.program).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"Tomlivar"});
    }
    const auto before = contents(folder);
    const Run run = programrun::runProgram({QStringLiteral("-c=xml"), folder + "/task.xml"}, folder,
                                           freshFolder(QStringLiteral("home")), how);
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 1);

    // What was there stays byte for byte; nothing new but the destination, which holds only whole files
    // of the archive's source.
    const auto after = contents(folder);
    // Without a reference the map is empty, and no file with any data in it may be left in "out".
    const auto allowed =
        reference.isEmpty() ? QMap<QString, QByteArray>() : contents(folder + '/' + reference);
    for (auto it = before.begin(); it != before.end(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (before.contains(it.key()))
            continue;
        QVERIFY2(it.key() == QLatin1String("out") || it.key().startsWith(QLatin1String("out/")),
                 qPrintable(it.key()));
        // contents() marks a folder with this value instead of bytes; empty folders may remain
        // after a failure.
        if (it.value() == "<folder>")
            continue;
        // Cutting the four characters of "out/" turns "out/d/text.txt" into "d/text.txt", the key
        // of the same file in the source. A file cut short differs in its bytes, and one of
        // foreign origin has no counterpart.
        QVERIFY2(allowed.value(it.key().mid(4)) == it.value(),
                 qPrintable(it.key() + " is partial or foreign"));
    }
}

// The counterpart to the rows of failedTask that lack the codec library: the same lonely program
// has to pack and unpack qz, and the whole corpus must come back.
void EndToEndArchivesTest::qzWithoutCodecLibrary()
{
    const QString folder = freshFolder(QStringLiteral("lonely-qz"));
    copyCorpus(folder);
    Launch how;
    how.program = programWithoutCodec();
    QVERIFY(!how.program.isEmpty());
    Run run = runTask(folder,
                      "<Main><operation>Compress</operation><format>qz</format><target>x.qz</target>"
                      "<files><file>docs</file></files></Main>",
                      how);
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    run = runTask(folder, "<Main><target>back</target><files><file>x.qz</file></files></Main>", how);
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    QVERIFY(contents(folder + "/back/docs") == contents(corpus));
}

void EndToEndArchivesTest::extractToNumberedFolder()
{
    const QString folder = freshFolder(QStringLiteral("numbered"));
    copyCorpus(folder);
    QCOMPARE(runTool(QStringLiteral("tar"),
                     {QStringLiteral("czf"), QStringLiteral("data.tar.gz"), QStringLiteral("docs")}, folder),
             0);
    // The folder that would be named after the archive already exists and holds a file, so the
    // extraction has to choose between it and a new name.
    QVERIFY(writeFile(folder + "/data/mine.txt", "already here\n"));

    // The setting goes where the program reads it: the registry stand-in below the run's XDG_CONFIG_HOME.
    const QString home = freshFolder(QStringLiteral("home"));
    // Whether the variable was set is noted apart from its value, since an unset and an empty
    // variable both read as an empty array.
    const bool configSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    // The test's own process is pointed at the home that the program gets below, so
    // writeBoolSetting stores the value where that run will look for it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/config"));
    writeBoolSetting(QStringLiteral("AppendNumberToDirectory"), true);
    // Read back while the variable still points there. The check itself waits until the
    // environment is restored, because a failing QVERIFY would leave the function with the wrong
    // folder set.
    const bool written = readBoolSetting(QStringLiteral("AppendNumberToDirectory"));
    if (configSet)
        qputenv("XDG_CONFIG_HOME", savedConfig);
    else
        qunsetenv("XDG_CONFIG_HOME");
    QVERIFY(written);

    const Run run =
        programrun::runProgram({QStringLiteral("-c=ed"), QStringLiteral("data.tar.gz")}, folder, home);
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    // "data" is taken, so data.tar.gz goes to "data_1"; neither the extension nor the inner tar's
    // name becomes part of it.
    QVERIFY(contents(folder + "/data_1/docs") == contents(corpus));
    QCOMPARE(QDir(folder + "/data_1").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"docs"});
    QCOMPARE(contents(folder + "/data").keys(), QStringList{"mine.txt"});
}

// A compressed tar cut into volumes needs three steps, joining, decompressing and unpacking. None
// of them may leave a file of its own in the folder where the result goes.
void EndToEndArchivesTest::compoundVolumesHere()
{
    const QString folder = freshFolder(QStringLiteral("compound"));
    copyCorpus(folder);
    QCOMPARE(runTool(QStringLiteral("tar"),
                     {QStringLiteral("czf"), QStringLiteral("x.tar.gz"), QStringLiteral("docs")}, folder),
             0);
    const qint64 size = QFileInfo(folder + "/x.tar.gz").size();
    // Adding one byte to the rounded-down third always gives three pieces: a size of 100 gives 34,
    // 34 and 32, where 33 would leave a fourth piece of one byte. The suffix has three digits and
    // starts at 001.
    QCOMPARE(runTool(QStringLiteral("split"),
                     {QStringLiteral("-b"), QString::number(size / 3 + 1), QStringLiteral("-d"),
                      QStringLiteral("-a"), QStringLiteral("3"), QStringLiteral("--numeric-suffixes=1"),
                      QStringLiteral("x.tar.gz"), QStringLiteral("x.tar.gz.")},
                     folder),
             0);
    // With the whole archive deleted and the source renamed, the tree can come only from the
    // volumes, and "docs" is free for the extraction.
    QVERIFY(QFile::remove(folder + "/x.tar.gz"));
    QVERIFY(QDir().rename(folder + "/docs", folder + "/original"));
    QCOMPARE(QDir(folder).entryList({QStringLiteral("x.tar.gz.*")}, QDir::Files, QDir::Name),
             (QStringList{"x.tar.gz.001", "x.tar.gz.002", "x.tar.gz.003"}));

    const Run run = programrun::runProgram({QStringLiteral("-c=eh"), QStringLiteral("x.tar.gz.001")}, folder,
                                           freshFolder(QStringLiteral("home")));
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    QVERIFY(contents(folder + "/docs") == contents(folder + "/original"));
    // Nothing but the tree: no inner tar left beside the volumes.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"docs", "original", "x.tar.gz.001", "x.tar.gz.002", "x.tar.gz.003"}));
}

// Extracting beside the archive makes its first entry collide with the archive that is being read.
// Overwriting it would destroy the source of the extraction.
void EndToEndArchivesTest::entryNamedLikeItsArchive()
{
    const QString folder = freshFolder(QStringLiteral("own-name"));
    QVERIFY(writeFile(folder + "/stage/a.zip", "an entry named like its archive\n"));
    QVERIFY(writeFile(folder + "/stage/b.txt", "beside it\n"));
    // Run from the stage folder, so that the entries are stored without a path and one is called
    // a.zip, exactly like the archive.
    QCOMPARE(runTool(QStringLiteral("7z"),
                     {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("../a.zip"),
                      QStringLiteral("a.zip"), QStringLiteral("b.txt")},
                     folder + "/stage"),
             0);
    const QByteArray archive = readFile(folder + "/a.zip");
    const Run run = programrun::runProgram({QStringLiteral("-c=eh"), QStringLiteral("a.zip")}, folder,
                                           freshFolder(QStringLiteral("home")));
    // The run has to end by itself: a dialog asking what to do would get no answer, and the time
    // limit would expire.
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    // The archive stays as it was; its namesake takes a free name without a question.
    QVERIFY(readFile(folder + "/a.zip") == archive);
    QCOMPARE(readFile(folder + "/a_1.zip"), readFile(folder + "/stage/a.zip"));
    QCOMPARE(readFile(folder + "/b.txt"), readFile(folder + "/stage/b.txt"));
}

// The task file, the archive, the source folder and the destination all have Cyrillic names, so
// the names pass through the command line, the XML and the archive.
void EndToEndArchivesTest::cyrillicTaskFile()
{
    const QString folder = freshFolder(QStringLiteral("cyrillic"));
    copyCorpus(folder);
    QVERIFY(QDir().rename(folder + "/docs", folder + QString::fromUtf8("/Документы")));
    Run run =
        runTask(folder,
                QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Main><operation>Compress</operation>"
                           "<format>7z</format><target>Архив.7z</target>"
                           "<files><file>Документы</file></files></Main>"),
                {}, QString::fromUtf8("задание.xml"));
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(runTool(QStringLiteral("7z"),
                     {QStringLiteral("t"), QStringLiteral("-bd"), folder + QString::fromUtf8("/Архив.7z")}),
             0);
    // Unlike the first task, this one has no XML declaration; its bytes must be read as UTF-8,
    // which is XML's default.
    run =
        runTask(folder, QByteArray("<Main><target>Назад</target><files><file>Архив.7z</file></files></Main>"),
                {}, QString::fromUtf8("распаковка.xml"));
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    QVERIFY(contents(folder + QString::fromUtf8("/Назад/Документы")) == contents(corpus));
}

void EndToEndArchivesTest::astralNames_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("password");
    // Whether the 7z command lists the names.
    QTest::addColumn<bool>("sevenZipLists");
    // A second command that prints the stored names one per line, for a check independent of 7z;
    // if the list is empty, the check is skipped.
    QTest::addColumn<QStringList>("lister");
    QTest::newRow("7z") << "7z"
                        << "7z" << QString() << true << QStringList();
    // The password has a character beyond U+FFFF as well, so the program and 7z must turn it into
    // the same key.
    QTest::newRow("7z with a password") << "7z"
                                        << "7z" << QString::fromUtf8("p😀w") << true << QStringList();
    QTest::newRow("zip") << "zip"
                         << "zip" << QString() << true << QStringList{"unzip", "-Z1"};
    QTest::newRow("tar") << "tar"
                         << "tar" << QString() << true << QStringList{"bsdtar", "tf"};
    QTest::newRow("qz") << "qz"
                        << "qz" << QString() << false << QStringList();
}

// Names beyond U+FFFF, in the sources and in the archive's own name, through the real program.
void EndToEndArchivesTest::astralNames()
{
    QFETCH(QString, format);
    QFETCH(QString, extension);
    QFETCH(QString, password);
    QFETCH(bool, sevenZipLists);
    QFETCH(QStringList, lister);
    const QString folder = freshFolder(QStringLiteral("astral"));
    // QString stores such a character as two UTF-16 units. Code that treats the units one by one
    // would break the name.
    const QString smiley = QString::fromUtf8("a😀b.txt");
    const QString fraktur = QString::fromUtf8("𝔘");
    QVERIFY(writeFile(folder + "/src/" + smiley, "smiley\n"));
    QVERIFY(writeFile(folder + "/src/" + fraktur + "/" + smiley, "inside\n"));
    // Folders are entries of their own and are written here without a closing slash, in the form
    // that the lists below are brought to.
    QStringList expected{"src", "src/" + fraktur, "src/" + fraktur + "/" + smiley, "src/" + smiley};
    expected.sort();
    const QString target = fraktur + QStringLiteral(" archive.") + extension;
    const QByteArray passwordElement =
        password.isEmpty() ? QByteArray() : "<password>" + password.toUtf8() + "</password>";

    Run run = runTask(folder, "<Main><operation>Compress</operation><format>" + format.toUtf8() +
                                  "</format>" + passwordElement + "<target>" + target.toUtf8() +
                                  "</target><files><file>src</file></files></Main>");
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    const QString archive = folder + QLatin1Char('/') + target;
    if (sevenZipLists)
        QCOMPARE(storedNames(archive), expected);
    if (!password.isEmpty())
        QCOMPARE(
            runTool(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-p") + password, archive}),
            0);
    if (!lister.isEmpty()) {
        QStringList names = toolOutput(lister.first(), lister.mid(1) + QStringList{archive})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // These tools may print a folder with a slash at its end; it is removed so that the name
        // equals the expected one.
        for (QString &name : names) {
            if (name.endsWith(QLatin1Char('/')))
                name.chop(1);
        }
        names.sort();
        QCOMPARE(names, expected);
    }

    run = runTask(folder, "<Main><target>back</target>" + passwordElement + "<files><file>" +
                              target.toUtf8() + "</file></files></Main>");
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    QVERIFY(contents(folder + "/back/src") == contents(folder + "/src"));
    // The emoji file, the folder and the file in it. The number also rules out that two empty
    // trees were found equal.
    QCOMPARE(contents(folder + "/back/src").size(), 3);
}

// A real update killed at random points of its run, again and again: each time the archive's name
// holds the whole old archive or the whole new one, byte for byte.
void EndToEndArchivesTest::killedUpdateKeepsAWholeArchive()
{
    const QString folder = freshFolder(QStringLiteral("killed"));
    // The sizes, 2 MiB in the old archive and 6 MiB to add, give the update enough to write for a
    // kill to fall into its middle.
    QVERIFY(writeFile(folder + "/src/old.bin", randomBytes(2 * 1024 * 1024, 31)));
    QVERIFY(writeFile(folder + "/src/added.bin", randomBytes(6 * 1024 * 1024, 32)));
    QCOMPARE(runTool(QStringLiteral("7z"),
                     {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("../old.7z"),
                      QStringLiteral("old.bin")},
                     folder + "/src"),
             0);
    const QByteArray oldArchive = readFile(folder + "/old.7z");
    const QByteArray task = "<Main><operation>Compress</operation><format>7z</format><target>a.7z</target>"
                            "<files><file>src/added.bin</file></files></Main>";
    QVERIFY(writeFile(folder + "/task.xml", task));
    const QString home = freshFolder(QStringLiteral("home"));
    // Returns to the state before an update. The pattern also catches leftovers of a killed run
    // whose names begin with "a" and end in ".7z"; old.7z doesn't match it and stays.
    const auto resetArchive = [&] {
        for (const QString &name : QDir(folder).entryList({QStringLiteral("a*.7z")}, QDir::Files))
            QFile::remove(folder + QLatin1Char('/') + name);
        return writeFile(folder + "/a.7z", oldArchive);
    };

    // The whole run once: the new archive, and how long a run takes.
    QVERIFY(resetArchive());
    QElapsedTimer clock;
    clock.start();
    // This complete run supplies both measures for the loop: the bytes of the new archive and the
    // time a run takes. Comparing bytes later works only because repeating the same update gives
    // the same archive.
    const Run whole = programrun::runProgram({QStringLiteral("-c=xml"), folder + "/task.xml"}, folder, home);
    const qint64 runMs = clock.elapsed();
    QVERIFY2(whole.finished, "time-out");
    QCOMPARE(whole.exitCode, 0);
    const QByteArray newArchive = readFile(folder + "/a.7z");
    // If the two were equal, the check in the loop couldn't tell an update from none.
    QVERIFY(newArchive != oldArchive);
    // A completed update leaves no second archive beside the first.
    QCOMPARE(QDir(folder).entryList({QStringLiteral("a*.7z")}, QDir::Files), QStringList{"a.7z"});

    QRandomGenerator random(16);
    for (int round = 0; round < 8; ++round) {
        QVERIFY(resetArchive());
        // Picks a delay from 0 up to and including runMs: a run of 400 ms is killed after 0 to 400
        // ms. The added one makes the full duration possible and keeps the bound above zero.
        const int killAfterMs = int(random.bounded(quint32(runMs + 1)));
        // Started directly and not through runProgram, because the test has to hold the process
        // while it runs. The environment and the folder are the same as in the measured run.
        QProcess program;
        program.setProcessEnvironment(programrun::privateEnvironment(home));
        program.setWorkingDirectory(folder);
        program.start(QStringLiteral(TOMLIVAR_BIN_DIR "/Tomlivar"),
                      {QStringLiteral("-c=xml"), folder + "/task.xml"});
        QVERIFY(program.waitForStarted());
        QThread::msleep(ulong(killAfterMs));
        ::kill(pid_t(program.processId()), SIGKILL);
        // SIGKILL can't be caught, so the program gets no chance to tidy up. Waiting for its end
        // makes sure that nothing writes any more when the archive is read.
        QVERIFY(program.waitForFinished(30000));
        const QByteArray now = readFile(folder + "/a.7z");
        // A missing, cut or mixed archive equals neither of the two. The message gives the delay
        // and the size, since the moment of the kill varies with the measured duration.
        QVERIFY2(now == oldArchive || now == newArchive,
                 qPrintable(QStringLiteral("killed after %1 ms of %2: %3 bytes")
                                .arg(killAfterMs)
                                .arg(runMs)
                                .arg(now.size())));
    }
}

QTEST_MAIN(EndToEndArchivesTest)
#include "tst_endtoendarchives.moc"
