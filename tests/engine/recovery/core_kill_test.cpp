// tolvane.exe killed at random moments while it delivers, and started
// again, stores every submitted message exactly once, whole.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>

#include "tests/engine/core_program/core_program.h"

namespace {

// Builds the same text for the same number each time, so the test can recreate a message later and
// compare it without storing it. The length varies from 10 body lines for n = 0 to 49 for n = 39,
// then repeats.
std::string message(int n) {
    std::string text = "From: ann@far.test\r\nSubject: number " + std::to_string(n) + "\r\n\r\n";
    for (int i = 0; i < 10 + n % 40; ++i) text += "line " + std::to_string(i) + " of message " + std::to_string(n) + "\r\n";
    return text;
}

// Tells whether at least one directory entry matches the pattern.
bool any(const std::string& pattern) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return true;
}

TEST(CoreRecovery, KilledCoreStoresEveryMessageExactlyOnce) {
    core_install core;
    std::string mail = core.base.file("MAIL");
    std::string folder = mail + "\\bob";
    CreateDirectoryA(mail.c_str(), nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
    testsupport::write_file(mail + "\\ZEPHML.USR", "U;bob;Bob\n");
    testsupport::write_file(core.base.file("TOLVANE.INI"),
                            "[General]\r\nMYNAME: local.test\r\nMAILQUEUE: " + core.queue() + "\r\nNEWMAIL_PATH: " +
                                mail + "\\~N\r\n\r\n[Tolvane]\r\nPOLL: 1\r\nTWOPASSES: 0\r\n\r\n[Domains]\r\n*: local.test\r\n");
    constexpr int count = 300;
    for (int n = 0; n < count; ++n) {
        // A submission is an envelope followed by the message: the sender after $$, then the
        // recipient, then an empty line.
        ASSERT_TRUE(testsupport::write_file(core.queue() + "\\S" + std::to_string(n) + ".101",
                                            "$$ ann@far.test\r\nbob@local.test\r\n\r\n" + message(n)));
    }
    const std::string arguments = "-W -D \"" + core.base.path() + "\"";
    // The fixed seed repeats the same waits in each run, though where a kill lands still depends
    // on scheduling.
    std::mt19937 random(12345);
    constexpr int kills = 10;
    for (int k = 0; k < kills; ++k) {
        core_process process;
        ASSERT_TRUE(start_core(&process, core.exe(), arguments));
        // Waits between 900 and 2299 ms, so that kills fall at different stages of the work.
        Sleep(900 + random() % 1400);
        TerminateProcess(process.info.hProcess, 9);
        // TerminateProcess returns before the process has ended. Without this wait the next core
        // could start while the old one still holds its files.
        WaitForSingleObject(process.info.hProcess, 10000);
    }
    core_process last;
    ASSERT_TRUE(start_core(&last, core.exe(), arguments));
    // Allows about two minutes for submissions, control files and .QSB files to disappear; the
    // checks below run even if time runs out.
    for (int i = 0; i < 1200; ++i) {
        Sleep(100);
        if (!any(core.queue() + "\\*.101") && !any(core.queue() + "\\*.QCF") && !any(core.queue() + "\\*.QSB")) break;
    }
    // Without /f, taskkill asks the program to close, so the last core must shut down in order and
    // return 0.
    EXPECT_EQ(run_command("taskkill /pid " + std::to_string(last.info.dwProcessId)), 0);
    EXPECT_EQ(last.wait(30000), 0);

    std::map<int, int> seen;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "\\*.CNM").c_str(), &found);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    do {
        std::string text = testsupport::read_file(folder + "\\" + found.cFileName);
        size_t subject = text.find("Subject: number ");
        ASSERT_NE(subject, std::string::npos) << found.cFileName;
        // The text "Subject: number " is 16 characters long, so the number starts right after it.
        int n = std::atoi(text.c_str() + subject + 16);
        seen[n]++;
        std::string whole = message(n);
        // Only the end is compared, because delivery may put header lines in front. The min keeps
        // the subtraction from wrapping when the stored text is shorter than the message.
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), whole.size())), whole) << found.cFileName;
    } while (FindNextFileA(h, &found));
    FindClose(h);
    // Indexing the map gives 0 for a lost message, and a second copy shows up as 2.
    for (int n = 0; n < count; ++n) EXPECT_EQ(seen[n], 1) << "message " << n;
    // Nothing is left half-made in the mailbox, nothing failed.
    h = FindFirstFileA((folder + "\\*").c_str(), &found);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        EXPECT_EQ(name.size() > 4 ? name.substr(name.size() - 4) : name, ".CNM") << name;
    } while (FindNextFileA(h, &found));
    FindClose(h);
    EXPECT_FALSE(any(core.queue() + "\\*.QCK"));
}

}  // namespace
