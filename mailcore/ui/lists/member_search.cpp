/*
 * Searches the rows of the membership page's list and runs the modal dialog for it.
 * show_member_search lends the list window to the dialog procedure through g_member_list, which is
 * set only while DialogBoxParamA runs. The list's selection doubles as the search position:
 * search_next continues after the first selected row and selects what it finds. The chosen scope
 * lives in list_sheet().search_scope, so it outlasts the dialog.
 */
#include "mailcore/ui/lists/member_search.h"

#include "common/text/case_fold.h"
#include "mailcore/ui/controls/listselect.h"
#include "mailcore/ui/framework/dialog_font.h"
#include "mailcore/ui/framework/dialog_owner.h"
#include "mailcore/ui/lists/list_settings_sheet.h"
#include "mailcore/ui/lists/list_sheet_state.h"
#include "mailcore/ui/lists/lists_resources.h"

namespace {

// Includes the terminator; the edit field is limited to 79 characters to match.
constexpr int kTextSize = 80;

HWND g_member_list = nullptr;  // the list searched (GUI thread)

bool matches(const member_record& member, const char* text, int scope) {
    if ((scope == FIND_BY_NAME || scope == FIND_IN_ALL_FIELDS) && find_text_nocase(member.name, text)) return true;
    if ((scope == FIND_BY_ADDRESS || scope == FIND_IN_ALL_FIELDS) && find_text_nocase(member.address, text)) return true;
    return scope == FIND_IN_ALL_FIELDS && find_text_nocase(member.comment, text);
}

int checked_scope(HWND dialog) {
    if (is_checked(dialog, IDC_FIND_ADDRESS)) return FIND_BY_ADDRESS;
    if (is_checked(dialog, IDC_FIND_ALL)) return FIND_IN_ALL_FIELDS;
    return FIND_BY_NAME;
}

void search_next(HWND dialog) {
    list_header& members = list_sheet().members;
    // The first selected row is the starting point, and further selected rows are ignored. It must
    // be found before the selection is cleared, which would lose it.
    list_node* start = nullptr;
    for (list_node* node = members.first; node && !start; node = node->next)
        if (node->flags & LDN_SELECTED) start = node;
    dlist_clear_selection(&members);
    char text[kTextSize] = "";
    GetDlgItemTextA(dialog, IDC_FIND_TEXT, text, sizeof text);
    list_node* found = find_member_row(&members, start, text, checked_scope(dialog));
    // A miss reselects the old starting row, so the position is kept and a changed scope searches
    // on from there.
    list_node* shown = found ? found : start;
    SendMessageA(g_member_list, LDU_REFRESH, 0, 0);
    if (shown) SendMessageA(g_member_list, LDU_SELECT, LDU_SELECT_ONLY, reinterpret_cast<LPARAM>(shown));
    SendMessageA(GetParent(g_member_list), LDU_SELCHANGE, 0, 0);
    if (!found) MessageBeep(MB_ICONEXCLAMATION);
}

void place_below_list(HWND dialog) {
    RECT list, own;
    GetWindowRect(g_member_list, &list);
    GetWindowRect(dialog, &own);
    SetWindowPos(dialog, nullptr, own.left, list.bottom + 1, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

}  // namespace

list_node* find_member_row(const list_header* members, list_node* start, const char* text, int scope) {
    // There is no wrap-around: with the last row as start, the loop ends at once and the answer is
    // null.
    for (list_node* node = start ? start->next : members->first; node; node = node->next) {
        if (matches(static_cast<const member_row*>(node->data)->member, text, scope)) return node;
    }
    return nullptr;
}

extern "C" INT_PTR CALLBACK isearch_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        apply_dialog_font(dialog);
        place_below_list(dialog);
        SendDlgItemMessageA(dialog, IDC_FIND_TEXT, EM_LIMITTEXT, kTextSize - 1, 0);
        // Relies on the three button IDs being consecutive and in the order of the scope values:
        // scope 1 checks IDC_FIND_NAME + 1, which must be IDC_FIND_ADDRESS.
        CheckRadioButton(dialog, IDC_FIND_NAME, IDC_FIND_ALL, IDC_FIND_NAME + list_sheet().search_scope);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDC_FIND_TEXT:
            if (HIWORD(wparam) == EN_CHANGE) {
                // Changed text drops the selection, so the next search begins at the first row
                // again.
                dlist_clear_selection(&list_sheet().members);
                SendMessageA(g_member_list, LDU_REFRESH, 0, 0);
            }
            return TRUE;
        case IDC_FIND_NAME:
        case IDC_FIND_ADDRESS:
        case IDC_FIND_ALL:
            SetFocus(GetDlgItem(dialog, IDC_FIND_TEXT));
            return TRUE;
        case IDOK:
            search_next(dialog);
            return TRUE;
        case IDCANCEL:
            // OK leaves the dialog open for the next match, so closing is the moment to keep the
            // scope.
            list_sheet().search_scope = checked_scope(dialog);
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

void show_member_search(HWND page, HWND member_list) {
    focus_keeper focus;
    g_member_list = member_list;
    DialogBoxParamA(dialog_module(), "FIND", GetParent(page), isearch_proc, 0);
    g_member_list = nullptr;
}
