// HEADCTRL_QV: the row of column titles above an LDUwin list. It keeps each
// column's width, lets the user drag a border (drawing a moving line across
// the list below), shows the active (sort) column in bold and tells its
// parent with WM_COMMAND (control id, header) when a title is clicked.
#pragma once

#include <windows.h>

#include <cstdint>

#include "common/record_layout.h"

enum headctrl_message : UINT {
    HDR_ADD_COLUMN = 5129,        // wParam width, lParam title: 1, 0 when 10 columns exist
    HDR_GET_COLUMN = 5130,        // wParam column, lParam int[2] out (left, width): 1/0
    HDR_SET_COLUMN_FLAGS = 5131,  // wParam column, lParam flags: 1/0
    HDR_SET_COLUMN_WIDTH = 5132,  // wParam column, lParam width (at least 10); no repaint
    HDR_SET_BUDDY = 5133,         // wParam the list below
    HDR_ACTIVE_COLUMN = 5134,     // wParam 0 read, else set lParam: the (old) active column
    HDR_PREVIOUS_COLUMN = 5135,
};

enum header_column_flag : int16_t {
    HDC_PRESSED = 0x02,
    HDC_CENTRED = 0x04,
    HDC_RIGHT = 0x08,
    HDC_NOT_CLICKABLE = 0x10,
    HDC_FIXED_WIDTH = 0x20,
};

constexpr int HEADCTRL_MAX_COLUMNS = 10;

#pragma pack(push, 1)
struct header_column {
    int16_t flags;
    int16_t width;
    char title[1];  // NUL-terminated, allocated to its length
};

struct headctrl_state {
    int16_t spare;
    int16_t column_count;
    int16_t active_column;
    int16_t previous_column;
    int32_t resize_line;  // screen x of the line drawn now, 0 = none
    HWND buddy;
    header_column* columns[HEADCTRL_MAX_COLUMNS];
};
#pragma pack(pop)
ASSERT_RECORD_SIZE(headctrl_state, 56);

// Loads the resize cursor "RSZ" and registers "HEADCTRL_QV"; 0 on failure.
ATOM register_headctrl_class(HINSTANCE instance);
LRESULT CALLBACK headctrl_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// The font of every header's titles; returns the previous one.
HFONT headctrl_set_font(HFONT font);
