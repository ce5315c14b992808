/*
 * Checks how files are recognised as archives by content and by suffix, with the codec library
 * beside the program and without it. codecExpected chooses the set of answers that belongs to the
 * build. initTestCase makes real archives with the 7z and tar programs, then broken headers and
 * special files, and detects() goes through them. main has a second mode that runs no tests: if
 * the environment names a file, the process prints childReport for it. Two tests start this binary
 * in that mode, one as another user and one from another folder, and compare what it prints.
 */
#include "archiveformats.h"
#include "archivepaths.h"
#include "platformnames.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

// Built twice: beside the codec library and in a folder without it. TOMLIVAR_EXPECT_CODEC says which.
#ifndef TOMLIVAR_EXPECT_CODEC
#error "TOMLIVAR_EXPECT_CODEC must be 0 or 1"
#endif

namespace {

constexpr bool codecExpected = TOMLIVAR_EXPECT_CODEC;
// A child run of this binary detects the file this names and prints the results.
constexpr char childPathVariable[] = "TOMLIVAR_DETECT_CHILD_PATH";
// ... and, when this is set, does it again after a line on its standard input.
constexpr char childTwiceVariable[] = "TOMLIVAR_DETECT_CHILD_TWICE";

// Gives one line such as "detect=6 isArchive=1". The id is used only after a successful detection;
// otherwise -1 stands in its place.
QString childReport(const QString &path)
{
    ArchiveFormat format;
    const bool detected = detectArchiveFormat(path, format);
    return QString("detect=%1 isArchive=%2").arg(detected ? format.id : -1).arg(isArchive(path) ? 1 : 0);
}

} // namespace

class TestDetection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void detects_data();
    void detects();
    void unreadableFileIsNoArchive();
    void libraryIsLookedForAtEveryCall();
    void removesExtensionsOfAllRows();

private:
    void makeFile(const QString &name, const QByteArray &bytes);
    void run(const QString &program, const QStringList &arguments);
    QString at(const QString &name) const { return tree.filePath(name); }

    QTemporaryDir tree;
};

void TestDetection::makeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(at(name));
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(name));
    // A short write would leave a different header from the one a row means to test. As in any
    // helper, a failed check returns to the caller, which carries on.
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

void TestDetection::run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // The arguments hold bare file names, and this makes them refer to the tree.
    process.setWorkingDirectory(tree.path());
    process.start(program, arguments);
    // Also false if the program could not be started, so a missing 7z or tar is reported by name.
    QVERIFY2(process.waitForFinished(60000), qPrintable(program));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             qPrintable(program + ' ' + arguments.join(' ') + ": " + process.readAllStandardError()));
}

