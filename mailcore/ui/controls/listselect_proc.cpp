// The list control's window class, its lock wrapper, creation, layout and
// the dispatch of its messages to the units that handle them.
#include <windows.h>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/ui/controls/frame3d.h"
#include "mailcore/ui/controls/listselect_internal.h"

// notify fills this just before it sends to a parent, so the handler can see which control is
// speaking. A nested notification overwrites it, so a handler that needs it later must copy it.
listselect_event listselect_last_event;

namespace listselect {

// The pointer lives in the window's extra bytes, which Windows zeroes at creation. Callers must
// expect null before create has stored the state and after WM_DESTROY has cleared the slot.
listselect_state* state_of(HWND window) {
    return reinterpret_cast<listselect_state*>(GetWindowLongPtrA(window, 0));
}

int item_count(const listselect_state* state) { return state->list ? state->list->count : 0; }

// Positions count from 1 and the walk starts at the nearer end. With 10 items, 1 to 6 are reached
// from the first node and 7 to 10 from the last, so 7 takes three steps back. A position outside
// the list gives null.
list_node* node_at(const list_header* list, int position) {
    if (!list || position < 1 || position > list->count) return nullptr;
    if (position <= list->count / 2 + 1) {
        list_node* node = list->first;
        for (int i = 1; node && i < position; ++i) node = node->next;
        return node;
    }
    list_node* node = list->last;
    for (int i = list->count; node && i > position; --i) node = node->prev;
    return node;
}

// SendMessageA returns once the parent has handled the message, so pointers in lparam need to live
// only for the call. Without a parent the answer is 0.
LRESULT notify(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    listselect_last_event.window = window;
    listselect_last_event.control_id = static_cast<uint16_t>(GetDlgCtrlID(window));
    HWND parent = GetParent(window);
    return parent ? SendMessageA(parent, message, wparam, lparam) : 0;
}

namespace {

// Places the bars for the current client size and style.
void place_bars(HWND window, listselect_state* state) {
    RECT client;
    GetClientRect(window, &client);
    const bool sunken = state->style & LDS_SUNKEN;
    // Only the sunken style moves the bars inward. In a 200 by 100 client with bars 17 thick and
    // an inset of 1, the vertical bar stands at x 182 with height 81, the horizontal one at y 82
    // with width 181.
    const int inset = sunken ? state->border_width : 0;
    const int hbar = hbar_height(state);
    if (state->vertical_bar) {
        MoveWindow(state->vertical_bar, client.right - bar_width() - inset, inset, bar_width(),
                   client.bottom - hbar - 2 * inset, TRUE);
    }
    if (state->horizontal_bar) {
        MoveWindow(state->horizontal_bar, inset, client.bottom - hbar - inset,
                   client.right - bar_width() - 2 * inset, hbar, TRUE);
    }
}

void measure(HWND window, listselect_state* state) {
    HDC dc = GetDC(window);
    HGDIOBJ old = state->font ? SelectObject(dc, state->font) : nullptr;
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    if (old) SelectObject(dc, old);
    ReleaseDC(window, dc);
    state->line_height = metrics.tmHeight + metrics.tmExternalLeading;
    // lay_out divides by this height, so it must not be 0.
    if (state->line_height < 1) state->line_height = 1;
}

void lay_out(HWND window, listselect_state* state, int height) {
    // Only whole rows count: a height of 200 with a border of 2, no horizontal bar and rows of 16
    // gives 196 / 16 = 12, and the 4 pixels left over are ignored. The count must be set before
    // update_scroll, which compares it with the length of the list.
    int usable = height - 2 * state->border_width - hbar_height(state);
    state->visible_lines = usable > 0 ? usable / state->line_height : 0;
    place_bars(window, state);
    update_scroll(window, state);
}

LRESULT create(HWND window) {
    auto* state = static_cast<listselect_state*>(tracked_calloc(sizeof(listselect_state), kStateAllocId));
    if (!state) return -1;
    // Stored before the parent is asked, so WM_DESTROY can find the state and free it even when
    // the setup cannot be allocated.
    SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(state));
    auto* setup = static_cast<listselect_setup*>(tracked_calloc(sizeof(listselect_setup), kSetupAllocId));
    if (!setup) return -1;
    notify(window, LDU_SETUP, GetDlgCtrlID(window), reinterpret_cast<LPARAM>(setup));
    if (setup->list) {
        state->list = setup->list;
        state->font = setup->font;
        state->painter_value = setup->painter_value;
        state->style = setup->style;
        state->current = state->anchor = state->top = 1;
        state->painter = setup->painter ? setup->painter : listselect_default_painter;
        state->border_width = ((state->style & LDS_BORDER) ? 1 : 0) + ((state->style & LDS_SUNKEN) ? 1 : 0);
        if (setup->line_height > 0) {
            state->line_height = setup->line_height;
        } else {
            measure(window, state);
        }
        HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE));
        // The bars start with no size and get one from place_bars below. visible_lines is not set
        // here but by lay_out, when WM_SIZE arrives.
        state->vertical_bar = CreateWindowExA(0, "SCROLLBAR", nullptr, WS_CHILD | WS_VISIBLE | SBS_VERT | SBS_RIGHTALIGN,
                                              0, 0, 0, 0, window, nullptr, instance, nullptr);
        if (state->style & LDS_HSCROLL) {
            state->horizontal_bar = CreateWindowExA(0, "SCROLLBAR", nullptr,
                                                    WS_CHILD | WS_VISIBLE | SBS_HORZ | SBS_BOTTOMALIGN, 0, 0, 0,
                                                    0, window, nullptr, instance, nullptr);
            // The same 0 to 99 that horizontal_scroll clamps to.
            SetScrollRange(state->horizontal_bar, SB_CTL, 0, 99, FALSE);
        }
        place_bars(window, state);
        // Flags already set in the list are kept; only when no item is selected does the first one
        // become so.
        bool any_selected = false;
        for (list_node* node = state->list->first; node && !any_selected; node = node->next) {
            any_selected = node->flags & LDN_SELECTED;
        }
        if (!any_selected && state->list->first) state->list->first->flags |= LDN_SELECTED;
    }
    // What the control needs has been copied into the state, so the parent must not keep the setup
    // pointer.
    tracked_free(setup);
    return 0;
}

