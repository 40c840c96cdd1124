// The keyboard: moving the current item, selecting with Space, Shift and
// Ctrl, the tree's Left and Right, and the focus mark.
#include <windows.h>

#include <algorithm>

#include "mailcore/ui/controls/listselect_internal.h"

namespace listselect {

namespace {

// The high bit of GetKeyState makes the returned short negative while the key is down. The state
// is the one that belongs to the message being handled, not to the keyboard at this instant.
bool key_held(int key) { return GetKeyState(key) < 0; }

// Keys not listed here go to DefWindowProc. Delete, Insert and Escape move nothing, since
// move_target returns 0 for them, but they are listed so that key_down still reports them with
// LDU_CHAR.
bool handled_key(WPARAM key) {
    switch (key) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_DELETE:
    case VK_INSERT:
    case VK_ESCAPE:
    case VK_LEFT:
    case VK_RIGHT:
        return true;
    default:
        return false;
    }
}

// The item that becomes current for a move key, 0 for no move; scrolls first
// when the move leaves the view.
int move_target(HWND window, listselect_state* state, WPARAM key) {
    const int count = item_count(state), current = state->current;
    // Ordinal of the last row in view: with top 5 and 10 visible lines it is 14.
    const int bottom = state->top + state->visible_lines - 1;
    switch (key) {
    case VK_UP:
        if (current <= 1) return 0;
        if (current == state->top) scroll_lines(window, state, -1);
        return current - 1;
    case VK_DOWN:
        if (current >= count) return 0;
        if (current == bottom) scroll_lines(window, state, 1);
        return current + 1;
    case VK_PRIOR:
        if (current <= 1) return 0;
        // Page Up first jumps to the top row and scrolls a page only when the current item is
        // already there. The top is read again afterwards because the scroll may have changed it.
        if (current == state->top) vertical_scroll(window, state, SB_PAGEUP, 0);
        return state->top;
    case VK_NEXT:
        if (current >= count) return 0;
        if (current == bottom) vertical_scroll(window, state, SB_PAGEDOWN, 0);
        // The minimum covers a list that ends before the last visible row: top 1, 10 lines and 6
        // items give 6, not 10.
        return std::min(state->top + state->visible_lines - 1, count);
    default:
        return 0;
    }
}

list_node* first_selected(const listselect_state* state) {
    for (list_node* node = state->list->first; node; node = node->next) {
        if (node->flags & LDN_SELECTED) return node;
    }
    return nullptr;
}

// A node already marked expanded succeeds without asking the parent. Otherwise a zero answer to
// LDU_EXPAND refuses, and the bit stays clear.
bool expand(HWND window, list_node* node) {
    if (node->flags & LDN_EXPANDED) return true;
    if (!notify(window, LDU_EXPAND, GetDlgCtrlID(window), reinterpret_cast<LPARAM>(node))) return false;
    node->flags |= LDN_EXPANDED;
    return true;
}

// The parent can refuse with -1. Otherwise the run of deeper nodes after this one is removed: for
// a node of level 1 followed by levels 2, 3, 2, 1, the first three go and the last one ends the
// loop.
bool collapse(HWND window, listselect_state* state, list_node* node) {
    if (notify(window, LDU_COLLAPSE, GetDlgCtrlID(window), reinterpret_cast<LPARAM>(node)) == -1) return false;
    node->flags &= ~LDN_EXPANDED;
    const uint16_t level = listselect_level(node);
    while (node->next && listselect_level(node->next) > level) {
        // A node that still carried this bit would make expand return early without notifying the
        // parent.
        node->next->flags &= ~LDN_EXPANDED;
        dlist_remove_unnumbered(state->list, node->next);
    }
    // The removals above leave the numbering alone, so one pass here serves the whole branch.
    dlist_renumber(state->list);
    return true;
}

}  // namespace

