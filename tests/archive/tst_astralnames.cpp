// Names and passwords with characters beyond U+FFFF, written by the compression jobs into every format
// that holds names and read back by the extraction jobs, the 7z command and the other outside tools.

#include "codectestdata.h"
#include "conflictchoices.h"
#include "filearchive.h"
#include "filetree.h"
#include "jobrun.h"

#include <QTemporaryDir>
#include <QtTest>

using codectest::run;

namespace {

// U+1F600 and U+1D518 beside a character of the first plane.
const QString smiley = QString::fromUtf8("a😀b.txt");
const QString fraktur = QString::fromUtf8("𝔘.txt");
const QString folder = QString::fromUtf8("déjà 😀");

// The names an outside tool prints, one a line, without the trailing "/" of folders, sorted.
QStringList namesOf(const QByteArray &output)
{
    QStringList names;
    for (QString line : QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        while (line.endsWith(QLatin1Char('/')))
            line.chop(1);
        names << line;
    }
    names.sort();
    return names;
}

// The entry paths of `7z l -slt`.
QStringList sevenZipNames(const QString &archive, const QString &password)
{
    QStringList arguments{QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-sccUTF-8"), archive};
    if (!password.isEmpty())
        arguments.insert(1, QStringLiteral("-p") + password);
    QByteArray output;
    if (run(QStringLiteral("7z"), arguments, QString(), &output) != 0)
        return {QStringLiteral("<7z failed>")};
    QStringList names;
    bool entries = false;
    for (const QString &line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("----------")))
            entries = true;
        else if (entries && line.startsWith(QLatin1String("Path = ")))
            names << line.mid(7);
    }
    names.sort();
    return names;
}

} // namespace

class AstralNamesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void roundTrip_data();
    void roundTrip();

private:
    QTemporaryDir work;
    QString source;
    QStringList sourceNames;
    int counter = 0;
};

void AstralNamesTest::initTestCase()
{
    QVERIFY(work.isValid());
    source = work.filePath(QStringLiteral("tree/src"));
    filetree::writeFile(source + QLatin1Char('/') + smiley, "smiley\n");
    filetree::writeFile(source + QLatin1Char('/') + fraktur, "fraktur\n");
    filetree::writeFile(source + QLatin1Char('/') + folder + QLatin1Char('/') + smiley, "inside\n");
    filetree::writeFile(source + QStringLiteral("/plain.txt"), QByteArray("plain text\n").repeated(100));
    sourceNames << QStringLiteral("src");
    for (const QString &name : filetree::contents(source).keys())
        sourceNames << QStringLiteral("src/") + name;
    sourceNames.sort();
    QCOMPARE(sourceNames.size(), 6);
}

void AstralNamesTest::init()
{
    resetFileDecisions();
}

void AstralNamesTest::roundTrip_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("password");
    // The outside tool that lists the archive besides the 7z command: its arguments before the archive.
    QTest::addColumn<QStringList>("lister");

    const QString astralPassword = QString::fromUtf8("k😀y-𝔘");
    QTest::newRow("7z") << 0 << "7z" << QString() << QStringList();
    QTest::newRow("7z with a password beyond U+FFFF") << 0 << "7z" << astralPassword << QStringList();
    QTest::newRow("zip") << 6 << "zip" << QString() << QStringList{"unzip", "-Z1"};
    QTest::newRow("tar") << 3 << "tar" << QString() << QStringList{"tar", "tf"};
    QTest::newRow("tar.gz") << 10 << "tar.gz" << QString() << QStringList{"bsdtar", "tf"};
    QTest::newRow("wim") << 4 << "wim" << QString() << QStringList();
    // No outside tool reads the program's own format: its own listing and extraction stand.
    QTest::newRow("qz") << 7 << "qz" << QString() << QStringList();
    QTest::newRow("qz with a password beyond U+FFFF") << 7 << "qz" << astralPassword << QStringList();
}

void AstralNamesTest::roundTrip()
{
    QFETCH(int, format);
    QFETCH(QString, extension);
    QFETCH(QString, password);
    QFETCH(QStringList, lister);

    // The archive's own path holds such characters too.
    const QString place = work.filePath(QStringLiteral("%1-").arg(++counter) + folder);
    QVERIFY(QDir().mkpath(place));
    const QString archive = place + QStringLiteral("/") + fraktur + QLatin1Char('.') + extension;

    CompressParams job;
    job.archivePath = archive;
    job.formatIndex = format;
    job.level = 5;
    job.methodIndex = format == 6 ? 4 : 0;
    job.password = password;
    job.baseFolder = work.filePath(QStringLiteral("tree"));
    job.sources = QStringList{source};
    const jobrun::Outcome written = jobrun::compress(job);
    QVERIFY2(written.succeeded(), qPrintable(written.errors.join(QLatin1Char('\n'))));
    QVERIFY(QFileInfo(archive).isFile());

    // The 7z command lists a tar.gz as its one stream.
    const bool compound = format == 10;
    if (format != 7 && !compound) {
        QCOMPARE(sevenZipNames(archive, password), sourceNames);
        if (!password.isEmpty())
            QCOMPARE(
                run(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-p") + password, archive}),
                0);
    }
    if (!lister.isEmpty()) {
        QByteArray output;
        QCOMPARE(run(lister.first(), lister.mid(1) + QStringList{archive}, QString(), &output), 0);
        QCOMPARE(namesOf(output), sourceNames);
    }

    FileArchive listing(nullptr);
    listing.setJobPassword(password);
    QVERIFY(listing.openArchive(archive));
    QStringList listed;
    for (const ArchiveItemInfo &item : listing.itemList())
        listed << item.path;
    listed.sort();
    if (!compound)
        QCOMPARE(listed, sourceNames);

    ExtractParams back;
    back.archivePath = archive;
    back.destination = place + QStringLiteral("/out");
    back.password = password;
    back.pathMode = 0;
    back.eliminateRootDuplication = false;
    const jobrun::Outcome read = jobrun::extract(back);
    QVERIFY2(read.succeeded(), qPrintable(read.errors.join(QLatin1Char('\n'))));
    QVERIFY(filetree::contents(back.destination + QStringLiteral("/src")) == filetree::contents(source));
    QCOMPARE(QDir(back.destination).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"src"});
}

QTEST_GUILESS_MAIN(AstralNamesTest)
#include "tst_astralnames.moc"
