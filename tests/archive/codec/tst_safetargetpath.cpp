/*
 * Pins down how item paths from an archive are mapped below a destination folder. Most slots are
 * table driven: a _data slot supplies rows and its partner runs once for each. The whole mapping
 * is tested first, then the splitting into parts, the joining of parts supplied by a caller, and
 * the test of whether one path lies under another. Where a target path is returned, an empty
 * string means refusal.
 */
#include "safetargetpath.h"

#include <QDir>
#include <QtTest>

class SafeTargetPathTest : public QObject
{
    Q_OBJECT

private slots:
    void targets_data();
    void targets();
    void parts_data();
    void parts();
    void relativeDestinationIsAbsolute();
    void partsFromCallerAreChecked_data();
    void partsFromCallerAreChecked();
    void under_data();
    void under();
};

void SafeTargetPathTest::targets_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("itemPath");
    // Empty: refused.
    QTest::addColumn<QString>("expected");

    const QString d = QStringLiteral("/tmp/dest");
    QTest::newRow("plain") << d << "a/b.txt"
                           << "/tmp/dest/a/b.txt";
    QTest::newRow("trailing slash on destination") << "/tmp/dest/"
                                                   << "a"
                                                   << "/tmp/dest/a";
    // A parent part is refused and not resolved. This holds even for a/b/../c below, which would
    // stay inside the destination.
    QTest::newRow("parent twice") << d << "../../evil.txt"
                                  << "";
    QTest::newRow("parent inside") << d << "a/../../e.txt"
                                   << "";
    QTest::newRow("parent after going down") << d << "a/b/../c"
                                             << "";
    // Backslashes count as separators, so this is the same climb as ../../x and not one odd file
    // name.
    QTest::newRow("backslash parents") << d << "..\\..\\x"
                                       << "";
    QTest::newRow("lone parent") << d << ".."
                                 << "";
    // Leading and doubled slashes yield empty parts, which are dropped; an absolute path therefore
    // lands below the destination.
    QTest::newRow("absolute lands inside") << d << "/abs/e.txt"
                                           << "/tmp/dest/abs/e.txt";
    QTest::newRow("double slash absolute") << d << "//abs//e.txt"
                                           << "/tmp/dest/abs/e.txt";
    // A colon becomes an underscore, so c:x.txt turns into the plain name c_x.txt.
    QTest::newRow("drive prefix") << d << "c:x.txt"
                                  << "/tmp/dest/c_x.txt";
    QTest::newRow("drive root") << d << "c:\\x\\y.txt"
                                << "/tmp/dest/c_/x/y.txt";
    // Only a part that is exactly two dots is a parent. Here the part is "..:", which ends as the
    // ordinary name ".._".
    QTest::newRow("colon in a part is no parent") << d << "..:/x"
                                                  << "/tmp/dest/.._/x";
    QTest::newRow("windows separators") << d << "win\\sub\\a.txt"
                                        << "/tmp/dest/win/sub/a.txt";
    QTest::newRow("dot parts dropped") << d << "./a/./b"
                                       << "/tmp/dest/a/b";
    QTest::newRow("dot is the destination") << d << "."
                                            << "/tmp/dest";
    QTest::newRow("empty is the destination") << d << ""
                                              << "/tmp/dest";
    QTest::newRow("dots in names are names") << d << "...x/..y"
                                             << "/tmp/dest/...x/..y";
    // The string is put together from pieces because converting a C string would stop at the NUL
    // and lose the character under test.
    QTest::newRow("nul refused") << d << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << "";
    QTest::newRow("no destination") << ""
                                    << "a"
                                    << "";
    // The root already ends in a slash; joining must not produce //etc/x.
    QTest::newRow("root destination") << "/"
                                      << "etc/x"
                                      << "/etc/x";
}

void SafeTargetPathTest::targets()
{
    QFETCH(QString, destination);
    QFETCH(QString, itemPath);
    QFETCH(QString, expected);
    QCOMPARE(safeTargetPath(destination, itemPath), expected);
}

void SafeTargetPathTest::parts_data()
{
    QTest::addColumn<QString>("itemPath");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("refused");
    QTest::newRow("mixed separators") << "/a\\b//c/" << QStringList{"a", "b", "c"} << false;
    QTest::newRow("colons everywhere") << "a:b/c:" << QStringList{"a_b", "c_"} << false;
    QTest::newRow("parent") << "a/../b" << QStringList() << true;
    // An empty list alone does not mean refusal: "./." has no parts left but is accepted, while
    // a/../b above gives the same empty list with the flag set.
    QTest::newRow("only dots") << "./." << QStringList() << false;
}

void SafeTargetPathTest::parts()
{
    QFETCH(QString, itemPath);
    QFETCH(QStringList, expected);
    QFETCH(bool, refused);
    // Starts as the opposite of the expected value, so the function has to write the flag in both
    // cases to pass.
    bool wasRefused = !refused;
    QCOMPARE(cleanItemPathParts(itemPath, &wasRefused), expected);
    QCOMPARE(wasRefused, refused);
}

void SafeTargetPathTest::relativeDestinationIsAbsolute()
{
    // A relative destination is resolved against the current directory, so the result does not
    // change its meaning if that directory changes later.
    QCOMPARE(safeTargetPath(QStringLiteral("out"), QStringLiteral("x")),
             QDir::current().absoluteFilePath(QStringLiteral("out/x")));
}

void SafeTargetPathTest::partsFromCallerAreChecked_data()
{
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QString>("expected");
    QTest::newRow("clean") << QStringList{"a", "b"} << "/d/a/b";
    QTest::newRow("none") << QStringList() << "/d";
    QTest::newRow("parent") << QStringList{"a", ".."} << "";
    // Parts are not split again. One that contains a separator is refused whole, since a/../../x
    // could otherwise climb out of /d.
    QTest::newRow("separator inside") << QStringList{"a/../../x"} << "";
    // Unlike the empty pieces of an item path, which are skipped, an empty part handed in by a
    // caller is an error.
    QTest::newRow("empty part") << QStringList{""} << "";
}

void SafeTargetPathTest::partsFromCallerAreChecked()
{
    QFETCH(QStringList, parts);
    QFETCH(QString, expected);
    QCOMPARE(safeTargetPathFromParts(QStringLiteral("/d"), parts), expected);
}

void SafeTargetPathTest::under_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("expected");
    QTest::newRow("itself") << "/a/b"
                            << "/a/b/" << true;
    QTest::newRow("below") << "/a/b/c"
                           << "/a/b" << true;
    // A bare prefix comparison would accept this row, because /a/bc begins with /a/b. The match
    // has to end at a separator.
    QTest::newRow("sibling with the same prefix") << "/a/bc"
                                                  << "/a/b" << false;
    QTest::newRow("parent") << "/a"
                            << "/a/b" << false;
    // The base is itself a separator, so adding another one before comparing would make //, which
    // /x does not begin with.
    QTest::newRow("under root") << "/x"
                                << "/" << true;
}

void SafeTargetPathTest::under()
{
    QFETCH(QString, path);
    QFETCH(QString, base);
    QFETCH(bool, expected);
    QCOMPARE(isPathUnder(path, base), expected);
}

QTEST_GUILESS_MAIN(SafeTargetPathTest)
#include "tst_safetargetpath.moc"
