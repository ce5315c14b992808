/*
 * Drives the built program as a separate process with XML tasks and judges it from outside: by
 * exit code, standard error, log and what lies on disk afterwards. The usual path is that
 * freshFolder gives a numbered directory, the test writes its sources there, compressTask or
 * extractTask builds the XML, and runTask starts the program with a home folder of its own.
 * Archives needed beforehand come from 7z, zip or python3, or from the program itself for "qz".
 * Functions ending in _data supply the rows for the test of the same name. The tests share the
 * temporary directory and the folder counter but no files, so they do not build on one another's
 * results.
 */
#include "filetree.h"
#include "programrun.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <unistd.h>

// The real program run as a script runs it: XML tasks under offscreen, private folders and a time
// limit. No question may wait for an answer that nobody gives, no failure may pass for success, a
// failed job leaves nothing half-made, and every failure is named on standard error.
using filetree::contents;
using filetree::setImmutable;
using programrun::Launch;
using programrun::readFile;
using programrun::Run;
using programrun::runTool;
using programrun::storedNames;
using programrun::writeFile;

namespace {

// Zips whose entries cannot be written as they stand; argv 1 is the archive, argv 2 the kind.
const char oddZipScript[] = R"(import sys, zipfile
kind = sys.argv[2]
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    if kind == 'file then folder':
        z.writestr('a', 'a file named a\n')
        z.writestr('a/b', 'a file below it\n')
    elif kind == 'long component':
        z.writestr('x' * 300 + '.txt', 'a name over 255 bytes\n')
    elif kind == 'long path':
        z.writestr('/'.join(['d' * 200] * 22) + '/f.txt', 'a path over 4096 bytes\n')
)";

// Names go into the XML unescaped, so format, target and files must hold no markup characters such
// as an ampersand. The extra bytes are spliced in as they are, between the target and the file
// list, and must be complete elements.
QByteArray compressTask(const QString &format, const QString &target, const QStringList &files,
                        const QByteArray &extra = QByteArray())
{
    QByteArray xml = "<Main><operation>Compress</operation><format>" + format.toUtf8() + "</format><target>" +
                     target.toUtf8() + "</target>" + extra + "<files>";
    for (const QString &file : files)
        xml += "<file>" + file.toUtf8() + "</file>";
    return xml + "</files></Main>";
}

// The task names no operation; the tests count on the program extracting in that case. The
// password is taken as bytes and goes into the XML unchanged, so a non-ASCII one must already be
// in UTF-8.
QByteArray extractTask(const QString &archive, const QString &target, const QByteArray &password = {})
{
    // Without a password the element is left out altogether instead of being written empty; the
    // "missing password" rows depend on this.
    const QByteArray passwordElement =
        password.isEmpty() ? QByteArray() : "<password>" + password + "</password>";
    return "<Main><target>" + target.toUtf8() + "</target>" + passwordElement + "<files><file>" +
           archive.toUtf8() + "</file></files></Main>";
}

// The entry count of a "qz" archive, from its end record: the last 26 bytes, the total at offset 10.
int qzEntryCount(const QString &archive)
{
    const QByteArray bytes = readFile(archive);
    // Anything shorter than the end record gives -1, which no real count can equal, and the read
    // below never starts before the buffer.
    if (bytes.size() < 26)
        return -1;
    // In an archive of 100 bytes the end record starts at 74, so the count is read from bytes 84
    // and 85, low byte first. The read goes through a byte pointer because that offset need not be
    // aligned.
    return qFromLittleEndian<quint16>(bytes.constData() + bytes.size() - 26 + 10);
}

// Every line the program wrote on standard error is one of its own failure lines, and there is one.
bool onlyFailureLines(const QString &errors)
{
    // The newline that ends the last message would otherwise leave an empty part, which would fail
    // the prefix check.
    const QStringList lines = errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Silence is a failure too: a run that went wrong without a word must not pass.
    if (lines.isEmpty())
        return false;
    for (const QString &line : lines) {
        // One foreign line is enough to fail, for instance a warning printed by a library.
        if (!line.startsWith(QLatin1String("Tomlivar: ")))
            return false;
    }
    return true;
}

} // namespace

// Qt Test runs the private slots as tests in the order they are declared and finds a test's rows
// by the _data suffix, so a test and its table must be renamed together. The helpers stand outside
// the slots section so that they are not run as tests.
class UnattendedTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void questionsNobodyAnswers_data();
    void questionsNobodyAnswers();
    void failedTasksSayWhy_data();
    void failedTasksSayWhy();
    void missingSource_data();
    void missingSource();
    void sourcesFromSeveralFolders_data();
    void sourcesFromSeveralFolders();
    void taskMethods();
    void concurrentUpdates_data();
    void concurrentUpdates();
    void readOnlyArchive_data();
    void readOnlyArchive();
    void qzEntryLimit();
    void sameSourceTwice_data();
    void sameSourceTwice();
    void namesWhateverTheLocale_data();
    void namesWhateverTheLocale();

