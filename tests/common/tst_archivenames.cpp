/*
 * Checks the functions that derive names from paths: a free file name, an extraction folder, an
 * archive's base name, and paths with their suffix read or removed. Each check is a pair of slots,
 * one that lists inputs with the expected result and one that makes the call and compares.
 * initTestCase builds a small tree first, because free names and extraction folders depend on what
 * exists on disk. Many other rows use invented paths, Windows ones among them, which are only
 * taken apart as text.
 */
#include "archivepaths.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The names the dialogs and jobs propose, against a small real tree:
// <t>/a.txt, <t>/a_1.txt           two files
// <t>/arc.7z, <t>/arc_backup1.7z   an archive and an old backup of it
// <t>/data/                        a folder without a suffix
// <t>/data_1 -> nowhere            a dangling link: the name is taken all the same
// <t>/New folder/                  a folder with a space
// <t>/in/data.tar.gz, <t>/in/data/ an archive and its extraction folder
class TestArchiveNames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void uniqueFileName_data();
    void uniqueFileName();
    void suggestExtractDirectory_data();
    void suggestExtractDirectory();
    void pathWithoutExtension_data();
    void pathWithoutExtension();
    void suggestArchiveBaseName_data();
    void suggestArchiveBaseName();
    void removeArchiveExtension_data();
    void removeArchiveExtension();
    void fileSuffix_data();
    void fileSuffix();
    void isVolumeSuffix_data();
    void isVolumeSuffix();

private:
    // Gives the full path of a name in the tree, whether or not anything exists there.
    QString at(const QString &name) const { return tree.filePath(name); }
    // Deletes the folder and its contents when the test object is destroyed.
    QTemporaryDir tree;
};

// The folder must exist already, as opening a file creates none. A failed QVERIFY leaves only this
// helper: the failure is recorded, but the caller goes on.
static void makeFile(const QString &path)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write("x");
}

void TestArchiveNames::initTestCase()
{
    QVERIFY(tree.isValid());
    for (const char *name : {"a.txt", "a_1.txt", "arc.7z", "arc_backup1.7z", "in/data.tar.gz"}) {
        // Makes the parent folder first, which "in/data.tar.gz" needs. mkpath also succeeds when
        // the folder is already there.
        QVERIFY(QDir().mkpath(QFileInfo(at(name)).path()));
        makeFile(at(name));
    }
    for (const char *name : {"data", "New folder", "in/data"})
        QVERIFY(QDir().mkpath(at(name)));
    // The first argument is the target, the second the link. The target is never created, which
    // leaves the link dangling.
    QVERIFY(QFile::link(at("nowhere"), at("data_1")));
}

// The number replaces %1, counts up from 1 to the first free name and goes in before the last
// suffix. With onlyIfExists set, a free path comes back unchanged; without it, a number is added
// even to a free path.
void TestArchiveNames::uniqueFileName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("onlyIfExists");
    QTest::addColumn<QString>("expected");

    QTest::newRow("_%1, true, free") << at("new.zip") << "_%1" << true << at("new.zip");
    // a.txt and a_1.txt both exist, so the first free number is 2.
    QTest::newRow("_%1, true, taken twice") << at("a.txt") << "_%1" << true << at("a_2.txt");
    QTest::newRow("_%1, false, free") << at("new.zip") << "_%1" << false << at("new_1.zip");
    // Only the last suffix stays at the end: "a.tar.gz" is split into "a.tar" and "gz", and the
    // number goes between them.
    QTest::newRow("_tmp%1, false, missing Windows path") << "C:/t/a.tar.gz"
                                                         << "_tmp%1" << false << "C:/t/a.tar_tmp1.gz";
    QTest::newRow("_tmp%1, false, taken") << at("arc.7z") << "_tmp%1" << false << at("arc_tmp1.7z");
    // arc_backup1.7z is in the tree, so the count moves on to 2 and the old backup is not
    // overwritten.
    QTest::newRow("_backup%1, false, old backup there")
        << at("arc.7z") << "_backup%1" << false << at("arc_backup2.7z");
    QTest::newRow(" (%1), true, folder taken") << at("New folder") << " (%1)" << true << at("New folder (1)");
    QTest::newRow(" (%1), true, free") << at("Other folder") << " (%1)" << true << at("Other folder");
    // data is a folder and data_1 a dangling link. A check that follows links would call data_1
    // free, so this row fails unless the link itself is seen.
    QTest::newRow("folder without suffix, dangling link skipped")
        << at("data") << "_%1" << true << at("data_2");
    // The number is added to the whole name: "data_1" becomes "data_1_1" and is not counted on to
    // "data_2".
    QTest::newRow("dangling link itself is taken") << at("data_1") << "_%1" << true << at("data_1_1");
    // Without %1 there is no number to change, so the path comes back as it is, even though it is
    // taken.
    QTest::newRow("empty pattern") << at("a.txt") << "" << false << at("a.txt");
}

