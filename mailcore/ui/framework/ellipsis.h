// Shortening a text to a width with "...".
#pragma once

#include <windows.h>

enum : int { ELLIPSIS_AT_END = 1 };

// Middle mode: the kept prefix (prefix_length characters, 0 for none), "..."
// and the longest end of the text that fits the rectangle's width; the text
// unchanged when it fits, is shorter than 4 characters or too little room is
// left. ELLIPSIS_AT_END selects fit_text_end_ellipsis. out holds at least
// the text's length + 4 bytes. 1.
int fit_text_with_ellipsis(char* out, const char* text, const RECT* rectangle, HDC dc, int prefix_length, int flags);
// End mode: the longest start of the text that fits with "..." after it.
int fit_text_end_ellipsis(char* out, const char* text, const RECT* rectangle, HDC dc);
