// Where the mail server's modal dialogs come from and whom they belong to:
// the frame window owns them, the program's own resources hold their
// templates, and each run gives the focus back to the window that had it.
#pragma once

#include <windows.h>

// The frame window (null before there is one, and in a windowless run).
HWND dialog_owner();
// The module whose resources hold the dialog templates.
HINSTANCE dialog_module();

// Saves the focus window on construction and gives it the focus back on
// destruction.
class focus_keeper {
public:
    focus_keeper() : window_(GetFocus()) {}
    ~focus_keeper() {
        if (window_ && IsWindow(window_)) SetFocus(window_);
    }
    focus_keeper(const focus_keeper&) = delete;
    focus_keeper& operator=(const focus_keeper&) = delete;

private:
    HWND window_;
};

// Opens the program's help file at a numbered context and notes that help
// was used (the frame then closes the help viewer at exit).
void open_help_context(HWND owner, int context);
bool help_was_used();
