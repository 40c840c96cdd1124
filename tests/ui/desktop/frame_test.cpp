// The frame of the real tolvane.exe: opening, clock, tray, closing, the
// close rules and the frame's place across runs.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "desktop_core.h"

#include <shellapi.h>

namespace {

constexpr UINT FRAME_TRAY_NOTIFY = 6612;

HWND status_bar_of(HWND frame) {
    for (HWND child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgItem(child, 210)) return child;
    }
    return nullptr;
}

TEST(Frame, DesktopStartOpensTheFrameAndRunsTheMailServerInIt) {
    desktop_base base;
    base.queue_submission("ONE", "alice", "first");
    base.queue_submission("TWO", "bob", "second");
    desktop_run run;
    ASSERT_TRUE(run.start(base));
    EXPECT_TRUE(IsWindowVisible(run.frame));
    EXPECT_TRUE(testsupport::file_exists(base.core.run_marker()));

    // The clock ticks in the status bar.
    HWND bar = status_bar_of(run.frame);
    ASSERT_NE(bar, nullptr);
    std::regex clock("[0-9]{1,2}:[0-9]{2}:[0-9]{2}");
    EXPECT_TRUE(eventually([&] { return std::regex_match(window_text(GetDlgItem(bar, 210)), clock); }))
        << window_text(GetDlgItem(bar, 210));

    EXPECT_TRUE(base.wait_for_mail("alice", 1));
    EXPECT_TRUE(base.wait_for_mail("bob", 1));
    EXPECT_EQ(run.close(), 0);
    EXPECT_FALSE(testsupport::file_exists(base.core.run_marker()));
}

// Whether this desktop has a notification area that takes icons (Wine's
// desktop without a display driver has none).
bool desktop_has_tray() {
    HWND owner = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    NOTIFYICONDATAA data{};
    data.cbSize = NOTIFYICONDATAA_V1_SIZE;
    data.hWnd = owner;
    data.uID = 1;
    data.uFlags = NIF_TIP;
    bool added = Shell_NotifyIconA(NIM_ADD, &data) != 0;
    if (added) Shell_NotifyIconA(NIM_DELETE, &data);
    DestroyWindow(owner);
    return added;
}

