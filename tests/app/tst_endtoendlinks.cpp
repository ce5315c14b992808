/*
 * Hands the real program XML task files and judges each run by its exit code and by the shape of
 * the folders it leaves, a list of strings with an entry for each file, folder or link. The set-up
 * builds one source tree and records its shape, so it has to succeed before anything else runs.
 * The data-driven tests copy that tree into numbered folders of their own, which keeps the shared
 * one unchanged. The test of links leading out makes its own input and compares the surroundings
 * of the destination before and after the run.
 */
#include "filetree.h"
#include "programrun.h"

#include <QTemporaryDir>
#include <QtTest>

// Symbolic links through the real program: archives of the outside tools extracted by it, folders with
// links compressed by it and read back by it and by the outside tools, and links that would lead out
// of the destination, which it refuses.
using programrun::Run;
using programrun::runTool;
using programrun::writeFile;

class EndToEndLinksTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void outsideArchives_data();
    void outsideArchives();
    void roundTrip_data();
    void roundTrip();
    void linksThatLeadOut();

private:
    QString freshFolder(const QString &name);
    Run runTask(const QString &folder, const QByteArray &xml);

    QTemporaryDir temporary;
    QString tree;
    // The expected result of the full comparisons, taken from the tree itself rather than written
    // out by hand.
    QStringList shape;
    int folders = 0;
};

QString EndToEndLinksTest::freshFolder(const QString &name)
{
    // The counter keeps folders apart when data rows ask for the same name: with folders at 4,
    // "outside" becomes "5-outside".
    const QString folder = temporary.filePath(QStringLiteral("%1-%2").arg(++folders).arg(name));
    QDir().mkpath(folder);
    return folder;
}

Run EndToEndLinksTest::runTask(const QString &folder, const QByteArray &xml)
{
    const QString task = folder + QStringLiteral("/task.xml");
    // If the task file can't be written, the program isn't started and the caller gets a
    // default-made Run.
    if (!writeFile(task, xml))
        return Run();
    return programrun::runProgram({QStringLiteral("-c=xml"), task}, folder,
                                  freshFolder(QStringLiteral("home")));
}

void EndToEndLinksTest::initTestCase()
{
    QVERIFY(temporary.isValid());
    tree = temporary.filePath(QStringLiteral("tree"));
    // Nothing has made src or sub before this, so writeFile has to make the missing parent
    // folders.
    QVERIFY(writeFile(tree + "/src/file.txt", "hello\n"));
    QVERIFY(writeFile(tree + "/src/sub/in.txt", "inside\n"));
    // The targets are relative, so the links still fit after the tree is copied or extracted
    // elsewhere.
    QVERIFY(QFile::link(QStringLiteral("file.txt"), tree + "/src/tofile"));
    QVERIFY(QFile::link(QStringLiteral("sub"), tree + "/src/tosub"));
    // With no target to read, this one can only be kept by storing the link itself.
    QVERIFY(QFile::link(QStringLiteral("nothere"), tree + "/src/dangling"));
    // A loop, which a walk that followed links would never leave.
    QVERIFY(QFile::link(QStringLiteral("."), tree + "/src/loop"));
    // The four links are tofile, tosub, dangling and loop. Without this check, a shape that left
    // links out would make the later comparisons pass without testing them.
    shape = filetree::shapeOf(tree + "/src");
    QCOMPARE(shape.filter(QStringLiteral(" -> ")).size(), 4);
}

void EndToEndLinksTest::outsideArchives_data()
{
    // The command that makes the archive in the tree's folder; the archive; the links expected back,
    // "" for those of the tree.
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QStringList>("links");
    QTest::newRow("tar") << QStringList{"tar", "-cf", "x.tar", "src"} << "x.tar"
                         << "src" << QStringList();
    QTest::newRow("tarfile")
        << QStringList{"python3", "-c",
                       "import tarfile; t = tarfile.open('x.tar', 'w'); t.add('src'); t.close()"}
        << "x.tar"
        << "src" << QStringList();
    // tar and tarfile store links as links by default; zip needs -y for it and 7z needs -snl.
    QTest::newRow("zip -y") << QStringList{"zip", "-qry", "x.zip", "src"} << "x.zip"
                            << "src" << QStringList();
    QTest::newRow("7z -snl") << QStringList{"7z", "a", "-bd", "-snl", "x.7z", "src"} << "x.7z"
                             << "src" << QStringList();
    QTest::newRow("rar fixture") << QStringList{"cp", TOMLIVAR_FIXTURES_DIR "/rar/rar4-stored.rar", "x.rar"}
                                 << "x.rar"
                                 << "" << QStringList{"testlink -> test.txt"};
}

void EndToEndLinksTest::outsideArchives()
{
    QFETCH(QStringList, command);
    QFETCH(QString, archive);
    QFETCH(QString, root);
    QFETCH(QStringList, links);
    const QString folder = freshFolder(QStringLiteral("outside"));
    // cp -a copies links as links, so the loop and the dangling link reach the copy unchanged.
    QCOMPARE(runTool(QStringLiteral("cp"), {QStringLiteral("-a"), tree + "/src", folder}), 0);
    QCOMPARE(runTool(command.first(), command.mid(1), folder), 0);
    const Run run = runTask(folder, "<Main><target>out</target><files><file>" + archive.toUtf8() +
                                        "</file></files></Main>");
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    // The fixture's root is empty because its entries lie directly in the destination; the other
    // archives hold a src folder.
    const QStringList back = filetree::shapeOf(folder + "/out/" + root);
    // An empty list asks for the tree's whole shape. The fixture has other contents, so only its
    // link entries are compared.
    if (links.isEmpty())
        QCOMPARE(back, shape);
    else
        QCOMPARE(back.filter(QStringLiteral(" -> ")), links);
}

