/*
 * Checks how a path is divided into an archive on disk and the part inside it. Going from the
 * left, the first piece that names a regular file is the archive; if there is none, the whole path
 * comes back and the inner part is empty. initTestCase builds a tree of files, folders, links and
 * a FIFO and makes it the current folder, which the relative row needs. cleanupTestCase goes back
 * to the former folder.
 */
#include "archivepaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/types.h>

class TestArchivePaths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void splitsAtTheFirstRegularFile_data();
    void splitsAtTheFirstRegularFile();

private:
    QTemporaryDir tree;
    // The current folder belongs to the whole process, so the old one is kept for cleanupTestCase.
    QString previousCurrent;
};

static void makeFile(const QString &path)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write("PK");
}

// <t>/a/b.zip            a file (the archive)
// <t>/b.zip              a file, reached through a doubled slash
// <t>/c\d.zip            a file whose name holds a backslash; <t>/c is a file too, as a decoy
// <t>/dir.zip            a folder with an archive-like name
// <t>/pipe.zip           a FIFO: never an archive, and opening it would block
// <t>/link.zip           a symbolic link to a/b.zip
// <t>/dangling.zip       a symbolic link to nothing
void TestArchivePaths::initTestCase()
{
    QVERIFY(tree.isValid());
    const QString t = tree.path();
    QVERIFY(QDir().mkpath(t + "/a"));
    makeFile(t + "/a/b.zip");
    makeFile(t + "/b.zip");
    makeFile(t + "/c\\d.zip");
    // If the backslash were taken for a separator, the search would stop at this file and return
    // "c" as the archive.
    makeFile(t + "/c");
    QVERIFY(QDir().mkpath(t + "/dir.zip/x"));
    // mkfifo takes the name as bytes, so it is encoded as Qt encodes its own file names.
    QCOMPARE(::mkfifo(QFile::encodeName(t + "/pipe.zip").constData(), 0600), 0);
    QVERIFY(QFile::link(t + "/a/b.zip", t + "/link.zip"));
    QVERIFY(QFile::link(t + "/missing.zip", t + "/dangling.zip"));
    previousCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(t));
}

void TestArchivePaths::cleanupTestCase()
{
    // Leaves the tree before its destructor deletes it.
    QDir::setCurrent(previousCurrent);
}

void TestArchivePaths::splitsAtTheFirstRegularFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("archivePart");
    QTest::addColumn<QString>("innerPart");

    const QString t = tree.path();
    QTest::newRow("inside an archive") << t + "/a/b.zip/x/y" << t + "/a/b.zip"
                                       << "x/y";
    QTest::newRow("plain folder") << t + "/a" << t + "/a"
                                  << "";
    QTest::newRow("nothing exists") << t + "/none/x/y" << t + "/none/x/y"
                                    << "";
    // Only the first match counts, so the second full path stays in the inner part untouched.
    QTest::newRow("archive path again inside") << t + "/a/b.zip/y" + t + "/a/b.zip" << t + "/a/b.zip"
                                               << "y" + t + "/a/b.zip";
    QTest::newRow("backslash in a file name") << t + "/c\\d.zip/x" << t + "/c\\d.zip"
                                              << "x";
    QTest::newRow("the archive itself") << t + "/a/b.zip" << t + "/a/b.zip"
                                        << "";
    QTest::newRow("trailing slash") << t + "/a/b.zip/" << t + "/a/b.zip"
                                    << "";
    // One slash after the archive is dropped as the separator and the next one is kept: "b.zip//x"
    // leaves "/x". Doubled slashes before the archive stay as they were given.
    QTest::newRow("only one slash removed") << t + "//a/b.zip//x" << t + "//a/b.zip"
                                            << "/x";
    QTest::newRow("doubled slash before the archive") << t + "//b.zip/x" << t + "//b.zip"
                                                      << "x";
    QTest::newRow("folder named like an archive") << t + "/dir.zip/x/y" << t + "/dir.zip/x/y"
                                                  << "";
    QTest::newRow("FIFO is not an archive") << t + "/pipe.zip/x" << t + "/pipe.zip/x"
                                            << "";
    QTest::newRow("device is not an archive") << "/dev/null/x"
                                              << "/dev/null/x"
                                              << "";
    // The link counts as the file it leads to, but the result keeps the link's own path.
    QTest::newRow("link to an archive") << t + "/link.zip/x" << t + "/link.zip"
                                        << "x";
    QTest::newRow("dangling link") << t + "/dangling.zip/x" << t + "/dangling.zip/x"
                                   << "";
    QTest::newRow("relative path") << "a/b.zip/x"
                                   << "a/b.zip"
                                   << "x";
    QTest::newRow("empty path") << ""
                                << ""
                                << "";
}

void TestArchivePaths::splitsAtTheFirstRegularFile()
{
    QFETCH(QString, path);
    QFETCH(QString, archivePart);
    QFETCH(QString, innerPart);

    // A value that is not empty shows that the function clears the inner part where no archive is
    // found.
    QString inner = "stale";
    QCOMPARE(splitArchivePath(path, inner), archivePart);
    QCOMPARE(inner, innerPart);
}

QTEST_GUILESS_MAIN(TestArchivePaths)
#include "tst_archivepaths.moc"
