/*
 * Shows a console_record as a dialog inside an MDI child window and keeps it up to date.
 * create_console_display builds the windows and links record and dialog both ways, through
 * console->dialog and the dialog's DWLP_USER value. The list controls ask for their list and
 * painter with LDU_SETUP and draw from the record itself under its lock. Changes arrive through
 * post_console_note, whose posted message console_proc passes to take_note.
 * destroy_console_display unlinks the record before it destroys the windows.
 */
#include "mailcore/ui/consoles/console_display.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "mailcore/engine/modules/protocol_modules.h"
#include "mailcore/engine/services/services_table.h"
#include "mailcore/engine/window/text_list_items.h"
#include "mailcore/engine/window/window_placement.h"
#include "mailcore/ui/consoles/consoles_resources.h"
#include "mailcore/ui/controls/listselect.h"
#include "mailcore/ui/framework/dialog_font.h"
#include "mailcore/ui/mdi/mdi_child.h"
#include "mailcore/ui/mdi/window_positions.h"
#include "mailcore/ui/framework/dialog_class.h"

namespace {

const char CONSOLE_CLASS[] = "Q32CONSOLE";
constexpr UINT WM_CONSOLE_NOTE = WM_APP + 17;

// Names the console whose dialog is under construction, for messages that arrive before DWLP_USER
// is set. It is null outside create_console_display.
console_record* g_being_displayed = nullptr;

// Gives null until create_console_display has stored the record, so console_proc has to test the
// result.
console_record* console_of_dialog(HWND dialog) {
    return reinterpret_cast<console_record*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

void paint_console_line(list_node* node, HDC dc, RECT* row, int selected, LONG_PTR) {
    paint_list_item_background(dc, row, selected);
    // A row without an item gets only its background.
    if (!node) return;
    const char* text = static_cast<const char*>(node->data);
    if (text[0] == CONSOLE_SEPARATOR) {
        HPEN pen = CreatePen(PS_SOLID, 1, GetNearestColor(dc, RGB(192, 192, 192)));
        HGDIOBJ old = SelectObject(dc, pen);
        int middle = (row->top + row->bottom) / 2;
        MoveToEx(dc, row->left, middle, nullptr);
        LineTo(dc, row->right, middle);
        // The old pen goes back first, because a pen must not be deleted while it is selected into
        // a device context.
        SelectObject(dc, old);
        DeleteObject(pen);
    } else {
        ExtTextOutA(dc, row->left + 2, row->top, ETO_CLIPPED, row, text, static_cast<UINT>(std::strlen(text)), nullptr);
    }
    if (node->flags & LDN_CURRENT) DrawFocusRect(dc, row);
}

void paint_subconsole_line(list_node* node, HDC dc, RECT* row, int selected, LONG_PTR) {
    paint_list_item_background(dc, row, selected);
    if (!node) return;
    const auto* sub = static_cast<const console_record*>(node->data);
    RECT address = *row;
    // The address is clipped to the first 90 pixels and the status starts 5 further on: in a row
    // that starts at 0, they begin at 2 and 95.
    address.right = row->left + 90;
    ExtTextOutA(dc, row->left + 2, row->top, ETO_CLIPPED, &address, sub->ip_address,
                static_cast<UINT>(std::strlen(sub->ip_address)), nullptr);
    if (sub->current_status[0]) {
        RECT status = *row;
        status.left = address.right + 5;
        ExtTextOutA(dc, status.left, row->top, ETO_CLIPPED, &status, sub->current_status,
                    static_cast<UINT>(std::strlen(sub->current_status)), nullptr);
    }
    if (node->flags & LDN_CURRENT) DrawFocusRect(dc, row);
}

void paint_connection_columns(list_node* node, HDC dc, RECT* row, int selected, LONG_PTR painter_value) {
    paint_list_item_background(dc, row, selected);
    if (!node) return;
    const auto* sub = static_cast<const console_record*>(node->data);
    // painter_value is the dialog handle that LDU_SETUP stored. The header control found through
    // it sets the cell edges, so the texts follow its columns.
    HWND header = GetDlgItem(reinterpret_cast<HWND>(painter_value), IDC_CONSOLE_HEADER);
    const char* texts[3] = {sub->username[0] ? sub->username : "[Not logged in]", sub->ip_address,
                            sub->start_time[0] ? sub->start_time : "?"};
    for (int column = 0; column < 3; ++column) {
        RECT cell;
        listselect_column_rect(header, column, row, &cell);
        ExtTextOutA(dc, cell.left + 2, row->top, ETO_CLIPPED, &cell, texts[column],
                    static_cast<UINT>(std::strlen(texts[column])), nullptr);
    }
    if (node->flags & LDN_CURRENT) DrawFocusRect(dc, row);
}

// Measures the font on a screen device context. The row height includes the external leading: a
// height of 13 and a leading of 1 give 14.
int font_line_height(HFONT font) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return metrics.tmHeight + metrics.tmExternalLeading;
}

void move_by(HWND dialog, int id, int dx, int dw, int dh) {
    HWND control = GetDlgItem(dialog, id);
    // Dialog templates differ in the controls they hold, so a missing one is simply passed over.
    if (!control) return;
    window_place place = child_window_place(control);
    MoveWindow(control, place.x + dx, place.y, place.width + dw, place.height + dh, FALSE);
}

// dw and dh are changes in size, not sizes. Only the line list grows in height; the status line,
// frames and subconsole list grow in width, and the queue figures and buttons keep their size and
// move right. The moves do not repaint, so the whole dialog is invalidated once at the end.
void layout_console_dialog(HWND dialog, int dw, int dh) {
    HWND lines = GetDlgItem(dialog, IDC_CONSOLE_LINES);
    if (lines) {
        window_place place = child_window_place(lines);
        RECT client;
        GetClientRect(dialog, &client);
        // The width comes from the client area, with the left margin repeated on the right: 400
        // wide with the list at 5 gives 390.
        MoveWindow(lines, place.x, place.y, client.right - 2 * place.x, place.height + dh, FALSE);
    }
    for (int id : {IDC_CONSOLE_SUBS, IDC_CONSOLE_HEADER, IDC_CONSOLE_FRAME, IDC_CONSOLE_GROUP, IDC_CONSOLE_QUEUE_GROUP,
                   IDC_CONSOLE_STATUS}) {
        move_by(dialog, id, 0, dw, 0);
    }
    if (GetDlgItem(dialog, IDC_CONSOLE_QUEUE_GROUP)) {
        for (int id : {IDC_QUEUE_READY, IDC_QUEUE_PENDING, IDC_QUEUE_COMPLETE, IDC_GENERAL_READY, IDC_GENERAL_PENDING,
                       IDC_GENERAL_COMPLETE, IDC_OUTGOING_READY, IDC_OUTGOING_PENDING, IDC_OUTGOING_COMPLETE}) {
            move_by(dialog, id, dw, 0, 0);
        }
    }
    move_by(dialog, IDC_CONSOLE_POLL_NOW, dw, 0, 0);
    move_by(dialog, IDC_CONSOLE_PAUSE, dw, 0, 0);
    InvalidateRect(dialog, nullptr, TRUE);
}

void store_place(console_record* console) {
    // Places are stored under the owner's name, so a console without one has nothing to store
    // under.
    if (console && console->owner[0] && console->mdi_child) {
        set_window_position(console->owner, child_window_place(console->mdi_child));
    }
}

// Applies one note to the controls. The meaning of value depends on the note: a flag, a row or a
// pointer. Either list may be missing from the dialog, hence the tests.
void take_note(HWND dialog, console_record* console, WPARAM note, LPARAM value) {
    HWND lines = GetDlgItem(dialog, IDC_CONSOLE_LINES);
    HWND subs = GetDlgItem(dialog, IDC_CONSOLE_SUBS);
    switch (note) {
    case NOTE_LINES:
        if (lines) {
            SendMessageA(lines, LDU_REFRESH, 0, 0);
            if (value) SendMessageA(lines, LDU_SELECT, LDU_SELECT_ONLY, 0);
        }
        break;
    case NOTE_LAST_LINE:
        if (lines) SendMessageA(lines, LDU_REDRAW_ITEM, 0, 0);
        if (lines) SendMessageA(lines, LDU_REFRESH, 0, 0);
        break;
    case NOTE_BLOCK:
        if (lines) {
            SendMessageA(lines, LDU_REFRESH, 0, 0);
            SendMessageA(lines, LDU_SELECT, LDU_SELECT_ONLY | LDU_SELECT_REFRESH, 0);
        }
        break;
    case NOTE_SUBCONSOLES:
        if (subs) SendMessageA(subs, LDU_REFRESH, 0, 0);
        break;
    case NOTE_ROW:
        if (subs) SendMessageA(subs, LDU_REDRAW_ITEM, static_cast<WPARAM>(value), 0);
        break;
    case NOTE_STATUS:
        SetDlgItemTextA(dialog, IDC_CONSOLE_STATUS, console->status);
        break;
    case NOTE_PAUSE:
        // CheckDlgButton sends no click notification, so showing the state here does not send the
        // pause command back to the module.
        CheckDlgButton(dialog, IDC_CONSOLE_PAUSE, value ? BST_CHECKED : BST_UNCHECKED);
        break;
    case NOTE_CONTROL_TEXT: {
        auto* text = reinterpret_cast<console_control_text*>(value);
        SetDlgItemTextA(dialog, text->control, text->text);
        // The note hands over ownership of a heap block, which must come from malloc or a related
        // call. The control has its own copy of the text by now.
        std::free(text);
        break;
    }
    default:
        break;
    }
}

LRESULT CALLBACK console_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    console_record* console = console_of_dialog(dialog);
    switch (message) {
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        info->ptMinTrackSize.x = 323;
        info->ptMinTrackSize.y = 240;
        return 0;
    }
    case LDU_SETUP: {
        // While the dialog is being created its own pointer is still null, and the console under
        // construction stands in for it.
        console_record* shown = console ? console : g_being_displayed;
        auto* setup = reinterpret_cast<listselect_setup*>(lparam);
        if (!shown || !setup) return 0;
        auto font = reinterpret_cast<HFONT>(get_core_variable(CORE_VAR_LIST_FONT));
        setup->font = font;
        setup->line_height = font ? font_line_height(font) : 0;
        // Handed back to the painters; paint_connection_columns needs it to find the header
        // control.
        setup->painter_value = reinterpret_cast<LONG_PTR>(dialog);
        if (wparam == IDC_CONSOLE_LINES) {
            // The control gets the address of the record's own list, not a copy, so the record
            // must outlive the control.
            setup->list = &shown->lines;
            setup->painter = paint_console_line;
            setup->style = 295;
        } else if (wparam == IDC_CONSOLE_SUBS) {
            setup->list = &shown->subconsoles;
            bool columns = (shown->flags & CONSOLE_CONNECTION_COLUMNS) != 0;
            setup->painter = columns ? paint_connection_columns : paint_subconsole_line;
            setup->style = columns ? 38 : 295;
        }
        return 0;
    }
    case WM_CONSOLE_NOTE:
        if (console) take_note(dialog, console, wparam, lparam);
        return 0;
    case WM_COMMAND:
        if (!console) break;
        switch (LOWORD(wparam)) {
        case 133: {
            // The lock is held for the whole copy so that no line is added or freed while the list
            // is walked. It is the same lock the list controls are given.
            EnterCriticalSection(&console->lock);
            copy_lines_to_clipboard(console->lines.first, dialog);
            LeaveCriticalSection(&console->lock);
            return 0;
        }
        case IDC_CONSOLE_POLL_NOW:
            send_module_command(console->owner, 1025, 0, nullptr);
            return 0;
        case IDC_CONSOLE_PAUSE:
            // Sends the new state of the box, 1 when checked and 0 when not, rather than a request
            // to toggle.
            send_module_command(console->owner, 1024, IsDlgButtonChecked(dialog, IDC_CONSOLE_PAUSE) == BST_CHECKED,
                                nullptr);
            return 0;
        default:
            break;
        }
        break;
    case MDICHILD_SIZED: {
        const auto* change = reinterpret_cast<const mdichild_size_change*>(lparam);
        // A minimized window's size says nothing about the layout, so the controls and the stored
        // place are left alone.
        if (change->size_type != SIZE_MINIMIZED && change->previous_state != 2) {
            layout_console_dialog(dialog, change->width_change, change->height_change);
            store_place(console);
        }
        return 0;
    }
    case MDICHILD_MOVED:
        // Once console->dialog is cleared, further moves no longer change the stored place.
        if (console && console->dialog) store_place(console);
        return 0;
    case MDICHILD_SAVE_POSITION:
        if (console && console->mdi_child && !IsIconic(console->mdi_child)) store_place(console);
        return 0;
    case WM_DESTROY:
        // Covers a window that is closed without destroy_console_display: the record drops its
        // handles, and later notes are refused instead of going to a dead window. When the handles
        // were cleared beforehand, the test fails and nothing is changed.
        if (console && console->dialog == dialog) {
            console->dialog = nullptr;
            console->mdi_child = nullptr;
        }
        break;
    default:
        break;
    }
    return DefDlgProcA(dialog, message, wparam, lparam);
}

}  // namespace

