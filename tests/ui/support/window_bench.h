// The bench for the core's own windows: it opens a control or dialog of the
// real program's code (the program's window classes and its resources, the
// test program compiles mailcore/app/tolvane.rc), drives it as a user does
// (window messages, clicks at a control's place, keys with Shift, Ctrl and
// Alt held, modal dialogs driven from inside their loop) and reads back data,
// not pixels. Screenshot saves a picture of a window into the build tree
// (tests/ui/screenshots/<name>.png) for people to look at; it works on Wine's
// display-less driver and under a virtual X server alike.
//
// ListHost is a parent window for LDUwin lists: it answers LDU_SETUP with
// the list and style the test gives, records every notification, and answers
// the questions a list asks (expand, collapse, drag cursor) as told.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "mailcore/engine/lists/dlist.h"
#include "mailcore/ui/controls/listselect.h"

namespace uibench {

// Registers the core's window classes (list, frame, header) once.
void RegisterClasses();

// Dispatches every waiting message of this thread (keys are not turned
// into characters: Type sends those).
void Pump();

// Modifier keys held for the next input (Shift, Ctrl, Alt), as the thread's
// keyboard state that the controls read with GetKeyState.
enum Modifier : unsigned { kNone = 0, kShift = 1, kCtrl = 2, kAlt = 4 };
class Held {
public:
    explicit Held(unsigned modifiers);
    ~Held();

private:
    BYTE saved_[256];
};

// The mouse word (MK_*) for a set of modifiers and the left button.
WPARAM MouseKeys(unsigned modifiers, bool left_down);

// Input to one window, as Windows delivers it to the window under the
// pointer or with the focus (client coordinates).
void LeftPress(HWND window, int x, int y, unsigned modifiers = kNone);
void LeftRelease(HWND window, int x, int y, unsigned modifiers = kNone);
void MouseMove(HWND window, int x, int y, unsigned modifiers = kNone, bool left_down = true);
void Click(HWND window, int x, int y, unsigned modifiers = kNone);
void RightPress(HWND window, int x, int y, unsigned modifiers = kNone);
void Key(HWND window, int virtual_key, unsigned modifiers = kNone);
void Type(HWND window, const std::string& characters);
// Clicks a button of a dialog as the mouse does (BM_CLICK).
void ClickButton(HWND dialog, int id);
// Sets an edit control's text and tells its parent, as typing does.
void SetEditText(HWND dialog, int id, const std::string& text);
std::string WindowText(HWND window);

// Runs open (which shows a modal dialog); inside gets the dialog once its
// loop runs. open's result is returned. Fails the test when no dialog
// appeared. Nested use from inside another inside works.
INT_PTR WhileModal(const std::function<INT_PTR()>& open, const std::function<void(HWND)>& inside);

// Saves the window as it is drawn now; returns the PNG's path, empty (with a
// test failure) when the picture could not be made or is one flat colour.
std::string Screenshot(HWND window, const std::string& name);

struct Notice {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

class ListHost {
public:
    // A visible top-level window of the given client size.
    explicit ListHost(int width = 320, int height = 240);
    ~ListHost();
    ListHost(const ListHost&) = delete;
    ListHost& operator=(const ListHost&) = delete;

    HWND window() const { return window_; }

    // What LDU_SETUP answers for the next list created.
    listselect_setup setup{};
    // Creates an LDUwin child (control id 100) at the given place.
    HWND CreateList(int x, int y, int width, int height, int id = 100);

    // Notifications received, oldest first.
    std::vector<Notice> notices;
    std::vector<Notice> NoticesOf(UINT message) const;
    void ClearNotices() { notices.clear(); }

    // Answers to the list's questions. expand gets the node and may insert
    // children after it; its result is the answer (default: refuse).
    std::function<LRESULT(list_node*)> expand;
    LRESULT collapse_answer = 0;
    const char* drag_cursor = nullptr;
    LRESULT paint_answer = 0;
    // Called for LDU_CHAR (the parent's type-ahead).
    std::function<void(HWND list, WPARAM)> on_char;
    // Any other message to the host (WM_COMMAND from a header, ...).
    std::function<void(UINT, WPARAM, LPARAM)> on_message;

    // The client point at the middle of a visible item's row; (-1, -1) when
    // it is not in view.
    POINT RowPoint(HWND list, int ordinal) const;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    HWND window_ = nullptr;
};

// Texts of a text list, for quick fixtures: appends each as a mode-0 node
// (the strings must outlive the list).
void AppendTexts(list_header* list, const std::vector<const char*>& texts);
// The ordinals of the selected nodes.
std::vector<int> Selected(const list_header* list);
// The ordinal of the node carrying the current mark, 0 for none.
int CurrentMark(const list_header* list);

}  // namespace uibench
