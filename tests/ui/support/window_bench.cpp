/*
 * Drives real windows on the test's own thread and reads back their state. Input helpers post a
 * message and pump the queue until it is empty, so its handlers have run by the time the helper
 * returns. Modal dialogs block their opener, so WhileModal reaches them through a timer that fires
 * inside the dialog's own loop. ListHost is the parent window that answers a list's questions from
 * its public fields, which a test fills in beforehand.
 */
#include "tests/ui/support/window_bench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "mailcore/ui/controls/headctrl.h"
#include "tests/support/png_file.h"
#include "tests/support/window_picture.h"

namespace uibench {

void RegisterClasses() {
    // Set only after both registrations succeed, since a failed ASSERT leaves the function early.
    static bool done = false;
    if (done) return;
    HINSTANCE program = GetModuleHandleA(nullptr);
    ASSERT_NE(register_listselect_classes(program), 0);
    ASSERT_NE(register_headctrl_class(program), 0);
    done = true;
}

void Pump() {
    MSG message;
    // Not translated: keys stay keys, characters are typed with Type.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

// Saves the thread's whole key table and marks the wanted modifiers as down with the high bit,
// 0x80, which GetKeyState reports. Modifiers not asked for are forced up, so keys held outside do
// not leak into the input.
Held::Held(unsigned modifiers) {
    GetKeyboardState(saved_);
    BYTE keys[256];
    memcpy(keys, saved_, sizeof keys);
    auto set = [&](int key, bool down) { keys[key] = down ? 0x80 : 0; };
    set(VK_SHIFT, modifiers & kShift);
    set(VK_LSHIFT, modifiers & kShift);
    set(VK_CONTROL, modifiers & kCtrl);
    set(VK_LCONTROL, modifiers & kCtrl);
    set(VK_MENU, modifiers & kAlt);
    set(VK_LMENU, modifiers & kAlt);
    SetKeyboardState(keys);
}

Held::~Held() { SetKeyboardState(saved_); }

// Alt has no MK_ bit, so a control can see it only through the key state that Held sets. Shift
// with the left button gives MK_LBUTTON | MK_SHIFT, 1 | 4 = 5.
WPARAM MouseKeys(unsigned modifiers, bool left_down) {
    return (left_down ? MK_LBUTTON : 0) | ((modifiers & kShift) ? MK_SHIFT : 0) | ((modifiers & kCtrl) ? MK_CONTROL : 0);
}

namespace {

void post_and_pump(HWND window, UINT message, WPARAM wparam, LPARAM lparam, unsigned modifiers) {
    // Must outlive Pump: the handler reads the modifiers while the message is dispatched, not when
    // it is posted.
    Held held(modifiers);
    PostMessageA(window, message, wparam, lparam);
    Pump();
}

}  // namespace

void LeftPress(HWND window, int x, int y, unsigned modifiers) {
    post_and_pump(window, WM_LBUTTONDOWN, MouseKeys(modifiers, true), MAKELPARAM(x, y), modifiers);
}

void LeftRelease(HWND window, int x, int y, unsigned modifiers) {
    post_and_pump(window, WM_LBUTTONUP, MouseKeys(modifiers, false), MAKELPARAM(x, y), modifiers);
}

void MouseMove(HWND window, int x, int y, unsigned modifiers, bool left_down) {
    post_and_pump(window, WM_MOUSEMOVE, MouseKeys(modifiers, left_down), MAKELPARAM(x, y), modifiers);
}

// The release is posted only after the press has been handled completely, so a press handler that
// ran its own message loop would never see it.
void Click(HWND window, int x, int y, unsigned modifiers) {
    LeftPress(window, x, y, modifiers);
    LeftRelease(window, x, y, modifiers);
}

void RightPress(HWND window, int x, int y, unsigned modifiers) {
    post_and_pump(window, WM_RBUTTONDOWN, MouseKeys(modifiers, false) | MK_RBUTTON, MAKELPARAM(x, y), modifiers);
}

void Key(HWND window, int virtual_key, unsigned modifiers) {
    post_and_pump(window, WM_KEYDOWN, virtual_key, 1, modifiers);
    // Bits 30 and 31 say that the key was down and is now going up; the low 1 is the repeat count.
    post_and_pump(window, WM_KEYUP, virtual_key, 0xC0000001, modifiers);
}

void Type(HWND window, const std::string& characters) {
    // The cast keeps bytes above 127 positive: 0xE9 arrives as 233 instead of a sign-extended
    // value.
    for (char c : characters) post_and_pump(window, WM_CHAR, static_cast<unsigned char>(c), 1, kNone);
}

void ClickButton(HWND dialog, int id) {
    HWND button = GetDlgItem(dialog, id);
    ASSERT_NE(button, nullptr) << "no button " << id;
    SendMessageA(button, BM_CLICK, 0, 0);
}

void SetEditText(HWND dialog, int id, const std::string& text) {
    HWND edit = GetDlgItem(dialog, id);
    ASSERT_NE(edit, nullptr) << "no control " << id;
    // WM_SETTEXT on an edit control raises EN_CHANGE, as typing does.
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::string WindowText(HWND window) {
    int length = static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0));
    // One extra byte for the terminator. The reported length may exceed the real one, so the
    // string is cut at the first null afterwards.
    std::string text(length + 1, '\0');
    SendMessageA(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()));
    text.resize(strlen(text.c_str()));
    return text;
}

