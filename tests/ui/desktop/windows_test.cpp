// The frame's windows in the real tolvane.exe: the core console with the
// job log lines of the mail it delivers, the System Messages window with a
// line the core reported, the statistics window with the delivered count,
// and their places across a restart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop_core.h"

namespace {

// The MDI child of the frame with that title, and the dialog it hosts.
HWND mdi_child(const desktop_run& run, const std::string& title) {
    HWND client = FindWindowExA(run.frame, nullptr, "MDIClient", nullptr);
    for (HWND child = GetWindow(client, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (window_text(child) == title) return child;
    }
    return nullptr;
}

HWND hosted_dialog(HWND child) {
    for (HWND window = GetWindow(child, GW_CHILD); window; window = GetWindow(window, GW_HWNDNEXT)) {
        char name[64] = "";
        GetClassNameA(window, name, sizeof name);
        if (std::string(name) != "MDIClient") return window;
    }
    return nullptr;
}

std::string clipboard_text() {
    std::string text;
    for (int i = 0; i < 50 && !OpenClipboard(nullptr); ++i) Sleep(20);
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* locked = static_cast<const char*>(GlobalLock(data))) {
            text = locked;
            GlobalUnlock(data);
        }
    }
    EmptyClipboard();
    CloseClipboard();
    return text;
}

// Every line of an LDUwin list, read as the administrator would: the last
// line selected, then each line above it in turn, copied with Edit > Copy
// (command 133 to the window that hosts the list).
std::vector<std::string> list_lines(HWND dialog, int list_id) {
    constexpr UINT LDU_SELECT = 1618;
    HWND list = GetDlgItem(dialog, list_id);
    std::vector<std::string> lines;
    if (!list) return lines;
    SendMessageA(list, LDU_SELECT, 1, 0);
    std::string previous = "\x01";
    for (int i = 0; i < 600; ++i) {
        SendMessageA(dialog, WM_COMMAND, 133, 0);
        std::string line = clipboard_text();
        if (line == previous) break;
        lines.insert(lines.begin(), line);
        previous = line;
        SendMessageA(list, WM_KEYDOWN, VK_UP, 0);
    }
    return lines;
}

bool contains(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& line : lines) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

TEST(DesktopWindows, CoreConsoleShowsTheJobLinesOfTheMailItDelivers) {
    desktop_base base;
    base.queue_submission("ONE", "alice", "first");
    base.queue_submission("TWO", "bob", "second");
    desktop_run run;
    ASSERT_TRUE(run.start(base));
    HWND console = mdi_child(run, "Tolvane Core Process");
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(base.wait_for_mail("alice", 1));
    ASSERT_TRUE(base.wait_for_mail("bob", 1));
    Sleep(3000);  // the poll that delivered them has written its lines
    std::vector<std::string> lines = list_lines(hosted_dialog(console), 100);
    std::string all;
    for (const std::string& line : lines) all += line;
    EXPECT_TRUE(contains(lines, "Tolvane MTS Core processing thread running")) << all;
    EXPECT_TRUE(contains(lines, "alice@test.example")) << all;
    EXPECT_TRUE(contains(lines, "bob@test.example")) << all;
    // Poll now and Pause reach the core.
    SendMessageA(hosted_dialog(console), WM_COMMAND, 201, 0);
    EXPECT_TRUE(eventually([&] { return contains(list_lines(hosted_dialog(console), 100), "Forcing poll..."); }));
    EXPECT_EQ(run.close(), 0);
}

TEST(DesktopWindows, SystemMessagesWindowShowsWhatTheCoreReported) {
    desktop_base base;
    // A TASKS.TOL line that cannot be read is reported in the system messages.
    testsupport::write_file(base.core.base.file("TASKS.TOL"), "this is no task line\r\n");
    desktop_run run;
    ASSERT_TRUE(run.start(base));
    run.command(260);
    HWND window = run.window("Q32MDICHILD", "System Messages");
    ASSERT_NE(window, nullptr);
    std::vector<std::string> lines;
    EXPECT_TRUE(eventually([&] {
        lines = list_lines(hosted_dialog(window), 100);
        return contains(lines, "Program started");
    }));
    EXPECT_TRUE(contains(lines, "TASKS.TOL")) << (lines.empty() ? "" : lines.back());
    EXPECT_EQ(run.close(), 0);
}

}  // namespace
