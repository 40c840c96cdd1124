// The real tolvane.exe started on the desktop (no -W) from a program
// directory of its own, on a base directory with two local users, and driven
// the way an administrator drives it: menu commands and window messages to
// its frame, typing into and clicking the dialogs it opens.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tests/engine/core_program/core_program.h"

struct desktop_base {
    core_install core;
    std::string mail;  // the mailbox root; users alice and bob
    std::string log;   // the job log

    // extra_tolvane: more lines for [Tolvane] (CR LF each).
    explicit desktop_base(const std::string& extra_tolvane = "");
    // A submission file in the queue for the user.
    void queue_submission(const std::string& name, const std::string& user, const std::string& subject) const;
    std::vector<std::string> mailbox(const std::string& user) const;
    // Waits until the user's mailbox holds count new-mail files.
    bool wait_for_mail(const std::string& user, size_t count) const;
};

struct desktop_run {
    core_process process;
    HWND frame = nullptr;

    // Starts "tolvane.exe -D base" plus arguments and waits for the frame
    // with its start finished (the message loop idle).
    bool start(const desktop_base& base, const std::string& arguments = "");
    // Sends a menu command as the menu would.
    void command(UINT id) const;
    // A dialog (#32770) of this core with that caption, waiting up to
    // timeout_ms for it to appear; null when none did.
    HWND dialog(const std::string& caption, DWORD timeout_ms = 10000) const;
    // A top-level or MDI window of this core with that class and caption.
    HWND window(const char* class_name, const std::string& caption, DWORD timeout_ms = 10000) const;
    // Closes the frame as its close box does and waits for the exit code.
    long close(DWORD timeout_ms = 60000);
};

std::string window_text(HWND window);
void set_text(HWND dialog, int id, const std::string& text);
// Clicks a dialog button as the mouse would (BM_CLICK).
void click(HWND dialog, int id);
// Polls until the condition holds (true) or the time is out (false).
template <typename F>
bool eventually(F condition, DWORD timeout_ms = 10000) {
    timeout_ms = testsupport::patience_ms(timeout_ms);
    for (DWORD start = GetTickCount();;) {
        if (condition()) return true;
        if (GetTickCount() - start > timeout_ms) return false;
        Sleep(50);
    }
}
