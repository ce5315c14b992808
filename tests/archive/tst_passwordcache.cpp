/*
 * Checks that a password stored for an archive path is found again for the same file, not for
 * another or recreated one, also while a second thread is reading, and that it stays out of the
 * log. The tests share one temporary folder and one process-wide cache, so each uses paths of its
 * own. Qt Test runs the slots in the order they are declared, after initTestCase. That puts the
 * log check last, where the log already covers the passwords stored by the other tests.
 */
#include "logwriter.h"
#include "passwordcache.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {

// Read in two places that must agree: initTestCase installs the log handler, and logShowsKeysOnly
// reads what it wrote or skips itself.
bool loggingOn()
{
    return qgetenv("TomlivarLog") == "1";
}

bool makeFile(const QString &path, const QByteArray &content = "data")
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(content) == content.size();
}

// The number ties each password to its path, so a lookup that returns another entry's password can
// be recognised. The Cyrillic letter adds a character outside ASCII.
QString storedPassword(int i)
{
    return QStringLiteral("pw-%1-ж").arg(i);
}

// The test creates no files under this folder, so these entries are stored and found for paths
// that do not exist.
QString storedPath(const QString &folder, int i)
{
    return folder + QStringLiteral("/many/archive%1.7z").arg(i);
}

} // namespace

class PasswordCacheTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void emptyPassword();
    void sameEntry_data();
    void sameEntry();
    void recreatedFile();
    void concurrentLookups();
    void logShowsKeysOnly();

private:
    QTemporaryDir folder;
};

void PasswordCacheTest::initTestCase()
{
    QVERIFY(folder.isValid());
    if (loggingOn())
        installLogHandler(QStringLiteral("tst_passwordcache.log"));
}

void PasswordCacheTest::emptyPassword()
{
    const QString path = folder.filePath(QStringLiteral("empty.7z"));
    QVERIFY(makeFile(path));
    setPasswordInTheCache(path, QStringLiteral("before"));
    QCOMPARE(getPasswordFromCache(path), QStringLiteral("before"));
    // An empty password replaces the earlier one: nothing is known any more.
    setPasswordInTheCache(path, QString());
    // A file with no known password gives an empty string as well, so a caller cannot tell the two
    // cases apart.
    QCOMPARE(getPasswordFromCache(path), QString());
}

void PasswordCacheTest::sameEntry_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("looked");
    QTest::addColumn<bool>("same");
    QTest::addColumn<QStringList>("files");

    // Each row has a directory of its own, d1 to d4, so that an entry from an earlier row cannot
    // answer a lookup.
    QTest::newRow("doubled slash") << "d1//a.7z"
                                   << "d1/a.7z" << true << QStringList{"d1/a.7z"};
    QTest::newRow("tripled slash") << "d2/a.7z"
                                   << "d2///a.7z" << true << QStringList{"d2/a.7z"};
    // A backslash is a name character here: these are two files.
    QTest::newRow("backslash is a name") << "d3/a\\b.7z"
                                         << "d3/a/b.7z" << false << QStringList{"d3/a\\b.7z", "d3/a/b.7z"};
    QTest::newRow("other file") << "d4/a.7z"
                                << "d4/b.7z" << false << QStringList{"d4/a.7z", "d4/b.7z"};
}

void PasswordCacheTest::sameEntry()
{
    QFETCH(QString, stored);
    QFETCH(QString, looked);
    QFETCH(bool, same);
    QFETCH(QStringList, files);

    const QString root = folder.path() + QLatin1Char('/');
    // In the rows that expect no match both files exist, so an empty result cannot be put down to
    // a missing file.
    for (const QString &file : files) {
        QVERIFY(QDir().mkpath(QFileInfo(root + file).absolutePath()));
        QVERIFY(makeFile(root + file));
    }
    // With the row's name in the password, a hit on another row's entry would not compare equal.
    const QString password = QStringLiteral("pw of ") + QString::fromLatin1(QTest::currentDataTag());
    setPasswordInTheCache(root + stored, password);
    QCOMPARE(getPasswordFromCache(root + stored), password);
    QCOMPARE(getPasswordFromCache(root + looked), same ? password : QString());
    QCOMPARE(passwordCacheKey(root + stored) == passwordCacheKey(root + looked), same);
}

