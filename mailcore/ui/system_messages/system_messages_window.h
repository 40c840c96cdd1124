// The "System Messages" window: the core's kept system messages, newest at
// the bottom, in a Time and a Message column; Edit > Copy puts the selected
// lines on the clipboard.
#pragma once

#include <windows.h>

// Registers "toldlg_log". 1/0.
int register_system_messages_class(HINSTANCE instance);

// Opens the window, or restores and activates it when it is open.
void show_system_messages_window();