void TestDetection::initTestCase()
{
    // Each build checks its own folder, so that a build change cannot make the two runs the same.
    const QString library = QCoreApplication::applicationDirPath() + '/' + names::codecLibrary;
    QCOMPARE(QFileInfo(library).isFile(), codecExpected);
    QCOMPARE(isCodecLibraryAvailable(), codecExpected);

    QVERIFY(tree.isValid());
    makeFile("src.txt", "abc");
    // The two lists go in step: the first holds the type names for -t, the second the suffixes of
    // the files. They differ for bzip2 with bz2 and gzip with gz.
    const QStringList types{"7z", "zip", "tar", "wim", "xz", "bzip2", "gzip"};
    const QStringList extensions{"7z", "zip", "tar", "wim", "xz", "bz2", "gz"};
    for (int i = 0; i < types.size(); ++i)
        run("7z", {"a", "-t" + types.at(i), "a." + extensions.at(i), "src.txt"});
    run("tar", {"czf", "t.tar.gz", "src.txt"});

    // The lengths are given because the headers contain zero bytes, at which the text would
    // otherwise end.
    const QByteArray rar5("\x52\x61\x72\x21\x1A\x07\x01\x00", 8);
    const QByteArray rar4("\x52\x61\x72\x21\x1A\x07\x00", 7);
    makeFile("rar5.dat", rar5 + QByteArray(24, '\x01'));
    // The last byte is 01 where the signature of row 11 has 00. The suffix dat belongs to no
    // format, so nothing but the content can decide.
    makeFile("rar5-8th-byte.dat", QByteArray("\x52\x61\x72\x21\x1A\x07\x01\x01", 8) + QByteArray(24, '\x01'));
    makeFile("rar5-7-bytes.dat", QByteArray("\x52\x61\x72\x21\x1A\x07\x01", 7));
    makeFile("rar4.dat", rar4 + QByteArray(24, '\x01'));
    // Begins with the same two bytes as a zip, which is why the content alone cannot tell the two
    // formats apart.
    makeFile("b.qz", QByteArray("\x50\x4B\x03\x04", 4) + QByteArray(26, '\0'));
    // With no content to compare, only the suffix is left to decide. The two text files and the
    // single byte below test the same for content that fits no signature.
    makeFile("x.7z", QByteArray());
    makeFile("X.ZIP", "just some text\n");
    makeFile("X.QZ", "just some text\n");
    QVERIFY(QDir(tree.path()).mkdir("one"));
    makeFile("one/x.zip", "P");

    QVERIFY(QDir(tree.path()).mkdir("d.zip"));
    // Opening a FIFO for reading waits for a writer, so a check that opens first and asks for the
    // type later would hang on this file.
    QCOMPARE(::mkfifo(QFile::encodeName(at("p.zip")).constData(), 0600), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(at("s.zip"));
    // sun_path is a short array of fixed size. The comparison is strict so that at least one zero
    // of the cleared structure remains after the name and ends it.
    QVERIFY(std::size_t(socketPath.size()) < sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketPath.constData(), std::size_t(socketPath.size()));
    // bind creates the socket file, and the file stays in the folder after the descriptor is
    // closed.
    QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(listener);
    // The device can be read without end and the link has an archive's suffix, so only a look at
    // the type of the target rules it out.
    QVERIFY(QFile::link("/dev/zero", at("z.7z")));
    QVERIFY(QFile::link(at("a.zip"), at("l.zip")));
}

void TestDetection::detects_data()
{
    QTest::addColumn<QString>("path");
    // Each variant: the row detectArchiveFormat gives (-1: false), isArchive, and isArchiveWithFormat
    // with its record (-1: the record was left as it was).
    QTest::addColumn<int>("detectRow");
    QTest::addColumn<bool>("archive");
    QTest::addColumn<bool>("withFormat");
    QTest::addColumn<int>("withFormatRow");

    // Holds the answers for both builds side by side. There is no presentWithFormat, because with
    // the library isArchiveWithFormat answers the same as isArchive.
    struct Case
    {
        const char *tag;
        QString path;
        int presentRow;
        bool presentArchive;
        int absentRow;
        bool absentArchive;
        bool absentWithFormat;
    };
    const QString fixtures = QStringLiteral(TOMLIVAR_FIXTURES_DIR "/rar/");
    // Without the library only qz is left. a.zip is then detected as qz by its first bytes, but
    // isArchive refuses it; X.QZ is detected by its suffix and refused as well, and b.qz passes
    // both. The one-byte x.zip has neither the bytes nor the suffix of a qz and gives -1.
    const Case cases[] = {
        {"7z", at("a.7z"), 0, true, -1, false, false},
        {"zip", at("a.zip"), 6, true, qzFormatId, false, false},
        {"tar, no signature", at("a.tar"), 3, true, -1, false, false},
        {"wim", at("a.wim"), 4, true, -1, false, false},
        {"xz", at("a.xz"), 5, true, -1, false, false},
        {"bzip2", at("a.bz2"), 1, true, -1, false, false},
        {"gzip", at("a.gz"), 2, true, -1, false, false},
        {"tar czf is gzip", at("t.tar.gz"), 2, true, -1, false, false},
        {"rar4 fixture", fixtures + "rar4-stored.rar", 12, true, -1, false, false},
        {"rar5 stored fixture", fixtures + "rar5-stored.rar", 11, true, -1, false, false},
        {"rar5 compressed fixture", fixtures + "rar5-compressed.rar", 11, true, -1, false, false},
        {"rar5 header", at("rar5.dat"), 11, true, -1, false, false},
        {"rar5 header, 8th byte changed", at("rar5-8th-byte.dat"), -1, false, -1, false, false},
        {"rar5 header cut to 7 bytes", at("rar5-7-bytes.dat"), -1, false, -1, false, false},
        {"rar4 header", at("rar4.dat"), 12, true, -1, false, false},
        {"qz begins like zip", at("b.qz"), 6, true, qzFormatId, true, true},
        {"empty 7z by suffix", at("x.7z"), 0, true, -1, false, false},
        {"upper-case ZIP suffix", at("X.ZIP"), 6, true, -1, false, false},
        {"upper-case QZ suffix", at("X.QZ"), qzFormatId, true, qzFormatId, false, false},
        {"one byte by suffix", at("one/x.zip"), 6, true, -1, false, false},
        {"folder", at("d.zip"), -1, false, -1, false, false},
        {"FIFO", at("p.zip"), -1, false, -1, false, false},
        {"socket", at("s.zip"), -1, false, -1, false, false},
        {"link to a device", at("z.7z"), -1, false, -1, false, false},
        {"link to a zip", at("l.zip"), 6, true, qzFormatId, false, false},
        {"missing", at("missing.zip"), -1, false, -1, false, false},
    };
    for (const Case &c : cases) {
        // Both builds list the same files under the same tags and differ only in the answers.
        if (codecExpected) {
            // Detection runs, so the record comes with a true answer.
            QTest::newRow(c.tag) << c.path << c.presentRow << c.presentArchive << c.presentArchive
                                 << (c.presentArchive ? c.presentRow : -1);
        } else {
            // Only the suffix counts, and the record stays as it was.
            QTest::newRow(c.tag) << c.path << c.absentRow << c.absentArchive << c.absentWithFormat << -1;
        }
    }
}

void TestDetection::detects()
{
    QFETCH(QString, path);
    QFETCH(int, detectRow);
    QFETCH(bool, archive);
    QFETCH(bool, withFormat);
    QFETCH(int, withFormatRow);

    ArchiveFormat format;
    // -1 is the id of no row, so it shows afterwards whether the call has filled the record.
    format.id = -1;
    const bool detected = detectArchiveFormat(path, format);
    QCOMPARE(detected ? format.id : -1, detectRow);
    // Catches a true answer that left the id at -1, which the comparison above would take for no
    // detection.
    QCOMPARE(detected, detectRow >= 0);
    // For a file that is not detected detectRow is -1 and must not be used as an index.
    if (detected)
        QCOMPARE(format.extension, archiveFormats[std::size_t(detectRow)].extension);

    QCOMPARE(isArchive(path), archive);

    // A new record, so that nothing from the first detection can pass for a result of this call.
    ArchiveFormat withRecord;
    withRecord.id = -1;
    QCOMPARE(isArchiveWithFormat(path, withRecord), withFormat);
    QCOMPARE(withRecord.id, withFormatRow);
}

void TestDetection::unreadableFileIsNoArchive()
{
    // A folder that another user may enter, holding one file only its owner may read.
    QTemporaryDir folder(QDir::tempPath() + "/unreadable-XXXXXX");
    QVERIFY(folder.isValid());
    // QTemporaryDir opens its folder to the owner alone. Others need the right to enter it, or the
    // readable file would be out of reach as well.
    QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                     QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                     QFileDevice::ExeOther));
    // Begins with the six bytes of row 0 and the files end in 7z, so content and suffix both speak
    // for an archive and only the right to read makes a difference.
    const QByteArray sevenZip("\x37\x7A\xBC\xAF\x27\x1C\x00\x04", 8);
    const QString locked = folder.filePath("x.7z");
    const QString open = folder.filePath("y.7z");
    for (const QString &path : {locked, open}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(sevenZip);
    }
    // As root the file stays with its owner, and the child, being another user, cannot read it. As
    // a normal user the test owns the file itself, so mode 0 has to take the right away from the
    // owner too.
    QCOMPARE(::chmod(QFile::encodeName(locked).constData(), ::geteuid() == 0 ? 0600 : 0), 0);
    QCOMPARE(::chmod(QFile::encodeName(open).constData(), 0644), 0);

    // The readable twin shows that the check itself runs and can say yes.
    const QString yes = codecExpected ? "detect=0 isArchive=1" : "detect=-1 isArchive=0";
    const QString no = "detect=-1 isArchive=0";
    // A normal user is refused by mode 0 directly, so no child process is needed.
    if (::geteuid() != 0) {
        QCOMPARE(childReport(open), yes);
        QCOMPARE(childReport(locked), no);
        return;
    }
    // Root reads every file: ask a child run of this binary as nobody.
    for (const QString &path : {open, locked}) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // This variable makes main print a report for the path and not run the tests, which would
        // otherwise start children of their own.
        env.insert(childPathVariable, path);
        child.setProcessEnvironment(env);
        // setpriv changes the user and group ids and drops the extra groups before it starts the
        // binary, so the child keeps none of root's rights to the file.
        child.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                QCoreApplication::applicationFilePath()});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), path == open ? yes : no);
    }
}

