/*
 * Damages folders in known ways, runs the repair, compress and check commands of the real program
 * on them, and compares the files with what the master held before. The table-driven test builds
 * one folder per kind of damage and expects the messages found in the damaged master to be the
 * live ones afterwards. The remaining tests pin down the records a rebuild writes, and the exit
 * codes and messages of runs that fail, including that a locked folder stays byte for byte the
 * same.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/boxmend/support/boxmend_run.h"
#include "tests/store/support/version2_fixture.h"
#include "tests/support/test_support.h"

namespace {

using namespace v2fixture;
using testsupport::read_file;

// The messages a master file holds as a reader of the store sees them: the
// bytes between Ctrl+Z bytes, NUL padding skipped, each cut at its Ctrl+Z.
std::vector<std::string> messages_in_master(const std::string& master) {
    std::vector<std::string> out;
    // Messages start after the 128 bytes of folder header.
    size_t at = 128;
    while (at < master.size()) {
        while (at < master.size() && (master[at] == '\0' || master[at] == '\x1A')) ++at;
        if (at >= master.size()) break;
        size_t end = master.find('\x1A', at);
        // A last message without its Ctrl+Z, as in the truncated case, runs to the end of the
        // file; at then becomes size + 1 and the loop ends.
        if (end == std::string::npos) end = master.size();
        out.push_back(master.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// The damage function edits the built folder in place and may also supply the raw index bytes. If
// it leaves index empty, the test derives the index from the records after the damage, so changes
// to the records reach the disk too.
struct repair_case {
    const char* name;
    void (*damage)(layout& folder, std::string& index);
};

// A lost index is written as "x" because an empty string would be replaced by a good index. The
// wrong counts case keeps 118 * 2 + 17 = 253 bytes, which ends the index in the middle of a
// record. The inserted padding is built with an explicit length of 5, since its leading NULs would
// otherwise end the string at once.
const repair_case kRepairs[] = {
    {"sound, with deleted marks", [](layout&, std::string&) {}},
    {"index lost", [](layout&, std::string& i) { i = "x"; }},
    {"index pointing past the end", [](layout& f, std::string&) { f.records[2].offset = 0x7FFFFFFF; }},
    {"wrong counts", [](layout& f, std::string& i) { i = index_bytes(f.records).substr(0, 118 * 2 + 17); }},
    {"duplicate ids",
     [](layout& f, std::string&) {
         // 13 bytes are the 12 characters of the id and its closing NUL.
         for (IMESSAGE& r : f.records) memcpy(r.id, "WSAMEIDX.CNF", 13);
     }},
    {"truncated master (last message cut)", [](layout& f, std::string&) { f.master.resize(f.master.size() - 40); }},
    {"a message without a header end",
     [](layout& f, std::string&) {
         // The search finds the end of the header in the second message. Overwriting the second CR
         // LF with "X:" removes the blank line, so the body's first line reads on as one more
         // header line.
         size_t blank = f.master.find("\r\n\r\n", f.records[1].offset);
         f.master[blank + 2] = 'X';
         f.master[blank + 3] = ':';
     }},
    {"Ctrl+Z inside a body", [](layout& f, std::string&) { f.master[f.records[3].offset + 160] = '\x1A'; }},
    {"NUL padding and stray Ctrl+Z between messages",
     [](layout& f, std::string&) { f.master.insert(f.records[2].offset, std::string("\0\0\0\x1A\x1A", 5)); }},
    {"a legacy message the header scan refuses",
     [](layout& f, std::string&) { memcpy(&f.master[f.records[1].offset], "SMF-71", 6); }},
};

TEST(BoxmendRepairThenCompress, NeverLosesAMessage) {
    testsupport::ScratchDir dir{"bmrc"};
    for (const repair_case& c : kRepairs) {
        std::vector<message> messages;
        // Message 4 is marked deleted, yet it is expected back among the live ones: the repair
        // rebuilds the index from the master and the mark does not survive.
        for (int i = 1; i <= 5; ++i) messages.push_back({make_message(i, 300), i == 4 ? MSG_DELETED : 0u});
        layout folder = build(messages);
        std::string index;
        c.damage(folder, index);
        if (index.empty()) index = index_bytes(folder.records);
        std::string path = dir.file("FOLDER.ZFM");
        write_raw(path, folder.master, index);
        // Taken from the damaged master, not from the messages built above. A Ctrl+Z put inside a
        // body therefore makes two expected pieces, and a cut message is expected in its cut form.
        std::vector<std::string> before = sorted(messages_in_master(folder.master));

        boxmend_result result = run_boxmend({"-REPAIR", path, "-COMPRESS", path});
        // The exit code is left out here because a repair can succeed and still report a parser
        // failure, as the next test shows with code 8. The separate check run below must end with
        // 0.
        EXPECT_TRUE(result.printed("successfully compacted")) << c.name << "\n" << result.output;
        EXPECT_EQ(sorted(live_messages(path)), before) << c.name << "\n" << result.output;
        boxmend_result check = run_boxmend({"-CHECK", path});
        EXPECT_EQ(check.exit_code, 0) << c.name << "\n" << check.output;
    }
}

TEST(BoxmendRepair, RebuildsTheIndexFromTheMaster) {
    testsupport::ScratchDir dir{"bmrb"};
    std::string path = dir.file("F.ZFM");
    std::vector<message> messages = {{make_message(1)}, {make_message(2)}, {make_message(3)}};
    layout folder = build(messages);
    memcpy(&folder.master[folder.records[1].offset], "SMF-71", 6);  // a message the header scan refuses
    folder.master.insert(folder.records[2].offset, std::string("\0\0\x1A", 3));
    // The index is empty on disk, so everything read back below comes from the master.
    write_raw(path, folder.master, "");
    testsupport::write_file(dir.file("F.ZNM"), "mapping");

    boxmend_result result = run_boxmend({"-REPAIR", path});
    EXPECT_EQ(result.exit_code, 8) << result.output;
    EXPECT_TRUE(result.printed("#008 Parser failure during rebuild operation")) << result.output;
    EXPECT_TRUE(result.printed("Folder '" + path + "' repaired successfully.")) << result.output;
    std::vector<IMESSAGE> records = read_index(path);
    ASSERT_EQ(records.size(), 3u);  // the refused message keeps a record
    EXPECT_EQ(records[0].offset, 128u);
    // The offset in folder.records dates from before the three padding bytes were inserted, hence
    // the + 3.
    EXPECT_EQ(records[2].offset, folder.records[2].offset + 3);  // after the padding
    for (uint16_t i = 0; i < 3; ++i) EXPECT_EQ(records[i].record_number, i);
    EXPECT_EQ(records[0].length, messages[0].bytes.size() + 1);  // the Ctrl+Z counts
    EXPECT_STREQ(records[0].subject, "Message 1");
    EXPECT_STREQ(records[1].from, "Unknown");
    // A message with no id of its own gets a random stem of 5 to 8 hex digits and the public-message extension.
    std::string id = records[1].id;
    // A stem of 5 to 8 digits and the four characters of the extension give 9 to 12. These are
    // assertions so that size - 4 below cannot wrap around on a short id.
    ASSERT_GE(id.size(), 9u) << id;
    ASSERT_LE(id.size(), 12u) << id;
    std::string stem = id.substr(0, id.size() - 4);
    EXPECT_EQ(id.substr(id.size() - 4), ".CNR") << id;
    EXPECT_EQ(stem.find_first_not_of("0123456789ABCDEFabcdef"), std::string::npos) << id;
    folder_header header = read_header(path);
    // All three rebuilt records count as unread, the refused one included.
    EXPECT_EQ(header.unread, 3);
    EXPECT_EQ(header.deleted_bytes, 0u);
}

TEST(BoxmendRepair, AMissingMasterFailsAndStopsTheRun) {
    testsupport::ScratchDir dir{"bmrm"};
    boxmend_result result = run_boxmend({"-REPAIR", dir.file("none.ZFM"), "-CHECK", dir.file("*.ZFM")});
    EXPECT_EQ(result.exit_code, 6) << result.output;
    EXPECT_TRUE(result.printed("-REPAIR command failed.")) << result.output;
    // The missing #041 line is the sign that the second command was not started after the first
    // one failed.
    EXPECT_FALSE(result.printed("#041")) << result.output;
}

TEST(BoxmendCompress, ALockedIndexGivesItsMessageAndLeavesTheFolderIntact) {
    testsupport::ScratchDir dir{"bmlk"};
    std::string path = dir.file("F.ZFM");
    write(path, build({{make_message(1)}, {make_message(2), MSG_DELETED}, {make_message(3)}}));
    std::string master = read_file(path), index = read_file(dir.file("F.ZFI"));
    // Sharing only reads makes any attempt by the program to open the index for writing fail while
    // this handle is open.
    HANDLE writer = CreateFileA(dir.file("F.ZFI").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    boxmend_result result = run_boxmend({"-COMPRESS", path});
    // Closed before the files are compared, so that the handle cannot get in the way of reading
    // the index.
    CloseHandle(writer);
    EXPECT_EQ(result.exit_code, 18) << result.output;
    EXPECT_TRUE(result.printed("#018 Could not open folder index file: check that the folder is not in use."))
        << result.output;
    EXPECT_EQ(read_file(path), master);
    EXPECT_EQ(read_file(dir.file("F.ZFI")), index);
    EXPECT_FALSE(testsupport::file_exists(dir.file("F.ZI$")));
}

TEST(BoxmendCompress, AFolderThatFailsTheCheckIsReportedTwice) {
    testsupport::ScratchDir dir{"bmcf"};
    std::string path = dir.file("F.ZFM");
    layout folder = build({{make_message(1)}, {make_message(2)}});
    // Records are numbered from 0, so the second should carry 1; the 3 breaks the sequence. The
    // check prints #013 for it, then the compaction gives up with #017, which sets the exit code.
    folder.records[1].record_number = 3;
    write(path, folder);
    boxmend_result result = run_boxmend({"-COMPRESS", path});
    EXPECT_EQ(result.exit_code, 17) << result.output;
    EXPECT_TRUE(result.printed("#013 IMESSAGE numbering")) << result.output;
    EXPECT_TRUE(result.printed("#017 Could not compact folder because it failed a consistency check."));
}

}  // namespace