private:
    QString freshFolder(const QString &name);
    Run runTask(const QString &folder, const QByteArray &xml,
                const QString &taskName = QStringLiteral("task.xml"), const Launch &launch = {});
    // A "qz" archive of the folder's "src" made by the program itself.
    bool makeQz(const QString &folder, const QString &name);

    // Deletes the whole tree when the test object goes, so nothing below it may still be immutable
    // by then.
    QTemporaryDir temporary;
    // Grows with each freshFolder call and is never reset, which keeps folder names unique across
    // all tests and rows.
    int folders = 0;
};

// The counter makes the path new even when the same name is asked for again: the first two calls,
// for "questions" and "home", give "1-questions" and "2-home". Rows of one test therefore never
// see each other's files.
QString UnattendedTest::freshFolder(const QString &name)
{
    const QString folder = temporary.filePath(QStringLiteral("%1-%2").arg(++folders).arg(name));
    QDir().mkpath(folder);
    return folder;
}

// Writes the task into the folder it works on, so the task file shows up in later listings of that
// folder. A second run in the same folder takes another task name to keep the first file.
Run UnattendedTest::runTask(const QString &folder, const QByteArray &xml, const QString &taskName,
                            const Launch &launch)
{
    const QString task = folder + QLatin1Char('/') + taskName;
    if (!writeFile(task, xml))
        return Run();
    // The home is new for each call, so settings left by one run cannot influence the next.
    return programrun::runProgram({QStringLiteral("-c=xml"), task}, folder,
                                  freshFolder(QStringLiteral("home")), launch);
}

// The setup archives of the other formats come from the 7z tool, but "qz" ones come from the
// program under test, so the update tests for "qz" also need plain compression to work.
bool UnattendedTest::makeQz(const QString &folder, const QString &name)
{
    const Run run = runTask(folder, compressTask(QStringLiteral("qz"), name, {QStringLiteral("src")}),
                            QStringLiteral("make.xml"));
    // The helper's task file must go, because missingSource compares the folder's exact listing
    // afterwards.
    QFile::remove(folder + QStringLiteral("/make.xml"));
    // An exit code of 0 is not taken as proof; the archive must also be there as a regular file.
    return run.finished && run.exitCode == 0 && QFileInfo(folder + QLatin1Char('/') + name).isFile();
}

// Qt Test runs this first and skips the tests if it fails. QTemporaryDir creates its directory for
// the owner alone, so without the added bits the user that readOnlyArchive switches to could not
// reach its files.
void UnattendedTest::initTestCase()
{
    QVERIFY(temporary.isValid());
    // Reachable for the runs as another user.
    QVERIFY(QFile::setPermissions(temporary.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                        QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                        QFileDevice::ExeOther));
}

void UnattendedTest::questionsNobodyAnswers_data()
{
    // The situation the test builds in the folder (see the test), the task, and a text the failure
    // line must hold ("" for any).
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("reason");

    // Serves plain and encrypted archives alike: with an encrypted a.7z the same task becomes the
    // "missing password" case.
    const QByteArray toOut = extractTask(QStringLiteral("a.7z"), QStringLiteral("out"));
    QTest::newRow("existing file in the destination") << "existing" << toOut << "already exists";
    // For the three odd zips the situation text is also the kind passed to the script, so the two
    // spellings must match exactly.
    QTest::newRow("entry a, then a/b") << "file then folder" << extractTask("odd.zip", "out") << "";
    QTest::newRow("name component over 255 bytes") << "long component" << extractTask("odd.zip", "out") << "";
    QTest::newRow("path over 4096 bytes") << "long path" << extractTask("odd.zip", "out") << "";
    // Situations that begin with "7z " or "zip " are read by the test as a tool name followed by
    // its switches, split at spaces, so no switch or password may contain a space.
    QTest::newRow("wrong password, 7z")
        << "7z -pRight-1" << extractTask("a.7z", "out", "wrong") << "Wrong or missing password";
    QTest::newRow("missing password, 7z") << "7z -pRight-1" << toOut << "Wrong or missing password";
    // The two zip encryption methods check a password in different ways, so each has its own row.
    QTest::newRow("wrong password, zip")
        << "zip -mem=ZipCrypto -pRight-1" << extractTask("a.zip", "out", "wrong")
        << "Wrong or missing password";
    QTest::newRow("wrong password, AES zip")
        << "zip -mem=AES256 -pRight-1" << extractTask("a.zip", "out", "wrong") << "Wrong or missing password";
    // With -mhe=on the list of names is encrypted too, so the password is already missing when the
    // archive is opened, not first when an entry is unpacked.
    QTest::newRow("missing password, header-encrypted 7z")
        << "7z -mhe=on -pRight-1" << toOut << "Wrong or missing password";
    QTest::newRow("wrong Cyrillic password, 7z")
        << QString::fromUtf8("7z -pПравильный") << extractTask("a.7z", "out", "Неправильный")
        << "Wrong or missing password";
    QTest::newRow("destination is a regular file") << "out is a file" << toOut << "";
    QTest::newRow("compress target is a folder")
        << "t.7z is a folder"
        << compressTask(QStringLiteral("7z"), QStringLiteral("t.7z"), {QStringLiteral("src")}) << "";
    QTest::newRow("update in a folder that cannot be written")
        << "immutable folder"
        << compressTask(QStringLiteral("7z"), QStringLiteral("store/a.7z"), {QStringLiteral("more.txt")})
        << "";
}

