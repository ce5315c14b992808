#include "copyfixture.h"
#include "copyrecorder.h"
#include "copysteps.h"
#include "filetree.h"
#include "qtcopythread.h"
#include "qtcopythread_p.h"
#include "qtfilecopier.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QPointer>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using copyfixture::contentOf;
using copyfixture::exists;

struct stat lstatOf(const QString &path)
{
    struct stat info = {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

// What each request of a move by rename must show: started, one progress, finished without error.
QStringList signalsOf(const CopyRecorder &recorder, int id)
{
    QStringList list;
    for (const CopyRecorder::Event &event : recorder.events()) {
        if (event.id != id)
            continue;
        if (event.kind == QLatin1String("progress"))
            list << QStringLiteral("progress(%1)").arg(event.value);
        else if (event.kind == QLatin1String("finished"))
            list << QStringLiteral("finished(%1)").arg(event.flag ? "true" : "false");
        else
            list << event.kind;
    }
    return list;
}

} // namespace

class QtFileCopierTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void faithfulTree_data();
    void faithfulTree();
    void deviceIsNeverOpened();
    void moveWithinVolume();
    void moveToOtherVolume();
    void retryRemovesOnlyTheSource();
    void decisions_data();
    void decisions();
    void decisionsForAll_data();
    void decisionsForAll();
    void folderConflicts_data();
    void folderConflicts();
    void takenMeanwhile();
    void cancelQueued();
    void cancelAll_data();
    void cancelAll();
    void busyState();
    void cancelWhileIdle();
    void pathsInFinishedSlot();
    void moveClearsOptions_data();
    void moveClearsOptions();
    void destroyWhileAsking_data();
    void destroyWhileAsking();
    void questionWithoutReceiver();
    void makeLinks();
    void followLinks();
    void forceReplaceImmutable();
    void progressPacing();

private:
    QString path(const QString &name) const { return m_dir->path() + QLatin1Char('/') + name; }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void QtFileCopierTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void QtFileCopierTest::cleanup()
{
    setCopyStepHook({});
    // Immutable files left by a failed case would stop the folder's removal.
    QProcess chattr;
    chattr.setStandardOutputFile(QProcess::nullDevice());
    chattr.setStandardErrorFile(QProcess::nullDevice());
    chattr.start(QStringLiteral("chattr"), {QStringLiteral("-R"), QStringLiteral("-i"), m_dir->path()});
    chattr.waitForFinished();
    m_dir.reset();
}

void QtFileCopierTest::faithfulTree_data()
{
    QTest::addColumn<bool>("otherVolume");
    QTest::newRow("same file system") << false;
    QTest::newRow("other file system") << true;
}

void QtFileCopierTest::faithfulTree()
{
    QFETCH(bool, otherVolume);
    QLocalServer socket;
    const QString source = path(QStringLiteral("tree"));
    copyfixture::makeTree(source, socket);
    const copyfixture::TargetFolder folder(otherVolume, path(QStringLiteral("out")));
    if (!folder.isValid())
        QSKIP(qPrintable(folder.whyNot()));
    const QString target = folder.path();

    QtFileCopier copier;
    CopyRecorder recorder(copier);
    const QList<int> ids = copier.copyDirectory(source, target);
    QVERIFY(!ids.isEmpty());
    QVERIFY(std::is_sorted(ids.begin(), ids.end()));
    QMap<int, QString> sources;
    for (const int id : ids)
        sources.insert(id, copier.sourceFilePath(id));
    QCOMPARE(sources.value(ids.first()), source);
    QVERIFY(recorder.waitForDone());

    QCOMPARE(filetree::lstatTreeOf(target + QStringLiteral("/tree")), copyfixture::copiedTreeOf(source));
    QStringList asked;
    for (const CopyRecorder::Event &event : recorder.eventsOf(QStringLiteral("error"))) {
        if (!event.flag)
            continue;
        QCOMPARE(event.value, qint64(QtFileCopier::CannotOpenSourceFile));
        asked << sources.value(event.id);
    }
    asked.sort();
    QCOMPARE(asked, QStringList({source + QStringLiteral("/fifo"), source + QStringLiteral("/socket")}));

    // Root first, then each subtree, the links and the files: the order of the ids.
    QCOMPARE(recorder.idsOf(QStringLiteral("started")), ids);
    QList<int> finished = recorder.idsOf(QStringLiteral("finished"));
    std::sort(finished.begin(), finished.end());
    QCOMPARE(finished, ids);
    int lastRank = 0;
    for (const int id : ids) {
        const QString entry = sources.value(id);
        if (QFileInfo(entry).path() != source)
            continue;
        const struct stat info = lstatOf(entry);
        const int rank = S_ISDIR(info.st_mode) ? 0 : S_ISLNK(info.st_mode) ? 1 : 2;
        QVERIFY2(rank >= lastRank, qPrintable(entry));
        lastRank = rank;
    }
    QCOMPARE(recorder.events().last().kind, QStringLiteral("done"));
    QVERIFY(recorder.events().last().flag);

    // A 0-byte file shows one final progress of 0.
    const int zeroId = sources.key(source + QStringLiteral("/zero"));
    QList<qint64> zeroProgress;
    for (const CopyRecorder::Event &event : recorder.eventsOf(QStringLiteral("progress"))) {
        if (event.id == zeroId)
            zeroProgress << event.value;
    }
    QCOMPARE(zeroProgress, QList<qint64>{0});
}

void QtFileCopierTest::deviceIsNeverOpened()
{
    const QString target = path(QStringLiteral("d"));
    QVERIFY(QDir().mkpath(target));
    QtFileCopier copier;
    CopyRecorder recorder(copier);
    const int id = copier.copy(QStringLiteral("/dev/null"), target);
    QVERIFY(id >= 0);
    QVERIFY(recorder.waitForDone());
    QCOMPARE(recorder.asked(), QStringList{QStringLiteral("7@%1!").arg(id)});
    QVERIFY(!exists(target + QStringLiteral("/null")));
}

void QtFileCopierTest::moveWithinVolume()
{
    QLocalServer socket;
    const QString source = path(QStringLiteral("tree"));
    copyfixture::makeTree(source, socket);
    const QStringList before = filetree::lstatTreeOf(source);
    const ino_t inode = lstatOf(source).st_ino;
    const QString target = path(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(target));

    QtFileCopier copier;
    CopyRecorder recorder(copier);
    const QList<int> ids = copier.moveDirectory(source, target);
    QVERIFY(ids.size() > 10);
    QMap<int, qint64> sizes;
    for (const int id : ids) {
        const struct stat info = lstatOf(copier.sourceFilePath(id));
        sizes.insert(id, S_ISREG(info.st_mode) ? info.st_size : 0);
    }
    QVERIFY(recorder.waitForDone());

    for (const int id : ids)
        QCOMPARE(signalsOf(recorder, id),
                 QStringList({QStringLiteral("started"), QStringLiteral("progress(%1)").arg(sizes.value(id)),
                              QStringLiteral("finished(false)")}));
    QCOMPARE(recorder.asked(), QStringList());
    QCOMPARE(lstatOf(target + QStringLiteral("/tree")).st_ino, inode);
    QVERIFY(!exists(source));
    QCOMPARE(filetree::lstatTreeOf(target + QStringLiteral("/tree")), before);
}

void QtFileCopierTest::moveToOtherVolume()
{
    QString whyNot;
    const std::unique_ptr<QTemporaryDir> other = copyfixture::otherVolumeFolder(whyNot);
    if (!other)
        QSKIP(qPrintable(whyNot));
    const QString source = path(QStringLiteral("tree"));
    copyfixture::writeFile(source + QStringLiteral("/a.txt"), "a");
    copyfixture::writeFile(source + QStringLiteral("/.dot/x"), "x");
    copyfixture::writeFile(source + QStringLiteral("/pipes/other.txt"), "other");
    copyfixture::makeLink(QStringLiteral("a.txt"), source + QStringLiteral("/link"));
    copyfixture::makeFifo(source + QStringLiteral("/pipes/fifo"));
    const QStringList before = filetree::lstatTreeOf(source);

    QtFileCopier copier;
    CopyRecorder recorder(copier);
    const QList<int> ids = copier.moveDirectory(source, other->path());
    QMap<QString, int> idOf;
    for (const int id : ids)
        idOf.insert(copier.sourceFilePath(id), id);
    QVERIFY(recorder.waitForDone());

    const QString copy = other->path() + QStringLiteral("/tree");
    QStringList expected = before;
    expected.removeAll(QStringLiteral("pipes/fifo p 644"));
    QCOMPARE(filetree::lstatTreeOf(copy), expected);
    // The folder that still holds the FIFO stays with only that in it, and so does the root.
    QCOMPARE(filetree::lstatTreeOf(source),
             QStringList({QStringLiteral("pipes d 755"), QStringLiteral("pipes/fifo p 644")}));
    QCOMPARE(recorder.asked(), QStringList({QStringLiteral("7@%1!").arg(idOf.value(source + "/pipes/fifo")),
                                            QStringLiteral("13@%1!").arg(idOf.value(source + "/pipes")),
                                            QStringLiteral("13@%1!").arg(idOf.value(source))}));
}

void QtFileCopierTest::retryRemovesOnlyTheSource()
{
    QString whyNot;
    const std::unique_ptr<QTemporaryDir> other = copyfixture::otherVolumeFolder(whyNot);
    if (!other)
        QSKIP(qPrintable(whyNot));
    const QString source = path(QStringLiteral("fixed.bin"));
    copyfixture::writeFile(source, copyfixture::randomBytes(100000, 3));
    if (!filetree::setImmutable(source, true))
        QSKIP("chattr +i is not available here");
    const QString copy = other->path() + QStringLiteral("/fixed.bin");

    QtFileCopier copier;
    CopyRecorder recorder(copier);
    struct stat copied = {};
    recorder.answerNext([&](QtFileCopier &c, int, QtFileCopier::Error error) {
        QCOMPARE(error, QtFileCopier::CannotRemoveSource);
        QVERIFY(filetree::setImmutable(source, false));
        copied = lstatOf(copy);
        c.retry();
    });
    const int id = copier.move(source, other->path());
    QVERIFY(recorder.waitForDone());
    QCOMPARE(recorder.asked(), QStringList{QStringLiteral("13@%1!").arg(id)});
    QVERIFY(!exists(source));
    const struct stat after = lstatOf(copy);
    QCOMPARE(after.st_ino, copied.st_ino);
    QCOMPARE(after.st_mtim.tv_sec, copied.st_mtim.tv_sec);
    QCOMPARE(after.st_mtim.tv_nsec, copied.st_mtim.tv_nsec);
    QCOMPARE(contentOf(copy), copyfixture::randomBytes(100000, 3));
}

void QtFileCopierTest::decisions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("decision");
    // Where the new bytes are, and whether the old ones are still at the name.
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("oldKept");
    QTest::addColumn<bool>("failed");

