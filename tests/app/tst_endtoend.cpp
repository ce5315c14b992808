/*
 * Starts the built program as a separate process with task files and extract commands, and judges
 * it from outside: by its exit code, by the files it leaves, and by what 7z and tar say of its
 * archives. initTestCase() builds one source tree; each test copies it or makes its own input in a
 * numbered folder, so tests and rows do not meet each other's files. Trees are compared through
 * contents(), a map from relative path to bytes. initTestCase() has to succeed first, since the
 * copies start from the tree it makes.
 */
#include "filetree.h"
#include "programrun.h"

#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

// The real program on real archives, each run under private folders and a time limit: offscreen, a box
// that nobody answers never returns, so a hang shows as a time-out.
using filetree::contents;
using programrun::runTool;
using programrun::writeFile;

class EndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void xmlCompress_data();
    void xmlCompress();
    void failedTask_data();
    void failedTask();
    void extractCommands_data();
    void extractCommands();
    void extractHereAbsoluteQz();
    void relativeTaskPath();
    void noPasswordInLog();

private:
    using Run = programrun::Run;
    Run runProgram(const QStringList &arguments, const QString &workingFolder);
    QString freshFolder(const QString &name);
    QString copyCorpus(const QString &folder);

    // Holds every folder of the test and removes them all when the test object goes.
    QTemporaryDir temporary;
    // The source tree. It is filled once and then only copied from, so that each copy starts from
    // the same files.
    QString corpus;
    int folders = 0;
};

// The counter goes into the name, so repeated names stay apart: if xmlCompress() runs first, its
// first row gets 1-compress, and its two program runs get 2-home and 3-home.
QString EndToEndTest::freshFolder(const QString &name)
{
    const QString folder = temporary.filePath(QStringLiteral("%1-%2").arg(++folders).arg(name));
    QDir().mkpath(folder);
    return folder;
}

// cp -a keeps modes, times and hidden files, which the later comparisons depend on. The folder
// must not hold docs yet, or cp would put the tree inside it. The task files and tool commands
// know the tree by the name docs.
QString EndToEndTest::copyCorpus(const QString &folder)
{
    runTool(QStringLiteral("cp"), {QStringLiteral("-a"), corpus, folder + QStringLiteral("/docs")});
    return folder + QStringLiteral("/docs");
}

// Every run gets a home of its own, so settings or logs left there by one run cannot reach the
// next.
EndToEndTest::Run EndToEndTest::runProgram(const QStringList &arguments, const QString &workingFolder)
{
    return programrun::runProgram(arguments, workingFolder, freshFolder(QStringLiteral("home")));
}