void set_font(HWND window, listselect_state* state, HFONT font, bool redraw) {
    // The font is borrowed: WM_DESTROY frees the state but does not delete the font. measure must
    // come before lay_out, which needs the new row height to count the rows.
    state->font = font;
    measure(window, state);
    RECT client;
    GetClientRect(window, &client);
    lay_out(window, state, client.bottom);
    if (redraw) refresh(window, state, false);
}

}  // namespace
}  // namespace listselect

using namespace listselect;

ATOM register_listselect_classes(HINSTANCE instance) {
    WNDCLASSA list_class{};
    list_class.lpfnWndProc = listselect_proc;
    list_class.cbWndExtra = sizeof(void*);
    list_class.hInstance = instance;
    list_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
    list_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    list_class.lpszClassName = "LDUwin";
    if (!RegisterClassA(&list_class)) return 0;

    WNDCLASSA frame_class{};
    frame_class.lpfnWndProc = frame3d_proc;
    frame_class.cbWndExtra = sizeof(void*);
    frame_class.hInstance = instance;
    frame_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
    frame_class.lpszClassName = "Frame3QV";
    return RegisterClassA(&frame_class);
}

LRESULT CALLBACK listselect_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    listselect_state* state = state_of(window);
    if (message == LDU_SET_LOCK) {
        // The critical section stays the caller's; the state keeps only its address, so it must
        // outlive its use here. A null lparam turns locking off.
        if (state) state->lock = reinterpret_cast<CRITICAL_SECTION*>(lparam);
        return 0;
    }
    // The pointer is read once, so that Enter and Leave work on the same section even if the
    // handler changes the state. The thread that holds a critical section can enter it again, so
    // messages the handlers send back to this window do not block.
    CRITICAL_SECTION* lock = message == WM_DESTROY || !state ? nullptr : state->lock;
    if (lock) EnterCriticalSection(lock);
    LRESULT result = list_control_proc(window, message, wparam, lparam);
    if (lock) LeaveCriticalSection(lock);
    return result;
}

