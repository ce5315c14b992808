/*
 * Checks how readTaskFile turns task XML into the parameters of a compress or extract job, without
 * running the job. The table tests write a row's XML to a file in one shared folder, read it back
 * and compare; describe flattens the result into a line of text so that a whole task fits in one
 * expected string. Paths are shortened to "D" there, which keeps the rows independent of where the
 * temporary directory lies. Separate tests cover a relative task path, a missing file and the
 * conversion of the volume size.
 */
#include "networkpaths.h"
#include "taskfile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The fields a task sets, with the task's folder written as "D" and its volume root as "R".
QString describe(const TaskFile &task, const QString &folder)
{
    // Takes a copy, since replace changes the string in place. The guard matters because replacing
    // an empty text would put a "D" between all characters.
    auto rel = [&folder](QString path) {
        if (!folder.isEmpty())
            path.replace(folder, QStringLiteral("D"));
        return path;
    };
    // The kind decides which parameters are printed, so a row for one kind says nothing about the
    // fields of the other.
    if (task.kind == TaskFile::Kind::Compress) {
        const CompressParams &job = task.compress;
        QString base = job.baseFolder;
        // The root is compared before the folder is shortened. An empty base is excluded first,
        // because driveRootOf can be empty too and the two would then match as "R".
        if (!base.isEmpty() && base == driveRootOf(folder))
            base = QStringLiteral("R");
        else
            base = rel(base);
        QStringList sources;
        for (const QString &source : job.sources)
            sources << rel(source);
        // The first arg call fills three places in one pass; each later call fills the lowest
        // number left, so their order must follow the text.
        return QStringLiteral("compress %1 [%2] base=%3 format=%4 volume=%5 password=%6")
            .arg(rel(job.archivePath), sources.join(','), base)
            .arg(job.formatIndex)
            .arg(job.volumeSize)
            .arg(job.password);
    }
    const ExtractParams &job = task.extract;
    // Only the number of files is shown; the first of them already appears as the archive path.
    return QStringLiteral("extract %1 to %2 files=%3 password=%4")
        .arg(rel(job.archivePath), rel(job.destination))
        .arg(task.files.size())
        .arg(job.password);
}

} // namespace

class TaskFileTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void read_data();
    void read();
    void relativeTaskPath();
    void missingFile();
    void volume_data();
    void volume();

private:
    QTemporaryDir temporary;
    // Set once in initTestCase; the tests write their XML files straight into it.
    QString folder;
};

void TaskFileTest::initTestCase()
{
    QVERIFY(temporary.isValid());
    // A name with a space and Cyrillic letters, as task folders have.
    folder = temporary.filePath(QString::fromUtf8("задачи и файлы"));
    QVERIFY(QDir().mkpath(folder));
}

