/*
 * Runs the path, storage and size helpers on tables of input and expected output. Qt Test calls a
 * slot ending in _data first and then its partner once per row, where QFETCH picks up the columns.
 * initTestCase builds one temporary tree that the later slots share, so those that add files use
 * names of their own. Many slots bear the name of the helper they test; the leading :: then
 * reaches the free function, which the slot would otherwise hide.
 */
#include "networkpaths.h"
#include "pathutils.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// Test data columns store values by meta type, so both types are declared before addColumn and
// QFETCH use them.
Q_DECLARE_METATYPE(PathStyle)
Q_DECLARE_METATYPE(QDir::Filters)

// Path tests and edits, storage and size texts. The tree under <t>:
// d/a/, d/A/, d/src/      folders (names differ only in case)
// d/link -> d/src         a link to a folder
// file.txt                a file
// closed/                 a folder without any x bit
// mode0.txt               a file with mode 0
class TestPathUtils : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void normalizePath_data();
    void normalizePath();
    void isUncPath_data();
    void isUncPath();
    void driveRootOf_data();
    void driveRootOf();
    void separators_data();
    void separators();
    void applyHiddenItemsFilter_data();
    void applyHiddenItemsFilter();
    void isAncestorDirectory_data();
    void isAncestorDirectory();
    void isReadablePath_data();
    void isReadablePath();
    void isSameStorage_data();
    void isSameStorage();
    void createParentPath();
    void readTextLines();
    void formattedFileSize_data();
    void formattedFileSize();
    void localizeSizeUnits_data();
    void localizeSizeUnits();
    void connectNetworkServerOnlyLogs();

private:
    // An empty name gives the tree's own folder, which the "far above" row uses.
    QString at(const QString &name) const { return tree.filePath(name); }
    // Created with the test object, so it exists before initTestCase runs, and removed with it,
    // including files that tests leave behind.
    QTemporaryDir tree;
};

