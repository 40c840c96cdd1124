// Owner-drawn rows of text lists (list nodes whose data is a NUL-terminated
// text; flag 1 selected, flag 4 current) and copying the selected rows.
#pragma once

#include <windows.h>

#include "mailcore/engine/lists/dlist.h"

// Fills the row with the highlight or window colour and sets the matching
// text and background colours.
void paint_list_item_background(HDC dc, const RECT* rectangle, int selected);

// Row painter for a list of text lines: background, text 2 units from the
// left edge (clipped, opaque), focus rectangle on the current row.
void draw_text_list_item(list_node* node, HDC dc, const RECT* rectangle, int selected);

// Puts the selected lines, each followed by CR LF, on the clipboard as one
// text; 0 when no line is selected, memory is short or the clipboard cannot
// be opened, else 1.
int copy_lines_to_clipboard(list_node* first, HWND owner);

// Plays a wave file asynchronously: -1 when the path is empty or the file
// does not exist, else 1.
int play_sound_file(const char* path);