int register_console_class(HINSTANCE instance) {
    return register_dialog_class(instance, console_proc, CONSOLE_CLASS);
}

// Returns 1 when the console is shown, 0 when there is no child window, -3 when the type gives no
// dialog name and -1 when the dialog cannot be created.
int create_console_display(console_record* console) {
    HWND child = create_mdi_child(console->title);
    if (!child) return 0;
    console->mdi_child = child;
    char name[40];
    // The type selects the dialog resource: 2 gives "CONSOLE2" and 100 gives "CONSOLE100". Type
    // 255 brings its own name, cut to 39 characters.
    if (console->type <= 3 || console->type == 100) {
        wsprintfA(name, "CONSOLE%d", static_cast<int>(console->type));
    } else if (console->type == 255 && console->dlg_name[0]) {
        lstrcpynA(name, console->dlg_name, sizeof name);
    } else {
        return -3;
    }
    // Has to be set before CreateDialogParamA, which sends messages to console_proc before it
    // returns.
    g_being_displayed = console;
    HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), name, child, nullptr, 0);
    if (!dialog) {
        g_being_displayed = nullptr;
        DestroyWindow(child);
        console->mdi_child = nullptr;
        return -1;
    }
    // From here on console_proc finds the record through the dialog itself.
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(console));
    console->dialog = dialog;
    SendMessageA(child, MDICHILD_ATTACH_DIALOG, 0, reinterpret_cast<LPARAM>(dialog));
    SendMessageA(child, MDICHILD_SET_DATA, 0, reinterpret_cast<LPARAM>(console));
    apply_dialog_font(dialog);
    // A list control is made only where the dialog template has a placeholder for it.
    if (GetDlgItem(dialog, IDC_CONSOLE_LINES_PLACE)) {
        HWND lines = create_listselect_control(dialog, IDC_CONSOLE_LINES_PLACE, IDC_CONSOLE_LINES, 1);
        // Gives the control the console's own lock, so drawing and changes to the list exclude
        // each other.
        if (lines) SendMessageA(lines, LDU_SET_LOCK, 0, reinterpret_cast<LPARAM>(&console->lock));
    }
    if (GetDlgItem(dialog, IDC_CONSOLE_SUBS_PLACE)) {
        HWND subs = create_listselect_control(dialog, IDC_CONSOLE_SUBS_PLACE, IDC_CONSOLE_SUBS, 1);
        if (subs) SendMessageA(subs, LDU_SET_LOCK, 0, reinterpret_cast<LPARAM>(&console->lock));
    }
    g_being_displayed = nullptr;
    if (!(console->flags & CONSOLE_SHOW_STATUS)) ShowWindow(GetDlgItem(dialog, IDC_CONSOLE_STATUS), SW_HIDE);
    if (!(console->flags & CONSOLE_SHOW_PAUSE)) ShowWindow(GetDlgItem(dialog, IDC_CONSOLE_PAUSE), SW_HIDE);
    if (!(console->flags & CONSOLE_SHOW_POLL_NOW)) ShowWindow(GetDlgItem(dialog, IDC_CONSOLE_POLL_NOW), SW_HIDE);
    // Notes are delivered only while a dialog exists, so a status set earlier is taken from the
    // record here.
    if (console->status[0]) SetDlgItemTextA(dialog, IDC_CONSOLE_STATUS, console->status);
    place_mdi_child(child, dialog, console->owner);
    ShowWindow(child, SW_SHOW);
    ShowWindow(dialog, SW_SHOW);
    return 1;
}

// The handles are taken and cleared under the lock, then the windows are destroyed after it is
// released, since these calls run window procedures that may need the lock. WM_DESTROY then finds
// console->dialog already null.
void destroy_console_display(console_record* console) {
    EnterCriticalSection(&console->lock);
    HWND dialog = console->dialog;
    HWND child = console->mdi_child;
    console->dialog = nullptr;
    console->mdi_child = nullptr;
    LeaveCriticalSection(&console->lock);
    if (dialog) DestroyWindow(dialog);
    // Windows requires an MDI child to be destroyed through its MDI client, which is the child's
    // parent.
    if (child) SendMessageA(GetParent(child), WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
}

// Posts rather than sends, so the caller does not wait for the window. False means the note was
// not queued; a block meant for NOTE_CONTROL_TEXT then still belongs to the caller.
bool post_console_note(console_record* console, console_note note, LPARAM value) {
    // Read once, so that the test and the post use the same handle even if the record is cleared
    // in between.
    HWND dialog = console->dialog;
    return dialog && PostMessageA(dialog, WM_CONSOLE_NOTE, note, value);
}
