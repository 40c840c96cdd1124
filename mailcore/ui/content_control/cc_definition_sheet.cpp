/*
 * Runs a modal property sheet whose four pages share one definition, passed to each through its
 * page lParam and kept in the page window's user data. Each page procedure first hands its message
 * to page_message, then fills its controls on WM_INITDIALOG or handles its own buttons. On OK the
 * sheet sends PSN_APPLY to the pages that were created, and each store function writes its fields
 * straight into the caller's definition. A page the user never opened has no window, so its fields
 * stay as they were.
 */
#include "mailcore/ui/content_control/cc_definition_sheet.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mailcore/engine/window/window_placement.h"
#include "mailcore/ui/content_control/cc_definitions_dialog.h"
#include "mailcore/ui/content_control/cc_rule_editor.h"
#include "mailcore/ui/content_control/content_control_resources.h"
#include "mailcore/ui/framework/dialog_font.h"
#include "mailcore/ui/framework/dialog_owner.h"
#include "mailcore/ui/framework/directory_chooser.h"
#include "mailcore/ui/framework/file_name_chooser.h"
#include "mailcore/ui/framework/text_file_editor.h"

namespace {

constexpr int kPageHelp = 27;
// Passed to the text editor for the black and white lists; the pages' own Help uses kPageHelp.
constexpr int kListHelp = 26;

// Null until page_message has handled WM_INITDIALOG for the page.
cc_definition* definition_of(HWND page) {
    return reinterpret_cast<cc_definition*>(GetWindowLongPtrA(page, DWLP_USER));
}

// Common to every page: keeps the definition, answers Help and calls
// store on OK. Returns true when the message was one of these.
bool page_message(HWND page, UINT message, LPARAM lparam, void (*store)(HWND, cc_definition*)) {
    if (message == WM_INITDIALOG) {
        // A property page gets its PROPSHEETPAGE in lparam, not the definition itself; the
        // definition is that structure's own lParam.
        const auto* sheet_page = reinterpret_cast<const PROPSHEETPAGEA*>(lparam);
        SetWindowLongPtrA(page, DWLP_USER, sheet_page->lParam);
        apply_dialog_font(page);
        return true;
    }
    if (message != WM_NOTIFY) return false;
    const auto* notice = reinterpret_cast<const NMHDR*>(lparam);
    if (notice->code == PSN_HELP) {
        open_help_context(page, kPageHelp);
    } else if (notice->code == PSN_APPLY) {
        store(page, definition_of(page));
        // A dialog procedure hands a notification's result back through DWLP_MSGRESULT and returns
        // TRUE; PSNRET_NOERROR lets the sheet close.
        SetWindowLongPtrA(page, DWLP_MSGRESULT, PSNRET_NOERROR);
    } else {
        return false;
    }
    return true;
}

void set_number(HWND page, int id, long value) {
    char text[24];
    std::snprintf(text, sizeof text, "%ld", value);
    SetDlgItemTextA(page, id, text);
}

// Reads the leading number and ignores what follows: "50 points" gives 50, while an empty field or
// one without a leading number gives 0.
long number_of(HWND page, int id) {
    char text[24] = "";
    GetDlgItemTextA(page, id, text, sizeof text);
    return std::strtol(text, nullptr, 10);
}

void show_text(HWND page, int id, const char* text, int size) {
    // One less than the field's array, leaving room for the terminating null, so what the user
    // types is read back whole when the page is stored.
    SendDlgItemMessageA(page, id, EM_LIMITTEXT, static_cast<WPARAM>(size - 1), 0);
    SetDlgItemTextA(page, id, text);
}

// The file a field names, a bare name in the base directory; empty beeps.
bool field_path(HWND page, int id, char* path, size_t size) {
    char name[MAX_PATH] = "";
    GetDlgItemTextA(page, id, name, sizeof name);
    if (!name[0]) {
        MessageBeep(MB_OK);
        return false;
    }
    cc_file_path(path, size, name);
    return path[0] != '\0';
}

void choose_into(HWND page, int id, const char* start, int size) {
    char path[MAX_PATH];
    GetDlgItemTextA(page, id, path, size);
    // A start pattern replaces the name just read from the field, so the rule file chooser begins
    // with "*.DAT" while the list choosers begin with the current name. A cancelled choice leaves
    // the field alone.
    if (start) std::snprintf(path, sizeof path, "%s", start);
    if (choose_file_name(path, size, CHOOSE_EXISTING, 0)) SetDlgItemTextA(page, id, path);
}

// General.
void store_general(HWND page, cc_definition* d) {
    GetDlgItemTextA(page, IDC_CC_NAME, d->set_name, sizeof d->set_name);
    // The box says "disabled" while the flag says "enabled", so the two are opposites here and in
    // cc1_proc. Only this bit changes; the other flags belong to the actions page.
    if (IsDlgButtonChecked(page, IDC_CC_DISABLED) == BST_CHECKED) {
        d->flags &= ~CC_ENABLED;
    } else {
        d->flags |= CC_ENABLED;
    }
    // If neither the local nor the Internet button is checked, the definition applies to all mail;
    // cc1_proc chooses the radio button by the same rule in reverse.
    d->apply_to = IsDlgButtonChecked(page, IDC_CC_LOCAL_MAIL) == BST_CHECKED      ? CC_APPLY_LOCAL
                  : IsDlgButtonChecked(page, IDC_CC_INTERNET_MAIL) == BST_CHECKED ? CC_APPLY_NON_LOCAL
                                                                                  : CC_APPLY_ALL;
}

// Exceptions.
void store_exceptions(HWND page, cc_definition* d) {
    GetDlgItemTextA(page, IDC_CC_BLACKLIST, d->blacklist, sizeof d->blacklist);
    GetDlgItemTextA(page, IDC_CC_WHITELIST, d->whitelist, sizeof d->whitelist);
}

// Message tests.
void store_tests(HWND page, cc_definition* d) {
    // The name passes through a zeroed buffer as large as the field and is copied whole, so
    // nothing of a longer old name remains behind the new one.
    char rule_file[sizeof d->rule_file] = "";
    GetDlgItemTextA(page, IDC_CC_RULE_FILE, rule_file, sizeof rule_file);
    std::memcpy(d->rule_file, rule_file, sizeof rule_file);
    d->trigger = static_cast<int32_t>(number_of(page, IDC_CC_TRIGGER));
    d->max_size = static_cast<int32_t>(number_of(page, IDC_CC_MAX_SIZE));
}

// Actions.
void show_action_parameter_mode(HWND page) {
    // The combo's position is compared directly with the action value, so the list order must
    // match the action numbers. For a move the parameter is a directory: typing is blocked and the
    // directory button is the way to set it. Any other action takes typed text.
    bool directory = SendDlgItemMessageA(page, IDC_CC_ACTION, CB_GETCURSEL, 0, 0) == CC_ACTION_MOVE;
    SendDlgItemMessageA(page, IDC_CC_PARAMETER, EM_SETREADONLY, directory ? TRUE : FALSE, 0);
    EnableWindow(GetDlgItem(page, IDC_CC_SET_DIRECTORY), directory ? TRUE : FALSE);
}

// Ties a check box to its flag bit. Loading and storing both walk the table below, so a new box of
// this kind needs only a new row there.
struct flag_box {
    int control;
    uint32_t flag;
};
const flag_box ACTION_BOXES[] = {{IDC_CC_WEIGHT_HEADERS, CC_WEIGHT_HEADERS},
                                 {IDC_CC_NEGATIVE_HEADERS, CC_NEGATIVE_HEADERS},
                                 {IDC_CC_DIAGNOSTIC, CC_DIAGNOSTIC_HEADER}};

void store_actions(HWND page, cc_definition* d) {
    LRESULT action = SendDlgItemMessageA(page, IDC_CC_ACTION, CB_GETCURSEL, 0, 0);
    // With nothing selected the combo answers CB_ERR (-1), which is stored as action 0.
    d->action = action == CB_ERR ? 0 : static_cast<int32_t>(action);
    GetDlgItemTextA(page, IDC_CC_PARAMETER, d->parameter, sizeof d->parameter);
    for (const flag_box& box : ACTION_BOXES) {
        // Bits are set or cleared one by one, because the same word holds CC_ENABLED, which the
        // General page writes.
        if (IsDlgButtonChecked(page, box.control) == BST_CHECKED) {
            d->flags |= box.flag;
        } else {
            d->flags &= ~box.flag;
        }
    }
}

int CALLBACK cc_sheet_callback(HWND sheet, UINT message, LPARAM) {
    // The sheet has no dialog procedure of its own here, so it is centred when the
    // PSCB_INITIALIZED callback arrives.
    if (message == PSCB_INITIALIZED) center_window(sheet);
    return 0;
}

}  // namespace

