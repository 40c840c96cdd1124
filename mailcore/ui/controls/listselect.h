// LDUwin, the mail server's owner-drawn list control. It shows the nodes of a
// list_header directly (no copy), keeps its marks in each node's flag word
// (and the tree level in the node's second word), and asks its parent for the
// list, the painter and the style with LDU_SETUP when it is created.
//
// A parent that changes the shown list from another thread hands the control
// a CRITICAL_SECTION with LDU_SET_LOCK and holds it around every change: the
// control then handles each message inside that lock, so painting and input
// never see a list half changed. Such a thread must not SendMessage to the
// control while it holds the lock (post LDU_REFRESH instead), and a parent
// must not wait for that thread inside a notification.
//
// Items are named by their 1-based ordinal. The control finds a row by its
// position from whichever end of the list is nearer and walks on from there,
// so painting and scrolling cost the same at the top and at the end of a long
// list.
#pragma once

#include <windows.h>

#include <cstdint>

#include "common/record_layout.h"
#include "mailcore/engine/lists/dlist.h"

// Messages the control accepts.
enum listselect_message : UINT {
    LDU_CLEAR_CURRENT = 1608,  // wParam 1 acts as LDU_MARK_CURRENT
    LDU_MARK_CURRENT = 1609,
    LDU_MEASURE = 1610,
    LDU_UPDATE_SCROLL = 1612,
    LDU_REFRESH = 1613,    // wParam 1: the current item becomes the only selection
    LDU_SET_LIST = 1614,   // lParam: the new list_header, 0 keeps the list
    LDU_SELECT = 1618,     // wParam LDU_SELECT_*; lParam node, 0 = the last node
    LDU_SET_FONT = 1621,   // wParam font, lParam 1 = refresh
    LDU_GET_HOFFSET = 1624,
    LDU_REDRAW_ITEM = 1625,  // wParam ordinal, lParam node (its ordinal wins) or 0
    LDU_SET_LOCK = 1627,     // lParam CRITICAL_SECTION* or 0
};

// Notifications the control sends its parent (always with SendMessage).
enum listselect_notification : UINT {
    LDU_SETUP = 1611,        // wParam control id, lParam listselect_setup* to fill
    LDU_CHAR = 1615,         // wParam character, or virtual key x 256
    LDU_FOCUS = 1616,        // wParam WM_SETFOCUS or WM_KILLFOCUS, lParam the list
    LDU_SELCHANGE = 1617,    // wParam ordinal
    LDU_DROP = 1619,         // wParam window under the point, lParam POINT* (screen)
    LDU_DRAG_CURSOR = 1620,  // answer: "NAMEALTN" cursor names, or 0
    LDU_OPEN = 1622,         // wParam key state, lParam node
    LDU_PAINT_ITEM = 1623,   // wParam the list, lParam its list_header; 256 = painted
    LDU_CONTEXT = 1626,      // wParam key state, lParam client x, y
    LDU_EXPAND = 1627,       // wParam control id, lParam node; non-zero = children inserted
    LDU_COLLAPSE = 1628,     // wParam control id, lParam node; -1 = refused
};

// LDU_SELECT's wParam bits.
enum : WPARAM {
    LDU_SELECT_ONLY = 1,     // clear the other selections
    LDU_SELECT_REFRESH = 2,  // refresh even when the item is in view
};

// The parent's answer to LDU_PAINT_ITEM when it painted the whole window.
constexpr LRESULT LDU_PARENT_PAINTED = 256;

// Style flags (listselect_setup.style).
enum listselect_style : uint32_t {
    LDS_BORDER = 0x001,          // 1-pixel black frame (sunken with LDS_SUNKEN)
    LDS_MULTIPLE = 0x002,        // multiple selection
    LDS_SELECT_ON_PRESS = 0x004,
    LDS_DRAG_SOURCE = 0x008,     // with LDS_SELECT_ON_PRESS
    LDS_FIXED_FONT = 0x020,      // WM_SETFONT is ignored, only LDU_SET_FONT counts
    LDS_PAINT_EMPTY = 0x040,     // the painter also gets rows without an item
    LDS_HSCROLL = 0x080,
    LDS_SUNKEN = 0x100,
    LDS_DRAG_SCROLL = 0x200,     // drag auto-scroll; a drop on the list is reported
    LDS_TREE = 0x400,
};

