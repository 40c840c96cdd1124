// tolvane.exe's alert thread against a loopback POP3 notification server:
// 30 seconds after start the notices are fetched, handed to the local user
// of ALERT_USERS as new mail with their date kept behind a comment, and the
// server's time is kept in MLNOTIFY.TOL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/core_program/core_program.h"
#include "tests/engine/network/linux_helper.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using testsupport::file_names;

TEST(CoreAlerts, NoticesReachTheLocalUserAndTheServerTimeIsKept) {
    std::string name = nettest::scratch_name("core-notices");
    std::string notices = std::string(PORT_DIR_WIN) + "\\" + name;
    CreateDirectoryA(notices.c_str(), nullptr);
    testsupport::write_file(notices + "\\1.txt",
                            "From alerts@vendor.example Mon Dec 14 10:00:00 2026\n"
                            "Subject: Security notice\nDATE: Mon, 14 Dec 2026 10:00:00 +0000\n\n"
                            "Update now.\n.dotted line\n");
    // The server is outside the system: what it sends gets the header rules
    // of any delivered message, whatever it hides in the header (a NUL
    // byte in its "empty" line keeps the lines after it in the header).
    const char forged[] = "Subject: Release notes\nX-ZFFlags: 16 5 0 FAKEID\n\0\nX-ZFDFrom: The Boss\n"
                          "X-ZF\rFlags: 16 5 0 FAKEID\n\nVersion 2 is out.\n";
    testsupport::write_file(notices + "\\2.txt", std::string(forged, sizeof forged - 1));
    nettest::LoopbackServer server("pop3", std::string(PORT_DIR_UNIX) + "/" + name);
    ASSERT_GT(server.port(), 0);

    core_install core;
    std::string mail = core.base.file("MAIL");
    CreateDirectoryA(mail.c_str(), nullptr);
    CreateDirectoryA((mail + "\\alice").c_str(), nullptr);
    testsupport::write_file(mail + "\\ZEPHML.USR", "U;alice;Alice\n");
    testsupport::write_file(core.base.file("MLNOTIFY.TOL"), "Last: 0\r\nOther: kept\r\n");
    testsupport::write_file(core.base.file("TOLVANE.INI"),
                            "[General]\r\nMYNAME: test.example\r\nMAILQUEUE: " + core.queue() + "\r\nNEWMAIL_PATH: " +
                                mail + "\\~N\r\n\r\n[Tolvane]\r\nPOLL: 10\r\nALERT_HOST: 127.0.0.1:" +
                                std::to_string(server.port()) +
                                "\r\nALERT_USERS: alice, \"nobody\"\r\nALERT_ACCOUNT: tolvane\r\n"
                                "ALERT_PASSWORD: alert-secret\r\n\r\n[Domains]\r\n*: test.example\r\n");

    core_process process;
    ASSERT_TRUE(start_core(&process, core.exe(), "-W -D \"" + core.base.path() + "\""));
    std::string state;
    // The first check comes 30 s after the start and may take up to the
    // check's own 60 s time-out on a loaded machine.
    const DWORD deadline = GetTickCount() + testsupport::patience_ms(150000);
    do {
        state = testsupport::read_file(core.base.file("MLNOTIFY.TOL"));
        if (contains(state, "Last: 20261217093000") && file_names(mail + "\\alice\\*.CNM").size() == 2) break;
        Sleep(100);
    } while (static_cast<LONG>(GetTickCount() - deadline) < 0);
    EXPECT_EQ(run_command("taskkill /pid " + std::to_string(process.info.dwProcessId)), 0);
    EXPECT_EQ(process.wait(30000), 0);

    EXPECT_EQ(state, "Last: 20261217093000\r\nOther: kept\r\n");
    std::vector<std::string> delivered = file_names(mail + "\\alice\\*.CNM");
    ASSERT_EQ(delivered.size(), 2u);
    std::string both;
    for (const std::string& file : delivered) both += testsupport::read_file(mail + "\\alice\\" + file);
    EXPECT_TRUE(contains(both, "Subject: Security notice\r\n"
                               "Comment: Notification's Original DATE: Mon, 14 Dec 2026 10:00:00 +0000\r\n"
                               "Date: "))
        << both;
    EXPECT_FALSE(contains(both, "From alerts@vendor.example")) << both;
    EXPECT_TRUE(contains(both, "\r\n.dotted line\r\n")) << both;
    EXPECT_TRUE(contains(both, "Version 2 is out.\r\n")) << both;
    for (const char* field : {"ZFFlags", "ZFDFrom", "The Boss"}) EXPECT_FALSE(contains(both, field)) << both;
    EXPECT_TRUE(contains(both, std::string("\r\n\0\r\n", 5))) << both;
    EXPECT_TRUE(contains(both, "\r\nX-ZF\r\nFlags: 16 5 0 FAKEID\r\n")) << both;
    std::string session = testsupport::read_file(notices + "\\session.txt");
    EXPECT_TRUE(contains(session, "USER tolvane\r\nPASS alert-secret\r\nXALT 0 3\r\nRTIM\r\nSTAT\r\nLIST\r\nRETR 1\r\n"
                                  "RETR 2\r\nQUIT\r\n"))
        << session;
    testsupport::remove_tree(notices);
}

// A silent alert server holds nothing up: a stop asked for while the check
// waits for the server's greeting ends the core at once (not at the
// check's time-out), with its whole clean-up and no word of job workers.
TEST(CoreAlerts, ASilentAlertServerDoesNotHoldUpTheStop) {
    std::string marker = nettest::scratch_name("silent-connected") + ".txt";
    nettest::LoopbackServer server("silent", std::string(PORT_DIR_UNIX) + "/" + marker);
    ASSERT_GT(server.port(), 0);
    core_install core;
    std::string mail = core.base.file("MAIL");
    CreateDirectoryA(mail.c_str(), nullptr);
    CreateDirectoryA((mail + "\\alice").c_str(), nullptr);
    testsupport::write_file(mail + "\\ZEPHML.USR", "U;alice;Alice\n");
    testsupport::write_file(core.base.file("TOLVANE.INI"),
                            "[General]\r\nMYNAME: test.example\r\nMAILQUEUE: " + core.queue() + "\r\nNEWMAIL_PATH: " +
                                mail + "\\~N\r\n\r\n[Tolvane]\r\nPOLL: 10\r\nALERT_HOST: 127.0.0.1:" +
                                std::to_string(server.port()) + "\r\nALERT_USERS: alice\r\n\r\n"
                                "[Domains]\r\n*: test.example\r\n");
    std::string errors = core.base.file("stderr.txt");
    core_process process;
    ASSERT_TRUE(start_core(&process, core.exe(), "-W -D \"" + core.base.path() + "\"", errors));
    std::string marker_win = std::string(PORT_DIR_WIN) + "\\" + marker;
    ASSERT_TRUE(wait_for_file(marker_win, true, 90000));
    DeleteFileA(marker_win.c_str());
    DWORD asked = GetTickCount();
    EXPECT_EQ(run_command("taskkill /pid " + std::to_string(process.info.dwProcessId)), 0);
    EXPECT_EQ(process.wait(60000), 0);
    DWORD took = GetTickCount() - asked;
    EXPECT_LT(took, testsupport::patience_ms(10000));
    std::string said = testsupport::read_file(errors);
    EXPECT_TRUE(contains(said, "shut down (Q32.RUN removed)")) << said;
    EXPECT_FALSE(contains(said, "warning")) << said;
}

}  // namespace
