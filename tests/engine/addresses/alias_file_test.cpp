/*
 * Exercises lookup, insertion and deletion in the sorted alias file, going by return values and by
 * the bytes on disk. The fixture writes three aliases, and the tests then change the file through
 * the engine's own functions and read it back with alias_names. Failure cases also check that the
 * old content survives and that no temporary file stays behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailcore/engine/scan/find_files.h"
#include "tests/engine/addresses/address_fixture.h"

using namespace addresstest;
using testsupport::read_file;
using testsupport::write_file;

namespace {

class AliasFile : public MailSystem {
protected:
    void SetUp() override {
        // The base set-up comes first, since it fills in settings.alias_file.
        MailSystem::SetUp();
        write_file(settings.alias_file, alias_file_bytes({{"a", "1@x"}, {"b", "2@x"}, {"c", "3@x"}}));
    }
    int temp_files_left() {
        find_record found{};
        int count = 0;
        for (int more = find_first_file(dir.file("*.TMP").c_str(), &found, 0) == 0; more;
             more = find_next_file(&found) == 0)
            count++;
        find_close(&found);
        return count;
    }
};

TEST_F(AliasFile, BisectionFindsEveryAliasIgnoringCase) {
    char value[200];
    EXPECT_EQ(search_alias_file(value, "B"), 1);
    EXPECT_STREQ(value, "2@x");
    EXPECT_EQ(search_alias_file(value, "a"), 1);
    EXPECT_EQ(search_alias_file(value, "C"), 1);
    // "bb" sorts between "b" and "c", so the search has to end between two neighbours without a
    // match.
    EXPECT_EQ(search_alias_file(value, "bb"), 0);
}

TEST_F(AliasFile, AddAndDeleteKeepTheFileSorted) {
    EXPECT_EQ(add_alias("aa", "4@x"), 1);
    EXPECT_EQ(alias_names(settings.alias_file), (std::vector<std::string>{"a", "aa", "b", "c"}));
    // Duplicates are found ignoring case, and the refused call changes nothing: the lookup below
    // still gives 4@x.
    EXPECT_EQ(add_alias("AA", "5@x"), 0);  // exists already
    EXPECT_EQ(add_alias("0first", "6@x"), 1);
    EXPECT_EQ(delete_alias("B"), 1);
    EXPECT_EQ(alias_names(settings.alias_file), (std::vector<std::string>{"0first", "a", "aa", "c"}));
    char value[200];
    EXPECT_EQ(lookup_alias(value, "aa"), 1);
    EXPECT_STREQ(value, "4@x");
    EXPECT_EQ(read_file(settings.alias_file).substr(0, 24), "v1.0 Tolvane Alias File.");
    EXPECT_EQ(temp_files_left(), 0);
}

TEST_F(AliasFile, SubAddressesFindTheAliasOfThePlainAddress) {
    EXPECT_EQ(add_alias("name@local.dom", "target@x"), 1);
    char value[200];
    EXPECT_EQ(lookup_alias(value, "name+tag@local.dom"), 0);
    settings.autoaddress = AUTOADDRESS_SUBADDRESS;
    apply();
    EXPECT_EQ(lookup_alias(value, "name+tag@local.dom"), 1);
    EXPECT_STREQ(value, "target@x");
}

TEST_F(AliasFile, AFailedRewriteLeavesTheOldFile) {
    const std::string before = read_file(settings.alias_file);
    // The check is shared state and makes rewrites fail until it is reset. The expectations before
    // the reset do not end the test early, so later tests get the normal behaviour back.
    set_alias_rewrite_check([](const char*) { return 0; });
    EXPECT_EQ(add_alias("aa", "4@x"), 0);
    EXPECT_EQ(delete_alias("b"), 0);
    set_alias_rewrite_check(nullptr);
    EXPECT_EQ(read_file(settings.alias_file), before);
    EXPECT_EQ(temp_files_left(), 0);
}

TEST_F(AliasFile, RefusedWithoutAnAliasFile) {
    DeleteFileA(settings.alias_file.c_str());
    EXPECT_EQ(add_alias("x", "y"), 0);
    EXPECT_EQ(delete_alias("a"), 0);
    settings.alias_file.clear();
    apply();
    EXPECT_EQ(add_alias("x", "y"), 0);
}

}  // namespace