extern "C" INT_PTR CALLBACK cc1_proc(HWND page, UINT message, WPARAM, LPARAM lparam) {
    if (page_message(page, message, lparam, store_general)) {
        // For Help and OK, page_message has already done everything; only WM_INITDIALOG goes on to
        // fill the controls.
        if (message != WM_INITDIALOG) return TRUE;
        const cc_definition* d = definition_of(page);
        show_text(page, IDC_CC_NAME, d->set_name, sizeof d->set_name);
        CheckDlgButton(page, IDC_CC_DISABLED, (d->flags & CC_ENABLED) ? BST_UNCHECKED : BST_CHECKED);
        int radio = d->apply_to == CC_APPLY_LOCAL       ? IDC_CC_LOCAL_MAIL
                    : d->apply_to == CC_APPLY_NON_LOCAL ? IDC_CC_INTERNET_MAIL
                                                        : IDC_CC_ALL_MAIL;
        CheckRadioButton(page, IDC_CC_ALL_MAIL, IDC_CC_INTERNET_MAIL, radio);
        return TRUE;
    }
    return FALSE;
}

extern "C" INT_PTR CALLBACK cc2_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
    if (page_message(page, message, lparam, store_exceptions)) {
        if (message != WM_INITDIALOG) return TRUE;
        const cc_definition* d = definition_of(page);
        show_text(page, IDC_CC_BLACKLIST, d->blacklist, sizeof d->blacklist);
        show_text(page, IDC_CC_WHITELIST, d->whitelist, sizeof d->whitelist);
        return TRUE;
    }
    if (message != WM_COMMAND || HIWORD(wparam) != BN_CLICKED) return FALSE;
    char path[MAX_PATH];
    switch (LOWORD(wparam)) {
    case IDC_CC_EDIT_BLACKLIST:
    case IDC_CC_EDIT_WHITELIST: {
        // The two Edit buttons share one path, differing only in the field that names the file.
        // The editor opens the file named in the field now, even if that name has not been stored
        // yet.
        int field = LOWORD(wparam) == IDC_CC_EDIT_BLACKLIST ? IDC_CC_BLACKLIST : IDC_CC_WHITELIST;
        if (field_path(page, field, path, sizeof path)) edit_text_file_dialog(path, "LEDIT", kListHelp);
        return TRUE;
    }
    case IDC_CC_SELECT_BLACKLIST: choose_into(page, IDC_CC_BLACKLIST, nullptr, 128); return TRUE;
    case IDC_CC_SELECT_WHITELIST: choose_into(page, IDC_CC_WHITELIST, nullptr, 128); return TRUE;
    }
    return FALSE;
}

