/*
 * Builds a base directory with mailboxes and configuration, starts the program on it and drives
 * its windows from the test process. Windows are found by polling: each lookup filters on the
 * process id, so a second running core is not mistaken for the first. start must succeed before
 * command or close, because both post to the frame it stores.
 */
#include "desktop_core.h"

#include <cstdio>

namespace {

struct window_search {
    DWORD process_id;
    const char* class_name;
    std::string caption;
    HWND found;
};

// Called by EnumWindows and directly by search_tree, so the hit is reported in found; FALSE only
// ends the enumeration. The class is compared before the text because window_text sends a message
// that can wait up to 5 seconds.
BOOL CALLBACK find_window(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<window_search*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->process_id) return TRUE;
    char class_name[64] = "";
    GetClassNameA(window, class_name, sizeof class_name);
    if (lstrcmpiA(class_name, search->class_name) == 0 && window_text(window) == search->caption &&
        IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Depth first through all descendants: EnumWindows lists top-level windows only and would miss an
// MDI child.
HWND search_tree(HWND parent, window_search* search) {
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        find_window(child, reinterpret_cast<LPARAM>(search));
        if (search->found) return search->found;
        if (search_tree(child, search)) return search->found;
    }
    return nullptr;
}

}  // namespace

desktop_base::desktop_base(const std::string& extra_tolvane) {
    mail = core.base.file("MAIL");
    log = core.base.file("JOBS.LOG");
    CreateDirectoryA(mail.c_str(), nullptr);
    CreateDirectoryA((mail + "\\alice").c_str(), nullptr);
    CreateDirectoryA((mail + "\\bob").c_str(), nullptr);
    testsupport::write_file(mail + "\\ZEPHML.USR", "U;alice;Alice Example\r\nU;bob;Bob Example\r\n");
    testsupport::write_file(core.base.file("TOLVANE.INI"),
                            "[General]\r\nMYNAME: mail.test.example\r\nMAILQUEUE: " + core.queue() +
                                "\r\nNEWMAIL_PATH: " + mail + "\\~N\r\n\r\n[Tolvane]\r\nPOLL: 2\r\nLOGFILE: " + log +
                                "\r\n" + extra_tolvane + "\r\n[Domains]\r\ntest.example: test.example\r\n");
}

void desktop_base::queue_submission(const std::string& name, const std::string& user, const std::string& subject) const {
    // The envelope (sender after $$, recipient after T) ends at the first blank line; the message
    // with its own headers follows.
    testsupport::write_file(core.queue() + "\\" + name + ".101",
                            "$$ carol@far.example\r\nT " + user + "@test.example\r\n\r\nFrom: Carol <carol@far.example>\r\n"
                            "To: " + user + "@test.example\r\nSubject: " + subject + "\r\n\r\nHello " + user + "\r\n");
}

std::vector<std::string> desktop_base::mailbox(const std::string& user) const {
    return testsupport::file_names(mail + "\\" + user + "\\*.CNM");
}

bool desktop_base::wait_for_mail(const std::string& user, size_t count) const {
    // More files than count also pass, so a test for duplicates must compare the mailbox size
    // itself.
    return eventually([&] { return mailbox(user).size() >= count; }, 30000);
}

bool desktop_run::start(const desktop_base& base, const std::string& arguments) {
    if (!start_core(&process, base.core.exe(), "-D \"" + base.core.base.path() + "\" " + arguments)) return false;
    frame = window("Q32FRAME", "Tolvane/32", 30000);
    if (!frame) return false;
    // The start ends with the registry record and the console lock; the
    // loop is idle only after them.
    return eventually([&] { return WaitForInputIdle(process.info.hProcess, 0) == 0; }, 30000);
}

// Posted, since a sent command that opens a modal dialog would not return until that dialog
// closed.
void desktop_run::command(UINT id) const { PostMessageA(frame, WM_COMMAND, id, 0); }

HWND desktop_run::dialog(const std::string& caption, DWORD timeout_ms) const {
    return window("#32770", caption, timeout_ms);
}

HWND desktop_run::window(const char* class_name, const std::string& caption, DWORD timeout_ms) const {
    window_search search{process.info.dwProcessId, class_name, caption, nullptr};
    eventually(
        [&] {
            EnumWindows(find_window, reinterpret_cast<LPARAM>(&search));
            // frame is still null while start looks for it, so that search covers top-level
            // windows only.
            if (!search.found && frame) search_tree(frame, &search);
            return search.found != nullptr;
        },
        timeout_ms);
    return search.found;
}

long desktop_run::close(DWORD timeout_ms) {
    PostMessageA(frame, WM_CLOSE, 0, 0);
    return process.wait(testsupport::patience_ms(timeout_ms));
}

std::string window_text(HWND window) {
    // Stays empty when the window does not answer in time; longer text is cut to 511 characters.
    char text[512] = "";
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                        nullptr);
    return text;
}

void set_text(HWND dialog, int id, const std::string& text) {
    // Sent, so the text is in place before a click posted afterwards is handled.
    SendMessageA(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void click(HWND dialog, int id) { PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }
