// tolvane.exe -W takes a submission file dropped into its queue and
// delivers it into the user's mailbox as one new-mail file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/core_program/core_program.h"

namespace {

using testsupport::file_names;

TEST(CoreRoad, SubmissionFileLandsInTheMailboxWithinTwoPolls) {
    core_install core;
    std::string mail = core.base.file("MAIL");
    CreateDirectoryA(mail.c_str(), nullptr);
    CreateDirectoryA((mail + "\\info").c_str(), nullptr);
    testsupport::write_file(mail + "\\ZEPHML.USR", "U;info;Info Desk\n");
    std::string log = core.base.file("JOBS.LOG");
    testsupport::write_file(core.base.file("TOLVANE.INI"),
                            "[General]\r\nMYNAME: test.example\r\nMAILQUEUE: " + core.queue() +
                                "\r\nNEWMAIL_PATH: " + mail + "\\~N\r\n\r\n[Tolvane]\r\nPOLL: 2\r\nLOGFILE: " +
                                log + "\r\n\r\n[Domains]\r\n*: test.example\r\n");
    core_process process;
    ASSERT_TRUE(start_core(&process, core.exe(), "-W -D \"" + core.base.path() + "\""));
    const std::string message = "From: Ann <ann@far.example>\r\nSubject: road test\r\n\r\nHello\r\n";
    ASSERT_TRUE(testsupport::write_file(core.queue() + "\\ROAD.101",
                                        "$$ ann@far.example\r\nT info@test.example\r\n\r\n" + message));
    // Two polls of 2 s, and the start-up, are well within the wait.
    std::vector<std::string> delivered;
    for (int i = 0; i < 150 && delivered.empty(); ++i) {
        Sleep(100);
        delivered = file_names(mail + "\\info\\*.CNM");
    }
    ASSERT_EQ(delivered.size(), 1u);
    std::string text = testsupport::read_file(mail + "\\info\\" + delivered[0]);
    EXPECT_NE(text.find("Subject: road test\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n\r\nHello\r\n"), std::string::npos) << text;
    // The finished job is deleted by the poll that delivered it.
    for (int i = 0; i < 100 && !file_names(core.queue() + "\\*.*").empty(); ++i) Sleep(100);
    EXPECT_TRUE(file_names(core.queue() + "\\*.*").empty());
    std::string lines = testsupport::read_file(log);
    EXPECT_EQ(lines.substr(0, 2), "I ") << lines;
    EXPECT_NE(lines.find("ann@far.example"), std::string::npos) << lines;
    EXPECT_EQ(run_command("taskkill /pid " + std::to_string(process.info.dwProcessId)), 0);
    EXPECT_EQ(process.wait(30000), 0);
    EXPECT_EQ(file_names(mail + "\\info\\*.CNM").size(), 1u);
}

}  // namespace
