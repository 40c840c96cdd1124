/*
 * Builds a titled list out of one static placeholder in a dialog. The placeholder's text supplies
 * the columns and its rectangle the place for frame, header and list, which all become children of
 * the dialog. The placeholder is shrunk to the part below the header before the list is made from
 * it, so that order must stay.
 */
#include "mailcore/ui/system_messages/header_list.h"

#include <cstdlib>
#include <cstring>

#include "mailcore/ui/controls/headctrl.h"
#include "mailcore/ui/controls/listselect.h"

HWND create_header_list(HWND dialog, int placeholder_id, int frame_id, int header_id, int list_id, int keep_background) {
    HWND placeholder = GetDlgItem(dialog, placeholder_id);
    if (!placeholder) return nullptr;
    char columns[512] = "";
    GetWindowTextA(placeholder, columns, sizeof columns);
    RECT place;
    GetWindowRect(placeholder, &place);
    // Screen coordinates become the dialog's client coordinates, which child windows are placed
    // in.
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&place), 2);
    HINSTANCE instance = GetModuleHandleA(nullptr);
    HWND frame = CreateWindowExA(0, "Frame3QV", "", WS_CHILD | WS_VISIBLE, place.left, place.top,
                                 place.right - place.left, place.bottom - place.top, dialog,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(frame_id)), instance, nullptr);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    HDC dc = GetDC(dialog);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    if (old) SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    int header_height = metrics.tmHeight + 6;
    int inner_width = place.right - place.left - 4;
    HWND header = CreateWindowExA(0, "HEADCTRL_QV", "", WS_CHILD | WS_VISIBLE, place.left + 2, place.top + 2,
                                  inner_width, header_height, dialog,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(header_id)), instance, nullptr);
    if (!frame || !header) return nullptr;
    // strtok cuts the text in place and skips empty entries; the inner search uses strchr because
    // a nested strtok would lose the outer position.
    for (char* column = std::strtok(columns, ";"); column; column = std::strtok(nullptr, ";")) {
        char* comma = std::strchr(column, ',');
        // atoi stops at the next comma, so "Time,80,1" gives 80; a column without a comma gets 60.
        int units = comma ? std::atoi(comma + 1) : 60;
        if (comma) *comma = '\0';
        RECT width{0, 0, units, 0};
        MapDialogRect(dialog, &width);
        SendMessageA(header, HDR_ADD_COLUMN, static_cast<WPARAM>(width.right), reinterpret_cast<LPARAM>(column));
    }
    // The list takes the placeholder's place below the header.
    MoveWindow(placeholder, place.left + 2, place.top + 2 + header_height, inner_width,
               place.bottom - place.top - 4 - header_height, FALSE);
    HWND list = create_listselect_control(dialog, placeholder_id, list_id, keep_background);
    if (!list) return nullptr;
    SendMessageA(header, HDR_SET_BUDDY, reinterpret_cast<WPARAM>(list), 0);
    // The frame overlaps its siblings, so it goes to the bottom of the Z order, beneath header and
    // list.
    SetWindowPos(frame, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return list;
}