void TestDetection::libraryIsLookedForAtEveryCall()
{
    // A copy of this binary in a folder of its own, where the library is first a dangling link.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString copy = folder.filePath("tst_detection_copy");
    // A real copy is needed: on Linux applicationDirPath gives the folder of the actual
    // executable, so a symbolic link would lead back to the original folder.
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QVERIFY(QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QString link = folder.filePath(names::codecLibrary);
    // missing.so is never created. The name of the library is therefore present in the folder, but
    // leads to no file.
    QVERIFY(QFile::link(folder.filePath("missing.so"), link));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(childPathVariable, at("a.zip"));
    env.insert(childTwiceVariable, "1");
    child.setProcessEnvironment(env);
    child.start(copy, QStringList());
    QVERIFY(child.waitForStarted());
    // The child has printed its first report and now waits for input, so the link can be exchanged
    // between two calls within one process.
    QVERIFY(child.waitForReadyRead(30000));
    // A dangling link is no library: the zip passes for the program's own format only.
    QCOMPARE(QString::fromUtf8(child.readLine()).trimmed(), QString("detect=7 isArchive=0"));

    // The old link has to go first, because QFile::link does not replace an existing name.
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(QStringLiteral(TOMLIVAR_BIN_DIR "/") + names::codecLibrary, link));
    // What the line says does not matter; its arrival lets the child make its second report.
    child.write("again\n");
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    // The same file now gives 6, the zip row, where it gave 7 before. An answer remembered from
    // the first call would fail here.
    QCOMPARE(QString::fromUtf8(child.readAll()).trimmed(), QString("detect=6 isArchive=1"));
}

