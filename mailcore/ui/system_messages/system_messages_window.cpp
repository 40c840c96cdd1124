/*
 * Shows the core's message list in a single MDI child that holds the dialog "LOG".
 * show_system_messages_window builds child, dialog and list in that order, or brings an open
 * window forward. log_proc supplies the list's data and painter on LDU_SETUP and rearranges the
 * controls on WM_SIZE. Closing is posted to the MDI child, and WM_DESTROY saves the place and
 * clears the shared handles, so that the next call builds a new window.
 */
#include "mailcore/ui/system_messages/system_messages_window.h"

#include <cstring>

#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/services/services_table.h"
#include "mailcore/engine/window/text_list_items.h"
#include "mailcore/ui/controls/headctrl.h"
#include "mailcore/ui/controls/listselect.h"
#include "mailcore/ui/framework/dialog_font.h"
#include "mailcore/ui/mdi/mdi_child.h"
#include "mailcore/ui/mdi/window_positions.h"
#include "mailcore/ui/framework/header_list.h"
#include "mailcore/ui/system_messages/system_messages_resources.h"
#include "mailcore/ui/framework/dialog_class.h"

namespace {

const char LOG_CLASS[] = "toldlg_log";

// Set only once child and dialog both exist, so messages sent while the dialog is being created
// still find null here.
HWND g_child = nullptr;
HWND g_dialog = nullptr;

// Draws one line. The painter value is the dialog, through which the header is found, so the cells
// follow the current column widths. A null node gets its background only.
void draw_system_message_line(list_node* node, HDC dc, RECT* row, int selected, LONG_PTR painter_value) {
    paint_list_item_background(dc, row, selected);
    if (!node) return;
    const auto* line = static_cast<const system_message*>(dlist_element(system_message_list(), node));
    HWND header = GetDlgItem(reinterpret_cast<HWND>(painter_value), IDC_LOG_HEADER);
    char time[32];
    system_message_time_text(line, time);
    RECT cell;
    listselect_column_rect(header, 0, row, &cell);
    ExtTextOutA(dc, cell.left, row->top, ETO_CLIPPED, &cell, time, static_cast<UINT>(std::strlen(time)), nullptr);
    listselect_column_rect(header, 1, row, &cell);
    const char* text = line->text ? line->text : "";
    ExtTextOutA(dc, cell.left, row->top, ETO_CLIPPED, &cell, text, static_cast<UINT>(std::strlen(text)), nullptr);
    if (node->flags & LDN_CURRENT) DrawFocusRect(dc, row);
}

// Skips saving while the child or the main window around the MDI client is minimized, since an
// icon's place would replace the usable one.
void store_place() {
    if (g_child && !IsIconic(g_child) && !IsIconic(GetParent(GetParent(g_child)))) {
        set_window_position("Logging", child_window_place(g_child));
    }
}

// Fits frame, header and list into the client area. With 400 by 300 pixels and a header 19 high,
// the list starts at y 23 and is 274 high, ending two pixels above the frame's lower edge.
// Controls that do not exist yet are skipped, as WM_SIZE can come before they are made.
void layout(HWND dialog) {
    RECT client;
    GetClientRect(dialog, &client);
    int w = client.right;
    int h = client.bottom;
    HWND frame = GetDlgItem(dialog, IDC_LOG_FRAME);
    HWND header = GetDlgItem(dialog, IDC_LOG_HEADER);
    HWND list = GetDlgItem(dialog, IDC_LOG_LIST);
    if (frame) MoveWindow(frame, 1, 2, w - 2, h - 3, FALSE);
    int header_height = 0;
    if (header) {
        RECT own;
        GetWindowRect(header, &own);
        header_height = own.bottom - own.top;
        MoveWindow(header, 3, 4, w - 6, header_height, FALSE);
        int time_column[2] = {0, 0};
        SendMessageA(header, HDR_GET_COLUMN, 0, reinterpret_cast<LPARAM>(time_column));
        // The Message column takes what the Time column and a vertical scroll bar leave: 394 - 100
        // - 17 = 277. At 10 or less it keeps its old width.
        int message_width = w - 6 - time_column[1] - GetSystemMetrics(SM_CXVSCROLL);
        if (message_width > 10) SendMessageA(header, HDR_SET_COLUMN_WIDTH, 1, message_width);
    }
    if (list) MoveWindow(list, 3, header_height + 4, w - 6, h - header_height - 4 - 3, FALSE);
    InvalidateRect(dialog, nullptr, TRUE);
}

LRESULT CALLBACK log_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case LDU_SETUP: {
        auto* setup = reinterpret_cast<listselect_setup*>(lparam);
        setup->list = system_message_list();
        setup->painter = draw_system_message_line;
        setup->style = 295;
        setup->font = reinterpret_cast<HFONT>(get_core_variable(7));
        setup->painter_value = reinterpret_cast<LONG_PTR>(dialog);
        return 0;
    }
    case LDU_CHAR:
        // Escape is accepted as 27 or as 27 * 256 = 6912. The close is posted, so this handler
        // returns before the window is destroyed.
        if (wparam == VK_ESCAPE * 256 || wparam == VK_ESCAPE) PostMessageA(g_child, WM_CLOSE, 0, 0);
        return 0;
    case WM_SIZE:
        if (wparam != SIZE_MINIMIZED) layout(dialog);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wparam) == 133) {
            copy_system_messages(dialog);
            return 0;
        }
        if (LOWORD(wparam) == IDCANCEL) {
            PostMessageA(g_child, WM_CLOSE, 0, 0);
            return 0;
        }
        break;
    case MDICHILD_SAVE_POSITION:
        store_place();
        return 0;
    case WM_DESTROY:
        // Must come before g_child is cleared, because store_place does nothing without it.
        store_place();
        set_system_messages_window(nullptr);
        g_dialog = nullptr;
        g_child = nullptr;
        break;
    default:
        break;
    }
    return DefDlgProcA(dialog, message, wparam, lparam);
}

}  // namespace

