/*
 * Checks how repeated message ids in a folder index are renewed: each test writes an index, runs
 * the correction and looks at what is on disk afterwards. The fixture's put stores the records
 * beside an empty master, so the ids and flags in the index decide the outcome. The bad-size test
 * goes through the program to see its exit code and messages; the others call fix_folder_ids
 * directly and take its return value as the number of ids renewed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>

#include "boxmend/id_correction.h"
#include "mailcore/store/formats/version2/version2_layout.h"
#include "tests/boxmend/support/boxmend_run.h"
#include "tests/store/support/version2_fixture.h"
#include "tests/support/test_support.h"

namespace {

using namespace v2fixture;
using testsupport::file_exists;

std::vector<IMESSAGE> records_with_ids(const std::vector<std::pair<const char*, uint32_t>>& ids) {
    std::vector<IMESSAGE> records(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        records[i] = IMESSAGE{};
        records[i].record_number = static_cast<uint16_t>(i);
        records[i].offset = 128;
        // The record was zeroed above and at most size - 1 characters are copied, so the id stays
        // NUL-terminated even if a longer one is passed.
        strncpy(records[i].id, ids[i].first, sizeof records[i].id - 1);
        records[i].flags = ids[i].second;
    }
    return records;
}

class IdCorrection : public testing::Test {
protected:
    void put(const std::vector<IMESSAGE>& records) { write_raw(path, "", index_bytes(records)); }
    // Must stay declared before path, whose initializer calls dir.file; members are initialized in
    // the order of declaration.
    testsupport::ScratchDir dir{"fix"};
    std::string path = dir.file("F.ZFM");
};

TEST_F(IdCorrection, RenewsTheLaterOfTwoIdsEqualIgnoringCase) {
    put(records_with_ids({{"WABCDEFG.CNF", 0}, {"wabcdefg.cnf", 0}, {"WOTHERID.CNF", 0}}));
    testsupport::write_file(dir.file("F.ZNM"), "uids");
    EXPECT_EQ(fix_folder_ids(path.c_str()), 1);
    std::vector<IMESSAGE> records = read_index(path);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_STREQ(records[0].id, "WABCDEFG.CNF");
    EXPECT_EQ(strlen(records[1].id), 12u);
    // The new id has 12 characters, so id + 8 is where the extension starts after an
    // eight-character stem.
    EXPECT_STREQ(records[1].id + 8, ".CNM");
    EXPECT_STREQ(records[2].id, "WOTHERID.CNF");
    EXPECT_FALSE(file_exists(dir.file("F.ZNM")));  // the IMAP module's mapping no longer fits
}

TEST_F(IdCorrection, TheKeepFlagDecidesWhichRecordIsRenewed) {
    // Without the flag the second record would be the one renewed, as in the test above; the flag
    // on it makes the first give way.
    put(records_with_ids({{"WSAME000.CNF", 0}, {"WSAME000.CNF", kV2KeepId}}));
    EXPECT_EQ(fix_folder_ids(path.c_str()), 1);
    std::vector<IMESSAGE> records = read_index(path);
    EXPECT_STRNE(records[0].id, "WSAME000.CNF");
    EXPECT_STREQ(records[1].id, "WSAME000.CNF");
}

TEST_F(IdCorrection, NothingToCorrectLeavesIndexAndMappingAlone) {
    put(records_with_ids({{"WAAAAAAA.CNF", 0}, {"WBBBBBBB.CNF", 0}}));
    testsupport::write_file(dir.file("F.ZNM"), "uids");
    std::string before = testsupport::read_file(dir.file("F.ZFI"));
    EXPECT_EQ(fix_folder_ids(path.c_str()), 0);
    EXPECT_EQ(testsupport::read_file(dir.file("F.ZFI")), before);
    EXPECT_TRUE(file_exists(dir.file("F.ZNM")));

    // An empty index is a folder with no records, not an index of invalid size, so the result is
    // 0.
    write_raw(path, "", "");
    EXPECT_EQ(fix_folder_ids(path.c_str()), 0);
}

TEST_F(IdCorrection, ABadIndexSizeGives45) {
    write_raw(path, "", std::string(119, 'x'));
    boxmend_result result = run_boxmend({"-FIXIDS", path});
    EXPECT_EQ(result.exit_code, 45) << result.output;
    EXPECT_TRUE(result.printed("#045 Folder index is an invalid size - aborting.")) << result.output;
    EXPECT_TRUE(result.printed("** Errors occurred while checking message IDs.")) << result.output;
}

// Every record with the same id: a pairwise search would need over a
// billion comparisons here; the hash set needs one look-up per record.
TEST_F(IdCorrection, FiftyThousandEqualIdsAreCorrectedInLinearTime) {
    std::vector<IMESSAGE> records = records_with_ids(std::vector<std::pair<const char*, uint32_t>>(50000, {"WSAME000.CNF", 0}));
    for (size_t i = 0; i < records.size(); ++i) records[i].record_number = static_cast<uint16_t>(i);
    put(records);
    auto started = std::chrono::steady_clock::now();
    // One record keeps the shared id and the other 49999 get new ones.
    EXPECT_EQ(fix_folder_ids(path.c_str()), 49999);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, 20.0);
    std::set<std::string> ids;
    for (const IMESSAGE& record : read_index(path)) {
        std::string id = record.id;
        // Ids that differ only in case count as equal, so they are folded before they go into the
        // set; 50000 entries then prove that no new id clashes with another or with the one kept.
        for (char& c : id) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 50000u);
}

}  // namespace
