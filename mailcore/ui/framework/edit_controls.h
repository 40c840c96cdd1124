// Reading and remaking dialog controls.
#pragma once

#include <windows.h>

// The text of a control (control id 0: the window itself). Without a buffer
// a new tracked block (id 12702) that the caller frees, with a buffer at most
// size characters into it; null when memory runs out. The reformat flag
// turns soft and hard line breaks of a multi-line edit control into LF and
// ends a non-empty text with one.
char* get_edit_text(HWND window, int control_id, char* buffer, int size, int reformat);

// Frees the text the slot holds, then stores a tracked copy of the control's
// text (at most 255 characters), or null when the control is empty.
void set_string_from_item(HWND dialog, int control_id, char** slot);

// A new visible edit control in place of an old one, with the old style plus
// the extra bits (bordered, tab stop), the same text, font and caret, at the
// same place; its id is the old id + 5000. Null when it cannot be made.
HWND recreate_edit_control(HWND edit, DWORD extra_style);

// The window's rectangle relative to the top-left corner of its parent's
// window rectangle.
void get_child_rect(HWND window, RECT* out);
enum : int { RECT_RESTORED = 1 };
// The window's rectangle in its parent's client coordinates; with
// RECT_RESTORED the restored place of a minimised or maximised window.
void get_window_rect_in_parent(HWND window, RECT* out, int flags);
