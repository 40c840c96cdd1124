// Page 5 of the list settings sheet: the list's members, read from its
// membership file, edited here and written back when the sheet closes with
// OK.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mailcore/engine/dates/date_texts.h"
#include "mailcore/engine/window/text_list_items.h"
#include "mailcore/store/lists/list_locks.h"
#include "mailcore/store/lists/member_line.h"
#include "mailcore/store/lists/membership_changes.h"
#include "mailcore/store/lists/membership_rewrite.h"
#include "mailcore/ui/controls/listselect.h"
#include "mailcore/ui/framework/callback_dialog.h"
#include "mailcore/ui/framework/header_list.h"
#include "mailcore/ui/framework/prompts.h"
#include "mailcore/ui/lists/list_settings_sheet.h"
#include "mailcore/ui/lists/list_sheet_state.h"
#include "mailcore/ui/lists/lists_resources.h"
#include "mailcore/ui/lists/member_editor_dialog.h"
#include "mailcore/ui/lists/member_search.h"

namespace {

constexpr int kHelpContext = 23;
constexpr int kLockWait = 3;
constexpr alloc_id ALLOC_SHEET_MEMBER = 7002;

list_header& members() { return list_sheet().members; }
// The cast holds only for nodes of members(), whose blocks edit_list_settings sizes as member_row.
member_row* row_of(list_node* node) { return static_cast<member_row*>(node->data); }

// Gives the first selected node in list order, or null when nothing is selected, so change, remove
// and toggle each act on one row at most.
list_node* first_selected() {
    for (list_node* node = members().first; node; node = node->next)
        if (node->flags & LDN_SELECTED) return node;
    return nullptr;
}

// The records hold passwords, so each block is overwritten before dlist_clear lets it go; the wipe
// has to come first, while the nodes can still be walked.
void clear_members() {
    for (list_node* node = members().first; node; node = node->next) SecureZeroMemory(node->data, sizeof(member_row));
    dlist_clear(&members());
}

// Reads the members under the list's lock; a file that cannot be read (or a
// list the road holds too long) leaves the list empty and nothing to save.
void load_list_members(HWND page) {
    // special_options loads a second time, so the rows of the earlier read have to go or members
    // would be listed twice.
    clear_members();
    list_sheet_state& sheet = list_sheet();
    std::vector<member_record> read;
    bool loaded = false;
    if (lock_list(sheet.list_name, kLockWait)) {
        loaded = load_membership(&sheet.definition, &read) != 0;
        unlock_list(sheet.list_name);
    } else {
        MessageBoxA(page, "The list is in use by the mail server; its members could not be read.",
                    "Mailing list settings", MB_OK | MB_ICONEXCLAMATION);
    }
    // commit_sheet and special_callback apply edits only when this is true, so after a failed read
    // neither of them changes the membership file.
    sheet.members_loaded = loaded;
    for (member_record& member : read) {
        member_row row{};
        row.member = member;
        row.member.reserved = MEMBER_UNCHANGED;
        // The address as read is kept beside the editable one because an edit may change the
        // address itself; original then still holds the old one, which is the one the file knows.
        std::memcpy(row.original, member.address, sizeof row.original);
        dlist_append(&members(), &row, ALLOC_SHEET_MEMBER);
        // The append has to come before the wipe, as the list keeps its own block. Both the row
        // and the vector's record are cleared so that no password stays behind in them.
        SecureZeroMemory(&row, sizeof row);
        SecureZeroMemory(&member, sizeof member);
    }
}

void draw_cell(HDC dc, HWND header, int column, const RECT* row, const char* text, bool centred) {
    RECT cell;
    listselect_column_rect(header, column, row, &cell);
    int x = cell.left + 2;
    // Centring splits the spare width: in a column from 200 to 260, a text 18 wide starts at 200 +
    // (60 - 18) / 2 = 221. A text wider than the column starts left of it and is cut on both sides
    // by the clipping rectangle.
    if (centred) {
        SIZE size{};
        GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
        x = cell.left + (cell.right - cell.left - size.cx) / 2;
    }
    ExtTextOutA(dc, x, row->top, ETO_CLIPPED, &cell, text, static_cast<UINT>(std::strlen(text)), nullptr);
}

void paint_member_item(list_node* node, HDC dc, RECT* row, int selected, LONG_PTR page_value) {
    paint_list_item_background(dc, row, selected);
    if (!node) return;
    const member_record& member = row_of(node)->member;
    // Removal is tested first, so a row marked for removal is red whatever its status; grey is for
    // the other rows that are not active.
    if (member.reserved == MEMBER_REMOVED) SetTextColor(dc, RGB(192, 0, 0));
    else if (member.status != MEMBER_ACTIVE) SetTextColor(dc, RGB(128, 128, 128));
    HWND header = GetDlgItem(reinterpret_cast<HWND>(page_value), IDC_SHEET_HEADER);
    draw_cell(dc, header, 0, row, member.name, false);
    draw_cell(dc, header, 1, row, member.address, false);
    // Three letters and the terminator fill the array. A status outside 0 to 5 takes entry 0
    // instead of indexing past the table. Options 'D' and 'N' put "DN" after the status letter;
    // with neither set, it is "NR".
    char marks[4] = {kMemberStatusLetters[member.status >= 0 && member.status <= 5 ? member.status : 0],
                     member.options[0] == 'D' ? 'D' : 'N', member.options[1] == 'N' ? 'N' : 'R', '\0'};
    draw_cell(dc, header, 2, row, marks, true);
    if (node->flags & LDN_CURRENT) DrawFocusRect(dc, row);
}

// The string resource serves as the printf format, so its placeholders must fit the branch taken:
// number then text, number alone, or text alone. A string that cannot be loaded leaves the format
// empty and adds nothing; a longer result is cut at 511 characters.
void append_text(std::string* out, int string_id, const char* argument, int number = 0, bool with_number = false) {
    char format[128] = "";
    LoadStringA(GetModuleHandleA(nullptr), string_id, format, sizeof format);
    char line[512];
    if (with_number && argument) std::snprintf(line, sizeof line, format, number, argument);
    else if (with_number) std::snprintf(line, sizeof line, format, number);
    else std::snprintf(line, sizeof line, format, argument ? argument : "");
    *out += line;
}

void show_details(HWND page) {
    list_node* node = first_selected();
    std::string text;
    if (node) {
        const member_record& m = row_of(node)->member;
        char date[64];
        if (m.status == MEMBER_VACATION)
            append_text(&text, IDS_DETAIL_VACATION,
                        format_packed_date_short(date, sizeof date, &m.until.date, 6));
        append_text(&text, IDS_DETAIL_SUBSCRIBED, format_packed_date_short(date, sizeof date, &m.subscribed.date, 5));
        // A month of 0 stands for a date that was not set, so the wording with the last posting
        // needs both a count and a date; if either is lacking, only the count is shown.
        if (m.postings != 0 && m.last_posting.date.month) {
            format_packed_date_short(date, sizeof date, &m.last_posting.date, 4);
            append_text(&text, m.postings == 1 ? IDS_DETAIL_POSTING_ONE : IDS_DETAIL_POSTINGS_LAST, date, m.postings,
                        true);
        } else {
            append_text(&text, IDS_DETAIL_POSTINGS, nullptr, m.postings, true);
        }
        if (m.comment[0]) append_text(&text, IDS_DETAIL_COMMENT, m.comment);
        if (m.options[1] == 'N') append_text(&text, IDS_DETAIL_NO_OWN_POSTS, nullptr);
        if (m.options[0] == 'D') append_text(&text, IDS_DETAIL_DIGEST, nullptr);
    }
    // With nothing selected the text is still empty, which clears the details of the row shown
    // before.
    SetDlgItemTextA(page, IDC_MEM_DETAIL, text.c_str());
}

// SendMessageA returns only when the list has handled the message, so the details come last and
// follow the new selection. A null select sends no selection message.
void refresh(HWND page, list_node* select) {
    HWND list = GetDlgItem(page, IDC_MEM_LIST);
    SendMessageA(list, LDU_REFRESH, 0, 0);
    if (select) SendMessageA(list, LDU_SELECT, LDU_SELECT_ONLY, reinterpret_cast<LPARAM>(select));
    show_details(page);
}

void add_member(HWND page) {
    member_row row{};
    init_member_record(&row.member, "", "");
    row.member.size = sizeof row.member;
    // Cancel and an empty address end alike, with a beep and no new row. For an accepted member,
    // original stays all zero, since the file has no line for it yet.
    if (!edit_member(&row.member) || !row.member.address[0]) {
        MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    row.member.reserved = MEMBER_NEW;
    refresh(page, dlist_append(&members(), &row, ALLOC_SHEET_MEMBER));
    SecureZeroMemory(&row, sizeof row);
}

void change_member(HWND page) {
    list_node* node = first_selected();
    if (!node) return;
    member_record& member = row_of(node)->member;
    // The editor works on a copy and writes the row only on OK, so Cancel leaves both the record
    // and its pending operation as they were.
    if (!edit_member(&member)) return;
    // A row that is not yet in the file stays MEMBER_NEW however often it is edited;
    // MEMBER_CHANGED would refer to an original address that is empty.
    if (member.reserved != MEMBER_NEW) member.reserved = MEMBER_CHANGED;
    SendMessageA(GetDlgItem(page, IDC_MEM_LIST), LDU_REDRAW_ITEM, 0, reinterpret_cast<LPARAM>(node));
    show_details(page);
}

void remove_member(HWND page) {
    list_node* node = first_selected();
    if (!node) return;
    // The row is only marked and stays in the list, painted red; the mark reaches the file with
    // the other pending edits.
    row_of(node)->member.reserved = MEMBER_REMOVED;
    refresh(page, nullptr);
}

void toggle_member(HWND page) {
    list_node* node = first_selected();
    if (!node) return;
    member_record& member = row_of(node)->member;
    // Vacation is not restored by a second toggle: a member on vacation becomes active, then
    // no-mail. Other statuses are refused with a beep, and the early return leaves the pending
    // operation alone too.
    switch (member.status) {
    case MEMBER_ACTIVE: member.status = MEMBER_NOMAIL; break;
    case MEMBER_NOMAIL:
    case MEMBER_VACATION: member.status = MEMBER_ACTIVE; break;
    default: MessageBeep(MB_ICONEXCLAMATION); return;
    }
    if (member.reserved != MEMBER_NEW) member.reserved = MEMBER_CHANGED;
    refresh(page, nullptr);
}

// Gives every member without a password a common one: the pending edits
// are written first, then the file is rewritten and read again.
int special_callback(HWND dialog, int event, int id) {
    if (event != DE_BUTTON || id != IDC_SPECIAL_PASSWORD) return 0;
    char password[256] = "";
    if (!prompt_text(password, IDS_LISTS_COMMON_PASSWORD, sizeof password, PROMPT_PASSWORD)) return 0;
    list_sheet_state& sheet = list_sheet();
    if (!lock_list(sheet.list_name, kLockWait)) {
        MessageBoxA(dialog, "The list is in use by the mail server; try again in a moment.", "Mailing list settings",
                    MB_OK | MB_ICONEXCLAMATION);
    } else {
        std::vector<membership_change> edits;
        // The edits point into the list's rows instead of copying them, so no row may be freed
        // before apply_membership_changes returns. The value in reserved is itself the operation,
        // hence the plain cast.
        for (list_node* node = members().first; node; node = node->next) {
            member_row* row = row_of(node);
            if (row->member.reserved != MEMBER_UNCHANGED)
                edits.push_back({static_cast<membership_operation>(row->member.reserved), row->original, &row->member});
        }
        // The chain stops at the first failure: pending edits go in first, so that the rewrite
        // works on a file that already has them, and it is not tried if they could not be written.
        // All this happens at once, so Cancel on the sheet does not take it back.
        if (!sheet.members_loaded || !apply_membership_changes(&sheet.definition, edits) ||
            !rewrite_membership_file(&sheet.definition, 1, password)) {
            MessageBoxA(dialog, "The membership file could not be rewritten.", "Mailing list settings",
                        MB_OK | MB_ICONEXCLAMATION);
        }
        unlock_list(sheet.list_name);
    }
    SecureZeroMemory(password, sizeof password);
    return 0;
}

void special_options(HWND page) {
    run_callback_dialog("MLSPECIAL", special_callback);
    // Reading again marks the rows MEMBER_UNCHANGED, so edits that special_callback has already
    // written are not applied a second time when the sheet closes with OK.
    load_list_members(page);
    HWND list = GetDlgItem(page, IDC_MEM_LIST);
    SendMessageA(list, LDU_REFRESH, 1, 0);
    show_details(page);
    SetFocus(list);
}

// VK_DELETE and VK_INSERT have the same codes as '.' and '-', 46 and 45, and the factor 256 tells
// them apart: Delete is 46 * 256 = 11776, a typed full stop is 46.
void on_char(HWND page, WPARAM key) {
    if (key == '.' || key == VK_DELETE * 256) remove_member(page);
    else if (key == '-' || key == VK_INSERT * 256) add_member(page);
}

}  // namespace

extern "C" INT_PTR CALLBACK mlconfig_proc_5(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        init_sheet_page(page);
        // Pages 1 and 2 hand over the membership file and the digest default
        // first, so the members come from the file the administrator named.
        PropSheet_QuerySiblings(GetParent(page), 255, 0);
        load_list_members(page);
        create_header_list(page, IDC_SHEET_PLACE, IDC_SHEET_FRAME, IDC_SHEET_HEADER, IDC_MEM_LIST, 1);
        SetDlgItemTextA(page, IDC_MEM_DETAIL, "");
        return TRUE;
    case LDU_SETUP: {
        auto* setup = reinterpret_cast<listselect_setup*>(lparam);
        if (!setup) return TRUE;
        // The control gets the address of the page's own list, not a copy, so code that adds or
        // alters nodes has to send LDU_REFRESH or LDU_REDRAW_ITEM afterwards.
        setup->list = &members();
        setup->painter = paint_member_item;
        setup->style = LDS_SELECT_ON_PRESS | LDS_FIXED_FONT;
        setup->font = reinterpret_cast<HFONT>(SendMessageA(page, WM_GETFONT, 0, 0));
        // This comes back as page_value in paint_member_item, which needs the page to find the
        // header control and its column bounds.
        setup->painter_value = reinterpret_cast<LONG_PTR>(page);
        return TRUE;
    }
    case LDU_SELCHANGE:
        show_details(page);
        return TRUE;
    case LDU_OPEN:
        change_member(page);
        return TRUE;
    case LDU_CHAR:
        on_char(page, wparam);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDC_MEM_ADD: add_member(page); return TRUE;
        case IDC_MEM_CHANGE: change_member(page); return TRUE;
        case IDC_MEM_REMOVE: remove_member(page); return TRUE;
        case IDC_MEM_TOGGLE: toggle_member(page); return TRUE;
        case IDC_MEM_FIND: show_member_search(page, GetDlgItem(page, IDC_MEM_LIST)); return TRUE;
        case IDC_MEM_SPECIAL: special_options(page); return TRUE;
        default: return FALSE;
        }
    case WM_NOTIFY:
        // No apply function is needed: the edits already sit in list_sheet().members, and
        // commit_sheet collects them once the sheet has closed.
        return sheet_page_notify(page, lparam, kHelpContext, nullptr);
    case WM_DESTROY:
        // The members stay until the sheet has written them back.
        return FALSE;
    default:
        return FALSE;
    }
}
