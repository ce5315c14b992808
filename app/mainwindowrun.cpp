#include "mainwindowrun.h"

#include "logwriter.h"
#include "mainwindow.h"

#include <QApplication>

int runMainWindow(const CommandLineDecision &decision)
{
    debugLog(QStringLiteral("archive to open: ") + decision.mainWindowPath);
    MainWindow *window = MainWindow::instance();
    window->init(decision.mainWindowPath);
    const int code = QApplication::exec();
    // Before the application object goes: the window removes the folders it opened items from.
    delete window;
    return code;
}
