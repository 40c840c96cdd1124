/*
 * Tests reading numbered, typed items from a resource file, either through an index loaded at
 * opening or by reading entries from the file as needed. Both ways must give the same bytes and
 * the same errors, so several tests run once with each. A failing call returns null or 0 and
 * leaves its reason in resource_last_error, which is read straight after the call. Blocks that the
 * reader allocates are released with tracked_free.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/resource/resource_file.h"
#include "resource_test_files.h"
#include "tests/support/test_support.h"

namespace {

const std::string kSmall = program_folder_file("resource_small.dat");

// Opens the file on construction and closes it on destruction, so a failed ASSERT that leaves the
// test early still closes it.
struct open_file {
    resource_file file{};
    explicit open_file(const std::string& path, int load_index = 1) {
        EXPECT_EQ(open_resource_file(path.c_str(), load_index, &file), 1) << resource_error_text(resource_last_error());
    }
    ~open_file() { close_resource_file(&file); }
};

TEST(ResourceFile, ItemsOfEachKindReadTheSameWithAndWithoutIndex) {
    open_file indexed(kSmall, 1), streamed(kSmall, 0);
    ASSERT_NE(indexed.file.index, nullptr);
    ASSERT_EQ(streamed.file.index, nullptr);
    ASSERT_EQ(indexed.file.count, 8);  // items 0-6 and the closing entry
    // Four header bytes and seven entries of eight bytes put the first item's data at byte 60.
    EXPECT_EQ(indexed.file.data_offset, 4u + 7u * 8u);
    for (int item = 0; item <= 6; ++item) {
        EXPECT_EQ(item_bytes(item, RESOURCE_ANY_TYPE, &indexed.file),
                  item_bytes(item, RESOURCE_ANY_TYPE, &streamed.file)) << "item " << item;
    }
    // The lengths are given because items keep their final zero byte: "Hello, %s" is 9 characters,
    // so the item has 10 bytes. Built from the literal alone, the string would stop before that
    // byte.
    EXPECT_EQ(item_bytes(0, RESOURCE_FORMAT, &indexed.file), std::string("Hello, %s\0", 10));
    EXPECT_EQ(item_bytes(2, RESOURCE_TEXT, &streamed.file), std::string("line one\nline two\0", 18));
    EXPECT_EQ(item_bytes(3, RESOURCE_ANY_TYPE, &indexed.file), "");  // a gap in the source
    // A negative type byte compares as a signed byte on both paths.
    EXPECT_EQ(item_bytes(6, 0x5a, &streamed.file).size(), 10u);
}

TEST(ResourceFile, ServesItemsUpToCountMinusTwoOnly) {
    for (int load_index : {1, 0}) {
        open_file f(kSmall, load_index);
        int count = f.file.count;
        // With a count of 8 the last item is 6; number 7 is the closing entry and must be refused.
        // The text <null> marks a refused item and so differs from the empty string of an empty
        // item.
        EXPECT_NE(item_bytes(count - 2, RESOURCE_ANY_TYPE, &f.file), "<null>");
        for (int item : {count - 1, count, -1, 70000}) {
            EXPECT_EQ(item_bytes(item, RESOURCE_ANY_TYPE, &f.file), "<null>") << item;
            EXPECT_EQ(resource_last_error(), RESOURCE_NO_SUCH_ITEM);
        }
    }
}

TEST(ResourceFile, TypeMismatchGivesNullAndAnyTypeReadsIt) {
    for (int load_index : {1, 0}) {
        open_file f(kSmall, load_index);
        EXPECT_EQ(item_bytes(0, RESOURCE_TEXT, &f.file), "<null>");
        EXPECT_EQ(resource_last_error(), RESOURCE_WRONG_TYPE);
        EXPECT_NE(item_bytes(0, RESOURCE_ANY_TYPE, &f.file), "<null>");
    }
}

TEST(ResourceFile, ShortMaximumReadsThatManyBytesWithoutTerminator) {
    open_file f(kSmall);
    char buffer[16];
    // The filler shows where writing stops: after five bytes the sixth is still #, so no
    // terminator was added.
    memset(buffer, '#', sizeof buffer);
    ASSERT_EQ(read_resource_item(0, RESOURCE_FORMAT, buffer, 5, &f.file), buffer);
    EXPECT_EQ(std::string(buffer, 6), "Hello#");
    // Without a buffer the new block holds min(maximum, length) bytes.
    void* block = read_resource_item(0, RESOURCE_ANY_TYPE, nullptr, 3, &f.file);
    ASSERT_NE(block, nullptr);
    // The block holds just three bytes without a terminator, so it must be compared by length and
    // not as a string.
    EXPECT_EQ(memcmp(block, "Hel", 3), 0);
    tracked_free(block);
}

TEST(ResourceFile, StringListBecomesPointers) {
    open_file f(kSmall, 0);
    resource_string_list* list = load_resource_string_list(1, &f.file);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 3);
    EXPECT_STREQ(list->strings[0], "alpha");
    EXPECT_STREQ(list->strings[1], "");
    EXPECT_STREQ(list->strings[2], "gamma \"quoted\"");
    // The pointer after the last string is null, so the list can be walked with or without its
    // count.
    EXPECT_EQ(list->strings[3], nullptr);
    // Freeing the list is enough; its strings are not released one by one.
    tracked_free(list);
    EXPECT_EQ(load_resource_string_list(0, &f.file), nullptr);  // not a list
}

TEST(ResourceFile, DamagedStringListIsRefused) {
    open_file f(kSmall);
    // Item 4 claims 32767 entries in 12 bytes.
    EXPECT_EQ(load_resource_string_list(4, &f.file), nullptr);
    EXPECT_EQ(resource_last_error(), RESOURCE_BAD_STRING_LIST);
}

TEST(ResourceFile, VersionBelow256IsRefused) {
    resource_file file{};
    EXPECT_EQ(open_resource_file(program_folder_file("resource_v255.dat").c_str(), 1, &file), 0);
    EXPECT_EQ(resource_last_error(), RESOURCE_OLD_VERSION);
    // A refused open leaves the descriptor at -1. The zero it started with would be a valid
    // descriptor number.
    EXPECT_EQ(file.descriptor, -1);
}

TEST(ResourceFile, TruncatedFilesGiveClearErrors) {
    testsupport::ScratchDir dir("res");
    std::string whole = testsupport::read_file(kSmall);
    ASSERT_GT(whole.size(), 60u);
    // Each case keeps the first bytes of a sound file. Three bytes are less than the 4-byte
    // header; 20 bytes hold the header and two of the seven entries; 64 bytes hold the whole index
    // and 4 of the 10 bytes of item 0.
    struct Case {
        size_t keep;
        int load_index;
        resource_error open_error;  // RESOURCE_OK: opens, but items fail
    } cases[] = {
        {0, 1, RESOURCE_SHORT_HEADER},
        {3, 0, RESOURCE_SHORT_HEADER},
        {20, 1, RESOURCE_SHORT_INDEX},
        {20, 0, RESOURCE_OK},     // entries read one by one: item 0 has no data
        {4 + 7 * 8 + 4, 1, RESOURCE_OK},  // data area cut inside item 0
    };
    for (const Case& c : cases) {
        std::string path = dir.file("cut" + std::to_string(c.keep) + ".dat");
        // The two cases that keep 20 bytes share a file name, so the second writes the file again.
        ASSERT_TRUE(testsupport::write_file(path, whole.substr(0, c.keep)));
        resource_file file{};
        int opened = open_resource_file(path.c_str(), c.load_index, &file);
        // A refused open leaves nothing to close, so the loop moves on without calling
        // close_resource_file.
        if (c.open_error != RESOURCE_OK) {
            EXPECT_EQ(opened, 0) << c.keep;
            EXPECT_EQ(resource_last_error(), c.open_error) << c.keep;
            continue;
        }
        ASSERT_EQ(opened, 1) << c.keep;
        // Without a loaded index the damage goes unnoticed at opening and appears only when an
        // item is read.
        EXPECT_EQ(load_resource_item(0, RESOURCE_ANY_TYPE, &file), nullptr) << c.keep;
        EXPECT_NE(resource_last_error(), RESOURCE_OK);
        EXPECT_STRNE(resource_error_text(resource_last_error()), "");
        close_resource_file(&file);
    }
}

TEST(ResourceFile, MissingFileAndClosedHandle) {
    resource_file file{};
    EXPECT_EQ(open_resource_file("C:\\no\\such\\file.dat", 1, &file), 0);
    EXPECT_EQ(resource_last_error(), RESOURCE_CANNOT_OPEN);
    // The failed open marked the file as closed, so reading reports RESOURCE_NOT_OPEN and does not
    // touch a descriptor.
    EXPECT_EQ(read_resource_item(0, RESOURCE_ANY_TYPE, nullptr, 10, &file), nullptr);
    EXPECT_EQ(resource_last_error(), RESOURCE_NOT_OPEN);
    // Closing a file that is not open counts as success, so cleanup code may call it without
    // checking first.
    EXPECT_EQ(close_resource_file(&file), 1);
}

}  // namespace
