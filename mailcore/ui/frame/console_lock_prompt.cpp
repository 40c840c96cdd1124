/*
 * Runs the "PWD" dialog in two modes, one to set a lock password and one to check it, and holds
 * the lock as a flag plus a hash record for this run. Both commands put a prompt_request on their
 * own stack, pass it through run_prompt to password_proc, and read the typed text from it once the
 * modal dialog has ended. Whoever made the request wipes its text, whatever the outcome.
 */
#include "mailcore/ui/frame/console_lock_prompt.h"

#include <cstring>
#include <initializer_list>

#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/ui/frame/frame_resources.h"
#include "mailcore/engine/window/window_placement.h"

namespace {

bool g_locked = false;
console_password_hash g_lock;

enum prompt_mode { PROMPT_CHECK, PROMPT_SET };

struct prompt_request {
    prompt_mode mode;
    char text[CONSOLE_PASSWORD_MAX + 1];
    bool save;
};

INT_PTR CALLBACK password_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* request = reinterpret_cast<prompt_request*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        // The pointer arrives only with this message. Storing it in DWLP_USER is what lets the
        // later WM_COMMAND calls find the request again.
        request = reinterpret_cast<prompt_request*>(lparam);
        SetWindowLongPtrA(dialog, DWLP_USER, lparam);
        SendDlgItemMessageA(dialog, IDC_PWD_PASSWORD, EM_LIMITTEXT, CONSOLE_PASSWORD_MAX, 0);
        SendDlgItemMessageA(dialog, IDC_PWD_AGAIN, EM_LIMITTEXT, CONSOLE_PASSWORD_MAX, 0);
        if (request->mode == PROMPT_CHECK) {
            for (int id : {IDC_PWD_AGAIN_LABEL, IDC_PWD_AGAIN, IDC_PWD_SAVE}) ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
            SetWindowTextA(dialog, "Console locked - enter the password");
        } else {
            SetWindowTextA(dialog, "Lock console");
        }
        center_window(dialog);
        SetFocus(GetDlgItem(dialog, IDC_PWD_PASSWORD));
        // FALSE tells the dialog manager that the focus has been placed by hand; TRUE would have
        // it move the focus to its own default control.
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            GetDlgItemTextA(dialog, IDC_PWD_PASSWORD, request->text, sizeof request->text);
            if (request->mode == PROMPT_SET) {
                char again[CONSOLE_PASSWORD_MAX + 1];
                GetDlgItemTextA(dialog, IDC_PWD_AGAIN, again, sizeof again);
                // The comparison is exact, case included. A mismatch wipes both copies and leaves
                // the dialog open for another try.
                bool same = std::strcmp(again, request->text) == 0;
                SecureZeroMemory(again, sizeof again);
                if (!same) {
                    SecureZeroMemory(request->text, sizeof request->text);
                    MessageBeep(MB_ICONEXCLAMATION);
                    return TRUE;  // the dialog stays
                }
                request->save = IsDlgButtonChecked(dialog, IDC_PWD_SAVE) == BST_CHECKED;
            }
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

INT_PTR run_prompt(HWND owner, prompt_request* request) {
    return DialogBoxParamA(GetModuleHandleA(nullptr), "PWD", owner, password_proc,
                           reinterpret_cast<LPARAM>(request));
}

}  // namespace

bool console_locked() { return g_locked; }

void lock_console(const console_password_hash& record) {
    g_lock = record;
    g_locked = true;
}

bool ask_to_unlock_console(HWND owner) {
    prompt_request request{PROMPT_CHECK, {}, false};
    // The && keeps a cancelled prompt from being checked at all. The wipe below runs on success
    // and failure alike, before either return.
    bool unlocked = run_prompt(owner, &request) == IDOK && check_console_password(request.text, &g_lock);
    SecureZeroMemory(request.text, sizeof request.text);
    if (!unlocked) {
        MessageBeep(MB_ICONEXCLAMATION);
        return false;
    }
    g_locked = false;
    return true;
}

void lock_console_command(HWND frame, UINT) {
    prompt_request request{PROMPT_SET, {}, false};
    if (run_prompt(frame, &request) != IDOK) {
        MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    console_password_hash record;
    bool hashed = hash_console_password(request.text, &record) != 0;
    // Saving needs the clear text, so it has to happen before the wipe, and it is tried only when
    // hashing worked. With a failed hash and the box ticked, save_failed is true as well, but the
    // !hashed branch returns first and reports only the hash.
    bool saved = hashed && request.save && save_startup_console_password(request.text);
    bool save_failed = request.save && !saved;
    SecureZeroMemory(request.text, sizeof request.text);
    if (!hashed) {
        MessageBeep(MB_ICONEXCLAMATION);
        write_system_message(30, MSG_SIGNIFICANT, "Console lock: the password could not be hashed; the console stays unlocked.");
        return;
    }
    if (save_failed) {
        // The lock still holds for this run; only the start-up copy is missing.
        MessageBeep(MB_ICONEXCLAMATION);
        write_system_message(30, MSG_SIGNIFICANT, "Console lock: Q32PASS.DAT could not be written; the lock holds for this run only.");
    }
    lock_console(record);
}
