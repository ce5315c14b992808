// Symbolic links through the jobs: stored as links by every format that can hold them, never
// followed by the folder walk, and made as links again on extraction, after every other entry and
// only where they stay inside the destination. Archives come from the outside tools (tar, Python's
// tarfile, Info-ZIP zip, the 7z command, the RAR fixture) and from our own writers; what we write is
// read back by the outside tools too.

#include "codectestdata.h"
#include "conflictchoices.h"
#include "filearchive.h"
#include "filetree.h"
#include "jobrun.h"
#include "scriptedresponder.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

using codectest::linkTarget;
using codectest::run;
using codectest::shell;
using Answer = ScriptedResponder::Answer;

namespace {

// Even seconds, which DOS times keep too.
constexpr qint64 linkTime = 1500000000;

bool setLinkTime(const QString &path, qint64 seconds)
{
    const timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

qint64 linkTimeOf(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_mtim.tv_sec) : -1;
}

// A tar written by Python's tarfile from lines "L name target", "F name text" or "D name", in order,
// so that names and order can be exactly those a test needs. argv 1 is the archive, argv 2 the lines.
const char tarfileScript[] = R"(import io, sys, tarfile
with tarfile.open(sys.argv[1], 'w') as t:
    for line in sys.argv[2].split('\n'):
        kind, name, rest = (line.split(' ', 2) + [''])[:3]
        i = tarfile.TarInfo(name)
        i.mtime = 1500000000
        if kind == 'L':
            i.type, i.linkname, i.mode = tarfile.SYMTYPE, rest, 0o777
            t.addfile(i)
        elif kind == 'D':
            i.type, i.mode = tarfile.DIRTYPE, 0o755
            t.addfile(i)
        else:
            data = rest.encode()
            i.size, i.mode = len(data), 0o644
            t.addfile(i, io.BytesIO(data))
)";

CompressParams compression(int format, const QString &archive, const QString &base,
                           const QStringList &sources)
{
    CompressParams job;
    job.archivePath = archive;
    job.formatIndex = format;
    job.level = 5;
    job.methodIndex = format == 6 ? 4 : 0;
    job.baseFolder = base;
    job.sources = sources;
    return job;
}

ExtractParams extraction(const QString &archive, const QString &destination)
{
    ExtractParams job;
    job.archivePath = archive;
    job.destination = destination;
    job.pathMode = 0;
    job.eliminateRootDuplication = false;
    return job;
}

} // namespace

class SymbolicLinksTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void outsideArchives_data();
    void outsideArchives();
    void roundTrip_data();
    void roundTrip();
    void linkAsOnlySource_data();
    void linkAsOnlySource();
    void updateAddsLinks_data();
    void updateAddsLinks();
    void linksThatLeadOut_data();
    void linksThatLeadOut();
    void existingTarget_data();
    void existingTarget();

private:
    QString fresh(const QString &name);

    QTemporaryDir work;
    QString tree;
    QStringList shape;
    int counter = 0;
};

void SymbolicLinksTest::initTestCase()
{
    QVERIFY(work.isValid());
    tree = work.filePath(QStringLiteral("tree"));
    const QString src = tree + QStringLiteral("/src");
    filetree::writeFile(src + QStringLiteral("/file.txt"), "hello\n");
    filetree::writeFile(src + QStringLiteral("/sub/in.txt"), "inside\n");
    // A link to a file, one to a folder, a dangling one, one that climbs but stays inside, and a loop,
    // which a walk that followed links would never leave.
    const QList<QPair<QString, QString>> links{{"tofile", "file.txt"},
                                               {"tosub", "sub"},
                                               {"dangling", "nothere"},
                                               {"sub/up", "../file.txt"},
                                               {"sub/loop", ".."}};
    qint64 seconds = linkTime;
    for (const auto &link : links) {
        QVERIFY(QFile::link(link.second, src + QLatin1Char('/') + link.first));
        QVERIFY(setLinkTime(src + QLatin1Char('/') + link.first, seconds += 2));
    }
    shape = filetree::shapeOf(src);
    QCOMPARE(shape.filter(QStringLiteral(" -> ")).size(), 5);
}

void SymbolicLinksTest::init()
{
    resetFileDecisions();
}

QString SymbolicLinksTest::fresh(const QString &name)
{
    const QString folder = work.filePath(QStringLiteral("%1-%2").arg(++counter).arg(name));
    QDir().mkpath(folder);
    return folder;
}

