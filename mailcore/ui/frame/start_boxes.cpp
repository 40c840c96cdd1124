/*
 * Shows the start boxes. The modeless splash lives in g_splash from show_splash_box to
 * close_splash_box, and g_shown_at lets the close work out how long it has been up.
 */
#include "mailcore/ui/frame/start_boxes.h"

#include "mailcore/engine/window/window_placement.h"
#include "mailcore/ui/frame/about_boxes.h"
#include "mailcore/ui/frame/frame_resources.h"
#include "mailcore/ui/framework/callback_dialog.h"

namespace {

constexpr DWORD SPLASH_LEAST_MS = 1000;

HWND g_splash = nullptr;
DWORD g_shown_at = 0;

INT_PTR CALLBACK splash_proc(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG) return FALSE;
    // No caption bar, but a name on the task bar and for whoever looks.
    SetWindowTextA(dialog, "Tolvane/32 is starting");
    SetDlgItemTextA(dialog, IDC_SPLASH_VERSION, TOLVANE_VERSION_TEXT);
    center_window(dialog);
    ShowWindow(dialog, SW_SHOW);
    UpdateWindow(dialog);
    return TRUE;
}

}  // namespace

void show_splash_box(HINSTANCE instance) {
    if (g_splash) return;
    // When creation fails the handle stays null, so closing does nothing and a later show tries
    // again.
    g_splash = CreateDialogParamA(instance, "SPLASH4", nullptr, splash_proc, 0);
    g_shown_at = GetTickCount();
}

void close_splash_box() {
    if (!g_splash) return;
    // Unsigned subtraction stays right when the tick count wraps around. A splash up for 300 ms
    // makes the thread sleep another 700.
    DWORD up = GetTickCount() - g_shown_at;
    if (up < SPLASH_LEAST_MS) Sleep(SPLASH_LEAST_MS - up);
    DestroyWindow(g_splash);
    g_splash = nullptr;
}

HWND splash_box() { return g_splash; }

void show_second_start_box() { run_callback_dialog("MULTI", nullptr); }