void TaskFileTest::read_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("expected");

    // The names "file1" and "file2" are deliberate: an entry counts when its element name starts
    // with "file".
    const QString files = "<files><file1>a.txt</file1><file2>sub/b.txt</file2></files>";
    QTest::newRow("compress")
        << "<Main><operation>Compress</operation><format>7z</format><target>out.7z</target>" + files +
               "</Main>"
        << "compress D/out.7z [D/a.txt,D/sub/b.txt] base=D format=0 volume=-1 password=";
    // Without an operation the same elements change meaning: the first file becomes the archive
    // and the target becomes the destination.
    QTest::newRow("without operation")
        << "<Main><format>7z</format><target>out.7z</target>" + files + "</Main>"
        << "extract D/a.txt to D/out.7z files=2 password=";
    // The operation is compared with case, so "compress" is not recognized and the task stays an
    // extraction.
    QTest::newRow("lower-case compress")
        << "<Main><operation>compress</operation><target>t</target>" + files + "</Main>"
        << "extract D/a.txt to D/t files=2 password=";
    // An unknown format gives 6, the index of zip, whereas lower-case "tar" gives 3 and a missing
    // element gives 0.
    QTest::newRow("format TAR is zip")
        << "<Main><operation>Compress</operation><format>TAR</format>" + files + "</Main>"
        << "compress D/ [D/a.txt,D/sub/b.txt] base=D format=6 volume=-1 password=";
    QTest::newRow("no format is 7z")
        << "<Main><operation>Compress</operation>" + files + "</Main>"
        << "compress D/ [D/a.txt,D/sub/b.txt] base=D format=0 volume=-1 password=";
    // The exact spellings and the index each must give; the indexes do not follow the order of the
    // list.
    for (const auto &format : QList<QPair<QString, int>>{{"7z", 0},
                                                         {"qz", 7},
                                                         {"zip", 6},
                                                         {"tar", 3},
                                                         {"wim", 4},
                                                         {"tar_xz", 8},
                                                         {"tar_bzip2", 9},
                                                         {"tar_gzip", 10}})
        QTest::newRow(qPrintable("format " + format.first))
            << "<Main><operation>Compress</operation><format>" + format.first + "</format>" + files +
                   "</Main>"
            << QStringLiteral("compress D/ [D/a.txt,D/sub/b.txt] base=D format=%1 volume=-1 password=")
                   .arg(format.second);
    // Modes are matched with case as well. "Full" falls back to the default, where the base is the
    // folder of the first file.
    QTest::newRow("pathsMode Full is relative")
        << "<Main><operation>Compress</operation><pathsMode>Full</pathsMode>" + files + "</Main>"
        << "compress D/ [D/a.txt,D/sub/b.txt] base=D format=0 volume=-1 password=";
    // The base is the root of the volume. Where driveRootOf finds none, the base is empty and the
    // expected text changes with it.
    QTest::newRow("pathsMode full")
        << "<Main><operation>Compress</operation><pathsMode>full</pathsMode>" + files + "</Main>"
        << QStringLiteral("compress D/ [D/a.txt,D/sub/b.txt] base=%1 format=0 volume=-1 password=")
               .arg(driveRootOf(temporary.path()).isEmpty() ? "" : "R");
    QTest::newRow("pathsMode absolute")
        << "<Main><operation>Compress</operation><pathsMode>absolute</pathsMode>" + files + "</Main>"
        << "compress D/ [D/a.txt,D/sub/b.txt] base= format=0 volume=-1 password=";
    // Only the first entry counts: the base is D/sub although a.txt lies outside it.
    QTest::newRow("base from the first file's folder")
        << "<Main><operation>Compress</operation><files><file>sub/b.txt</file><file>a.txt</file></files></"
           "Main>"
        << "compress D/ [D/sub/b.txt,D/a.txt] base=D/sub format=0 volume=-1 password=";
    // The volume is given in units of 1048576 bytes: 700 * 1048576 = 734003200. Without the
    // element it is -1, as in the other rows.
    QTest::newRow("volume and password")
        << "<Main><operation>Compress</operation><volume>700</volume><password>s3cret</password>" + files +
               "</Main>"
        << "compress D/ [D/a.txt,D/sub/b.txt] base=D format=0 volume=734003200 password=s3cret";
    QTest::newRow("password of an extract task") << "<Main><password>pw</password>" + files + "</Main>"
                                                 << "extract D/a.txt to D/ files=2 password=pw";
    // An unknown element is skipped with its children, and reading goes on with what follows it.
    QTest::newRow("other element skipped")
        << "<Main><operation>Compress</operation><level><x>9</x></level>" + files + "</Main>"
        << "compress D/ [D/a.txt,D/sub/b.txt] base=D format=0 volume=-1 password=";
    QTest::newRow("second target counts")
        << "<Main><operation>Compress</operation><target>one.7z</target><target>two.7z</target>" + files +
               "</Main>"
        << "compress D/two.7z [D/a.txt,D/sub/b.txt] base=D format=0 volume=-1 password=";
    // The last operation wins, and here its text is not "Compress", so the result is an
    // extraction.
    QTest::newRow("later element of the same name replaces")
        << "<Main><operation>Compress</operation><operation>Extract</operation>" + files + "</Main>"
        << "extract D/a.txt to D/ files=2 password=";
    // Only direct children of files count, so no.txt inside item is ignored. "fileXYZ" passes by
    // its prefix, while "File" fails because of its capital letter.
    QTest::newRow("children of files")
        << "<Main><operation>Compress</operation><files><item><file>no.txt</file></item><fileXYZ>a.txt</"
           "fileXYZ>"
           "<File>no2.txt</File><file>c d.txt</file></files></Main>"
        << "compress D/ [D/a.txt,D/c d.txt] base=D format=0 volume=-1 password=";
    QTest::newRow("Cyrillic names")
        << QString::fromUtf8(
               "<Main><operation>Compress</operation><target>архив.7z</target><files><file>Файл.txt"
               "</file></files></Main>")
        << QString::fromUtf8("compress D/архив.7z [D/Файл.txt] base=D format=0 volume=-1 password=");
    // Nothing below another root is read. The defaults remain: an extraction with no files, hence
    // the two blanks where the archive path would be.
    QTest::newRow("root other than Main") << "<main><operation>Compress</operation>" + files + "</main>"
                                          << "extract  to D/ files=0 password=";
    // The text ends inside the target, which is therefore dropped, while the operation and format
    // read before it stay.
    QTest::newRow("broken after format")
        << "<Main><operation>Compress</operation><format>zip</format><target>x.zip</tar"
        << "compress D/ [] base= format=6 volume=-1 password=";
    // A list cut short keeps its complete entries; the unfinished "b" is not added.
    QTest::newRow("broken inside files keeps the entries before")
        << "<Main><operation>Compress</operation><files><file>a.txt</file><file>b"
        << "compress D/ [D/a.txt] base=D format=0 volume=-1 password=";
    // An element inside the target makes its text unreadable, so the archive path is only the
    // folder and its slash.
    QTest::newRow("target holding an element")
        << "<Main><operation>Compress</operation>" + files + "<target>a<x/>b</target></Main>"
        << "compress D/ [D/a.txt,D/sub/b.txt] base=D format=0 volume=-1 password=";
    // The failed second target does not clear the first, unlike a well-formed second one, which
    // would replace it.
    QTest::newRow("broken target keeps an earlier one")
        << "<Main><operation>Compress</operation><target>x.7z</target>" + files +
               "<target>a<x/>b</target></Main>"
        << "compress D/x.7z [D/a.txt,D/sub/b.txt] base=D format=0 volume=-1 password=";
    // The doubled "<" stops the reading, so the zip format after it is never seen and the index
    // stays 0.
    QTest::newRow("broken before format")
        << "<Main><operation>Compress</operation>" + files +
               "<target>x.zip</target><<format>zip</format></Main>"
        << "compress D/x.zip [D/a.txt,D/sub/b.txt] base=D format=0 volume=-1 password=";
    // The operation comes last here, so files and target must be kept until the kind of task is
    // known.
    QTest::newRow("children in any order")
        << "<Main>" + files +
               "<target>o.zip</target><format>zip</format><operation>Compress</operation></Main>"
        << "compress D/o.zip [D/a.txt,D/sub/b.txt] base=D format=6 volume=-1 password=";
    // The text is appended to the folder and a slash even when it starts with one, which gives
    // "D//tmp/x.7z". The base folder comes out with a single slash, as D/etc.
    QTest::newRow("absolute texts stay below the folder")
        << "<Main><operation>Compress</operation><target>/tmp/x.7z</target><files><file>/etc/hosts</file></"
           "files>"
           "</Main>"
        << "compress D//tmp/x.7z [D//etc/hosts] base=D/etc format=0 volume=-1 password=";
    QTest::newRow("absolute archive of an extract task")
        << "<Main><target>/tmp</target><files><file>/etc/a.7z</file></files></Main>"
        << "extract D//etc/a.7z to D//tmp files=1 password=";
    // With no first file to take a folder from, the base stays empty.
    QTest::newRow("no files") << "<Main><operation>Compress</operation><target>x.7z</target></Main>"
                              << "compress D/x.7z [] base= format=0 volume=-1 password=";
    QTest::newRow("file holding an element")
        << "<Main><operation>Compress</operation><files><file>a.txt</file><file>b<x/></file></files></Main>"
        << "compress D/ [D/a.txt] base=D format=0 volume=-1 password=";
    // An empty entry is kept and stands for the task's folder itself, "D/".
    QTest::newRow("empty file text")
        << "<Main><operation>Compress</operation><files><file></file></files></Main>"
        << "compress D/ [D/] base=D format=0 volume=-1 password=";
}

