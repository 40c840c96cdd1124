// tolvane.exe -W delivers a message into a user's mailbox; a stand-in
// module DLL, called by the core, opens the mailbox through the services
// table, finds the message in the new-mail folder with its From, Subject and
// date, and reads it through the _fpln_ entries of the executable. A lock
// file held by a second program (this test) refuses the open until it goes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/engine/addresses/address_fixture.h"
#include "tests/engine/core_program/core_program.h"

namespace {

using testsupport::file_names;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(NewMailRoad, DeliveredMessageIsListedAndReadByAModule) {
    core_install core;
    const testsupport::ScratchDir& base = core.base;
    ASSERT_TRUE(CopyFileA(TEST_MODULE_DIR "\\MAILREAD.DLL", base.file("MAILREAD.DLL").c_str(), FALSE));
    std::string mail = base.file("MAIL");
    std::string box = mail + "\\info";
    CreateDirectoryA(mail.c_str(), nullptr);
    CreateDirectoryA(box.c_str(), nullptr);
    testsupport::write_file(mail + "\\ZEPHML.USR", "U;info;Info Desk\n");
    testsupport::write_file(base.file("ALIAS.TOL"),
                            addresstest::alias_file_bytes({{"reader@test.example", "daemon:MAILREAD.DLL;info"}}));
    testsupport::write_file(base.file("TOLVANE.INI"),
                            "[General]\r\nMYNAME: test.example\r\nMAILQUEUE: " + core.queue() + "\r\nNEWMAIL_PATH: " +
                                mail + "\\~N\r\n\r\n[Tolvane]\r\nPOLL: 1\r\nALIASFILE: " + base.file("ALIAS.TOL") +
                                "\r\n\r\n[Domains]\r\n*: test.example\r\n");
    core_process process;
    ASSERT_TRUE(start_core(&process, core.exe(), "-W -D \"" + base.path() + "\""));
    auto submit = [&](const std::string& name, const std::string& recipient) {
        return testsupport::write_file(core.queue() + "\\" + name + ".101",
                                       "$$ ann@far.example\r\nT " + recipient +
                                           "\r\n\r\nFrom: Ann Far <ann@far.example>\r\nSubject: road test\r\n"
                                           "Date: Wed, 16 Dec 2026 09:00:00 +0000\r\n\r\nHello from far\r\n");
    };
    auto reader_lines = [&](size_t lines) {
        std::string text;
        for (int i = 0; i < 200; ++i) {
            text = testsupport::read_file(base.file("READER.TXT"));
            size_t count = 0;
            for (char c : text) count += c == '\n';
            if (count >= lines) break;
            Sleep(100);
        }
        return text;
    };

    ASSERT_TRUE(submit("DELIVER", "info@test.example"));
    for (int i = 0; i < 200 && file_names(box + "\\*.CNM").empty(); ++i) Sleep(100);
    std::vector<std::string> delivered = file_names(box + "\\*.CNM");
    ASSERT_EQ(delivered.size(), 1u);

    ASSERT_TRUE(submit("READ1", "reader@test.example"));
    std::string seen = reader_lines(3);
    EXPECT_TRUE(contains(seen, "open uses=1 location=")) << seen;
    EXPECT_TRUE(contains(seen, ":My Mailbox messages=1 unread=1\n")) << seen;
    EXPECT_TRUE(contains(seen, "message " + delivered[0] + " from=Ann Far subject=road test date=2026-12-16")) << seen;
    EXPECT_TRUE(contains(seen, " body=yes\n")) << seen;
    // The mailbox was closed after the call: its listing is kept, its lock gone.
    EXPECT_TRUE(testsupport::file_exists(box + "\\newmail.cac"));
    EXPECT_FALSE(testsupport::file_exists(box + "\\MAILBOXM.LCK"));

    // Another program holds the mailbox.
    HANDLE lock = CreateFileA((box + "\\MAILBOXA.LCK").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(submit("READ2", "reader@test.example"));
    seen = reader_lines(4);
    EXPECT_TRUE(contains(seen, "\nopen refused\n")) << seen;
    CloseHandle(lock);
    DeleteFileA((box + "\\MAILBOXA.LCK").c_str());
    ASSERT_TRUE(submit("READ3", "reader@test.example"));
    seen = reader_lines(7);
    EXPECT_EQ(seen.rfind(" body=yes\n"), seen.size() - 10) << seen;

    EXPECT_EQ(run_command("taskkill /pid " + std::to_string(process.info.dwProcessId)), 0);
    EXPECT_EQ(process.wait(30000), 0);
    EXPECT_EQ(file_names(box + "\\*.CNM"), delivered);
    EXPECT_FALSE(testsupport::file_exists(box + "\\MAILBOXM.LCK"));
}

}  // namespace
