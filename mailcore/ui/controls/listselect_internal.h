// What the list control's source files share: the state of a window, rows
// found by position, geometry, and the one set of pointer state that all
// lists share (only one list is pressed at a time).
#pragma once

#include <windows.h>

#include "mailcore/ui/controls/listselect.h"

namespace listselect {

constexpr alloc_id kStateAllocId = 13900;
constexpr alloc_id kSetupAllocId = 13901;
constexpr int kTypedMax = 19;

listselect_state* state_of(HWND window);

// The node at a 1-based position, walking from the nearer end of the list:
// the cost of finding a row does not grow with how far down it is.
list_node* node_at(const list_header* list, int position);
int item_count(const listselect_state* state);

// Client-area geometry.
int bar_width();
int hbar_height(const listselect_state* state);
// The rows' area: the client less the bars' strips and the border.
RECT list_area(HWND window, const listselect_state* state);
// The rectangle of a visible row (0-based row under top).
RECT row_rect(HWND window, const listselect_state* state, int row);
bool is_visible(const listselect_state* state, int ordinal);
// The ordinal under a client point, 0 for none; its row's rectangle.
int hit_test(HWND window, const listselect_state* state, int x, int y, RECT* rectangle);

// Paints one row now, if it is in view (the node at that ordinal).
void paint_item(HWND window, listselect_state* state, list_node* node, int ordinal);
// The item painting step: tree lines and boxes in tree style, then the painter.
void paint_row(HWND window, listselect_state* state, HDC dc, list_node* node, RECT rectangle);
void paint_window(HWND window, listselect_state* state);
// WM_PRINTCLIENT: the whole window into a device context (pictures of it).
void print_window(HWND window, listselect_state* state, HDC dc);

// Selection and the current mark.
void clear_current(HWND window, listselect_state* state);
void mark_current(HWND window, listselect_state* state);
void refresh(HWND window, listselect_state* state, bool remark);
void update_scroll(HWND window, listselect_state* state);
LRESULT select_node(HWND window, listselect_state* state, WPARAM how, list_node* node);
// Sets the selected bit of a node, repainting it when it changed and is in view.
void set_selected(HWND window, listselect_state* state, list_node* node, bool selected);
// Clears every selection but keep (may be null), repainting changes in view.
void select_only(HWND window, listselect_state* state, list_node* keep);
// Selects exactly the items between two ordinals, repainting changes.
void select_range(HWND window, listselect_state* state, int from, int to);

// Scrolling.
void scroll_lines(HWND window, listselect_state* state, int lines);  // +1 down, -1 up
void set_top(HWND window, listselect_state* state, int top);       // repaints the rows
LRESULT vertical_scroll(HWND window, listselect_state* state, int code, int position);
LRESULT horizontal_scroll(HWND window, listselect_state* state, int code, int position);

// Input.
LRESULT key_down(HWND window, listselect_state* state, WPARAM key, LPARAM lparam);
LRESULT char_typed(HWND window, listselect_state* state, WPARAM character);
void focus_changed(HWND window, listselect_state* state, UINT message);
void tree_step(HWND window, listselect_state* state, bool expand);
LRESULT left_press(HWND window, listselect_state* state, WPARAM keys, LPARAM point);
LRESULT mouse_move(HWND window, listselect_state* state, WPARAM keys, LPARAM point);
LRESULT left_release(HWND window, listselect_state* state, WPARAM keys, LPARAM point);
LRESULT double_click(HWND window, listselect_state* state, WPARAM keys, LPARAM point);
LRESULT right_press(HWND window, listselect_state* state, WPARAM keys, LPARAM point);

// Notifications to the parent; each fills listselect_last_event first.
LRESULT notify(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The pointer state all lists share.
struct interaction {
    HWND pressed_window = nullptr;
    bool pressed = false;
    RECT pressed_rect{};
    int sweep_first = 0, sweep_last = 0;
    bool moved = false;
    bool selected_on_press = false;
    bool on_first_item = false;
    bool dragging = false;
    HCURSOR drag_cursors[2] = {};
    bool alt_cursor = false;
    DWORD last_press_time = 0;
    bool has_last_press = false;
    int keyboard_anchor = -1;
    char typed[kTypedMax + 1] = {};
    DWORD last_typed_time = 0;
};
interaction& pointer();
void reset_typed();

}  // namespace listselect