// Sets up one situation, takes a snapshot of the folder, runs the task under a short limit and
// compares the folder with the snapshot. The run must end by itself with exit code 1, name its
// reason and leave the earlier files alone.
void UnattendedTest::questionsNobodyAnswers()
{
    QFETCH(QString, situation);
    QFETCH(QByteArray, xml);
    QFETCH(QString, reason);
    const QString folder = freshFolder(QStringLiteral("questions"));
    QVERIFY(writeFile(folder + "/src/d/a.txt", "the archive's a.txt\n"));
    QVERIFY(writeFile(folder + "/src/d/b.txt", QByteArray("the archive's b.txt\n").repeated(200)));
    QVERIFY(writeFile(folder + "/more.txt", "one more file\n"));
    // Runs inside src, so entries are stored as "d/a.txt" without a leading "src". An extracted
    // "out/d/a.txt" can then be looked up as "d/a.txt" among the sources. The archive path gets
    // "../" to land in the test folder.
    const auto sevenZip = [&](const QStringList &switches, const QString &archive) {
        return runTool(QStringLiteral("7z"),
                       QStringList{"a", "-bd"} + switches + QStringList{"../" + archive, "d"},
                       folder + "/src");
    };
    // The odd zips' entries come from the script, not from src.
    bool oddZip = false;
    // The space in the prefix matters, as it marks a tool with switches. "zip -mem=AES256
    // -pRight-1" splits into three words: the first selects -tzip and a.zip, the other two go to
    // 7z as switches.
    if (situation.startsWith(QLatin1String("7z ")) || situation.startsWith(QLatin1String("zip "))) {
        const QStringList words = situation.split(QLatin1Char(' '));
        const bool zip = words.first() == QLatin1String("zip");
        QCOMPARE(
            sevenZip((zip ? QStringList{"-tzip"} : QStringList{}) + words.mid(1), zip ? "a.zip" : "a.7z"), 0);
    } else if (situation == QLatin1String("existing")) {
        QCOMPARE(sevenZip({}, "a.7z"), 0);
        // Collides with the archive's d/a.txt, while d/b.txt has nothing in its way. The run may
        // or may not write d/b.txt, but it must keep this text.
        QVERIFY(writeFile(folder + "/out/d/a.txt", "mine, not the archive's\n"));
    } else if (situation == QLatin1String("out is a file")) {
        QCOMPARE(sevenZip({}, "a.7z"), 0);
        QVERIFY(writeFile(folder + "/out", "a file where the destination folder belongs\n"));
    } else if (situation == QLatin1String("t.7z is a folder")) {
        QVERIFY(QDir().mkpath(folder + "/t.7z"));
    } else if (situation == QLatin1String("immutable folder")) {
        // The archive has to be made before the flag is set, since nothing can be created in the
        // folder afterwards.
        QCOMPARE(sevenZip({}, "store/a.7z"), 0);
        // Permission bits would not hold back root, but the immutable flag does. Setting it needs
        // privileges and a file system that supports it, hence the skip.
        if (!setImmutable(folder + "/store", true))
            QSKIP("chattr +i is not available here");
    } else {
        // All remaining situations end here. A kind the script does not know would give a zip
        // without entries, so a new situation needs either a branch above or a case in the script.
        oddZip = true;
        QCOMPARE(runTool(QStringLiteral("python3"),
                         {QStringLiteral("-c"), QString::fromLatin1(oddZipScript), QStringLiteral("odd.zip"),
                          situation},
                         folder),
                 0);
    }
    // The task is written by hand instead of through runTask so that it is already part of the
    // snapshot; otherwise task.xml would count as a new file outside the destination.
    QVERIFY(writeFile(folder + "/task.xml", xml));
    const auto before = contents(folder);

    // A run that waits for an answer waits for good: 20 s is ample for these small jobs.
    Launch how;
    how.timeoutMs = 20000;
    const Run run = programrun::runProgram({QStringLiteral("-c=xml"), folder + "/task.xml"}, folder,
                                           freshFolder(QStringLiteral("home")), how);
    // Cleared before the first check, because a failing check leaves the function at once and the
    // flag would then keep the temporary directory from being deleted. In the other situations
    // there is no such folder and the result does not matter.
    setImmutable(folder + "/store", false);
    QVERIFY2(run.finished, "time-out: the run waited for an answer");
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(onlyFailureLines(run.errors), qPrintable(run.errors));
    if (!reason.isEmpty())
        QVERIFY2(run.errors.contains(reason), qPrintable(run.errors));
    // Each message, cut after its prefix, must stand in the log as well. The prefix is known to be
    // there because onlyFailureLines has passed.
    for (const QString &line : run.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        QVERIFY2(run.log.contains(line.mid(int(qstrlen("Tomlivar: ")))), qPrintable(line));

    // What was there stays byte for byte; new files lie in the destination and are whole files of the
    // archive's source, never data written with a wrong password.
    const auto after = contents(folder);
    // A file that has vanished gives a default value here, which differs from the recorded one
    // because nothing in the setup is empty.
    for (auto it = before.begin(); it != before.end(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
    const auto source = contents(folder + "/src");
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (before.contains(it.key()))
            continue;
        // New paths may be the destination or lie below it. This also catches temporary archives
        // left beside the target.
        QVERIFY2(it.key() == QLatin1String("out") || it.key().startsWith(QLatin1String("out/")),
                 qPrintable(it.key()));
        // mid(4) drops "out/", so "out/d/b.txt" is compared with the source "d/b.txt". A cut-off
        // file or one decrypted with the wrong password differs from it.
        if (it.value() != "<folder>" && !oddZip)
            QVERIFY2(source.value(it.key().mid(4)) == it.value(),
                     qPrintable(it.key() + " is partial or foreign"));
    }
}

void UnattendedTest::failedTasksSayWhy_data()
{
    QTest::addColumn<QByteArray>("xml");
    // Whether the folder gets a 7z archive with damaged data, d.7z.
    QTest::addColumn<bool>("damaged");
    // The first two rows fail on the task itself, one for want of files and one for its root
    // element, and need no archive.
    QTest::newRow("task without files")
        << QByteArray("<Main><operation>Compress</operation></Main>") << false;
    QTest::newRow("not a task") << QByteArray("<Other><files><file>a.txt</file></files></Other>") << false;
    QTest::newRow("damaged archive") << extractTask(QStringLiteral("d.7z"), QStringLiteral("out")) << true;
}

void UnattendedTest::failedTasksSayWhy()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, damaged);
    const QString folder = freshFolder(QStringLiteral("why"));
    if (damaged) {
        QByteArray data(64 * 1024, Qt::Uninitialized);
        // A fixed seed gives the same data, and so the same archive contents, in each run.
        QRandomGenerator generator(3);
        for (char &byte : data)
            byte = char(generator.generate());
        QVERIFY(writeFile(folder + "/src/random.bin", data));
        // The Copy method stores the data unpacked, so a changed byte does not upset a decoder and
        // shows only when the checksum is compared.
        QCOMPARE(
            runTool(QStringLiteral("7z"), {"a", "-bd", "-m0=Copy", "../d.7z", "random.bin"}, folder + "/src"),
            0);
        // Sixteen bytes are inverted, which changes every one of them. The 65536 stored bytes fill
        // offsets 32 to 65567, so offsets 1000 to 1015 lie well inside, and the archive still
        // opens normally.
        QByteArray bytes = readFile(folder + "/d.7z");
        // The stored data begins after the 32-byte signature header; the header at the end stays whole.
        for (int i = 1000; i < 1016; ++i)
            bytes[i] = char(~bytes[i]);
        QVERIFY(writeFile(folder + "/d.7z", bytes));
    }
    const Run run = runTask(folder, xml);
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(onlyFailureLines(run.errors), qPrintable(run.errors));
}