void SymbolicLinksTest::outsideArchives_data()
{
    // The shell command run in the tree's folder ($OUT is the archive), and the archive's name.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withTimes");
    QTest::newRow("tar") << "tar -cf \"$OUT\" src"
                         << "x.tar" << true;
    QTest::newRow("tarfile") << "python3 -c 'import sys, tarfile; t = tarfile.open(sys.argv[1], \"w\"); "
                                "t.add(\"src\"); t.close()' \"$OUT\""
                             << "x.tar" << true;
    QTest::newRow("tar.gz") << "tar -czf \"$OUT\" src"
                            << "x.tar.gz" << true;
    QTest::newRow("zip -y") << "zip -qry \"$OUT\" src"
                            << "x.zip" << true;
    QTest::newRow("7z -snl") << "7z a -bd -snl \"$OUT\" src >/dev/null"
                             << "x.7z" << true;
}

// Links made by the outside tools come back as links, with their targets and their own times.
void SymbolicLinksTest::outsideArchives()
{
    QFETCH(QString, command);
    QFETCH(QString, name);
    QFETCH(bool, withTimes);
    const QString folder = fresh(QStringLiteral("outside"));
    const QString archive = folder + QLatin1Char('/') + name;
    QCOMPARE(shell(QStringLiteral("OUT='%1'; %2").arg(archive, command), tree), 0);

    const QString out = folder + QStringLiteral("/out");
    const jobrun::Outcome outcome = jobrun::extract(extraction(archive, out));
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.errors.join(QLatin1Char('\n'))));
    QCOMPARE(filetree::shapeOf(out + QStringLiteral("/src")), shape);
    if (withTimes) {
        for (const char *link : {"tofile", "tosub", "dangling", "sub/up", "sub/loop"})
            QCOMPARE(linkTimeOf(out + QStringLiteral("/src/") + link),
                     linkTimeOf(tree + QStringLiteral("/src/") + link));
    }
}

void SymbolicLinksTest::roundTrip_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("extension");
    // The outside tool that extracts the archive, with {a} for the archive and {d} for the folder;
    // empty for the program's own format, which only the program reads.
    QTest::addColumn<QString>("outside");
    // The 7z command takes any link with ".." for dangerous unless told otherwise (-snld); the link
    // sub/up -> ../file.txt stays inside all the same.
    QTest::newRow("7z, by 7z") << 0 << "7z"
                               << "7z x -bd -snld -o{d} {a} >/dev/null";
    QTest::newRow("7z, by bsdtar") << 0 << "7z"
                                   << "bsdtar -xf {a} -C {d}";
    QTest::newRow("zip, by unzip") << 6 << "zip"
                                   << "unzip -q {a} -d {d}";
    QTest::newRow("zip, by bsdtar") << 6 << "zip"
                                    << "bsdtar -xf {a} -C {d}";
    QTest::newRow("tar, by tar") << 3 << "tar"
                                 << "tar -xf {a} -C {d}";
    QTest::newRow("tar, by bsdtar") << 3 << "tar"
                                    << "bsdtar -xf {a} -C {d}";
    QTest::newRow("wim, by 7z") << 4 << "wim"
                                << "7z x -bd -snld -o{d} {a} >/dev/null";
    QTest::newRow("tar.gz, by tar") << 10 << "tar.gz"
                                    << "tar -xzf {a} -C {d}";
    QTest::newRow("tar.bz2, by tar") << 9 << "tar.bz2"
                                     << "tar -xjf {a} -C {d}";
    QTest::newRow("tar.xz, by tar") << 8 << "tar.xz"
                                    << "tar -xJf {a} -C {d}";
    QTest::newRow("qz") << 7 << "qz"
                        << "";
}

