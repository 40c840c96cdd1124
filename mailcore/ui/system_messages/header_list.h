// A list with column titles: the text placeholder of a dialog, whose text
// describes the columns ("Title,width,flags;..." with widths in dialog
// units), becomes a sunken frame (Frame3QV) holding a column header
// (HEADCTRL_QV) over an LDUwin list.
#pragma once

#include <windows.h>

// The list, or null when the placeholder is missing or a window cannot be
// made.
HWND create_header_list(HWND dialog, int placeholder_id, int frame_id, int header_id, int list_id, int keep_background);
