// The editor control of the rule-file editor: the Windows rich-edit control
// in plain-text mode, with cut, copy, paste and undo of its own and find
// (F5) and replace (F6) added here. The rest of the program calls only
// these wrappers.
#pragma once

#include <windows.h>

enum rich_edit_flags : int {
    RICH_EDIT_FIXED_PITCH = 1,  // "Courier New" 9 points, else "Arial" 10 points
    RICH_EDIT_UNICODE = 2,      // kept for callers; the control is Unicode anyway
    RICH_EDIT_EXTRA = 4,        // no further options here
    RICH_EDIT_READ_ONLY = 8,
};

// A child editor with the control id over the rectangle (the parent's
// client coordinates); null when no rich-edit library can be loaded.
HWND create_rich_edit(HWND parent, int control_id, const RECT* rectangle, int flags);

// 1, or -1 when the window is not an editor made here: loads a text file
// (line ends kept as lines).
int rich_edit_read_file(HWND window, const char* path);
// 1, or -1 as above (0 when the file cannot be written): writes the text
// with CR LF line ends, replacing the file only once it is complete.
int rich_edit_save_file(HWND window, const char* path);
// 1, or -1 as above: puts the caret at the column of the line (from 0),
// the end of the text when the line does not exist, and scrolls it into view.
int rich_edit_set_cursor(HWND window, int line, int column, int repaint);
// Deletes the font the editor was given (after giving it none); 1 or -1.
int rich_edit_release_font(HWND window);
