// Hands console output lines from a reader thread to the window's own thread:
// each line travels as a posted message, so lines of one command arrive in
// order and the window's handler runs on the GUI thread.
#pragma once

#include <windows.h>

#include <string>

#include "panel/core/console/console_runner.h"

namespace panel {

// The message a relay posts; lParam carries the line (take it with TakeRelayedLine).
inline constexpr UINT kConsoleLineMessage = WM_APP + 0x105;

ConsoleRunner::LineHandler RelayLinesTo(HWND window);

// The line of one kConsoleLineMessage; call exactly once per message.
std::string TakeRelayedLine(LPARAM lparam);

}  // namespace panel