void TestArchiveNames::uniqueFileName()
{
    QFETCH(QString, path);
    QFETCH(QString, pattern);
    QFETCH(bool, onlyIfExists);
    QFETCH(QString, expected);
    // The :: is needed because the slot has the same name and would hide the global function. The
    // other tests here do the same.
    QCOMPARE(::uniqueFileName(path, pattern, onlyIfExists), expected);
}

// Without ownFolder the result is the folder that holds the archive, whatever the setting. With
// it, the result is a folder named after the archive, and the setting matters only if that folder
// exists.
void TestArchiveNames::suggestExtractDirectory_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<bool>("ownFolder");
    QTest::addColumn<bool>("appendNumber");
    QTest::addColumn<QString>("expected");

    QTest::newRow("archive's folder") << at("in/data.tar.gz") << false << true << at("in");
    QTest::newRow("archive's folder, Windows path") << "C:/x/archive.zip" << false << false << "C:/x";
    QTest::newRow("own folder present, setting off")
        << at("in/data.tar.gz") << true << false << at("in/data");
    // in/data exists, so the setting leads to in/data_1; in the row above, with the setting off,
    // the existing folder is proposed again.
    QTest::newRow("own folder present, setting on")
        << at("in/data.tar.gz") << true << true << at("in/data_1");
    QTest::newRow("own folder absent, setting off") << at("in/fresh.zip") << true << false << at("in/fresh");
    QTest::newRow("own folder absent, setting on") << at("in/fresh.zip") << true << true << at("in/fresh");
}

void TestArchiveNames::suggestExtractDirectory()
{
    QFETCH(QString, archive);
    QFETCH(bool, ownFolder);
    QFETCH(bool, appendNumber);
    QFETCH(QString, expected);
    // The setting is no argument of the function, so each row stores its own value first and does
    // not depend on the row before. Reading it back tells a setting that was not stored from a
    // wrong path.
    writeBoolSetting("AppendNumberToDirectory", appendNumber);
    QCOMPARE(readBoolSetting("AppendNumberToDirectory"), appendNumber);
    QCOMPARE(::suggestExtractDirectory(archive, ownFolder), expected);
}

// With completeBaseName the name is cut at its last dot, otherwise at its first: "a.tar.gz" gives
// "a.tar" or "a".
void TestArchiveNames::pathWithoutExtension_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("completeBaseName");
    QTest::addColumn<QString>("expected");

    QTest::newRow("bare name") << "report" << true << "report";
    QTest::newRow("relative, complete") << "a.tar.gz" << true << "a.tar";
    QTest::newRow("relative, base") << "a.tar.gz" << false << "a";
    QTest::newRow("Windows path, base") << "C:/a.b.c" << false << "C:/a";
    QTest::newRow("Windows path, complete") << "C:/a.b.c" << true << "C:/a.b";
    // The folder is "/" itself, and the result must not begin with two slashes.
    QTest::newRow("in the root") << "/a.zip" << true << "/a";
    QTest::newRow("in a folder") << "/d/e/a.tar.gz" << false << "/d/e/a";
    // Only dots in the last part of the path count, so the one in "d.x" cuts nothing off.
    QTest::newRow("dot in the folder") << "/d.x/file" << true << "/d.x/file";
    // The only dot is the first character, so nothing remains of the name and the path ends with
    // the slash.
    QTest::newRow("hidden file") << "/d/.bashrc" << true << "/d/";
}

