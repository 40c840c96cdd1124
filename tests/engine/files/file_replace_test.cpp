// A replacement that meets a reader of the target: readers that share
// delete (another program looking at a state file) hold it only briefly, and
// the rename waits them out; a target held for longer keeps its old content.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "mailcore/engine/files/text_file_replace.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::file_names;
using testsupport::read_file;
using testsupport::write_file;

HANDLE open_for_reading(const std::string& path, DWORD share) {
    return CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(FileReplacement, WaitsOutAReaderThatHoldsTheTargetBriefly) {
    testsupport::ScratchDir dir("rpl");
    const std::string target = dir.file("STATE.TOL");
    ASSERT_TRUE(write_file(target, "Last: 0\r\n"));
    for (DWORD share : {FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_SHARE_READ}) {
        HANDLE reader = open_for_reading(target, share);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        std::thread closer([reader] {
            Sleep(200);
            CloseHandle(reader);
        });
        EXPECT_EQ(replace_text_file(target.c_str(), {"Last: 20261217093000"}), 1) << "share mode " << share;
        closer.join();
        EXPECT_EQ(read_file(target), "Last: 20261217093000\r\n");
        ASSERT_TRUE(write_file(target, "Last: 0\r\n"));
    }
    EXPECT_EQ(file_names(dir.file("*.TMP")).size(), 0u);
}

TEST(FileReplacement, ATargetHeldOpenFailsAndKeepsItsContent) {
    testsupport::ScratchDir dir("rpl");
    const std::string target = dir.file("STATE.TOL");
    ASSERT_TRUE(write_file(target, "Last: 0\r\n"));
    HANDLE holder = open_for_reading(target, FILE_SHARE_READ);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(replace_text_file(target.c_str(), {"Last: 20261217093000"}), 0);
    CloseHandle(holder);
    EXPECT_EQ(read_file(target), "Last: 0\r\n");
    EXPECT_EQ(file_names(dir.file("*.TMP")).size(), 0u);
}

}  // namespace
