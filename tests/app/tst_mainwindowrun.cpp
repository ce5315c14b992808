#include "commandline.h"
#include "filesystemmodel.h"
#include "mainwindow.h"
#include "mainwindowrun.h"
#include "settings.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

// The main-window branch of start-up, in process: the window opens, the event loop runs until the
// window is closed, and the window is gone afterwards.
class MainWindowRunTest : public QObject
{
    Q_OBJECT

private slots:
    void runsUntilClosed();
};

void MainWindowRunTest::runsUntilClosed()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    writeDefaultSettings();
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(!MainWindow::exists());

    CommandLineDecision decision = decideCommandLine({QStringLiteral("Tomlivar"), folder.path()});
    QVERIFY(decision.opensMainWindow);
    QCOMPARE(decision.mainWindowPath, folder.path());

    // Closes the window once the event loop runs (the window's start processes events before it).
    QString shownPath;
    QTimer closer;
    closer.setInterval(0);
    connect(&closer, &QTimer::timeout, this, [&] {
        if (!MainWindow::exists() || QThread::currentThread()->loopLevel() == 0)
            return;
        MainWindow *window = MainWindow::instance();
        if (!window->isVisible())
            return;
        shownPath = window->fileModel(0)->currentRootPath();
        closer.stop();
        window->close();
    });
    closer.start();
    QCOMPARE(runMainWindow(decision), 0);
    QCOMPARE(shownPath, folder.path());
    QVERIFY(!MainWindow::exists());
}

QTEST_MAIN(MainWindowRunTest)
#include "tst_mainwindowrun.moc"