// Marks the control keeps in list_node.flags.
enum listselect_node_flag : uint16_t {
    LDN_SELECTED = 0x01,
    LDN_CURRENT = 0x04,
    LDN_HAS_CHILDREN = 0x08,
    LDN_EXPANDED = 0x10,
};
// In tree style a node's second word is its level (0 = top).
inline uint16_t& listselect_level(list_node* node) { return node->spare; }

// Draws one row: node (null for an empty row with LDS_PAINT_EMPTY), the
// device context with the font selected, the row rectangle, 1 when selected,
// and the painter value from the setup record.
typedef void (*listselect_painter)(list_node* node, HDC dc, RECT* rectangle, int selected,
                                   LONG_PTR painter_value);

#pragma pack(push, 1)
// Filled by the parent in answer to LDU_SETUP.
struct listselect_setup {
    list_header* list;  // null: the control shows nothing and stays inert
    int32_t line_height;  // 0 = measured from the font
    listselect_painter painter;  // null = the default painter (data is a text)
    uint32_t style;
    HFONT font;  // null = the window's default
    LONG_PTR painter_value;
};

// The control's state, in window extra long 0.
struct listselect_state {
    list_header* list;
    int32_t top;  // ordinal of the first visible item
    int32_t visible_lines;
    listselect_painter painter;
    int32_t line_height;
    HWND vertical_bar;
    int32_t spare;
    uint32_t style;
    HFONT font;
    uint8_t focus;
    int32_t current;  // 0 = none
    int32_t anchor;
    HWND horizontal_bar;
    int32_t horizontal_position;  // 0-99, content shifted left by 20 pixels a step
    int32_t border_width;
    int32_t type_ahead_position;
    LONG_PTR painter_value;
    CRITICAL_SECTION* lock;
};

// What the control last reported, for parents that serve several lists.
struct listselect_event {
    HWND window;
    uint16_t control_id;
    LPARAM mouse;  // client x, y of the last left release or double-click; 0 after a key
    int32_t drop_x, drop_y;  // screen point of the last drop
    int32_t copy;  // 1 when Alt was down as the drag ended
};
#pragma pack(pop)

ASSERT_RECORD_SIZE(listselect_setup, 24);
ASSERT_RECORD_SIZE(listselect_state, 69);

// Filled before each notification; GUI thread only.
extern listselect_event listselect_last_event;

// Registers "LDUwin" and "Frame3QV"; the second atom, 0 when one fails.
ATOM register_listselect_classes(HINSTANCE instance);

// The exported window procedure: takes the lock of LDU_SET_LOCK around
// list_control_proc.
LRESULT CALLBACK listselect_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT list_control_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// An LDUwin over a placeholder control of a dialog (the placeholder stays);
// null when the dialog, the placeholder or its size is missing.
HWND create_listselect_control(HWND dialog, int placeholder_id, int control_id, int keep_background);

// The painter used when the setup names none: the node's data as a text.
void listselect_default_painter(list_node* node, HDC dc, RECT* rectangle, int selected,
                                LONG_PTR painter_value);

// Type-ahead for parents, from their LDU_CHAR handling: the text of an item
// is text_of(node) or, without a function, the text at text_offset inside the
// element the node's data points to. Returns the node found (now selected)
// or null.
typedef const char* (*listselect_text_fn)(list_node* node);
list_node* listselect_type_ahead(HWND list, int character, listselect_text_fn text_of, int text_offset);
list_node* listselect_type_ahead_fn(HWND list, int character, listselect_text_fn text_of);
list_node* listselect_type_ahead_at(HWND list, int character, int text_offset);
// Empties the typed text and forgets the last position; the list's state.
listselect_state* listselect_reset_type_ahead(HWND list);

// A column of a row, for painters: the item rectangle between the column's
// left edge + 1 and its right edge - 5 (never beyond the row), from the
// header above the list. The row rectangle unchanged when the header does
// not know the column.
void listselect_column_rect(HWND header, int column, const RECT* item, RECT* out);

// Clears the selected mark of every node.
void dlist_clear_selection(list_header* list);
