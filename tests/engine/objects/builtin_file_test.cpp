// "_FILE": a file opened, read, written and positioned through the
// interface.
#include <windows.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "sample_types.h"
#include "tests/support/test_support.h"

namespace {

// Each test gets its own file object and scratch directory. TearDown runs before the members are
// destroyed, so the object is disposed before dir_ goes away.
class FileObject : public ::testing::Test {
protected:
    void SetUp() override {
        register_sample_types();
        ASSERT_EQ(oif_new("_FILE", nullptr, &file_, 0), OIF_OK);
    }
    void TearDown() override { oif_dispose_handle(file_); }

    // Runs a method on the file object. The cast is needed because oif_do_method takes its input
    // as a plain void pointer, and the defaults stand for a method without input or output.
    int32_t call(const char* method, const void* data = nullptr, int32_t size = 0, void* out = nullptr,
                 int32_t out_size = 0) {
        return oif_do_method(file_, method, const_cast<void*>(data), size, out, out_size);
    }
    // The name has to be set before "_open", which takes only the mode as its data. A null mode
    // leaves the choice to the "filemode" attribute set earlier.
    int32_t open(const std::string& path, const char* mode) {
        EXPECT_EQ(oif_set_attribute_str(file_, "filename", path.c_str()), OIF_OK);
        return call("_open", mode);
    }

