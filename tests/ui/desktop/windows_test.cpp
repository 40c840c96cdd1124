// The frame's windows in the real tolvane.exe: the core console with the
// job log lines of the mail it delivers, the System Messages window with a
// line the core reported, the statistics window with the delivered count,
// and their places across a restart.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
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

// The statistics window's own export (right-click > Export all) through
// the save dialog it opens: the report of what the window shows.
std::string export_statistics(const desktop_run& run, HWND dialog, const std::string& path) {
    DeleteFileA(path.c_str());
    PostMessageA(dialog, WM_COMMAND, 306, 0);
    HWND save = run.dialog("Export statistics to which file?");
    if (!save) return "";
    HWND name = GetDlgItem(save, 1148);  // the explorer-style file name box
    if (!name) name = GetDlgItem(save, 1152);
    SetWindowTextA(name, path.c_str());
    click(save, IDOK);
    std::string text;
    eventually([&] {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        text = all.str();
        return !text.empty() && text.find("Msgs delivered locally") != std::string::npos;
    });
    return text;
}

// The number after a counter's name in a report line.
long counter_in(const std::string& report, const std::string& name) {
    size_t at = report.find(name);
    if (at == std::string::npos) return -1;
    size_t digits = report.find_first_of("0123456789", at + name.size());
    size_t line_end = report.find('\n', at);
    if (digits == std::string::npos || digits > line_end) return -1;
    return std::strtol(report.c_str() + digits, nullptr, 10);
}

TEST(DesktopWindows, StatisticsWindowShowsTheDeliveredCountRising) {
    desktop_base base;
    base.queue_submission("ONE", "alice", "first");
    desktop_run run;
    ASSERT_TRUE(run.start(base));
    ASSERT_TRUE(base.wait_for_mail("alice", 1));
    run.command(222);
    HWND window = run.window("Q32MDICHILD", "System Statistics");
    ASSERT_NE(window, nullptr);
    HWND dialog = hosted_dialog(window);
    ASSERT_NE(dialog, nullptr);
    std::string report = base.core.base.file("STATS.TXT");
    long before = -1;
    EXPECT_TRUE(eventually([&] { return (before = counter_in(export_statistics(run, dialog, report), "Msgs delivered locally")) >= 1; }, 20000))
        << before;
    base.queue_submission("TWO", "bob", "second");
    base.queue_submission("THREE", "alice", "third");
    ASSERT_TRUE(base.wait_for_mail("bob", 1));
    ASSERT_TRUE(base.wait_for_mail("alice", 2));
    long after = -1;
    EXPECT_TRUE(eventually([&] { return (after = counter_in(export_statistics(run, dialog, report), "Msgs delivered locally")) >= before + 2; }, 20000))
        << before << " then " << after;
    EXPECT_EQ(run.close(), 0);
}

