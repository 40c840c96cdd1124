// The frame "Tolvane/32" (class "Q32FRAME"): the MDI frame that holds the
// whole administration interface with its menu, status bar and clock, the
// tray icon that stands in for it while minimised, the console lock and the
// rules for closing the program. GUI thread only; other threads reach the
// frame by posting the messages below.
#pragma once

#include <windows.h>

#include "mailcore/engine/startup/core_desktop.h"

constexpr UINT FRAME_CHILD_DESTROYED = 1124;  // posted by a child being destroyed
constexpr UINT FRAME_SCHEDULED_EXIT = 1141;   // posted by the core thread (DAILY_EXIT)
constexpr UINT FRAME_TRAY_NOTIFY = 6612;      // the tray icon's callback
constexpr UINT FRAME_TIMER_CLOCK = 1001;

ATOM register_frame_class(HINSTANCE instance);
void unregister_frame_class(HINSTANCE instance);

// Creates and shows the frame; null on failure.
HWND create_frame_window(HINSTANCE instance, bool maximised, bool minimised, int show_command);

HWND frame_window();
HWND frame_mdi_client();
HWND active_mdi_child();

// Installs the frame menu (its "&Window" pop-up as the MDI window menu) and
// the frame accelerators again, as after a child was activated or closed.
void install_frame_menu();

// The message loop's part: the last user activity, the console lock's click
// guard, MDI keys, the frame accelerators and the active modeless dialog.
// true when the message was taken.
bool frame_translate_message(MSG* message);

// File > Exit: the close that follows is the program's end, not a
// minimise (HARD_QUIT) or a logoff the service ignores.
void set_frame_quitting();

// Start time of the frame (the tray tip's "up since").
time_t frame_start_time();
