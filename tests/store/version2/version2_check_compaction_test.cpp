// The integrity check and the compaction the store and boxmend share,
// including a compaction stopped before and after its commit point.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "mailcore/store/formats/version2/version2_check.h"
#include "mailcore/store/formats/version2/version2_compaction.h"
#include "mailcore/store/formats/version2/version2_layout.h"
#include "tests/store/support/version2_fixture.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::file_exists;
using testsupport::read_file;
using namespace v2fixture;

std::vector<message> three() {
    return {{make_message(1)}, {make_message(2)}, {make_message(3)}};
}

// One way to spoil a folder of three messages, and the code the check must return for it.
struct damage_case {
    const char* name;
    // May change the layout, or fill index with the exact bytes to write. An index left empty is
    // built from the records afterwards, so changed records reach the file.
    void (*damage)(layout& folder, std::string& index);
    int code;
};

// The lambdas capture nothing, which lets them convert to the plain function pointer in
// damage_case. Offset 100 is refused because messages start at 128. A Ctrl+Z inside a body is no
// damage: only the byte just before a message's offset has to be one.
const damage_case kDamage[] = {
    {"sound", [](layout&, std::string&) {}, V2_CHECK_OK},
    {"index of 119 bytes", [](layout& f, std::string& index) { index = index_bytes(f.records).substr(0, 119); },
     V2_CHECK_INDEX_LENGTH},
    {"numbering", [](layout& f, std::string&) { f.records[1].record_number = 5; }, V2_CHECK_NUMBERING},
    {"offset 100", [](layout& f, std::string&) { f.records[0].offset = 100; }, V2_CHECK_LOCATION},
    {"index past the end", [](layout& f, std::string&) { f.records[2].offset = 999999; }, V2_CHECK_LOCATION},
    {"truncated master", [](layout& f, std::string&) { f.master.resize(f.records[2].offset - 10); },
     V2_CHECK_LOCATION},
    {"no Ctrl+Z before", [](layout& f, std::string&) { f.master[f.records[1].offset - 1] = 'x'; },
     V2_CHECK_NO_MESSAGE_END},
    {"Ctrl+Z inside a body", [](layout& f, std::string&) { f.master[f.records[1].offset + 150] = '\x1A'; },
     V2_CHECK_OK},
};

TEST(Version2Check, DamagedFoldersGiveTheirCodes) {
    testsupport::ScratchDir dir{"v2c"};
    for (const damage_case& c : kDamage) {
        layout folder = build(three());
        std::string index;
        c.damage(folder, index);
        // Must come after the damage call; built earlier, the index would still hold the sound
        // records.
        if (index.empty()) index = index_bytes(folder.records);
        write_raw(dir.file("F.ZFM"), folder.master, index);
        v2_check_result result;
        // The folder is named here without an extension and below with .ZFM; the check has to
        // accept both forms.
        EXPECT_EQ(v2_check_folder(dir.file("F").c_str(), nullptr, nullptr, &result), c.code) << c.name;
    }
    // The master of the last case is still there, so only the index is missing. The null result
    // pointer in the next calls is allowed: the return value alone carries the code.
    DeleteFileA(dir.file("F.ZFI").c_str());
    EXPECT_EQ(v2_check_folder(dir.file("F.ZFM").c_str(), nullptr, nullptr, nullptr), V2_CHECK_NO_INDEX);
    EXPECT_EQ(v2_check_folder(dir.file("none.ZFM").c_str(), nullptr, nullptr, nullptr), V2_CHECK_NO_MASTER);
}

TEST(Version2Check, TheStoreTextsAndTheMissingIndexCode) {
    testsupport::ScratchDir dir{"v2t"};
    write(dir.file("FOL01111.ZFM"), build(three()));
    folder_record folder{};
    lstrcpynA(folder.file_name, "FOL01111.ZFM", sizeof folder.file_name);
    char text[64];
    EXPECT_EQ(fpv2_check_integrity(dir.path().c_str(), &folder, text), 0);
    EXPECT_STREQ(text, "Folder checks out OK.");
    DeleteFileA(dir.file("FOL01111.ZFI").c_str());
    // The store's call has its own return values: 0 for a sound folder and -2 for a missing index,
    // with the text for the user put into the caller's buffer.
    EXPECT_EQ(fpv2_check_integrity(dir.path().c_str(), &folder, text), -2);
    EXPECT_STREQ(text, "** Error opening folder index file.");
}

