/*
 * Runs -CHECK on folders that are built in memory, damaged in a chosen way and written to a
 * scratch directory. A layout holds the master file's bytes and the index records, and index_bytes
 * turns those records into the index file. The tests compare exit code and message, and several
 * also verify that the check left the files unchanged. Others cover a pattern over several
 * folders, a compaction stopped midway and a folder held open by a writer.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/boxmend/support/boxmend_run.h"
#include "tests/store/support/version2_fixture.h"
#include "tests/support/test_support.h"

namespace {

using namespace v2fixture;

std::vector<message> four() { return {{make_message(1)}, {make_message(2)}, {make_message(3)}, {make_message(4)}}; }

// The damage function runs before the index is built, so changing a record is enough to change the
// index file. It fills the index string itself only when the bytes must be cut to a length.
struct check_case {
    const char* name;
    void (*damage)(layout& folder, std::string& index);  // index empty: built from the records
    long exit_code;
    const char* printed;
};

// An index record takes 118 bytes. A file of 119 is one byte too long and fails on length; 236 is
// exactly two records, so that case passes the length test and reaches the numbering test.
const check_case kChecks[] = {
    {"sound", [](layout&, std::string&) {}, 0, "Folder appears OK - no consistency errors encountered."},
    {"index of 119 bytes", [](layout& f, std::string& i) { i = index_bytes(f.records).substr(0, 119); }, 11,
     "#011 Index file length not multiple of IMESSAGE size"},
    {"index of 236 bytes, second record numbered 5",
     [](layout& f, std::string& i) {
         // Has to come before index_bytes, which would otherwise write out the old number.
         f.records[1].record_number = 5;
         i = index_bytes(f.records).substr(0, 236);
     },
     13, "#013 IMESSAGE numbering sequence is invalid in index"},
    {"index pointing past the end", [](layout& f, std::string&) { f.records[3].offset = 0x7FFFFFFF; }, 14,
     "#014 Location indicated in master file is out of bounds"},
    {"truncated master", [](layout& f, std::string&) { f.master.resize(f.records[3].offset - 20); }, 14,
     "#014 Location indicated in master file is out of bounds"},
    {"no Ctrl+Z before a message",
     [](layout& f, std::string&) { f.master[f.records[1].offset - 1] = 'x'; }, 16,
     "Message 0: expected Ctrl+Z at offset"},
    {"three equal ids",
     [](layout& f, std::string&) {
         // Records 1 to 3 get the same id, but the message counts 2: the first holder of an id is
         // not a duplicate. The 13 bytes are twelve characters and the terminating zero.
         for (int i = 1; i < 4; ++i) memcpy(f.records[i].id, "WSAMEIDX.CNF", 13);
     },
     17, "#017 Folder contains 2 messages with non-unique IDs"},
    {"ids differing in case only",
     [](layout& f, std::string&) {
         // Ids are compared with regard to case, so this pair counts as two different ones.
         memcpy(f.records[0].id, "WABCDEFG.CNF", 13);
         memcpy(f.records[1].id, "Wabcdefg.CNF", 13);
     },
     0, "Folder appears OK"},
    {"a message without a header end",
     [](layout& f, std::string&) {
         // Overwrites the second line break of the blank line with "X:", so the header seems to
         // run on. The length stays the same, which keeps the later offsets right and leaves this
         // as the only change.
         std::string& m = f.master;
         size_t blank = m.find("\r\n\r\n", f.records[2].offset);
         m[blank + 2] = 'X';
         m[blank + 3] = ':';
     },
     0, "Folder appears OK"},
};

TEST(BoxmendCheck, DamagedFoldersGiveTheirMessagesAndExitCodes) {
    testsupport::ScratchDir dir{"bmck"};
    for (const check_case& c : kChecks) {
        layout folder = build(four());
        std::string index;
        c.damage(folder, index);
        if (index.empty()) index = index_bytes(folder.records);
        write_raw(dir.file("F.ZFM"), folder.master, index);
        std::string master_before = testsupport::read_file(dir.file("F.ZFM"));
        boxmend_result result = run_boxmend({"-CHECK", dir.file("F.ZFM")});
        EXPECT_EQ(result.exit_code, c.exit_code) << c.name << "\n" << result.output;
        EXPECT_TRUE(result.printed(c.printed)) << c.name << "\n" << result.output;
        // The check must report damage and not repair it, so the master file has to be the same
        // byte for byte.
        EXPECT_EQ(testsupport::read_file(dir.file("F.ZFM")), master_before) << c.name;
    }
}

TEST(BoxmendCheck, StopsAtTheFirstDamagedFolderAndAMissingMatchGives41) {
    testsupport::ScratchDir dir{"bmc3"};
    layout bad = build(four());
    // A and C are sound; only B, in the middle, is damaged, so the run must get past one folder
    // and not reach the other.
    bad.records[2].record_number = 7;
    write(dir.file("A.ZFM"), build(four()));
    write(dir.file("B.ZFM"), bad);
    write(dir.file("C.ZFM"), build(four()));
    boxmend_result result = run_boxmend({"-CHECK", dir.file("*.ZFM")});
    EXPECT_EQ(result.exit_code, 13) << result.output;
    std::vector<std::string> checked;
    for (const std::string& line : result.lines())
        if (line.rfind("Checking '", 0) == 0) checked.push_back(line);
    // An assertion that ends the test, because back() on an empty vector is undefined.
    ASSERT_FALSE(checked.empty());
    EXPECT_EQ(checked.back(), "Checking 'B.ZFM'...") << result.output;  // nothing after the damaged one

    result = run_boxmend({"-CHECK", dir.file("*.XYZ")});
    EXPECT_EQ(result.exit_code, 41);
    EXPECT_TRUE(result.printed("#041 No matching folder files found.")) << result.output;
}

// A compaction killed after its commit leaves the folder in new files, some
// renamed into place and some not: -CHECK says so and checks those files
// against each other (a new index beside the old master is no fault), and
// changes nothing.
TEST(BoxmendCheck, RecognisesACompactionStoppedAfterItsCommit) {
    testsupport::ScratchDir dir{"bmpc"};
    // The second message is marked deleted, so the compacted folder holds just the first and
    // third.
    layout old_folder = build({{make_message(1)}, {make_message(2), MSG_DELETED}, {make_message(3)}});
    layout new_folder = build({{make_message(1)}, {make_message(3)}});
    const std::string old_index = index_bytes(old_folder.records), new_index = index_bytes(new_folder.records);
    struct stopped_case {
        const char* name;
        std::string master, index, new_master, new_index;  // empty: the file is not there
    };
    // The index is renamed before the master: between the renames F.ZFI is already new, F.ZI$ is
    // gone, and the new master still waits in F.ZM$.
    const stopped_case kStopped[] = {
        {"between the two renames", old_folder.master, new_index, new_folder.master, ""},
        {"before the renames", old_folder.master, old_index, new_folder.master, new_index},
        {"after the renames", new_folder.master, new_index, "", ""},
    };
    for (const stopped_case& c : kStopped) {
        // Clears what the previous case left; a stray F.ZM$ or F.ZI$ would turn this case into
        // another one.
        for (const char* name : {"F.ZFM", "F.ZFI", "F.ZM$", "F.ZI$"}) DeleteFileA(dir.file(name).c_str());
        write_raw(dir.file("F.ZFM"), c.master, c.index);
        if (!c.new_master.empty()) testsupport::write_file(dir.file("F.ZM$"), c.new_master);
        if (!c.new_index.empty()) testsupport::write_file(dir.file("F.ZI$"), c.new_index);
        // The marker is written in every case. After both renames it is the only trace that the
        // compaction did not finish.
        testsupport::write_file(dir.file("F.ZC$"), "");
        boxmend_result result = run_boxmend({"-CHECK", dir.file("F.ZFM")});
        EXPECT_EQ(result.exit_code, 0) << c.name << "\n" << result.output;
        EXPECT_TRUE(result.printed("a compaction of this folder was stopped before it was complete")) << c.name;
        EXPECT_TRUE(result.printed("Folder appears OK - no consistency errors encountered.")) << c.name;
        EXPECT_EQ(testsupport::read_file(dir.file("F.ZFM")), c.master) << c.name;
        EXPECT_EQ(testsupport::read_file(dir.file("F.ZFI")), c.index) << c.name;
        EXPECT_TRUE(testsupport::file_exists(dir.file("F.ZC$"))) << c.name;
    }
    // The next -COMPRESS completes it.
    boxmend_result result = run_boxmend({"-COMPRESS", dir.file("F.ZFM")});
    // The loop ended with its third case on disk, so both files are already in place and the
    // marker is what remains to be cleared.
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_FALSE(testsupport::file_exists(dir.file("F.ZC$")));
    // Sorted on both sides, so the test depends on which messages survive and not on their order.
    EXPECT_EQ(sorted(live_messages(dir.file("F.ZFM"))), sorted({make_message(1), make_message(3)}));
}

TEST(BoxmendCheck, ReadsAFolderAnotherProgramIsWriting) {
    testsupport::ScratchDir dir{"bmro"};
    write(dir.file("F.ZFM"), build(four()));
    // The check opens read-only and shares, so a writer beside it does not stop it.
    HANDLE writer = CreateFileA(dir.file("F.ZFI").c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    // This handle has write access, so Windows lets the check open the index only if the check's
    // own share mode permits writers.
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    boxmend_result result = run_boxmend({"-CHECK", dir.file("F.ZFM")});
    CloseHandle(writer);
    EXPECT_EQ(result.exit_code, 0) << result.output;
}

}  // namespace
