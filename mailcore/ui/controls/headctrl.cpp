// HEADCTRL_QV: column titles, border dragging with a moving line drawn over
// the list below, the bold active column and title-click notices.
#include "mailcore/ui/controls/headctrl.h"

#include <algorithm>
#include <cstring>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/ui/controls/controls_res.h"
#include "mailcore/ui/controls/frame3d.h"

namespace {

// Tags handed to the tracked allocator, one for the window state and one for the columns.
constexpr alloc_id kStateAllocId = 3600;
constexpr alloc_id kColumnAllocId = 3601;
// Distance in pixels from a column's left side that still counts as its border.
constexpr int kEdgeZone = 9;
// Limit for dragging only; HDR_SET_COLUMN_WIDTH accepts widths down to 10.
constexpr int kMinimumWidth = 20;

enum zone : int { ZONE_TITLE = 0, ZONE_LEFT_EDGE = 1, ZONE_RIGHT_EDGE = 2 };

// One header is pressed at a time.
struct pointer_state {
    bool tracking = false, button_down = false, pressing = false, resizing = false;
    int column = -1;
    RECT column_rect{};
    int press_x = 0;
    int zone = ZONE_TITLE;
    int offset = 0, lowest = 0, highest = 0;
    HCURSOR resize_cursor = nullptr;
    HFONT font = nullptr;
};
// Shared by every header window, as are the font and the resize cursor in it. The drag fields hold
// meaning only between press and release.
pointer_state g_pointer;

// Gives null before WM_CREATE has stored the state and again after WM_DESTROY has cleared it.
headctrl_state* state_of(HWND window) { return reinterpret_cast<headctrl_state*>(GetWindowLongPtrA(window, 0)); }

struct hit {
    int column = -1;
    int zone = ZONE_TITLE;
    int left = 0, right = 0;
};

// An index outside the columns counts as not fixed, so callers may ask about a neighbour without
// checking that it exists.
bool fixed(const headctrl_state* state, int column) {
    return column >= 0 && column < state->column_count && (state->columns[column]->flags & HDC_FIXED_WIDTH);
}

// Walks the widths from the left and classifies x within the column it falls in. With widths 100
// and 80, x = 105 is 5 pixels into column 1 and gives its left edge, x = 171 is 9 from the end at
// 180 and gives its right edge, and x = 170 gives the title. Past the last column the result keeps
// column -1.
hit hit_test(const headctrl_state* state, int x) {
    hit result;
    int sum = 0;
    for (int i = 0; i < state->column_count; ++i) {
        const int width = state->columns[i]->width;
        if (x < sum + width) {
            result.column = i;
            result.left = sum;
            result.right = sum + width;
            if (fixed(state, i)) {
                result.zone = ZONE_TITLE;
            } else if (x - sum <= kEdgeZone) {
                // The left edge of a column is really the border of the one before it, so the
                // first column has none and a fixed predecessor blocks it.
                result.zone = i > 0 && !fixed(state, i - 1) ? ZONE_LEFT_EDGE : ZONE_TITLE;
            } else if (sum + width - x < 10) {
                result.zone = i == state->column_count - 1 || !fixed(state, i + 1) ? ZONE_RIGHT_EDGE : ZONE_TITLE;
            }
            return result;
        }
        sum += width;
    }
    return result;
}

// The XOR line across the list below at a screen x; 0 erases the one drawn.
void move_resize_line(headctrl_state* state, int screen_x) {
    // The early return matters: drawing again at the same x would XOR the line away.
    if (screen_x == state->resize_line || !state->buddy) return;
    HDC dc = GetDC(state->buddy);
    HPEN pen = CreatePen(PS_DOT, 1, GetSysColor(COLOR_BTNFACE));
    HGDIOBJ old = SelectObject(dc, pen);
    // With XOR, a second pass over the same pixels restores them, so the old line is removed
    // without repainting the list. This holds only while the list has not repainted in between.
    int old_rop = SetROP2(dc, R2_XORPEN);
    RECT client;
    GetClientRect(state->buddy, &client);
    auto draw = [&](int x) {
        // The position is kept in screen coordinates because the header and the list have
        // different client origins.
        POINT at{x, 0};
        ScreenToClient(state->buddy, &at);
        MoveToEx(dc, at.x, 1, nullptr);
        LineTo(dc, at.x, client.bottom - 1);
    };
    if (state->resize_line) draw(state->resize_line);
    if (screen_x) draw(screen_x);
    state->resize_line = screen_x;
    SetROP2(dc, old_rop);
    SelectObject(dc, old);
    DeleteObject(pen);
    ReleaseDC(state->buddy, dc);
}

int screen_x_of(HWND window, int x) {
    POINT at{x, 0};
    ClientToScreen(window, &at);
    return at.x;
}

void pen_line(HDC dc, COLORREF colour, int x1, int y1, int x2, int y2, int x3, int y3) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    LineTo(dc, x3, y3);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void draw_raised_box(HDC dc, const RECT& r) {
    const int l = r.left, t = r.top, rt = r.right, b = r.bottom;
    pen_line(dc, RGB(0, 0, 0), l, b - 1, rt - 1, b - 1, rt - 1, t - 1);
    pen_line(dc, RGB(255, 255, 255), l + 1, b - 2, l + 1, t + 1, rt - 1, t + 1);
    pen_line(dc, GetSysColor(COLOR_BTNSHADOW), l + 1, b - 2, rt - 2, b - 2, rt - 2, t);
    pen_line(dc, GetSysColor(COLOR_BTNFACE), l, b - 1, l, t, rt, t);
}

// The caller owns the returned font and must delete it; null means the font could not be described
// or created.
HFONT bold_copy(HFONT font) {
    LOGFONTA description{};
    if (!GetObjectA(font, sizeof description, &description)) return nullptr;
    description.lfWeight = FW_BOLD;
    return CreateFontIndirectA(&description);
}

void paint_title(HDC dc, const headctrl_state* state, int index, RECT box, HFONT font, HFONT bold) {
    const header_column* column = state->columns[index];
    const bool pressed = column->flags & HDC_PRESSED;
    const bool active = index == state->active_column && !(column->flags & HDC_NOT_CLICKABLE);
    // Without a bold copy the active title falls back to the normal font.
    HGDIOBJ old = SelectObject(dc, active && bold ? bold : font);
    InflateRect(&box, -1, -1);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    const int text_height = metrics.tmHeight + metrics.tmExternalLeading;
    SIZE extent{};
    const int length = static_cast<int>(strlen(column->title));
    GetTextExtentPoint32A(dc, column->title, length, &extent);
    int x = box.left + 5;
    // Centring wins when both alignment flags are set. For a box from 1 to 98 and a text 40 wide,
    // x is 1 + (97 - 40) / 2 = 29.
    if (column->flags & HDC_CENTRED) {
        x = box.left + (box.right - box.left - extent.cx) / 2;
    } else if (column->flags & HDC_RIGHT) {
        x = box.right - 5 - extent.cx;
    }
    int y = box.top + (box.bottom - box.top - text_height) / 2;
    // Moves the text one pixel right and down so that it sinks with the frame.
    if (pressed) {
        ++x;
        ++y;
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    ExtTextOutA(dc, x, y, ETO_CLIPPED, &box, column->title, length, nullptr);
    // Puts the earlier font back, so that the bold copy is no longer selected when paint_into
    // deletes it.
    SelectObject(dc, old);
}

void paint_into(HWND window, headctrl_state* state, HDC dc) {
    RECT client;
    GetClientRect(window, &client);
    HFONT font = g_pointer.font ? g_pointer.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HFONT bold = bold_copy(font);
    int x = client.left;
    for (int i = 0; i < state->column_count; ++i) {
        // Each box ends one pixel short of its column, and the step below skips that pixel. Widths
        // 100 and 80 give boxes 0 to 99 and 100 to 179, right sides excluded.
        RECT box{x, client.top, x + state->columns[i]->width - 1, client.bottom};
        FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
        if (state->columns[i]->flags & HDC_PRESSED) {
            draw_sunken_frame(dc, &box);
        } else {
            draw_raised_box(dc, box);
        }
        paint_title(dc, state, i, box, font, bold);
        x = box.right + 1;
    }
    // The space after the last column is drawn as one more raised box without a title.
    if (x < client.right) {
        RECT rest{x, client.top, client.right, client.bottom};
        FillRect(dc, &rest, GetSysColorBrush(COLOR_BTNFACE));
        draw_raised_box(dc, rest);
    }
    if (bold) DeleteObject(bold);
}

// Needs a valid g_pointer.column and its column_rect, both set by press. An unchanged state
// returns early, which lets the XOR below act as a plain set or clear and avoids needless
// repaints.
void set_pressed(HWND window, headctrl_state* state, bool pressed) {
    header_column* column = state->columns[g_pointer.column];
    if (((column->flags & HDC_PRESSED) != 0) == pressed) return;
    column->flags ^= HDC_PRESSED;
    InvalidateRect(window, &g_pointer.column_rect, TRUE);
}

void press(HWND window, headctrl_state* state, LPARAM lparam) {
    // The cast to short keeps the sign: under capture the pointer can be left of the window, where
    // a low word of 0xFFFB means -5 and not 65531.
    const int x = static_cast<short>(LOWORD(lparam));
    const hit at = hit_test(state, x);
    if (at.column < 0) return;
    RECT client;
    GetClientRect(window, &client);
    g_pointer.column = at.column;
    g_pointer.zone = at.zone;
    g_pointer.press_x = x;
    g_pointer.button_down = true;
    // The capture is normally held already from WM_SETCURSOR; it is taken here only if it is not,
    // so that the release arrives even outside the header.
    if (!g_pointer.tracking) {
        SetCapture(window);
        g_pointer.tracking = true;
    }
    if (at.zone == ZONE_TITLE) {
        g_pointer.column_rect = RECT{at.left, client.top, at.right, client.bottom};
        g_pointer.pressing = true;
        if (!(state->columns[at.column]->flags & HDC_NOT_CLICKABLE)) {
            state->columns[at.column]->flags |= HDC_PRESSED;
            InvalidateRect(window, nullptr, TRUE);
        }
        return;
    }
    g_pointer.resizing = true;
    g_pointer.pressing = false;
    // Forgets any earlier position, so that the first call of move_resize_line only draws and
    // erases nothing.
    state->resize_line = 0;
    const int i = at.column;
    int border;
    // Both cases limit the pointer so that the columns on either side of the border keep room.
    // With widths 100 and 80, grabbing the right edge of column 0 gives lowest 0 + 20 = 20 and
    // highest 100 + 80 - 20 = 160. The last column is limited by the client area instead.
    if (at.zone == ZONE_LEFT_EDGE) {
        border = at.left;
        g_pointer.highest = at.right - kMinimumWidth;
        g_pointer.lowest = i > 0 ? at.left - state->columns[i - 1]->width + kMinimumWidth : kMinimumWidth;
    } else {
        border = at.right;
        g_pointer.lowest = at.left + kMinimumWidth;
        g_pointer.highest =
            i + 1 < state->column_count ? at.right + state->columns[i + 1]->width - kMinimumWidth : client.right;
    }
    // The pointer rarely hits the border exactly; keeping the distance stops the line from
    // jumping. A press at 95 on a border at 100 gives 5.
    g_pointer.offset = border - x;
    move_resize_line(state, screen_x_of(window, border));
}

void move(HWND window, headctrl_state* state, LPARAM lparam) {
    POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
    // With no button down, the capture serves only to notice the pointer leaving. Inside, the
    // cursor is chosen here because Windows sends no WM_SETCURSOR while the mouse is captured;
    // outside, the capture is given back.
    if (!g_pointer.button_down) {
        if (!g_pointer.tracking) return;
        RECT client;
        GetClientRect(window, &client);
        if (PtInRect(&client, at)) {
            const hit h = hit_test(state, at.x);
            const bool edge = h.column >= 0 && h.zone != ZONE_TITLE;
            SetCursor(edge && g_pointer.resize_cursor ? g_pointer.resize_cursor : LoadCursor(nullptr, IDC_ARROW));
        } else {
            g_pointer.tracking = false;
            ReleaseCapture();
        }
        return;
    }
    if (g_pointer.resizing) {
        // Beyond the limits the line simply stays where it was last drawn.
        if (at.x >= g_pointer.lowest && at.x <= g_pointer.highest) {
            move_resize_line(state, screen_x_of(window, at.x + g_pointer.offset));
        }
        return;
    }
    if (g_pointer.column < 0 || g_pointer.column >= state->column_count) return;
    const bool inside = PtInRect(&g_pointer.column_rect, at);
    // Acts only when the pointer crosses the title's rectangle. The pressing flag follows it in
    // and out, and release notifies the parent only if it is still set, so dragging off a title
    // cancels the click.
    if (inside != g_pointer.pressing) {
        g_pointer.pressing = inside;
        if (!(state->columns[g_pointer.column]->flags & HDC_NOT_CLICKABLE) || !inside) set_pressed(window, state, inside);
    }
}

void release(HWND window, headctrl_state* state, LPARAM lparam) {
    if (!g_pointer.button_down) return;
    g_pointer.button_down = false;
    if (g_pointer.resizing) {
        g_pointer.resizing = false;
        // The line has to go before the list repaints, since XOR erases only over the pixels it
        // was drawn on.
        move_resize_line(state, 0);
        // The release may lie outside the limits, so it is clamped like the drag. Pressed at 95
        // and released at 125, the change is 30 and a width of 100 becomes 130.
        const int x = std::clamp<int>(static_cast<short>(LOWORD(lparam)), g_pointer.lowest, g_pointer.highest);
        const int change = x - g_pointer.press_x;
        if (change) {
            const int i = g_pointer.column;
            header_column* resized = nullptr;
            // Only the column to the left of the border changes width; those to the right keep
            // theirs and shift.
            if (g_pointer.zone == ZONE_LEFT_EDGE && i > 0) resized = state->columns[i - 1];
            if (g_pointer.zone == ZONE_RIGHT_EDGE) resized = state->columns[i];
            if (resized) resized->width = static_cast<int16_t>(resized->width + change);
        }
        if (state->buddy) RedrawWindow(state->buddy, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    // A title still marked pressed becomes the active column. Clicking the active one again makes
    // the previous column equal to it.
    for (int i = 0; i < state->column_count; ++i) {
        if (state->columns[i]->flags & HDC_PRESSED) {
            state->columns[i]->flags &= ~HDC_PRESSED;
            state->previous_column = state->active_column;
            state->active_column = static_cast<int16_t>(i);
        }
    }
    InvalidateRect(window, nullptr, TRUE);
    if (g_pointer.tracking) {
        g_pointer.tracking = false;
        ReleaseCapture();
    }
    // The notice comes last, after the active column is updated and the capture released, so the
    // parent can query the header or open a window from its handler. A resize leaves pressing
    // false and sends nothing.
    if (g_pointer.pressing) {
        HWND parent = GetParent(window);
        if (parent) SendMessageA(parent, WM_COMMAND, GetDlgCtrlID(window), reinterpret_cast<LPARAM>(window));
        g_pointer.pressing = false;
    }
}

LRESULT add_column(headctrl_state* state, WPARAM wparam, const char* title) {
    if (state->column_count >= HEADCTRL_MAX_COLUMNS) return 0;
    if (!title) title = "";
    const size_t length = strnlen(title, 255);
    // The 5 extra bytes are the two 16-bit fields of the packed record and the closing NUL. Titles
    // are cut at 255 characters.
    auto* column = static_cast<header_column*>(tracked_calloc(static_cast<int>(length + 5), kColumnAllocId));
    if (!column) return 0;
    column->width = static_cast<int16_t>(LOWORD(wparam));
    memcpy(column->title, title, length);
    column->title[length] = 0;
    state->columns[state->column_count++] = column;
    return 1;
}

}  // namespace

// Applies to all headers at once and repaints none of them. The font stays the caller's: the
// header never deletes it, so it must outlive its use here.
HFONT headctrl_set_font(HFONT font) {
    HFONT previous = g_pointer.font;
    g_pointer.font = font;
    return previous;
}

ATOM register_headctrl_class(HINSTANCE instance) {
    g_pointer.resize_cursor = LoadCursorA(instance, HEADCTRL_RESIZE_CURSOR);
    if (!g_pointer.resize_cursor) g_pointer.resize_cursor = LoadCursor(nullptr, IDC_SIZEWE);
    WNDCLASSA header_class{};
    header_class.style = CS_HREDRAW | CS_VREDRAW;
    header_class.lpfnWndProc = headctrl_proc;
    // Room for the one pointer that state_of reads.
    header_class.cbWndExtra = sizeof(void*);
    header_class.hInstance = instance;
    header_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    header_class.lpszClassName = "HEADCTRL_QV";
    return RegisterClassA(&header_class);
}

LRESULT CALLBACK headctrl_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    headctrl_state* state = state_of(window);
    switch (message) {
    case WM_CREATE:
        SetWindowLongPtrA(window, 0,
                          reinterpret_cast<LONG_PTR>(tracked_calloc(sizeof(headctrl_state), kStateAllocId)));
        return 0;
    case WM_DESTROY:
        if (state) {
            for (int i = 0; i < state->column_count; ++i) tracked_free(state->columns[i]);
            tracked_free(state);
            // Clearing the slot makes messages that arrive after the free find no state.
            SetWindowLongPtrA(window, 0, 0);
        }
        if (GetCapture() == window) ReleaseCapture();
        g_pointer.tracking = g_pointer.button_down = g_pointer.pressing = g_pointer.resizing = false;
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        // BeginPaint and EndPaint run even without a state, because they validate the window;
        // otherwise WM_PAINT would keep coming.
        if (state) paint_into(window, state, dc);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        if (state) paint_into(window, state, reinterpret_cast<HDC>(wparam));
        return 0;
    case WM_ENABLE:
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    }
    // Everything below uses the state, so messages before creation and after destruction end here.
    if (!state) return DefWindowProcA(window, message, wparam, lparam);
    switch (message) {
    case WM_SETCURSOR:
        if (g_pointer.tracking) break;
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        // Capturing as soon as the pointer enters lets move see it leave; the tracking flag keeps
        // this from being repeated.
        SetCapture(window);
        g_pointer.tracking = true;
        return TRUE;
    case WM_MOUSEMOVE:
        move(window, state, lparam);
        return 0;
    case WM_LBUTTONDOWN:
        press(window, state, lparam);
        return 0;
    case WM_LBUTTONUP:
        release(window, state, lparam);
        return 0;
    case HDR_ADD_COLUMN:
        return add_column(state, wparam, reinterpret_cast<const char*>(lparam));
    case HDR_GET_COLUMN: {
        auto* out = reinterpret_cast<int*>(lparam);
        const int column = static_cast<int>(wparam);
        if (!out || column < 0 || column >= state->column_count) return 0;
        int left = 0;
        // The left side is not stored but summed from the widths before it, so it is right after
        // any resize.
        for (int i = 0; i < column; ++i) left += state->columns[i]->width;
        out[0] = left;
        out[1] = state->columns[column]->width;
        return 1;
    }
    case HDR_SET_COLUMN_FLAGS: {
        const int column = static_cast<int>(wparam);
        if (column < 0 || column >= state->column_count) return 0;
        state->columns[column]->flags = static_cast<int16_t>(LOWORD(lparam));
        return 1;
    }
    case HDR_SET_COLUMN_WIDTH: {
        const int column = static_cast<int>(wparam);
        if (column >= 0 && column < state->column_count && lparam >= 10) {
            state->columns[column]->width = static_cast<int16_t>(lparam);
        }
        return 0;
    }
    case HDR_SET_BUDDY:
        state->buddy = reinterpret_cast<HWND>(wparam);
        return 0;
    case HDR_ACTIVE_COLUMN: {
        // An index out of range changes nothing and still returns the current column.
        if (!wparam) return state->active_column;
        const int old = state->active_column;
        if (lparam >= 0 && lparam < state->column_count) {
            state->previous_column = state->active_column;
            state->active_column = static_cast<int16_t>(lparam);
            RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        }
        return old;
    }
    case HDR_PREVIOUS_COLUMN:
        return state->previous_column;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}
