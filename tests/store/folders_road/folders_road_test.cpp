// tolvane.exe -W delivers a message; a stand-in module DLL, called by the
// core, moves it from the new-mail folder into a Unix mailbox and copies it
// into a systemwide folder through the services table, and reads the copy
// through the _fplsw_ entries of the executable. The files show the rest:
// the mailbox, its index, the shared message file and the hierarchy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/addresses/address_fixture.h"
#include "tests/engine/core_program/core_program.h"

namespace {

using testsupport::file_names;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(FoldersRoad, AModuleFilesNewMailIntoAUnixMailboxAndASharedFolder) {
    core_install core;
    const testsupport::ScratchDir& base = core.base;
    ASSERT_TRUE(CopyFileA(TEST_MODULE_DIR "\\FILER.DLL", base.file("FILER.DLL").c_str(), FALSE));
    std::string mail = base.file("MAIL");
    std::string box = mail + "\\info";
    std::string shared = base.file("SHARED");
    CreateDirectoryA(mail.c_str(), nullptr);
    CreateDirectoryA(box.c_str(), nullptr);
    CreateDirectoryA(shared.c_str(), nullptr);
    CreateDirectoryA((shared + "\\0000CAFE.MAI").c_str(), nullptr);
    testsupport::write_file(shared + "\\0000CAFE.MAI\\ZFFOLDER.ID", "Everyone" + std::string(42, ' '));
    testsupport::write_file(mail + "\\ZEPHML.USR", "U;info;Info Desk\n");
    testsupport::write_file(base.file("ALIAS.TOL"),
                            addresstest::alias_file_bytes({{"filer@test.example", "daemon:FILER.DLL;info"}}));
    testsupport::write_file(base.file("TOLVANE.INI"),
                            "[General]\r\nMYNAME: test.example\r\nMAILQUEUE: " + core.queue() + "\r\nNEWMAIL_PATH: " +
                                mail + "\\~N\r\n\r\n[Tolvane]\r\nPOLL: 1\r\nALIASFILE: " + base.file("ALIAS.TOL") +
                                "\r\n\r\n[Domains]\r\n*: test.example\r\n");
    // The shared directory is the core's environment's.
    SetEnvironmentVariableA("MAI", shared.c_str());
    core_process process;
    bool started = start_core(&process, core.exe(), "-W -D \"" + base.path() + "\"");
    SetEnvironmentVariableA("MAI", nullptr);
    ASSERT_TRUE(started);
    auto submit = [&](const std::string& name, const std::string& recipient) {
        return testsupport::write_file(core.queue() + "\\" + name + ".101",
                                       "$$ ann@far.example\r\nT " + recipient +
                                           "\r\n\r\nFrom: Ann Far <ann@far.example>\r\nSubject: road test\r\n"
                                           "Date: Wed, 16 Dec 2026 09:00:00 +0000\r\n\r\nHello from far\r\n");
    };
    ASSERT_TRUE(submit("DELIVER", "info@test.example"));
    for (int i = 0; i < 200 && file_names(box + "\\*.CNM").empty(); ++i) Sleep(100);
    ASSERT_EQ(file_names(box + "\\*.CNM").size(), 1u);

    ASSERT_TRUE(submit("FILE", "filer@test.example"));
    std::string seen;
    for (int i = 0; i < 300 && !contains(seen, "shared "); ++i) {
        Sleep(100);
        seen = testsupport::read_file(base.file("FILER.TXT"));
    }
    EXPECT_TRUE(contains(seen, "moved=1 filed=1\n")) << seen;
    EXPECT_TRUE(contains(seen, "copied=1 subject=road test\n")) << seen;
    EXPECT_TRUE(contains(seen, ".CNR body=yes\n")) << seen;

    EXPECT_EQ(run_command("taskkill /pid " + std::to_string(process.info.dwProcessId)), 0);
    EXPECT_EQ(process.wait(30000), 0);
    // The new mail went into the Unix mailbox, whole, after its separator.
    EXPECT_TRUE(file_names(box + "\\*.CNM").empty());
    std::vector<std::string> mailboxes = file_names(box + "\\*.MBX");
    ASSERT_EQ(mailboxes.size(), 1u);
    std::string stored = testsupport::read_file(box + "\\" + mailboxes[0]);
    EXPECT_EQ(stored.substr(0, 13), "From ???@??? ");
    EXPECT_TRUE(contains(stored, "\r\nSubject: road test\r\n")) << stored;
    EXPECT_TRUE(contains(stored, "\r\n\r\nHello from far\r\n")) << stored;
    EXPECT_EQ(file_names(box + "\\*.ZFG").size(), 1u);
    std::vector<std::string> copies = file_names(shared + "\\0000CAFE.MAI\\*.CNR");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(contains(testsupport::read_file(shared + "\\0000CAFE.MAI\\" + copies[0]), "Hello from far"));
    // The hierarchy was written at the mailbox's close: the folder with its role.
    std::string hierarchy = testsupport::read_file(box + "\\HIERARCH.ZF");
    EXPECT_TRUE(contains(hierarchy, "0,512,")) << hierarchy;
    EXPECT_TRUE(contains(hierarchy, ",\"Filed\"\n")) << hierarchy;
    EXPECT_FALSE(contains(hierarchy, "Everyone")) << hierarchy;
}

}  // namespace