    QTest::newRow("rename") << "a.txt" << QStringList() << "rename"
                            << "a_1.txt" << true << false;
    QTest::newRow("rename, _1 taken") << "a.txt" << QStringList{"a_1.txt"} << "rename"
                                      << "a_2.txt" << true << false;
    QTest::newRow("rename, two suffixes") << "a.tar.gz" << QStringList() << "rename"
                                          << "a.tar_1.gz" << true << false;
    QTest::newRow("rename, no suffix") << "noext" << QStringList() << "rename"
                                       << "noext_1" << true << false;
    QTest::newRow("overwrite") << "a.txt" << QStringList() << "overwrite"
                               << "a.txt" << false << false;
    QTest::newRow("skip") << "a.txt" << QStringList() << "skip"
                          << "" << true << true;
    QTest::newRow("retry after removal") << "a.txt" << QStringList() << "retry"
                                         << "a.txt" << false << false;
}

void QtFileCopierTest::decisions()
{
    QFETCH(QString, name);
    QFETCH(QStringList, taken);
    QFETCH(QString, decision);
    QFETCH(QString, result);
    QFETCH(bool, oldKept);
    QFETCH(bool, failed);

    const QString source = path(QStringLiteral("in/") + name);
    const QString target = path(QStringLiteral("out"));
    copyfixture::writeFile(source, "new");
    copyfixture::writeFile(target + QLatin1Char('/') + name, "old");
    for (const QString &other : taken)
        copyfixture::writeFile(target + QLatin1Char('/') + other, "taken");
    const QStringList before = QDir(target).entryList(QDir::Files);

    QtFileCopier copier;
    CopyRecorder recorder(copier);
    recorder.answerNext([&](QtFileCopier &c, int, QtFileCopier::Error) {
        if (decision == QLatin1String("rename"))
            c.rename();
        else if (decision == QLatin1String("overwrite"))
            c.overwrite();
        else if (decision == QLatin1String("skip"))
            c.skip();
        else {
            QVERIFY(QFile::remove(target + QLatin1Char('/') + name));
            c.retry();
        }
    });
    // The copier names the copy where it went, a free name after a rename.
    QString destination;
    connect(&copier, &QtFileCopier::finished, this,
            [&](int finishedId) { destination = copier.destinationFilePath(finishedId); });
    const int id = copier.copy(source, target);
    QVERIFY(recorder.waitForDone());
    QCOMPARE(recorder.asked(), QStringList{QStringLiteral("2@%1!").arg(id)});
    QCOMPARE(recorder.eventsOf(QStringLiteral("finished")).value(0).flag, failed);
    QCOMPARE(destination, target + QLatin1Char('/') + (decision == QLatin1String("rename") ? result : name));
    QCOMPARE(contentOf(target + QLatin1Char('/') + name), oldKept ? QByteArray("old") : QByteArray("new"));
    if (!result.isEmpty())
        QCOMPARE(contentOf(target + QLatin1Char('/') + result), QByteArray("new"));
    for (const QString &other : taken)
        QCOMPARE(contentOf(target + QLatin1Char('/') + other), QByteArray("taken"));
    QStringList after = QDir(target).entryList(QDir::Files);
    QStringList expected = before;
    if (!result.isEmpty() && !expected.contains(result))
        expected << result;
    expected.sort();
    QCOMPARE(after, expected);
}

