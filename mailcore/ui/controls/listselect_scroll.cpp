// Vertical and horizontal scrolling. A line move shifts the rows already on
// screen and paints only the one that comes into view.
#include <windows.h>

#include <algorithm>

#include "mailcore/ui/controls/listselect_internal.h"

namespace listselect {

namespace {

void move_bar(listselect_state* state) { SetScrollPos(state->vertical_bar, SB_CTL, state->top, TRUE); }

void repaint_rows(HWND window, listselect_state* state, bool now) {
    RECT area = list_area(window, state);
    RedrawWindow(window, &area, nullptr, RDW_INVALIDATE | RDW_ERASE | (now ? RDW_UPDATENOW : 0));
}

}  // namespace

void scroll_lines(HWND window, listselect_state* state, int lines) {
    if (lines < 0 && state->top < 2) return;
    // Going down stops when the last item is in view: with 10 visible rows and 10 items, 1 + 10 >
    // 10 holds, while 11 items allow one step to rows 2 to 11.
    if (lines > 0 && state->top + state->visible_lines > item_count(state)) return;
    state->top += lines;
    RECT area = list_area(window, state);
    // Only whole rows are shifted; a part row below them stays out of the area.
    area.bottom = area.top + state->visible_lines * state->line_height;
    // Moving down the list shifts the pixels up, hence the minus. The uncovered strip is
    // invalidated and painted at once from the new top, so the next step shifts finished rows.
    ScrollWindowEx(window, 0, -lines * state->line_height, &area, &area, nullptr, nullptr, SW_INVALIDATE);
    UpdateWindow(window);
    move_bar(state);
}

void set_top(HWND window, listselect_state* state, int top) {
    // Only the lower limit is kept here. A short list relies on it: SB_BOTTOM with 3 items and 10
    // rows asks for -6 and gets 1.
    state->top = std::max(1, top);
    repaint_rows(window, state, true);
    move_bar(state);
}

LRESULT vertical_scroll(HWND window, listselect_state* state, int code, int position) {
    const int count = item_count(state), visible = state->visible_lines;
    // The message carries 16 bits of the thumb's place: a longer list reads
    // the whole of it from the bar.
    if ((code == SB_THUMBTRACK || code == SB_THUMBPOSITION) && count > 0xFFFF) {
        SCROLLINFO info{sizeof info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
        if (GetScrollInfo(state->vertical_bar, SB_CTL, &info)) position = info.nTrackPos;
    }
    switch (code) {
    case SB_LINEUP:
        scroll_lines(window, state, -1);
        break;
    case SB_LINEDOWN:
        scroll_lines(window, state, 1);
        break;
    case SB_PAGEUP:
        set_top(window, state, state->top - visible);
        break;
    case SB_TOP:
        set_top(window, state, 1);
        break;
    case SB_PAGEDOWN:
        // A page keeps one row of the old view and stops at the end. With 100 items and 10 rows,
        // top 1 goes to 10, and top 88 goes to 91, since only 3 rows remain.
        if (count >= visible) set_top(window, state, state->top + std::min(count - visible - state->top + 1, visible - 1));
        break;
    case SB_THUMBPOSITION:
        set_top(window, state, position);
        break;
    case SB_THUMBTRACK:
        // Not done through set_top, so the bar's position is not written while the user drags the
        // thumb.
        state->top = std::max(1, position);
        repaint_rows(window, state, true);
        break;
    case SB_BOTTOM:
        set_top(window, state, count - visible + 1);
        break;
    }
    return 0;
}

LRESULT horizontal_scroll(HWND window, listselect_state* state, int code, int position) {
    int next = state->horizontal_position;
    switch (code) {
    case SB_LINELEFT:
        next -= 1;
        break;
    case SB_LINERIGHT:
        next += 1;
        break;
    case SB_PAGELEFT:
        next -= 9;
        break;
    case SB_PAGERIGHT:
        next += 9;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        next = position;
        break;
    case SB_LEFT:
        next = 0;
        break;
    case SB_RIGHT:
        next = 99;
        break;
    }
    next = std::clamp(next, 0, 99);
    // Codes without a case leave next as it was, so they and moves past either end cost no
    // repaint.
    if (next != state->horizontal_position) {
        state->horizontal_position = next;
        repaint_rows(window, state, true);
        if (state->horizontal_bar) SetScrollPos(state->horizontal_bar, SB_CTL, next, TRUE);
    }
    return 0;
}

}  // namespace listselect
