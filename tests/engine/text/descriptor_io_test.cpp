/*
 * Checks line reading and formatted writing on C runtime descriptors. The scratch files are opened
 * in binary mode, so line ends are compared byte for byte. Each read goes on where the last one
 * stopped, so the expectations must stay in file order.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>

#include <string>

#include "mailcore/engine/files/descriptor_io.h"
#include "tests/support/test_support.h"

namespace {

TEST(DescriptorIo, ReadsLineByLineAndSkipsTheRestOfLongLines) {
    testsupport::ScratchDir dir("fd");
    std::string path = dir.file("lines.txt");
    std::string long_line(200, 'L');
    ASSERT_TRUE(testsupport::write_file(path, "first\n" + long_line + "\nsecond\r\nlast"));
    int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY);
    ASSERT_NE(fd, -1);
    char buffer[16];
    EXPECT_EQ(read_descriptor_line(buffer, sizeof buffer, fd), 6);
    EXPECT_STREQ(buffer, "first\n");
    // A 16-byte buffer takes 13 characters here; the other 187 and their line feed are dropped,
    // not returned by the next call.
    EXPECT_EQ(read_descriptor_line(buffer, sizeof buffer, fd), 13);  // size - 3 characters
    EXPECT_EQ(std::string(buffer), std::string(13, 'L'));
    EXPECT_EQ(read_descriptor_line(buffer, sizeof buffer, fd), 8);  // continues after the long line
    EXPECT_STREQ(buffer, "second\r\n");
    EXPECT_EQ(read_descriptor_line(buffer, sizeof buffer, fd), 4);
    EXPECT_STREQ(buffer, "last");
    EXPECT_EQ(read_descriptor_line(buffer, sizeof buffer, fd), 0);
    _close(fd);
}

TEST(DescriptorIo, PrintfWritesTheFormattedText) {
    testsupport::ScratchDir dir("fd");
    std::string path = dir.file("out.txt");
    int fd = _open(path.c_str(), _O_CREAT | _O_WRONLY | _O_BINARY, 0600);
    ASSERT_NE(fd, -1);
    // The result is the number of bytes written: "count=42" and the line feed make 9.
    EXPECT_EQ(descriptor_printf(fd, "%s=%d\n", "count", 42), 9);
    _close(fd);
    EXPECT_EQ(testsupport::read_file(path), "count=42\n");
}

}  // namespace
