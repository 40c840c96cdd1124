/*
 * Edits a text and a flag that says whether the text is a password or a file name.
 * run_list_password_dialog parks the caller's pointers in file-level variables, because the
 * callback has no parameter for them; the callback fills the controls from them at the start and
 * writes back only on OK. The pointers must therefore stay valid until the dialog ends, and only
 * one such dialog can run at a time.
 */
#include "mailcore/ui/lists/list_password_dialog.h"

#include <windows.h>

#include <cstring>

#include "mailcore/ui/framework/callback_dialog.h"
#include "mailcore/ui/framework/dialog_owner.h"
#include "mailcore/ui/lists/list_sheet_state.h"
#include "mailcore/ui/lists/lists_resources.h"

namespace {

constexpr int kHelpContext = 5;

// The pair being edited (GUI thread).
char* g_text = nullptr;
size_t g_size = 0;
uint8_t* g_is_file = nullptr;

// A single password is typed masked; a file name is shown and can be edited.
void show_mode(HWND dialog) {
    bool file = is_checked(dialog, IDC_PWD_FILE);
    ShowWindow(GetDlgItem(dialog, IDC_PWD_PASSWORD_LABEL), file ? SW_HIDE : SW_SHOW);
    ShowWindow(GetDlgItem(dialog, IDC_PWD_FILENAME_LABEL), file ? SW_SHOW : SW_HIDE);
    EnableWindow(GetDlgItem(dialog, IDC_PWD_EDIT), file);
    HWND field = GetDlgItem(dialog, IDC_PWD_TEXT);
    SendMessageA(field, EM_SETPASSWORDCHAR, file ? 0 : '*', 0);
    // Changing the password character does not redraw the text already in the field, so it is
    // invalidated to switch between stars and plain text.
    InvalidateRect(field, nullptr, TRUE);
    SetFocus(field);
}

int password_callback(HWND dialog, int event, int id) {
    switch (event) {
    case DE_INIT:
        show_check(dialog, IDC_PWD_SINGLE, !*g_is_file);
        show_check(dialog, IDC_PWD_FILE, *g_is_file);
        show_field(dialog, IDC_PWD_TEXT, g_text, g_size);
        show_mode(dialog);
        return 1;
    case DE_BUTTON:
        if (id == IDC_PWD_EDIT) edit_named_file(dialog, IDC_PWD_TEXT);
        // Runs after each button event, so a switch between the two choices shows at once and the
        // focus returns to the text field.
        show_mode(dialog);
        return 0;
    case DE_HELP:
        open_help_context(dialog, kHelpContext);
        return 0;
    case DE_OK:
        read_field(dialog, IDC_PWD_TEXT, g_text, g_size);
        *g_is_file = is_checked(dialog, IDC_PWD_FILE);
        return 0;
    default:
        return 0;
    }
}

}  // namespace

long run_list_password_dialog(const char* dialog_name, char* text, size_t size, uint8_t* is_file) {
    g_text = text;
    g_size = size;
    g_is_file = is_file;
    long result = static_cast<long>(run_callback_dialog(dialog_name, password_callback));
    g_text = nullptr;
    g_is_file = nullptr;
    return result;
}