void PasswordCacheTest::recreatedFile()
{
    const QString path = folder.filePath(QStringLiteral("recreated.7z"));
    QVERIFY(makeFile(path));
    setPasswordInTheCache(path, QStringLiteral("old"));
    QCOMPARE(getPasswordFromCache(path), QStringLiteral("old"));
    const QString oldKey = passwordCacheKey(path);

    QVERIFY(QFile::remove(path));
    // The new file has the same path and content, so the key must change through something else.
    // Waiting over a second lets even a timestamp kept in whole seconds differ.
    QThread::msleep(1100);
    QVERIFY(makeFile(path));
    QVERIFY(passwordCacheKey(path) != oldKey);
    QCOMPARE(getPasswordFromCache(path), QString());
}

void PasswordCacheTest::logShowsKeysOnly()
{
    if (!loggingOn())
        QSKIP("needs TomlivarLog=1: the run registered as passwordcache_log checks the log");
    const QString path = folder.filePath(QStringLiteral("logged.7z"));
    QVERIFY(makeFile(path));
    const QString password = QString::fromUtf8("never-in-the-log-ё");
    setPasswordInTheCache(path, password);
    QCOMPARE(getPasswordFromCache(path), password);

    QFile log(logFilePath());
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(logFilePath()));
    const QByteArray content = log.readAll();
    const QByteArray key = passwordCacheKey(path).toUtf8();
    // Finding the key after each function name shows that both calls were logged, so the missing
    // password below is not merely the result of an empty log.
    QVERIFY(content.contains("setPasswordInTheCache " + key));
    QVERIFY(content.contains("getPasswordFromCache " + key));
    QVERIFY(!content.contains(password.toUtf8()));
    // Nor any password the other cases stored.
    QVERIFY(!content.contains("pw of "));
    QVERIFY(!content.contains(storedPassword(1).toUtf8()));
}

void PasswordCacheTest::concurrentLookups()
{
    const int count = 10000;
    std::atomic<bool> stop{false};
    std::atomic<int> lookups{0};
    std::atomic<int> wrong{0};
    const QString root = folder.path();
    // The lambda captures locals by reference, so the thread has to end before this function
    // returns.
    QThread *job = QThread::create([&] {
        int i = 0;
        while (!stop) {
            const QString found = getPasswordFromCache(storedPath(root, i));
            // An empty result is fine, as the main thread may not have stored that entry yet.
            // Anything else must be the password that belongs to i.
            if (!found.isEmpty() && found != storedPassword(i))
                ++wrong;
            ++lookups;
            // 7 shares no factor with 10000, so the steps reach every index before one repeats:
            // after 9996 comes 3.
            i = (i + 7) % count;
        }
    });
    job->start();
    for (int i = 0; i < count; ++i)
        setPasswordInTheCache(storedPath(root, i), storedPassword(i));
    stop = true;
    // The thread must have finished before it is deleted, since destroying a running QThread
    // aborts the program.
    QVERIFY(job->wait(20000));
    delete job;
    QCOMPARE(wrong.load(), 0);
    // Zero wrong answers prove nothing unless lookups took place.
    QVERIFY(lookups > 0);
    // Samples eleven entries from 0 to 9970. The oldest is among them, so a cache that dropped
    // early entries to make room would fail.
    for (int i = 0; i < count; i += 997)
        QCOMPARE(getPasswordFromCache(storedPath(root, i)), storedPassword(i));
}

QTEST_GUILESS_MAIN(PasswordCacheTest)
#include "tst_passwordcache.moc"
