// svcrig.exe run from a folder whose name holds a blank, its dialog filled
// in and confirmed from this process as an administrator would, and the
// outcome read back from the service manager and the message box shown.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "service_inspection.h"
#include "tests/support/start_failure.h"
#include "tests/support/test_support.h"

namespace {

// The three captions differ only slightly, and match_window compares them whole. That is how a
// test tells the dialog, the success box and the error box apart.
const char DIALOG_TITLE[] = "Tolvane/32 Service Installer";
const char SUCCESS_CAPTION[] = "Tolvane Service Installer";
const char ERROR_CAPTION[] = "Tolvane/32 Service Installer Error";

// The folder of the running test program, where SetUp expects to find svcrig.exe:
// "C:\out\tests.exe" gives "C:\out".
std::string build_folder() {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self);
    return path.substr(0, path.find_last_of('\\'));
}

// Carries the request into the EnumWindows callback and the answer back out; found stays null when
// no window matched.
struct window_search {
    DWORD process_id;
    const char* title;
    HWND found;
};

// Returning FALSE ends the enumeration at the first match. The visibility check passes over a
// window that has been created but not yet shown, so nobody acts on a half-built dialog.
BOOL CALLBACK match_window(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<window_search*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char title[256] = {};
    GetWindowTextA(window, title, sizeof title);
    if (owner == search->process_id && std::string(title) == search->title && IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The process's visible top-level window with this title, or null once the
// process has ended or ten seconds have passed.
HWND wait_for_window(HANDLE process, DWORD process_id, const char* title) {
    // The wait on the process doubles as the pause between two looks, which makes at most 10000 /
    // 20 = 500 rounds. An ended process is noticed within the round instead of after the full
    // time.
    for (int waited = 0; waited < 10000; waited += 20) {
        window_search search{process_id, title, nullptr};
        EnumWindows(match_window, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        if (WaitForSingleObject(process, 20) == WAIT_OBJECT_0) return nullptr;
    }
    return nullptr;
}

// WM_GETTEXT is sent because GetWindowTextA cannot read a control that belongs to another process.
// Only controls of class Static count, which keeps the caption of the OK button out of the
// message; several texts are joined without a separator.
BOOL CALLBACK collect_static_text(HWND child, LPARAM context) {
    char class_name[32] = {};
    GetClassNameA(child, class_name, sizeof class_name);
    char text[512] = {};
    SendMessageA(child, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    if (_stricmp(class_name, "Static") == 0 && text[0]) *reinterpret_cast<std::string*>(context) += text;
    return TRUE;
}

// Also reads by message, since the dialog lives in the svcrig process. Text beyond 511 characters
// is cut.
std::string control_text(HWND dialog, int id) {
    char text[512] = {};
    SendMessageA(GetDlgItem(dialog, id), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

bool is_checked(HWND dialog, int id) {
    return SendMessageA(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Runs one svcrig process at a time. A test calls start, works the dialog, takes any message box
// with answer_message_box and ends with finish, after which start may be called again. TearDown
// cleans up whatever a failed assertion left running or installed.
class SvcrigProgram : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = scratch_.path() + "\\Mail Server";
        ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr));
        ASSERT_TRUE(CopyFileA((build_folder() + "\\svcrig.exe").c_str(), (folder_ + "\\svcrig.exe").c_str(), FALSE));
        // No test here starts the service, so plain text will do as content; what matters is the
        // path, which core_path expects in the service's command line.
        ASSERT_TRUE(testsupport::write_file(folder_ + "\\tolvane.exe", "MZ stand-in core"));
        // A service left under the default name by an aborted run would make the first
        // installation fail and the cancel test find something it should not.
        delete_service("Tolvane32");
    }

    void TearDown() override {
        // A handle is still open only when a test stopped before finish. Ending the process first
        // matters, because the scratch folder is removed after this and a running program's file
        // cannot be deleted.
        if (process_.hProcess) finish();
        delete_service("Tolvane32");
        for (const std::string& name : created_) delete_service(name);
    }

    // Called before the service exists, so that a test failing halfway still has it removed. A
    // name that was never installed does no harm, as delete_service returns quietly when the
    // service cannot be opened.
    std::string remember(const std::string& name) {
        created_.push_back(name);
        return name;
    }

    // Starts svcrig and returns its dialog.
    HWND start(const std::string& arguments) {
        // The quotes keep the blank in "Mail Server" from splitting the program path. With "-O"
        // the line ends in \Mail Server\svcrig.exe" -O.
        std::string command = "\"" + folder_ + "\\svcrig.exe\"" + (arguments.empty() ? "" : " " + arguments);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        // svcrig.exe asks for administrator rights in its manifest: this
        // start from an ordinary process relies on Wine ignoring that.
        EXPECT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                                   &process_))
            << testsupport::start_failure(GetLastError());
        HWND dialog = wait_for_window(process_.hProcess, process_.dwProcessId, DIALOG_TITLE);
        EXPECT_NE(dialog, nullptr) << "no installer dialog";
        return dialog;
    }

    // The message box the program shows now, by caption: its text, after
    // which it is dismissed. Empty when no such box appears.
    std::string answer_message_box(const char* caption) {
        HWND box = wait_for_window(process_.hProcess, process_.dwProcessId, caption);
        if (!box) return "";
        std::string text;
        EnumChildWindows(box, collect_static_text, reinterpret_cast<LPARAM>(&text));
        // The text is collected first because the box is gone after this. Posting returns at once,
        // without waiting for the other process to handle the message.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return text;
    }

    // Waits for the program to end; true when it ended by itself with 0.
    bool finish() {
        bool ended = WaitForSingleObject(process_.hProcess, 10000) == WAIT_OBJECT_0;
        // 99 remains if the exit code cannot be read, and 98 marks a process killed here. Neither
        // is 0, and a killed process already fails through ended.
        DWORD code = 99;
        if (!ended) TerminateProcess(process_.hProcess, 98);
        GetExitCodeProcess(process_.hProcess, &code);
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
        // Clearing the handles tells TearDown that nothing is running and leaves the structure
        // ready for the next start.
        process_ = {};
        return ended && code == 0;
    }

    // The quotes belong to the expected value: the service's command line must hold them, as the
    // path contains a blank.
    std::string core_path() const { return "\"" + folder_ + "\\tolvane.exe\""; }

private:
    testsupport::ScratchDir scratch_{"svcrig"};
    std::string folder_;
    PROCESS_INFORMATION process_{};
    std::vector<std::string> created_;
};

// One way to fill in the dialog, followed by what the service manager must report afterwards.
// command_tail is what follows the quoted core path in the command line.
struct install_case {
    const char* name;  // null keeps the name the dialog offers
    bool tick_interact;
    bool tick_automatic;
    const char* arguments;
    DWORD type;
    DWORD start_type;
    const char* command_tail;
};

TEST_F(SvcrigProgram, OkCreatesTheServiceAsChosenInTheDialog) {
    const std::string custom = unique_service_name("Dlg");
    // Ticking interact turns the type from 0x10 into 0x110, which adds SERVICE_INTERACTIVE_PROCESS
    // (0x100), and turns " -s" into " -sw". Ticking automatic changes the start type alone.
    // Arguments given to svcrig are carried over behind the switch, as in " -s -D C:\queue".
    const install_case cases[] = {
        {nullptr, false, false, "", 0x10, SERVICE_DEMAND_START, " -s"},
        {custom.c_str(), true, true, "", 0x110, SERVICE_AUTO_START, " -sw"},
        {nullptr, false, true, "-D C:\\queue", 0x10, SERVICE_AUTO_START, " -s -D C:\\queue"},
    };
    for (const install_case& c : cases) {
        std::string name = remember(c.name ? c.name : "Tolvane32");
        SCOPED_TRACE(name + " " + c.arguments);
        HWND dialog = start(c.arguments);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(control_text(dialog, 101), "Tolvane32");
        EXPECT_FALSE(is_checked(dialog, 102));
        EXPECT_FALSE(is_checked(dialog, 103));

        if (c.name) SendMessageA(GetDlgItem(dialog, 101), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.name));
        if (c.tick_interact) SendMessageA(GetDlgItem(dialog, 102), BM_CLICK, 0, 0);
        if (c.tick_automatic) SendMessageA(GetDlgItem(dialog, 103), BM_CLICK, 0, 0);
        EXPECT_EQ(is_checked(dialog, 102), c.tick_interact);
        EXPECT_EQ(is_checked(dialog, 103), c.tick_automatic);
        // Posted, not sent: the click leads to a message box, and a sent click would not return
        // until that box was closed, which only this thread does. The ticks above open nothing and
        // can be sent.
        PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);

        EXPECT_EQ(answer_message_box(SUCCESS_CAPTION), "Tolvane/32 Service successfully installed.");
        EXPECT_TRUE(finish());

        installed_service found = inspect_service(name);
        ASSERT_TRUE(found.exists);
        EXPECT_EQ(found.type, c.type);
        EXPECT_EQ(found.start_type, c.start_type);
        EXPECT_EQ(found.command_line, core_path() + c.command_tail);
        EXPECT_EQ(found.display_name, name);
        EXPECT_EQ(found.description, "Tolvane Mail Transport System core process");
        EXPECT_EQ(service_registry_text(name, "ImagePath"), core_path() + c.command_tail);
        // The first and third cases both install Tolvane32, so each round must remove its service
        // before the next begins.
        delete_service(name);
    }
}