void UnattendedTest::missingSource_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<bool>("update");
    // Four formats, each with and without an archive already in place, give eight rows.
    for (const bool update : {false, true}) {
        const char *how = update ? "update" : "new";
        QTest::newRow(qPrintable(QStringLiteral("7z, %1").arg(how))) << "7z"
                                                                     << "a.7z" << update;
        QTest::newRow(qPrintable(QStringLiteral("zip, %1").arg(how))) << "zip"
                                                                      << "a.zip" << update;
        QTest::newRow(qPrintable(QStringLiteral("tar, %1").arg(how))) << "tar"
                                                                      << "a.tar" << update;
        QTest::newRow(qPrintable(QStringLiteral("qz, %1").arg(how))) << "qz"
                                                                     << "a.qz" << update;
    }
}

// One source exists and one does not, and the job must fail as a whole. An archive holding just
// the present file would be a failure passing for success.
void UnattendedTest::missingSource()
{
    QFETCH(QString, format);
    QFETCH(QString, archive);
    QFETCH(bool, update);
    const QString folder = freshFolder(QStringLiteral("missing"));
    QVERIFY(writeFile(folder + "/src/old.txt", "already in the archive\n"));
    QVERIFY(writeFile(folder + "/present.txt", "a source that is there\n"));
    if (update) {
        if (format == QLatin1String("qz"))
            QVERIFY(makeQz(folder, archive));
        else
            QCOMPARE(runTool(QStringLiteral("7z"), {"a", "-bd", "-t" + format, archive, "src"}, folder), 0);
    }
    // Matters for an update alone; for a new archive there is nothing to read and the value is not
    // used.
    const QByteArray old = readFile(folder + QLatin1Char('/') + archive);

    const Run run = runTask(folder, compressTask(format, archive, {"present.txt", "missing.txt"}));
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(onlyFailureLines(run.errors) && run.errors.contains(QLatin1String("Cannot open file")) &&
                 run.errors.contains(QLatin1String("missing.txt")),
             qPrintable(run.errors));
    // An update must leave the old archive byte for byte as it was, and a new archive must not
    // appear at all.
    if (update)
        QVERIFY(readFile(folder + QLatin1Char('/') + archive) == old);
    else
        QVERIFY(!QFileInfo::exists(folder + QLatin1Char('/') + archive));
    // Nothing else was made beside it: no temporary archive, no volume.
    QStringList expected{"present.txt", "src", "task.xml"};
    if (update)
        expected << archive;
    // The archive name was appended last but sorts first, and entryList returns names in order.
    // Hidden entries are listed too, so a temporary file with a leading dot would be noticed.
    expected.sort();
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
             expected);
}