void TestArchiveNames::pathWithoutExtension()
{
    QFETCH(QString, path);
    QFETCH(bool, completeBaseName);
    QFETCH(QString, expected);
    QCOMPARE(::pathWithoutExtension(path, completeBaseName), expected);
}

// A single source gives its own name, suffix included. Several sources give the name of the folder
// they lie in, and the word "root" stands in where that name would be empty.
void TestArchiveNames::suggestArchiveBaseName_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected");

    // With an empty target the result still begins with a slash, as "/" is the folder used.
    QTest::newRow("root, no target") << QStringList{"/"} << ""
                                     << "/root";
    QTest::newRow("root into a target") << QStringList{"/"} << "/t"
                                        << "/t/root";
    QTest::newRow("one file") << QStringList{"/d/src/notes.txt"} << "/t"
                              << "/t/notes.txt";
    QTest::newRow("one folder") << QStringList{"/d/src"} << "/t"
                                << "/t/src";
    QTest::newRow("several, named after their folder") << QStringList{"/d/src/a", "/d/src/b"} << "/t"
                                                       << "/t/src";
    // Both sources lie in "/", which has no name, so the result is the same as for "/" itself.
    QTest::newRow("several in the root") << QStringList{"/a", "/b"} << "/t"
                                         << "/t/root";
    QTest::newRow("Windows path string") << QStringList{"C:/a.b.c"} << "T"
                                         << "T/a.b.c";
}

void TestArchiveNames::suggestArchiveBaseName()
{
    QFETCH(QStringList, sources);
    QFETCH(QString, target);
    QFETCH(QString, expected);
    QCOMPARE(::suggestArchiveBaseName(sources, target), expected);
}

// Takes off one suffix at most, and only that of an archive, in upper or lower case. "a.tar.gz"
// therefore keeps its "tar", although that is an archive's suffix too.
void TestArchiveNames::removeArchiveExtension_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("gz of a tar") << "a.tar.gz"
                                 << "a.tar";
    QTest::newRow("xz of a tar") << "/d/a.tar.xz"
                                 << "/d/a.tar";
    QTest::newRow("7z") << "x.7z"
                        << "x";
    QTest::newRow("upper case") << "x.RAR"
                                << "x";
    QTest::newRow("own format") << "C:/d/a.qz"
                                << "C:/d/a";
    QTest::newRow("no archive") << "x.txt"
                                << "x.txt";
    QTest::newRow("no suffix") << "x"
                               << "x";
}

void TestArchiveNames::removeArchiveExtension()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(::removeArchiveExtension(path), expected);
}

// The suffix is what follows the last dot of the file name, without the dot and in its original
// case.
void TestArchiveNames::fileSuffix_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("last suffix only") << "a.tar.gz"
                                      << "gz";
    // A leading dot counts like any other, so the rest of a hidden file's name is its suffix.
    QTest::newRow("hidden file") << ".bashrc"
                                 << "bashrc";
    QTest::newRow("none") << "noext"
                          << "";
    QTest::newRow("dot in the folder only") << "/d.x/file"
                                            << "";
    QTest::newRow("case kept") << "C:/A.ZIP"
                               << "ZIP";
}

void TestArchiveNames::fileSuffix()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(::fileSuffix(path), expected);
}

// A volume has a suffix of exactly three digits from 0 to 9, so two or four digits do not pass.
void TestArchiveNames::isVolumeSuffix_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("expected");

    QTest::newRow("001") << "a.7z.001" << true;
    QTest::newRow("999") << "/d/a.999" << true;
    QTest::newRow("01") << "a.01" << false;
    QTest::newRow("0001") << "a.0001" << false;
    QTest::newRow("zip") << "a.zip" << false;
    // Without a dot the digits are the name and not a suffix.
    QTest::newRow("digits in the name only") << "001" << false;
    // These are the Arabic-Indic digits 1 to 3. QChar::isDigit accepts them, so a check built on
    // it would wrongly pass this row.
    QTest::newRow("other digits") << QString::fromUtf8("a.\u0661\u0662\u0663") << false;
}

void TestArchiveNames::isVolumeSuffix()
{
    QFETCH(QString, path);
    QFETCH(bool, expected);
    QCOMPARE(::isVolumeSuffix(path), expected);
}

QTEST_GUILESS_MAIN(TestArchiveNames)
#include "tst_archivenames.moc"
