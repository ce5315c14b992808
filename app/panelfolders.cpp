/*
 * Both functions are empty, so calling them, paired or not, changes nothing.
 */
#include "panelfolders.h"

void releasePanelFolders()
{
}

void restorePanelFolders()
{
}
