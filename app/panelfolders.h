#pragma once

// While an extraction writes, no panel of the main window may hold the folders it writes to. The
// main window fills these in; without it there is nothing to release.
void releasePanelFolders();
void restorePanelFolders();
