/*
 * Holds the one state object that the pages of the list settings sheet share, and the helpers that
 * move values between it and their controls. Pages call init_sheet_page when they start and pass
 * their notifications to sheet_page_notify, which records in the shared state that OK was pressed.
 * edit_list_settings prepares the state before the sheet opens and reads that mark after it
 * closes.
 */
#include "mailcore/ui/lists/list_sheet_state.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>

#include "mailcore/engine/window/window_placement.h"
#include "mailcore/store/lists/member_line.h"
#include "mailcore/ui/framework/dialog_font.h"
#include "mailcore/ui/framework/dialog_owner.h"
#include "mailcore/ui/framework/text_file_editor.h"

list_sheet_state& list_sheet() {
    static list_sheet_state state{};
    return state;
}

void init_sheet_page(HWND page) {
    // Only the first page to start moves the sheet; pages are created later as they are visited,
    // and centring again would undo a move by the user.
    if (list_sheet().center_pending) {
        list_sheet().center_pending = false;
        center_window(GetParent(page));
    }
    apply_dialog_font(page);
}

bool sheet_page_notify(HWND page, LPARAM lparam, int help_context, void (*apply)(HWND page)) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lparam);
    if (!header) return false;
    switch (header->code) {
    case PSN_HELP:
        open_help_context(page, help_context);
        return true;
    case PSN_APPLY:
        if (apply) apply(page);
        list_sheet().accepted = true;
        // A dialog procedure hands its notification result over through DWLP_MSGRESULT, which
        // counts only if the procedure then returns TRUE.
        SetWindowLongPtrA(page, DWLP_MSGRESULT, PSNRET_NOERROR);
        return true;
    default:
        return false;
    }
}

void show_field(HWND page, int id, const char* text, size_t size) {
    // The limit leaves room for the terminator: a field of 80 bytes takes 79 typed characters. A
    // size of 1 would give 0, which an edit control takes as its maximum.
    SendDlgItemMessageA(page, id, EM_LIMITTEXT, size - 1, 0);
    SetDlgItemTextA(page, id, text);
}

void read_field(HWND page, int id, char* field, size_t size) {
    // If the control cannot be read, the field ends up empty instead of keeping its old text.
    field[0] = '\0';
    GetDlgItemTextA(page, id, field, static_cast<int>(size));
}

void show_check(HWND page, int id, bool on) { CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED); }

bool is_checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }

void show_number(HWND page, int id, long value) {
    char text[24];
    std::snprintf(text, sizeof text, "%ld", value);
    SetDlgItemTextA(page, id, text);
}

long read_number(HWND page, int id) {
    char text[24] = "";
    GetDlgItemTextA(page, id, text, sizeof text);
    // Reading stops at the first character that is not part of a number: "12ab" gives 12, and an
    // empty or wordy field gives 0.
    return std::strtol(text, nullptr, 10);
}

void edit_named_file(HWND page, int field_id) {
    char path[MAX_PATH] = "";
    GetDlgItemTextA(page, field_id, path, sizeof path);
    if (lstrcmpiA(path, "STANDARD") == 0) {
        MessageBoxA(dialog_owner(), "Cannot edit standard files", "Tolvane/32", MB_OK | MB_ICONINFORMATION);
        return;
    }
    edit_text_file(path);
}

bool accept_address(HWND owner, const char* address) {
    if (is_member_address(address)) return true;
    MessageBoxA(owner,
                "That is not one mail address: an address has one \"@\" with text on both sides, and no blanks, "
                "commas, line ends or control characters.",
                "Mailing list settings", MB_OK | MB_ICONEXCLAMATION);
    return false;
}