void QtFileCopierTest::decisionsForAll_data()
{
    QTest::addColumn<QString>("decision");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("overwriteAll") << "overwriteAll" << QStringList{"a.txt=new", "b.txt=new", "c.txt=new"};
    QTest::newRow("renameAll") << "renameAll" << QStringList{"a.txt=old",   "a_1.txt=new", "b.txt=old",
                                                             "b_1.txt=new", "c.txt=old",   "c_1.txt=new"};
    QTest::newRow("skipAll") << "skipAll" << QStringList{"a.txt=old", "b.txt=old", "c.txt=old"};
}

void QtFileCopierTest::decisionsForAll()
{
    QFETCH(QString, decision);
    QFETCH(QStringList, files);
    const QString source = path(QStringLiteral("in"));
    const QString target = path(QStringLiteral("out"));
    for (const char *name : {"a.txt", "b.txt", "c.txt"}) {
        copyfixture::writeFile(source + QLatin1Char('/') + name, "new");
        copyfixture::writeFile(target + QStringLiteral("/in/") + name, "old");
    }
    // One file more that does not collide: it keeps its own name.
    copyfixture::writeFile(source + QStringLiteral("/d.txt"), "new");

    QtFileCopier copier;
    CopyRecorder recorder(copier);
    recorder.answerNext([&](QtFileCopier &c, int, QtFileCopier::Error) {
        QVERIFY(QMetaObject::invokeMethod(&c, qPrintable(decision)));
    });
    copier.copyDirectory(source, target);
    QVERIFY(recorder.waitForDone());
    QCOMPARE(recorder.questions(), 1);
    QStringList found;
    for (const QString &name : QDir(target + QStringLiteral("/in")).entryList(QDir::Files))
        found << name + QLatin1Char('=') +
                     QString::fromLatin1(contentOf(target + QStringLiteral("/in/") + name));
    QCOMPARE(found, files + QStringList{QStringLiteral("d.txt=new")});

    // A batch that has gone idle starts afresh: the next conflict asks again.
    const int id = copier.copy(source + QStringLiteral("/d.txt"), target + QStringLiteral("/in"));
    QVERIFY(id >= 0);
    QVERIFY(recorder.waitForDone(2));
    QCOMPARE(recorder.questions(), 2);
    QCOMPARE(recorder.asked().last(), QStringLiteral("2@%1!").arg(id));
}

