/*
 * Opens the configuration dialog of skorvel.dll on the calling thread and lets a test script work
 * it from a second thread. RunConfigure creates a frame window, passes CONFIGURE a table whose
 * callback answers from g_core and g_frame, and polls for the dialog meanwhile. The helpers below
 * it act on the dialog through window messages and find a control by its id at any depth. Both
 * globals are shared by every run, so one run must end before the next begins.
 */
#include "tests/antispam/support/config_driver.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "antispam/config/config_ids.h"
#include "tests/support/png_file.h"
#include "tests/support/test_support.h"
#include "tests/support/window_picture.h"

namespace configdriver {

namespace {

// Global because the callback gets nothing but an index, with no way to pass it the run's own
// data.
CoreAnswers g_core;
HWND g_frame = nullptr;

// The strings returned point into g_core and stay good only until the next run assigns it. An
// unlisted index answers null.
char* SERVICE_CALL core_variable(int32_t index) {
    switch (index) {
        case CORE_VAR_BASE_DIRECTORY:
            return const_cast<char*>(g_core.baseDir.c_str());
        case 1:
            return g_core.queueDir.empty() ? nullptr : const_cast<char*>(g_core.queueDir.c_str());
        case CORE_VAR_HOST_NAME:
            return const_cast<char*>("test.example");
        case CORE_VAR_FRAME_WINDOW:
            // The handle itself travels in the pointer's bits; this is not a string to read.
            return reinterpret_cast<char*>(g_frame);
    }
    return nullptr;
}

// Cuts at the last backslash and drops it, so C:\t\tests.exe gives C:\t and the caller adds its
// own separator.
std::string program_folder() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path);
    return p.substr(0, p.find_last_of('\\'));
}

// Class and title alone could match a dialog of another process, so the owner must be this run's
// frame. The visibility test keeps the script from starting before the dialog shows.
HWND find_dialog(HWND frame) {
    for (HWND w = FindWindowExA(nullptr, nullptr, "#32770", "Skorvel config"); w;
         w = FindWindowExA(nullptr, w, "#32770", "Skorvel config"))
        if (GetWindow(w, GW_OWNER) == frame && IsWindowVisible(w)) return w;
    return nullptr;
}

struct owned_search {
    HWND owner;
    HWND found;
};