LRESULT key_down(HWND window, listselect_state* state, WPARAM key, LPARAM lparam) {
    if (!handled_key(key)) return DefWindowProcA(window, WM_KEYDOWN, key, lparam);
    if (item_count(state) == 0) return 0;
    if (key == VK_LEFT || key == VK_RIGHT) {
        if (state->style & LDS_TREE) tree_step(window, state, key == VK_RIGHT);
        // Virtual keys are reported times 256, which keeps them apart from the plain characters
        // char_typed sends: VK_UP (0x26) arrives as 0x2600.
        notify(window, LDU_CHAR, key * 256, 0);
        return 0;
    }
    const int old = state->current;
    const int target = move_target(window, state, key);
    if (target > 0) {
        // A current item outside the view (after the bar was moved) is
        // brought back into it.
        if (target < state->top) {
            set_top(window, state, target);
        } else if (target >= state->top + state->visible_lines) {
            // Puts the target in the last visible row: target 25 with 10 visible lines gives top
            // 16.
            set_top(window, state, target - state->visible_lines + 1);
        }
        interaction& p = pointer();
        bool single = true;
        if (state->style & LDS_MULTIPLE) {
            if (key_held(VK_CONTROL)) {
                // With Ctrl the current item moves while the selection stays, so no LDU_SELCHANGE
                // follows.
                if (p.keyboard_anchor < 0) p.keyboard_anchor = old;
                single = false;
            } else if (key_held(VK_SHIFT)) {
                // The anchor is the item that was current before the first Shift or Ctrl move, and
                // it stays until a plain move resets it to -1. From item 4, Shift+Down twice
                // selects 4 to 5, then 4 to 6.
                if (p.keyboard_anchor < 0) p.keyboard_anchor = old;
                select_range(window, state, p.keyboard_anchor, target);
                single = false;
            } else {
                p.keyboard_anchor = -1;
                select_only(window, state, node_at(state->list, target));
            }
        } else {
            select_only(window, state, node_at(state->list, target));
        }
        state->type_ahead_position = state->current = target;
        mark_current(window, state);
        if (single) {
            listselect_last_event.mouse = 0;
            notify(window, LDU_SELCHANGE, target, 0);
        }
    }
    notify(window, LDU_CHAR, key * 256, 0);
    return 0;
}

LRESULT char_typed(HWND window, listselect_state* state, WPARAM character) {
    if (character == ' ') {
        list_node* node = node_at(state->list, state->current);
        if (!node) return 0;
        if (state->style & LDS_MULTIPLE) {
            set_selected(window, state, node, !(node->flags & LDN_SELECTED));
        } else {
            // In a single-selection list, Space on the selected item ends here, with neither
            // LDU_SELCHANGE nor LDU_CHAR sent.
            if (node->flags & LDN_SELECTED) return 0;
            select_only(window, state, node);
        }
        listselect_last_event.mouse = 0;
        notify(window, LDU_SELCHANGE, state->current, 0);
    }
    notify(window, LDU_CHAR, character, 0);
    return 0;
}

void focus_changed(HWND window, listselect_state* state, UINT message) {
    reset_typed();
    const bool gaining = message == WM_SETFOCUS;
    // A message that repeats the known focus state stops here, so the parent hears of changes
    // alone.
    if (gaining == (state->focus != 0)) return;
    if (gaining) {
        state->focus = 1;
        mark_current(window, state);
    } else {
        state->focus = 0;
        if (is_visible(state, state->current)) {
            list_node* node = node_at(state->list, state->current);
            if (node && (node->flags & LDN_CURRENT)) {
                node->flags &= ~LDN_CURRENT;
                paint_item(window, state, node, state->current);
            }
        }
    }
    notify(window, LDU_FOCUS, message, reinterpret_cast<LPARAM>(window));
}

void tree_step(HWND window, listselect_state* state, bool to_expand) {
    list_node* node = first_selected(state);
    if (!node) return;
    if (node->flags & LDN_HAS_CHILDREN) {
        if (to_expand) {
            // The step into the branch happens if a deeper node now follows, which is the first
            // child. A parent may agree to expand without there being one.
            if (expand(window, node) && node->next && listselect_level(node->next) > listselect_level(node)) {
                dlist_renumber(state->list);
                select_node(window, state, LDU_SELECT_ONLY, node->next);
            }
        } else {
            collapse(window, state, node);
        }
        // Posted, so the refresh runs after this key has been handled.
        PostMessageA(window, LDU_REFRESH, 0, 0);
        return;
    }
    if (to_expand) return;
    // Left on a leaf closes the branch it belongs to.
    list_node* owner = node->prev;
    // Walks back to the nearest earlier node that has children and a lower level, passing over
    // siblings and their branches. From the last node of levels 1, 2, 3, 3, it passes the other
    // level 3 and stops at level 2, if that is marked as having children.
    while (owner && !((owner->flags & LDN_HAS_CHILDREN) && listselect_level(owner) < listselect_level(node))) {
        owner = owner->prev;
    }
    // The branch of the list's first node is not closed from a leaf.
    if (!owner || owner == state->list->first) return;
    collapse(window, state, owner);
    refresh(window, state, false);
    select_node(window, state, LDU_SELECT_ONLY, owner);
}

}  // namespace listselect
