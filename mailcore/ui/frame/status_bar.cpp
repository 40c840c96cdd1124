/*
 * Creates the frame's status bar from a dialog template, fits it to the frame's client area and
 * writes the local time into its clock. The bar's window handle is the only state, kept by the
 * caller, and a null bar is accepted by both later calls.
 */
#include "mailcore/ui/frame/status_bar.h"

#include <cstdio>

#include "mailcore/ui/frame/frame_resources.h"

namespace {

INT_PTR CALLBACK status_bar_proc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

}  // namespace

HWND create_status_bar(HWND frame) {
    return CreateDialogA(GetModuleHandleA(nullptr), "STATBARL", frame, status_bar_proc);
}

int layout_status_bar(HWND bar, int width, int height) {
    // A missing bar takes no height from the client area.
    if (!bar) return 0;
    RECT own;
    GetWindowRect(bar, &own);
    int bar_height = own.bottom - own.top;
    MoveWindow(bar, 0, height - bar_height, width, bar_height, TRUE);
    HWND clock = GetDlgItem(bar, IDC_STATUS_CLOCK);
    RECT clock_rect;
    GetWindowRect(clock, &clock_rect);
    // Mapping two points converts both corners of the rectangle from screen to bar coordinates,
    // which MoveWindow expects for a child.
    MapWindowPoints(HWND_DESKTOP, bar, reinterpret_cast<POINT*>(&clock_rect), 2);
    int clock_width = clock_rect.right - clock_rect.left;
    // Keeps a margin of 5 pixels on the right: a clock 90 wide in a bar of 800 starts at 705.
    MoveWindow(clock, width - 5 - clock_width, clock_rect.top, clock_width, clock_rect.bottom - clock_rect.top, TRUE);
    HWND line = GetDlgItem(bar, IDC_STATUS_SEPARATOR);
    RECT line_rect;
    GetWindowRect(line, &line_rect);
    MapWindowPoints(HWND_DESKTOP, bar, reinterpret_cast<POINT*>(&line_rect), 2);
    MoveWindow(line, line_rect.left, line_rect.top, width + 10, line_rect.bottom - line_rect.top, TRUE);
    ShowWindow(bar, SW_SHOW);
    return bar_height;
}

void tick_status_clock(HWND bar, bool offline) {
    if (!bar) return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    char text[40];
    // Hours are not padded, so five past nine reads "9:05:00".
    std::snprintf(text, sizeof text, offline ? "%d:%02d:%02d (Offline)" : "%d:%02d:%02d", now.wHour, now.wMinute,
                  now.wSecond);
    SetDlgItemTextA(bar, IDC_STATUS_CLOCK, text);
}
