/*
 * Lays a frame, a column header and a list over a placeholder control, which supplies both the
 * rectangle and the column text. The windows are created in the order frame, header, list, and a
 * failure on the way destroys those already made. Once all three exist, the header is told its
 * list and then receives its columns from the same parser that callers can use on their own.
 */
#include "mailcore/ui/framework/header_list.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "mailcore/ui/controls/frame3d.h"
#include "mailcore/ui/controls/headctrl.h"

namespace {

constexpr int kHeaderHeight = 18;

// Creates one visible child; for a child window the menu argument of CreateWindowExA carries the
// control id.
HWND child(HWND dialog, const char* window_class, DWORD style, int x, int y, int width, int height, int id) {
    return CreateWindowExA(0, window_class, "", WS_CHILD | WS_VISIBLE | style, x, y, width, height, dialog,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE)), nullptr);
}

}  // namespace

// Walks the text entry by entry and returns how many columns the header accepted; a null
// definition counts as empty text.
int add_header_columns(HWND header, const char* definition) {
    int added = 0;
    std::string text(definition ? definition : "");
    size_t start = 0;
    // With <= an empty text or a final ';' gives one empty entry, which is skipped; start then
    // passes the size and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(start, end - start);
        start = end + 1;
        const size_t first = entry.find(','), second = first == std::string::npos ? first : entry.find(',', first + 1);
        // "Name,120,0" passes; "Name,120" lacks the second comma, and "Name,120,", ",120,0" and
        // "Name,,0" each have an empty field.
        if (second == std::string::npos || second + 1 >= entry.size() || first == 0 || second == first + 1) continue;
        std::string title = entry.substr(0, first);
        if (title == "-") title.clear();
        const int width = atoi(entry.substr(first + 1, second - first - 1).c_str());
        const int flags = atoi(entry.substr(second + 1).c_str());
        if (!SendMessageA(header, HDR_ADD_COLUMN, static_cast<WPARAM>(width), reinterpret_cast<LPARAM>(title.c_str())))
            break;
        // The index counts the columns of this call from 0, so the flags go to the column just
        // added if the header was empty before.
        if (flags) SendMessageA(header, HDR_SET_COLUMN_FLAGS, added, flags);
        ++added;
    }
    return added;
}

HWND create_header_list(HWND dialog, int placeholder_id, int frame_id, int header_id, int list_id,
                        int keep_background) {
    HWND placeholder = dialog ? GetDlgItem(dialog, placeholder_id) : nullptr;
    if (!placeholder) return nullptr;
    RECT place, size;
    GetWindowRect(placeholder, &place);
    GetClientRect(placeholder, &size);
    // The rectangle is in screen coordinates, but children are placed relative to the dialog's
    // client area.
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&place), 2);
    const int x = place.left, y = place.top, width = size.right, height = size.bottom;

    HWND frame = child(dialog, "Frame3QV", WS_DISABLED | 0x8000, x, y, width, height, frame_id);
    if (!frame) return nullptr;
    SendMessageA(frame, FRAME3D_SET_STYLE, 0, FRAME3D_NO_BACKGROUND);
    HWND header = child(dialog, "HEADCTRL_QV", WS_TABSTOP, x + 2, y + 2, width - 4, kHeaderHeight, header_id);
    // A placeholder with a 300 by 200 client area gives a header of 296 by 18 and, right below it,
    // a list of 296 by 178, leaving 2 pixels of frame all round.
    HWND list = header ? child(dialog, "LDUwin", WS_TABSTOP, x + 2, y + 2 + kHeaderHeight, width - 4,
                               height - 4 - kHeaderHeight, list_id)
                       : nullptr;
    if (!list) {
        if (header) DestroyWindow(header);
        DestroyWindow(frame);
        return nullptr;
    }
    // The disabled frame lies beneath the two, so it never takes their clicks.
    SetWindowPos(frame, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessageA(header, HDR_SET_BUDDY, reinterpret_cast<WPARAM>(list), 0);
    if (!keep_background) {
        // The brush belongs to the window class, so it changes for the other LDUwin windows of the
        // process too.
        SetClassLongPtrA(list, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(GetStockObject(WHITE_BRUSH)));
    }
    char definition[256] = {};
    GetWindowTextA(placeholder, definition, sizeof definition);
    add_header_columns(header, definition);
    return list;
}