TEST_F(SvcrigProgram, CancelOrClosingCreatesNothingAndShowsNoMessage) {
    const std::string name = remember(unique_service_name("Cancel"));
    for (bool close_window : {false, true}) {
        SCOPED_TRACE(close_window ? "closed" : "cancelled");
        HWND dialog = start("");
        ASSERT_NE(dialog, nullptr);
        // A name is typed and a box ticked first, so the dialog holds a complete request when it
        // is dismissed. Both this name and the default one are then looked for.
        SendMessageA(GetDlgItem(dialog, 101), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
        SendMessageA(GetDlgItem(dialog, 103), BM_CLICK, 0, 0);
        if (close_window) {
            PostMessageA(dialog, WM_CLOSE, 0, 0);
        } else {
            PostMessageA(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
        }
        // A message box would keep the program running.
        EXPECT_TRUE(finish());
        EXPECT_FALSE(inspect_service(name).exists);
        EXPECT_FALSE(inspect_service("Tolvane32").exists);
    }
}

TEST_F(SvcrigProgram, RefusedNamesReportTheFailure) {
    const std::string taken = remember(unique_service_name("Taken"));
    HWND dialog = start("");
    ASSERT_NE(dialog, nullptr);
    SendMessageA(GetDlgItem(dialog, 101), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(taken.c_str()));
    PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    ASSERT_EQ(answer_message_box(SUCCESS_CAPTION), "Tolvane/32 Service successfully installed.");
    ASSERT_TRUE(finish());

    // The first name is refused because the service made above already holds it, the second
    // because it is empty. The program reports both in its error box and still exits with 0, which
    // finish requires.
    for (const std::string& name : {taken, std::string()}) {
        SCOPED_TRACE("name '" + name + "'");
        dialog = start("-O");
        ASSERT_NE(dialog, nullptr);
        SendMessageA(GetDlgItem(dialog, 101), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
        // Together with "-O" this asks for a different command line from the first installation.
        // Had the refused attempt changed the existing service, the final comparison with the
        // plain " -s" would show it.
        SendMessageA(GetDlgItem(dialog, 102), BM_CLICK, 0, 0);
        PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        EXPECT_EQ(answer_message_box(ERROR_CAPTION), "Failed while creating service.");
        EXPECT_TRUE(finish());
    }
    // The existing service was not touched by the second attempt.
    EXPECT_EQ(inspect_service(taken).command_line, core_path() + " -s");
}

}  // namespace
