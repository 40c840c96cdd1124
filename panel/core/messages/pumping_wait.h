// Waiting while the window keeps working: repaints, timers and buttons are
// handled during the wait.
#pragma once

namespace panel {

// Waits about milliseconds while dispatching the thread's window messages.
// Returns at once for 0 or less, and early once the application is ending
// (a WM_QUIT seen here is posted again for the main loop).
void PumpingWait(int milliseconds);

// Dispatches the messages that are waiting now; false once WM_QUIT was seen.
bool ProcessPendingMessages();

// True once a WM_QUIT has passed through ProcessPendingMessages.
bool ApplicationTerminating();

}  // namespace panel