// Qt Test calls this before the first test, and a failure here stops all the others.
void EndToEndTest::initTestCase()
{
    QVERIFY(temporary.isValid());
    corpus = temporary.filePath(QStringLiteral("corpus"));
    QByteArray random(300 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run. They hardly compress, while the text below
    // does, so the packers meet both kinds.
    QRandomGenerator generator(9);
    for (char &byte : random)
        byte = char(generator.generate());
    QByteArray text;
    for (int i = 0; i < 2000; ++i)
        text += "line " + QByteArray::number(i % 17) + " of a text that packs well\n";
    // Nothing has made the corpus folder yet: writeFile() is relied on to create the missing
    // parents.
    QVERIFY(writeFile(corpus + "/top/middle/deep/leaf.txt", "leaf\n"));
    // An empty folder survives only if the archive has an entry for the folder itself.
    QVERIFY(QDir().mkpath(corpus + "/empty folder"));
    QVERIFY(writeFile(corpus + "/.hidden", "dot file\n"));
    QVERIFY(writeFile(corpus + "/empty.txt", ""));
    QVERIFY(writeFile(corpus + "/random.bin", random));
    QVERIFY(writeFile(corpus + "/top/text.txt", text));
    QVERIFY(writeFile(corpus + "/with space.txt", "space\n"));
    QVERIFY(writeFile(corpus + QString::fromUtf8("/Привет мир.txt"), "cyrillic\n"));
    // A file with its own mode and an old modification time, which 7z, zip and tar keep.
    QVERIFY(writeFile(corpus + "/top/private.txt", "mode 0640\n"));
    QVERIFY(QFile::setPermissions(corpus + "/top/private.txt",
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    // This must come after the write, which sets the time to now. The seconds are even, so the
    // two-second steps of the DOS time in a zip can hold the value as well.
    QCOMPARE(runTool(QStringLiteral("touch"), {QStringLiteral("-d"), QStringLiteral("2020-02-03 04:05:06"),
                                               corpus + "/top/private.txt"}),
             0);
}

void EndToEndTest::xmlCompress_data()
{
    QTest::addColumn<QString>("formatElement");
    QTest::addColumn<QString>("target");
    // An outside check of the archive: "7z" runs `7z t`, a tar flag runs `tar -t<flag>f`, empty for none.
    QTest::addColumn<QString>("check");
    // What `7z l -slt` names as the type; empty for no such check.
    QTest::addColumn<QString>("type");
    // Whether the 0640 file comes back with its mode and its modification time to the second.
    QTest::addColumn<bool>("keepsMode");

    QTest::newRow("7z") << "<format>7z</format>"
                        << "out.7z"
                        << "7z"
                        << "7z" << true;
    QTest::newRow("zip") << "<format>zip</format>"
                         << "out.zip"
                         << "7z"
                         << "zip" << true;
    QTest::newRow("tar") << "<format>tar</format>"
                         << "out.tar"
                         << "7z"
                         << "tar" << true;
    QTest::newRow("wim") << "<format>wim</format>"
                         << "out.wim"
                         << "7z"
                         << "wim" << false;
    // No outside tool is asked about qz; the program's own extraction is the whole check.
    QTest::newRow("qz") << "<format>qz</format>"
                        << "out.qz"
                        << ""
                        << "" << false;
    QTest::newRow("tar_xz") << "<format>tar_xz</format>"
                            << "out.tar.xz"
                            << "J"
                            << "" << false;
    QTest::newRow("tar_bzip2") << "<format>tar_bzip2</format>"
                               << "out.tar.bz2"
                               << "j"
                               << "" << false;
    QTest::newRow("tar_gzip") << "<format>tar_gzip</format>"
                              << "out.tar.gz"
                              << "z"
                              << "" << false;
    // Format names are exact: any other text makes zip, and no format at all makes 7z.
    QTest::newRow("TAR") << "<format>TAR</format>"
                         << "out.zip"
                         << "7z"
                         << "zip" << false;
    QTest::newRow("no format") << ""
                               << "out.7z"
                               << "7z"
                               << "7z" << false;
}

void EndToEndTest::xmlCompress()
{
    QFETCH(QString, formatElement);
    QFETCH(QString, target);
    QFETCH(QString, check);
    QFETCH(QString, type);
    QFETCH(bool, keepsMode);

    const QString folder = freshFolder(QStringLiteral("compress"));
    const QString source = copyCorpus(folder);
    // Both names are relative; relativeTaskPath() shows that they count from the task file's
    // folder.
    QVERIFY(writeFile(folder + "/pack.xml",
                      ("<Main><operation>Compress</operation>" + formatElement + "<target>" + target +
                       "</target><files><file>docs</file></files></Main>")
                          .toUtf8()));
    Run run = runProgram({QStringLiteral("-c=xml"), folder + "/pack.xml"}, folder);
    // Asked before the exit code, which says nothing about a run that did not end within the time
    // limit.
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    const QString archive = folder + "/" + target;
    QVERIFY2(QFileInfo(archive).isFile(), qPrintable(archive));

    if (check == QLatin1String("7z")) {
        QCOMPARE(runTool(QStringLiteral("7z"), {QStringLiteral("t"), archive}), 0);
    } else if (!check.isEmpty()) {
        // With z in the column this runs tar -tzf, which has to unpack the whole stream to list
        // it.
        QCOMPARE(runTool(QStringLiteral("tar"), {QStringLiteral("-t%1f").arg(check), archive}), 0);
    }
    if (!type.isEmpty()) {
        QProcess list;
        list.start(QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-slt"), archive});
        QVERIFY(list.waitForFinished(60000));
        const QString output = QString::fromUtf8(list.readAllStandardOutput());
        // The line break closes the match, so zip is not found in a longer type name that begins
        // with it.
        QVERIFY2(output.contains(QStringLiteral("Type = ") + type + '\n'), qPrintable(output));
    }

    // The program's own extraction gives the source back, byte for byte.
    QVERIFY(
        writeFile(folder + "/unpack.xml",
                  ("<Main><target>back</target><files><file>" + target + "</file></files></Main>").toUtf8()));
    // The task has no operation element, which makes it an extraction.
    run = runProgram({QStringLiteral("-c=xml"), folder + "/unpack.xml"}, folder);
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    const auto expected = contents(source);
    const auto actual = contents(folder + "/back/docs");
    // The names are compared first because a failed QCOMPARE can print where they differ; the
    // second check adds the bytes but can only say yes or no.
    QCOMPARE(actual.keys(), expected.keys());
    QVERIFY(actual == expected);
    // The keys are sorted, so the first one shows whether anything sorting before docs was put
    // beside it.
    QVERIFY(contents(folder + "/back").keys().first().startsWith(QLatin1String("docs")));
    if (keepsMode) {
        const QFileInfo original(source + "/top/private.txt");
        const QFileInfo back(folder + "/back/docs/top/private.txt");
        QCOMPARE(back.permissions(), original.permissions());
        QCOMPARE(back.lastModified().toSecsSinceEpoch(), original.lastModified().toSecsSinceEpoch());
        // Makes sure that the copy still had the old time; two files written just now could agree
        // to the second by chance.
        QCOMPARE(original.lastModified().date().year(), 2020);
    }
}

void EndToEndTest::failedTask_data()
{
    // The task, or empty for none at all; the files beside it are made by name.
    QTest::addColumn<QByteArray>("xml");
    QTest::newRow("missing task file") << QByteArray();
    // Only the root's name is wrong: data.txt exists and the rest matches a working task.
    QTest::newRow("root other than Main")
        << QByteArray("<Task><operation>Compress</operation><target>t.7z</target>"
                      "<files><file>data.txt</file></files></Task>");
    QTest::newRow("no file entries") << QByteArray(
        "<Main><operation>Compress</operation><target>t.7z</target></Main>");
    QTest::newRow("target under a regular file")
        << QByteArray("<Main><operation>Compress</operation><target>data.txt/t.7z</target>"
                      "<files><file>big</file></files></Main>");
    // The empty entry stands for the task's own folder, which is also where the target would be
    // written.
    QTest::newRow("own folder into itself") << QByteArray(
        "<Main><operation>Compress</operation><target>t.7z</target><files><file></file></files></Main>");
    QTest::newRow("missing archive") << QByteArray(
        "<Main><target>out</target><files><file>none.zip</file></files></Main>");
    QTest::newRow("not an archive") << QByteArray(
        "<Main><target>out</target><files><file>data.txt</file></files></Main>");
    QTest::newRow("truncated 7z") << QByteArray(
        "<Main><target>out</target><files><file>cut.7z</file></files></Main>");
}

void EndToEndTest::failedTask()
{
    QFETCH(QByteArray, xml);
    const QString folder = freshFolder(QStringLiteral("failed"));
    QVERIFY(writeFile(folder + "/data.txt", "not an archive, only text\n"));
    QVERIFY(writeFile(folder + "/big/random.bin", QByteArray(64 * 1024, 'x') + QByteArray::number(12345)));
    QCOMPARE(runTool(QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-bd"), folder + "/whole.7z",
                                            folder + "/big", folder + "/data.txt"}),
             0);
    QFile whole(folder + "/whole.7z");
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    whole.close();
    // A 7z archive keeps its main header at the end. The first half still begins with the
    // signature but has lost the list of entries.
    QVERIFY(writeFile(folder + "/cut.7z", bytes.left(bytes.size() / 2)));
    if (!xml.isEmpty())
        QVERIFY(writeFile(folder + "/task.xml", xml));
    // Taken after all input is in place, so each new name later comes from the program.
    const auto before = contents(folder);

    const Run run = runProgram({QStringLiteral("-c=xml"), folder + "/task.xml"}, folder);
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 1);
    // No archive was made; an extraction may leave its empty destination folder, nothing in it.
    const auto after = contents(folder);
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (before.contains(it.key()))
            continue;
        // contents() gives a folder a fixed marker text as its value. A new key may only be out
        // itself, and only as a folder; out/data.txt, for example, would fail.
        QVERIFY2(it.key() == QLatin1String("out") && it.value() == "<folder>", qPrintable(it.key()));
    }
    QVERIFY(!QFile::exists(folder + "/t.7z"));
}

void EndToEndTest::extractCommands_data()
{
    // Archives to make (zip or tar.gz of the corpus), the command line, and the tree each archive must
    // give, as "archive=folder" pairs relative to the work folder.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("eh in the archive's folder") << QStringList{"-c=eh", "a.zip"} << QStringList{"a.zip=."};
    // Both extensions go: data.tar.gz is unpacked into data, not into data.tar.
    QTest::newRow("ed data.tar.gz") << QStringList{"-c=ed", "data.tar.gz"} << QStringList{"data.tar.gz=data"};
    QTest::newRow("em_here") << QStringList{"-c=em_here", "a.zip", "sub/data.tar.gz"}
                             << QStringList{"a.zip=.", "sub/data.tar.gz=sub"};
    QTest::newRow("em_to_archive_dir") << QStringList{"-c=em_to_archive_dir", "a.zip", "sub/data.tar.gz"}
                                       << QStringList{"a.zip=a", "sub/data.tar.gz=sub/data"};
}

void EndToEndTest::extractCommands()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    const QString folder = freshFolder(QStringLiteral("extract"));
    // The archives are packed from a second folder, so a docs found in the work folder can only
    // have come out of an archive.
    const QString stage = freshFolder(QStringLiteral("stage"));
    copyCorpus(stage);
    QVERIFY(QDir().mkpath(folder + "/sub"));
    for (const QString &archive :
         {QStringLiteral("a.zip"), QStringLiteral("data.tar.gz"), QStringLiteral("sub/data.tar.gz")}) {
        const QString path = folder + '/' + archive;
        // Both tools run inside the stage folder and are given the bare name docs, so the entries
        // start with docs/. The archive path is absolute for that reason.
        if (archive.endsWith(QLatin1String(".zip")))
            QCOMPARE(runTool(QStringLiteral("7z"),
                             {QStringLiteral("a"), QStringLiteral("-bd"), path, QStringLiteral("docs")},
                             stage),
                     0);
        else
            QCOMPARE(
                runTool(QStringLiteral("tar"), {QStringLiteral("czf"), path, QStringLiteral("docs")}, stage),
                0);
    }

    const Run run = runProgram(arguments, folder);
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    const auto source = contents(stage + "/docs");
    for (const QString &pair : expected) {
        // Takes what follows the equals sign: a.zip=. gives the work folder, and
        // sub/data.tar.gz=sub/data gives sub/data below it.
        const QString where = folder + '/' + pair.section('=', 1);
        QVERIFY2(contents(where + "/docs") == source, qPrintable(pair));
    }
    if (arguments.at(0) == QLatin1String("-c=ed"))
        QVERIFY(!QFile::exists(folder + "/data/data.tar"));
}