void UnattendedTest::sourcesFromSeveralFolders_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("archive");
    QTest::newRow("7z") << "7z"
                        << "m.7z";
    QTest::newRow("zip") << "zip"
                         << "m.zip";
    QTest::newRow("tar") << "tar"
                         << "m.tar";
    QTest::newRow("qz") << "qz"
                        << "m.qz";
}

// The sources have different parent folders, so their relative paths must be stored. With bare
// file names the folders would be lost and equal names could collide.
void UnattendedTest::sourcesFromSeveralFolders()
{
    QFETCH(QString, format);
    QFETCH(QString, archive);
    const QString folder = freshFolder(QStringLiteral("several"));
    QVERIFY(writeFile(folder + "/src/a.txt", "in src\n"));
    QVERIFY(writeFile(folder + "/other/o.txt", "in other\n"));
    QVERIFY(writeFile(folder + "/top.txt", "at the top\n"));
    Run run = runTask(folder, compressTask(format, archive, {"src/a.txt", "other/o.txt", "top.txt"}));
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    // In sorted order, not in the order of the task.
    const QStringList names{"other/o.txt", "src/a.txt", "top.txt"};
    // The "qz" format is judged by the extraction below instead.
    if (format != QLatin1String("qz"))
        QCOMPARE(storedNames(folder + QLatin1Char('/') + archive), names);

    // The program's own extraction writes each file under its own folder again.
    run = runTask(folder, extractTask(archive, QStringLiteral("back")), QStringLiteral("back.xml"));
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    const auto back = contents(folder + "/back");
    // The folders "other" and "src" appear although the task named just files, since extraction
    // has to create them.
    QCOMPARE(back.keys(), (QStringList{"other", "other/o.txt", "src", "src/a.txt", "top.txt"}));
    for (const QString &name : names)
        QCOMPARE(back.value(name), readFile(folder + QLatin1Char('/') + name));
}