void QtFileCopierTest::folderConflicts_data()
{
    QTest::addColumn<bool>("missingParent");
    QTest::addColumn<QStringList>("errors");
    QTest::newRow("onto a file") << false << QStringList{"2", "6"};
    QTest::newRow("below a missing folder") << true << QStringList{"5"};
}

void QtFileCopierTest::folderConflicts()
{
    QFETCH(bool, missingParent);
    QFETCH(QStringList, errors);
    const QString source = path(QStringLiteral("folder"));
    copyfixture::writeFile(source + QStringLiteral("/inside.txt"), "inside");
    QString target = path(QStringLiteral("out/folder"));
    if (missingParent)
        target = path(QStringLiteral("missing/folder"));
    else
        copyfixture::writeFile(target, "a file");

    QtFileCopier copier;
    CopyRecorder recorder(copier);
    recorder.answerAllWith([](QtFileCopier &c, int, QtFileCopier::Error error) {
        if (error == QtFileCopier::DestinationAlreadyExists)
            c.overwrite();
        else
            c.skip();
    });
    const QList<int> ids = copier.copyDirectory(source, target);
    QCOMPARE(ids.size(), 2);
    QVERIFY(recorder.waitForDone());
    QStringList expected;
    for (const QString &code : errors)
        expected << code + QStringLiteral("@%1!").arg(ids.first());
    QCOMPARE(recorder.asked(), expected);
    if (!missingParent)
        QCOMPARE(contentOf(target), QByteArray("a file"));
    QVERIFY(!exists(path(QStringLiteral("missing"))));
}