// --- Modal dialogs ---

namespace {

// One running WhileModal call. It lives on that call's stack, and found doubles as the mark that
// its dialog has been handled.
struct modal_wait {
    std::set<HWND> before;
    std::function<void(HWND)> inside;
    HWND found = nullptr;
    UINT_PTR timer = 0;
};
// Innermost call last; each entry must be removed before its WhileModal returns, because it points
// into that stack frame.
std::vector<modal_wait*> g_waits;

BOOL CALLBACK collect_dialog(HWND window, LPARAM out) {
    char name[16] = {};
    GetClassNameA(window, name, sizeof name);
    // "#32770" is the system's class name for dialogs.
    if (strcmp(name, "#32770") == 0) reinterpret_cast<std::set<HWND>*>(out)->insert(window);
    return TRUE;
}

std::set<HWND> thread_dialogs() {
    std::set<HWND> dialogs;
    EnumThreadWindows(GetCurrentThreadId(), collect_dialog, reinterpret_cast<LPARAM>(&dialogs));
    return dialogs;
}

// Runs from the dialog's message loop. It finds the wait that owns this timer, then the first
// visible dialog that did not exist before open was called, and hands it to the test's steps.
void CALLBACK modal_tick(HWND, UINT, UINT_PTR timer, DWORD) {
    for (modal_wait* wait : g_waits) {
        if (wait->timer != timer || wait->found) continue;
        for (HWND dialog : thread_dialogs()) {
            if (wait->before.count(dialog) || !IsWindowVisible(dialog)) continue;
            // Recorded, and the timer stopped, before the steps run: they may pump messages, and
            // another tick would otherwise run them twice.
            wait->found = dialog;
            KillTimer(nullptr, timer);
            wait->inside(dialog);
            // A dialog left open would keep open() from ever returning, so it is reported and
            // cancelled.
            if (IsWindow(dialog) && IsWindowVisible(dialog)) {
                ADD_FAILURE() << "the dialog is still open after the test's steps";
                EndDialog(dialog, IDCANCEL);
            }
            // Leaves at once, because a nested WhileModal inside the steps may have reallocated
            // g_waits and invalidated this loop's iterators.
            return;
        }
    }
}

}  // namespace

INT_PTR WhileModal(const std::function<INT_PTR()>& open, const std::function<void(HWND)>& inside) {
    modal_wait wait;
    wait.before = thread_dialogs();
    wait.inside = inside;
    wait.timer = SetTimer(nullptr, 0, 10, modal_tick);
    // Registering after SetTimer is soon enough: ticks arrive only when messages are dispatched,
    // which starts within open.
    g_waits.push_back(&wait);
    INT_PTR result = open();
    g_waits.erase(std::find(g_waits.begin(), g_waits.end(), &wait));
    // The tick stops the timer itself when it finds a dialog, so only the other case needs it
    // here.
    if (!wait.found) {
        KillTimer(nullptr, wait.timer);
        ADD_FAILURE() << "no modal dialog appeared";
    }
    return result;
}

// --- Pictures ---

std::string Screenshot(HWND window, const std::string& name) {
    // Lets pending paint messages finish before the capture.
    Pump();
    const bench::WindowPicture picture = bench::CaptureClientArea(window);
    if (picture.width == 0) {
        ADD_FAILURE() << name << ": the window has no size";
        return {};
    }
    if (picture.colours < 2) {
        ADD_FAILURE() << name << ": the picture is one flat colour";
        return {};
    }
    const std::string folder = SCREENSHOT_DIR;
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string path = folder + "\\" + name + ".png";
    if (!bench::WritePng(path, picture.width, picture.height, picture.rgb)) {
        ADD_FAILURE() << name << ": cannot write " << path;
        return {};
    }
    return path;
}

// --- The list host ---

