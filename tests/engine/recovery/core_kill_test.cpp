// A core killed at random moments and started again delivers every
// submitted message exactly once, whole.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "tests/support/test_support.h"

namespace {

std::string probe_path() {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string dir(self);
    return dir.substr(0, dir.find_last_of('\\')) + "\\core_probe.exe";
}

PROCESS_INFORMATION start_probe(const std::string& dir) {
    std::string cmd = "\"" + probe_path() + "\" \"" + dir + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    return pi;
}

std::string message(int n) {
    std::string text = "From: ann@far.test\r\nMessage-ID: <m" + std::to_string(n) +
                       ">\r\nSubject: number " + std::to_string(n) + "\r\n\r\n";
    for (int i = 0; i < 10 + n % 40; ++i) text += "line " + std::to_string(i) + " of message " + std::to_string(n) + "\r\n";
    return text;
}

TEST(CoreRecovery, KilledCoreDeliversEveryMessageOnce) {
    testsupport::ScratchDir dir("kill");
    std::string queue = dir.file("QUEUE");
    CreateDirectoryA(queue.c_str(), nullptr);
    constexpr int count = 200;
    for (int n = 0; n < count; ++n) {
        ASSERT_TRUE(testsupport::write_file(queue + "\\S" + std::to_string(n) + ".101",
                                            "$$ ann@far.test\r\nbob@local.test\r\n\r\n" + message(n)));
    }
    std::mt19937 random(12345);
    constexpr int kills = 6;
    for (int k = 0; k < kills; ++k) {
        PROCESS_INFORMATION pi = start_probe(dir.path());
        Sleep(400 + random() % 1600);
        TerminateProcess(pi.hProcess, 9);
        WaitForSingleObject(pi.hProcess, 10000);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    PROCESS_INFORMATION pi = start_probe(dir.path());
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 240000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    EXPECT_EQ(code, 0u);

    std::map<int, int> seen;
    WIN32_FIND_DATAA found;
    std::string folder = dir.file("MAIL\\bob");
    HANDLE h = FindFirstFileA((folder + "\\*.CNM").c_str(), &found);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    do {
        int n = std::atoi(found.cFileName + 1);
        seen[n]++;
        EXPECT_EQ(testsupport::read_file(folder + "\\" + found.cFileName), message(n)) << found.cFileName;
    } while (FindNextFileA(h, &found));
    FindClose(h);
    for (int n = 0; n < count; ++n) EXPECT_EQ(seen[n], 1) << "message " << n;
    // A kill between a delivery and the recipient's state being written makes
    // the next start offer the message again; the mailbox's duplicate check
    // stops it. At most one such message per worker and kill.
    std::string dupes = testsupport::read_file(dir.file("DUPES.LOG"));
    int suppressed = 0;
    for (char c : dupes) suppressed += c == '\n';
    EXPECT_LE(suppressed, kills * 5);
    std::printf("%d kills, %d re-offered messages suppressed\n", kills, suppressed);
}

}  // namespace