TEST(Version2Compaction, KeepsEveryLiveMessageWithOneCtrlZAfterIt) {
    testsupport::ScratchDir dir{"v2k"};
    std::string path = dir.file("F.ZFM");
    // Ctrl+Z inside a message, or as its own last byte, is the message's.
    std::vector<message> messages = {{make_message(1)}, {make_message(2), MSG_DELETED},
                                     {make_message(3, 8192 - 1)}, {make_message(4), MSG_DELETED},
                                     {make_message(5)}, {make_message(6) + "\x1A in the text\r\n"},
                                     {make_message(7) + "\x1A"}};
    layout folder = build(messages);
    // A record as a rebuild writes it counts its Ctrl+Z; the copy drops it.
    folder.records[4].length += 1;
    // The folder header is the start of the master, so these writes change the image in memory
    // before it goes to disk. The unread count has to survive the compaction, while both deletion
    // counts must end at zero.
    folder_header* header = reinterpret_cast<folder_header*>(folder.master.data());
    header->unread = 7;
    header->deleted_messages = 2;
    header->deleted_bytes = 999;
    write(path, folder);
    // Taken before the compaction replaces the files; the same call afterwards must give the same
    // messages in the same order.
    std::vector<std::string> before = live_messages(path);

    v2_compaction_report report;
    ASSERT_EQ(v2_compact_folder(path.c_str(), true, true, &report), 1) << report.step;
    EXPECT_EQ(report.kept, 5u);
    EXPECT_EQ(report.dropped, 2u);
    EXPECT_EQ(live_messages(path), before);
    // Index 4 is the fifth live message, the seventh one built, since two are deleted. Its own
    // closing Ctrl+Z counts as text, so the master holds two in a row there and the record's
    // length covers only the first.
    EXPECT_EQ(before[4], make_message(7) + "\x1A");
    std::vector<IMESSAGE> records = read_index(path);
    ASSERT_EQ(records.size(), 5u);
    std::string master = read_file(path);
    // The new master has no gaps: the first message follows the 128 header bytes, and each next
    // one starts after the length and one Ctrl+Z. Lengths of 200 and 300 would give offsets 128
    // and 329 and an end at 630, which must also be the file's size.
    uint32_t expected_offset = 128;
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].record_number, i);
        EXPECT_EQ(records[i].offset, expected_offset);
        EXPECT_EQ(records[i].length, before[i].size());
        EXPECT_EQ(master[records[i].offset + records[i].length], '\x1A');
        expected_offset += records[i].length + 1;
    }
    EXPECT_EQ(master.size(), expected_offset);
    folder_header after = read_header(path);
    EXPECT_EQ(after.unread, 7);
    EXPECT_EQ(after.deleted_messages, 0);
    EXPECT_EQ(after.deleted_bytes, 0u);
    EXPECT_EQ(v2_check_folder(path.c_str(), nullptr, nullptr, nullptr), V2_CHECK_OK);
    for (const char* left : {".ZI$", ".ZM$", ".ZC$"}) EXPECT_FALSE(file_exists(dir.file(std::string("F") + left)));
}

TEST(Version2Compaction, AFolderThatFailsTheCheckIsLeftAlone) {
    testsupport::ScratchDir dir{"v2f"};
    std::string path = dir.file("F.ZFM");
    layout folder = build(three());
    // The second record should carry number 1, its position counted from zero. The check runs
    // ahead of the compaction, so step says that the check stopped it and check_code says why.
    folder.records[1].record_number = 9;
    write(path, folder);
    std::string master = read_file(path), index = read_file(dir.file("F.ZFI"));
    v2_compaction_report report;
    EXPECT_EQ(v2_compact_folder(path.c_str(), true, true, &report), 0);
    EXPECT_EQ(report.step, V2C_CHECK_FAILED);
    EXPECT_EQ(report.check_code, V2_CHECK_NUMBERING);
    EXPECT_EQ(read_file(path), master);
    EXPECT_EQ(read_file(dir.file("F.ZFI")), index);
}

