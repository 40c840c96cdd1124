// The notification-area icon that stands in for the minimised frame.
#pragma once

#include <windows.h>

#include <ctime>

// "Tolvane/32 up since Fri Dec 18 03:04:05 2026", or with the host name
// "Tolvane/32 (host) up since ...", cut to 63 characters. out: 64 bytes.
void tray_tip_text(char* out, const char* host_or_null, time_t since);

// Adds the icon (id 8008, callback FRAME_TRAY_NOTIFY); true when it was added.
bool add_tray_icon(HWND frame, const char* tip);
void remove_tray_icon(HWND frame);
void destroy_tray_image();
