/*
 * Checks the repair that turns a commented-out localhost entry of a hosts file back into an active
 * one. The test for a single line comes first, then the repair of whole files with its result
 * codes. The repair is given its path, so the tests run on files in scratch folders and compare
 * the full content afterwards, including line ends.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "panel/core/startup/hosts_repair.h"
#include "tests/panel/panel_test_support.h"
#include "tests/support/test_support.h"

using paneltest::wide;

namespace {

TEST(HostsRepair, TellsTheCommentedOutLocalhostEntryFromOtherLines) {
    struct Case {
        const char* line;
        bool commented_localhost;
    };
    const Case cases[] = {
        {"#\t127.0.0.1       localhost", true},
        {"# 127.0.0.1 localhost", true},
        {"  ##127.0.0.1\tLOCALHOST   # loopback", true},
        {"127.0.0.1    localhost", false},
        {"127.0.0.1 mysite.test # my project", false},
        {"127.0.0.1\tlocalhost # kept", false},
        {"# 127.0.0.1 mysite.test", false},
        {"# 127.0.0.10 localhost", false},
        {"# 127.0.0.1 localhost.example", false},
        {"# localhost name resolution is handled within DNS itself; 127.0.0.1", false},
        {"#\t::1             localhost", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_commented_localhost_line(c.line), c.commented_localhost) << c.line;
}

TEST(HostsRepair, ReplacesTheFirstCommentedLocalhostLineAndNothingElse) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
        HostsRepair result;
    };
    // The new line has four spaces whatever blanks the old one had, and takes over the old line's
    // ending. In the second case the last line is a duplicate and stays commented out.
    const Case cases[] = {
        {"system default file",
         "# Hosts file\r\n#\r\n# localhost name resolution is handled within DNS itself.\r\n"
         "#\t127.0.0.1       localhost\r\n#\t::1             localhost\r\n",
         "# Hosts file\r\n#\r\n# localhost name resolution is handled within DNS itself.\r\n"
         "127.0.0.1    localhost\r\n#\t::1             localhost\r\n",
         HostsRepair::Replaced},
        {"user entries with remarks stay, unix line ends kept",
         "127.0.0.1 mysite.test # my project\n# 127.0.0.1 old.test\n# 127.0.0.1 localhost\n# 127.0.0.1 localhost",
         "127.0.0.1 mysite.test # my project\n# 127.0.0.1 old.test\n127.0.0.1    localhost\n# 127.0.0.1 localhost",
         HostsRepair::Replaced},
        {"already repaired", "127.0.0.1    localhost\r\n::1 localhost\r\n", "127.0.0.1    localhost\r\n::1 localhost\r\n",
         HostsRepair::NothingToRepair},
        {"empty file", "", "", HostsRepair::NothingToRepair},
    };
    for (const Case& c : cases) {
        testsupport::ScratchDir dir("hosts");
        std::string path = dir.file("hosts");
        testsupport::write_file(path, c.before);
        EXPECT_EQ(repair_localhost_entry(wide(path)), c.result) << c.name;
        EXPECT_EQ(testsupport::read_file(path), c.after) << c.name;
        // The file with this suffix must be gone whatever the result, also when nothing was
        // replaced.
        EXPECT_FALSE(testsupport::file_exists(path + ".vantora-new")) << c.name;
    }
}

TEST(HostsRepair, AFileWithNothingToRepairIsNotWritten) {
    testsupport::ScratchDir dir("hosts");
    std::string path = dir.file("hosts");
    testsupport::write_file(path, "127.0.0.1    localhost\r\n");
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // Without a valid handle nothing would block a write, and the test would prove nothing.
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Held open without write sharing: any attempt to write would fail.
    EXPECT_EQ(repair_localhost_entry(wide(path)), HostsRepair::NothingToRepair);
    CloseHandle(file);
}

TEST(HostsRepair, UnreadableOrUnsavableFilesAreLeftAlone) {
    testsupport::ScratchDir dir("hosts");
    EXPECT_EQ(repair_localhost_entry(wide(dir.file("missing"))), HostsRepair::Unreadable);
    // A folder in place of the file counts as unreadable too, not as a file with nothing to
    // repair.
    EXPECT_EQ(repair_localhost_entry(wide(dir.path())), HostsRepair::Unreadable);

    std::string path = dir.file("hosts");
    // It needs an entry to repair: without one the call would end with NothingToRepair and never
    // come to saving.
    const std::string original = "#\t127.0.0.1       localhost\r\n";
    testsupport::write_file(path, original);
    // Another program holds it without write or delete sharing, as a missing
    // administrator right does: reading works, saving does not.
    HANDLE holder = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(repair_localhost_entry(wide(path)), HostsRepair::NotSaved);
    // Released before the content is read back, so that read_file can open the file whatever
    // sharing it asks for.
    CloseHandle(holder);
    EXPECT_EQ(testsupport::read_file(path), original);
    EXPECT_FALSE(testsupport::file_exists(path + ".vantora-new"));
}

}  // namespace