// In a folder that the copy has just made, nothing is looked up before an entry is made: a name
// that someone takes meanwhile is still met as the conflict (or the folder to merge into) it is.
void QtFileCopierTest::takenMeanwhile()
{
    const QString source = path(QStringLiteral("in"));
    copyfixture::writeFile(source + QStringLiteral("/sub1/big.bin"),
                           copyfixture::randomBytes(3 * 1024 * 1024, 8));
    copyfixture::writeFile(source + QStringLiteral("/sub2/inside"), "inside");
    copyfixture::makeLink(QStringLiteral("sub2"), source + QStringLiteral("/link"));
    copyfixture::writeFile(source + QStringLiteral("/z.txt"), "new");
    const QString copy = path(QStringLiteral("out/in"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));

    std::atomic<int> heldId{-1};
    CopyStepGate gate([&heldId](int id) { return id == heldId; });
    QtFileCopier copier;
    CopyRecorder recorder(copier);
    const QList<int> ids = copier.copyDirectory(source, path(QStringLiteral("out")));
    QMap<QString, int> idOf;
    for (const int id : ids)
        idOf.insert(QDir(source).relativeFilePath(copier.sourceFilePath(id)), id);
    heldId = idOf.value(QStringLiteral("sub1/big.bin"));
    QVERIFY(gate.waitUntilHeld());
    QVERIFY(QDir().mkpath(copy + QStringLiteral("/sub2")));
    copyfixture::writeFile(copy + QStringLiteral("/link"), "taken");
    copyfixture::writeFile(copy + QStringLiteral("/z.txt"), "taken");
    gate.release();
    QVERIFY(recorder.waitForDone());

    QCOMPARE(recorder.asked(),
             QStringList({QStringLiteral("2@%1!").arg(idOf.value(QStringLiteral("link"))),
                          QStringLiteral("2@%1!").arg(idOf.value(QStringLiteral("z.txt")))}));
    QCOMPARE(contentOf(copy + QStringLiteral("/sub2/inside")), QByteArray("inside"));
    QCOMPARE(contentOf(copy + QStringLiteral("/link")), QByteArray("taken"));
    QCOMPARE(contentOf(copy + QStringLiteral("/z.txt")), QByteArray("taken"));
    QCOMPARE(contentOf(copy + QStringLiteral("/sub1/big.bin")), copyfixture::randomBytes(3 * 1024 * 1024, 8));
}

void QtFileCopierTest::cancelQueued()
{
    const QString source = path(QStringLiteral("in"));
    for (const char *name : {"a", "b", "c"})
        copyfixture::writeFile(source + QLatin1Char('/') + name, name);
    const QString target = path(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(target));
    QtFileCopier copier;
    CopyRecorder recorder(copier);
    const QList<int> ids = copier.copyDirectory(source, target);
    QCOMPARE(ids.size(), 4);
    copier.cancel(ids.at(2));
    QVERIFY(recorder.waitForDone());
    QCOMPARE(recorder.errors(), QStringList{QStringLiteral("14@%1").arg(ids.at(2))});
    QCOMPARE(QDir(target + QStringLiteral("/in")).entryList(QDir::Files), QStringList({"a", "c"}));
    QVERIFY(recorder.events().last().flag);
}

void QtFileCopierTest::cancelAll_data()
{
    QTest::addColumn<bool>("othersQueued");
    QTest::addColumn<QStringList>("tail");
    QTest::newRow("requests still queued")
        << true << QStringList{"error", "finished", "canceled", "state(0)", "done(false)"};
    QTest::newRow("the last request") << false << QStringList{"error", "finished", "state(0)", "done(true)"};
}

