/*
 * Checks that tokens added to the bag can be found by text and read back by index. Equal hashes,
 * look-ups between additions and a re-sort by interest must not lose a token.
 */
#include <gtest/gtest.h>

#include <string>

#include "antispam/bayes/token_bag.h"

namespace {

using namespace skorvel;

TEST(TokenBag, LookUpIgnoresAsciiCaseAndKeepsTheFirstSpelling) {
    TQuickHashStrings bag;
    bag.BagAdd("Viagra");
    bag.BagAdd("other");
    int at = bag.BagIndexOf("VIAGRA");
    ASSERT_GE(at, 0);
    EXPECT_EQ(bag.BagItem(at)->text, "Viagra");
    EXPECT_EQ(bag.BagItem(at)->count, 1);
}

TEST(TokenBag, SameByteSumDifferentTextsAreBothFound) {
    TQuickHashStrings bag;
    // The first three texts share the byte sum 97 + 98 + 99 = 294, so the texts themselves have to
    // be compared. "acc" sums to 295, a value between those present.
    for (const char* t : {"abc", "cba", "bca", "xyz"}) bag.BagAdd(t);
    for (const char* t : {"cba", "abc", "bca", "xyz"}) {
        int at = bag.BagIndexOf(t);
        ASSERT_GE(at, 0) << t;
        EXPECT_EQ(bag.BagItem(at)->text, t);
    }
    EXPECT_EQ(bag.BagIndexOf("acc"), -1);
    EXPECT_EQ(bag.BagIndexOf("zzzzzz"), -1);  // above the largest hash
}

TEST(TokenBag, EmptyBagAndOutOfRangeItems) {
    TQuickHashStrings bag;
    EXPECT_EQ(bag.BagIndexOf("anything"), -1);
    bag.BagAdd("one");
    EXPECT_EQ(bag.BagItem(-1), nullptr);
    EXPECT_EQ(bag.BagItem(bag.Count()), nullptr);
}

TEST(TokenBag, InterleavedAddsAndLookUpsStayConsistentAfterInterestSort) {
    TQuickHashStrings bag;
    // Each of the 1000 names comes round three times: added once with count 1, then raised twice
    // to 3.
    for (int i = 0; i < 3000; i++) {
        std::string token = "tok" + std::to_string(i % 1000);
        int at = bag.BagIndexOf(token);
        if (at < 0) {
            bag.BagAdd(token);
        } else {
            bag.BagItem(at)->count++;
        }
    }
    ASSERT_EQ(bag.Count(), 1000);
    for (int i = 0; i < bag.Count(); i++) {
        EXPECT_EQ(bag.BagItem(i)->count, 3);
        // Scatters the values out of order and repeats them, hence the "less or equal" after
        // sorting.
        bag.BagItem(i)->interest = (i * 37) % 101;
    }
    bag.SortByInterest();
    for (int i = 1; i < bag.Count(); i++) EXPECT_LE(bag.BagItem(i - 1)->interest, bag.BagItem(i)->interest);
    // Sorting moves the items, yet look-up by text must still work afterwards.
    EXPECT_GE(bag.BagIndexOf("TOK999"), 0);
}

}  // namespace
