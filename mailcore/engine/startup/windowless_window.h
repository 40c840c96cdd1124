// A windowless run (-W) has no frame, but it still needs a way to be told to
// stop. It keeps one hidden top-level window of class "Tolvane32Core"
// (titled "Tolvane/32" and the program directory) that ends the message loop
// when it receives WM_CLOSE - what "taskkill /pid <id>" without /f, or any
// program posting WM_CLOSE, sends a Windows program it asks to close - or
// the scheduled shut-down message 1141.
#pragma once

#include <windows.h>

extern const char WINDOWLESS_CLASS[];  // "Tolvane32Core"

// The window, or null when its class cannot be registered or it cannot be
// created.
HWND create_windowless_window(HINSTANCE instance);
