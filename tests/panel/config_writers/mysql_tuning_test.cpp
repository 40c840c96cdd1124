/*
 * Checks how the panel tunes my.ini to a machine's memory. mysql_memory_tier turns a profile and a
 * figure in mebibytes into a tier, and write_mysql_tuning merges that tier's keys into the
 * [mysqld] section of a file. Because it merges, what a call leaves depends on what was there
 * before, so the order of calls within a test matters. The last test takes the same road through
 * TForm1::OptimizeMySQL.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "golden_files.h"
#include "panel/core/config_writers/mysql_tuning.h"
#include "panel/core/main_window/tform1.h"
#include "tests/panel/panel_test_support.h"

namespace {

TEST(MySqlTuning, TierFollowsTheMemoryBoundaries) {
    struct Case {
        const char* profile;
        unsigned long long mb;
        int tier;
    };
    // The figures sit on both sides of each boundary: 767 is still tier 1, 768 is tier 2. The dev
    // profile stops at tier 5 however large the figure. Profile names match exactly, case
    // included, and others give tier 0.
    const Case cases[] = {
        {"prod", 0, 1},     {"prod", 767, 1},   {"prod", 768, 2},   {"prod", 1535, 2},   {"prod", 1536, 3},
        {"prod", 3071, 3},  {"prod", 3072, 4},  {"prod", 6143, 4},  {"prod", 6144, 5},   {"prod", 10335, 5},
        {"dedi", 10336, 6}, {"dedi", 20479, 6}, {"dedi", 20480, 7}, {"dev", 6144, 5},    {"dev", 10336, 5},
        {"dev", 1u << 30, 5}, {"dev", 767, 1},  {"Prod", 4096, 0},  {"", 4096, 0},       {"dedicated", 4096, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(panel::mysql_memory_tier(c.profile, c.mb), c.tier) << c.profile << " " << c.mb;
}

// One mebibyte figure inside each tier.
const unsigned long long kTierMemory[] = {512, 1024, 2048, 4096, 8192, 16384, 32768};

// Gives each test a scratch folder but no my.ini in it: a test that needs an existing file writes
// one first.
class MySqlIni : public ::testing::Test {
protected:
    std::wstring path() const { return paneltest::wide(dir_.file("my.ini")); }
    std::string text() const { return testsupport::read_file(dir_.file("my.ini")); }
    testsupport::ScratchDir dir_{"myini"};
};

// Every profile and tier, written into a new file: the golden files are what
// the database server is asked to accept.
TEST_F(MySqlIni, NewFileMatchesGoldenForEveryProfileAndTier) {
    for (const char* profile : {"prod", "dedi", "dev"}) {
        const int tiers = std::string(profile) == "dev" ? 5 : 7;
        for (int tier = 1; tier <= tiers; ++tier) {
            // Without this, keys of the tier before would stay in the file: dedi tier 4 would
            // still show the innodb_log_file_size that tier 3 wrote.
            DeleteFileA(dir_.file("my.ini").c_str());
            // Tiers count from 1, the array from 0: tier 3 takes index 2, which is 2048 and lies
            // between 1536 and 3071.
            panel::write_mysql_tuning(path(), profile, kTierMemory[tier - 1]);
            configtest::expect_golden(std::string("mysql\\") + profile + "-" + std::to_string(tier) + ".ini", text());
        }
    }
}

TEST_F(MySqlIni, KeepsOtherLinesAndIsStableOnASecondRun) {
    // [mysqld] stands between two foreign sections and already holds one key to be replaced,
    // tmp_table_size, and one to be dropped.
    const std::string original =
        "[client]\r\nport=3306\r\n\r\n[mysqld]\r\nport=3306\r\nbasedir=\"C:/Vantora/mysql/\"\r\n"
        "tmp_table_size=1M\r\ninnodb_additional_mem_pool_size=1M\r\n\r\n[mysqldump]\r\nquick\r\n";
    ASSERT_TRUE(testsupport::write_file(dir_.file("my.ini"), original));
    panel::write_mysql_tuning(path(), "prod", 2048);
    const std::string first = text();
    EXPECT_NE(first.find("[client]\r\nport=3306\r\n"), std::string::npos) << first;
    EXPECT_NE(first.find("basedir=\"C:/Vantora/mysql/\"\r\n"), std::string::npos);
    EXPECT_NE(first.find("tmp_table_size=103M\r\n"), std::string::npos);
    EXPECT_NE(first.find("[mysqldump]\r\nquick"), std::string::npos);
    // Current servers refuse the plain memory-pool option; only its loose form stays.
    EXPECT_EQ(first.find("\ninnodb_additional_mem_pool_size"), std::string::npos) << first;
    EXPECT_NE(first.find("loose-innodb_additional_mem_pool_size=7M\r\n"), std::string::npos);
    panel::write_mysql_tuning(path(), "prod", 2048);
    EXPECT_EQ(text(), first);
}

TEST_F(MySqlIni, KeyATierDoesNotWriteStaysFromAnEarlierRun) {
    panel::write_mysql_tuning(path(), "dedi", 2048);  // tier 3 writes innodb_log_file_size
    panel::write_mysql_tuning(path(), "dedi", 4096);  // tier 4 writes innodb_log_buffer_size instead
    const std::string after = text();
    EXPECT_NE(after.find("innodb_log_file_size=10M"), std::string::npos) << after;
    EXPECT_NE(after.find("innodb_log_buffer_size=1M"), std::string::npos);
    EXPECT_NE(after.find("key_buffer_size=650M"), std::string::npos);
}

TEST_F(MySqlIni, UnknownProfileWritesNothing) {
    panel::write_mysql_tuning(path(), "production", 4096);
    // The unknown name gives no exception and no file at all, not even an empty one. That
    // "production" begins with "prod" does not help it.
    EXPECT_EQ(GetFileAttributesA(dir_.file("my.ini").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(MySqlIni, MainWindowWritesMyIniBesideTheExecutable) {
    ASSERT_TRUE(paneltest::copy_from_bin("settings.s3db", dir_.path()));
    CreateDirectoryA(dir_.file("mysql").c_str(), nullptr);
    TForm1 form(paneltest::app(), paneltest::wide(dir_.path()) + L"\\");
    form.OptimizeMySQL(L"dev");
    const std::string written = testsupport::read_file(dir_.file("mysql\\my.ini"));
    // rfind from position 0 can match only at the very start, so this asks whether the new file
    // begins with these lines.
    EXPECT_EQ(written.rfind("[mysqld]\r\ntable_cache=256\r\n", 0), 0u) << written;
    EXPECT_NE(written.find("innodb_log_buffer_size=1M"), std::string::npos);
    EXPECT_EQ(written.find("innodb_log_file_size"), std::string::npos);
}

}  // namespace
