/*
 * Builds throwaway folders, opens the main window on them and saves two pictures of it, checking
 * that each picture has the right size and is not blank. Environment variables are redirected
 * before the application object exists, so everything later that asks for the home folder gets the
 * private one. The fixture then fills two folders, and the test waits until both panels list them
 * before it selects a row. Both pictures go through the same helper, with a change of language
 * between them.
 */
#include "filetree.h"
#include "filetreeview.h"
#include "mainwindow.h"
#include "programrun.h"
#include "settings.h"
#include "translation.h"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>

// The window as a user sees it, in English and in Russian: both panels, each on a folder of its own,
// one row selected. Writes mainwindow.png and mainwindow-ru.png beside the executable and prints where.
// Runs offscreen under ctest; run it directly with "-platform xcb" under a real X server to see the
// real thing. It makes its own private folders, so it touches nothing of the person who runs it.
class MainWindowLookTest : public QObject
{
    Q_OBJECT

public:
    static void initMain();

private slots:
    void initTestCase();
    void cleanupTestCase();
    void look();

private:
    void shoot(const QString &fileName);

    // Static because initMain() fills it before any test object exists.
    static QString privateRoot;
    QString project;
    QString backup;
};

QString MainWindowLookTest::privateRoot;

// QTEST_MAIN calls this ahead of constructing the application, so Qt's start-up already sees the
// new variables.
void MainWindowLookTest::initMain()
{
    // The temporary path is read here, before TMPDIR is replaced below. mkdtemp() overwrites the
    // six X characters in this buffer, so root then holds the real name.
    QByteArray root = QDir::tempPath().toUtf8() + "/tomlivar-look.XXXXXX";
    if (!mkdtemp(root.data()))
        qFatal("no private folder");
    privateRoot = QString::fromUtf8(root);
    const struct
    {
        const char *variable;
        const char *folder;
    } folders[] = {{"HOME", "home"},          {"XDG_CONFIG_HOME", "config"}, {"XDG_CONFIG_DIRS", "etc"},
                   {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"},   {"XDG_RUNTIME_DIR", "runtime"},
                   {"TMPDIR", "tmp"}};
    for (const auto &entry : folders) {
        const QString path = privateRoot + QLatin1Char('/') + QLatin1String(entry.folder);
        QDir().mkpath(path);
        qputenv(entry.variable, path.toUtf8());
    }
    // Owner-only access, 0700, is what Qt expects of XDG_RUNTIME_DIR.
    QFile::setPermissions(privateRoot + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void MainWindowLookTest::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    writeDefaultSettings();
    // homePath() follows HOME, so this is home/Project under privateRoot.
    project = QDir::homePath() + QStringLiteral("/Project");
    backup = QDir::homePath() + QStringLiteral("/Backup");
    for (const char *folder : {"docs", "src", "images"})
        QVERIFY(QDir().mkpath(project + QLatin1Char('/') + QLatin1String(folder)));
    filetree::writeFile(project + QStringLiteral("/notes.txt"), QByteArray(512, 'n'));
    filetree::writeFile(project + QStringLiteral("/report 2024.txt"), QByteArray(40000, 'r'));
    filetree::writeFile(project + QStringLiteral("/data.bin"), QByteArray(1572864, 'd'));
    filetree::writeFile(project + QStringLiteral("/src/main.txt"), "int main() {}\n");
    // The archive is made from relative names, so src and notes.txt must already be written.
    QCOMPARE(programrun::runTool(QStringLiteral("7z"),
                                 {QStringLiteral("a"), QStringLiteral("-bso0"), QStringLiteral("project.7z"),
                                  QStringLiteral("src"), QStringLiteral("notes.txt")},
                                 project),
             0);
    filetree::writeFile(project + QStringLiteral("/\u043e\u0442\u0447\u0451\u0442.txt"), "cyrillic\n");
    QVERIFY(QDir().mkpath(backup + QStringLiteral("/2023")));
    filetree::writeFile(backup + QStringLiteral("/old.zip"), QByteArray(2048, 'z'));
    filetree::writeFile(backup + QStringLiteral("/list.txt"), QByteArray(100, 'l'));

    MainWindow::instance()->init(project);
}

void MainWindowLookTest::cleanupTestCase()
{
    // The window goes first, while the folders it shows still exist.
    delete MainWindow::instance();
    QDir(privateRoot).removeRecursively();
}

void MainWindowLookTest::shoot(const QString &fileName)
{
    MainWindow *window = MainWindow::instance();
    QCoreApplication::processEvents();
    const QPixmap picture = window->grab();
    const QImage image = picture.toImage();
    // grab() returns device pixels: at ratio 2, an 800x600 window gives a 1600x1200 image.
    QCOMPARE(image.size(), window->size() * picture.devicePixelRatio());
    QSet<QRgb> colours;
    // Sampling every third pixel is enough to tell a drawn window from a flat one. The limit is
    // tested between rows, so the count may pass 16.
    for (int y = 0; y < image.height() && colours.size() < 16; y += 3) {
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    }
    QVERIFY2(colours.size() >= 16, qPrintable(QString::number(colours.size())));
    const QString path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + fileName;
    QVERIFY(image.save(path));
    qInfo().noquote() << "window picture:" << path;
}

void MainWindowLookTest::look()
{
    MainWindow *window = MainWindow::instance();
    window->setPanelPath(backup, 1, true);
    window->setPanelPath(project, 0, true);
    FileTreeView *view = window->view(0);
    // Three folders, notes.txt, the report, data.bin, project.7z and the Cyrillic name make 8;
    // src/main.txt lies deeper and is not counted. Waiting matters, since index(4, ...) is invalid
    // until the rows are there.
    QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 8);
    QTRY_COMPARE(window->view(1)->model()->rowCount(window->view(1)->rootIndex()), 3);
    const QModelIndex row = view->model()->index(4, 0, view->rootIndex());
    view->setCurrentIndex(row);
    view->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::qWait(50);

    shoot(QStringLiteral("mainwindow.png"));
    // The window stays open, so folders and selection carry over; shoot() processes pending events
    // before grabbing.
    loadTranslation(96);
    shoot(QStringLiteral("mainwindow-ru.png"));
    loadTranslation(31);
}

QTEST_MAIN(MainWindowLookTest)
#include "tst_mainwindowlook.moc"
