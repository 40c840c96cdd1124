// Selection, the current (focus) mark, refreshing after a list change, and
// bringing an item into view.
#include <windows.h>

#include <algorithm>

#include "mailcore/ui/controls/listselect_internal.h"

namespace listselect {

void set_selected(HWND window, listselect_state* state, list_node* node, bool selected) {
    // Acting only on a real change spares the repaint of unchanged items when select_only or
    // select_range walks the list.
    if (!node || ((node->flags & LDN_SELECTED) != 0) == selected) return;
    node->flags ^= LDN_SELECTED;
    paint_item(window, state, node, node->ordinal);
}

void select_only(HWND window, listselect_state* state, list_node* keep) {
    for (list_node* node = state->list->first; node; node = node->next) {
        set_selected(window, state, node, node == keep);
    }
}

void select_range(HWND window, listselect_state* state, int from, int to) {
    // The ends may come in either order: 5 and 3 select items 3 to 5. Items outside the range are
    // deselected.
    if (from > to) std::swap(from, to);
    int ordinal = 0;
    for (list_node* node = state->list->first; node; node = node->next) {
        ++ordinal;
        set_selected(window, state, node, ordinal >= from && ordinal <= to);
    }
}

void clear_current(HWND window, listselect_state* state) {
    for (list_node* node = state->list->first; node; node = node->next) {
        if (node->flags & LDN_CURRENT) {
            node->flags &= ~LDN_CURRENT;
            paint_item(window, state, node, node->ordinal);
        }
    }
    // Positions start at 1, so 0 stands for no current item.
    state->current = 0;
}

void mark_current(HWND window, listselect_state* state) {
    // The test below compares ordinals, so they must be fresh after items were added or removed.
    dlist_renumber(state->list);
    for (list_node* node = state->list->first; node; node = node->next) {
        bool is_current = node->ordinal == state->current;
        if (((node->flags & LDN_CURRENT) != 0) != is_current) {
            node->flags ^= LDN_CURRENT;
            paint_item(window, state, node, node->ordinal);
        }
    }
}

void update_scroll(HWND window, listselect_state* state) {
    const int count = item_count(state);
    const bool all_fit = count <= state->visible_lines;
    if (state->top < 2 || !all_fit) {
        if (!all_fit) {
            EnableWindow(state->vertical_bar, TRUE);
            // With a page set, the thumb's highest place is count - page + 1: 100 items and 10
            // rows end at 91, the same top SB_BOTTOM asks for. The page is at least 1 even when no
            // row fits.
            SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 1, count,
                            static_cast<UINT>(std::max(state->visible_lines, 1)), state->top, 0};
            SetScrollInfo(state->vertical_bar, SB_CTL, &info, TRUE);
        } else {
            SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
            SetScrollInfo(state->vertical_bar, SB_CTL, &info, TRUE);
            EnableWindow(state->vertical_bar, FALSE);
        }
    } else {
        state->top = 1;
        // Posted rather than called, because refresh itself calls this function. When it arrives
        // and the list still fits, top is 1 and the branch above empties and disables the bar.
        PostMessageA(window, LDU_REFRESH, 0, 0);
    }
}

void refresh(HWND window, listselect_state* state, bool remark) {
    const int count = item_count(state);
    // A list that shrank under the view shows its end rather than empty rows.
    int last_top = std::max(1, count - state->visible_lines + 1);
    // For example, 12 items in 10 rows allow a top of 3 at most.
    if (state->top > last_top) state->top = last_top;
    if (state->top < 1) state->top = 1;
    update_scroll(window, state);
    // std::clamp needs a low bound that is not above the high one, so an empty list is handled
    // apart.
    state->current = count == 0 ? 0 : std::clamp(state->current, 1, count);
    // Only a focused list is marked again, and the current item then ends up as the only selected
    // one, also under LDS_MULTIPLE. The flags are written without paint_item because the whole
    // window is redrawn below.
    if (remark && state->focus) {
        int ordinal = 0;
        for (list_node* node = state->list->first; node; node = node->next) {
            node->ordinal = ++ordinal;
            if (ordinal == state->current) {
                node->flags |= LDN_SELECTED | LDN_CURRENT;
            } else {
                node->flags &= ~(LDN_SELECTED | LDN_CURRENT);
            }
        }
    }
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

LRESULT select_node(HWND window, listselect_state* state, WPARAM how, list_node* node) {
    if (!node) node = state->list->last;
    if (!node) return 0;
    // The node must be one of the list's own; the walk also renumbers.
    bool found = false;
    int ordinal = 0;
    for (list_node* n = state->list->first; n; n = n->next) {
        n->ordinal = ++ordinal;
        if (n == node) found = true;
    }
    if (!found) return 0;
    state->current = node->ordinal;
    mark_current(window, state);
    if (!(state->style & LDS_MULTIPLE) || (how & LDU_SELECT_ONLY)) select_only(window, state, node);
    set_selected(window, state, node, true);
    if (node->ordinal < state->top) {
        state->top = node->ordinal;
        refresh(window, state, true);
    } else if (node->ordinal >= state->top + state->visible_lines) {
        // Moves just far enough to put the item on the last row: item 15 with 10 rows gives a top
        // of 6, showing 6 to 15.
        state->top = std::max(1, node->ordinal - state->visible_lines + 1);
        refresh(window, state, true);
    } else if (how & LDU_SELECT_REFRESH) {
        refresh(window, state, true);
    }
    return 1;
}

}  // namespace listselect

void dlist_clear_selection(list_header* list) {
    if (!list) return;
    // Nothing is repainted, since no window is known here; the current marks stay set.
    for (list_node* node = list->first; node; node = node->next) node->flags &= ~LDN_SELECTED;
}