// The modes are changed last: without root rights, mode0.txt could not be opened for writing once
// its mode is 0.
void TestPathUtils::initTestCase()
{
    // As start-up sets it.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(tree.isValid());
    // mkpath creates d on the way. The names d/a and d/A give two folders only on a case-sensitive
    // file system.
    for (const char *name : {"d/a", "d/A", "d/src", "closed"})
        QVERIFY(QDir().mkpath(at(name)));
    QVERIFY(QFile::link(at("d/src"), at("d/link")));
    for (const char *name : {"file.txt", "mode0.txt"}) {
        QFile file(at(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("text\n");
    }
    // 0600 gives the owner r and w but no x: names in the folder can be listed, its entries not
    // reached.
    QCOMPARE(::chmod(QFile::encodeName(at("closed")).constData(), 0600), 0);
    QCOMPARE(::chmod(QFile::encodeName(at("mode0.txt")).constData(), 0), 0);
}

void TestPathUtils::normalizePath_data()
{
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("posix: empty") << PathStyle::Posix << ""
                                  << "";
    QTest::newRow("posix: runs of slashes") << PathStyle::Posix << "/a//b///c/"
                                            << "/a/b/c/";
    QTest::newRow("posix: leading pair") << PathStyle::Posix << "//host/share"
                                         << "/host/share";
    QTest::newRow("posix: backslashes are names") << PathStyle::Posix << "a\\\\b\\"
                                                  << "a\\\\b\\";
    QTest::newRow("posix: no drive rule") << PathStyle::Posix << "C:"
                                          << "C:";
    QTest::newRow("windows: empty") << PathStyle::Windows << ""
                                    << "";
    // With the backslash the text names the drive's root; C: alone would mean its current folder.
    QTest::newRow("windows: bare drive") << PathStyle::Windows << "C:"
                                         << "C:\\";
    // Slashes are converted one for one, so the pair survives as two backslashes.
    QTest::newRow("windows: slashes not collapsed") << PathStyle::Windows << "C:/a//b"
                                                    << "C:\\a\\\\b";
    // The text \\host\\share comes back unchanged, even its inner pair, unlike the two rows below.
    QTest::newRow("windows: UNC keeps every backslash") << PathStyle::Windows << "\\\\host\\\\share"
                                                        << "\\\\host\\\\share";
    // Three backslashes shrink to two, not one: a pair becomes one and the odd one stays behind
    // it.
    QTest::newRow("windows: three backslashes") << PathStyle::Windows << "a\\\\\\b"
                                                << "a\\\\b";
    // Without a host this is no UNC path, as isUncPath_data also expects, so the pair collapses to
    // one.
    QTest::newRow("windows: two backslashes alone") << PathStyle::Windows << "\\\\"
                                                    << "\\";
}

void TestPathUtils::normalizePath()
{
    // QFETCH declares a local named after the column; its type must match the one given to
    // addColumn, or the test aborts.
    QFETCH(PathStyle, style);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    ::normalizePath(path, style);
    QCOMPARE(path, expected);
}

void TestPathUtils::isUncPath_data()
{
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("expected");

    QTest::newRow("windows: forward slashes") << PathStyle::Windows << "//host/share" << true;
    QTest::newRow("windows: backslashes") << PathStyle::Windows << "\\\\host\\share" << true;
    QTest::newRow("windows: two backslashes alone") << PathStyle::Windows << "\\\\" << false;
    QTest::newRow("windows: drive") << PathStyle::Windows << "C:/a" << false;
    QTest::newRow("windows: empty") << PathStyle::Windows << "" << false;
    QTest::newRow("posix: forward slashes") << PathStyle::Posix << "//host/share" << false;
    QTest::newRow("posix: backslashes") << PathStyle::Posix << "\\\\host\\share" << false;
}

void TestPathUtils::isUncPath()
{
    QFETCH(PathStyle, style);
    QFETCH(QString, path);
    QFETCH(bool, expected);
    QCOMPARE(::isUncPath(path, style), expected);
    // The call without a style must agree with the native style, so rows of the other style are
    // left out here.
    if (style == nativePathStyle)
        QCOMPARE(::isUncPath(path), expected);
}

// The Posix rows depend on the running system, where /proc and /dev have to be mounted; the
// Windows rows name drives and hosts that need not exist.
void TestPathUtils::driveRootOf_data()
{
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    // The root file system gives an empty text, the same result as the missing path below.
    QTest::newRow("posix: root") << PathStyle::Posix << "/"
                                 << "";
    QTest::newRow("posix: mount point, not a prefix") << PathStyle::Posix << "/proc/self"
                                                      << "/proc";
    QTest::newRow("posix: device folder") << PathStyle::Posix << "/dev/null"
                                          << "/dev";
    QTest::newRow("posix: nothing there") << PathStyle::Posix << "/nonexistent-tomlivar/x"
                                          << "";
    QTest::newRow("windows: drive path") << PathStyle::Windows << "C:/a/b"
                                         << "C:";
    QTest::newRow("windows: bare drive") << PathStyle::Windows << "C:"
                                         << "C:";
    QTest::newRow("windows: UNC") << PathStyle::Windows << "\\\\host\\share\\dir"
                                  << "\\\\host\\share";
    QTest::newRow("windows: UNC with slashes") << PathStyle::Windows << "//host/share"
                                               << "\\\\host\\share";
    QTest::newRow("windows: relative") << PathStyle::Windows << "a/b"
                                       << "";
}

void TestPathUtils::driveRootOf()
{
    QFETCH(PathStyle, style);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(::driveRootOf(path, style), expected);
}

void TestPathUtils::separators_data()
{
    QTest::addColumn<bool>("leading");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("leading slash") << true << "/a"
                                   << "a";
    QTest::newRow("leading backslash") << true << "\\a"
                                       << "a";
    // One call removes a single separator: //a gives /a, and further down a// gives a/.
    QTest::newRow("only one leading") << true << "//a"
                                      << "/a";
    QTest::newRow("leading, none") << true << "a/"
                                   << "a/";
    QTest::newRow("leading, empty") << true << ""
                                    << "";
    QTest::newRow("trailing root") << false << "/"
                                   << "";
    QTest::newRow("trailing slash") << false << "a/"
                                    << "a";
    QTest::newRow("trailing backslash") << false << "a\\"
                                        << "a";
    QTest::newRow("only one trailing") << false << "a//"
                                       << "a/";
    QTest::newRow("trailing, empty") << false << ""
                                     << "";
}

void TestPathUtils::separators()
{
    QFETCH(bool, leading);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    if (leading)
        removeLeadingSeparator(path);
    else
        removeTrailingSeparator(path);
    QCOMPARE(path, expected);
}

void TestPathUtils::applyHiddenItemsFilter_data()
{
    QTest::addColumn<QDir::Filters>("filters");
    QTest::addColumn<bool>("showHidden");
    QTest::addColumn<QDir::Filters>("expected");

    // Showing adds Hidden and takes Dirs away; the other flags stay.
    QTest::newRow("show hidden")
        << QDir::Filters(QDir::Dirs | QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot) << true
        << QDir::Filters(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot | QDir::Hidden);
    // Hiding does the reverse: Hidden goes and Dirs is added although the input lacked it, while
    // System stays.
    QTest::newRow("hide hidden") << QDir::Filters(QDir::Files | QDir::Hidden | QDir::System) << false
                                 << QDir::Filters(QDir::Files | QDir::System | QDir::Dirs);
}

void TestPathUtils::applyHiddenItemsFilter()
{
    QFETCH(QDir::Filters, filters);
    QFETCH(bool, showHidden);
    QFETCH(QDir::Filters, expected);
    ::applyHiddenItemsFilter(filters, showHidden);
    QCOMPARE(int(filters), int(expected));
}

// The path need not exist, but the folder must. Links are followed in the folder and in the path's
// parent part, so the answer can differ from a comparison of the two texts.
void TestPathUtils::isAncestorDirectory_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("expected");

    QTest::newRow("root holds everything") << "/"
                                           << "/a/b" << true;
    QTest::newRow("parent") << at("d/a") << at("d/a/x.7z") << true;
    QTest::newRow("far above") << at("") << at("d/a/x/y/z.7z") << true;
    QTest::newRow("itself") << at("d/a") << at("d/a") << false;
    QTest::newRow("root itself") << "/"
                                 << "/" << false;
    QTest::newRow("case differs") << at("d/A") << at("d/a/x.7z") << false;
    QTest::newRow("sibling") << at("d/a") << at("d/src/x.7z") << false;
    QTest::newRow("a file is no folder") << at("file.txt") << at("file.txt/x") << false;
    QTest::newRow("missing folder") << at("none") << at("none/x") << false;
    QTest::newRow("target through a link") << at("d/src") << at("d/link/x.7z") << true;
    // Neither new nor deeper exists, so the link has to be resolved from the part of the path that
    // does.
    QTest::newRow("new folders under a link") << at("d/src") << at("d/link/new/deeper/x.7z") << true;
    QTest::newRow("folder through a link") << at("d/link") << at("d/src/x.7z") << true;
    // The last part of the path is not followed: the link counts as an entry of d, next to d/src.
    QTest::newRow("the link itself is beside") << at("d/src") << at("d/link") << false;
    QTest::newRow("empty folder") << "" << at("d/a/x") << false;
}

void TestPathUtils::isAncestorDirectory()
{
    QFETCH(QString, folder);
    QFETCH(QString, path);
    QFETCH(bool, expected);
    QCOMPARE(::isAncestorDirectory(folder, path), expected);
}

void TestPathUtils::isReadablePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("expected");

    QTest::newRow("file") << at("file.txt") << true;
    QTest::newRow("folder") << at("d") << true;
    QTest::newRow("missing") << at("none") << false;
    // Root reads any file and walks any folder; anyone else needs r, and x for a folder.
    const bool root = ::geteuid() == 0;
    // The mode here is 0600, so the lack of x alone decides the result for other users.
    QTest::newRow("folder without x") << at("closed") << root;
    QTest::newRow("file with mode 0") << at("mode0.txt") << root;
}

