/*
 * Tests the choice of the temporary directory and the making of random and unique file names. The
 * directory comes from the scratch setting if there is one, otherwise from TEMP, TMP and BTMP in
 * that order. Setting and environment both belong to the whole process, so the fixture clears the
 * first and restores the second after each test.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/paths/core_paths.h"
#include "tests/support/test_support.h"

namespace {

class TempNames : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"TEMP", "TMP", "BTMP"}) {
            const char* value = getenv(name);
            // A variable that isn't set is saved as "NAME=", the form with which _putenv removes
            // it, so TearDown unsets it again.
            saved_.push_back(value ? std::string(name) + "=" + value : std::string(name) + "=");
        }
    }
    void TearDown() override {
        for (const std::string& s : saved_) _putenv(s.c_str());
        set_scratch_directory(nullptr);
    }
    static void set_env(const char* temp, const char* tmp, const char* btmp) {
        _putenv((std::string("TEMP=") + (temp ? temp : "")).c_str());
        _putenv((std::string("TMP=") + (tmp ? tmp : "")).c_str());
        _putenv((std::string("BTMP=") + (btmp ? btmp : "")).c_str());
    }
    std::vector<std::string> saved_;
};

TEST_F(TempNames, TempDirectoryTable) {
    // Leading blanks and a trailing separator are dropped, as in "C:/tmp/" giving "C:/tmp". "C:\"
    // keeps its separator, since "C:" alone would mean the current folder of that drive.
    struct {
        const char* scratch;
        const char* temp;
        const char* tmp;
        const char* btmp;
        const char* expected;
    } cases[] = {
        {nullptr, "  C:\\work\\temp\\", "D:\\other", nullptr, "C:\\work\\temp"},
        {nullptr, "C:\\", nullptr, nullptr, "C:\\"},
        {nullptr, "C:/tmp/", nullptr, nullptr, "C:/tmp"},
        {nullptr, nullptr, "D:\\tmp", "E:\\b", "D:\\tmp"},
        {nullptr, nullptr, nullptr, "E:\\b\\", "E:\\b"},
        {nullptr, nullptr, nullptr, nullptr, ""},
        {"S:\\scratch\\", "C:\\work", nullptr, nullptr, "S:\\scratch"},
        {"", "C:\\work", nullptr, nullptr, "C:\\work"},
    };
    for (const auto& c : cases) {
        set_scratch_directory(c.scratch);
        set_env(c.temp, c.tmp, c.btmp);
        char out[MAX_PATH];
        EXPECT_STREQ(get_temp_directory(out, sizeof out), c.expected) << (c.temp ? c.temp : "-");
    }
    set_env("C:\\a\\rather\\long\\folder", nullptr, nullptr);
    // Starting with "junk" makes sure that a buffer left untouched can't pass as the empty answer.
    char small[8] = "junk";
    EXPECT_STREQ(get_temp_directory(small, sizeof small), "");  // never a cut directory
}

TEST_F(TempNames, RandomFileNames) {
    // Random characters fill the prefix up to eight in total: "Q" gets seven, "AB" six, and
    // "LONGPREFIX" none, though it is not cut either. An extension may come with or without its
    // dot; the name has one dot in both cases.
    struct {
        const char* prefix;
        const char* extension;
        const char* pattern;
    } cases[] = {
        {nullptr, nullptr, "[A-Z0-9]{8}"},
        {"Q", "TMP", "Q[A-Z0-9]{7}\\.TMP"},
        {"AB", ".QCF", "AB[A-Z0-9]{6}\\.QCF"},
        {"ABCDEFGH", "", "ABCDEFGH"},
        {"LONGPREFIX", "X", "LONGPREFIX\\.X"},
    };
    for (const auto& c : cases) {
        char out[64];
        EXPECT_TRUE(std::regex_match(make_random_file_name(out, sizeof out, c.prefix, c.extension),
                                     std::regex(c.pattern))) << out;
    }
    char cut[6];
    // Six bytes hold five characters and the terminator. A file name may be cut to fit, unlike the
    // directory above.
    EXPECT_STREQ(make_random_file_name(cut, sizeof cut, "ABCDEFGH", "TMP"), "ABCDE");

    char hex[16];
    EXPECT_TRUE(std::regex_match(make_random_hex_name(hex, sizeof hex), std::regex("[0-9A-F]{5,8}"))) << hex;
}

TEST_F(TempNames, UniqueNamesAvoidExistingFilesAndGiveUp) {
    testsupport::ScratchDir dir("un");
    char path[MAX_PATH];
    // A prefix of eight characters leaves no room for random ones, so ABCDEFGH.X is the only
    // candidate. Once that file exists, every further try would meet it again, and the call has to
    // give up with 0 instead of looping.
    ASSERT_EQ(make_unique_file_name(path, sizeof path, dir.path().c_str(), "ABCDEFGH", "X"), 1);
    EXPECT_EQ(std::string(path), dir.file("ABCDEFGH.X"));
    ASSERT_TRUE(testsupport::write_file(path, ""));
    SetFileAttributesA(path, FILE_ATTRIBUTE_HIDDEN);  // hidden files exist too
    EXPECT_EQ(make_unique_file_name(path, sizeof path, dir.path().c_str(), "ABCDEFGH", "X"), 0);

    set_scratch_directory(dir.path().c_str());
    ASSERT_EQ(make_temp_file_name(path, sizeof path), 1);
    EXPECT_TRUE(std::regex_match(std::string(path), std::regex(".*\\\\[A-Z0-9]{8}\\.TMP")));
    EXPECT_EQ(make_unique_file_name(path, 10, dir.path().c_str(), nullptr, nullptr), 0);  // does not fit
}

TEST_F(TempNames, ThreadsGetTheirOwnNames) {
    std::vector<std::string> names[4];
    std::vector<std::thread> threads;
    for (auto& n : names) {
        threads.emplace_back([&n] {
            for (int i = 0; i < 200; ++i) {
                char out[16];
                n.push_back(make_random_file_name(out, sizeof out, nullptr, nullptr));
            }
        });
    }
    for (auto& t : threads) t.join();
    std::set<std::string> distinct;
    for (auto& n : names) {
        for (auto& s : n) {
            EXPECT_EQ(s.size(), 8u);
            distinct.insert(s);
        }
    }
    EXPECT_GT(distinct.size(), 790u);  // 36^8 names: a repeat means shared state
}

}  // namespace
