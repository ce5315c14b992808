#include "mainwindowpresence.h"

namespace {
bool present = false;
}

bool MainWindowPresence::exists()
{
    return present;
}

void MainWindowPresence::setPresent(bool isPresent)
{
    present = isPresent;
}
