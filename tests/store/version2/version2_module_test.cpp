// The version-2 format module through its entry points, as the store and
// the message-file layer call it.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "mailcore/store/formats/format_table.h"
#include "mailcore/store/formats/version2/version2_layout.h"
#include "mailcore/store/formats/version2/version2_module.h"
#include "mailcore/store/formats/version2/version2_records.h"
#include "mailcore/store/headers/summary_scan.h"
#include "mailcore/store/messages/msgfile.h"
#include "tests/store/support/version2_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Installs the module on a scratch directory for each test and calls it through its function
// table, with the default instance as first argument where an entry point takes one.
class Version2Module : public testing::Test {
protected:
    void SetUp() override {
        // The slot is filled by this call, so module and instance can be fetched only after it.
        // ASSERT ends the setup on failure, and gtest then skips the test body, which would use
        // null pointers.
        ASSERT_EQ(install_format_module(FORMAT_SLOT_VERSION2, fpv2_register, dir.path().c_str()), 1);
        module = format_module_table()->slots[FORMAT_SLOT_VERSION2];
        instance = module->default_instance;
    }
    // Runs while dir still exists, since members are destroyed after TearDown; the next test then
    // registers the module afresh.
    void TearDown() override { discard_format_modules(); }

    // Appends a message through open_message/write/close_message.
    message_summary append(folder_record* folder, const std::string& text, const char* id = "") {
        message_summary summary{};
        summary.size = static_cast<uint32_t>(text.size());
        lstrcpynA(summary.id, id, sizeof summary.id);
        lstrcpynA(summary.from, "Alice", sizeof summary.from);
        lstrcpynA(summary.subject, "Hello", sizeof summary.subject);
        // The module completes the summary on the way, with the id, master offset and record
        // number, so the copy returned by append describes the stored message. An empty id asks
        // for a new one.
        int handle = module->open_message(instance, folder, &summary, 0, OPEN_MESSAGE_APPEND);
        // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which does not
        // compile in a function that returns one.
        EXPECT_GT(handle, 0);
        EXPECT_EQ(module->write(handle, text.data(), static_cast<int>(text.size())), static_cast<int>(text.size()));
        EXPECT_EQ(module->close_message(handle), 1);
        return summary;
    }

    std::string read_all(message_summary* summary, int chunk) {
        int handle = module->open_message(instance, summary->folder, summary, 0, 0);
        std::string text;
        std::string buffer(static_cast<size_t>(chunk), '\0');
        // read takes the size of the buffer and keeps one byte of it for a closing NUL, so a chunk
        // of 64 brings at most 63 bytes of text. The loop ends at 0 or a negative result; chunk
        // must be at least 2 to get anywhere.
        for (int got; (got = module->read(handle, buffer.data(), chunk)) > 0;) {
            EXPECT_LE(got, chunk - 1);
            EXPECT_EQ(buffer[static_cast<size_t>(got)], '\0');
            text.append(buffer.data(), static_cast<size_t>(got));
        }
        module->close_message(handle);
        return text;
    }

    testsupport::ScratchDir dir{"v2m"};
    format_module* module = nullptr;
    void* instance = nullptr;
};

