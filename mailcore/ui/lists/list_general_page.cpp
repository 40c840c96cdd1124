// Page 1 of the list settings sheet: title, membership and archive files,
// the REVIEW and "list" switches, and the moderators.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>

#include "mailcore/ui/controls/listselect.h"
#include "mailcore/ui/framework/callback_dialog.h"
#include "mailcore/ui/framework/dialog_owner.h"
#include "mailcore/ui/lists/list_settings_sheet.h"
#include "mailcore/ui/lists/list_sheet_state.h"
#include "mailcore/ui/lists/lists_resources.h"

namespace {

constexpr int kHelpContext = 20;
constexpr int kModeratorHelpContext = 5;
constexpr size_t kModeratorSize = sizeof list_definition::moderator;
constexpr alloc_id ALLOC_SHEET_MODERATOR = 7001;

// The sheet's working list of moderators. Adding, changing, removing and moving act on it at once;
// apply_page only derives the definition's single moderator field from it.
list_header& moderators() { return list_sheet().moderators; }

// The first marked node in list order, or null when none is marked, which the callers treat as
// nothing to do.
list_node* first_selected() {
    for (list_node* node = moderators().first; node; node = node->next)
        if (node->flags & LDN_SELECTED) return node;
    return nullptr;
}

// The moderator dialog edits this text (GUI thread).
char g_moderator[256];

int moderator_callback(HWND dialog, int event, int) {
    switch (event) {
    case DE_INIT:
        show_field(dialog, IDC_MODERATOR_ADDRESS, g_moderator, sizeof g_moderator);
        return 0;
    case DE_HELP:
        open_help_context(dialog, kModeratorHelpContext);
        return 0;
    case DE_OK: {
        char text[sizeof g_moderator];
        read_field(dialog, IDC_MODERATOR_ADDRESS, text, sizeof text);
        // The length is tested first, so accept_address sees only text that fits a moderator entry
        // with its terminator. Empty text is let through here; edit_moderator then reports it as
        // no address.
        if (text[0] && (std::strlen(text) >= kModeratorSize || !accept_address(dialog, text))) {
            if (std::strlen(text) >= kModeratorSize) MessageBeep(MB_ICONEXCLAMATION);
            return DLG_OVERRIDE;
        }
        std::memcpy(g_moderator, text, sizeof text);
        return 0;
    }
    default:
        return 0;
    }
}

// Runs the moderator dialog on the text: true with a non-empty address.
bool edit_moderator(const char* start, char* out) {
    // The text passes through g_moderator because the callback receives no pointer of its own. It
    // is copied in before the dialog runs, so the start text is left alone if the dialog is
    // cancelled.
    std::snprintf(g_moderator, sizeof g_moderator, "%s", start);
    if (run_callback_dialog("MLISTE", moderator_callback) != IDOK || !g_moderator[0]) return false;
    // The caller's buffer must hold kModeratorSize bytes. All of them are cleared first, because
    // change_moderator copies the full block into the node and would otherwise carry stray bytes
    // along.
    std::memset(out, 0, kModeratorSize);
    std::snprintf(out, kModeratorSize, "%s", g_moderator);
    return true;
}

void refresh(HWND page, list_node* select) {
    HWND list = GetDlgItem(page, IDC_GEN_MODERATORS);
    // The control has to take in the changed list before a node in it can be selected. With a null
    // node no new selection is made.
    SendMessageA(list, LDU_REFRESH, 0, 0);
    if (select) SendMessageA(list, LDU_SELECT, LDU_SELECT_ONLY, reinterpret_cast<LPARAM>(select));
}

void add_moderator(HWND page) {
    char address[kModeratorSize];
    if (!edit_moderator("", address)) return;
    refresh(page, dlist_append(&moderators(), address, ALLOC_SHEET_MODERATOR));
}

void change_moderator(HWND page) {
    list_node* node = first_selected();
    if (!node) return;
    char address[kModeratorSize];
    if (!edit_moderator(static_cast<const char*>(node->data), address)) return;
    // Overwritten in place, so the entry keeps its position and the node pointer stays good for
    // the refresh.
    std::memcpy(node->data, address, kModeratorSize);
    refresh(page, node);
}

void remove_moderator(HWND page) {
    list_node* node = first_selected();
    if (!node) return;
    dlist_remove(&moderators(), node);
    // The removed node must not be used again, so no selection is passed on.
    refresh(page, nullptr);
}

// Exchanges the texts, so the nodes (and the list's marks) stay put; the
// selection follows the moved address.
void move_moderator(HWND page, bool up) {
    // With A, B, C and B selected, moving up swaps the texts of the first two nodes to give B, A,
    // C and selects the first node. At either end, or without a selection, there is no neighbour
    // and nothing happens.
    list_node* node = first_selected();
    list_node* other = node ? (up ? node->prev : node->next) : nullptr;
    if (!other) return;
    char held[kModeratorSize];
    std::memcpy(held, node->data, kModeratorSize);
    std::memcpy(node->data, other->data, kModeratorSize);
    std::memcpy(other->data, held, kModeratorSize);
    refresh(page, other);
}

void show_page(HWND page) {
    // The moderators are absent here, because their control draws from the working list handed
    // over at LDU_SETUP.
    const list_definition& d = list_sheet().definition;
    show_field(page, IDC_GEN_TITLE, d.title, sizeof d.title);
    show_check(page, IDC_GEN_TITLE_IS_ADDRESS, d.title_is_address);
    show_field(page, IDC_GEN_FILE, d.file, sizeof d.file);
    show_field(page, IDC_GEN_ARCHIVE, d.archive, sizeof d.archive);
    show_check(page, IDC_GEN_ENUMERATE, d.enumerate);
    show_check(page, IDC_GEN_CONCEALED, d.concealed);
}

// What the membership page needs before it reads the members.
void store_early_fields(HWND page) {
    list_definition& d = list_sheet().definition;
    read_field(page, IDC_GEN_TITLE, d.title, sizeof d.title);
    d.title_is_address = is_checked(page, IDC_GEN_TITLE_IS_ADDRESS);
    read_field(page, IDC_GEN_FILE, d.file, sizeof d.file);
}

// Stores the page into the sheet's definition. The early fields are written again here, since they
// may have been edited after the last sibling query.
void apply_page(HWND page) {
    list_definition& d = list_sheet().definition;
    store_early_fields(page);
    read_field(page, IDC_GEN_ARCHIVE, d.archive, sizeof d.archive);
    d.enumerate = is_checked(page, IDC_GEN_ENUMERATE);
    d.concealed = is_checked(page, IDC_GEN_CONCEALED);
    // Only the first moderator goes into the definition, so the order set with up and down decides
    // which one that is. Clearing first leaves the field empty when the list is.
    std::memset(d.moderator, 0, sizeof d.moderator);
    if (moderators().first)
        std::snprintf(d.moderator, sizeof d.moderator, "%s", static_cast<const char*>(moderators().first->data));
}

}  // namespace

