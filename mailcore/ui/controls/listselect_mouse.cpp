// The mouse: pressing, sweeping a range, dragging items out of the list,
// releasing, double-clicks (detected here: the class takes no double-click
// messages) and the context press.
#include <windows.h>

#include <algorithm>

#include "mailcore/ui/controls/listselect_internal.h"

namespace listselect {

namespace {

bool key_held(int key) { return GetKeyState(key) < 0; }

// The casts to short keep the sign. While the mouse is captured, positions left of or above the
// client area are negative: a low word of 0xFFFB means -5, not 65531.
POINT point_of(LPARAM lparam) {
    return POINT{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
}

bool in_bar_strip(HWND window, const listselect_state* state, POINT at) {
    RECT area = list_area(window, state);
    return at.x >= area.right;
}

// Toggles the items from..to, never the first item of the sweep.
void toggle_range(HWND window, listselect_state* state, int from, int to) {
    if (from > to) return;
    list_node* node = node_at(state->list, from);
    // Node and ordinal advance together, so the position is looked up once for the whole range.
    for (int ordinal = from; node && ordinal <= to; ++ordinal, node = node->next) {
        // The first item is left out because mouse_move selects it when the pointer leaves its
        // row; toggling it here would undo that.
        if (ordinal == pointer().sweep_first) continue;
        node->flags ^= LDN_SELECTED;
        paint_item(window, state, node, ordinal);
    }
}

// Extends or shrinks the swept range to the item under the pointer by toggling just the items
// between the old end and the new one. Starting at 5 with the end at 7, moving to 9 toggles 8 and
// 9; moving back to 6 then toggles 7 to 9 again, which restores them.
void sweep_to(HWND window, listselect_state* state, POINT at) {
    interaction& p = pointer();
    RECT area = list_area(window, state);
    int item = 0;
    if (at.y < area.top) {
        // Each mouse move above the rows scrolls one line, and the new top row becomes the end of
        // the sweep.
        if (state->top > 1) scroll_lines(window, state, -1);
        item = state->top;
    } else if (at.y >= area.top + state->visible_lines * state->line_height) {
        // Scrolls while items remain below the view: top 1 with 10 lines and 10 items gives 11 <=
        // 10, so it stays put.
        if (state->top + state->visible_lines <= item_count(state)) scroll_lines(window, state, 1);
        item = std::min(state->top + state->visible_lines - 1, item_count(state));
    } else {
        item = hit_test(window, state, at.x, at.y, nullptr);
    }
    // Zero means no row under the pointer; an unchanged end has nothing left to toggle.
    if (item <= 0 || item == p.sweep_last) return;
    p.moved = true;
    const int last = p.sweep_last, first = p.sweep_first;
    if (last < item) {
        if (last < first) {
            toggle_range(window, state, last, item - 1);
        } else {
            toggle_range(window, state, last + 1, item);
        }
    } else {
        if (last > first) {
            toggle_range(window, state, item + 1, last);
        } else {
            toggle_range(window, state, item, last - 1);
        }
    }
    p.sweep_last = item;
}

void end_drag_cursors() {
    interaction& p = pointer();
    // The arrow is set first so that the cursors destroyed below are no longer in use. The press
    // itself stays active, so leaving the pressed row again can start a new drag.
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    for (HCURSOR& cursor : p.drag_cursors) {
        if (cursor) DestroyCursor(cursor);
        cursor = nullptr;
    }
    p.dragging = false;
}

// The names lie back to back, four characters each without a separator: which 1 reads characters 4
// to 7. A zero among the four means there is no such cursor.
HCURSOR load_named_cursor(const char* names, int which) {
    char name[5] = {};
    for (int i = 0; i < 4; ++i) {
        if (!names[which * 4 + i]) return nullptr;
        name[i] = names[which * 4 + i];
    }
    return static_cast<HCURSOR>(LoadImageA(GetModuleHandleA(nullptr), name, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
}

void start_drag(HWND window) {
    interaction& p = pointer();
    // The parent answers with a pointer to the cursor names, or 0 to get the standard cross.
    auto* names = reinterpret_cast<const char*>(notify(window, LDU_DRAG_CURSOR, 1, 0));
    if (names) {
        p.drag_cursors[0] = load_named_cursor(names, 0);
        // The second cursor is tried after the first has loaded, since drag_to switches cursors
        // only when the first exists.
        if (p.drag_cursors[0]) p.drag_cursors[1] = load_named_cursor(names, 1);
    }
    p.alt_cursor = false;
    SetCursor(p.drag_cursors[0] ? p.drag_cursors[0] : LoadCursor(nullptr, IDC_CROSS));
    p.dragging = true;
}

void drag_to(HWND window, listselect_state* state, POINT at) {
    interaction& p = pointer();
    if (!p.dragging) {
        // The drag begins when the pointer leaves the pressed row, so small movements within the
        // row remain a click.
        if (!PtInRect(&p.pressed_rect, at)) start_drag(window);
        return;
    }
    bool alt = key_held(VK_MENU);
    if (alt != p.alt_cursor && p.drag_cursors[0]) {
        p.alt_cursor = alt;
        SetCursor(alt && p.drag_cursors[1] ? p.drag_cursors[1] : p.drag_cursors[0]);
    }
    // Coming back to the pressed row cancels the drag.
    if (PtInRect(&p.pressed_rect, at)) {
        end_drag_cursors();
        return;
    }
    if (state->style & LDS_DRAG_SCROLL) {
        RECT area = list_area(window, state);
        if (at.y < area.top) {
            scroll_lines(window, state, -1);
            // After a scroll the remembered rectangle no longer matches the pressed row. An empty
            // rectangle contains no point, so from here on the drag cannot be cancelled by
            // returning.
            SetRectEmpty(&p.pressed_rect);
        } else if (at.y >= area.bottom) {
            scroll_lines(window, state, 1);
            SetRectEmpty(&p.pressed_rect);
        }
    }
}

}  // namespace

LRESULT left_press(HWND window, listselect_state* state, WPARAM keys, LPARAM lparam) {
    const POINT at = point_of(lparam);
    if (in_bar_strip(window, state, at)) return 0;
    interaction& p = pointer();
    reset_typed();
    RECT rectangle;
    const int item = hit_test(window, state, at.x, at.y, &rectangle);
    const DWORD now = GetMessageTime();
    // The unsigned subtraction stays right when the tick count wraps around. The second press must
    // also hit the item on which the previous press or sweep ended.
    if (p.has_last_press && p.pressed_window == window && now - p.last_press_time < GetDoubleClickTime() && item &&
        item == p.sweep_last) {
        // Forgetting the press makes a third quick click start a new pair instead of opening the
        // item again.
        p.has_last_press = false;
        return double_click(window, state, keys, lparam);
    }
    p.last_press_time = now;
    p.has_last_press = true;
    p.pressed_window = window;
    if (!item) {
        p.pressed = false;
        p.sweep_first = p.sweep_last = 0;
        return 0;
    }
    state->type_ahead_position = item;
    p.pressed_rect = rectangle;
    p.pressed_rect.bottom -= 1;
    p.pressed = p.on_first_item = true;
    p.moved = p.selected_on_press = false;
    // Capture lets the moves and the release reach this window even when the pointer is outside
    // it. left_release gives it back.
    SetCapture(window);
    p.sweep_first = p.sweep_last = item;
    if (state->style & LDS_SELECT_ON_PRESS) {
        list_node* node = node_at(state->list, item);
        const bool shift = key_held(VK_SHIFT);
        // An item that is already selected is left alone here, so several selected items can be
        // dragged together; left_release decides what a mere click on it does.
        if (node && !(node->flags & LDN_SELECTED)) {
            p.selected_on_press = true;
            state->current = item;
            mark_current(window, state);
            if (shift || key_held(VK_CONTROL)) {
                set_selected(window, state, node, true);
            } else {
                select_only(window, state, node);
            }
        }
        if (shift) {
            // The anchor stays where the last press without Shift put it: anchor 3 and Shift on 7
            // selects 3 to 7, and Shift on 5 then selects 3 to 5.
            select_range(window, state, state->anchor, item);
            refresh(window, state, false);
            // Counts as a sweep, so left_release keeps the item selected instead of toggling it.
            p.moved = true;
        } else {
            state->anchor = item;
        }
    }
    return 0;
}

LRESULT mouse_move(HWND window, listselect_state* state, WPARAM keys, LPARAM lparam) {
    interaction& p = pointer();
    if (!p.pressed || p.pressed_window != window) return 0;
    const POINT at = point_of(lparam);
    // Runs once per press, when the pointer first leaves the row.
    if (p.on_first_item && !PtInRect(&p.pressed_rect, at)) {
        p.on_first_item = false;
        set_selected(window, state, node_at(state->list, p.sweep_first), true);
    }
    const bool select_on_press = state->style & LDS_SELECT_ON_PRESS;
    const bool drag_source = select_on_press && (state->style & LDS_DRAG_SOURCE);
    if (!(state->style & LDS_MULTIPLE) && !drag_source) return 0;
    // In a list that selects on press, sweeping needs Shift, because a plain pull is kept for
    // dragging.
    if (!select_on_press || key_held(VK_SHIFT)) {
        if (state->style & LDS_MULTIPLE) sweep_to(window, state, at);
    } else if (drag_source) {
        drag_to(window, state, at);
    }
    return 0;
}

LRESULT left_release(HWND window, listselect_state* state, WPARAM keys, LPARAM lparam) {
    interaction& p = pointer();
    // Also drops the release that follows a double-click, since double_click has cleared the
    // pressed flag.
    if (!p.pressed || p.pressed_window != window) return 0;
    p.pressed = false;
    listselect_last_event.mouse = lparam;
    ReleaseCapture();
    listselect_last_event.copy = key_held(VK_MENU) ? 1 : 0;
    const POINT at = point_of(lparam);
    if (p.dragging) {
        end_drag_cursors();
        POINT screen = at;
        ClientToScreen(window, &screen);
        listselect_last_event.drop_x = screen.x;
        listselect_last_event.drop_y = screen.y;
        HWND target = WindowFromPoint(screen);
        // A drop on the list itself is reported only in the drag-scroll style.
        if (target != window || (state->style & LDS_DRAG_SCROLL)) {
            POINT drop{screen.x, screen.y};
            // The point is a local in screen coordinates, so the pointer is good just for the
            // duration of this call.
            notify(window, LDU_DROP, reinterpret_cast<WPARAM>(target), reinterpret_cast<LPARAM>(&drop));
        }
        return 0;
    }
    const int item = hit_test(window, state, at.x, at.y, nullptr);
    list_node* node = item ? node_at(state->list, item) : nullptr;
    if (node) {
        if (!state->focus) SetFocus(window);
        // Must run before current changes, because it gets no ordinal and can find the old item
        // only through the state.
        clear_current(window, state);
        state->current = item;
        mark_current(window, state);
        const bool multiple = state->style & LDS_MULTIPLE;
        const bool modifier = key_held(VK_CONTROL) || key_held(VK_SHIFT);
        if (multiple && (state->style & LDS_SELECT_ON_PRESS)) {
            if (modifier) {
                // Ctrl on an unselected item selects it at the press, and the release keeps it. On
                // an item that was already selected, the press did nothing and the release turns
                // it off.
                set_selected(window, state, node, (p.moved || p.selected_on_press) ? true : !(node->flags & LDN_SELECTED));
            } else if (p.selected_on_press || !(node->flags & LDN_SELECTED)) {
                select_only(window, state, node);
            } else {
                // A plain click on an item that was selected before the press clears the whole
                // selection.
                select_only(window, state, nullptr);
            }
        } else if (multiple) {
            set_selected(window, state, node, !(node->flags & LDN_SELECTED));
        } else {
            select_only(window, state, node);
        }
        p.moved = false;
    }
    // Sent even when no row is under the pointer; the item is then 0.
    notify(window, LDU_SELCHANGE, item, 0);
    return 0;
}

LRESULT double_click(HWND window, listselect_state* state, WPARAM keys, LPARAM lparam) {
    const POINT at = point_of(lparam);
    if (in_bar_strip(window, state, at)) return 0;
    interaction& p = pointer();
    reset_typed();
    // With no press active, the moves and the release that follow are ignored.
    p.pressed = false;
    const int item = hit_test(window, state, at.x, at.y, nullptr);
    list_node* node = item ? node_at(state->list, item) : nullptr;
    if (!node) return 0;
    if (state->style & LDS_MULTIPLE) {
        set_selected(window, state, node, true);
    } else {
        select_only(window, state, node);
    }
    listselect_last_event.mouse = lparam;
    notify(window, LDU_OPEN, keys, reinterpret_cast<LPARAM>(node));
    state->type_ahead_position = item;
    return 0;
}

LRESULT right_press(HWND window, listselect_state* state, WPARAM keys, LPARAM lparam) {
    const POINT at = point_of(lparam);
    const int item = hit_test(window, state, at.x, at.y, nullptr);
    list_node* node = item ? node_at(state->list, item) : nullptr;
    if (node) {
        bool take = false;
        if (key_held(VK_SHIFT) || key_held(VK_CONTROL)) {
            take = true;
            // With Shift or Ctrl held, the item is taken only if nothing in the list is selected;
            // the walk ends at the first selected node.
            for (list_node* n = state->list->first; n && take; n = n->next) take = !(n->flags & LDN_SELECTED);
        } else {
            // A press on a selected item keeps the whole selection for the context action.
            take = !(node->flags & LDN_SELECTED);
        }
        if (take) {
            state->current = item;
            select_only(window, state, node);
            mark_current(window, state);
        }
    }
    notify(window, LDU_CONTEXT, keys, lparam);
    return 0;
}

}  // namespace listselect