void TestDetection::removesExtensionsOfAllRows()
{
    // All rows count, whatever the codec library says.
    QCOMPARE(removeArchiveExtension("a.tar.gz"), QString("a.tar"));
    // The suffix is matched without regard to case, and the rest of the path keeps its capitals.
    QCOMPARE(removeArchiveExtension("/d/A.ZIP"), QString("/d/A"));
    QCOMPARE(removeArchiveExtension("/d/a.txt"), QString("/d/a.txt"));
}

int main(int argc, char *argv[])
{
    // Must exist before either mode begins, since the application's folder and file path are asked
    // from it.
    QCoreApplication app(argc, argv);
    const QString childPath = qEnvironmentVariable(childPathVariable);
    if (!childPath.isEmpty()) {
        std::printf("%s\n", qPrintable(childReport(childPath)));
        if (qEnvironmentVariableIsSet(childTwiceVariable)) {
            // Output to a pipe is held back in a buffer. Without the flush the parent would wait
            // for the first line while this process waits for its answer.
            std::fflush(stdout);
            char line[64];
            // At the end of the input there is no second report, and the exit code 1 fails the
            // parent's check.
            if (!std::fgets(line, sizeof line, stdin))
                return 1;
            std::printf("%s\n", qPrintable(childReport(childPath)));
        }
        return 0;
    }
    TestDetection test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_detection.moc"