void TaskFileTest::read()
{
    QFETCH(QString, xml);
    QFETCH(QString, expected);
    const QString path = folder + QStringLiteral("/job.xml");
    QFile file(path);
    // Truncate matters because all rows reuse one file; the tail of a longer earlier task would
    // otherwise remain.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(xml.toUtf8());
    // readTaskFile opens the file by its path, so the text must be on disk by then.
    file.close();
    QCOMPARE(describe(readTaskFile(path), folder), expected);
}

void TaskFileTest::relativeTaskPath()
{
    QFile file(folder + QStringLiteral("/job.xml"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<Main><operation>Compress</operation><target>out.7z</target><files><file>a.txt</file></"
               "files></Main>");
    file.close();
    const QString before = QDir::currentPath();
    // The folder must be current while the task is read, as its absolute base is worked out from
    // there. It is restored before the comparisons, which can leave the function early.
    QVERIFY(QDir::setCurrent(folder));
    const TaskFile task = readTaskFile(QStringLiteral("job.xml"));
    QDir::setCurrent(before);
    // The base stays relative; the base folder of the stored names is absolute.
    QCOMPARE(task.compress.archivePath, QStringLiteral("./out.7z"));
    QCOMPARE(task.compress.sources, QStringList{"./a.txt"});
    QCOMPARE(task.compress.baseFolder, folder);
}

void TaskFileTest::missingFile()
{
    const TaskFile task = readTaskFile(folder + QStringLiteral("/none.xml"));
    // A file that cannot be read gives no error here, just the same defaults as a foreign root
    // element: an extraction with nothing in it.
    QCOMPARE(task.kind, TaskFile::Kind::Extract);
    QVERIFY(task.files.isEmpty());
    QCOMPARE(task.extract.archivePath, QString());
}

void TaskFileTest::volume_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("bytes");
    QTest::newRow("700") << "700" << qint64(734003200);
    // 4096 * 1048576 is 2 to the power of 32, which no longer fits in 32 bits, so the product must
    // be computed in 64.
    QTest::newRow("4096") << "4096" << qint64(4294967296);
    QTest::newRow("blanks around") << " 700 " << qint64(734003200);
    // Zero and negative sizes count as no volume size and give the same -1 as text that is not a
    // number.
    QTest::newRow("0") << "0" << qint64(-1);
    QTest::newRow("abc") << "abc" << qint64(-1);
    // A leading plus is accepted: 5 * 1048576 = 5242880.
    QTest::newRow("plus sign") << "+5" << qint64(5242880);
    QTest::newRow("-5") << "-5" << qint64(-1);
    // A fraction is refused as a whole, neither rounded nor cut to 1; a unit after the number is
    // refused likewise.
    QTest::newRow("fraction") << "1.5" << qint64(-1);
    QTest::newRow("unit") << "5 MB" << qint64(-1);
    QTest::newRow("hexadecimal") << "0x10" << qint64(-1);
    QTest::newRow("empty") << "" << qint64(-1);
    // The number itself fits in 64 bits, but its product with 1048576 does not, so the limit has
    // to be checked before multiplying.
    QTest::newRow("too large") << "99999999999999" << qint64(-1);
    // This is 2 to the power of 43, less one. Its product is 1048576 below 2 to the power of 63;
    // one unit more would overflow.
    QTest::newRow("largest that fits") << "8796093022207" << qint64(8796093022207) * 1048576;
}

void TaskFileTest::volume()
{
    QFETCH(QString, text);
    QFETCH(qint64, bytes);
    const QString path = folder + QStringLiteral("/volume.xml");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The element has to be a compress task's, because the size is read from the compress
    // parameters below.
    file.write(("<Main><operation>Compress</operation><volume>" + text +
                "</volume><files><file>a</file></files></Main>")
                   .toUtf8());
    file.close();
    QCOMPARE(readTaskFile(path).compress.volumeSize, bytes);
}

// Reading a task needs no windows, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TaskFileTest)
#include "tst_taskfile.moc"
