/*
 * Checks create_directory_path against real folders in a scratch directory and against network
 * paths where nothing can or need be made. The call answers 1 when the path is there afterwards
 * and 0 when it could not be made. The first test doesn't rely on that answer alone: it asks
 * Windows for the attributes of each path as well.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "mailcore/engine/files/directory_path.h"
#include "tests/support/test_support.h"

namespace {

bool is_directory(const std::string& path) {
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so without the first
    // comparison a missing path would pass as a directory.
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(CreateDirectoryPath, CreatesEveryLevel) {
    testsupport::ScratchDir dir("cd");
    EXPECT_EQ(create_directory_path(dir.file("a\\b/c\\").c_str()), 1);
    EXPECT_TRUE(is_directory(dir.file("a\\b\\c")));
    EXPECT_EQ(create_directory_path(dir.file("a\\b\\c\\d").c_str()), 1);  // existing levels are fine
    EXPECT_TRUE(is_directory(dir.file("a\\b\\c\\d")));
    EXPECT_EQ(create_directory_path(dir.file("a\\\\double\\\\sep").c_str()), 1);
    EXPECT_TRUE(is_directory(dir.file("a\\double\\sep")));

    // Something other than a directory in the way: the call fails, at the
    // last level as well as in the middle.
    ASSERT_TRUE(testsupport::write_file(dir.file("file"), "x"));
    EXPECT_EQ(create_directory_path(dir.file("file\\sub").c_str()), 0);
    EXPECT_FALSE(is_directory(dir.file("file\\sub")));
    ASSERT_TRUE(testsupport::write_file(dir.file("a\\plain"), "x"));
    EXPECT_EQ(create_directory_path(dir.file("a\\plain").c_str()), 0);
}

TEST(CreateDirectoryPath, UncPrefixes) {
    struct {
        const char* path;
        int result;
    } cases[] = {
        {"\\\\server", 0},
        {"\\\\server\\", 0},
        {"//server", 0},
        {"\\\\server\\share", 1},  // nothing to create
        {"\\\\server\\share\\", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(create_directory_path(c.path), c.result) << c.path;
    // 400 characters exceed MAX_PATH (260); the call has to refuse them.
    std::string too_long(400, 'x');
    EXPECT_EQ(create_directory_path(too_long.c_str()), 0);
}

}  // namespace
