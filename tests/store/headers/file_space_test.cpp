/*
 * Checks file sizes and free disk space, including the results for missing files and for paths
 * without a drive letter.
 */
#include <gtest/gtest.h>

#include "mailcore/store/headers/file_space.h"
#include "tests/support/test_support.h"

namespace {

TEST(FileSpace, SizesAndFreeSpace) {
    testsupport::ScratchDir dir{"fs"};
    std::string path = dir.file("five.txt");
    ASSERT_TRUE(testsupport::write_file(path, "12345"));
    EXPECT_EQ(file_size_of(path.c_str()), 5);
    EXPECT_EQ(file_size_of(dir.file("missing").c_str()), -1);
    uint32_t size = 0, second = 7;
    // Unlike file_size_of, this returns 0 for success; second starts at 7 to prove it is written.
    EXPECT_EQ(get_file_size(path.c_str(), &size, &second), 0);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(second, 0u);
    EXPECT_NE(get_file_size(dir.file("missing").c_str(), &size, &second), 0);

    EXPECT_GT(path_free_kb(path.c_str()), 0);
    EXPECT_EQ(path_free_kb("relative\\path"), -1);
    EXPECT_EQ(path_free_kb("\\\\server\\share"), -1);
    EXPECT_GT(drive_free_kb('C'), 0);
}

}  // namespace