// Neither task names a compression method, so this checks the defaults: a zip that another program
// can read, and LZMA2 for 7z.
void UnattendedTest::taskMethods()
{
    const QString folder = freshFolder(QStringLiteral("methods"));
    QVERIFY(
        writeFile(folder + "/src/text.txt", QByteArray("a line of text that packs well\n").repeated(500)));
    QVERIFY(writeFile(folder + "/src/sub/more.txt", "more\n"));
    Run run = runTask(folder, compressTask(QStringLiteral("zip"), QStringLiteral("t.zip"), {"src"}));
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    // Info-ZIP's extractor reads what the compress dialog's first zip method writes.
    QCOMPARE(runTool(QStringLiteral("unzip"),
                     {QStringLiteral("-q"), QStringLiteral("t.zip"), QStringLiteral("-d"),
                      QStringLiteral("unzipped")},
                     folder),
             0);
    // Comparing the whole trees catches missing and extra files as well as changed contents.
    QVERIFY(contents(folder + "/unzipped/src") == contents(folder + "/src"));

    run = runTask(folder, compressTask(QStringLiteral("7z"), QStringLiteral("t.7z"), {"src"}),
                  QStringLiteral("7z.xml"));
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    // The -slt switch prints the properties of each entry line by line, including its method,
    // which the short listing does not show in this form.
    const QString listing =
        programrun::toolOutput(QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-slt"),
                                                      folder + QStringLiteral("/t.7z")});
    QVERIFY2(listing.contains(QLatin1String("Method = LZMA2")), qPrintable(listing));
}

void UnattendedTest::concurrentUpdates_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("archive");
    QTest::newRow("7z") << "7z"
                        << "a.7z";
    QTest::newRow("qz") << "qz"
                        << "a.qz";
}

// Two processes update one archive at the same time and both additions must survive. If each read
// the old archive and the later one simply replaced it, the other's file would be lost while both
// still reported success.
void UnattendedTest::concurrentUpdates()
{
    QFETCH(QString, format);
    QFETCH(QString, archive);
    // How the two runs overlap varies, so a second round in a new folder gives another chance to
    // catch a clash.
    for (int round = 0; round < 2; ++round) {
        const QString folder = freshFolder(QStringLiteral("together"));
        QVERIFY(writeFile(folder + "/src/old.txt", "in the archive from the start\n"));
        QVERIFY(writeFile(folder + "/one.txt", QByteArray("the first update\n").repeated(3000)));
        QVERIFY(writeFile(folder + "/two.txt", QByteArray("the second update\n").repeated(3000)));
        if (format == QLatin1String("qz"))
            QVERIFY(makeQz(folder, archive));
        else
            QCOMPARE(runTool(QStringLiteral("7z"), {"a", "-bd", archive, "src"}, folder), 0);

        // Both started at once, each with its own task and home.
        QList<QProcess *> runs;
        for (const QString &name : {QStringLiteral("one"), QStringLiteral("two")}) {
            const QString task = folder + QLatin1Char('/') + name + QStringLiteral(".xml");
            QVERIFY(writeFile(task, compressTask(format, archive, {name + QStringLiteral(".txt")})));
            // The test object is the parent, so a process is still deleted when a check below
            // leaves the function early.
            auto *process = new QProcess(this);
            process->setProcessEnvironment(
                programrun::privateEnvironment(freshFolder(QStringLiteral("home"))));
            process->setWorkingDirectory(folder);
            runs << process;
        }
        // Starting is a loop of its own, after all files and environments are ready, so that the
        // two launches follow each other closely. start() does not wait for the program to end.
        for (QProcess *process : qAsConst(runs)) {
            // The list keeps the order of creation: the first process gets one.xml, the other
            // two.xml.
            const QString task =
                folder + (process == runs.first() ? QStringLiteral("/one.xml") : QStringLiteral("/two.xml"));
            process->start(QStringLiteral(TOMLIVAR_BIN_DIR "/Tomlivar"), {QStringLiteral("-c=xml"), task});
        }
        for (QProcess *process : qAsConst(runs)) {
            // The result is kept so that a process that hangs is killed and collected before the
            // check can leave the function.
            const bool ended = process->waitForFinished(60000);
            if (!ended)
                process->kill();
            process->waitForFinished();
            QVERIFY2(ended, "time-out");
            // Checked before the exit code, which means nothing after a crash.
            QCOMPARE(process->exitStatus(), QProcess::NormalExit);
            QCOMPARE(process->exitCode(), 0);
            delete process;
        }

        if (format != QLatin1String("qz")) {
            QCOMPARE(runTool(QStringLiteral("7z"), {"t", "-bd", archive}, folder), 0);
            // The original entry and both additions must be there, each once.
            QCOMPARE(storedNames(folder + QLatin1Char('/') + archive),
                     (QStringList{"one.txt", "src", "src/old.txt", "two.txt"}));
        }
        const Run run =
            runTask(folder, extractTask(archive, QStringLiteral("back")), QStringLiteral("back.xml"));
        QVERIFY2(run.finished, "time-out");
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(contents(folder + "/back").keys(),
                 (QStringList{"one.txt", "src", "src/old.txt", "two.txt"}));
        QCOMPARE(readFile(folder + "/back/one.txt"), readFile(folder + "/one.txt"));
        QCOMPARE(readFile(folder + "/back/two.txt"), readFile(folder + "/two.txt"));
        // Nothing temporary stays.
        QCOMPARE(QDir(folder).entryList({QStringLiteral("a_*")}, QDir::AllEntries), QStringList());
    }
}