void TestPathUtils::isReadablePath()
{
    QFETCH(QString, path);
    QFETCH(bool, expected);
    QCOMPARE(::isReadablePath(path), expected);
}

void TestPathUtils::isSameStorage_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("expected");

    // d/a/x does not exist, but its folder does, and that is enough.
    QTest::newRow("same folder") << at("file.txt") << at("d/a/x") << true;
    QTest::newRow("proc and etc") << "/proc/x"
                                  << "/etc/passwd" << false;
    QTest::newRow("both in proc") << "/proc/self"
                                  << "/proc/cpuinfo" << true;
    // Here the parent folders are missing as well, and two unknown places do not count as the same
    // storage.
    QTest::newRow("two missing paths") << "/nonexistent-a/x"
                                       << "/nonexistent-b/y" << false;
    QTest::newRow("one missing") << "/nonexistent-a/x" << at("file.txt") << false;
}

void TestPathUtils::isSameStorage()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, expected);
    QCOMPARE(::isSameStorage(a, b), expected);
    QCOMPARE(::isSameStorage(b, a), expected);
}

void TestPathUtils::createParentPath()
{
    // Neither new nor deep exists yet, so one call has to create both levels, but not the file.
    const QString folder = ::createParentPath(at("new/deep/file.txt"));
    QCOMPARE(folder, at("new/deep"));
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(!QFileInfo::exists(at("new/deep/file.txt")));
    // An existing folder stays as it is.
    QCOMPARE(::createParentPath(at("file.txt")), tree.path());
}

