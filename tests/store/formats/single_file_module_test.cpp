/*
 * Checks the module that presents a single message file as if it lay in a folder. The fixture
 * installs it, takes its block from the format table and writes a small message to a scratch
 * directory. A summary has to be attached to the file before the module's entries can open it, and
 * detaching clears it again. Flags given when attaching decide whether release also detaches and
 * whether detach deletes the file. The tests call through the function pointers in the block, as
 * well as the attach and detach functions directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "mailcore/store/formats/format_table.h"
#include "mailcore/store/formats/single_file/single_file_module.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::file_exists;
using testsupport::read_file;
using testsupport::write_file;

// module is borrowed from the table and must not be used after TearDown has discarded the modules.
class SingleFile : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(install_format_module(FORMAT_SLOT_SINGLE_FILE, single_file_register, ""), 1);
        module = format_module_table()->slots[FORMAT_SLOT_SINGLE_FILE];
        path = dir.file("one.msg");
        ASSERT_TRUE(write_file(path, "Subject: hi\r\n\r\nbody\r\n"));
    }
    void TearDown() override { discard_format_modules(); }

    testsupport::ScratchDir dir{"sf"};
    std::string path;
    format_module* module = nullptr;
};

TEST_F(SingleFile, RegistrationFillsTheBlock) {
    EXPECT_EQ(module->capabilities, 0x03u);
    EXPECT_EQ(module->version, 0);
    EXPECT_EQ(module->display_name[0], '\0');
    EXPECT_EQ(module->default_instance, nullptr);
    EXPECT_EQ(module->control, nullptr);
    EXPECT_EQ(module->copy_message, nullptr);
    // Entries with nothing to search or create still exist and accept nulls: they answer 0, while
    // ending a search answers 1.
    EXPECT_EQ(module->find_first_message(nullptr, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(module->create_folder(nullptr, nullptr), 0);
    EXPECT_EQ(module->end_finding_messages(nullptr, nullptr), 1);
    EXPECT_EQ(single_file_folder()->module_slot, FORMAT_SLOT_SINGLE_FILE);
}

TEST_F(SingleFile, OpenReadSeekThroughTheEntries) {
    message_summary summary{};
    // Opening needs the link made by attach; without it the result is -1, whereas a valid message
    // number may be 0.
    EXPECT_EQ(module->open_message(nullptr, nullptr, &summary, -1, 0), -1);  // never attached
    ASSERT_EQ(single_file_folder_attach(&summary, path.c_str(), 0), 1);
    EXPECT_EQ(summary.folder, single_file_folder());
    int message = module->open_message(nullptr, summary.folder, &summary, -1, 0);
    ASSERT_GE(message, 0);
    // Zeroed and one byte longer than the read, so the 7 bytes read end in a NUL.
    char buffer[8] = {};
    EXPECT_EQ(module->read(message, buffer, 7), 7);
    EXPECT_EQ(std::string(buffer), "Subject");
    // Seek reports success as 1, not the new position; tell gives the position.
    EXPECT_EQ(module->seek(message, 15), 1);
    EXPECT_EQ(module->tell(message), 15);
    EXPECT_EQ(module->close_message(message), 1);
    EXPECT_EQ(single_file_folder_detach(&summary), 1);
    EXPECT_EQ(summary.folder, nullptr);
    EXPECT_EQ(summary.record_number, 0u);
    // A second detach finds no folder in the summary and reports 0, so repeating it does no harm.
    EXPECT_EQ(single_file_folder_detach(&summary), 0);
}

TEST_F(SingleFile, DetachDeletesOnlyWithFlag) {
    message_summary keep{}, remove{};
    ASSERT_EQ(single_file_folder_attach(&keep, path.c_str(), 0), 1);
    EXPECT_EQ(single_file_folder_detach(&keep), 1);
    EXPECT_TRUE(file_exists(path));
    // The same file is attached again, this time with the delete flag, so the flag alone makes the
    // difference.
    ASSERT_EQ(single_file_folder_attach(&remove, path.c_str(), SINGLE_FILE_DELETE_ON_DETACH), 1);
    EXPECT_EQ(single_file_folder_detach(&remove), 1);
    EXPECT_FALSE(file_exists(path));
}

TEST_F(SingleFile, ReleaseDetachesOnlyWithFlag) {
    message_summary listed{}, kept{};
    // Both summaries refer to the same file, and only the first asks to be detached on release.
    ASSERT_EQ(single_file_folder_attach(&listed, path.c_str(), SINGLE_FILE_DETACH_ON_RELEASE), 1);
    ASSERT_EQ(single_file_folder_attach(&kept, path.c_str(), 0), 1);
    module->release_message(nullptr, single_file_folder(), &listed, 1);
    module->release_message(nullptr, single_file_folder(), &kept, 1);
    EXPECT_EQ(listed.folder, nullptr);
    EXPECT_EQ(kept.folder, single_file_folder());
    // Detaching through release keeps the file too, since the delete flag was not given.
    EXPECT_TRUE(file_exists(path));
    EXPECT_EQ(module->delete_message(nullptr, nullptr, &kept), 1);
    EXPECT_FALSE(file_exists(path));
    // Release left this summary attached, so the test has to detach it itself.
    single_file_folder_detach(&kept);
}

}  // namespace
