// A framed column header and list over a placeholder control of a dialog.
#pragma once

#include <windows.h>

// Places a Frame3QV, a HEADCTRL_QV and an LDUwin over the placeholder, with
// the columns its text lists: "title,width,flags;..." ("-" for an empty
// title). An entry without all three fields is skipped and takes no column
// index. Null when a window cannot be made.
HWND create_header_list(HWND dialog, int placeholder_id, int frame_id, int header_id, int list_id,
                        int keep_background);

// Adds the columns of a column-definition text to a header; the count added.
int add_header_columns(HWND header, const char* definition);