void TestPathUtils::readTextLines()
{
    QFile file(at("lines.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Covers both kinds of line end, an empty line and a last line without an end; the result is
    // four entries.
    file.write("one\ntwo\r\n\nthree");
    file.close();
    QCOMPARE(::readTextLines(at("lines.txt")), QStringList({"one", "two", "", "three"}));
    QCOMPARE(::readTextLines(at("none.txt")), QStringList());
}

// Units step by 1024 although they read KB and MB: 1536 / 1024 = 1.5 gives 1.50 KB.
void TestPathUtils::formattedFileSize_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("expected");

    QTest::newRow("0") << qint64(0) << "0 B";
    QTest::newRow("1") << qint64(1) << "1 B";
    QTest::newRow("512") << qint64(512) << "512 B";
    QTest::newRow("1536") << qint64(1536) << "1.50 KB";
    QTest::newRow("1.5 MiB") << qint64(3) * 512 * 1024 << "1.50 MB";
    // TiB is not shortened, as in localizeSizeUnits_data. The file system must allow a file this
    // long.
    QTest::newRow("5 TiB, unit kept") << qint64(5) * 1024 * 1024 * 1024 * 1024 << "5.00 TiB";
    // -1 is a marker: formattedFileSize() then creates no file, and the expected text equals that
    // of an empty file.
    QTest::newRow("missing file") << qint64(-1) << "0 B";
}

void TestPathUtils::formattedFileSize()
{
    QFETCH(qint64, size);
    QFETCH(QString, expected);
    const QString path = at(QString("size-%1").arg(size));
    if (size >= 0) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Sparse: no data blocks are written.
        QVERIFY(file.resize(size));
    }
    QCOMPARE(::formattedFileSize(path), expected);
    // Has no effect for the missing file. A failed comparison returns before this and leaves the
    // file to the tree's removal.
    QFile::remove(path);
}

void TestPathUtils::localizeSizeUnits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The plural has to go as a whole: replacing byte first would leave Bs.
    QTest::newRow("bytes") << "512 bytes"
                           << "512 B";
    QTest::newRow("byte") << "1 byte"
                          << "1 B";
    QTest::newRow("KiB") << "1.50 KiB"
                         << "1.50 KB";
    QTest::newRow("MiB") << "2.00 MiB"
                         << "2.00 MB";
    QTest::newRow("GiB") << "3.00 GiB"
                         << "3.00 GB";
    QTest::newRow("TiB kept") << "5.00 TiB"
                              << "5.00 TiB";
    QTest::newRow("every one") << "bytes, byte, KiB"
                               << "B, B, KB";
    QTest::newRow("case-sensitive") << "2 kib"
                                    << "2 kib";
}

void TestPathUtils::localizeSizeUnits()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    ::localizeSizeUnits(text);
    QCOMPARE(text, expected);
}

// A message handler is a plain function that gets no pointer to the test object, so the texts are
// collected in a static.
static QStringList capturedMessages;

static void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedMessages.append(message);
}

void TestPathUtils::connectNetworkServerOnlyLogs()
{
    capturedMessages.clear();
    // The handler is global to the process. It is put back before the checks, because a failed
    // check returns from the test at once.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    ::connectNetworkServer("//fileserver/share/dir");
    qInstallMessageHandler(previous);
    // The count is checked first: with an empty list the test ends here and first() is not
    // reached.
    QCOMPARE(capturedMessages.size(), 1);
    QVERIFY2(capturedMessages.first().contains("fileserver"), qPrintable(capturedMessages.first()));
    QVERIFY2(!capturedMessages.first().contains("share"), qPrintable(capturedMessages.first()));
}

// Supplies a main with a QCoreApplication, so no display is needed. The moc output is included
// because the Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TestPathUtils)
#include "tst_pathutils.moc"