TEST(Frame, MinimisingPutsItInTheTrayAndADoubleClickThereRestoresIt) {
    desktop_base base;
    desktop_run run;
    ASSERT_TRUE(run.start(base));
    bool tray = desktop_has_tray();
    PostMessageA(run.frame, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    if (tray) {
        EXPECT_TRUE(eventually([&] { return !IsWindowVisible(run.frame); })) << "the frame hides behind its tray icon";
    } else {
        // Without a notification area the frame stays minimised on the task bar.
        EXPECT_TRUE(eventually([&] { return IsIconic(run.frame) && IsWindowVisible(run.frame); }));
    }
    PostMessageA(run.frame, FRAME_TRAY_NOTIFY, 8008, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(eventually([&] { return IsWindowVisible(run.frame) && !IsIconic(run.frame); }));
    // A single click on the icon does nothing.
    PostMessageA(run.frame, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(eventually([&] { return !IsWindowVisible(run.frame) || IsIconic(run.frame); }));
    PostMessageA(run.frame, FRAME_TRAY_NOTIFY, 8008, WM_LBUTTONDOWN);
    Sleep(500);
    EXPECT_TRUE(!IsWindowVisible(run.frame) || IsIconic(run.frame));
    EXPECT_EQ(run.close(), 0);
}

// Closed at any moment, the core shuts down cleanly: every message was
// delivered or is still in the queue, and the next run delivers the rest,
// none twice.
TEST(Frame, ClosingTheFrameLosesNothingFromTheQueue) {
    desktop_base base;
    constexpr size_t queued = 40;
    for (size_t i = 0; i < queued; ++i) {
        base.queue_submission("Q" + std::to_string(i), "alice", "queued " + std::to_string(i));
    }
    {
        desktop_run run;
        ASSERT_TRUE(run.start(base));
        // Closed while the queue is being worked through.
        ASSERT_TRUE(base.wait_for_mail("alice", 1));
        EXPECT_EQ(run.close(), 0);
    }
    EXPECT_FALSE(testsupport::file_exists(base.core.run_marker()));
    core_process again;
    ASSERT_TRUE(start_core(&again, base.core.exe(), "-W -D \"" + base.core.base.path() + "\""));
    EXPECT_TRUE(base.wait_for_mail("alice", queued));
    Sleep(3000);  // one more poll: nothing is delivered twice
    std::vector<std::string> delivered = base.mailbox("alice");
    EXPECT_EQ(delivered.size(), queued);
    std::set<std::string> subjects;
    for (const std::string& name : delivered) {
        std::string text = testsupport::read_file(base.mail + "\\alice\\" + name);
        size_t at = text.find("Subject: ");
        if (at != std::string::npos) subjects.insert(text.substr(at, text.find('\r', at) - at));
    }
    EXPECT_EQ(subjects.size(), queued) << "each message once";
    EXPECT_EQ(run_command("taskkill /pid " + std::to_string(again.info.dwProcessId)), 0);
    EXPECT_EQ(again.wait(30000), 0);
}

TEST(Frame, WithHardQuitTheCloseBoxAndExitOnlyMinimise) {
    desktop_base base("HARD_QUIT: 1\r\n");
    desktop_run run;
    ASSERT_TRUE(run.start(base));
    for (UINT how : {0u, 111u}) {
        if (how) {
            run.command(how);
        } else {
            PostMessageA(run.frame, WM_CLOSE, 0, 0);
        }
        EXPECT_TRUE(eventually([&] { return !IsWindowVisible(run.frame) || IsIconic(run.frame); })) << how;
        EXPECT_EQ(run.process.wait(500), -1) << "still running after " << how;
        PostMessageA(run.frame, FRAME_TRAY_NOTIFY, 8008, WM_LBUTTONDBLCLK);
        ASSERT_TRUE(eventually([&] { return IsWindowVisible(run.frame) && !IsIconic(run.frame); }));
    }
}

TEST(Frame, TheFrameKeepsItsPlaceAcrossARestart) {
    desktop_base base;
    {
        desktop_run run;
        ASSERT_TRUE(run.start(base));
        SetWindowPos(run.frame, nullptr, 40, 30, 700, 500, SWP_NOZORDER);
        EXPECT_EQ(run.close(), 0);
    }
    std::string stored = testsupport::read_file(base.core.base.file("WINDOWS.TOL"));
    EXPECT_NE(stored.find("Frame,40,30,700,500\r\n"), std::string::npos) << stored;
    desktop_run run;
    ASSERT_TRUE(run.start(base));
    RECT rect;
    GetWindowRect(run.frame, &rect);
    EXPECT_EQ(rect.left, 40);
    EXPECT_EQ(rect.top, 30);
    EXPECT_EQ(rect.right - rect.left, 700);
    EXPECT_EQ(rect.bottom - rect.top, 500);
    EXPECT_EQ(run.close(), 0);
}

// A start with the frame shows "SPLASH4" until the frame is up; a second
// start from the same program directory shows "MULTI" and ends with 2,
// leaving the first core running.
TEST(Frame, SplashWhileStartingAndMultiOnASecondStart) {
    desktop_base base;
    desktop_run run;
    ASSERT_TRUE(start_core(&run.process, base.core.exe(), "-D \"" + base.core.base.path() + "\""));
    // The starting core pumps no messages: the box is found by the text
    // Windows keeps for it (GetWindowText asks no other process).
    HWND splash = nullptr;
    EXPECT_TRUE(eventually([&] {
        for (HWND w = FindWindowExA(nullptr, nullptr, "#32770", nullptr); w && !splash;
             w = FindWindowExA(nullptr, w, "#32770", nullptr)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            char text[64] = "";
            GetWindowTextA(w, text, sizeof text);
            if (owner == run.process.info.dwProcessId && IsWindowVisible(w) &&
                std::string(text) == "Tolvane/32 is starting") {
                splash = w;
            }
        }
        return splash != nullptr;
    }, 20000));
    run.frame = run.window("Q32FRAME", "Tolvane/32", 30000);
    ASSERT_NE(run.frame, nullptr);
    EXPECT_TRUE(eventually([&] { return !IsWindow(splash); })) << "the splash goes when the frame is up";
    ASSERT_TRUE(eventually([&] { return WaitForInputIdle(run.process.info.hProcess, 0) == 0; }, 30000));

    desktop_run second;
    ASSERT_TRUE(start_core(&second.process, base.core.exe(), "-D \"" + base.core.base.path() + "\""));
    HWND multi = second.dialog("Tolvane/32 is already running", 30000);
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(second.process.wait(500), -1) << "the box waits for the administrator";
    click(multi, IDOK);
    EXPECT_EQ(second.process.wait(testsupport::patience_ms(30000)), 2);
    EXPECT_TRUE(IsWindow(run.frame));
    EXPECT_EQ(run.close(), 0);
}

}  // namespace
