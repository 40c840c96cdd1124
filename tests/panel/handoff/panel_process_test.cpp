/*
 * Starts the real panel program in a folder of its own and watches it from outside, through its
 * windows, its process handle and the hosts file. Panel starts one process and ends it again,
 * first with the hand-off message and then by force. PanelInstall supplies the folder and has to
 * outlive the panels started from it. The tests cover closing on the message, a second start with
 * a parameter, the program's own restart and the repair of the hosts file.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/panel/panel_test_support.h"
#include "tests/support/start_failure.h"
#include "tests/support/test_support.h"

using paneltest::wide;

namespace {

// The number lies in the range Windows leaves to window classes for private messages, WM_USER up
// to 0x7FFF. It has to match what the panel listens for, as does the wParam that asks it to close.
constexpr UINT kHandoffMessage = 5735;
constexpr WPARAM kHandoffClose = 99;

// Looks every 50 ms until done holds or the time is up. The condition is tested first, so one that
// already holds succeeds even with a timeout of 0. The unsigned subtraction stays right when the
// tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
bool wait_for(const std::function<bool()>& done, DWORD timeout_ms) {
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > testsupport::patience_ms(timeout_ms)) return false;
        Sleep(50);
    }
    return true;
}

struct WindowSearch {
    DWORD pid;
    const wchar_t* cls;
    const wchar_t* title;
    HWND found;
};

// Returning FALSE ends the enumeration at the first match. The buffers start zeroed, so a window
// whose class or title cannot be read compares as empty text.
BOOL CALLBACK match_window(HWND hwnd, LPARAM param) {
    auto* s = reinterpret_cast<WindowSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    wchar_t cls[64] = {}, title[64] = {};
    GetClassNameW(hwnd, cls, 64);
    GetWindowTextW(hwnd, title, 64);
    if (owner == s->pid && lstrcmpW(cls, s->cls) == 0 && lstrcmpW(title, s->title) == 0) {
        s->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// The top-level window of a process with the given class and title.
HWND window_of(DWORD pid, const wchar_t* cls, const wchar_t* title) {
    // EnumWindows also visits hidden windows, so a hit does not mean the window shows, and found
    // stays null when nothing matches.
    WindowSearch search{pid, cls, title, nullptr};
    EnumWindows(match_window, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// vantora.exe with its shipped settings.s3db in a folder of its own.
class PanelInstall {
public:
    explicit PanelInstall(const std::string& program = "vantora.exe") : program_(program) {
        EXPECT_TRUE(paneltest::copy_from_bin(program, dir_.path()));
        EXPECT_TRUE(paneltest::copy_from_bin("settings.s3db", dir_.path()));
    }
    std::string exe() const { return dir_.file(program_); }

private:
    testsupport::ScratchDir dir_{"vantora"};
    std::string program_;
};

// Owns one panel process and its two handles. If the start fails, start_error holds the reason and
// the destructor has nothing to close.
class Panel {
public:
    Panel(const PanelInstall& install, const std::wstring& parameter) {
        // The program path is quoted because it may contain spaces. CreateProcessW may write to
        // the command line, so it gets the string's own buffer and not a constant.
        std::wstring cmd = L"\"" + wide(install.exe()) + L"\"";
        if (!parameter.empty()) cmd += L" " + parameter;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        // vantora.exe asks for administrator rights in its manifest: this
        // start from an ordinary process relies on Wine ignoring that.
        started_ = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_) != 0;
        if (!started_) start_error_ = testsupport::start_failure(GetLastError());
    }
    ~Panel() {
        if (!started_) return;
        // The polite close comes first, and only a panel still running after it is terminated. The
        // handles are closed last because the waits need them.
        if (running()) close();
        if (running()) TerminateProcess(pi_.hProcess, 1);
        CloseHandle(pi_.hProcess);
        CloseHandle(pi_.hThread);
    }

    bool started() const { return started_; }
    const std::string& start_error() const { return start_error_; }
    HWND app_window() const { return window_of(pi_.dwProcessId, L"TApplication", L"Vantora"); }
    HWND main_window() const { return window_of(pi_.dwProcessId, L"#32770", L"Vantora"); }
    // Up: the application window bears its title and the main window shows.
    bool wait_until_up() const {
        return wait_for([this] { return app_window() && main_window() && IsWindowVisible(main_window()); }, 30000);
    }
    bool running() const { return WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT; }
    bool exits_within(DWORD ms) const { return WaitForSingleObject(pi_.hProcess, ms) == WAIT_OBJECT_0; }
    // Meaningful only after the process has ended; before that Windows reports STILL_ACTIVE, which
    // is 259.
    DWORD exit_code() const {
        DWORD code = 0;
        GetExitCodeProcess(pi_.hProcess, &code);
        return code;
    }
    // As a second panel started with "restart" asks it.
    void close() {
        // Posting does not wait for the panel, so the wait follows. Its result is dropped, and
        // callers ask running() afterwards.
        if (HWND app = app_window()) PostMessageW(app, kHandoffMessage, kHandoffClose, 0);
        exits_within(testsupport::patience_ms(15000));
    }

private:
    bool started_ = false;
    std::string start_error_;
    PROCESS_INFORMATION pi_{};
};

TEST(PanelProcess, StartsShowsItsTitledWindowAndClosesOnTheHandOffMessage) {
    PanelInstall install;
    Panel panel(install, L"");
    ASSERT_TRUE(panel.started()) << panel.start_error();
    ASSERT_TRUE(panel.wait_until_up());
    RECT client;
    GetClientRect(panel.main_window(), &client);
    // A client rectangle starts at 0,0, so right and bottom are its width and height.
    EXPECT_EQ(client.right, 552);
    EXPECT_EQ(client.bottom, 500);

    // wParam 0 asks nothing.
    PostMessageW(panel.app_window(), kHandoffMessage, 0, 0);
    EXPECT_FALSE(panel.exits_within(1000));
    panel.close();
    EXPECT_FALSE(panel.running());
    // Code 0 shows that the panel left by itself, since a forced end in the destructor would give
    // 1.
    EXPECT_EQ(panel.exit_code(), 0u);
}

TEST(PanelProcess, SecondStartClosesTheFirstOnlyWithRestart) {
    struct Case {
        const wchar_t* parameter;
        bool first_closes;
    };
    // The results fit a comparison that drops slashes wherever they stand and then wants exactly
    // restart: re/start/ counts, while a capital letter or an extra digit does not.
    const Case cases[] = {
        {L"restart", true}, {L"/restart", true}, {L"re/start/", true},
        {L"", false},       {L"Restart", false}, {L"restart2", false},
    };
    PanelInstall install;
    for (const Case& c : cases) {
        SCOPED_TRACE(formkit::narrow(c.parameter));
        Panel first(install, L"");
        ASSERT_TRUE(first.wait_until_up());
        Panel second(install, c.parameter);
        // The second panel has to be up before the first is judged, or a first panel still running
        // would prove nothing.
        ASSERT_TRUE(second.wait_until_up());
        if (c.first_closes) {
            EXPECT_TRUE(first.exits_within(testsupport::patience_ms(15000)));
        } else {
            EXPECT_FALSE(first.exits_within(1500));
        }
        EXPECT_TRUE(second.running());
    }
}

TEST(PanelProcess, RestartTimerClosesThePanelAndStartsItAgain) {
    PanelInstall install("restart_probe.exe");
    Panel first(install, L"");
    ASSERT_TRUE(first.started()) << first.start_error();
    // No message is sent here; this program has to close by itself.
    EXPECT_TRUE(first.exits_within(30000));

    HWND successor = nullptr;
    // The successor is not started by the test, so its process id is unknown and it is looked up
    // by class and title alone. No other panel may be open at this point.
    EXPECT_TRUE(wait_for([&] { return (successor = FindWindowW(L"TApplication", L"Vantora")) != nullptr; }, 30000));
    if (successor) {
        DWORD pid = 0;
        GetWindowThreadProcessId(successor, &pid);
        // The handle is opened before the close message is posted, because afterwards the process
        // might already be gone. It carries the right to wait and the right to terminate.
        HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
        ASSERT_NE(process, nullptr);
        PostMessageW(successor, kHandoffMessage, kHandoffClose, 0);
        if (WaitForSingleObject(process, 15000) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "the restarted panel did not close";
            TerminateProcess(process, 1);
        }
        CloseHandle(process);
    }
}

// The prefix's own hosts file, restored whatever the test does.
class PrefixHostsFile {
public:
    // Takes the file's content before the test changes it. existed_ tells an empty file from a
    // missing one, so the destructor either writes the old text back or deletes the file. Tests
    // declare this object first so that it is destroyed last, when their panels have ended.
    PrefixHostsFile() {
        wchar_t system[MAX_PATH];
        GetSystemDirectoryW(system, MAX_PATH);
        path_ = formkit::narrow(system) + "\\drivers\\etc\\hosts";
        existed_ = testsupport::file_exists(path_);
        original_ = testsupport::read_file(path_);
    }
    ~PrefixHostsFile() {
        if (existed_) {
            testsupport::write_file(path_, original_);
        } else {
            DeleteFileA(path_.c_str());
        }
    }
    const std::string& path() const { return path_; }
    FILETIME last_write() const {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        GetFileAttributesExA(path_.c_str(), GetFileExInfoStandard, &data);
        return data.ftLastWriteTime;
    }

private:
    std::string path_;
    std::string original_;
    bool existed_ = false;
};

TEST(PanelProcess, RepairsTheHostsFilesLocalhostLineOnceAndKeepsUserEntries) {
    PrefixHostsFile hosts;
    ASSERT_TRUE(testsupport::write_file(hosts.path(), testsupport::read_file(testsupport::data_path("hosts_before.txt"))));
    const std::string repaired = testsupport::read_file(testsupport::data_path("hosts_after.txt"));
    PanelInstall install;
    {
        // The inner scope ends the panel before the file is compared.
        Panel panel(install, L"");
        ASSERT_TRUE(panel.wait_until_up());
    }
    EXPECT_EQ(testsupport::read_file(hosts.path()), repaired);

    FILETIME before = hosts.last_write();
    // The pause makes sure that a second write would carry a later time than the first.
    Sleep(50);
    {
        Panel panel(install, L"");
        ASSERT_TRUE(panel.wait_until_up());
    }
    FILETIME after = hosts.last_write();
    EXPECT_EQ(CompareFileTime(&before, &after), 0) << "the repaired file was written again";
    EXPECT_EQ(testsupport::read_file(hosts.path()), repaired);
}

TEST(PanelProcess, UnreadableHostsFileDoesNotStopTheStart) {
    PrefixHostsFile hosts;
    ASSERT_TRUE(testsupport::write_file(hosts.path(), "#\t127.0.0.1       localhost\r\n"));
    // Share mode 0 keeps every other process from opening the file while this handle is open.
    HANDLE locked = CreateFileA(hosts.path().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    PanelInstall install;
    {
        Panel panel(install, L"");
        // A non-fatal check, so that the handle is closed even when it fails.
        EXPECT_TRUE(panel.wait_until_up());
    }
    // The lock has to go before the file can be read here and before the destructor of hosts can
    // restore it.
    CloseHandle(locked);
    EXPECT_EQ(testsupport::read_file(hosts.path()), "#\t127.0.0.1       localhost\r\n");
}

}  // namespace