// A folder holding a link to a file, one to a folder and a dangling one, written in each format the
// program writes: every reader gives the same links back, and nothing behind them was walked.
void SymbolicLinksTest::roundTrip()
{
    QFETCH(int, format);
    QFETCH(QString, extension);
    QFETCH(QString, outside);
    const QString folder = fresh(QStringLiteral("round"));
    const QString archive = folder + QStringLiteral("/links.") + extension;
    CompressParams job = compression(format, archive, tree, QStringList{tree + QStringLiteral("/src")});
    const jobrun::Outcome written = jobrun::compress(job);
    QVERIFY2(written.succeeded(), qPrintable(written.errors.join(QLatin1Char('\n'))));

    if (!outside.isEmpty()) {
        const QString theirs = folder + QStringLiteral("/theirs");
        QVERIFY(QDir().mkpath(theirs));
        QString command = outside;
        command.replace(QStringLiteral("{a}"), QLatin1Char('\'') + archive + QLatin1Char('\''));
        command.replace(QStringLiteral("{d}"), QLatin1Char('\'') + theirs + QLatin1Char('\''));
        QCOMPARE(shell(command), 0);
        QCOMPARE(filetree::shapeOf(theirs + QStringLiteral("/src")), shape);
    }

    const QString ours = folder + QStringLiteral("/ours");
    const jobrun::Outcome read = jobrun::extract(extraction(archive, ours));
    QVERIFY2(read.succeeded(), qPrintable(read.errors.join(QLatin1Char('\n'))));
    QCOMPARE(filetree::shapeOf(ours + QStringLiteral("/src")), shape);
    QCOMPARE(linkTimeOf(ours + QStringLiteral("/src/tosub")),
             linkTimeOf(tree + QStringLiteral("/src/tosub")));

    // Browsing shows a link as a file of its own size, its target text.
    if (format >= 8 && format <= 10)
        return;
    FileArchive listing(nullptr);
    QVERIFY(listing.openArchive(archive));
    bool seen = false;
    for (const ArchiveItemInfo &item : listing.itemList()) {
        if (item.path != QLatin1String("src/tosub"))
            continue;
        seen = true;
        QVERIFY(!item.isDir);
        QCOMPARE(item.size, quint64(3));
    }
    QVERIFY(seen);
}

void SymbolicLinksTest::linkAsOnlySource_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("name");
    // What the extraction gives: the link itself, or (a format of one stream) the file's data.
    QTest::addColumn<QStringList>("expected");
    const QStringList link{"tofile -> file.txt"};
    QTest::newRow("7z") << 0 << "one.7z" << link;
    QTest::newRow("zip") << 6 << "one.zip" << link;
    QTest::newRow("tar") << 3 << "one.tar" << link;
    QTest::newRow("qz") << 7 << "one.qz" << link;
    const QString hello =
        QString::fromLatin1(QCryptographicHash::hash("hello\n", QCryptographicHash::Sha1).toHex());
    QTest::newRow("gzip holds the file's data") << 2 << "tofile.gz" << QStringList{"tofile=" + hello};
}

void SymbolicLinksTest::linkAsOnlySource()
{
    QFETCH(int, format);
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    const QString folder = fresh(QStringLiteral("only"));
    CompressParams job = compression(format, folder + QLatin1Char('/') + name, tree + QStringLiteral("/src"),
                                     QStringList{tree + QStringLiteral("/src/tofile")});
    const jobrun::Outcome written = jobrun::compress(job);
    QVERIFY2(written.succeeded(), qPrintable(written.errors.join(QLatin1Char('\n'))));
    const QString out = folder + QStringLiteral("/out");
    const jobrun::Outcome read = jobrun::extract(extraction(job.archivePath, out));
    QVERIFY2(read.succeeded(), qPrintable(read.errors.join(QLatin1Char('\n'))));
    QCOMPARE(filetree::shapeOf(out), expected);
}

void SymbolicLinksTest::updateAddsLinks_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("extension");
    QTest::newRow("7z") << 0 << "7z";
    QTest::newRow("zip") << 6 << "zip";
    QTest::newRow("tar") << 3 << "tar";
    QTest::newRow("qz") << 7 << "qz";
}

// Links added to an existing archive are links too, beside the entries it kept.
void SymbolicLinksTest::updateAddsLinks()
{
    QFETCH(int, format);
    QFETCH(QString, extension);
    const QString folder = fresh(QStringLiteral("update"));
    const QString src = tree + QStringLiteral("/src");
    CompressParams job = compression(format, folder + QStringLiteral("/links.") + extension, tree,
                                     {src + QStringLiteral("/file.txt")});
    const jobrun::Outcome first = jobrun::compress(job);
    QVERIFY2(first.succeeded(), qPrintable(first.errors.join(QLatin1Char('\n'))));
    job.sources = QStringList{src + QStringLiteral("/tofile"), src + QStringLiteral("/tosub"),
                              src + QStringLiteral("/dangling"), src + QStringLiteral("/sub")};
    const jobrun::Outcome update = jobrun::compress(job);
    QVERIFY2(update.succeeded(), qPrintable(update.errors.join(QLatin1Char('\n'))));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"links." + extension});
    const QString out = folder + QStringLiteral("/out");
    const jobrun::Outcome read = jobrun::extract(extraction(job.archivePath, out));
    QVERIFY2(read.succeeded(), qPrintable(read.errors.join(QLatin1Char('\n'))));
    QCOMPARE(filetree::shapeOf(out + QStringLiteral("/src")), shape);
}