int register_system_messages_class(HINSTANCE instance) {
    return register_dialog_class(instance, log_proc, LOG_CLASS);
}

void show_system_messages_window() {
    if (g_child && IsWindow(g_child)) {
        if (IsIconic(g_child)) ShowWindow(g_child, SW_RESTORE);
        SendMessageA(GetParent(g_child), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(g_child), 0);
        return;
    }
    char title[64];
    LoadStringA(GetModuleHandleA(nullptr), IDS_SYSTEM_MESSAGES_TITLE, title, sizeof title);
    HWND child = create_mdi_child(title);
    if (!child) return;
    HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), "LOG", child, nullptr, 0);
    if (!dialog) {
        // An MDI child is destroyed through its MDI client, not with DestroyWindow. The globals
        // are still untouched here, so a later call can try again.
        SendMessageA(GetParent(child), WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
        return;
    }
    g_child = child;
    g_dialog = dialog;
    apply_dialog_font(dialog);
    SendMessageA(child, MDICHILD_ATTACH_DIALOG, 0, reinterpret_cast<LPARAM>(dialog));
    HWND list = create_header_list(dialog, IDC_LOG_COLUMNS, IDC_LOG_FRAME, IDC_LOG_HEADER, IDC_LOG_LIST, 1);
    // The Time column's width is given in dialog units, so the time stays
    // whole in whatever dialog font is configured.
    if (HWND header = GetDlgItem(dialog, IDC_LOG_HEADER)) {
        int time_column[2] = {0, 0};
        SendMessageA(header, HDR_GET_COLUMN, 0, reinterpret_cast<LPARAM>(time_column));
        RECT width{0, 0, time_column[1], 0};
        MapDialogRect(dialog, &width);
        SendMessageA(header, HDR_SET_COLUMN_WIDTH, 0, width.right);
    }
    if (list) {
        // The list shows the core's own message list, not a copy, so it is given the lock that
        // goes with it.
        SendMessageA(list, LDU_SET_LOCK, 0, reinterpret_cast<LPARAM>(system_message_lock()));
        SendMessageA(list, LDU_SELECT, LDU_SELECT_ONLY, 0);
    }
    set_system_messages_window(dialog);
    place_mdi_child(child, dialog, "Logging");
    ShowWindow(child, SW_SHOW);
    ShowWindow(dialog, SW_SHOW);
    // Header and list were made after the dialog, so they are fitted here even if no further
    // WM_SIZE arrives.
    layout(dialog);
    if (list) SetFocus(list);
}