TEST(Version2Compaction, AnIndexAnotherProgramWritesStopsItBeforeAnyChange) {
    testsupport::ScratchDir dir{"v2l"};
    std::string path = dir.file("F.ZFM");
    write(path, build({{make_message(1)}, {make_message(2), MSG_DELETED}}));
    std::string master = read_file(path), index = read_file(dir.file("F.ZFI"));
    // This handle has write access and shares reading only, so Windows refuses a later open that
    // asks for writing or does not itself share writing. The compaction must notice this while
    // opening the index, before it changes either file.
    HANDLE writer = CreateFileA(dir.file("F.ZFI").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    v2_compaction_report report;
    EXPECT_EQ(v2_compact_folder(path.c_str(), true, true, &report), 0);
    EXPECT_EQ(report.step, V2C_OPEN_INDEX);
    // Closed before the files are read back, as an open that does not share writing would fail
    // while this handle exists.
    CloseHandle(writer);
    EXPECT_EQ(read_file(path), master);
    EXPECT_EQ(read_file(dir.file("F.ZFI")), index);
}

// The states a stopped compaction can leave, and what the next run makes of them.
TEST(Version2Compaction, AStoppedRunIsDiscardedBeforeItsCommitAndCompletedAfter) {
    testsupport::ScratchDir dir{"v2s"};
    std::string path = dir.file("F.ZFM");
    // The second layout is what compacting the first one leaves: messages 1 and 3, without the
    // deleted message 2. Each stage below is put together by hand from the bytes of these two.
    layout old_folder = build({{make_message(1)}, {make_message(2), MSG_DELETED}, {make_message(3)}});
    layout new_folder = build({{make_message(1)}, {make_message(3)}});
    std::string old_index = index_bytes(old_folder.records), new_index = index_bytes(new_folder.records);

    // Before the commit: the new files are incomplete and are thrown away.
    write(path, old_folder);
    // F.ZI$ is the new index and F.ZM$ the new master. There is no F.ZC$ yet, so both must be
    // deleted and the old pair kept, although the new master is already whole.
    testsupport::write_file(dir.file("F.ZI$"), new_index.substr(0, 50));
    testsupport::write_file(dir.file("F.ZM$"), new_folder.master);
    ASSERT_EQ(v2_finish_compaction(path.c_str(), nullptr), 1);
    EXPECT_EQ(read_file(path), old_folder.master);
    EXPECT_EQ(read_file(dir.file("F.ZFI")), old_index);
    EXPECT_FALSE(file_exists(dir.file("F.ZI$")));
    EXPECT_FALSE(file_exists(dir.file("F.ZM$")));

    // After the commit, stopped between the two renames: the master follows.
    testsupport::write_file(dir.file("F.ZFI"), new_index);
    // F.ZI$ is absent because it has already become F.ZFI, while F.ZFM is still the old master.
    // Until F.ZM$ replaces it, the index holds offsets of a master that is not in place.
    testsupport::write_file(dir.file("F.ZM$"), new_folder.master);
    // The file is empty: that it exists is what marks the commit. It has to go last, once both
    // renames are done, or a further stop would look like one before the commit.
    testsupport::write_file(dir.file("F.ZC$"), "");
    ASSERT_EQ(v2_finish_compaction(path.c_str(), nullptr), 1);
    EXPECT_EQ(read_file(path), new_folder.master);
    EXPECT_EQ(read_file(dir.file("F.ZFI")), new_index);
    EXPECT_FALSE(file_exists(dir.file("F.ZC$")));
    EXPECT_EQ(sorted(live_messages(path)), sorted({make_message(1), make_message(3)}));

    // Committed, nothing renamed yet: both follow.
    write(path, old_folder);
    testsupport::write_file(dir.file("F.ZI$"), new_index);
    testsupport::write_file(dir.file("F.ZM$"), new_folder.master);
    testsupport::write_file(dir.file("F.ZC$"), "");
    v2_compaction_report report;
    // This time the compaction itself is called, not v2_finish_compaction. It has to cope with the
    // committed files it finds, return 1, and leave messages 1 and 3 and no commit mark.
    ASSERT_EQ(v2_compact_folder(path.c_str(), true, true, &report), 1) << report.step;
    EXPECT_EQ(sorted(live_messages(path)), sorted({make_message(1), make_message(3)}));
    EXPECT_FALSE(file_exists(dir.file("F.ZC$")));
}

}  // namespace
