// The boxes of the core's start with a window: "SPLASH4" while it starts and
// "MULTI" when a core already runs from the same program directory.
#pragma once

#include <windows.h>

// Shows "SPLASH4" modeless, centred and painted at once (the start that
// follows pumps no messages). Null-safe to call twice.
void show_splash_box(HINSTANCE instance);
// Closes it, but not before it has been up for a second, so that a fast
// start does not only flash it.
void close_splash_box();
// The visible splash box, or null.
HWND splash_box();

// "MULTI", modal; returns when the administrator closes it.
void show_second_start_box();