void UnattendedTest::readOnlyArchive_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("read-only archive") << true;
    // The same run on a writable archive changes it: the setup itself lets the update through.
    QTest::newRow("writable archive") << false;
}

void UnattendedTest::readOnlyArchive()
{
    QFETCH(bool, readOnly);
    // Changing the owner and the user needs root, yet root itself may write to a file whatever its
    // mode, so the program has to run as someone else.
    if (::geteuid() != 0)
        QSKIP("needs root, to run the program as the archive's owner through setpriv");
    const QString folder = freshFolder(QStringLiteral("readonly"));
    // Made here and not by runTask, because the home must change owner before the program starts.
    const QString home = freshFolder(QStringLiteral("home"));
    // The returned environment is not used. The call stands before the recursive chown, so
    // anything it creates under home changes owner too.
    programrun::privateEnvironment(home);
    QVERIFY(writeFile(folder + "/src/old.txt", "in the archive\n"));
    QVERIFY(writeFile(folder + "/new.txt", "a new file\n"));
    QCOMPARE(runTool(QStringLiteral("7z"), {"a", "-bd", "a.7z", "src"}, folder), 0);
    QVERIFY(writeFile(folder + "/task.xml",
                      compressTask(QStringLiteral("7z"), QStringLiteral("a.7z"), {"new.txt"})));
    // Everything belongs to the user who runs the program; the archive alone is read-only for them.
    QCOMPARE(runTool(QStringLiteral("chown"), {"-R", "65534:65534", folder, home}), 0);
    // The folder stays writable for its owner, so a new archive could still be renamed over the
    // old one. The test demands that the file's own mode is respected and the update refused.
    QCOMPARE(runTool(QStringLiteral("chmod"), {readOnly ? "0444" : "0644", folder + "/a.7z"}), 0);
    const QByteArray old = readFile(folder + "/a.7z");

    Launch asOwner;
    // Clearing the groups drops root's supplementary groups, which would otherwise stay with the
    // process after the change of user.
    asOwner.wrapper = QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    const Run run =
        programrun::runProgram({QStringLiteral("-c=xml"), folder + "/task.xml"}, folder, home, asOwner);
    QVERIFY2(run.finished, "time-out");
    // This row is the control: the update succeeds, so the refusal in the other row comes from the
    // mode and not from the owner or the wrapper.
    if (!readOnly) {
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(storedNames(folder + "/a.7z"), (QStringList{"new.txt", "src", "src/old.txt"}));
        return;
    }
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains(QStringLiteral("Cannot open file ") + folder + "/a.7z"),
             qPrintable(run.errors));
    QVERIFY(readFile(folder + "/a.7z") == old);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{"a.7z", "new.txt", "src", "task.xml"}));
}

void UnattendedTest::qzEntryLimit()
{
    const QString folder = freshFolder(QStringLiteral("limit"));
    // The folder and 65,535 files in it: one entry more than the format holds.
    const QString many = folder + QStringLiteral("/many");
    QVERIFY(QDir().mkpath(many));
    // The files are empty and named 0 to 65534. With the folder itself that makes 65536 entries,
    // while the 16-bit count that qzEntryCount reads ends at 65535. Each QFile closes at the end
    // of its turn, so open files do not pile up.
    for (int i = 0; i < 65535; ++i) {
        QFile file(many + QStringLiteral("/%1").arg(i));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const Run run = runTask(folder, compressTask(QStringLiteral("qz"), QStringLiteral("t.qz"), {"many"}));
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(onlyFailureLines(run.errors) && run.errors.contains(QLatin1String("at most 65535 entries")),
             qPrintable(run.errors));
    // Neither the archive nor a partial one may remain once the limit is hit.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{"many", "task.xml"}));
}

void UnattendedTest::sameSourceTwice_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("archive");
    QTest::newRow("7z") << "7z"
                        << "d.7z";
    QTest::newRow("qz") << "qz"
                        << "d.qz";
}

