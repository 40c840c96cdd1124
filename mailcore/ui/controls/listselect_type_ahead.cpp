// Type-ahead for the lists' parents: typed letters find the item whose text
// begins with them; one letter typed again steps through the items that
// begin with it. A pause of more than a second starts a new search.
#include <windows.h>

#include <cctype>
#include <cstring>

#include "mailcore/ui/controls/listselect_internal.h"

namespace listselect {

interaction& pointer() {
    // One record serves the lists together, so the typed letters are not kept per window, while
    // type_ahead_position is.
    static interaction shared;
    return shared;
}

void reset_typed() { pointer().typed[0] = 0; }

namespace {

constexpr DWORD kTypingPause = 1000;

struct item_text {
    listselect_text_fn function;
    int offset;
    // Null ends the search.
    const char* operator()(list_node* node) const {
        // A function takes precedence; otherwise the text is read in place, offset bytes into the
        // item's data.
        if (function) return function(node);
        return node->data ? static_cast<const char*>(node->data) + offset : nullptr;
    }
};

list_node* found(HWND window, listselect_state* state, list_node* node) {
    state->type_ahead_position = node->ordinal;
    // Sent as a message rather than called, so the selection passes through listselect_proc and
    // its lock.
    SendMessageA(window, LDU_SELECT, LDU_SELECT_ONLY, reinterpret_cast<LPARAM>(node));
    return node;
}

bool one_letter_repeated(const char* typed) {
    if (!typed[0] || !std::isalpha(static_cast<unsigned char>(typed[0]))) return false;
    for (const char* c = typed; *c; ++c) {
        // The case must match too: "ss" counts, "sS" does not.
        if (*c != typed[0]) return false;
    }
    return true;
}

list_node* first_selected_or_first(const list_header* list) {
    for (list_node* node = list->first; node; node = node->next) {
        if (node->flags & LDN_SELECTED) return node;
    }
    return list->first;
}

// One step of the prefix search with the character typed (the single step
// of listselect_type_ahead).
list_node* listselect_find_typed(HWND window, listselect_state* state, int character, const item_text& text_of) {
    char* typed = pointer().typed;
    size_t length = strlen(typed);
    if (length >= kTypedMax) {
        MessageBeep(0);
        return nullptr;
    }
    const unsigned char c = static_cast<unsigned char>(character);
    if (character == VK_BACK) {
        if (length == 0) {
            MessageBeep(0);
            return nullptr;
        }
        typed[--length] = 0;
        if (length == 0) {
            // With nothing left to match, the search goes back to the first item.
            list_node* first = state->list->first;
            if (first) found(window, state, first);
            return first;
        }
    } else if (std::isalnum(c) || c == '"' || c == '(') {
        typed[length++] = static_cast<char>(c);
        typed[length] = 0;
    } else {
        // A character such as a space drops the prefix; the next letter starts a new one.
        typed[0] = 0;
        return nullptr;
    }
    list_node* start = first_selected_or_first(state->list);
    if (!start) return nullptr;
    list_node* node = start;
    // The start is tested first, so a longer prefix stays on the selected item while it still
    // fits: with Bella and Ben, "be" keeps Bella and "ben" moves to Ben. The walk wraps from the
    // last item to the first and ends where it began.
    do {
        const char* text = text_of(node);
        if (!text) return nullptr;
        if (_strnicmp(text, typed, length) == 0) return found(window, state, node);
        node = node->next ? node->next : state->list->first;
    } while (node != start);
    return nullptr;
}

list_node* cycle(HWND window, listselect_state* state, char letter, const item_text& text_of) {
    // node_at gives null for a position past the end of a list that has shrunk; the first item
    // then serves.
    list_node* start = node_at(state->list, state->type_ahead_position > 0 ? state->type_ahead_position : 1);
    if (!start) start = state->list->first;
    if (!start) {
        state->type_ahead_position = 1;
        MessageBeep(0);
        return nullptr;
    }
    const int wanted = std::toupper(static_cast<unsigned char>(letter));
    list_node* node = start;
    do {
        // Stepping before testing is what moves on to the next match. The start is tested last, so
        // a lone match finds itself again.
        node = node->next ? node->next : state->list->first;
        const char* text = text_of(node);
        if (!text) return nullptr;
        if (std::toupper(static_cast<unsigned char>(text[0])) == wanted) return found(window, state, node);
    } while (node != start);
    return nullptr;
}

}  // namespace
}  // namespace listselect

using namespace listselect;

list_node* listselect_type_ahead(HWND list, int character, listselect_text_fn text_of, int text_offset) {
    listselect_state* state = state_of(list);
    if (!state || !state->list) return nullptr;
    interaction& p = pointer();
    const DWORD now = GetTickCount();
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is 512
    // milliseconds, still the same search.
    if (now - p.last_typed_time > kTypingPause) {
        p.typed[0] = 0;
        state->type_ahead_position = 0;
    }
    p.last_typed_time = now;
    const item_text text{text_of, text_offset};
    if (one_letter_repeated(p.typed) &&
        std::toupper(static_cast<unsigned char>(character)) == std::toupper(static_cast<unsigned char>(p.typed[0]))) {
        // After "s", a second "s" first tries "ss" as a prefix. If that finds nothing, the buffer
        // is cut back to "s" and cycle looks for the next item with that letter.
        if (list_node* node = listselect_find_typed(list, state, character, text)) return node;
        p.typed[1] = 0;
        return cycle(list, state, p.typed[0], text);
    }
    return listselect_find_typed(list, state, character, text);
}

list_node* listselect_type_ahead_fn(HWND list, int character, listselect_text_fn text_of) {
    return listselect_type_ahead(list, character, text_of, 0);
}

list_node* listselect_type_ahead_at(HWND list, int character, int text_offset) {
    return listselect_type_ahead(list, character, nullptr, text_offset);
}

listselect_state* listselect_reset_type_ahead(HWND list) {
    listselect_state* state = state_of(list);
    // The letters are cleared even when the window has no state, and for the other lists as well.
    reset_typed();
    if (state) state->type_ahead_position = 0;
    return state;
}
