/*
 * Fills a WrittenFileSet with seven paths and checks that it answers as a QSet of the same paths:
 * membership, near misses, the full list and removal. The data rows vary the base and whether
 * setBase() runs before or after the inserts, and the expected answers are the same in every row.
 */
#include "writtenfileset.h"

#include <QtTest>

// The compact set of a job's written files answers as a plain set of their paths would.
class WrittenFileSetTest : public QObject
{
    Q_OBJECT

private slots:
    void answersAsAPlainSet_data();
    void answersAsAPlainSet();
};

void WrittenFileSetTest::answersAsAPlainSet_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("baseBeforeInserts");
    QTest::newRow("base first") << "/out" << true;
    QTest::newRow("base after the inserts") << "/out" << false;
    QTest::newRow("base with a slash") << "/out/" << true;
    QTest::newRow("no base") << "" << true;
}

void WrittenFileSetTest::answersAsAPlainSet()
{
    QFETCH(QString, base);
    QFETCH(bool, baseBeforeInserts);
    // The mix covers paths under the base, the base itself, another folder that merely begins with
    // the same letters, a relative path and a name beyond Latin-1.
    const QStringList paths = {"/out/a.txt",
                               "/out/deep/b.txt",
                               QString::fromUtf8("/out/папка/файл 日本🔑.txt"),
                               "/outside/c.txt",
                               "/out",
                               "relative/d.txt",
                               "/other/out/e.txt"};
    WrittenFileSet set;
    if (baseBeforeInserts)
        set.setBase(base);
    QVERIFY(set.isEmpty());
    for (const QString &path : paths)
        set.insert(path);
    if (!baseBeforeInserts)
        set.setBase(base);
    for (const QString &path : paths)
        QVERIFY2(set.contains(path), qPrintable(path));
    // Near misses: a shortened name, a folder known only as a parent, the base run together with a
    // name, a missing leading slash, and "/out/" where "/out" was inserted.
    for (const char *other : {"/out/a.tx", "/out/deep", "/outa.txt", "out/a.txt", "/out/"})
        QVERIFY2(!set.contains(QString::fromUtf8(other)), other);
    QCOMPARE(set.paths(), QSet<QString>(paths.cbegin(), paths.cend()));
    set.remove(QStringLiteral("/out/deep/b.txt"));
    set.remove(QStringLiteral("/outside/c.txt"));
    QVERIFY(!set.contains(QStringLiteral("/out/deep/b.txt")));
    QVERIFY(!set.contains(QStringLiteral("/outside/c.txt")));
    QCOMPARE(set.paths().size(), paths.size() - 2);
}

QTEST_GUILESS_MAIN(WrittenFileSetTest)
#include "tst_writtenfileset.moc"
