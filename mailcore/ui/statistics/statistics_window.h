// The statistics window (class "mdlg_stat"): the statistics store as a tree
// of sections and their counters in an LDUwin list, each counter repainted
// as it changes.
#pragma once

#include <windows.h>

int register_statistics_class(HINSTANCE instance);

// Shows the window, creating it when it does not exist; its MDI child.
HWND stats_open_window();

