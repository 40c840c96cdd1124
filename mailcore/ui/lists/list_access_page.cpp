// Page 2 of the list settings sheet: welcome, farewell and confirmation
// texts, who may subscribe and post, size limit, and the list's passwords.
#include <windows.h>
#include <commctrl.h>

#include "mailcore/ui/lists/list_password_dialog.h"
#include "mailcore/ui/lists/list_settings_sheet.h"
#include "mailcore/ui/lists/list_sheet_state.h"
#include "mailcore/ui/lists/lists_resources.h"

namespace {

constexpr int kHelpContext = 21;

// Fills the controls from the definition shared by the sheet. apply_page is its mirror, so a field
// added to one belongs in the other with the same control.
void show_page(HWND page) {
    const list_definition& d = list_sheet().definition;
    show_field(page, IDC_ACC_WELCOME, d.welcome, sizeof d.welcome);
    show_field(page, IDC_ACC_FAREWELL, d.farewell, sizeof d.farewell);
    show_field(page, IDC_ACC_CONFIRMATION, d.cs_template, sizeof d.cs_template);
    show_check(page, IDC_ACC_PUBLIC, d.is_public);
    show_check(page, IDC_ACC_CONFIRM_SUBS, d.confirm_subs);
    show_check(page, IDC_ACC_DIGEST_DEFAULT, d.digest_default);
    show_number(page, IDC_ACC_EXPIRATION, d.autoexpiration);
    // Restricted wins over moderated. If both are set, the page shows the subscribers button, and
    // applying it stores restricted as set and moderated as clear.
    int poster = d.restricted ? IDC_ACC_SUBSCRIBERS : d.moderated ? IDC_ACC_MODERATORS : IDC_ACC_ANYONE;
    // Clears every button whose id lies between the two and checks one, so the three ids must be
    // consecutive, with the subscribers button inside the range.
    CheckRadioButton(page, IDC_ACC_ANYONE, IDC_ACC_MODERATORS, poster);
    show_number(page, IDC_ACC_MAXIMUM_SIZE, d.maximum_size);
    show_check(page, IDC_ACC_MOD_REDIRECT, d.mod_redirect);
    show_check(page, IDC_ACC_PASSWORD_POSTING, d.password_posting);
    show_field(page, IDC_ACC_DEF_PASSWORD, d.def_password, sizeof d.def_password);
    show_check(page, IDC_ACC_AUTO_PASSWORD, d.auto_password);
}

// Copies the one setting that is stored before the page is applied; apply_page calls it too, so
// both ways store the same thing.
void store_early_fields(HWND page) { list_sheet().definition.digest_default = is_checked(page, IDC_ACC_DIGEST_DEFAULT); }

// Copies the controls into the shared definition. It is not called from here but handed to
// sheet_page_notify.
void apply_page(HWND page) {
    list_definition& d = list_sheet().definition;
    read_field(page, IDC_ACC_WELCOME, d.welcome, sizeof d.welcome);
    read_field(page, IDC_ACC_FAREWELL, d.farewell, sizeof d.farewell);
    read_field(page, IDC_ACC_CONFIRMATION, d.cs_template, sizeof d.cs_template);
    d.is_public = is_checked(page, IDC_ACC_PUBLIC);
    d.confirm_subs = is_checked(page, IDC_ACC_CONFIRM_SUBS);
    store_early_fields(page);
    d.autoexpiration = read_number(page, IDC_ACC_EXPIRATION);
    // The button for anyone has no field of its own: it is stored as restricted and moderated both
    // clear.
    d.restricted = is_checked(page, IDC_ACC_SUBSCRIBERS);
    d.moderated = is_checked(page, IDC_ACC_MODERATORS);
    d.maximum_size = read_number(page, IDC_ACC_MAXIMUM_SIZE);
    d.mod_redirect = is_checked(page, IDC_ACC_MOD_REDIRECT);
    d.password_posting = is_checked(page, IDC_ACC_PASSWORD_POSTING);
    read_field(page, IDC_ACC_DEF_PASSWORD, d.def_password, sizeof d.def_password);
    d.auto_password = is_checked(page, IDC_ACC_AUTO_PASSWORD);
}

// Opens the password dialog for one of the three password sets. It receives pointers into the
// shared definition, so what it writes there does not wait for apply_page.
void passwords(int button) {
    list_definition& d = list_sheet().definition;
    switch (button) {
    case IDC_ACC_SUBSCRIPTION_PASSWORDS:
        run_list_password_dialog("PWDSBC", d.sub_password, sizeof d.sub_password, &d.s_password_file);
        break;
    case IDC_ACC_SUBMISSION_PASSWORDS:
        run_list_password_dialog("PWDSUB", d.posting_password, sizeof d.posting_password, &d.p_password_file);
        break;
    // The window procedure passes on just three buttons, so this is the one for the moderators.
    default:
        run_list_password_dialog("PWDS", d.password, sizeof d.password, &d.password_is_file);
        break;
    }
}

}  // namespace

extern "C" INT_PTR CALLBACK mlconfig_proc_2(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        init_sheet_page(page);
        show_page(page);
        return TRUE;
    case PSM_QUERYSIBLINGS:
        // A sibling page can send this query with 255 to get the digest box's present state into
        // the definition before this page is applied.
        if (wparam == 255) store_early_fields(page);
        // A dialog procedure returns its answer through this slot, as TRUE only says the message
        // was handled. An answer of 0 lets the query go on to the next page.
        SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDC_ACC_EDIT_WELCOME: edit_named_file(page, IDC_ACC_WELCOME); return TRUE;
        case IDC_ACC_EDIT_FAREWELL: edit_named_file(page, IDC_ACC_FAREWELL); return TRUE;
        case IDC_ACC_EDIT_CONFIRMATION: edit_named_file(page, IDC_ACC_CONFIRMATION); return TRUE;
        case IDC_ACC_SUBSCRIPTION_PASSWORDS:
        case IDC_ACC_SUBMISSION_PASSWORDS:
        case IDC_ACC_MODERATOR_PASSWORDS: passwords(LOWORD(wparam)); return TRUE;
        default: return FALSE;
        }
    case WM_NOTIFY:
        // The page adds only its help context and its apply function; the notification itself is
        // handled by code common to the sheet.
        return sheet_page_notify(page, lparam, kHelpContext, apply_page);
    default:
        return FALSE;
    }
}
