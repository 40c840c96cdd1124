/*
 * Runs a modal dialog on one user record and writes the record back only when OK passes the name
 * checks. show_user_dialog wraps the caller's record in a request on its own stack; user_proc
 * receives the address with WM_INITDIALOG, keeps it in DWLP_USER and finds it there for later
 * messages. OK gathers the controls into a local copy first, so a refused entry or Cancel leaves
 * the caller's record as it was.
 */
#include "mailcore/ui/users/user_details_dialog.h"

#include <cstdio>
#include <cstring>

#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/window/window_placement.h"
#include "mailcore/ui/framework/text_file_editor.h"
#include "mailcore/ui/users/users_resources.h"

namespace {

constexpr int USER_HELP_CONTEXT = 9;

// Lives on show_user_dialog's stack for the length of the modal call. The user record stays the
// caller's; copy_welcome carries the one answer that has no place in it.
struct details_request {
    builtin_user* user;
    bool new_user;
    bool copy_welcome;
};

// The user's FORWARD file in the editor. A new user has no mailbox yet, so
// there is nothing to edit until the user exists.
void edit_forwarding(const details_request& request) {
    char mailbox[MAX_PATH];
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    // The name comes from the record, not from the edit field, so a rename that is not confirmed
    // yet still opens the present mailbox. For a new user, or when no directory can be had,
    // attributes keeps its invalid value and the test below refuses both like a missing directory.
    if (!request.new_user && user_mailbox_directory(mailbox, sizeof mailbox, request.user->name)) {
        attributes = GetFileAttributesA(mailbox);
    }
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    char path[MAX_PATH];
    std::snprintf(path, sizeof path, "%s\\FORWARD", mailbox);
    edit_text_file_dialog(path, "EFWD", USER_HELP_CONTEXT);
}

INT_PTR CALLBACK user_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    // Null until WM_INITDIALOG has stored the request: Windows sends some messages, such as
    // WM_SETFONT, before that one, so nothing outside the command handlers may use it.
    auto* request = reinterpret_cast<details_request*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        request = reinterpret_cast<details_request*>(lparam);
        SetWindowLongPtrA(dialog, DWLP_USER, lparam);
        center_window(dialog);
        const builtin_user* user = request->user;
        // The limit counts characters without the terminating NUL: 47 typed characters need a
        // field of 48 bytes.
        SendDlgItemMessageA(dialog, IDC_USER_NAME, EM_LIMITTEXT, 47, 0);
        SendDlgItemMessageA(dialog, IDC_USER_FULL_NAME, EM_LIMITTEXT, 49, 0);
        SendDlgItemMessageA(dialog, IDC_USER_PASSWORD, EM_LIMITTEXT, 47, 0);
        SendDlgItemMessageA(dialog, IDC_USER_APOP, EM_LIMITTEXT, 79, 0);
        SetDlgItemTextA(dialog, IDC_USER_NAME, user->name);
        SetDlgItemTextA(dialog, IDC_USER_FULL_NAME, user->full_name);
        SetDlgItemTextA(dialog, IDC_USER_PASSWORD, user->password);
        SetDlgItemTextA(dialog, IDC_USER_APOP, user->apop_secret);
        CheckDlgButton(dialog, IDC_USER_ADMINISTRATOR, (user->flags & BUILTIN_ADMINISTRATOR) ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_USER_WELCOME, request->new_user ? BST_CHECKED : BST_UNCHECKED);
        EnableWindow(GetDlgItem(dialog, IDC_USER_WELCOME), request->new_user);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDOK: {
            // Starting from a copy of the record keeps whatever it holds that the dialog does not
            // show.
            builtin_user entered = *request->user;
            GetDlgItemTextA(dialog, IDC_USER_NAME, entered.name, sizeof entered.name);
            GetDlgItemTextA(dialog, IDC_USER_FULL_NAME, entered.full_name, sizeof entered.full_name);
            GetDlgItemTextA(dialog, IDC_USER_PASSWORD, entered.password, sizeof entered.password);
            GetDlgItemTextA(dialog, IDC_USER_APOP, entered.apop_secret, sizeof entered.apop_secret);
            if (!builtin_user_name_allowed(entered.name) || !builtin_full_name_allowed(entered.full_name)) {
                // The copy holds the password and the APOP secret in clear, so it is wiped on both
                // ways out. SecureZeroMemory is used because a plain memset before the end of a
                // scope may be optimised away. The dialog stays open with the entries for
                // correction.
                SecureZeroMemory(&entered, sizeof entered);
                MessageBeep(MB_ICONEXCLAMATION);
                return TRUE;
            }
            entered.flags = IsDlgButtonChecked(dialog, IDC_USER_ADMINISTRATOR) == BST_CHECKED ? static_cast<uint32_t>(BUILTIN_ADMINISTRATOR) : 0u;
            *request->user = entered;
            SecureZeroMemory(&entered, sizeof entered);
            request->copy_welcome = request->new_user && IsDlgButtonChecked(dialog, IDC_USER_WELCOME) == BST_CHECKED;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDC_USER_FORWARDING:
            edit_forwarding(*request);
            return TRUE;
        case IDC_USERS_HELP:
            MessageBeep(MB_ICONASTERISK);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

}  // namespace

bool show_user_dialog(HWND owner, builtin_user* user, bool new_user, bool* copy_welcome) {
    details_request request{user, new_user, false};
    // With ALT_FORWARD the core reads each user's FORWARD file, and the
    // dialog offers to edit it.
    const char* name = current_core_config().alt_forward ? "USERF" : "USER";
    // DialogBoxParamA gives 0 or -1 when the dialog cannot be created; comparing with IDOK makes
    // that count as a cancel, with copy_welcome still false.
    bool ok = DialogBoxParamA(GetModuleHandleA(nullptr), name, owner, user_proc, reinterpret_cast<LPARAM>(&request)) == IDOK;
    if (copy_welcome) *copy_welcome = request.copy_welcome;
    return ok;
}