extern "C" INT_PTR CALLBACK mlconfig_proc_1(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        init_sheet_page(page);
        show_page(page);
        create_listselect_control(page, IDC_SHEET_PLACE, IDC_GEN_MODERATORS, 0);
        return TRUE;
    case LDU_SETUP: {
        auto* setup = reinterpret_cast<listselect_setup*>(lparam);
        if (!setup) return TRUE;
        // The control is given the address of the working list itself, not a copy, so changes show
        // after a refresh.
        setup->list = &moderators();
        setup->painter = nullptr;  // the node's text
        setup->style = LDS_BORDER | LDS_SELECT_ON_PRESS | LDS_FIXED_FONT | LDS_SUNKEN;
        setup->font = reinterpret_cast<HFONT>(SendMessageA(page, WM_GETFONT, 0, 0));
        return TRUE;
    }
    case LDU_OPEN:
        change_moderator(page);
        return TRUE;
    // Another page asks for the current title and file with the value 255. The result 0 matters: a
    // property sheet stops passing the query on at the first page that answers with anything else.
    case PSM_QUERYSIBLINGS:
        if (wparam == 255) store_early_fields(page);
        SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDC_GEN_ADD: add_moderator(page); return TRUE;
        case IDC_GEN_CHANGE: change_moderator(page); return TRUE;
        case IDC_GEN_REMOVE: remove_moderator(page); return TRUE;
        case IDC_GEN_UP: move_moderator(page, true); return TRUE;
        case IDC_GEN_DOWN: move_moderator(page, false); return TRUE;
        default: return FALSE;
        }
    case WM_NOTIFY:
        return sheet_page_notify(page, lparam, kHelpContext, apply_page);
    default:
        return FALSE;
    }
}
