// Closing on another panel's request, and starting anew after an update.
#include "panel/core/main_window/tform1.h"

#include <shellapi.h>

#include "panel/core/startup/handoff.h"

void TForm1::ApplicationEvents1Message(MSG& msg, bool& handled) {
    // Any other wParam passes unmarked: a second panel started without
    // "restart" leaves this one running.
    if (msg.message == kHandoffMessage && msg.wParam == kHandoffClose) close();
}

void TForm1::AppRestartTimerTimer() {
    AppRestartTimer.set_enabled(false);
    close();
    // The new panel's hand-off closes this one should it still be running.
    ShellExecuteW(handle(), L"open", program_path().c_str(), L"restart", nullptr, SW_SHOWNORMAL);
}
