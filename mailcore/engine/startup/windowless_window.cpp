/*
 * Creates the hidden window of a windowless run and turns its messages into the end of the run.
 * Both ways to stop meet in WM_DESTROY, which sets the exit flag, clears main_window and posts the
 * quit message.
 */
#include "mailcore/engine/startup/windowless_window.h"

#include <cstdio>

#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/startup/core_state.h"

const char WINDOWLESS_CLASS[] = "Tolvane32Core";

namespace {

LRESULT CALLBACK windowless_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CORE_SCHEDULED_SHUTDOWN:
        // Set before DestroyWindow, which runs the WM_DESTROY case before it returns; the
        // scheduled flag is therefore in place when the exit flag is.
        set_scheduled_shutdown_flag();
        DestroyWindow(window);
        return 0;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        set_core_exit_flag();
        if (core_state().main_window == window) core_state().main_window = nullptr;
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wparam, lparam);
    }
}

}  // namespace

// The window has no parent but is not a message-only one, since those are left out when top-level
// windows are enumerated.
HWND create_windowless_window(HINSTANCE instance) {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = windowless_proc;
    window_class.hInstance = instance;
    window_class.lpszClassName = WINDOWLESS_CLASS;
    if (!RegisterClassA(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
    char title[MAX_PATH + 16];
    std::snprintf(title, sizeof title, "Tolvane/32 %s", program_directory());
    // Never shown: WS_OVERLAPPED without WS_VISIBLE.
    return CreateWindowExA(0, WINDOWLESS_CLASS, title, WS_OVERLAPPED, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
}
