/*
 * Runs two kinds of modal one-field dialog, each with its own procedure and its own static slot.
 * The runner fills the slot, the procedure reads it when the dialog opens and stores the text when
 * it closes, and the runner then clears it. The simple prompt writes straight into the caller's
 * buffer, while the text prompt works on a private copy that reaches the caller only after OK.
 */
#include "mailcore/ui/framework/prompts.h"

#include <algorithm>
#include <cstring>

#include "mailcore/engine/window/window_placement.h"
#include "mailcore/ui/framework/dialog_font.h"
#include "mailcore/ui/framework/dialog_owner.h"
#include "mailcore/ui/framework/edit_controls.h"
#include "mailcore/ui/framework/framework_res.h"

namespace {

// The running prompt's slots; these dialogs are not nested within themselves.
struct prompt_slot {
    char* buffer = nullptr;
    int help_context = 0;
} g_prompt;

struct text_prompt_slot {
    char text[256] = {};
    int limit = 0;
    int title_id = 0;
    bool password = false;
} g_text;

// The edit control in its place, masked.
void mask_field(HWND dialog) {
    HWND field = GetDlgItem(dialog, STOCK_FIELD);
    HWND masked = field ? recreate_edit_control(field, ES_PASSWORD) : nullptr;
    if (!masked) return;
    // Tab order follows window order, so the new control is put right behind the old one before
    // that is destroyed.
    SetWindowPos(masked, field, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    DestroyWindow(field);
    // From here on, looking up STOCK_FIELD in this dialog finds the masked control.
    SetWindowLongPtrA(masked, GWLP_ID, STOCK_FIELD);
}

}  // namespace

INT_PTR CALLBACK prompt_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        if (g_prompt.buffer) SetDlgItemTextA(dialog, STOCK_FIELD, g_prompt.buffer);
        SetFocus(GetDlgItem(dialog, STOCK_FIELD));
        center_window(dialog);
        // FALSE keeps the focus set above; TRUE would let Windows move it to the default control.
        return FALSE;
    case WM_COMMAND: {
        // Button clicks have code 0; the edit control's notifications carry other codes and must
        // not close the dialog.
        if (HIWORD(wparam) != 0) return FALSE;
        const int id = LOWORD(wparam);
        // Without a help context the help button acts like the others and ends the dialog with its
        // id.
        if (id == STOCK_HELP && g_prompt.help_context) {
            open_help_context(dialog, g_prompt.help_context);
            return TRUE;
        }
        if (id != IDCANCEL && g_prompt.buffer) GetDlgItemTextA(dialog, STOCK_FIELD, g_prompt.buffer, 80);
        EndDialog(dialog, id);
        return TRUE;
    }
    }
    return FALSE;
}

INT_PTR run_prompt_dialog(const char* dialog_name, char* buffer, int help_context) {
    if (dialog_name && dialog_name[0] == ':') ++dialog_name;
    focus_keeper focus;
    g_prompt = prompt_slot{buffer, help_context};
    INT_PTR result = DialogBoxParamA(dialog_module(), dialog_name, dialog_owner(), prompt_dialog_proc, 0);
    g_prompt = prompt_slot{};
    return result;
}

INT_PTR CALLBACK gtext_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: {
        // Must come first: the limit, text and focus below have to go to the control that stays.
        if (g_text.password) mask_field(dialog);
        apply_dialog_font(dialog);
        center_window(dialog);
        if (g_text.title_id) {
            char title[256];
            if (LoadStringA(dialog_module(), g_text.title_id, title, sizeof title) > 0) SetWindowTextA(dialog, title);
        }
        HWND field = GetDlgItem(dialog, STOCK_FIELD);
        SendMessageA(field, EM_LIMITTEXT, g_text.limit, 0);
        SetWindowTextA(field, g_text.text);
        SetFocus(field);
        return FALSE;
    }
    case WM_COMMAND: {
        if (HIWORD(wparam) != 0) return FALSE;
        const int id = LOWORD(wparam);
        // The limit leaves out the terminator, which GetDlgItemTextA counts.
        if (id == IDOK) GetDlgItemTextA(dialog, STOCK_FIELD, g_text.text, g_text.limit + 1);
        EndDialog(dialog, id);
        return TRUE;
    }
    }
    return FALSE;
}

int prompt_text_dialog(char* buffer, int title_id, int size, int flags, const char* dialog_name) {
    if (!buffer || size < 1) return 0;
    focus_keeper focus;
    g_text = text_prompt_slot{};
    // A size of 80 gives 79 and a size of 1000 gives 254, so the text and its terminator fit both
    // the caller's buffer and the slot.
    g_text.limit = std::min(size, 255) - 1;
    g_text.title_id = title_id;
    g_text.password = flags & PROMPT_PASSWORD;
    strncpy(g_text.text, buffer, g_text.limit);
    // strncpy adds no terminator when the text fills the limit.
    g_text.text[g_text.limit] = 0;
    INT_PTR result = DialogBoxParamA(dialog_module(), dialog_name, dialog_owner(), gtext_proc, 0);
    int done = 0;
    // Cancel and a dialog that could not be created both fail this test and leave the buffer
    // alone.
    if (result == IDOK) {
        strncpy(buffer, g_text.text, g_text.limit);
        buffer[g_text.limit] = 0;
        done = 1;
    }
    SecureZeroMemory(g_text.text, sizeof g_text.text);  // it may have been a password
    g_text = text_prompt_slot{};
    return done;
}

int prompt_text(char* buffer, int title_id, int size, int flags) {
    return prompt_text_dialog(buffer, title_id, size, flags, "GTXT");
}
