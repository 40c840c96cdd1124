#include "panel/core/main_window/tform1.h"
#include "panel/formkit/application.h"

// Waits while the window keeps handling its messages: it repaints, timers
// fire and buttons can be pressed meanwhile.
void TForm1::Delay(int milliseconds) {
    if (milliseconds <= 0) return;
    HANDLE never = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD start = GetTickCount();
    long remaining = milliseconds;
    while (remaining > 0) {
        DWORD woke = MsgWaitForMultipleObjects(1, &never, FALSE, static_cast<DWORD>(remaining), QS_ALLINPUT);
        if (woke == WAIT_TIMEOUT) break;
        app().process_messages();
        if (app().terminated()) break;
        remaining = milliseconds - static_cast<long>(GetTickCount() - start);
    }
    CloseHandle(never);
}