void EndToEndTest::extractHereAbsoluteQz()
{
    const QString folder = freshFolder(QStringLiteral("qzhere"));
    copyCorpus(folder);
    QVERIFY(writeFile(folder + "/pack.xml", "<Main><operation>Compress</operation><format>qz</format>"
                                            "<target>x.qz</target><files><file>docs</file></files></Main>"));
    Run run = runProgram({QStringLiteral("-c=xml"), folder + "/pack.xml"}, folder);
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    // With docs moved away, the docs found at the end is the extracted one.
    QVERIFY(QDir().rename(folder + "/docs", folder + "/original"));

    // Started elsewhere: the archive's own folder is the destination.
    run = runProgram({QStringLiteral("-c=eh"), folder + "/x.qz"}, temporary.path());
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    const auto original = contents(folder + "/original");
    // Two empty maps would compare equal, so the source must be seen to hold something.
    QVERIFY(!original.isEmpty());
    QCOMPARE(contents(folder + "/docs"), original);
}

// Runs one task twice, first by its bare name from its own folder and then by absolute path from
// another. Equal results show that target and file entries are resolved from the task file's
// folder, not from the working folder.
void EndToEndTest::relativeTaskPath()
{
    const QString folder = freshFolder(QStringLiteral("relative"));
    copyCorpus(folder);
    QVERIFY(writeFile(folder + "/job.xml",
                      "<Main><operation>Compress</operation><format>zip</format>"
                      "<target>rel.zip</target><files><file>docs</file></files></Main>"));
    Run run = runProgram({QStringLiteral("-c=xml"), QStringLiteral("job.xml")}, folder);
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    // Frees the name, so the second run does not meet an old archive, and the first one cannot be
    // taken for its result.
    QVERIFY(QFile::rename(folder + "/rel.zip", folder + "/first.zip"));
    run = runProgram({QStringLiteral("-c=xml"), folder + "/job.xml"}, temporary.path());
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    // The same names and contents either way.
    for (const char *name : {"first.zip", "rel.zip"}) {
        // Becomes out-first.zip and out-rel.zip; 7z wants the folder joined to -o in one argument.
        const QString out = folder + "/out-" + name;
        QCOMPARE(runTool(QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-bd"),
                                                QStringLiteral("-o") + out, folder + '/' + name}),
                 0);
    }
    QVERIFY(contents(folder + "/out-first.zip") == contents(folder + "/out-rel.zip"));
    QCOMPARE(contents(folder + "/out-rel.zip/docs"), contents(folder + "/docs"));
}

void EndToEndTest::noPasswordInLog()
{
    const QString folder = freshFolder(QStringLiteral("password"));
    copyCorpus(folder);
    const QByteArray password = "Zq7uniquePw";
    QVERIFY(writeFile(folder + "/secret.xml",
                      "<Main><operation>Compress</operation><format>7z</format><password>" + password +
                          "</password><target>s.7z</target><files><file>docs</file>"
                          "</files></Main>"));
    const Run run = runProgram({QStringLiteral("-c=xml"), folder + "/secret.xml"}, folder);
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    // An empty log would pass the next check without showing anything.
    QVERIFY(!run.log.isEmpty());
    QVERIFY2(!run.log.contains(QString::fromLatin1(password)), qPrintable(run.log));
    QCOMPARE(runTool(QStringLiteral("7z"),
                     {QStringLiteral("t"), QStringLiteral("-p") + password, folder + "/s.7z"}),
             0);
}

QTEST_MAIN(EndToEndTest)
#include "tst_endtoend.moc"
