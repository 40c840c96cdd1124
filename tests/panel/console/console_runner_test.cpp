/*
 * Runs console_probe.exe through ConsoleRunner and checks that its lines arrive complete, in order
 * and on the GUI thread. RelayLinesTo sends each line to a window as a message; LogWindow stands
 * in for the main window and collects them. Nothing arrives unless that thread handles messages,
 * so a test starts its runners, calls PumpUntilDone and only then looks at the lines.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "panel/core/console/console_runner.h"
#include "panel/core/console/gui_line_relay.h"
#include "panel/core/process/process_launch.h"
#include "panel/core/process/process_search.h"

namespace {

// Expects the probe beside the test executable. The path is quoted because the folder may contain
// blanks; callers append the arguments.
std::wstring probe() {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dir(self, n);
    return panel::QuoteArgument(dir.substr(0, dir.find_last_of(L'\\')) + L"\\console_probe.exe");
}

// A hidden window that collects the relayed lines on this (the GUI) thread,
// as the main window's log does.
class LogWindow {
public:
    LogWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ConsoleRunnerTestLog";
        // Fails for a second LogWindow in the same process, as the class is still registered;
        // CreateWindowW then uses the existing one, which has the same procedure.
        RegisterClassW(&wc);
        hwnd_ = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        // Messages sent during creation arrive before this pointer is set, so proc may use it only
        // for the relayed lines.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        thread_ = GetCurrentThreadId();
    }
    ~LogWindow() { DestroyWindow(hwnd_); }
    HWND hwnd() const { return hwnd_; }

    // Pumps messages until the runners are done and their lines delivered.
    void PumpUntilDone(const std::vector<panel::ConsoleRunner*>& runners) {
        const ULONGLONG end = GetTickCount64() + 20000;
        for (;;) {
            // Finished is read before the queue is emptied. The other way round, a line posted
            // between the two steps could be left behind; so the loop ends only after a pass that
            // began finished and found no message.
            bool done = true;
            for (auto* r : runners) done = done && r->Finished();
            MSG m;
            bool had = false;
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) { had = true; DispatchMessageW(&m); }
            if (done && !had) return;
            if (GetTickCount64() > end) { ADD_FAILURE() << "runner did not finish"; return; }
            Sleep(10);
        }
    }

    std::vector<std::string> lines;
    bool wrong_thread = false;

private:
    static LRESULT CALLBACK proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
        if (msg == panel::kConsoleLineMessage) {
            auto* self = reinterpret_cast<LogWindow*>(GetWindowLongPtrW(h, GWLP_USERDATA));
            self->lines.push_back(panel::TakeRelayedLine(l));
            if (GetCurrentThreadId() != self->thread_) self->wrong_thread = true;
            return 0;
        }
        return DefWindowProcW(h, msg, w, l);
    }
    HWND hwnd_;
    DWORD thread_;
};

TEST(ConsoleRunner, OutputAndErrorLinesReachTheWindowInOrder) {
    LogWindow log;
    // Declared after the window and so destroyed before it, which keeps the handle valid for as
    // long as the runner exists.
    panel::ConsoleRunner runner(probe() + L" line 300", panel::RelayLinesTo(log.hwnd()));
    ASSERT_TRUE(runner.Start());
    log.PumpUntilDone({&runner});
    // 300 numbered lines and "line end", which has no line break and must still be delivered. Odd
    // lines come from standard output and even ones from standard error, so the order holds across
    // both streams.
    ASSERT_EQ(log.lines.size(), 301u);
    for (int n = 1; n <= 300; ++n) ASSERT_EQ(log.lines[n - 1], "line " + std::to_string(n));
    EXPECT_EQ(log.lines.back(), "line end");
    EXPECT_FALSE(log.wrong_thread);
}

TEST(ConsoleRunner, TwoRunnersEachKeepTheirOwnOrder) {
    LogWindow log;
    panel::ConsoleRunner a(probe() + L" alpha 100", panel::RelayLinesTo(log.hwnd()));
    panel::ConsoleRunner b(probe() + L" beta 100", panel::RelayLinesTo(log.hwnd()));
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    log.PumpUntilDone({&a, &b});
    std::map<std::string, std::vector<std::string>> by_tag;
    // How the two outputs mix is left open, so lines are sorted by tag first: "alpha 7" becomes
    // "7" under "alpha".
    for (const std::string& l : log.lines) by_tag[l.substr(0, l.find(' '))].push_back(l.substr(l.find(' ') + 1));
    ASSERT_EQ(by_tag["alpha"].size(), 101u);
    ASSERT_EQ(by_tag["beta"].size(), 101u);
    for (const char* tag : {"alpha", "beta"}) {
        for (int n = 1; n <= 100; ++n) ASSERT_EQ(by_tag[tag][n - 1], std::to_string(n)) << tag;
        EXPECT_EQ(by_tag[tag].back(), "end");
    }
}

TEST(ConsoleRunner, ACommandThatCannotStartReportsIt) {
    panel::ConsoleRunner runner(L"\"C:\\no such folder\\nothing.exe\"", [](const std::string&) {});
    EXPECT_FALSE(runner.Start());
    // A runner that never started counts as finished, so a loop waiting for it would not hang.
    EXPECT_TRUE(runner.Finished());
}

TEST(ConsoleRunner, ReleasingTheRunnerDoesNotWaitForTheCommand) {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dir(self, n);
    const std::wstring image = dir.substr(0, dir.find_last_of(L'\\')) + L"\\console_probe.exe";
    const ULONGLONG start = GetTickCount64();
    {
        panel::ConsoleRunner runner(probe() + L" sleep 4", [](const std::string&) {});
        ASSERT_TRUE(runner.Start());
    }
    // The probe stays up for 4 seconds, so a destructor that waited for it would go past this
    // limit of 3.
    EXPECT_LT(GetTickCount64() - start, 3000u);
    // Still running after the release: the runner has neither waited for the command nor ended it.
    EXPECT_TRUE(panel::IsProcessRunning(image, true));
    // It ends on its own: a console whose program was terminated outlives
    // it under Wine and would hold the test's output open.
    const ULONGLONG end = GetTickCount64() + 20000;
    while (panel::IsProcessRunning(image, true) && GetTickCount64() < end) Sleep(100);
}

}  // namespace