void QtFileCopierTest::cancelAll()
{
    QFETCH(bool, othersQueued);
    QFETCH(QStringList, tail);
    const QString big = path(QStringLiteral("big.bin"));
    copyfixture::writeFile(big, copyfixture::randomBytes(3 * 1024 * 1024, 5));
    const QString later = path(QStringLiteral("later.txt"));
    copyfixture::writeFile(later, "later");
    const QString target = path(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(target));

    std::atomic<int> heldId{-1};
    CopyStepGate gate([&heldId](int id) { return id == heldId; });
    QtFileCopier copier;
    CopyRecorder recorder(copier);
    heldId = copier.copy(big, target);
    QVERIFY(heldId >= 0);
    QVERIFY(gate.waitUntilHeld());
    if (othersQueued)
        QVERIFY(copier.move(later, target) > heldId);
    copier.cancelAll();
    gate.release();
    QVERIFY(recorder.waitForDone());

    int from = 0;
    while (recorder.events().at(from).kind != QLatin1String("error"))
        ++from;
    QCOMPARE(recorder.tail(from), tail);
    QCOMPARE(recorder.errors(), QStringList{QStringLiteral("14@%1").arg(heldId.load())});
    QVERIFY(recorder.eventsOf(QStringLiteral("finished")).value(0).flag);
    QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
    QCOMPARE(contentOf(later), QByteArray("later"));
}

void QtFileCopierTest::busyState()
{
    const QString big = path(QStringLiteral("big.bin"));
    copyfixture::writeFile(big, copyfixture::randomBytes(3 * 1024 * 1024, 6));
    copyfixture::writeFile(path(QStringLiteral("other.txt")), "other");
    copyfixture::writeFile(path(QStringLiteral("folder/x")), "x");
    copyfixture::writeFile(path(QStringLiteral("moved.txt")), "moved");
    const QString target = path(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(target));

    std::atomic<int> heldId{-1};
    CopyStepGate gate([&heldId](int id) { return id == heldId; });
    QtFileCopier copier;
    CopyRecorder recorder(copier);
    heldId = copier.copy(big, target);
    QVERIFY(gate.waitUntilHeld());
    QTRY_COMPARE(copier.state(), QtFileCopier::Busy);
    QCOMPARE(copier.copy(path(QStringLiteral("other.txt")), target), -1);
    QCOMPARE(copier.copyDirectory(path(QStringLiteral("folder")), target), QList<int>());
    const int moved = copier.move(path(QStringLiteral("moved.txt")), target);
    QVERIFY(moved > heldId);
    gate.release();
    QVERIFY(recorder.waitForDone());
    QCOMPARE(recorder.idsOf(QStringLiteral("started")), QList<int>({heldId.load(), moved}));
    QCOMPARE(contentOf(target + QStringLiteral("/moved.txt")), QByteArray("moved"));
    QVERIFY(!exists(path(QStringLiteral("moved.txt"))));
    QVERIFY(!exists(target + QStringLiteral("/other.txt")));
    QCOMPARE(contentOf(target + QStringLiteral("/big.bin")), copyfixture::randomBytes(3 * 1024 * 1024, 6));
}

// A cancel given while nothing runs has nothing to cancel: the next batch is carried out.
void QtFileCopierTest::cancelWhileIdle()
{
    copyfixture::writeFile(path(QStringLiteral("a.txt")), "a");
    QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
    QtFileCopier copier;
    CopyRecorder recorder(copier);
    copier.cancelAll();
    QVERIFY(copier.copy(path(QStringLiteral("a.txt")), path(QStringLiteral("out"))) >= 0);
    QVERIFY(recorder.waitForDone());
    QCOMPARE(recorder.errors(), QStringList());
    QCOMPARE(contentOf(path(QStringLiteral("out/a.txt"))), QByteArray("a"));
}

void QtFileCopierTest::pathsInFinishedSlot()
{
    const QString source = path(QStringLiteral("in"));
    copyfixture::writeFile(source + QStringLiteral("/sub/a"), "a");
    copyfixture::writeFile(source + QStringLiteral("/b"), "b");
    const QString target = path(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(target));
    QtFileCopier copier;
    CopyRecorder recorder(copier);
    QStringList seen;
    connect(&copier, &QtFileCopier::finished, this, [&](int id, bool) {
        seen << QDir(m_dir->path()).relativeFilePath(copier.sourceFilePath(id)) + QStringLiteral(" > ") +
                    QDir(m_dir->path()).relativeFilePath(copier.destinationFilePath(id));
    });
    copier.copyDirectory(source, target);
    QCOMPARE(copier.sourceFilePath(1000), QString());
    QVERIFY(recorder.waitForDone());
    QCOMPARE(seen, QStringList(
                       {"in/sub/a > out/in/sub/a", "in/sub > out/in/sub", "in/b > out/in/b", "in > out/in"}));
}