TEST_F(Version2Module, CreateAppendReadDeleteAndListAgain) {
    EXPECT_STREQ(module->display_name, "Zephrin Mail v2.x");
    folder_record folder{};
    EXPECT_EQ(module->create_folder(instance, &folder), 0);  // no display name
    lstrcpynA(folder.name, "Inbox", sizeof folder.name);
    ASSERT_EQ(module->create_folder(instance, &folder), 1);
    EXPECT_EQ(std::string(folder.file_name).substr(0, 3), "FOL");
    // Three letters and five more characters come before the extension, which therefore starts at
    // index 8.
    EXPECT_EQ(std::string(folder.file_name).substr(8), ".ZFM");
    ASSERT_EQ(module->open_folder(instance, &folder, 0), 1);

    std::string first = v2fixture::make_message(1, 30000), second = v2fixture::make_message(2);
    message_summary a = append(&folder, first);
    message_summary b = append(&folder, second);
    EXPECT_EQ(a.id[0], 'W');
    EXPECT_STREQ(a.id + 8, ".CNF");
    EXPECT_STRNE(a.id, b.id);
    EXPECT_EQ(a.master_offset, 128u);
    // One Ctrl+Z lies between the messages: a first message of 30000 bytes would put the second at
    // 128 + 30000 + 1 = 30129.
    EXPECT_EQ(b.master_offset, 128u + first.size() + 1);
    EXPECT_EQ(b.record_number, 1u);

    // A copy from another folder keeps its id but for the first character.
    char source_id[14] = "WABCDEFG.CNF";
    message_summary c = append(&folder, "Subject: copy\r\n\r\nx\r\n", source_id);
    EXPECT_NE(c.id[0], 'W');
    EXPECT_STREQ(c.id + 1, source_id + 1);

    message_summary listed{};
    void* search = nullptr;
    // search is the cursor: find_first_message sets it, find_next_message moves it on, and
    // end_finding_messages has to release it.
    ASSERT_EQ(module->find_first_message(instance, 0, &folder, &listed, &search), 1);
    EXPECT_STREQ(listed.id, a.id);
    EXPECT_EQ(listed.size, first.size());
    EXPECT_EQ(read_all(&listed, 4096), first);  // several reads, never the Ctrl+Z

    // The message-file layer reads through the module and the header scan works on it.
    msgfile_handle handle = msgfile_open_message(&listed, 0);
    ASSERT_GT(handle, 0);
    message_summary scanned{};
    EXPECT_NE(scan_message_summary(handle, &scanned), 0);
    EXPECT_STREQ(scanned.subject, "Message 1");
    msgfile_close(handle);

    ASSERT_EQ(module->find_next_message(instance, 0, &folder, &listed, search), 1);
    EXPECT_EQ(read_all(&listed, 64), second);
    // Deletes the message the cursor stands on. The search has to go on to the third message,
    // neither ending nor listing the deleted one again.
    EXPECT_EQ(module->delete_message(instance, &folder, &listed), 1);
    ASSERT_EQ(module->find_next_message(instance, 0, &folder, &listed, search), 1);
    EXPECT_STREQ(listed.id, c.id);
    EXPECT_EQ(module->find_next_message(instance, 0, &folder, &listed, search), 0);
    module->end_finding_messages(instance, &search);

    ASSERT_EQ(module->close_folder(instance, &folder), 1);
    std::string master = dir.file(folder.file_name);
    folder_header header = v2fixture::read_header(master);
    // Closing did not compact the folder, so the deletion is still counted. The byte count is the
    // length of the text without its Ctrl+Z.
    EXPECT_EQ(header.deleted_messages, 1);
    EXPECT_EQ(header.deleted_bytes, second.size());
    EXPECT_EQ(header.unread, 0);  // the folder's own count: no summary list was loaded

    // The listing counts live messages and reads the id from the header.
    folder_record found{};
    void* folders = nullptr;
    ASSERT_EQ(module->find_first_folder(instance, &found, &folders), 1);
    module->end_finding_folders(instance, &folders);
    EXPECT_STREQ(found.name, "Inbox");
    EXPECT_EQ(found.messages, 2);
    EXPECT_STREQ(found.id, folder.id);

    ASSERT_EQ(module->delete_folder(instance, &folder), 1);
    EXPECT_FALSE(testsupport::file_exists(master));
    // Cuts off the four characters ".ZFM" to name the index, which has to go together with the
    // master.
    EXPECT_FALSE(testsupport::file_exists(master.substr(0, master.size() - 4) + ".ZFI"));
}

