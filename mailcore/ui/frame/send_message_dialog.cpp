/*
 * Runs the modal "MESSAGE" dialog and turns what was typed into a queue submission. On OK,
 * message_proc copies the fields into strings and hands pointers to them to submit_dialog_message.
 * That function picks an unused name, writes envelope lines and the message under a temporary
 * name, and renames the file once it is complete. It touches no window and reports through its
 * return value and path_out.
 */
#include "mailcore/ui/frame/send_message_dialog.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/dates/date_texts.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/queue/queue_settings.h"
#include "mailcore/engine/window/window_placement.h"
#include "mailcore/store/headers/addresses.h"
#include "mailcore/ui/frame/frame_resources.h"

namespace {

// Also the fallback sender in submit_dialog_message. Without a configured host name the address
// ends right after the "@".
std::string administrator_address() {
    const char* host = current_core_config().myname;
    return std::string("\"E-Mail Administrator\" <postmaster@") + (host ? host : "") + ">";
}

// The limit counts characters without the terminator, hence the extra byte; the limits passed
// match the EM_LIMITTEXT values set at WM_INITDIALOG. An empty field gives an empty string.
std::string item_text(HWND dialog, int id, int limit) {
    std::string text(static_cast<size_t>(limit) + 1, '\0');
    int length = GetDlgItemTextA(dialog, id, text.data(), limit + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

// The body as typed, its CR LF line ends as LF.
std::string body_text(HWND dialog) {
    HWND edit = GetDlgItem(dialog, IDC_MSG_BODY);
    int length = GetWindowTextLengthA(edit);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    // The measured length may be larger than the text really is, so the count actually copied
    // decides the final size.
    length = GetWindowTextA(edit, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\r') out += c;
    }
    return out;
}

INT_PTR CALLBACK message_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        center_window(dialog);
        SendDlgItemMessageA(dialog, IDC_MSG_FROM, EM_LIMITTEXT, 255, 0);
        SendDlgItemMessageA(dialog, IDC_MSG_TO, EM_LIMITTEXT, 255, 0);
        SendDlgItemMessageA(dialog, IDC_MSG_SUBJECT, EM_LIMITTEXT, 127, 0);
        SetDlgItemTextA(dialog, IDC_MSG_FROM, administrator_address().c_str());
        SetFocus(GetDlgItem(dialog, IDC_MSG_TO));
        // FALSE tells the dialog manager to keep the focus set here; TRUE would move it to the
        // first tab stop.
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDC_MSG_CUT:
        case IDC_MSG_COPY:
        case IDC_MSG_PASTE: {
            HWND body = GetDlgItem(dialog, IDC_MSG_BODY);
            UINT action = LOWORD(wparam) == IDC_MSG_CUT ? WM_CUT : LOWORD(wparam) == IDC_MSG_COPY ? WM_COPY : WM_PASTE;
            SendMessageA(body, action, 0, 0);
            // Clicking the button took the focus from the body, so it goes back for typing to
            // continue.
            SetFocus(body);
            return TRUE;
        }
        case IDC_HELP_BUTTON:
            MessageBeep(MB_ICONASTERISK);
            return TRUE;
        case IDOK: {
            std::string from = item_text(dialog, IDC_MSG_FROM, 255);
            std::string to = item_text(dialog, IDC_MSG_TO, 255);
            std::string subject = item_text(dialog, IDC_MSG_SUBJECT, 127);
            std::string body = body_text(dialog);
            // Holds bare pointers into the four strings above, which must stay alive and unchanged
            // until the submission returns.
            dialog_message typed{from.c_str(), to.c_str(), subject.c_str(), body.c_str(),
                                 IsDlgButtonChecked(dialog, IDC_MSG_URGENT) == BST_CHECKED,
                                 IsDlgButtonChecked(dialog, IDC_MSG_CONFIRM_DELIVERY) == BST_CHECKED,
                                 IsDlgButtonChecked(dialog, IDC_MSG_CONFIRM_READING) == BST_CHECKED};
            char path[MAX_PATH];
            if (!submit_dialog_message(typed, current_queue_settings().directory, path)) MessageBeep(MB_ICONEXCLAMATION);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

}  // namespace

// Builds the whole text with LF line ends first and converts it in one pass before the single
// write. The caller's path_out needs MAX_PATH bytes.
int submit_dialog_message(const dialog_message& message, const char* queue_directory, char* path_out) {
    // Cleared first, so that a return of 0 leaves an empty path.
    path_out[0] = '\0';
    if (!message.to || !message.to[0]) return 0;
    std::string from = message.from && message.from[0] ? message.from : administrator_address();
    char path[MAX_PATH];
    bool found = false;
    for (int attempt = 0; attempt < 10 && !found; ++attempt) {
        char name[16];
        make_random_hex_name(name, sizeof name);
        char file_name[32];
        std::snprintf(file_name, sizeof file_name, "%s.101", name);
        // A name counts only when the joined path fits and path_kind reports 0 for it; otherwise
        // another random name is tried.
        if (join_path(path, sizeof path, queue_directory, file_name) && path_kind(path) == 0) found = true;
    }
    if (!found) return 0;
    // Written under a name the poll does not take, then renamed: the poll
    // never sees half a file, and a name taken meanwhile is never overwritten.
    char temp[MAX_PATH];
    // Drops the four characters of ".101" and keeps the random part: "C:\Q\1A2B.101" gives
    // "C:\Q\1A2B.W01". The temporary file thus lies in the same directory, and the rename moves no
    // data.
    std::snprintf(temp, sizeof temp, "%.*s.W01", static_cast<int>(std::strlen(path) - 4), path);
    // CREATE_NEW refuses an existing temporary file, and share mode 0 keeps other openers out
    // while it is written.
    HANDLE handle = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    std::string text = "$$\n";
    int position = 0;
    char element[512];
    while (message.to[position]) {
        int next = next_address_in_list(element, message.to, position);
        // Without progress in the list the loop would not end, so a position that stands still
        // stops it.
        if (next <= position) break;
        position = next;
        char address[256];
        // List elements that yield no address get no envelope line, though the To header below
        // still shows the list as typed.
        if (element[0] && extract_address(address, element, sizeof address) && address[0]) {
            text += "T ";
            text += address;
            text += "\n";
        }
    }
    char date[128];
    make_date_header(date, sizeof date);
    text += "\nFrom: " + from + "\nTo: " + message.to + "\nSubject: " + (message.subject ? message.subject : "") +
            "\n" + date + "\n";
    if (message.urgent) text += "Priority: urgent\n";
    // Both confirmations go to the sender used in the From header, which may be the
    // administrator's default.
    if (message.confirm_delivery) text += "Return-receipt-to: " + from + "\n";
    if (message.confirm_reading) text += "X-Confirm-Reading-To: " + from + "\n";
    text += "MIME-Version: 1.0\nContent-type: text/plain; charset=US-ASCII\nX-Mailer: Tolvane/32 v1.0\n\n";
    text += message.body ? message.body : "";
    // Ends the last body line, so that the file does not stop in the middle of a line.
    if (!text.empty() && text.back() != '\n') text += "\n";
    // The queue reads text files: LF becomes CR LF as a text-mode write would.
    std::string crlf;
    // One spare byte per 16 is only an estimate for the added CRs; shorter lines just make the
    // string grow.
    crlf.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    DWORD written = 0;
    // A short write, as on a full disk, counts as a failure too.
    bool ok = WriteFile(handle, crlf.data(), static_cast<DWORD>(crlf.size()), &written, nullptr) &&
              written == crlf.size();
    // Must come before the rename or the delete: the handle was opened without sharing, and both
    // would fail while it is open.
    CloseHandle(handle);
    if (!ok || !MoveFileA(temp, path)) {
        DeleteFileA(temp);
        return 0;
    }
    std::snprintf(path_out, MAX_PATH, "%s", path);
    return 1;
}

// Returns only after the dialog has ended; the frame is disabled meanwhile.
void send_message_command(HWND frame, UINT) { DialogBoxParamA(GetModuleHandleA(nullptr), "MESSAGE", frame, message_proc, 0); }