void SymbolicLinksTest::linksThatLeadOut_data()
{
    // The tar's entries (lines of the tarfile script), the shape left in the destination and the
    // names of the entries reported as not made.
    QTest::addColumn<QString>("entries");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QStringList>("refused");
    const QString fine = QStringLiteral("F fine.txt fine");
    const QString fineHash =
        QStringLiteral("fine.txt=") +
        QString::fromLatin1(QCryptographicHash::hash("fine", QCryptographicHash::Sha1).toHex());
    QTest::newRow("absolute and climbing")
        << "L evil /etc/passwd\nL up ../../x\n" + fine << QStringList{fineHash} << QStringList{"evil", "up"};
    QTest::newRow("climbing from a subfolder")
        << "D d\nL d/out ../../x\nL d/in ../fine.txt\n" + fine
        << QStringList{"d/", "d/in -> ../fine.txt", fineHash} << QStringList{"d/out"};
    // Inside by its text, out through a link of the same archive.
    QTest::newRow("out through another link") << "L self .\nL chain self/../outside/planted.txt\n" + fine
                                              << QStringList{fineHash, "self -> ."} << QStringList{"chain"};
    QTest::newRow("out through a link made later")
        << "L chain self/../outside/planted.txt\nL self .\n" + fine << QStringList{fineHash, "self -> ."}
        << QStringList{"chain"};
    // Made last, a link never redirects an entry below its name.
    QTest::newRow("an entry below a link")
        << "D sub\nL lnk sub\nF lnk/planted.txt planted\n" + fine
        << QStringList{fineHash, "lnk/",
                       "lnk/planted.txt=" +
                           QString::fromLatin1(
                               QCryptographicHash::hash("planted", QCryptographicHash::Sha1).toHex()),
                       "sub/"}
        << QStringList{"lnk"};
}

// Links that would lead out of the destination are not made: the job reports each and fails, and
// nothing outside the destination changes.
void SymbolicLinksTest::linksThatLeadOut()
{
    QFETCH(QString, entries);
    QFETCH(QStringList, left);
    QFETCH(QStringList, refused);
    const QString folder = fresh(QStringLiteral("leading-out"));
    filetree::writeFile(folder + QStringLiteral("/outside/kept.txt"), "kept");
    const QString archive = folder + QStringLiteral("/evil.tar");
    QCOMPARE(run(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(tarfileScript), archive, entries}),
             0);
    const QString destination = folder + QStringLiteral("/dest");
    const QStringList before = filetree::shapeOf(folder);
    const jobrun::Outcome outcome = jobrun::extract(extraction(archive, destination));
    QVERIFY(outcome.finished);
    QVERIFY(outcome.failed);
    QStringList reports;
    for (const QString &name : qAsConst(refused))
        reports << FileArchive::errorText(ArchiveErrorCannotCreateFile).arg(name);
    QCOMPARE(outcome.errors, reports);
    QCOMPARE(filetree::shapeOf(destination), left);
    QStringList after = filetree::shapeOf(folder);
    after.erase(std::remove_if(after.begin(), after.end(),
                               [](const QString &entry) { return entry.startsWith(QLatin1String("dest/")); }),
                after.end());
    after.removeAll(QStringLiteral("dest/"));
    QCOMPARE(after, before);
}

void SymbolicLinksTest::existingTarget_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("left");
    const QString mine =
        QStringLiteral("tofile=") +
        QString::fromLatin1(QCryptographicHash::hash("mine", QCryptographicHash::Sha1).toHex());
    QTest::newRow("replace") << int(Answer::Replace) << QStringList{"tofile -> file.txt"};
    QTest::newRow("skip") << int(Answer::Skip) << QStringList{mine};
}

// A file where a link goes is settled by the usual question; a replaced file gives way to the link,
// a kept one stays as it is.
void SymbolicLinksTest::existingTarget()
{
    QFETCH(int, answer);
    QFETCH(QStringList, left);
    const QString folder = fresh(QStringLiteral("existing"));
    const QString archive = folder + QStringLiteral("/one.tar");
    QCOMPARE(shell(QStringLiteral("tar -cf '%1' tofile").arg(archive), tree + QStringLiteral("/src")), 0);
    const QString out = folder + QStringLiteral("/out");
    filetree::writeFile(out + QStringLiteral("/tofile"), "mine");
    int asked = 0;
    const jobrun::Outcome outcome =
        jobrun::extract(extraction(archive, out), [&](ScriptedResponder &responder) {
            responder.expect(Answer(answer), [&] { ++asked; });
        });
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.errors.join(QLatin1Char('\n'))));
    QCOMPARE(asked, 1);
    QCOMPARE(filetree::shapeOf(out), left);
}

QTEST_GUILESS_MAIN(SymbolicLinksTest)
#include "tst_symboliclinks.moc"
