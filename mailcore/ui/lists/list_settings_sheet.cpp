#include "mailcore/ui/lists/list_settings_sheet.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "mailcore/store/lists/list_definition_file.h"
#include "mailcore/store/lists/list_locks.h"
#include "mailcore/store/lists/list_table.h"
#include "mailcore/store/lists/membership_changes.h"
#include "mailcore/ui/framework/dialog_owner.h"
#include "mailcore/ui/lists/list_sheet_state.h"
#include "mailcore/ui/lists/lists_resources.h"

namespace {

constexpr int kLockWait = 3;

// The member edits of the membership page, in list order.
std::vector<membership_change> member_edits() {
    std::vector<membership_change> edits;
    list_header& members = list_sheet().members;
    for (list_node* node = members.first; node; node = node->next) {
        auto* row = static_cast<member_row*>(node->data);
        auto operation = static_cast<membership_operation>(row->member.reserved);
        if (operation == MEMBER_UNCHANGED) continue;
        edits.push_back({operation, row->original, &row->member});
    }
    return edits;
}

// Writes the sheet's settings and member edits back under the list's lock.
// While the mail road holds the list the administrator may wait or give the
// edits up; nothing is written half.
bool commit_sheet(HWND owner) {
    list_sheet_state& sheet = list_sheet();
    while (!lock_list(sheet.list_name, kLockWait)) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "The list \"%s\" is in use by the mail server. Retry to save your changes, or Cancel to "
                      "give them up.",
                      sheet.list_name);
        if (MessageBoxA(owner, text, "Mailing list settings", MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY)
            return false;
    }
    bool stored = store_list_definition(&sheet.definition, &sheet.moderators) != 0;
    bool saved = true;
    if (stored && sheet.members_loaded) saved = apply_membership_changes(&sheet.definition, member_edits()) != 0;
    unlock_list(sheet.list_name);
    if (!saved)
        MessageBoxA(owner, "The membership file could not be written; the member changes are not saved.",
                    "Mailing list settings", MB_OK | MB_ICONEXCLAMATION);
    return stored && saved;
}

void release_sheet() {
    list_sheet_state& sheet = list_sheet();
    for (list_node* node = sheet.members.first; node; node = node->next)
        SecureZeroMemory(node->data, sizeof(member_row));
    dlist_clear(&sheet.members);
    dlist_clear(&sheet.moderators);
    SecureZeroMemory(&sheet.definition, sizeof sheet.definition);
}

}  // namespace

int edit_list_settings(const char* list_name) {
    list_sheet_state& sheet = list_sheet();
    std::snprintf(sheet.list_name, sizeof sheet.list_name, "%s", list_name ? list_name : "");
    // The settings are copied under the lock, so that the copy is not taken
    // half way through a change of the road.
    if (!lock_list(sheet.list_name, kLockWait)) return 0;
    int found = find_list(&sheet.definition, sheet.list_name, 0, nullptr, nullptr, &sheet.moderators) == 0;
    unlock_list(sheet.list_name);
    if (!found) return 0;
    dlist_init(&sheet.members, sizeof(member_row), LIST_COPY_BLOCK, 0);
    sheet.members_loaded = false;
    sheet.accepted = false;
    sheet.center_pending = true;

    static const char* const kTemplates[] = {"MLC1", "MLC2", "MLC3", "MLC4", "MLC5"};
    static const DLGPROC kProcedures[] = {mlconfig_proc_1, mlconfig_proc_2, mlconfig_proc_3, mlconfig_proc_4,
                                          mlconfig_proc_5};
    char titles[5][48];
    PROPSHEETPAGEA pages[5]{};
    for (int i = 0; i < 5; ++i) {
        LoadStringA(GetModuleHandleA(nullptr), IDS_PAGE_GENERAL + i, titles[i], sizeof titles[i]);
        pages[i].dwSize = sizeof pages[i];
        pages[i].dwFlags = PSP_USETITLE | PSP_HASHELP;
        pages[i].hInstance = dialog_module();
        pages[i].pszTemplate = kTemplates[i];
        pages[i].pfnDlgProc = kProcedures[i];
        pages[i].pszTitle = titles[i];
    }
    char caption[64];
    LoadStringA(GetModuleHandleA(nullptr), IDS_SHEET_CAPTION, caption, sizeof caption);
    // The sheet belongs to the window it was opened from, so that window
    // cannot change the list while the sheet is open.
    HWND owner = GetActiveWindow();
    if (!owner) owner = dialog_owner();
    PROPSHEETHEADERA header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_HASHELP;
    header.hwndParent = owner;
    header.hInstance = dialog_module();
    header.pszCaption = caption;
    header.nPages = 5;
    header.ppsp = pages;
    INT_PTR result = PropertySheetA(&header);
    int ran = result >= 0;
    if (ran && sheet.accepted) commit_sheet(owner);
    release_sheet();
    return ran;
}

int run_list_settings(const char* list_name) {
    focus_keeper focus;
    return edit_list_settings(list_name);
}