void UnattendedTest::sameSourceTwice()
{
    QFETCH(QString, format);
    QFETCH(QString, archive);
    const QString folder = freshFolder(QStringLiteral("twice"));
    QVERIFY(writeFile(folder + "/a.txt", "named many times\n"));
    QVERIFY(writeFile(folder + "/d/b.txt", "inside a folder that is named too\n"));
    // Eight spellings for three entries: the first five all mean a.txt, "d" and "d/" are the same
    // folder, and d/b.txt is named directly as well as reached through "d". Comparing the texts
    // alone would not find "./a.txt" or "d/../a.txt".
    const QStringList files{"a.txt", "a.txt", "./a.txt", "d/../a.txt", "a.txt", "d", "d/b.txt", "d/"};
    Run run = runTask(folder, compressTask(format, archive, files));
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    // For "qz" the count is read straight from the end record, so a doubled entry shows even if
    // extraction would hide it.
    if (format == QLatin1String("qz"))
        QCOMPARE(qzEntryCount(folder + QLatin1Char('/') + archive), 3);
    else
        QCOMPARE(storedNames(folder + QLatin1Char('/') + archive), (QStringList{"a.txt", "d", "d/b.txt"}));
    // Stored once, each extracts without meeting itself.
    run = runTask(folder, extractTask(archive, QStringLiteral("back")), QStringLiteral("back.xml"));
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(contents(folder + "/back").keys(), (QStringList{"a.txt", "d", "d/b.txt"}));
}

void UnattendedTest::namesWhateverTheLocale_data()
{
    // Changes to the environment of the run ("NAME=value" sets, "NAME" removes).
    QTest::addColumn<QStringList>("environment");
    // LC_ALL overrides LC_CTYPE, which overrides LANG. The inherited variables are removed first,
    // or a UTF-8 setting of the tester could hide the one a row sets.
    const QStringList none{"LANG", "LC_ALL", "LC_CTYPE", "LANGUAGE"};
    QTest::newRow("LANG unset") << none;
    QTest::newRow("LANG=C") << none + QStringList{"LANG=C"};
    // Needs no removals, since LC_ALL wins over the others.
    QTest::newRow("LC_ALL=C") << QStringList{"LC_ALL=C"};
    QTest::newRow("LC_CTYPE=POSIX") << QStringList{"LC_ALL", "LC_CTYPE=POSIX"};
    // Setting a locale that is not installed fails, and the process then stays in the "C" locale
    // although the name says UTF-8.
    QTest::newRow("a locale that is not installed") << none + QStringList{"LANG=xx_YY.UTF-8"};
}

void UnattendedTest::namesWhateverTheLocale()
{
    QFETCH(QStringList, environment);
    const QString folder = freshFolder(QStringLiteral("locale"));
    const QString name = QString::fromUtf8("Привет мир.txt");
    QVERIFY(writeFile(folder + QLatin1Char('/') + name, "cyrillic\n"));
    // Info-ZIP's zip, which stores the names as the bytes of its UTF-8 locale.
    QProcess zip;
    QProcessEnvironment zipEnvironment = QProcessEnvironment::systemEnvironment();
    // Fixes the locale for the zip tool, so the archive holds the same name bytes whatever locale
    // the tests run under.
    zipEnvironment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    zip.setProcessEnvironment(zipEnvironment);
    zip.setWorkingDirectory(folder);
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("z.zip"), name});
    // Also false when zip could not be started, so a missing tool fails here and not later with a
    // puzzling message.
    QVERIFY(zip.waitForFinished(60000));
    QCOMPARE(zip.exitCode(), 0);

    // The changed environment goes to the program's run alone; the test process keeps its own when
    // it lists the result.
    Launch how;
    how.environment = environment;
    const Run run = runTask(folder, extractTask(QStringLiteral("z.zip"), QStringLiteral("out")),
                            QStringLiteral("task.xml"), how);
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    // Exactly one file with the exact name: a name read in the wrong encoding would give a
    // different entry.
    QCOMPARE(QDir(folder + "/out").entryList(QDir::Files), QStringList{name});
    QCOMPARE(readFile(folder + "/out/" + name), QByteArray("cyrillic\n"));
}

// The moc file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(UnattendedTest)
#include "tst_unattended.moc"