// Returning FALSE ends the enumeration, so found keeps the first match and stays null when there
// is none.
BOOL CALLBACK find_owned(HWND window, LPARAM lparam) {
    auto* search = reinterpret_cast<owned_search*>(lparam);
    if (GetWindow(window, GW_OWNER) == search->owner && IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND owned_window(HWND owner) {
    owned_search search{owner, nullptr};
    EnumWindows(find_owned, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

struct control_search {
    int id;
    HWND found;
};

BOOL CALLBACK find_control(HWND window, LPARAM lparam) {
    auto* search = reinterpret_cast<control_search*>(lparam);
    if (GetDlgCtrlID(window) == search->id && GetParent(window) != nullptr) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

LRESULT CALLBACK frame_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

int16_t RunConfigure(const CoreAnswers& core, const char* parameter, const std::function<void(Session&)>& script) {
    g_core = core;
    // The static initialiser runs once per process; registering the same class name again would
    // fail on the second run.
    static ATOM frame_class = [] {
        WNDCLASSA c{};
        c.lpfnWndProc = frame_proc;
        c.hInstance = GetModuleHandleA(nullptr);
        c.lpszClassName = "ConfigTestFrame";
        return RegisterClassA(&c);
    }();
    (void)frame_class;
    Session session;
    session.frame = g_frame = CreateWindowExA(0, "ConfigTestFrame", "Tolvane/32", WS_OVERLAPPEDWINDOW, 0, 0, 640,
                                               480, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);

    HMODULE dll = LoadLibraryA((program_folder() + "\\skorvel.dll").c_str());
    if (!dll) {
        ADD_FAILURE() << "skorvel.dll does not load";
        DestroyWindow(g_frame);
        return -1;
    }
    auto configure =
        reinterpret_cast<daemon_configure_entry>(reinterpret_cast<void*>(GetProcAddress(dll, "CONFIGURE")));
    services_table table{};
    table.size = sizeof table;
    table.major_version = static_cast<uint8_t>(core.major);
    table.minor_version = static_cast<uint8_t>(core.minor);
    table.get_core_variable = core_variable;

    // Ends the driver's polling when CONFIGURE comes back without a dialog; otherwise the join
    // would wait out the whole limit.
    std::atomic<bool> returned{false};
    std::thread driver([&] {
        const unsigned long limit = testsupport::patience_ms(20000);
        for (unsigned long waited = 0; waited < limit && !session.dialog && !returned; waited += 50) {
            session.dialog = find_dialog(session.frame);
            if (!session.dialog) Sleep(50);
        }
        if (session.dialog) script(session);
        // Whatever the script left open (a message box, a picker) goes, and
        // then the dialog itself.
        for (int i = 0; i < 100 && session.dialog && IsWindow(session.dialog); ++i) {
            // An owned window goes first, since it holds up the dialog beneath it. Messages are
            // posted, not sent, so this thread is not blocked by what they set off; 100 rounds of
            // 50 ms bound the closing to about five seconds.
            if (HWND open = owned_window(session.dialog)) PostMessageA(open, WM_CLOSE, 0, 0);
            else PostMessageA(session.dialog, WM_COMMAND, IDCANCEL, 0);
            Sleep(50);
        }
    });
    // A DLL without the export gives -1, the same result as one that does not load.
    const int16_t result = configure ? configure(&table, nullptr, parameter) : -1;
    returned = true;
    // The driver may still be using the windows, so it has to finish before the DLL is unloaded
    // and the frame destroyed.
    driver.join();
    FreeLibrary(dll);
    DestroyWindow(g_frame);
    g_frame = nullptr;
    return result;
}

// EnumChildWindows also visits children of children, which is how controls inside a page are
// reached from the main dialog.
HWND Control(HWND dialog, int id) {
    control_search search{id, nullptr};
    EnumChildWindows(dialog, find_control, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Asks the tab control for the tab's rectangle and clicks its middle: a tab from x 0 to 80 is
// clicked at 40. Passing a pointer to r works because the dialog lives in this process.
void ShowPage(HWND dialog, int index) {
    HWND tabs = Control(dialog, IDC_PAGES);
    RECT r{};
    SendMessageA(tabs, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r));
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageA(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(tabs, WM_LBUTTONUP, 0, at);
}

// Counts only children of the dialog class, in window order, so the index is right only while the
// pages keep that order. Gives -1 when no page shows.
int VisiblePage(HWND dialog) {
    int index = 0, visible = -1;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char cls[32] = {};
        GetClassNameA(child, cls, sizeof cls);
        if (std::string(cls) != "#32770") continue;
        if (IsWindowVisible(child)) visible = index;
        ++index;
    }
    return visible;
}

void Type(HWND dialog, int id, const std::string& text) {
    SendMessageA(Control(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Text beyond 4095 characters is cut off, as the buffer also holds the terminating zero.
std::string Text(HWND dialog, int id) {
    HWND control = Control(dialog, id);
    char text[4096] = {};
    SendMessageA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

void Press(HWND dialog, int id) { SendMessageA(Control(dialog, id), BM_CLICK, 0, 0); }
void PressLater(HWND dialog, int id) { PostMessageA(Control(dialog, id), BM_CLICK, 0, 0); }
bool Checked(HWND dialog, int id) { return SendMessageA(Control(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

HWND WaitOwnedWindow(HWND owner) {
    const unsigned long limit = testsupport::patience_ms(20000);
    for (unsigned long waited = 0; waited < limit; waited += 50) {
        if (HWND w = owned_window(owner)) return w;
        Sleep(50);
    }
    return nullptr;
}

// 0xFFFF is the id of the text control in a standard Windows message box.
std::string MessageText(HWND box) {
    char text[1024] = {};
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    return text;
}

std::string SavePicture(HWND dialog, const std::string& folder, const std::string& name) {
    const bench::WindowPicture picture = bench::CaptureClientArea(dialog);
    // A picture of a single colour counts as nothing drawn, and the empty path tells the test so.
    if (picture.width == 0 || picture.colours < 2) return "";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string path = folder + "\\" + name + ".png";
    return bench::WritePng(path, picture.width, picture.height, picture.rgb) ? path : "";
}

}  // namespace configdriver