ListHost::ListHost(int width, int height) {
    RegisterClasses();
    // Registered once per process, on the first host; later hosts reuse the class.
    static ATOM host_class = [] {
        WNDCLASSA c{};
        c.lpfnWndProc = Proc;
        c.hInstance = GetModuleHandleA(nullptr);
        c.hCursor = LoadCursor(nullptr, IDC_ARROW);
        c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        c.lpszClassName = "UiBenchHost";
        return RegisterClassA(&c);
    }();
    EXPECT_NE(host_class, 0);
    RECT frame{0, 0, width, height};
    // Grows the rectangle by caption and borders, so that the client area gets the requested size.
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    window_ = CreateWindowExA(0, "UiBenchHost", "bench", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40,
                              frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                              GetModuleHandleA(nullptr), this);
    ShowWindow(window_, SW_SHOW);
    Pump();
}

ListHost::~ListHost() {
    // Null when the window has already been destroyed, since Proc clears it on WM_NCDESTROY.
    if (window_) DestroyWindow(window_);
    Pump();
}

HWND ListHost::CreateList(int x, int y, int width, int height, int id) {
    HWND list = CreateWindowExA(0, "LDUwin", nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP, x, y, width, height,
                                window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr),
                                nullptr);
    Pump();
    return list;
}

std::vector<Notice> ListHost::NoticesOf(UINT message) const {
    std::vector<Notice> found;
    for (const Notice& n : notices) {
        if (n.message == message) found.push_back(n);
    }
    return found;
}

POINT ListHost::RowPoint(HWND list, int ordinal) const {
    auto* state = reinterpret_cast<listselect_state*>(GetWindowLongPtrA(list, 0));
    // Ordinals count from 1. With top 3 and 5 visible lines, 3 to 7 are in view.
    if (!state || ordinal < state->top || ordinal >= state->top + state->visible_lines) return POINT{-1, -1};
    const int row = ordinal - state->top;
    // With border 2, line height 16 and row 2, y is 2 + 32 + 8 = 42, the middle of the row.
    return POINT{state->border_width + 20, state->border_width + row * state->line_height + state->line_height / 2};
}

LRESULT CALLBACK ListHost::Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* host = reinterpret_cast<ListHost*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // Messages that arrive before WM_NCCREATE has stored the host get default handling.
    if (!host) return DefWindowProcA(window, message, wparam, lparam);
    switch (message) {
    case LDU_SETUP:
        *reinterpret_cast<listselect_setup*>(lparam) = host->setup;
        host->notices.push_back({message, wparam, lparam});
        return 0;
    case LDU_CHAR:
        host->notices.push_back({message, wparam, lparam});
        if (host->on_char) host->on_char(listselect_last_event.window, wparam);
        return 0;
    case LDU_FOCUS:
    case LDU_SELCHANGE:
    case LDU_DROP:
    case LDU_OPEN:
    case LDU_CONTEXT:
        host->notices.push_back({message, wparam, lparam});
        return 0;
    case LDU_DRAG_CURSOR:
        host->notices.push_back({message, wparam, lparam});
        return reinterpret_cast<LRESULT>(host->drag_cursor);
    // Answered without being recorded, so repaints do not add to notices.
    case LDU_PAINT_ITEM:
        return host->paint_answer;
    case LDU_EXPAND:
        host->notices.push_back({message, wparam, lparam});
        // Without a handler the answer is 0, a refusal to expand.
        return host->expand ? host->expand(reinterpret_cast<list_node*>(lparam)) : 0;
    case LDU_COLLAPSE:
        host->notices.push_back({message, wparam, lparam});
        return host->collapse_answer;
    case WM_NCDESTROY:
        host->window_ = nullptr;
        break;
    default:
        // Only WM_COMMAND is passed on, and default handling still follows.
        if (host->on_message && message == WM_COMMAND) host->on_message(message, wparam, lparam);
        break;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

void AppendTexts(list_header* list, const std::vector<const char*>& texts) {
    for (const char* text : texts) dlist_append(list, text, 0);
}

// Counts from 1, so a list with only its second node selected gives {2}.
std::vector<int> Selected(const list_header* list) {
    std::vector<int> ordinals;
    int ordinal = 0;
    for (list_node* node = list->first; node; node = node->next) {
        ++ordinal;
        if (node->flags & LDN_SELECTED) ordinals.push_back(ordinal);
    }
    return ordinals;
}

int CurrentMark(const list_header* list) {
    int ordinal = 0;
    for (list_node* node = list->first; node; node = node->next) {
        ++ordinal;
        if (node->flags & LDN_CURRENT) return ordinal;
    }
    return 0;
}

}  // namespace uibench
