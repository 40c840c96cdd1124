// The daemon's configuration dialog as the core opens it and an
// administrator works it. CONFIGURE of the real skorvel.dll runs on the
// test's thread, which owns a frame window that stands for the core's; a
// script on a second thread finds the dialog and drives it with window
// messages. Whatever the script does, the dialog is closed (Cancel) when it
// ends, so a failing script cannot leave the test hanging.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "sdk/tolvane_module.h"

namespace configdriver {

// What the stand-in core answers.
struct CoreAnswers {
    std::string baseDir;
    int major = 4, minor = 218;  // this system's core
    std::string queueDir;        // index 1; empty gives null, as this system's core answers
};

// The dialog's window, and the frame it must be owned by.
struct Session {
    HWND dialog = nullptr;
    HWND frame = nullptr;
};

// Loads skorvel.dll from the test program's folder, calls CONFIGURE with
// the parameter while script runs; CONFIGURE's result. script is not run
// when no dialog appears within the test's patience (dialog stays null).
int16_t RunConfigure(const CoreAnswers& core, const char* parameter, const std::function<void(Session&)>& script);

// Any control of any page, found by its id.
HWND Control(HWND dialog, int id);
// Clicks the page's tab, as the administrator chooses a page.
void ShowPage(HWND dialog, int index);
// The page index whose controls are showing.
int VisiblePage(HWND dialog);
void Type(HWND dialog, int id, const std::string& text);
std::string Text(HWND dialog, int id);
// A button clicked; Press waits for what the click does, PressLater does not
// (for buttons that open a window of their own, which the script then finds).
void Press(HWND dialog, int id);
void PressLater(HWND dialog, int id);
bool Checked(HWND dialog, int id);

// A window the owner opened (a message box, the folder picker), once it shows.
HWND WaitOwnedWindow(HWND owner);
// The text of a message box.
std::string MessageText(HWND box);

// Saves the dialog's client area as a PNG in the folder; the file's path.
std::string SavePicture(HWND dialog, const std::string& folder, const std::string& name);

}  // namespace configdriver
