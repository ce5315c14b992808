// Times how long a panel takes to show a folder with every row in its final order.
//   panelbench model FOLDER   the toolkit's bare folder model in a view set up as a panel's view
//   panelbench window FOLDER  the real main window, from setPanelPath until panel 0 shows it all
// FOLDER holds dir1 ... dir100 and file1 ... fileN. Prints "ms=<time> stall=<longest GUI stall in
// ms>" and exits 1 when the rows never arrive in order. The stall is the longest gap, beyond its
// interval, between two ticks of a 10 ms heartbeat timer.
#include "filetreeview.h"
#include "mainwindow.h"
#include "settings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <functional>

namespace {

constexpr int folders = 100;

// Folders first, then natural order: dir1 ... dir100, file1, file2 ... file10 at row 109, fileN last.
bool inFinalOrder(const QAbstractItemModel *model, const QModelIndex &root, int files)
{
    if (model->rowCount(root) != folders + files)
        return false;
    auto name = [&](int row) { return model->index(row, 0, root).data().toString(); };
    return name(0) == QLatin1String("dir1") && name(folders - 1) == QLatin1String("dir100") &&
           name(folders) == QLatin1String("file1") && name(folders + 1) == QLatin1String("file2") &&
           (files < 10 || name(folders + 9) == QLatin1String("file10")) &&
           name(folders + files - 1) == QStringLiteral("file%1").arg(files);
}

// Runs the event loop until done() holds; the time from start() and the longest stall.
int measure(const std::function<void()> &start, const std::function<bool()> &done)
{
    QElapsedTimer clock;
    QElapsedTimer beat;
    qint64 longestStall = 0;
    QTimer heartbeat;
    heartbeat.setInterval(10);
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout,
                     [&] { longestStall = std::max(longestStall, beat.restart() - 10); });
    QTimer check;
    check.setInterval(1);
    qint64 elapsed = -1;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) {
            elapsed = clock.elapsed();
            QCoreApplication::exit(0);
        } else if (clock.elapsed() > 120000) {
            QCoreApplication::exit(1);
        }
    });
    beat.start();
    heartbeat.start();
    clock.start();
    start();
    check.start();
    if (QCoreApplication::exec() != 0 || elapsed < 0)
        return 1;
    std::printf("ms=%lld stall=%lld\n", static_cast<long long>(elapsed),
                static_cast<long long>(longestStall));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (argc != 3)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString folder = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    const int files = int(QDir(folder).entryList(QDir::Files).size());

    if (mode == QLatin1String("model")) {
        QFileSystemModel model;
        QTreeView view;
        view.setUniformRowHeights(true);
        view.setRootIsDecorated(false);
        view.setItemsExpandable(false);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.header()->setDefaultSectionSize(300);
        view.setModel(&model);
        view.setColumnHidden(2, true);
        view.setSortingEnabled(true);
        view.sortByColumn(0, Qt::AscendingOrder);
        view.resize(908, 624);
        view.show();
        QCoreApplication::processEvents();
        return measure([&] { view.setRootIndex(model.setRootPath(folder)); },
                       [&] { return inFinalOrder(&model, view.rootIndex(), files); });
    }
    if (mode == QLatin1String("window")) {
        writeDefaultSettings();
        MainWindow *window = MainWindow::instance();
        window->init(QDir::homePath());
        QCoreApplication::processEvents();
        FileTreeView *view = window->view(0);
        const int code = measure([&] { window->setPanelPath(folder, 0, true); },
                                 [&] { return inFinalOrder(view->model(), view->rootIndex(), files); });
        delete window;
        return code;
    }
    return 2;
}
