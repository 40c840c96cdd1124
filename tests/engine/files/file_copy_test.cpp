/*
 * Exercises the file helpers on real files in scratch directories: comparing identity, copying,
 * moving, and counting open streams and descriptors. Two conventions for results meet here:
 * same_file and the copy functions answer 1 or 0, while move_file answers 0 for success and -1 for
 * failure. Failure cases also look at the files afterwards, because a refused call must leave
 * their content as it was and no *.TMP file beside them.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <fcntl.h>

#include <string>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/file_copy.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

// Makes 50000 bytes in a pattern that repeats every 251 positions. That length does not divide a
// 4096-byte block, so a block lost, doubled or swapped changes the content. All values from 0 to
// 250 occur, among them the line ends and Ctrl-Z that a text-mode copy would damage.
std::string big_content() {
    std::string s;
    for (int i = 0; i < 50000; ++i) s += static_cast<char>(i * 7 % 251);
    return s;
}

TEST(SameFile, ComparesIdentityNotNames) {
    testsupport::ScratchDir dir("sf");
    ASSERT_TRUE(write_file(dir.file("a.txt"), "same bytes"));
    ASSERT_TRUE(write_file(dir.file("b.txt"), "same bytes"));
    EXPECT_EQ(same_file(dir.file("a.txt").c_str(), dir.file("A.TXT").c_str()), 1);
    EXPECT_EQ(same_file(dir.file("a.txt").c_str(), (dir.path() + "\\.\\a.txt").c_str()), 1);
    EXPECT_EQ(same_file(dir.file("a.txt").c_str(), dir.file("b.txt").c_str()), 0);
    ASSERT_TRUE(CreateDirectoryA(dir.file("sub").c_str(), nullptr));
    ASSERT_TRUE(write_file(dir.file("sub\\a.txt"), "same bytes"));
    EXPECT_EQ(same_file(dir.file("a.txt").c_str(), dir.file("sub\\a.txt").c_str()), 0);
    // Not every file system has hard links, so the check runs only where the link could be made.
    if (CreateHardLinkA(dir.file("link.txt").c_str(), dir.file("a.txt").c_str(), nullptr)) {
        EXPECT_EQ(same_file(dir.file("a.txt").c_str(), dir.file("link.txt").c_str()), 1);
    }
    EXPECT_EQ(same_file(dir.file("a.txt").c_str(), dir.file("missing").c_str()), 0);
}

TEST(CopyFile, CopiesAndReplaces) {
    testsupport::ScratchDir dir("cp");
    std::string content = big_content();
    ASSERT_TRUE(write_file(dir.file("src"), content));
    ASSERT_TRUE(write_file(dir.file("dst"), "old and longer than nothing"));
    // 50000 bytes are 12 blocks of 4096 and a short last one of 848.
    set_copy_buffer_size(4096);  // several blocks
    EXPECT_EQ(copy_file(dir.file("dst").c_str(), dir.file("src").c_str()), 1);
    // The buffer size is a setting outside any single copy, so it would stay at 4096 for the
    // copies that follow.
    set_copy_buffer_size(20480);
    EXPECT_EQ(read_file(dir.file("dst")), content);
    EXPECT_EQ(copy_file(dir.file("new").c_str(), dir.file("src").c_str()), 1);
    EXPECT_EQ(read_file(dir.file("new")), content);
    ASSERT_TRUE(write_file(dir.file("empty"), ""));
    // An empty source must still replace: the 50000 bytes already in dst have to go.
    EXPECT_EQ(copy_file(dir.file("dst").c_str(), dir.file("empty").c_str()), 1);
    EXPECT_EQ(read_file(dir.file("dst")), "");
}

TEST(CopyFile, FailuresLeaveTheDestinationAlone) {
    testsupport::ScratchDir dir("cf");
    ASSERT_TRUE(write_file(dir.file("dst"), "keep me"));
    EXPECT_EQ(copy_file(dir.file("dst").c_str(), dir.file("missing").c_str()), 0);
    // Windows sees dst and DST as one file. A copy that emptied its destination before reading
    // would destroy the source here.
    EXPECT_EQ(copy_file(dir.file("dst").c_str(), dir.file("DST").c_str()), 0);  // onto itself
    EXPECT_EQ(read_file(dir.file("dst")), "keep me");
    EXPECT_EQ(copy_file(dir.file("no\\such\\dir\\x").c_str(), dir.file("dst").c_str()), 0);
    // No temporary copy is left behind.
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(dir.file("*.TMP").c_str(), &data);
    EXPECT_EQ(find, INVALID_HANDLE_VALUE);
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
}

TEST(MoveFile, MovesButNeverOverwrites) {
    testsupport::ScratchDir dir("mv");
    ASSERT_TRUE(write_file(dir.file("a"), "A"));
    ASSERT_TRUE(write_file(dir.file("b"), "B"));
    // An existing destination refuses the move, whether it is a file or, further down, a
    // directory.
    EXPECT_EQ(move_file(dir.file("a").c_str(), dir.file("b").c_str()), -1);
    EXPECT_EQ(read_file(dir.file("a")), "A");
    EXPECT_EQ(read_file(dir.file("b")), "B");
    ASSERT_TRUE(CreateDirectoryA(dir.file("d").c_str(), nullptr));
    EXPECT_EQ(move_file(dir.file("a").c_str(), dir.file("d").c_str()), -1);

    EXPECT_EQ(move_file(dir.file("a").c_str(), dir.file("d\\moved").c_str()), 0);
    EXPECT_FALSE(testsupport::file_exists(dir.file("a")));
    EXPECT_EQ(read_file(dir.file("d\\moved")), "A");
    EXPECT_EQ(move_file(dir.file("missing").c_str(), dir.file("x").c_str()), -1);
}

TEST(MoveFile, RefusedRenameNeverLeavesTheFileTwiceOrOverwrites) {
    testsupport::ScratchDir dir("mv");
    ASSERT_TRUE(write_file(dir.file("a"), "A"));
    // A reader that lets others read but not delete: the rename is refused,
    // the copy can be made, the source cannot be taken away.
    HANDLE reader = CreateFileA(dir.file("a").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(move_file(dir.file("a").c_str(), dir.file("b").c_str()), -1);
    CloseHandle(reader);
    EXPECT_EQ(read_file(dir.file("a")), "A");
    EXPECT_FALSE(testsupport::file_exists(dir.file("b"))) << "a failed move leaves no copy behind";

    // The copy the fallback makes never replaces anything.
    ASSERT_TRUE(write_file(dir.file("c"), "C"));
    // The copy functions take the destination first, whereas move_file takes the source first.
    EXPECT_EQ(copy_file_as_new(dir.file("c").c_str(), dir.file("a").c_str()), 0);
    EXPECT_EQ(read_file(dir.file("c")), "C");
    EXPECT_EQ(copy_file_as_new(dir.file("d").c_str(), dir.file("a").c_str()), 1);
    EXPECT_EQ(read_file(dir.file("d")), "A");
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(dir.file("*.TMP").c_str(), &found);
    EXPECT_EQ(find, INVALID_HANDLE_VALUE) << "no temporary copy is left";
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
}

TEST(CountedFiles, CountOpenStreamsAndDescriptors) {
    testsupport::ScratchDir dir("cnt");
    ASSERT_TRUE(write_file(dir.file("f"), "x"));
    // The checks compare with the counts at the start, not with zero, so files already open
    // elsewhere in the process don't matter.
    int32_t streams = open_stream_count(), descriptors = open_descriptor_count();
    FILE* stream = counted_fopen(dir.file("f").c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    int fd = counted_open(dir.file("f").c_str(), _O_RDONLY, 0);
    ASSERT_NE(fd, -1);
    EXPECT_EQ(open_stream_count(), streams + 1);
    EXPECT_EQ(open_descriptor_count(), descriptors + 1);
    FILE* wrapped = counted_fdopen(fd, "rb");  // the descriptor becomes a stream
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(open_stream_count(), streams + 2);
    EXPECT_EQ(open_descriptor_count(), descriptors);
    // Closing the stream also closes the descriptor under it, so fd gets no counted_close of its
    // own.
    counted_fclose(wrapped);
    counted_fclose(stream);
    // Failed opens, and closes of nothing, must not move either count; the last two checks would
    // show it.
    EXPECT_EQ(counted_fopen(dir.file("missing").c_str(), "rb"), nullptr);
    EXPECT_EQ(counted_open(dir.file("missing").c_str(), _O_RDONLY, 0), -1);
    EXPECT_EQ(counted_close(-1), -1);
    counted_fclose(nullptr);
    EXPECT_EQ(open_stream_count(), streams);
    EXPECT_EQ(open_descriptor_count(), descriptors);
}

}  // namespace