void QtFileCopierTest::moveClearsOptions_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("warning");
    QTest::newRow("MakeLinks")
        << int(QtFileCopier::MakeLinks)
        << "QtFileCopier: cannot move with MakeLinks option specified, option cleared.";
    QTest::newRow("FollowLinks") << int(QtFileCopier::FollowLinks)
                                 << "QtFileCopier: cannot move with FollowLinks option specified, option "
                                    "cleared.";
}

void QtFileCopierTest::moveClearsOptions()
{
    QFETCH(int, option);
    QFETCH(QString, warning);
    const QString source = path(QStringLiteral("in"));
    copyfixture::writeFile(source + QStringLiteral("/file"), "file");
    copyfixture::writeFile(source + QStringLiteral("/folder/inside"), "inside");
    copyfixture::makeLink(QStringLiteral("file"), source + QStringLiteral("/link"));
    const QStringList before = filetree::lstatTreeOf(source);
    const QString target = path(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(target));
    QtFileCopier copier;
    CopyRecorder recorder(copier);
    for (const char *name : {"file", "link"}) {
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        QVERIFY(copier.move(source + QLatin1Char('/') + name, target, option) >= 0);
    }
    QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    QVERIFY(!copier.moveDirectory(source + QStringLiteral("/folder"), target, option).isEmpty());
    QVERIFY(recorder.waitForDone());
    QCOMPARE(recorder.asked(), QStringList());
    // Moved, neither linked nor followed: the file is a file, the link still the link.
    QCOMPARE(filetree::lstatTreeOf(target), before);
    QCOMPARE(filetree::lstatTreeOf(source), QStringList());
}

void QtFileCopierTest::destroyWhileAsking_data()
{
    QTest::addColumn<bool>("cancelFirst");
    QTest::newRow("question pending") << false;
    QTest::newRow("cancelAll first") << true;
}

void QtFileCopierTest::destroyWhileAsking()
{
    QFETCH(bool, cancelFirst);
    const QString source = path(QStringLiteral("in"));
    for (const char *name : {"a", "b", "c"})
        copyfixture::writeFile(source + QLatin1Char('/') + name, "new");
    const QString target = path(QStringLiteral("out"));
    copyfixture::writeFile(target + QStringLiteral("/in/a"), "old");

    const QList<QtCopyThread *> before = liveCopyWorkers();
    auto *copier = new QtFileCopier;
    bool asked = false;
    connect(copier, &QtFileCopier::error, this,
            [&](int, QtFileCopier::Error, bool stopped) { asked |= stopped; });
    const QPointer<QtCopyThread> worker = newCopyWorker(before);
    QVERIFY(worker);
    copier->copyDirectory(source, target);
    QTRY_VERIFY(asked);
    if (cancelFirst)
        copier->cancelAll();
    delete copier;
    QTRY_VERIFY_WITH_TIMEOUT(worker.isNull(), 30000);

    QCOMPARE(contentOf(target + QStringLiteral("/in/a")), QByteArray("old"));
    const QStringList copied = QDir(target + QStringLiteral("/in")).entryList(QDir::Files);
    QCOMPARE(copied, cancelFirst ? QStringList{"a"} : QStringList({"a", "b", "c"}));
    if (!cancelFirst)
        QCOMPARE(contentOf(target + QStringLiteral("/in/c")), QByteArray("new"));
}

void QtFileCopierTest::questionWithoutReceiver()
{
    copyfixture::writeFile(path(QStringLiteral("a.txt")), "new");
    copyfixture::writeFile(path(QStringLiteral("out/a.txt")), "old");
    QtFileCopier copier;
    CopyRecorder recorder(copier, false);
    QVERIFY(copier.copy(path(QStringLiteral("a.txt")), path(QStringLiteral("out"))) >= 0);
    QVERIFY(recorder.waitForDone(1, 20000));
    QCOMPARE(copier.state(), QtFileCopier::Idle);
    QCOMPARE(contentOf(path(QStringLiteral("out/a.txt"))), QByteArray("old"));
}

