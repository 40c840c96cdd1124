// tolvane.exe -W delivers a message; a stand-in module DLL, called by the
// core, moves it from the new-mail folder into a Unix mailbox and copies it
// into a systemwide folder through the services table, and reads the copy
// through the _fplsw_ entries of the executable. The files show the rest:
// the mailbox, its index, the shared message file and the hierarchy. The
// module also moves new mail into a version-2 folder and reads it back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/addresses/address_fixture.h"
#include "tests/engine/core_program/core_program.h"

namespace {

using testsupport::file_names;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A base directory whose user info has a mailbox, with FILER.DLL beside it
// and the address filer@test.example routed to it with the given parameter.
struct filer_road {
    core_install core;
    std::string mail, box;
    explicit filer_road(const std::string& parameter) {
        const testsupport::ScratchDir& base = core.base;
        EXPECT_TRUE(CopyFileA(TEST_MODULE_DIR "\\FILER.DLL", base.file("FILER.DLL").c_str(), FALSE));
        mail = base.file("MAIL");
        box = mail + "\\info";
        CreateDirectoryA(mail.c_str(), nullptr);
        CreateDirectoryA(box.c_str(), nullptr);
        testsupport::write_file(mail + "\\ZEPHML.USR", "U;info;Info Desk\n");
        testsupport::write_file(base.file("ALIAS.TOL"), addresstest::alias_file_bytes(
                                                             {{"filer@test.example", "daemon:FILER.DLL;" + parameter}}));
        testsupport::write_file(base.file("TOLVANE.INI"),
                                "[General]\r\nMYNAME: test.example\r\nMAILQUEUE: " + core.queue() +
                                    "\r\nNEWMAIL_PATH: " + mail + "\\~N\r\n\r\n[Tolvane]\r\nPOLL: 1\r\nALIASFILE: " +
                                    base.file("ALIAS.TOL") + "\r\n\r\n[Domains]\r\n*: test.example\r\n");
    }
    bool submit(const std::string& name, const std::string& recipient, const std::string& body = "Hello from far\r\n") {
        return testsupport::write_file(core.queue() + "\\" + name + ".101",
                                       "$$ ann@far.example\r\nT " + recipient +
                                           "\r\n\r\nFrom: Ann Far <ann@far.example>\r\nSubject: road test\r\n"
                                           "Date: Wed, 16 Dec 2026 09:00:00 +0000\r\n\r\n" + body);
    }
    // What FILER.TXT says once it holds the text, or after 30 s.
    std::string filer_report(const std::string& awaited) {
        std::string seen;
        for (int i = 0; i < 300 && !contains(seen, awaited); ++i) {
            Sleep(100);
            seen = testsupport::read_file(core.base.file("FILER.TXT"));
        }
        return seen;
    }
};

TEST(FoldersRoad, AModuleFilesNewMailIntoAUnixMailboxAndASharedFolder) {
    filer_road road("info");
    core_install& core = road.core;
    const testsupport::ScratchDir& base = core.base;
    const std::string& box = road.box;
    std::string shared = base.file("SHARED");
    CreateDirectoryA(shared.c_str(), nullptr);
    CreateDirectoryA((shared + "\\0000CAFE.MAI").c_str(), nullptr);
    testsupport::write_file(shared + "\\0000CAFE.MAI\\ZFFOLDER.ID", "Everyone" + std::string(42, ' '));
    // The shared directory is the core's environment's.
    SetEnvironmentVariableA("MAI", shared.c_str());
    core_process process;
    bool started = start_core(&process, core.exe(), "-W -D \"" + base.path() + "\"");
    SetEnvironmentVariableA("MAI", nullptr);
    ASSERT_TRUE(started);
    auto submit = [&](const std::string& name, const std::string& recipient) { return road.submit(name, recipient); };
    ASSERT_TRUE(submit("DELIVER", "info@test.example"));
    for (int i = 0; i < 200 && file_names(box + "\\*.CNM").empty(); ++i) Sleep(100);
    ASSERT_EQ(file_names(box + "\\*.CNM").size(), 1u);

    ASSERT_TRUE(submit("FILE", "filer@test.example"));
    std::string seen = road.filer_report("shared ");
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

// A message that holds byte 0x1A (the end mark of a version-2 folder's
// messages) moves into such a folder whole: read back from there it has its
// every byte, and the new-mail file goes only then.
TEST(FoldersRoad, AMessageHoldingTheEndMarkMovesIntoAVersion2FolderWhole) {
    filer_road road("v2:info");
    core_process process;
    ASSERT_TRUE(start_core(&process, road.core.exe(), "-W -D \"" + road.core.base.path() + "\""));
    const std::string body = "before the mark \x1A after the mark\r\nand a line after it\r\n";
    ASSERT_TRUE(road.submit("DELIVER", "info@test.example", body));
    for (int i = 0; i < 200 && file_names(road.box + "\\*.CNM").empty(); ++i) Sleep(100);
    ASSERT_EQ(file_names(road.box + "\\*.CNM").size(), 1u);
    ASSERT_TRUE(road.submit("KEEP", "filer@test.example"));
    std::string seen = road.filer_report("v2 kept=");
    EXPECT_EQ(run_command("taskkill /pid " + std::to_string(process.info.dwProcessId)), 0);
    EXPECT_EQ(process.wait(30000), 0);

    EXPECT_TRUE(contains(seen, "v2 moved=1\nv2 kept=1\n")) << seen;
    std::string kept = testsupport::read_file(road.core.base.file("KEPT1.TXT"));
    EXPECT_TRUE(contains(kept, "Subject: road test\r\n")) << kept;
    EXPECT_EQ(kept.substr(kept.size() < body.size() ? 0 : kept.size() - body.size()), body);
    EXPECT_TRUE(file_names(road.box + "\\*.CNM").empty());
}

}  // namespace