extern "C" INT_PTR CALLBACK cc3_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
    if (page_message(page, message, lparam, store_tests)) {
        if (message != WM_INITDIALOG) return TRUE;
        const cc_definition* d = definition_of(page);
        show_text(page, IDC_CC_RULE_FILE, d->rule_file, sizeof d->rule_file);
        set_number(page, IDC_CC_TRIGGER, d->trigger);
        set_number(page, IDC_CC_MAX_SIZE, d->max_size);
        return TRUE;
    }
    if (message != WM_COMMAND || HIWORD(wparam) != BN_CLICKED) return FALSE;
    char path[MAX_PATH];
    switch (LOWORD(wparam)) {
    case IDC_CC_EDIT_RULES:
        if (field_path(page, IDC_CC_RULE_FILE, path, sizeof path)) edit_cc_rule_file(path);
        return TRUE;
    case IDC_CC_BROWSE_RULES: choose_into(page, IDC_CC_RULE_FILE, "*.DAT", 128); return TRUE;
    }
    return FALSE;
}

extern "C" INT_PTR CALLBACK cc4_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
    if (page_message(page, message, lparam, store_actions)) {
        if (message != WM_INITDIALOG) return TRUE;
        const cc_definition* d = definition_of(page);
        HWND combo = GetDlgItem(page, IDC_CC_ACTION);
        char text[256];
        // Loads strings with consecutive ids until one is missing, so a gap in the ids would cut
        // the list short. With the first string at position 0, the string at position n stands for
        // action n.
        for (int id = IDS_CC_ACTION_FIRST; LoadStringA(dialog_module(), id, text, sizeof text) > 0; ++id) {
            SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        }
        SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(d->action), 0);
        show_text(page, IDC_CC_PARAMETER, d->parameter, sizeof d->parameter);
        for (const flag_box& box : ACTION_BOXES) {
            CheckDlgButton(page, box.control, (d->flags & box.flag) ? BST_CHECKED : BST_UNCHECKED);
        }
        // Must follow CB_SETCURSEL, because it reads the selection, and selecting by message sends
        // no CBN_SELCHANGE that would do this by itself.
        show_action_parameter_mode(page);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    if (LOWORD(wparam) == IDC_CC_ACTION && HIWORD(wparam) == CBN_SELCHANGE) {
        // The parameter's meaning depends on the action, so the old one is dropped: a directory
        // left from a move should not become the text of another action.
        SetDlgItemTextA(page, IDC_CC_PARAMETER, "");
        show_action_parameter_mode(page);
        return TRUE;
    }
    if (LOWORD(wparam) == IDC_CC_SET_DIRECTORY && HIWORD(wparam) == BN_CLICKED) {
        choose_directory_into(page, IDC_CC_PARAMETER, IDS_CC_CHOOSE_DIRECTORY);
        return TRUE;
    }
    return FALSE;
}

