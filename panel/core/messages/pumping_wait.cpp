#include "panel/core/messages/pumping_wait.h"

#include <windows.h>

namespace panel {
namespace {
bool g_quit_seen = false;
}

bool ApplicationTerminating() { return g_quit_seen; }

bool ProcessPendingMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            g_quit_seen = true;
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

void PumpingWait(int milliseconds) {
    if (milliseconds <= 0 || g_quit_seen) return;
    // An event that is never set: the wait below then ends only by time-out
    // or by input for this thread.
    HANDLE never = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const ULONGLONG start = GetTickCount64();
    long long remaining = milliseconds;
    while (remaining > 0) {
        DWORD r = MsgWaitForMultipleObjects(1, &never, FALSE, static_cast<DWORD>(remaining), QS_ALLINPUT);
        if (r == WAIT_TIMEOUT) break;
        if (!ProcessPendingMessages()) break;
        remaining = milliseconds - static_cast<long long>(GetTickCount64() - start);
    }
    CloseHandle(never);
}

}  // namespace panel