TEST_F(Version2Module, AFolderWithoutAnIdGetsOneAtTheFirstListingAndKeepsIt) {
    v2fixture::write(dir.file("FOL01234.ZFM"), v2fixture::build({{v2fixture::make_message(1)}}));
    folder_record found{};
    void* folders = nullptr;
    ASSERT_EQ(module->find_first_folder(instance, &found, &folders), 1);
    module->end_finding_folders(instance, &folders);
    // A copy, because the second listing writes into the same found.
    std::string id = found.id;
    // The new id contains a colon and the file name without its extension.
    EXPECT_NE(id.find(":FOL01234"), std::string::npos) << id;
    ASSERT_EQ(module->find_first_folder(instance, &found, &folders), 1);
    module->end_finding_folders(instance, &folders);
    EXPECT_EQ(id, found.id);
}

TEST_F(Version2Module, AnUnforcedCompactionWaitsForMoreThan24000DeletedBytes) {
    for (uint32_t deleted : {24000u, 24001u}) {
        auto folder = v2fixture::build({{v2fixture::make_message(1)}, {v2fixture::make_message(2), MSG_DELETED}});
        // Both rounds store the same two messages and differ in this header field alone, so the
        // stored count decides and not the bytes really deleted. At 24000 both index records stay;
        // at 24001 the close compacts and one is left.
        reinterpret_cast<folder_header*>(folder.master.data())->deleted_bytes = deleted;
        v2fixture::write(dir.file("FOL0AAAA.ZFM"), folder);
        folder_record record{};
        lstrcpynA(record.file_name, "FOL0AAAA.ZFM", sizeof record.file_name);
        ASSERT_EQ(module->open_folder(instance, &record, 0), 1);
        // The single open above is undone here, which brings the open count to 0.
        ASSERT_EQ(module->close_folder(instance, &record), 1);  // open count 0: compacts when due
        EXPECT_EQ(v2fixture::read_index(dir.file("FOL0AAAA.ZFM")).size(), deleted == 24000u ? 2u : 1u) << deleted;
    }
}

TEST(Version2Records, SortableMinutesAndTheStoredDateRoundTrip) {
    message_summary summary{};
    summary.written_date.date = packed_date{100, 1, 1, 0, 0, 0, 0};
    summary.written_date.zone = 0;
    IMESSAGE record;
    v2_build_index_record(&summary, &record);
    // Exactly 3721 times the 1440 minutes of a day, as befits a time of midnight.
    EXPECT_EQ(record.sort_minutes, 5358240);
    // The packed year counts from 1900 and the text keeps its last two digits without padding, so
    // 100 becomes "0" and 125 becomes "25". Minutes are padded to two digits, hours are not.
    EXPECT_STREQ(record.date, "1 Jan 0 0:00");
    EXPECT_EQ(record.zone_minutes, 1);  // UTC is stored as 1

    summary.written_date.date = packed_date{125, 2, 3, 10, 7, 0, 0};
    // The summary counts the zone in half hours and the record in minutes: -2 times 30 gives the
    // -60 expected below.
    summary.written_date.zone = -2;  // written one hour ahead of UTC
    // Only MSG_READ may reach the record; the bit 0x400000 is dropped on the way.
    summary.flags = MSG_READ | 0x400000;
    // The record keeps bits 16 to 23 of flags2 as its maintenance byte: 0xAB0000 shifted right by
    // 16 is 0xAB.
    summary.flags2 = 0xAB0000;
    v2_build_index_record(&summary, &record);
    EXPECT_STREQ(record.date, "3 Feb 25 10:07");
    EXPECT_EQ(record.zone_minutes, -60);
    EXPECT_EQ(record.flags, static_cast<uint32_t>(MSG_READ));
    EXPECT_EQ(record.maintenance, 0xAB);
    message_summary back;
    // The way back parses the date text, where "25" has to become 125 again, and turns -60 minutes
    // into -2 half hours. The text has no seconds, so they are not compared.
    v2_record_to_summary(&record, &back);
    EXPECT_EQ(back.written_date.date.year, 125);
    EXPECT_EQ(back.written_date.date.month, 2);
    EXPECT_EQ(back.written_date.date.day, 3);
    EXPECT_EQ(back.written_date.date.hour, 10);
    EXPECT_EQ(back.written_date.date.minute, 7);
    EXPECT_EQ(back.written_date.zone, -2);
}

}  // namespace