// The place of a window inside the frame's MDI client.
RECT place_in_client(HWND child) {
    RECT rect{};
    GetWindowRect(child, &rect);
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The core console, System Messages and the statistics window are moved
// and sized; WINDOWS.TOL keeps each under its own name, and the next start
// of the core puts each back there.
TEST(DesktopWindows, WindowsKeepTheirPlacesAcrossARestart) {
    struct moved {
        const char* title;
        const char* stored_as;
        UINT command;  // 0: open at start
        int x, y, width, height;
    } windows[] = {
        {"Tolvane Core Process", "CORE", 0, 12, 16, 430, 270},
        {"System Statistics", "Stats", 222, 300, 40, 340, 250},
        {"System Messages", "Logging", 260, 40, 230, 520, 260},
    };
    desktop_base base;
    {
        desktop_run run;
        ASSERT_TRUE(run.start(base));
        SetWindowPos(run.frame, nullptr, 20, 20, 900, 700, SWP_NOZORDER);
        for (const moved& w : windows) {
            if (w.command) run.command(w.command);
            HWND child = run.window("Q32MDICHILD", w.title);
            ASSERT_NE(child, nullptr) << w.title;
            SetWindowPos(child, nullptr, w.x, w.y, w.width, w.height, SWP_NOZORDER | SWP_NOACTIVATE);
            RECT now = place_in_client(child);
            EXPECT_EQ(now.left, w.x) << w.title;
        }
        EXPECT_EQ(run.close(), 0);
    }
    std::string stored = testsupport::read_file(base.core.base.file("WINDOWS.TOL"));
    for (const moved& w : windows) {
        std::string line = std::string(w.stored_as) + "," + std::to_string(w.x) + "," + std::to_string(w.y) + "," +
                           std::to_string(w.width) + "," + std::to_string(w.height) + "\r\n";
        EXPECT_NE(stored.find(line), std::string::npos) << line << " in\n" << stored;
    }

    desktop_run run;
    ASSERT_TRUE(run.start(base));
    for (const moved& w : windows) {
        if (w.command) run.command(w.command);
        HWND child = run.window("Q32MDICHILD", w.title);
        ASSERT_NE(child, nullptr) << w.title;
        RECT rect = place_in_client(child);
        EXPECT_EQ(rect.left, w.x) << w.title;
        EXPECT_EQ(rect.top, w.y) << w.title;
        EXPECT_EQ(rect.right - rect.left, w.width) << w.title;
        EXPECT_EQ(rect.bottom - rect.top, w.height) << w.title;
    }
    EXPECT_EQ(run.close(), 0);
}

// A user added in the local-user manager receives mail through the real
// road; deleting it removes its mailbox and nothing else.
TEST(DesktopWindows, LocalUserManagerAddsAUserWhoGetsMailAndDeletesOnlyItsMailbox) {
    desktop_base base;
    // Something that is not carol's: a file beside the mailboxes.
    testsupport::write_file(base.mail + "\\keep.txt", "not a mailbox");
    desktop_run run;
    ASSERT_TRUE(run.start(base));
    run.command(158);
    HWND manager = run.dialog("Users defined for this system");
    ASSERT_NE(manager, nullptr);
    PostMessageA(manager, WM_COMMAND, 170, 0);  // Add...
    HWND details = run.dialog("User details");
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(GetDlgItem(details, 107), nullptr) << "no Forwarding button without ALT_FORWARD";
    set_text(details, 101, "carol");
    set_text(details, 102, "Carol Example");
    set_text(details, 105, "s3cret-Pass");
    click(details, IDOK);
    ASSERT_TRUE(eventually([&] { return !IsWindow(details); }));
    std::string users;
    EXPECT_TRUE(eventually([&] {
        users = testsupport::read_file(base.mail + "\\ZEPHML.USR");
        return users.find("carol") != std::string::npos;
    })) << users;
    EXPECT_EQ(users.find("s3cret-Pass"), std::string::npos);
    base.queue_submission("CAROL", "carol", "welcome");
    EXPECT_TRUE(base.wait_for_mail("carol", 1));
    // The list is sorted by name: carol is the last row.
    HWND list = GetDlgItem(manager, 101);
    ASSERT_NE(list, nullptr);
    SendMessageA(list, 1618 /* LDU_SELECT */, 1, 0);
    PostMessageA(manager, WM_COMMAND, 171, 0);  // Delete
    HWND question = run.dialog("Delete this user?");
    ASSERT_NE(question, nullptr);
    click(question, IDYES);
    EXPECT_TRUE(eventually([&] { return GetFileAttributesA((base.mail + "\\carol").c_str()) == INVALID_FILE_ATTRIBUTES; }));
    EXPECT_TRUE(eventually([&] { return testsupport::read_file(base.mail + "\\ZEPHML.USR").find("carol") == std::string::npos; }));
    EXPECT_NE(GetFileAttributesA((base.mail + "\\alice").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesA((base.mail + "\\bob").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(testsupport::read_file(base.mail + "\\keep.txt"), "not a mailbox");
    click(manager, 173);  // Close
    EXPECT_TRUE(eventually([&] { return !IsWindow(manager); }));
    EXPECT_EQ(run.close(), 0);
}

// With ALT_FORWARD the user-details dialog edits the user's FORWARD file,
// and the road forwards that user's mail as the file says.
TEST(DesktopWindows, ForwardingEditedInTheUserDetailsSendsTheUsersMailOn) {
    desktop_base base("ALT_FORWARD: 1\r\n");
    desktop_run run;
    ASSERT_TRUE(run.start(base));
    run.command(158);
    HWND manager = run.dialog("Users defined for this system");
    ASSERT_NE(manager, nullptr);
    HWND list = GetDlgItem(manager, 101);
    ASSERT_NE(list, nullptr);
    SendMessageA(list, 1618 /* LDU_SELECT */, 1, 0);  // bob, the last row
    PostMessageA(manager, WM_COMMAND, 177, 0);       // Change...
    HWND details = run.dialog("User details");
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(window_text(GetDlgItem(details, 101)), "bob");
    click(details, 107);  // Forwarding...
    HWND editor = run.dialog("Forwarding for this user - FORWARD");
    ASSERT_NE(editor, nullptr);
    set_text(editor, 101, "FORWARD-TO: alice@test.example\r\nDELIVER-ALSO: N\r\n");
    click(editor, IDOK);
    ASSERT_TRUE(eventually([&] { return !IsWindow(editor); }));
    EXPECT_NE(testsupport::read_file(base.mail + "\\bob\\FORWARD").find("FORWARD-TO: alice@test.example"),
              std::string::npos);
    click(details, IDOK);
    ASSERT_TRUE(eventually([&] { return !IsWindow(details); }));
    click(manager, 173);  // Close
    ASSERT_TRUE(eventually([&] { return !IsWindow(manager); }));

    base.queue_submission("FWD", "bob", "for bob, read by alice");
    ASSERT_TRUE(base.wait_for_mail("alice", 1));
    std::string text = testsupport::read_file(base.mail + "\\alice\\" + base.mailbox("alice")[0]);
    EXPECT_NE(text.find("Subject: for bob, read by alice"), std::string::npos) << text;
    EXPECT_TRUE(base.mailbox("bob").empty()) << "DELIVER-ALSO: N keeps no copy";
    EXPECT_EQ(run.close(), 0);
}

}  // namespace