    testsupport::ScratchDir dir_{"oiffile"};
    oif_handle file_ = 0;
};

TEST_F(FileObject, ReadsAFileToItsEnd) {
    std::string path = dir_.file("letter.txt");
    ASSERT_TRUE(testsupport::write_file(path, "Dear reader,\r\nhello."));
    ASSERT_EQ(open(path, "r"), OIF_OK);
    EXPECT_EQ(text_attribute(file_, "filename"), path);
    EXPECT_EQ(text_attribute(file_, "filemode"), "r");
    // 12 characters, 2 for the line break and 6 for "hello." make 20: the carriage return and line
    // feed are counted as two bytes, not translated to one.
    EXPECT_EQ(oif_get_attribute_int(file_, "filesize"), 20);

    std::string content;
    // The buffer is smaller than the file, so the 20 bytes take at least three reads. "_read"
    // answers the number of bytes delivered, and the loop ends on the first result that is not
    // positive.
    char chunk[8];
    int32_t r;
    while ((r = call("_read", nullptr, 0, chunk, sizeof chunk)) > 0) content.append(chunk, r);
    EXPECT_EQ(r, OIF_END_OF_FILE);
    EXPECT_EQ(content, "Dear reader,\r\nhello.");

    // Positions are 64-bit, passed in and out as 8 bytes. Offset 5 skips "Dear " and lands on the
    // "r" of "reader"; reading 6 bytes moves the position to 11.
    int64_t position = 5, now = 0;
    ASSERT_EQ(call("_seek", &position, 8, &now, 8), OIF_OK);
    EXPECT_EQ(now, 5);
    EXPECT_EQ(call("_read", nullptr, 0, chunk, 6), 6);
    EXPECT_EQ(std::string(chunk, 6), "reader");
    ASSERT_EQ(call("_tell", nullptr, 0, &now, 8), OIF_OK);
    EXPECT_EQ(now, 11);
    EXPECT_EQ(call("_tell", nullptr, 0, &now, 4), OIF_BUFFER_TOO_SMALL);
    EXPECT_EQ(call("_seek", &position, 8, &now, 4), OIF_BUFFER_TOO_SMALL);
    // The new position is optional output: leaving the buffer out is accepted, while one that is
    // too small is an error.
    EXPECT_EQ(call("_seek", &position, 8), OIF_OK);

    EXPECT_EQ(call("_write", "x", 1), OIF_REFUSED);  // opened for reading
    // The refused second "_open" leaves the file as it was, so the "_close" after it still
    // succeeds.
    EXPECT_EQ(call("_open"), OIF_FILE_ALREADY_OPEN);
    EXPECT_EQ(call("_close"), OIF_OK);
    EXPECT_EQ(call("_close"), OIF_FILE_NOT_OPEN);
    EXPECT_EQ(call("_read", nullptr, 0, chunk, sizeof chunk), OIF_FILE_NOT_OPEN);
}

TEST_F(FileObject, WritesAnExistingFileAndHoldsItExclusively) {
    std::string path = dir_.file("log.txt");
    ASSERT_TRUE(testsupport::write_file(path, "old text"));
    // The unknown letter is dropped when the mode is stored, so "wx" reads back as "w".
    ASSERT_EQ(oif_set_attribute_str(file_, "filemode", "wx"), OIF_OK);
    EXPECT_EQ(text_attribute(file_, "filemode"), "w");
    ASSERT_EQ(open(path, nullptr), OIF_OK);  // the mode set before
    // This open offers to share reading and writing, so its failure comes from the file object
    // holding the file without sharing it.
    HANDLE other = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
    // "_write" answers OIF_OK and not a byte count, unlike "_read".
    EXPECT_EQ(call("_write", "new", 3), OIF_OK);
    char chunk[4];
    EXPECT_EQ(call("_read", nullptr, 0, chunk, sizeof chunk), OIF_READ_FAILED);  // no read access
    EXPECT_EQ(call("_close"), OIF_OK);
    // Opening for writing neither empties the file nor moves to its end: "new" replaces "old" at
    // offset 0 and the remaining " text" survives.
    EXPECT_EQ(testsupport::read_file(path), "new text");
}

TEST_F(FileObject, EmptyMissingAndUnhandledFiles) {
    std::string empty = dir_.file("empty.txt");
    ASSERT_TRUE(testsupport::write_file(empty, ""));
    ASSERT_EQ(open(empty, "rw"), OIF_OK);
    EXPECT_EQ(text_attribute(file_, "filemode"), "rw");
    char chunk[4];
    // Having no bytes to deliver is reported as the end of the file, never as a count of 0.
    EXPECT_EQ(call("_read", nullptr, 0, chunk, sizeof chunk), OIF_END_OF_FILE);
    EXPECT_EQ(call("_close"), OIF_OK);

    EXPECT_EQ(open(dir_.file("missing.txt"), "r"), OIF_OPEN_FAILED);  // never created
    EXPECT_FALSE(testsupport::file_exists(dir_.file("missing.txt")));

    // The name still points at the missing file, so OIF_NOT_IMPLEMENTED instead of OIF_OPEN_FAILED
    // shows that the file type is checked before any attempt to open.
    EXPECT_EQ(oif_set_attribute_int(file_, "filetype", 1), OIF_OK);
    EXPECT_EQ(call("_open", "r"), OIF_NOT_IMPLEMENTED);
    EXPECT_EQ(call("_rewind"), OIF_NO_METHOD);
    // A known attribute that cannot be written answers OIF_REFUSED, an unknown one
    // OIF_NO_ATTRIBUTE.
    EXPECT_EQ(oif_set_attribute_int(file_, "filesize", 1), OIF_REFUSED);
    EXPECT_EQ(oif_set_attribute_int(file_, "colour", 1), OIF_NO_ATTRIBUTE);
}

TEST_F(FileObject, LongNamesAreCutTo255Characters) {
    std::string name(300, 'n');
    ASSERT_EQ(oif_set_attribute_str(file_, "filename", name.c_str()), OIF_OK);
    // 255 characters and the terminator fill the maximum size of 256 reported below. The cut is
    // silent, as the set still answers OIF_OK.
    EXPECT_EQ(text_attribute(file_, "filename"), std::string(255, 'n'));
    char small[5];
    ASSERT_EQ(oif_get_attribute(file_, "filename", small, sizeof small), OIF_OK);
    EXPECT_STREQ(small, "nnnn");
    oif_attribute_info info;
    ASSERT_EQ(oif_get_attribute_info(file_, "filename", &info), OIF_OK);
    EXPECT_EQ(info.type, 3u);
    EXPECT_EQ(info.maximum_size, 256u);
}

}  // namespace