// The pages write into this definition directly, so a caller that shares it with other code should
// pass a copy, as edit_selected does.
int edit_cc_definition(cc_definition* definition, HWND owner) {
    if (!definition) return 0;
    static char titles[4][64];
    const char* templates[4] = {"SPAM1", "SPAM2", "SPAM3", "SPAM4"};
    DLGPROC procs[4] = {cc1_proc, cc2_proc, cc3_proc, cc4_proc};
    PROPSHEETPAGEA pages[4] = {};
    for (int i = 0; i < 4; ++i) {
        // The four title strings need consecutive ids in page order, starting with the General
        // page.
        LoadStringA(dialog_module(), IDS_CC_PAGE_GENERAL + i, titles[i], sizeof titles[i]);
        pages[i].dwSize = sizeof pages[i];
        pages[i].dwFlags = PSP_HASHELP | PSP_USETITLE;
        pages[i].hInstance = dialog_module();
        pages[i].pszTemplate = templates[i];
        pages[i].pfnDlgProc = procs[i];
        pages[i].pszTitle = titles[i];
        pages[i].lParam = reinterpret_cast<LPARAM>(definition);
    }
    char caption[128] = "";
    LoadStringA(dialog_module(), IDS_CC_SHEET_CAPTION, caption, sizeof caption);
    PROPSHEETHEADERA header{};
    header.dwSize = sizeof header;
    // PSH_PROPSHEETPAGE says that ppsp is an array of page structures rather than handles. Without
    // an Apply button, fields are stored only when the sheet is closed with OK. PSH_USECALLBACK is
    // what makes pfnCallback count.
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_HASHELP | PSH_USECALLBACK;
    header.hwndParent = owner ? owner : dialog_owner();
    header.hInstance = dialog_module();
    header.pszCaption = caption;
    header.nPages = 4;
    header.ppsp = pages;
    header.pfnCallback = cc_sheet_callback;
    focus_keeper focus;
    // A modal sheet returns a positive value after OK, 0 when cancelled and -1 on failure; the
    // last two both become 0.
    return PropertySheetA(&header) > 0 ? 1 : 0;
}