void QtFileCopierTest::makeLinks()
{
    copyfixture::writeFile(path(QStringLiteral("in/file.txt")), "file");
    const QString target = path(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(target));
    QtFileCopier copier;
    CopyRecorder recorder(copier);
    QVERIFY(copier.copy(path(QStringLiteral("in/file.txt")), target + QStringLiteral("/own name"),
                        QtFileCopier::MakeLinks) >= 0);
    QVERIFY(recorder.waitForDone());
    QVERIFY(copier.copyDirectory(path(QStringLiteral("in")), target, QtFileCopier::MakeLinks).size() == 1);
    QVERIFY(recorder.waitForDone(2));
    const int below = copier.copy(path(QStringLiteral("in/file.txt")), path(QStringLiteral("missing/x")),
                                  QtFileCopier::MakeLinks);
    QVERIFY(recorder.waitForDone(3));
    QCOMPARE(filetree::lstatTreeOf(target),
             QStringList({"in l 777 -> " + path(QStringLiteral("in")),
                          "own name l 777 -> " + path(QStringLiteral("in/file.txt"))}));
    QCOMPARE(recorder.asked(), QStringList{QStringLiteral("10@%1!").arg(below)});
}

void QtFileCopierTest::followLinks()
{
    const QString source = path(QStringLiteral("in"));
    copyfixture::writeFile(path(QStringLiteral("elsewhere/folder/deep.txt")), "deep");
    copyfixture::writeFile(path(QStringLiteral("elsewhere/file.txt")), "file");
    copyfixture::makeLink(path(QStringLiteral("elsewhere/folder")), source + QStringLiteral("/to-folder"));
    copyfixture::makeLink(QStringLiteral("../elsewhere/file.txt"), source + QStringLiteral("/to-file"));
    const QString target = path(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(target));
    QtFileCopier copier;
    CopyRecorder recorder(copier);
    QVERIFY(!copier.copyDirectory(source, target, QtFileCopier::FollowLinks).isEmpty());
    QVERIFY(recorder.waitForDone());
    QCOMPARE(recorder.asked(), QStringList());
    const QStringList tree = filetree::lstatTreeOf(target + QStringLiteral("/in"));
    QCOMPARE(tree.size(), 3);
    QVERIFY(tree.at(0).startsWith(QStringLiteral("to-file f 644 4 ")));
    QVERIFY(tree.at(1).startsWith(QStringLiteral("to-folder d ")));
    QVERIFY(tree.at(2).startsWith(QStringLiteral("to-folder/deep.txt f 644 4 ")));
}

void QtFileCopierTest::forceReplaceImmutable()
{
    copyfixture::writeFile(path(QStringLiteral("a.txt")), "new");
    const QString fixed = path(QStringLiteral("out/a.txt"));
    copyfixture::writeFile(fixed, "old");
    if (!filetree::setImmutable(fixed, true))
        QSKIP("chattr +i is not available here");
    QtFileCopier copier;
    CopyRecorder recorder(copier);
    recorder.answerNext(CopyRecorder::slot(&QtFileCopier::overwrite));
    const int id =
        copier.copy(path(QStringLiteral("a.txt")), path(QStringLiteral("out")), QtFileCopier::ForceReplace);
    QVERIFY(recorder.waitForDone());
    QCOMPARE(recorder.asked(),
             QStringList({QStringLiteral("2@%1!").arg(id), QStringLiteral("9@%1!").arg(id)}));
    QVERIFY(filetree::setImmutable(fixed, false));
    QCOMPARE(contentOf(fixed), QByteArray("old"));
}

void QtFileCopierTest::progressPacing()
{
    constexpr qint64 size = 32 * QtCopyThread::copyBufferSize;
    const QString source = path(QStringLiteral("paced.bin"));
    copyfixture::writeFile(source, copyfixture::randomBytes(int(size), 7));
    const QString target = path(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(target));
    // 32 steps of about 9 ms: some 300 ms in all.
    setCopyStepHook([](int, qint64) { QThread::usleep(9400); });
    QtFileCopier copier;
    copier.setProgressInterval(20);
    QCOMPARE(copier.progressInterval(), 20);
    auto *timer = copier.findChild<QTimer *>(QStringLiteral("progressTimer"));
    QVERIFY(timer);
    int ticks = 0;
    connect(timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    CopyRecorder recorder(copier);
    QVERIFY(copier.copy(source, target) >= 0);
    QVERIFY(recorder.waitForDone());
    QList<qint64> values;
    for (const CopyRecorder::Event &event : recorder.eventsOf(QStringLiteral("progress")))
        values << event.value;
    QVERIFY2(values.size() >= 2, qPrintable(QString::number(values.size())));
    QVERIFY(std::is_sorted(values.begin(), values.end()));
    QVERIFY2(values.size() <= ticks + 1,
             qPrintable(QStringLiteral("%1 values, %2 ticks").arg(values.size()).arg(ticks)));
    QCOMPARE(values.last(), size);
}

QTEST_GUILESS_MAIN(QtFileCopierTest)
#include "tst_qtfilecopier.moc"