LRESULT list_control_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CREATE) return create(window);
    listselect_state* state = state_of(window);
    if (message == WM_DESTROY) {
        if (state) {
            // The slot is emptied before the state is freed, so later messages such as
            // WM_NCDESTROY find null and go to the default procedure. The list itself is not freed
            // here.
            SetWindowLongPtrA(window, 0, 0);
            if (pointer().pressed_window == window) pointer() = interaction{};
            tracked_free(state);
        }
        return 0;
    }
    if (message == LDU_SET_LIST && !state) return 0;
    // Without a list the control is inert; it still paints its background.
    if (!state || !state->list) return DefWindowProcA(window, message, wparam, lparam);

    switch (message) {
    case WM_SIZE:
        lay_out(window, state, HIWORD(lparam));
        return 0;
    case WM_PAINT:
        paint_window(window, state);
        return 0;
    case WM_PRINTCLIENT:
        print_window(window, state, reinterpret_cast<HDC>(wparam));
        return 0;
    case WM_SETFONT:
        if (!(state->style & LDS_FIXED_FONT)) set_font(window, state, reinterpret_cast<HFONT>(wparam), lparam != 0);
        return 0;
    case LDU_SET_FONT:
        set_font(window, state, reinterpret_cast<HFONT>(wparam), lparam != 0);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(state->font);
    case WM_GETDLGCODE:
        // Without these the dialog manager would keep the arrow keys for moving between controls.
        // Tab is not asked for, so it still leaves the list.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LDU_CLEAR_CURRENT:
        if (wparam == 1) {
            mark_current(window, state);
        } else {
            clear_current(window, state);
        }
        return 0;
    case LDU_MARK_CURRENT:
        mark_current(window, state);
        return 0;
    case LDU_MEASURE:
        measure(window, state);
        return 0;
    case LDU_UPDATE_SCROLL:
        update_scroll(window, state);
        return 0;
    case LDU_REFRESH:
        refresh(window, state, wparam == 1);
        return 0;
    case LDU_SET_LIST:
        if (lparam) state->list = reinterpret_cast<list_header*>(lparam);
        dlist_renumber(state->list);
        state->current = state->top = 1;
        refresh(window, state, true);
        return 1;
    case LDU_SELECT:
        return select_node(window, state, wparam, reinterpret_cast<list_node*>(lparam));
    case LDU_GET_HOFFSET:
        return state->horizontal_position * 20;
    case LDU_REDRAW_ITEM: {
        auto* node = reinterpret_cast<list_node*>(lparam);
        int ordinal = node ? node->ordinal : static_cast<int>(wparam);
        // Testing the ordinal first spares node_at the walk for an item out of view. A node in
        // lparam wins over the position in wparam, and its ordinal must be up to date.
        if (!is_visible(state, ordinal)) return 0;
        if (!node) node = node_at(state->list, ordinal);
        if (!node) return 0;
        paint_item(window, state, node, ordinal);
        return 1;
    }
    case WM_VSCROLL:
        return vertical_scroll(window, state, LOWORD(wparam), HIWORD(wparam));
    case WM_HSCROLL:
        return horizontal_scroll(window, state, LOWORD(wparam), static_cast<short>(HIWORD(wparam)));
    case WM_KEYDOWN:
        return key_down(window, state, wparam, lparam);
    case WM_CHAR:
        return char_typed(window, state, wparam);
    case WM_SYSCHAR:
        // The character travels in the second byte: 'A' is 65, so the parent gets 16640. The
        // message still goes on to the default procedure, which handles the menu keys.
        notify(window, LDU_CHAR, wparam * 256, 0);
        return DefWindowProcA(window, message, wparam, lparam);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        focus_changed(window, state, message);
        return 0;
    case WM_LBUTTONDOWN:
        return left_press(window, state, wparam, lparam);
    case WM_MOUSEMOVE:
        return mouse_move(window, state, wparam, lparam);
    case WM_LBUTTONUP:
        return left_release(window, state, wparam, lparam);
    case WM_LBUTTONDBLCLK:
        return double_click(window, state, wparam, lparam);
    case WM_RBUTTONDOWN:
        return right_press(window, state, wparam, lparam);
    default:
        return DefWindowProcA(window, message, wparam, lparam);
    }
}

HWND create_listselect_control(HWND dialog, int placeholder_id, int control_id, int keep_background) {
    if (!dialog) return nullptr;
    HWND placeholder = GetDlgItem(dialog, placeholder_id);
    if (!placeholder) return nullptr;
    RECT place, client;
    GetWindowRect(placeholder, &place);
    GetClientRect(placeholder, &client);
    if (client.right <= 0 || client.bottom <= 0) return nullptr;
    POINT origin{place.left, place.top};
    ScreenToClient(dialog, &origin);
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
    // WM_CREATE runs inside this call, so the dialog gets LDU_SETUP, and must be able to answer
    // it, before the handle is returned.
    HWND list = CreateWindowExA(0, "LDUwin", nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP, origin.x, origin.y,
                                client.right, client.bottom, dialog,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(control_id)), instance, nullptr);
    if (list && !keep_background) {
        // The brush belongs to the class, so this changes the background of all LDUwin windows,
        // not of this one alone.
        SetClassLongPtrA(list, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(GetStockObject(WHITE_BRUSH)));
    }
    return list;
}
