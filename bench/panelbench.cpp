// Times how long a panel takes to show a folder with every row in its final order.
//   panelbench model FOLDER   the toolkit's bare folder model in a view set up as a panel's view
//   panelbench window FOLDER  the real main window, from setPanelPath until panel 0 shows it all
// FOLDER holds dir1 ... dir100 and file1 ... fileN. Prints "ms=<time> stall=<longest GUI stall in
// ms>" and exits 1 when the rows never arrive in order. The stall is the longest gap, beyond its
// interval, between two ticks of a 10 ms heartbeat timer.
//   panelbench archive ARCHIVE ROWS FIRST LAST
// The real main window, from setPanelPath on the archive until panel 0 holds ROWS rows, FIRST first
// and LAST last, and has painted them; the first load of the codec library falls inside. Prints
// "seconds=<span>" and then "listing=<s> rows=<s> view=<s>": the listing, the rows with their sort,
// and the view's part of the span, told apart by the ends of the busy state that each of the first
// two keeps.
#include "busystate.h"
#include "filetreeview.h"
#include "mainwindow.h"
#include "settings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>

#include <vector>

#include <cstdio>
#include <cstdlib>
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

// The window's busy state, passed on, with the moment of each end.
class TimedBusyState : public BusyState
{
public:
    TimedBusyState(BusyState *window, const QElapsedTimer &clock) : window(window), clock(clock) {}
    bool exists() const override { return window->exists(); }
    void beginBusy() override { window->beginBusy(); }
    void endBusy() override
    {
        window->endBusy();
        ends.push_back(clock.nsecsElapsed());
    }
    std::vector<qint64> ends;

private:
    BusyState *window;
    const QElapsedTimer &clock;
};

// Notes a paint of a widget once a condition holds when it is asked to paint.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(std::function<bool()> condition) : condition(std::move(condition)) {}
    bool paintedWhenReady = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !paintedWhenReady && condition())
            paintedWhenReady = true;
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool()> condition;
};

int measureArchive(const QString &archive, int rows, const QString &first, const QString &last)
{
    writeDefaultSettings();
    MainWindow *window = MainWindow::instance();
    window->init(QDir::homePath());
    QCoreApplication::processEvents();
    FileTreeView *view = window->view(0);
    // Every row there, in the final order.
    const auto inOrder = [&] {
        const QAbstractItemModel *model = view->model();
        return model->rowCount() == rows && model->index(0, 0).data().toString() == first &&
               model->index(rows - 1, 0).data().toString() == last;
    };
    PaintWatch painted(inOrder);
    view->viewport()->installEventFilter(&painted);
    QElapsedTimer clock;
    TimedBusyState busy(BusyState::installed(), clock);
    BusyState::install(&busy);

    qint64 done = -1;
    QTimer check;
    check.setInterval(1);
    // The paint has ended by the next turn of the event loop.
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (painted.paintedWhenReady) {
            done = clock.nsecsElapsed();
            QCoreApplication::exit(0);
        } else if (clock.elapsed() > 120000) {
            QCoreApplication::exit(1);
        }
    });
    clock.start();
    window->setPanelPath(archive, 0, true);
    check.start();
    const int code = QCoreApplication::exec();
    BusyState::install(window);
    delete window;
    // The listing ends the busy state once, the rows and their sort once more.
    if (code != 0 || done < 0 || busy.ends.size() < 2)
        return 1;
    const qint64 listed = busy.ends[0];
    const qint64 built = busy.ends.back();
    std::printf("seconds=%.3f\n", done / 1e9);
    std::printf("listing=%.3f rows=%.3f view=%.3f\n", listed / 1e9, (built - listed) / 1e9,
                (done - built) / 1e9);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (argc == 6 && QLatin1String(argv[1]) == QLatin1String("archive"))
        return measureArchive(QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath(), atoi(argv[3]),
                              QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5]));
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
