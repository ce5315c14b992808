#include "panelfolders.h"

#include "mainwindow.h"

void releasePanelFolders()
{
    if (!MainWindow::exists())
        return;
    MainWindow *window = MainWindow::instance();
    window->releasePanelModel(0, false);
    window->releasePanelModel(1, false);
}

void restorePanelFolders()
{
    if (!MainWindow::exists())
        return;
    MainWindow *window = MainWindow::instance();
    window->releasePanelModel(0, true);
    window->releasePanelModel(1, true);
}
