// The configured dialog font on every control of a dialog.
#pragma once

#include <windows.h>

// Sends WM_SETFONT (redraw when the font is not null) to the child unless its
// control id is in 7001-7050 (controls that keep a font of their own); 1.
BOOL CALLBACK enum_children(HWND child, LPARAM font);
void set_children_font(HWND window, HFONT font);
// set_children_font with the configured dialog font, when there is one.
void apply_dialog_font(HWND window);
