// Painting the list: geometry, the border, the rows (found once from the
// nearer end of the list, then followed node by node) and the tree lines.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "mailcore/ui/controls/frame3d.h"
#include "mailcore/ui/controls/listselect_internal.h"

namespace listselect {

int bar_width() { return GetSystemMetrics(SM_CXVSCROLL); }

int hbar_height(const listselect_state* state) {
    return (state->style & LDS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0;
}

// The vertical bar's width is taken off whether or not the list needs scrolling. For a client of
// 200 by 100, a border of 2, a bar of 17 and no horizontal bar, the sunken style gives left 2, top
// 2, right 181, bottom 98; without that style right is 183.
RECT list_area(HWND window, const listselect_state* state) {
    RECT area;
    GetClientRect(window, &area);
    area.right -= bar_width();
    if (state->style & LDS_SUNKEN) area.right -= state->border_width;
    area.bottom -= hbar_height(state);
    area.left += state->border_width;
    area.top += state->border_width;
    area.bottom -= state->border_width;
    return area;
}

// The row is not checked against the view: paint_into also asks for the row just past the last one
// to find the strip below. With the area's top at 2 and lines of 16, row 3 spans 50 to 66.
RECT row_rect(HWND window, const listselect_state* state, int row) {
    RECT area = list_area(window, state);
    RECT rectangle = area;
    rectangle.top = area.top + row * state->line_height;
    rectangle.bottom = rectangle.top + state->line_height;
    return rectangle;
}

bool is_visible(const listselect_state* state, int ordinal) {
    // The last test matters when the list ends before the view does.
    return ordinal >= state->top && ordinal < state->top + state->visible_lines && ordinal <= item_count(state);
}

int hit_test(HWND window, const listselect_state* state, int x, int y, RECT* rectangle) {
    RECT area = list_area(window, state);
    // Points above the rows must be refused before the division, which rounds toward zero and
    // would turn -5 / 16 into row 0. There is no test on the left side, so a captured pointer left
    // of the client still hits its row.
    if (y < area.top || x >= area.right + (state->style & LDS_SUNKEN ? state->border_width : 0)) return 0;
    // With the area's top at 2 and lines of 16, y 53 is row 3; if top is 10, the ordinal is 13.
    int row = (y - area.top) / state->line_height;
    if (row >= state->visible_lines || state->top + row > item_count(state)) return 0;
    if (rectangle) *rectangle = row_rect(window, state, row);
    return state->top + row;
}

namespace {

// LineTo leaves out the end point, so callers pass one pixel past the last one they want drawn.
void line(HDC dc, int x1, int y1, int x2, int y2) {
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

// Which of the levels 1..level continue below this row: level i continues
// when a later item of level i follows before any item above it. One walk
// forward, ending at the first item of level 1 or 0, decides them all.
void continuing_levels(list_node* node, int level, bool* continues) {
    for (int i = 1; i <= level; ++i) continues[i] = false;
    int open = level;  // levels above this one are still undecided
    for (list_node* later = node->next; later && open >= 1; later = later->next) {
        int l = listselect_level(later);
        // Deeper than the levels still open, so it belongs to a branch whose lines are already
        // decided. For a node of level 3 followed by levels 2, 3, 1, the 2 settles levels 3 and 2,
        // the later 3 is skipped here, and the 1 settles the last.
        if (l > open) continue;
        if (l >= 1) continues[l] = true;
        open = l - 1;
    }
}

void draw_tree_lines(HDC dc, list_node* node, RECT* rectangle) {
    constexpr int kMaxLevel = 64;
    // The cap keeps every index inside the array; a node of level 70 is drawn as level 64.
    int level = std::min<int>(listselect_level(node), kMaxLevel);
    bool continues[kMaxLevel + 1];
    continuing_levels(node, level, continues);
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    const int top = rectangle->top, bottom = rectangle->bottom, middle = (top + bottom) / 2;
    int x = rectangle->left + 6;
    for (int i = 1; i <= level; ++i) {
        // Columns for a row whose left is 0: level 1 at x 24, level 2 at 40, level 3 at 56.
        x += i == 1 ? 18 : 16;
        if (i < level) {
            if (continues[i]) line(dc, x, top, x, bottom);
        } else {
            // The node's own line runs through the row if a sibling follows, else it stops halfway
            // to form a corner.
            line(dc, x, top, x, continues[i] ? bottom : middle);
        }
    }
    if (node->flags & LDN_HAS_CHILDREN) {
        const int box_top = middle - 4;
        HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        // Rectangle leaves out its right and bottom edges, so the box is 9 pixels each way,
        // centred on the line.
        Rectangle(dc, x - 4, box_top, x + 5, box_top + 9);
        SelectObject(dc, old_brush);
        line(dc, x + 5, middle, x + 9, middle);
        // The returned pen is not needed: old_pen goes back below, which also frees the created
        // pen for deletion.
        SelectObject(dc, GetStockObject(BLACK_PEN));
        line(dc, x - 2, middle, x + 3, middle);
        // The extra stroke turns the minus into a plus for a closed branch.
        if (!(node->flags & LDN_EXPANDED)) line(dc, x, box_top + 2, x, box_top + 7);
    } else {
        line(dc, x, middle, x + 11, middle);
    }
    SelectObject(dc, old_pen);
    DeleteObject(pen);
    // Tells paint_row where the item's own content starts, right of the lines.
    rectangle->left = x + 9;
}

// Returns the font to put back, or null when the list has no font of its own and nothing was
// changed.
HFONT select_font(HDC dc, const listselect_state* state) {
    return state->font ? static_cast<HFONT>(SelectObject(dc, state->font)) : nullptr;
}

}  // namespace

void paint_row(HWND window, listselect_state* state, HDC dc, list_node* node, RECT rectangle) {
    // One step of the horizontal position is 20 pixels: position 3 moves the row 60 to the left.
    if (state->style & LDS_HSCROLL) OffsetRect(&rectangle, -state->horizontal_position * 20, 0);
    if ((state->style & LDS_TREE) && node) {
        // The lines must not spill over the next row or the border.
        HRGN clip = CreateRectRgn(0, 0, 0, 0);
        // A result of 1 means a clip region was set and has been copied into clip. Otherwise the
        // null passed to SelectClipRgn below removes the temporary clipping.
        bool had_clip = GetClipRgn(dc, clip) == 1;
        RECT area = list_area(window, state);
        IntersectClipRect(dc, area.left, rectangle.top, area.right, rectangle.bottom);
        // The painter gets just the part right of the tree lines, so the part under them must be
        // cleared here.
        FillRect(dc, &rectangle, GetSysColorBrush(COLOR_WINDOW));
        draw_tree_lines(dc, node, &rectangle);
        SelectClipRgn(dc, had_clip ? clip : nullptr);
        DeleteObject(clip);
    }
    state->painter(node, dc, &rectangle, node && (node->flags & LDN_SELECTED) ? 1 : 0, state->painter_value);
}

void paint_item(HWND window, listselect_state* state, list_node* node, int ordinal) {
    if (!node || !is_visible(state, ordinal)) return;
    HDC dc = GetDC(window);
    HFONT old = select_font(dc, state);
    RECT area = list_area(window, state);
    // GetDC does not limit drawing to the rows, and a row shifted sideways could otherwise paint
    // over the border or the bar.
    IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    paint_row(window, state, dc, node, row_rect(window, state, ordinal - state->top));
    if (old) SelectObject(dc, old);
    ReleaseDC(window, dc);
}

void paint_into(HWND window, listselect_state* state, HDC dc, const RECT& update) {
    HFONT old = select_font(dc, state);
    RECT client;
    GetClientRect(window, &client);
    if (state->style & LDS_BORDER) {
        RECT frame = client;
        frame.right -= bar_width();
        if (state->style & LDS_SUNKEN) {
            draw_sunken_frame(dc, &client);
        } else {
            HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
            HGDIOBJ old_pen = SelectObject(dc, GetStockObject(BLACK_PEN));
            Rectangle(dc, frame.left, frame.top, frame.right, frame.bottom);
            SelectObject(dc, old_pen);
            SelectObject(dc, old_brush);
        }
    }
    if (state->style & LDS_HSCROLL) {
        int inset = (state->style & LDS_SUNKEN) ? state->border_width : 0;
        // The square where the two bars meet: for a client of 200 by 100, bars of 17 and an inset
        // of 2 it is 181, 81 to 198, 98.
        RECT corner{client.right - bar_width() - inset, client.bottom - hbar_height(state) - inset,
                    client.right - inset, client.bottom - inset};
        FillRect(dc, &corner, GetSysColorBrush(COLOR_BTNFACE));
    }
    RECT area = list_area(window, state);
    // The row clipping is undone by RestoreDC. The font was selected before this point, so it is
    // put back separately at the end.
    int saved = SaveDC(dc);
    IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);

    list_node* node = node_at(state->list, state->top);
    // The top lies past the end, as after items were removed, so painting starts over from the
    // first item.
    if (!node) {
        node = state->list->first;
        state->top = 1;
    }
    const bool empty_rows = state->style & LDS_PAINT_EMPTY;
    int row = 0;
    for (; row < state->visible_lines; ++row) {
        if (!node && !empty_rows) break;
        RECT rectangle = row_rect(window, state, row);
        RECT overlap;
        // Rows outside the update area are not painted, but the node must still advance to stay in
        // step with the row.
        if (IntersectRect(&overlap, &rectangle, &update)) paint_row(window, state, dc, node, rectangle);
        if (node) node = node->next;
    }
    if (empty_rows) {
        // With empty rows painted the loop does not break early, so row equals visible_lines here
        // and this is the strip below the last full row. It goes to the painter with a null node.
        RECT rest = row_rect(window, state, row);
        rest.bottom = area.bottom;
        if (rest.top < rest.bottom) paint_row(window, state, dc, nullptr, rest);
    }
    RestoreDC(dc, saved);
    if (old) SelectObject(dc, old);
}

void paint_window(HWND window, listselect_state* state) {
    // Filled before the notification, so the parent can read which list is asking.
    listselect_last_event.window = window;
    listselect_last_event.control_id = static_cast<uint16_t>(GetDlgCtrlID(window));
    if (notify(window, LDU_PAINT_ITEM, reinterpret_cast<WPARAM>(window), reinterpret_cast<LPARAM>(state->list)) ==
        LDU_PARENT_PAINTED) {
        // The default handling validates the update region; without that, Windows would keep
        // sending WM_PAINT.
        DefWindowProcA(window, WM_PAINT, 0, 0);
        return;
    }
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    paint_into(window, state, dc, paint.rcPaint);
    EndPaint(window, &paint);
}

void print_window(HWND window, listselect_state* state, HDC dc) {
    RECT client;
    GetClientRect(window, &client);
    HBRUSH background = reinterpret_cast<HBRUSH>(GetClassLongPtrA(window, GCLP_HBRBACKGROUND));
    // A class background may be a system colour index plus one instead of a brush handle:
    // COLOR_WINDOW + 1 is 6, which gives index 5.
    if (reinterpret_cast<INT_PTR>(background) > 0 && reinterpret_cast<INT_PTR>(background) <= COLOR_MENUBAR + 1) {
        background = GetSysColorBrush(static_cast<int>(reinterpret_cast<INT_PTR>(background)) - 1);
    }
    if (background) FillRect(dc, &client, background);
    // Passing the whole client as the update area makes every visible row paint. The parent is not
    // offered the painting here, unlike in paint_window.
    paint_into(window, state, dc, client);
}

}  // namespace listselect

// Takes data as a zero-terminated string; a null node or null data gives an empty text, which
// still clears the rectangle.
void listselect_default_painter(list_node* node, HDC dc, RECT* rectangle, int selected, LONG_PTR) {
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    const char* text = node && node->data ? static_cast<const char*>(node->data) : "";
    // The opaque fill wipes the earlier inversion and focus mark. Both are drawn by inverting
    // pixels, so repainting without it would switch them off.
    ExtTextOutA(dc, rectangle->left + 2, rectangle->top, ETO_CLIPPED | ETO_OPAQUE, rectangle, text,
                static_cast<UINT>(strlen(text)), nullptr);
    if (!node) return;
    if (selected) InvertRect(dc, rectangle);
    if (node->flags & LDN_CURRENT) DrawFocusRect(dc, rectangle);
}
