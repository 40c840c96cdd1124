// "Q32MDICHILD": every window inside the frame (consoles, statistics, system
// messages, protocol modules' windows) is an MDI child of this class hosting
// one modeless dialog that fills its client area. The child passes its
// sizes, moves and commands to the dialog and keeps one value for its owner.
#pragma once

#include <windows.h>

constexpr UINT MDICHILD_GET_DATA = 10801;       // -> the user value
constexpr UINT MDICHILD_SET_DATA = 10802;       // lParam: the new value; -> the previous one
constexpr UINT MDICHILD_ATTACH_DIALOG = 10803;  // lParam: the dialog; wParam != 0 sizes the child to it
constexpr UINT MDICHILD_SAVE_POSITION = 1142;   // passed to the dialog, which stores its place
constexpr UINT MDICHILD_SIZED = 2371;           // posted to the dialog; lParam: mdichild_size_change*
constexpr UINT MDICHILD_MOVED = 2372;           // posted to the dialog
constexpr UINT MDICHILD_CREATED = 1130;         // sent once after creation

// The size-change record whose address goes with MDICHILD_SIZED.
struct mdichild_size_change {
    int width_change;
    int height_change;
    RECT old_client;
    RECT new_client;
    int size_type;       // wParam of the WM_SIZE
    int previous_state;  // 0 normal, 1 maximised, 2 minimised
};

ATOM register_mdi_child_class(HINSTANCE instance);

// WM_MDICREATE in the frame's MDI client; a style of 0 is a visible child
// with caption, system menu, sizing frame and both boxes. Null on failure.
HWND mdi_create_window(const char* class_name, const char* title, DWORD style, int x, int y, int width,
                       int height, HWND mdi_client, HINSTANCE instance, LPARAM creation_value);
// A hidden Q32MDICHILD in the frame's MDI client, cascaded; null on failure.
HWND create_mdi_child(const char* title);

// Sizes a child so that its client area holds the dialog, or places it at
// the stored position of name when one with a width and height is stored.
void place_mdi_child(HWND child, HWND dialog, const char* position_name);

// The dialog of the active child, for the message loop's keyboard routing.
HWND active_mdi_dialog();

// A protocol module's window stores its place under the module's DLL path;
// 1 when the window was one, else 0.
int save_module_window_place(HWND window);
