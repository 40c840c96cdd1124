// The frame's status bar "STATBARL": a line across its top and the clock,
// kept at the bottom of the frame's client area.
#pragma once

#include <windows.h>

HWND create_status_bar(HWND frame);
// Places the bar along the bottom of a client area width x height; its
// height.
int layout_status_bar(HWND bar, int width, int height);
// The clock: "h:mm:ss", or with " (Offline)".
void tick_status_clock(HWND bar, bool offline);