void EndToEndLinksTest::roundTrip_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("extension");
    // The outside tool that extracts it into the current folder ({a} the archive); none for "qz".
    QTest::addColumn<QStringList>("outside");
    // The 7z command takes the loop for a dangerous link unless told otherwise (-snld).
    QTest::newRow("7z") << "7z"
                        << "7z" << QStringList{"7z", "x", "-bd", "-snld", "{a}"};
    QTest::newRow("zip") << "zip"
                         << "zip" << QStringList{"unzip", "-q", "{a}"};
    QTest::newRow("tar") << "tar"
                         << "tar" << QStringList{"tar", "-xf", "{a}"};
    // The one row whose format name differs from its extension: the task says tar_gzip and the
    // archive is links.tar.gz.
    QTest::newRow("tar.gz") << "tar_gzip"
                            << "tar.gz" << QStringList{"bsdtar", "-xf", "{a}"};
    QTest::newRow("wim") << "wim"
                         << "wim" << QStringList{"7z", "x", "-bd", "-snld", "{a}"};
    QTest::newRow("qz") << "qz"
                        << "qz" << QStringList();
}

// The links come back from the program's own archives, through it and through the outside tools.
void EndToEndLinksTest::roundTrip()
{
    QFETCH(QString, format);
    QFETCH(QString, extension);
    QFETCH(QStringList, outside);
    const QString folder = freshFolder(QStringLiteral("round"));
    QCOMPARE(runTool(QStringLiteral("cp"), {QStringLiteral("-a"), tree + "/src", folder}), 0);
    const QString archive = QStringLiteral("links.") + extension;
    // When compressing, the target element names the archive. In the next task, which has no
    // operation element, it names the folder to extract into.
    Run run = runTask(folder, "<Main><operation>Compress</operation><format>" + format.toUtf8() +
                                  "</format><target>" + archive.toUtf8() +
                                  "</target><files><file>src</file></files></Main>");
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);

    run = runTask(folder,
                  "<Main><target>ours</target><files><file>" + archive.toUtf8() + "</file></files></Main>");
    QVERIFY2(run.finished, "time-out");
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(filetree::shapeOf(folder + "/ours/src"), shape);

    if (outside.isEmpty())
        return;
    const QString theirs = folder + "/theirs";
    // The outside tools extract into their current folder, so it must exist first. The archive is
    // therefore given with its full folder, since a bare name would be looked up in "theirs".
    QVERIFY(QDir().mkpath(theirs));
    outside.replaceInStrings(QStringLiteral("{a}"), folder + QLatin1Char('/') + archive);
    QCOMPARE(runTool(outside.first(), outside.mid(1), theirs), 0);
    QCOMPARE(filetree::shapeOf(theirs + "/src"), shape);
}

// A tar holding evil -> /etc/passwd and up -> ../../x: neither is made, the task fails, and nothing
// outside the destination changes.
void EndToEndLinksTest::linksThatLeadOut()
{
    const QString folder = freshFolder(QStringLiteral("leading-out"));
    const QString stage = folder + "/stage";
    QVERIFY(QDir().mkpath(stage));
    QVERIFY(QFile::link(QStringLiteral("/etc/passwd"), stage + "/evil"));
    // Seen from work/out this target is x beside work, which is inside the folder whose shape is
    // compared below.
    QVERIFY(QFile::link(QStringLiteral("../../x"), stage + "/up"));
    QVERIFY(writeFile(stage + "/fine.txt", "fine\n"));
    QCOMPARE(runTool(QStringLiteral("tar"),
                     {QStringLiteral("-cf"), QStringLiteral("../evil.tar"), QStringLiteral("evil"),
                      QStringLiteral("up"), QStringLiteral("fine.txt")},
                     stage),
             0);
    const QString work = folder + "/work";
    QVERIFY(QDir().mkpath(work));
    QVERIFY(QFile::rename(folder + "/evil.tar", work + "/evil.tar"));
    // Taken after the archive has been moved, so that the move doesn't count as a change.
    const QStringList before = filetree::shapeOf(folder);
    const Run run = runTask(work, "<Main><target>out</target><files><file>evil.tar</file></files></Main>");
    QVERIFY2(run.finished, "time-out");
    // The refused links make the task fail, yet fine.txt is still extracted.
    QCOMPARE(run.exitCode, 1);
    const QString fine =
        QString::fromLatin1(QCryptographicHash::hash("fine\n", QCryptographicHash::Sha1).toHex());
    QCOMPARE(filetree::shapeOf(work + "/out"), QStringList{"fine.txt=" + fine});
    // Beside the destination only the task file is new.
    QStringList after = filetree::shapeOf(folder);
    // The order of the remaining entries is kept, as the comparison with "before" goes entry by
    // entry. The home folder of the run lies beside this folder and so doesn't show up here.
    after.erase(std::remove_if(after.begin(), after.end(),
                               [](const QString &entry) {
                                   return entry.startsWith(QLatin1String("work/out/")) ||
                                          entry.startsWith(QLatin1String("work/task.xml="));
                               }),
                after.end());
    after.removeAll(QStringLiteral("work/out/"));
    QCOMPARE(after, before);
}

QTEST_MAIN(EndToEndLinksTest)
#include "tst_endtoendlinks.moc"
