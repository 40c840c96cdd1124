// A core started on a base directory whose version file predates the
// membership files converts every list's subscribers without a window, says
// so, writes the current versions and goes on running.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/core_program/core_program.h"

namespace {

// Starts the core with its standard error going into a file.
bool start_core_logged(core_process* process, const std::string& exe, const std::string& arguments,
                       const std::string& log) {
    // The log handle must be inheritable: a child can write to a redirected standard handle only
    // if it receives that handle at creation, which is also why CreateProcessA is told to inherit
    // handles.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // Sharing for both reading and writing lets the test read the log by path while the core still
    // has it open.
    HANDLE file = CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::string command = "\"" + exe + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // With this flag the child takes its three standard handles from startup, so standard input
    // has to be filled in too, although only the output is redirected.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = file;
    startup.hStdOutput = file;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    process->started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                      &startup, &process->info) != 0;
    // The child holds its own inherited handle, so this copy is closed whether or not the start
    // succeeded; keeping it would leave the log open in the test process.
    CloseHandle(file);
    return process->started;
}

// Reads the whole file again every 100 ms until the text turns up. Only the sleeps count towards
// the limit, so the default of 60000 means at most 600 tries, and the time spent reading comes on
// top.
bool wait_for_text(const std::string& path, const std::string& text, DWORD timeout_ms = 60000) {
    for (DWORD waited = 0; waited < timeout_ms; waited += 100) {
        if (testsupport::read_file(path).find(text) != std::string::npos) return true;
        Sleep(100);
    }
    return false;
}

// Sets up two lists in the old form, starts the core on them and checks the converted files while
// it runs, then the log once it has ended.
TEST(ListsRoad, AnOldListDirectoryIsUpgradedWithoutAWindow) {
    core_install core;
    std::string lists = core.base.file("LISTS.TOL");
    // The two lines differ on purpose: the one with a name must come back as an A line, the one
    // starting with a comma as an N line.
    testsupport::write_file(core.base.file("OLD.MLF"), "Ann <ann@far.example>\r\n,quiet@far.example\r\n");
    testsupport::write_file(core.base.file("NEWS.LST"), "bob@far.example\r\n");
    testsupport::write_file(lists, "old\r\n    FILE: " + core.base.file("OLD.MLF") + "\r\n\r\nnews\r\n    FILE: " +
                                       core.base.file("NEWS.LST") + "\r\n");
    // Read as hexadecimal, ff is 255, one below the 100 (256) that the core is expected to write
    // once it has converted the lists.
    testsupport::write_file(core.base.file("TOLVANE.VIF"), "List_Version: ff\r\n");
    testsupport::write_file(core.base.file("TOLVANE.INI"),
                            "[General]\r\nMYNAME: mail.test.example\r\nMAILQUEUE: " + core.queue() +
                                "\r\n\r\n[Tolvane]\r\nPOLL: 10\r\nLISTFILE: " + lists +
                                "\r\n\r\n[Domains]\r\ntest.example: test.example\r\n");
    std::string log = core.program.file("core.log");
    core_process process;
    ASSERT_TRUE(start_core_logged(&process, core.exe(), "-W -D \"" + core.base.path() + "\"", log));
    ASSERT_TRUE(wait_for_text(core.base.file("TOLVANE.VIF"), "List_Version: 100"))
        << testsupport::read_file(log);
    ASSERT_TRUE(wait_for_file(core.run_marker(), true));
    EXPECT_EQ(process.wait(0), -1);  // still running: nothing waits for an answer

    std::string old_members = testsupport::read_file(core.base.file("OLD.MLF"));
    // Searching backwards from position 0 can match only at the very start, so the header has to
    // be the first thing in the file. The list's address joins its name to MYNAME.
    EXPECT_EQ(old_members.rfind("# Tolvane List Membership File for list 'old@mail.test.example'\r\n", 0), 0u)
        << old_members;
    EXPECT_NE(old_members.find("A\tann@far.example\tAnn\t"), std::string::npos) << old_members;
    EXPECT_NE(old_members.find("N\tquiet@far.example\t"), std::string::npos) << old_members;
    // The old subscriber text survives unchanged under a second name, because the converted file
    // took over the name OLD.MLF.
    EXPECT_EQ(testsupport::read_file(core.base.file("OLD.V2X")), "Ann <ann@far.example>\r\n,quiet@far.example\r\n");
    // This list's file had another extension, so its members appear in a new file with the same
    // base name.
    EXPECT_NE(testsupport::read_file(core.base.file("NEWS.MLF")).find("A\tbob@far.example\t"), std::string::npos);
    // The lists were numbered and written back.
    EXPECT_NE(testsupport::read_file(lists).find("LIST_ID: 101"), std::string::npos);

    // Without the force switch taskkill only asks the process to close, so the core can shut down
    // in its own way and return 0.
    EXPECT_EQ(run_command("taskkill /pid " + std::to_string(process.info.dwProcessId)), 0);
    EXPECT_EQ(process.wait(30000), 0);
    std::string lines = testsupport::read_file(log);
    EXPECT_NE(lines.find("Conversion of Mailing List Subscription Files"), std::string::npos) << lines;
    EXPECT_NE(lines.find("converting (the default)"), std::string::npos) << lines;
    EXPECT_NE(lines.find("subscribers of list 'news' converted"), std::string::npos) << lines;
    EXPECT_NE(lines.find("mailing lists: 2 loaded"), std::string::npos) << lines;
}

}  // namespace
